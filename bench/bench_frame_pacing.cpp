// Frame pacing of the whole game on the headless back-end: 600 frames of the real frame
// loop. Reports the mean frame period (goal 16.67 ms within 1 %) and the share of one core
// the process uses (goal under 5 %).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include "QzBenchSupport.h"
#include "QzLib.h"
#include "Zorbling.h"

namespace {

void BM_GameFramePacing(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    char folder[] = "/tmp/qzbench.XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("QZP_BACKEND", "headless", 1);
    SetMainWindowTitle("Zorbling");
    ChangeWindowMode(1);
    EngineInit();
    SelectDrawTarget(-2);
    ZorblingGame game{};
    StartZorbling(game);
    // The first frame starts the first block; measure whole frames from there on.
    RunZorblingFrame(game);
    for (auto _ : state) {
        double wall0 = qzbench::MonotonicSeconds();
        double cpu0 = qzbench::ProcessCpuSeconds();
        for (int i = 0; i < frames; ++i) RunZorblingFrame(game);
        double wall = qzbench::MonotonicSeconds() - wall0;
        double cpu = qzbench::ProcessCpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["mean_frame_ms"] = wall * 1000.0 / frames;
        state.counters["fps"] = frames / wall;
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    }
    EngineEnd();
}

}  // namespace

BENCHMARK(BM_GameFramePacing)->Arg(600)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
