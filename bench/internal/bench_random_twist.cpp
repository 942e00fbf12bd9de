// The random generator's twist of a whole block of state, in each of its two forms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "QzRandom.h"

namespace {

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
