// The running engine's processor use with sound started: the message pump at 60 passes a
// second for a few seconds of real time, with the sound output consumed at real-time rate
// by the back-end, the silent keep-alive buffer looping in the mix and (on more than one
// processor) the stream thread waking every 10 ms. Reports process CPU time over wall
// time (goal: under 5 % of one core).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include "QzBenchSupport.h"
#include "QzLib.h"

namespace {

void BM_PumpWithSound(benchmark::State& state)
{
    const double seconds = static_cast<double>(state.range(0));
    const int soundOn = static_cast<int>(state.range(1));
    char folder[] = "/tmp/qzbench.XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        state.SkipWithError("no temporary folder");
        return;
    }
    if (std::getenv("QZP_BACKEND") == nullptr) setenv("QZP_BACKEND", "headless", 1);
    SetMainWindowTitle("Zorbling");
    ChangeWindowMode(1);
    SetNoSoundMode(soundOn == 0 ? 1 : 0);
    if (EngineInit() != 0) {
        state.SkipWithError("the engine did not start");
        return;
    }
    for (auto _ : state) {
        const double wall0 = qzbench::MonotonicSeconds();
        const double cpu0 = qzbench::ProcessCpuSeconds();
        while (qzbench::MonotonicSeconds() - wall0 < seconds) {
            if (PumpWindowMessages() != 0) break;
            qzp::Sleep(16);
        }
        const double wall = qzbench::MonotonicSeconds() - wall0;
        const double cpu = qzbench::ProcessCpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    }
    EngineEnd();
}

}  // namespace

// Arguments: seconds of real time, sound on (1) or off (0) for comparison.
BENCHMARK(BM_PumpWithSound)->Args({5, 1})->Args({5, 0})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
