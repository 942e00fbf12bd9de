// The random generator: the cost of a draw (an array read, with the twist of a whole block
// spread over 624 draws), and of each twist form on its own.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "../Source/Library/Main/QzLib.h"
#include "../Source/Library/Main/QzRandom.h"

namespace {

void BM_RandomUpTo(benchmark::State& state)
{
    SeedRandom(42);
    for (auto _ : state) benchmark::DoNotOptimize(RandomUpTo(640));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomUpTo);

template <void (*Twist)(uint32_t*)>
void BM_Twist(benchmark::State& state)
{
    uint32_t words[kRandomStateWords + 1];
    for (int i = 0; i <= kRandomStateWords; ++i) words[i] = static_cast<uint32_t>(i) * 2654435761u;
    for (auto _ : state) {
        Twist(words);
        benchmark::DoNotOptimize(words[0]);
    }
    state.SetItemsProcessed(state.iterations() * kRandomStateWords);
}
BENCHMARK_TEMPLATE(BM_Twist, RandomTwistWordByWord);
BENCHMARK_TEMPLATE(BM_Twist, RandomTwistTwoAtATime);

}  // namespace

BENCHMARK_MAIN();
