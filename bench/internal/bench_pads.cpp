// What reading 16 pads every frame costs. The engine runs on the headless desktop with four
// XInput pads and twelve DirectInput joysticks attached (sixteen records, both routes that
// read devices); each iteration is one frame: the engine's clock moves on by a millisecond
// (so every pad is read again, not served from the last refresh) and all sixteen are read
// the way a game would, buttons and full state.
//
//   Pads/ReadSixteen     one frame's reads, with the clock step
//   Pads/ClockStepOnly   the clock step alone, to see what the reads themselves cost
//
// At the end the program prints the CPU time of one frame's reads as a share of a 16.7 ms
// frame (the mean when repetitions are asked for); the goal is under 1 %. CPU time, because
// on a shared machine the wall time also counts the time other processes had the core.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Control/QzpControl.h"
#include "Input/QzpPads.h"
#include "QzLib.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
double g_readSixteenSeconds = 0.0;

// The engine, started once for the whole program in a folder of its own (for its log).
bool StartEngine()
{
    static const bool started = [] {
        char pattern[] = "/tmp/qzbenchpads.XXXXXX";
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) return false;
        qzp::control::UseBackend("headless");
        qzp::control::UseManualClock(true);
        for (int user = 0; user < 4; ++user) qzp::control::PlugXInputPad(user);
        for (int i = 0; i < 12; ++i) {
            const std::string name = "Bench Stick " + std::to_string(i);
            qzp::control::PlugJoystick(name.c_str(), qzp::control::JoystickShape{6, 2, 32, 4, true});
        }
        ChangeWindowMode(1);
        if (EngineInit() != 0) return false;
        std::atexit([] { EngineEnd(); });
        return CountJoypads() == 16;
    }();
    return started;
}

void ReadSixteen(benchmark::State& state)
{
    if (!StartEngine()) {
        state.SkipWithError("the engine did not start with 16 pads");
        return;
    }
    JoypadState pad{};
    for (auto _ : state) {
        qzp::control::AdvanceClock(1);
        for (int n = 1; n <= 16; ++n) {
            benchmark::DoNotOptimize(ReadJoypadButtons(n));
            benchmark::DoNotOptimize(ReadJoypadFullState(n, &pad));
        }
    }
}
BENCHMARK(ReadSixteen)->Name("Pads/ReadSixteen");

void ClockStepOnly(benchmark::State& state)
{
    if (!StartEngine()) {
        state.SkipWithError("the engine did not start with 16 pads");
        return;
    }
    for (auto _ : state) qzp::control::AdvanceClock(1);
}
BENCHMARK(ClockStepOnly)->Name("Pads/ClockStepOnly");

// Keeps the time per iteration of the reads, for the line printed at the end.
class FrameShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // One run, or with repetitions their mean (reported after the runs).
            const bool wanted = run.run_type == Run::RT_Iteration || run.aggregate_name == "mean";
            if (run.run_name.function_name == "Pads/ReadSixteen" && wanted && run.iterations > 0 &&
                !run.error_occurred) {
                g_readSixteenSeconds = run.GetAdjustedCPUTime() / 1e9;  // reported in ns
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FrameShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_readSixteenSeconds > 0.0) {
        std::printf("Reading 16 pads takes %.2f us a frame: %.3f %% of a 60 fps frame (16.7 ms)\n",
                    g_readSixteenSeconds * 1e6, g_readSixteenSeconds / kFrameSeconds * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
