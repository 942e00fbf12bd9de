// Sprites through the 2D pipeline on the headless back-end: a frame of n rotated 32x32
// sprites of one graphic (one batch per 389 quads), the same with the blend mode switched
// between every sprite (one draw call per sprite), and the software drawing mode. Reports
// sprites per second; the frame's clear and present are part of each iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include "QzLib.h"

namespace {

int StartEngine(int direct3D)
{
    char folder[] = "/tmp/qzbench.XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return -1;
    setenv("QZP_BACKEND", "headless", 1);
    ChangeWindowMode(1);
    SetUseDirect3D(direct3D);
    SetScreenMode(640, 480, 32, 0);
    SetWaitVSync(0);
    if (EngineInit() != 0) return -1;
    SelectDrawTarget(-2);
    BASEIMAGE picture{};
    CreateBaseImageArgb8(32, 32, &picture);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) SetBaseImagePixel(&picture, x, y, x * 8, y * 8, 128, (x + y) < 4 ? 0 : 255);
    }
    const int graph = CreateGraphFromBaseImage(&picture, nullptr);
    FreeBaseImage(&picture);
    return graph;
}

void RunFrames(benchmark::State& state, int direct3D, bool switchBlend)
{
    const int sprites = static_cast<int>(state.range(0));
    const int graph = StartEngine(direct3D);
    if (graph < 0) {
        state.SkipWithError("engine did not start");
        EngineEnd();
        return;
    }
    for (auto _ : state) {
        ClearDrawTarget(nullptr);
        for (int i = 0; i < sprites; ++i) {
            if (switchBlend) SetBlendMode((i & 1) != 0 ? 1 : 0, 200);
            DrawGraphRotated(20 + (i * 37) % 600, 20 + (i * 53) % 440, 1.0, i * 0.1, graph, 1, 0);
        }
        PresentScreen();
    }
    state.counters["sprites_per_s"] = benchmark::Counter(static_cast<double>(sprites) * state.iterations(),
                                                         benchmark::Counter::kIsRate);
    EngineEnd();
}

void BM_SpritesOneBatch(benchmark::State& state) { RunFrames(state, 1, false); }
void BM_SpritesBlendSwitchEachSprite(benchmark::State& state) { RunFrames(state, 1, true); }
void BM_SpritesSoftwareMode(benchmark::State& state) { RunFrames(state, 0, false); }

BENCHMARK(BM_SpritesOneBatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesBlendSwitchEachSprite)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesSoftwareMode)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
