// What several benchmark programs share: clocks for CPU-use figures, and a reporter that
// prints ratios between benchmarks after Google Benchmark's table.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qzbench {

inline double MonotonicSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// User and system time of every thread of the process.
inline double ProcessCpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Keeps each benchmark's time per iteration (the mean when repetitions are asked for), by
// its name ("Group/Name" or "Group/Name/arg"), so ratios can be printed after the table.
// Real time counts a worker thread's share; CPU time leaves out the time the process waited
// for a core on a shared machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };
    // Ratios print both times in `unit`: "ns", "us" or "ms".
    RatioReporter(Clock clock, const char* unit) : clock_(clock), unit_(unit) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "mean") continue;
            double ns = clock_ == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            ns *= run.time_unit == benchmark::kMicrosecond   ? 1e3
                  : run.time_unit == benchmark::kMillisecond ? 1e6
                  : run.time_unit == benchmark::kSecond      ? 1e9
                                                             : 1.0;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (aggregate || times_.count(name) == 0) times_[name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio(const std::string& what, const std::string& measured, const std::string& baseline) const
    {
        auto a = times_.find(measured), b = times_.find(baseline);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return;
        const double scale = unit_ == "ms" ? 1e-6 : unit_ == "us" ? 1e-3 : 1.0;
        std::printf("%-44s %9.3f %s / %9.3f %s = %.3f\n", what.c_str(), a->second * scale,
                    unit_.c_str(), b->second * scale, unit_.c_str(), a->second / b->second);
    }

private:
    Clock clock_;
    std::string unit_;
    std::map<std::string, double> times_;
};

}  // namespace qzbench
