// Growing a quad buffer from 0 to 1 000 000 quads one at a time, as quad merging does, counting
// how often the storage is resized and moved; beside std::vector::push_back of the same quads.
#include "BasicQuad.h"
#include "MemoryPool.h"
#include "ResizeableBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr unsigned QUADS = 1000000;

Meshes3D::BasicQuad sampleQuad() {
    Meshes3D::BasicQuad quad;
    std::memset(static_cast<void*>(&quad), 0, sizeof quad);
    return quad;
}

void growOneByOne(benchmark::State& state, MemoryPool* pool) {
    const Meshes3D::BasicQuad quad = sampleQuad();
    double resizes = 0, moves = 0;
    for (auto _ : state) {
        BufferUtils::ResizeableBuffer<Meshes3D::BasicQuad> buffer(pool);
        resizes = moves = 0;
        for (unsigned i = 0; i < QUADS; ++i) {
            const unsigned capacity = buffer.capacity();
            const Meshes3D::BasicQuad* storage = buffer.data();
            buffer.resize(i + 1);
            if (buffer.capacity() != capacity)
                ++resizes;
            if (buffer.data() != storage)
                ++moves;
            buffer.getPtr(i)->copyFrom(&quad);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["storage_resizes"] = resizes;
    state.counters["storage_moves"] = moves;
    state.SetItemsProcessed(state.iterations() * QUADS);
}

void ResizeableBufferHeap(benchmark::State& state) {
    growOneByOne(state, nullptr);
}

// A pool too small for the final size: the buffer starts inside it and spills to the heap.
void ResizeableBufferPool(benchmark::State& state) {
    MemoryPool pool;
    pool.allocateGlobal(64u << 20);
    growOneByOne(state, &pool);
    pool.unallocateGlobal();
}

void VectorPushBack(benchmark::State& state) {
    const Meshes3D::BasicQuad quad = sampleQuad();
    double moves = 0;
    for (auto _ : state) {
        std::vector<Meshes3D::BasicQuad> quads;
        moves = 0;
        for (unsigned i = 0; i < QUADS; ++i) {
            const Meshes3D::BasicQuad* storage = quads.data();
            quads.push_back(quad);
            if (quads.data() != storage)
                ++moves;
        }
        benchmark::DoNotOptimize(quads.data());
    }
    state.counters["storage_moves"] = moves;
    state.SetItemsProcessed(state.iterations() * QUADS);
}

} // namespace

BENCHMARK(ResizeableBufferHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeableBufferPool)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorPushBack)->Unit(benchmark::kMillisecond);
