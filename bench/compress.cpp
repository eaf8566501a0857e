// Round trip of a render group's quads through CompressUtil, beside the same bytes through zlib's
// compress/uncompress directly: the wrapper should cost no more than zlib itself.
#include "BasicQuad.h"
#include "CompressUtil.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace {

// 1 MiB of quads shaped like a voxel terrain's top faces: a grid of unit squares, one normal,
// texture corners and a handful of colours.
std::vector<Meshes3D::BasicQuad> meshLikeQuads() {
    constexpr size_t count = (1 << 20) / sizeof(Meshes3D::BasicQuad);
    std::vector<Meshes3D::BasicQuad> quads(count);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % 64), z = static_cast<float>(i / 64);
        const float shade = 0.5f + 0.1f * static_cast<float>(i * 7 % 5);
        for (int v = 0; v < 4; ++v) {
            Meshes3D::BasicVertex& vertex = quads[i].vertices[v];
            vertex.position = float3(x + corners[v][0], static_cast<float>(i % 3), z + corners[v][1]);
            vertex.normal = float3(0, 1, 0);
            vertex.texCoord[0] = corners[v][0];
            vertex.texCoord[1] = corners[v][1];
            vertex.color = float4(shade, shade, shade, 1);
        }
    }
    return quads;
}

const std::vector<Meshes3D::BasicQuad>& input() {
    static const std::vector<Meshes3D::BasicQuad> quads = meshLikeQuads();
    return quads;
}

unsigned long inputBytes() {
    return input().size() * sizeof(Meshes3D::BasicQuad);
}

void CompressUtilRoundTrip(benchmark::State& state) {
    std::vector<unsigned char> out(inputBytes());
    for (auto _ : state) {
        CompressUtil::CompressedBuffer buffer = CompressUtil::compressData(input().data(), inputBytes());
        CompressUtil::uncompressDataInto(buffer, out.data());
        state.counters["compressed"] = buffer.compressedSize;
        buffer.dropData();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * inputBytes());
}

void ZlibRoundTrip(benchmark::State& state) {
    std::vector<unsigned char> out(inputBytes());
    std::vector<unsigned char> compressed(compressBound(inputBytes()));
    for (auto _ : state) {
        uLongf compressedSize = compressed.size();
        compress(compressed.data(), &compressedSize, reinterpret_cast<const Bytef*>(input().data()),
                 inputBytes());
        uLongf length = out.size();
        uncompress(out.data(), &length, compressed.data(), compressedSize);
        state.counters["compressed"] = compressedSize;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * inputBytes());
}

} // namespace

BENCHMARK(CompressUtilRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibRoundTrip)->Unit(benchmark::kMillisecond);
