// A render group's life in its pool: a few large buffers placed, grown as quads are merged in,
// shrunk once merging is done, then released; beside the same requests served by malloc.
#include "MemoryPool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr unsigned KIB = 1024;
constexpr unsigned AREA = 16 * KIB * KIB;

// The sizes a group asks for: its quads, their compressed copy, vertex and index scratch arrays.
constexpr unsigned FIRST[] = {1536 * KIB, 384 * KIB, 3072 * KIB, 256 * KIB};
constexpr unsigned GROWN[] = {3072 * KIB, 384 * KIB, 4608 * KIB, 512 * KIB};
constexpr unsigned SHRUNK[] = {2304 * KIB, 128 * KIB, 4096 * KIB, 256 * KIB};

struct PoolAllocator {
    MemoryPool& pool;
    void* allocate(unsigned size) { return pool.allocate(size); }
    void* reallocate(void* p, unsigned size) { return pool.reallocate(p, size); }
    void release(void* p) { pool.unallocate(p); }
};

struct HeapAllocator {
    void* allocate(unsigned size) { return std::malloc(size); }
    void* reallocate(void* p, unsigned size) { return std::realloc(p, size); }
    void release(void* p) { std::free(p); }
};

// Touches the first and last byte of each block, as filling it would, so pages are really mapped.
template <typename Allocator> void renderGroupLife(Allocator allocator) {
    void* blocks[4];
    for (int i = 0; i < 4; ++i) {
        blocks[i] = allocator.allocate(FIRST[i]);
        static_cast<char*>(blocks[i])[0] = 1;
        static_cast<char*>(blocks[i])[FIRST[i] - 1] = 1;
    }
    for (int i = 0; i < 4; ++i) {
        blocks[i] = allocator.reallocate(blocks[i], GROWN[i]);
        static_cast<char*>(blocks[i])[GROWN[i] - 1] = 2;
    }
    for (int i = 0; i < 4; ++i)
        blocks[i] = allocator.reallocate(blocks[i], SHRUNK[i]);
    benchmark::DoNotOptimize(blocks);
    for (void* block : blocks)
        allocator.release(block);
}

void MemoryPoolRenderGroup(benchmark::State& state) {
    MemoryPool pool;
    pool.allocateGlobal(AREA);
    for (auto _ : state)
        renderGroupLife(PoolAllocator{pool});
    unsigned chunks, bytes, allocs;
    pool.getInfos(&chunks, &bytes, &allocs);
    state.counters["outstanding"] = allocs;
    pool.unallocateGlobal();
}

// Each group owns its own pool: the area itself is part of the cost.
void MemoryPoolRenderGroupWithArea(benchmark::State& state) {
    for (auto _ : state) {
        MemoryPool pool;
        pool.allocateGlobal(AREA);
        renderGroupLife(PoolAllocator{pool});
        pool.unallocateGlobal();
    }
}

void MallocRenderGroup(benchmark::State& state) {
    for (auto _ : state)
        renderGroupLife(HeapAllocator{});
}

} // namespace

BENCHMARK(MemoryPoolRenderGroup)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemoryPoolRenderGroupWithArea)->Unit(benchmark::kMicrosecond);
BENCHMARK(MallocRenderGroup)->Unit(benchmark::kMicrosecond);
