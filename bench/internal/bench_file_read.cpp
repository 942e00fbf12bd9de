// Reading a 64 MiB file through the native file set against the host's read():
//
//   FileRead/Posix/<unit>          open, read() in <unit> pieces to the end, close
//   FileRead/Direct/<unit>         the native set without a worker (CreateFileA, ReadFile)
//   FileRead/Worker/<unit>         the native set's worker without the cache (asynchronous
//                                  reads, each waited for with IdleCheck)
//   FileRead/CachedWorker/<unit>   the worker with the 131072-byte read-ahead
//
// Units are 4 KiB and 1 MiB. The file is made in a fresh temporary folder at start (and
// read once, so it sits in the page cache for every run) and deleted at the end. At the
// end the program prints each time against read()'s (CPU time per iteration of the calling
// thread would hide the worker's share, so real time is compared). On a busy machine ask
// for repetitions:
//   bench_file_read --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/QzpPath.h"
#include "Windows/QzFileWin.h"
#include "QzBenchSupport.h"

namespace {

constexpr size_t kFileBytes = 64u << 20;

struct BenchFile {
    std::string folder;
    std::string hostPath;
    std::string windowsPath;
    BenchFile()
    {
        char pattern[] = "/tmp/qzbench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder = pattern;
        const std::string path = folder + "/data.bin";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        std::vector<char> chunk(1 << 20);
        uint32_t state = 1;
        bool ok = true;
        for (size_t done = 0; done < kFileBytes && ok; done += chunk.size()) {
            for (char& c : chunk) {
                state = state * 1664525u + 1013904223u;
                c = static_cast<char>(state >> 24);
            }
            ok = write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
        }
        close(fd);
        if (!ok) return;
        hostPath = path;
        windowsPath = qzp::WindowsPathFromHost(path);
        // One pass to bring the file into the page cache.
        fd = open(path.c_str(), O_RDONLY);
        while (fd >= 0 && read(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0) close(fd);
    }
    ~BenchFile()
    {
        if (!hostPath.empty()) unlink(hostPath.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
};

BenchFile& File()
{
    static BenchFile file;
    return file;
}

void Posix(benchmark::State& state)
{
    const size_t unit = static_cast<size_t>(state.range(0));
    std::vector<char> buffer(unit);
    for (auto _ : state) {
        int fd = open(File().hostPath.c_str(), O_RDONLY);
        if (fd < 0) {
            state.SkipWithError("the bench file did not open");
            return;
        }
        size_t total = 0;
        for (;;) {
            const ssize_t got = read(fd, buffer.data(), unit);
            if (got <= 0) break;
            total += static_cast<size_t>(got);
        }
        close(fd);
        if (total != kFileBytes) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The native set, opened with the given flags.
void Native(benchmark::State& state, int cacheFlag, int asyncFlag)
{
    const StreamFunctionTable* table = GetNativeStreamFunctionTable();
    const size_t unit = static_cast<size_t>(state.range(0));
    std::vector<char> buffer(unit);
    for (auto _ : state) {
        StreamValue stream = table->Open(File().windowsPath.c_str(), cacheFlag, 0, asyncFlag);
        if (stream == 0) {
            state.SkipWithError("the bench file did not open");
            return;
        }
        size_t total = 0;
        for (;;) {
            const size_t units = table->Read(buffer.data(), 1, unit, stream);
            if (units == 0) break;
            while (table->IdleCheck(stream) == 0) {
            }
            total += units;
        }
        table->Close(stream);
        if (total != kFileBytes) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void Direct(benchmark::State& state) { Native(state, 0, 0); }
void Worker(benchmark::State& state) { Native(state, 0, 1); }
void CachedWorker(benchmark::State& state) { Native(state, 1, 0); }

BENCHMARK(Posix)->Name("FileRead/Posix")->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Direct)->Name("FileRead/Direct")->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Worker)->Name("FileRead/Worker")->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CachedWorker)
    ->Name("FileRead/CachedWorker")
    ->Arg(4096)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (File().hostPath.empty()) {
        std::fprintf(stderr, "could not make the 64 MiB bench file\n");
        return 1;
    }
    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Real, "ms");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios against read() (below 1.000: faster than read()):\n");
    for (const char* unit : {"4096", "1048576"}) {
        for (const char* kind : {"Direct", "Worker", "CachedWorker"}) {
            const std::string label = std::string(kind) + ", " + unit + "-byte units";
            reporter.PrintRatio(label, std::string("FileRead/") + kind + "/" + unit,
                                std::string("FileRead/Posix/") + unit);
        }
    }
    benchmark::Shutdown();
    return 0;
}
