// What the platform's fault checks cost while nothing is armed, which is always outside the
// tests. Every file read and write asks the fault registry first, so that question has to be
// free: one atomic load, no lock, no string.
//
//   FaultCheck/NoneArmed        the check as the platform calls it
//   FaultCheck/CompiledOut      the same loop with the check replaced by a constant
//   FaultCheck/LockAndString    the shape the check used to have (a mutex, a std::string
//                               built from the name and a map lookup), for reference
//   ReadFile/NoneArmed          256 bytes from the start of a 4 KiB file in the page cache,
//                               through the platform's SetFilePointer and ReadFile
//   ReadFile/HostCallsOnly      the same bytes with lseek and read on the same file: the
//                               platform and its checks bypassed
//
// At the end the program prints the ratios that matter (CPU time per iteration, the mean
// when repetitions are asked for): ReadFile through the platform against the host's calls,
// and the check against no check. On a busy machine ask for repetitions and interleaving:
//   bench_platform_faults --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Files/QzpFile.h"
#include "Files/QzpPath.h"
#include "QzpFaults.h"
#include "System/QzpThread.h"
#include "QzBenchSupport.h"

namespace {

constexpr size_t kFileSize = 4096;
constexpr qzp::DWORD kReadSize = 256;

// A small file written once and read many times, so it stays in the page cache.
struct SmallFile {
    std::string hostPath;
    SmallFile()
    {
        char pattern[] = "/tmp/qzbench.XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) return;
        std::vector<char> bytes(kFileSize);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) hostPath = pattern;
        close(fd);
    }
    ~SmallFile()
    {
        if (!hostPath.empty()) unlink(hostPath.c_str());
    }
};

SmallFile& File()
{
    static SmallFile file;
    return file;
}

void FaultCheckNoneArmed(benchmark::State& state)
{
    qzp::control::ClearFaults();
    for (auto _ : state) {
        bool fail = qzp::faults::ShouldFail("ReadFile");
        benchmark::DoNotOptimize(fail);
    }
}

void FaultCheckCompiledOut(benchmark::State& state)
{
    for (auto _ : state) {
        bool fail = false;
        benchmark::DoNotOptimize(fail);
    }
}

// The former registry's shape, rebuilt here only to show what the fast path saves.
std::mutex g_formerLock;
std::map<std::string, int> g_formerCalls;

bool FormerShouldFail(const char* callName)
{
    std::lock_guard<std::mutex> hold(g_formerLock);
    auto it = g_formerCalls.find(callName);
    if (it == g_formerCalls.end()) return false;
    if (it->second > 0 && --it->second == 0) g_formerCalls.erase(it);
    return true;
}

void FaultCheckLockAndString(benchmark::State& state)
{
    for (auto _ : state) {
        bool fail = FormerShouldFail("ReadFile");
        benchmark::DoNotOptimize(fail);
    }
}

void ReadFileNoneArmed(benchmark::State& state)
{
    qzp::control::ClearFaults();
    const std::string path = qzp::WindowsPathFromHost(File().hostPath);
    qzp::HANDLE file = qzp::CreateFileA(path.c_str(), qzp::GENERIC_READ, qzp::FILE_SHARE_READ, nullptr,
                                        qzp::OPEN_EXISTING, qzp::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == qzp::INVALID_HANDLE_VALUE) {
        state.SkipWithError("the bench file did not open");
        return;
    }
    char buffer[kReadSize];
    for (auto _ : state) {
        qzp::DWORD done = 0;
        qzp::SetFilePointer(file, 0, nullptr, qzp::FILE_BEGIN);
        if (!qzp::ReadFile(file, buffer, kReadSize, &done, nullptr) || done != kReadSize) {
            state.SkipWithError("ReadFile failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    qzp::CloseHandle(file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadSize);
}

void ReadFileHostCallsOnly(benchmark::State& state)
{
    int fd = open(File().hostPath.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("the bench file did not open");
        return;
    }
    char buffer[kReadSize];
    for (auto _ : state) {
        lseek(fd, 0, SEEK_SET);
        if (read(fd, buffer, kReadSize) != static_cast<ssize_t>(kReadSize)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadSize);
}

BENCHMARK(FaultCheckNoneArmed)->Name("FaultCheck/NoneArmed");
BENCHMARK(FaultCheckCompiledOut)->Name("FaultCheck/CompiledOut");
BENCHMARK(FaultCheckLockAndString)->Name("FaultCheck/LockAndString");
BENCHMARK(ReadFileNoneArmed)->Name("ReadFile/NoneArmed");
BENCHMARK(ReadFileHostCallsOnly)->Name("ReadFile/HostCallsOnly");

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Cpu, "ns");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (1.000 = costs nothing extra):\n");
    reporter.PrintRatio("ReadFile, none armed / host lseek+read", "ReadFile/NoneArmed", "ReadFile/HostCallsOnly");
    reporter.PrintRatio("fault check, none armed / compiled out", "FaultCheck/NoneArmed", "FaultCheck/CompiledOut");
    reporter.PrintRatio("former lock+string check / compiled out", "FaultCheck/LockAndString",
                        "FaultCheck/CompiledOut");
    benchmark::Shutdown();
    return 0;
}
