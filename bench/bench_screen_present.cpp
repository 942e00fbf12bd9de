// What showing a 640x480 frame in a real window costs (run it under an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_screen_present
// ):
//
//   Present/Engine      ClearDrawTarget + PresentScreen on the SDL back-end, without the
//                       vertical-blank wait
//   Present/Sdl         memset of a window surface + SDL_UpdateWindowSurface, the least any
//                       program on SDL does to show a frame
//
// Both windows are 640x480 in the same X server. Real time: presenting waits for the X
// server, which is part of the cost. At the end it prints the ratio engine / SDL.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QzBenchSupport.h"
#include "QzLib.h"

namespace {

bool g_engineStarted = false;

void Engine(benchmark::State& state)
{
    if (!g_engineStarted) {
        state.SkipWithError("the engine did not start on the SDL back-end (is DISPLAY set?)");
        return;
    }
    int shade = 0;
    for (auto _ : state) {
        shade = (shade + 1) & 0xFF;
        SetClearColor(shade, 64, 255 - shade);
        if (ClearDrawTarget(nullptr) != 0 || PresentScreen() != 0) {
            state.SkipWithError("ClearDrawTarget or PresentScreen failed");
            return;
        }
    }
    PumpWindowMessages();
}

void Sdl(benchmark::State& state)
{
    SDL_Window* window = SDL_CreateWindow("PresentSdl", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        state.SkipWithError("no SDL window surface");
        if (window != nullptr) SDL_DestroyWindow(window);
        return;
    }
    int shade = 0;
    for (auto _ : state) {
        shade = (shade + 1) & 0xFF;
        SDL_LockSurface(surface);
        std::memset(surface->pixels, shade, static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h));
        SDL_UnlockSurface(surface);
        if (SDL_UpdateWindowSurface(window) != 0) {
            state.SkipWithError("SDL_UpdateWindowSurface failed");
            break;
        }
    }
    SDL_DestroyWindow(window);
}

}  // namespace

BENCHMARK(Engine)->Name("Present/Engine")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Sdl)->Name("Present/Sdl")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The engine writes its log into the current folder.
    char folder[] = "/tmp/qzbenchpresent.XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
    setenv("QZP_BACKEND", "sdl", 1);
    SetMainWindowTitle("PresentEngine");
    SetNoSoundMode(1);
    SetWaitVSync(0);
    ChangeWindowMode(1);
    g_engineStarted = std::getenv("DISPLAY") != nullptr && EngineInit() == 0 && IsDirect3DActive() == 1;
    if (g_engineStarted) SelectDrawTarget(-2);
    if (g_engineStarted) SDL_InitSubSystem(SDL_INIT_VIDEO);
    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Real, "us");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio (a 640x480 frame shown in a real window):\n");
    reporter.PrintRatio("ClearDrawTarget+PresentScreen / memset+SDL_UpdateWindowSurface", "Present/Engine",
                        "Present/Sdl");
    if (g_engineStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EngineEnd();
    benchmark::Shutdown();
    const std::string remove = std::string("rm -rf '") + folder + "'";
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
