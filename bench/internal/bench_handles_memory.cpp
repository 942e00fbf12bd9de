// Handles: creation and deletion, and lookup in tables of growing size (the time per lookup
// should not grow with the number of live handles).
// Memory: the tracked allocator against plain malloc/free on the same small block sizes, both
// one block at a time and for a batch of live blocks released in allocation order.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "QzHandle.h"
#include "QzMemory.h"

namespace {

constexpr int kType = 25;   // a type number no subsystem uses
constexpr int kMaxHandles = 32768;
constexpr int kBatch = 64;

struct BenchRecord {
    HandleHeader header;
    int value;
};

void EnsureTable()
{
    static const int ready =
        InitHandleTable(kType, sizeof(BenchRecord), kMaxHandles, nullptr, nullptr, "bench");
    (void)ready;
}

void BM_HandleCreateDelete(benchmark::State& state)
{
    EnsureTable();
    for (auto _ : state) {
        int handle = CreateHandle(kType, -1);
        benchmark::DoNotOptimize(handle);
        DeleteHandle(handle);
    }
}
BENCHMARK(BM_HandleCreateDelete);

void BM_HandleLookup(benchmark::State& state)
{
    EnsureTable();
    const int count = static_cast<int>(state.range(0));
    std::vector<int> handles(static_cast<size_t>(count));
    for (int& handle : handles) handle = CreateHandle(kType, -1);
    // Look up 8 handles spread over the whole table: the memory the lookups touch is the same
    // at every table size, so only the number of live handles changes.
    std::vector<int> probes;
    for (int i = 0; i < 8; ++i) probes.push_back(handles[static_cast<size_t>(i) * handles.size() / 8]);
    size_t next = 0;
    for (auto _ : state) {
        HandleHeader* record = GetHandleRecord(probes[next]);
        benchmark::DoNotOptimize(record);
        next = (next + 1) & 7;
    }
    for (int handle : handles) DeleteHandle(handle);
    state.SetComplexityN(count);
}
BENCHMARK(BM_HandleLookup)->RangeMultiplier(8)->Range(8, kMaxHandles)->Complexity(benchmark::o1);

void BM_TrackedAllocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* memory = QZ_ALLOC(size);
        benchmark::DoNotOptimize(memory);
        QZ_FREE(memory);
    }
}
BENCHMARK(BM_TrackedAllocFree)->Arg(16)->Arg(64)->Arg(256);

void BM_MallocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* memory = std::malloc(size);
        benchmark::DoNotOptimize(memory);
        std::free(memory);
    }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(256);

void BM_TrackedAllocFreeBatch(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& memory : blocks) memory = QZ_ALLOC(size);
        benchmark::DoNotOptimize(blocks);
        for (void* memory : blocks) QZ_FREE(memory);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TrackedAllocFreeBatch)->Arg(16)->Arg(64)->Arg(256);

void BM_MallocFreeBatch(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& memory : blocks) memory = std::malloc(size);
        benchmark::DoNotOptimize(blocks);
        for (void* memory : blocks) std::free(memory);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocFreeBatch)->Arg(16)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
