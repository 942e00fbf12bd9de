// Software image surfaces: a 64x64 sprite drawn onto a 640x480 32-bit screen image, through
// the polygon path (as the pipeline's quad, two fan triangles) beside the rotated image draw
// and the plain point draw, and a flat 64x64 square.
//
//   MemImgDraw/Point            DrawMemImg, colour-keyed, run table
//   MemImgDraw/Rotated/<deg>    DrawMemImgRotated, transparent, scale 1
//   MemImgDraw/Polygon/<deg>    DrawMemImgPolygon with the same corners, transparent
//   MemImgDraw/Flat             DrawMemImgPolygon untextured, 64x64
//   MemImgDraw/BlendImage       DrawMemImg with a blend image at progress 128
//
// Items per second are sprites drawn per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "QzMemImg.h"

namespace {

struct Scene {
    MEMIMG screen{}, sprite{}, blend{};
    Scene()
    {
        InitMemImgSystem();
        SetupMemImg(&screen, 640, 480, -1, 0, 1, 0, 0, 0, nullptr);
        FillMemImg(&screen, nullptr, 0xFF203040u);
        SetupMemImg(&sprite, 64, 64, -1, 0x00FF00FFu, 1, 0, 0, 1, nullptr);
        SetupMemImg(&blend, 64, 64, -1, 0, 2, 0, 0, 0, nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const ImageRect p = {x, y, x + 1, y + 1};
                const int dx = x - 32, dy = y - 32;
                const bool inside = dx * dx + dy * dy < 30 * 30;   // a round sprite on a keyed ground
                FillMemImg(&sprite, &p, inside ? 0xFF000000u | static_cast<uint32_t>(x * 4 << 16 | y * 4) : 0x00FF00FFu);
                FillMemImg(&blend, &p, static_cast<uint32_t>((x + y) * 2));
            }
        RebuildMemImgTables(&sprite);
        SetMemImgBlendGraphParam(128, 64);
    }
    ~Scene()
    {
        ReleaseMemImg(&blend);
        ReleaseMemImg(&sprite);
        ReleaseMemImg(&screen);
        EndMemImgSystem();
    }
};

void Point(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) benchmark::DoNotOptimize(DrawMemImg(&s.screen, &s.sprite, 300, 200, 1, nullptr));
    state.SetItemsProcessed(state.iterations());
}

void Rotated(benchmark::State& state)
{
    Scene s;
    const double angle = state.range(0) * 3.14159265358979 / 180.0;
    for (auto _ : state) benchmark::DoNotOptimize(DrawMemImgRotated(&s.screen, &s.sprite, 320, 240, angle, 1.0, 1, 0, nullptr));
    state.SetItemsProcessed(state.iterations());
}

void Polygon(benchmark::State& state)
{
    Scene s;
    const double angle = state.range(0) * 3.14159265358979 / 180.0;
    const double c = std::cos(angle), sn = std::sin(angle);
    const double corner[4][4] = {{32, -32, 64, 0}, {32, 32, 64, 64}, {-32, 32, 0, 64}, {-32, -32, 0, 0}};
    MemImgVertex quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = MemImgVertex{static_cast<float>(corner[i][0] * c - corner[i][1] * sn + 319.5),
                               static_cast<float>(corner[i][0] * sn + corner[i][1] * c + 239.5), static_cast<float>(corner[i][2]),
                               static_cast<float>(corner[i][3])};
    const MemImgPolygonOptions o = {0, 1, nullptr};
    for (auto _ : state) benchmark::DoNotOptimize(DrawMemImgPolygon(&s.screen, &s.sprite, quad, 4, &o));
    state.SetItemsProcessed(state.iterations());
}

void Flat(benchmark::State& state)
{
    Scene s;
    const MemImgVertex quad[4] = {{351.5f, 207.5f, 0, 0}, {351.5f, 271.5f, 0, 0}, {287.5f, 271.5f, 0, 0}, {287.5f, 207.5f, 0, 0}};
    const MemImgPolygonOptions o = {0x00FF8040u, 0, nullptr};
    for (auto _ : state) benchmark::DoNotOptimize(DrawMemImgPolygon(&s.screen, nullptr, quad, 4, &o));
    state.SetItemsProcessed(state.iterations());
}

void BlendImage(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) benchmark::DoNotOptimize(DrawMemImg(&s.screen, &s.sprite, 300, 200, 1, &s.blend));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Point)->Name("MemImgDraw/Point");
BENCHMARK(Rotated)->Name("MemImgDraw/Rotated")->Arg(0)->Arg(30);
BENCHMARK(Polygon)->Name("MemImgDraw/Polygon")->Arg(0)->Arg(30);
BENCHMARK(Flat)->Name("MemImgDraw/Flat");
BENCHMARK(BlendImage)->Name("MemImgDraw/BlendImage");

}  // namespace

BENCHMARK_MAIN();
