// The random generator as a program sees it: the cost of a draw (an array read, with the
// twist of a whole block spread over 624 draws). The twist forms on their own are measured
// in internal/bench_random_twist.cpp.
#include <benchmark/benchmark.h>

#include "QzLib.h"

namespace {

void BM_RandomUpTo(benchmark::State& state)
{
    SeedRandom(42);
    for (auto _ : state) benchmark::DoNotOptimize(RandomUpTo(640));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomUpTo);

}  // namespace

BENCHMARK_MAIN();
