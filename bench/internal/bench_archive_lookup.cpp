// Which archive covers a path, with an archive cache that answers at once:
//
//   ArchiveLookup/CachedPrefix   consecutive files of one archive (one comparison with the
//                                prefix of the last lookup, then a reopen by index)
//   ArchiveLookup/Walk           a path no archive covers (one attempted archive open per
//                                folder level: six for the path below)
//   ArchiveLookup/NoArchiveCache the default before an archive cache is installed
//
// All three make the path absolute and upper-case it first; the difference between them is
// what the cached prefix saves.
#include <benchmark/benchmark.h>

#include <cstring>

#include "QzFile.h"

namespace {

int g_opens;

int OpenOnlyData(const char* path)
{
    ++g_opens;
    return std::strcmp(path, "C:\\GAME\\DATA.QZA") == 0 ? 1 : -1;
}
int Reopen(int, const char*) { return 0; }
void Release(int) {}

void Install()
{
    ArchiveCalls calls{};
    calls.OpenArchive = OpenOnlyData;
    calls.ReopenArchive = Reopen;
    calls.ReleaseArchive = Release;
    SetArchiveCalls(&calls);
}

void CachedPrefix(benchmark::State& state)
{
    Install();
    ArchiveMatch match;
    ArchiveLookup("C:\\GAME\\DATA\\IMG\\FIRST.PNG", &match);
    g_opens = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ArchiveLookup("c:\\game\\data\\img\\bar.png", &match));
    }
    state.counters["opensPerLookup"] = static_cast<double>(g_opens) / static_cast<double>(state.iterations());
    SetArchiveCalls(nullptr);
}

void Walk(benchmark::State& state)
{
    Install();
    ArchiveMatch match;
    g_opens = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ArchiveLookup("c:\\game\\other\\level\\img\\tiles\\bar.png", &match));
    }
    state.counters["opensPerLookup"] = static_cast<double>(g_opens) / static_cast<double>(state.iterations());
    SetArchiveCalls(nullptr);
}

void NoArchiveCache(benchmark::State& state)
{
    SetArchiveCalls(nullptr);
    ArchiveMatch match;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ArchiveLookup("c:\\game\\data\\img\\bar.png", &match));
    }
}

BENCHMARK(CachedPrefix)->Name("ArchiveLookup/CachedPrefix");
BENCHMARK(Walk)->Name("ArchiveLookup/Walk");
BENCHMARK(NoArchiveCache)->Name("ArchiveLookup/NoArchiveCache");

}  // namespace

BENCHMARK_MAIN();
