// A block world of 64 x 64 columns, heights 1 to 8, three textures, kept in 16 chunks of
// 16 x 8 x 16: the first build of every chunk, the rebuild after a one-block change (inside a chunk,
// and on a border, where the neighbour is rebuilt too), and the world's faces merged with the
// look-keeping merge beside simplify, with the quad counts each leaves.
#include "BlockChunks.h"
#include "Cube3D.h"
#include "GroupOfQuads.h"
#include "Utils.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using CoreUtils::BasicVector;
using Meshes3D::BasicQuad;
using Meshes3D::BlockChunks;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;
using Vec3 = BasicVector<3, float>;
using Vec3i = BasicVector<3, int>;

namespace {

const int SIDE = 64;
const int HEIGHT = 8;

// Materials are only keys to the chunks.
const char KEYS[3] = {};
const Material* const GRASS = reinterpret_cast<const Material*>(&KEYS[0]);
const Material* const DIRT = reinterpret_cast<const Material*>(&KEYS[1]);
const Material* const STONE = reinterpret_cast<const Material*>(&KEYS[2]);
enum : BlockChunks::BlockType { GRASS_BLOCK = 1, DIRT_BLOCK, STONE_BLOCK };

int heightAt(int x, int z) {
    const double h = 4.5 + 2.5 * std::sin(x / 7.0) * std::cos(z / 9.0) + 1.5 * std::sin((x + 2 * z) / 5.0);
    return std::max(1, std::min(HEIGHT, static_cast<int>(h)));
}

BlockChunks::BlockType typeAt(int y, int height) {
    return y == height - 1 ? GRASS_BLOCK : y >= height - 3 ? DIRT_BLOCK : STONE_BLOCK;
}

std::unique_ptr<BlockChunks> makeWorld() {
    auto world = std::make_unique<BlockChunks>(Vec3i(SIDE, HEIGHT, SIDE), Vec3i(16, HEIGHT, 16));
    world->setLook(GRASS_BLOCK, BlockChunks::Look(GRASS, DIRT, DIRT));
    world->setLook(DIRT_BLOCK, BlockChunks::Look(DIRT));
    world->setLook(STONE_BLOCK, BlockChunks::Look(STONE, float4(0.8f, 0.8f, 0.8f, 1.0f)));
    for (int x = 0; x < SIDE; ++x) {
        for (int z = 0; z < SIDE; ++z) {
            const int height = heightAt(x, z);
            for (int y = 0; y < height; ++y) {
                world->setBlock(x, y, z, typeAt(y, height));
            }
        }
    }
    return world;
}

unsigned totalQuads(const BlockChunks& world) {
    unsigned quads = 0;
    for (int c = 0; c < world.getNbChunks(); ++c) {
        quads += world.getNbQuads(c);
    }
    return quads;
}

void BM_BuildEveryChunk(benchmark::State& state) {
    unsigned quads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = makeWorld();
        state.ResumeTiming();
        world->rebuild();
        state.PauseTiming();
        quads = totalQuads(*world);
        world.reset();
        state.ResumeTiming();
    }
    state.counters["chunks"] = 16;
    state.counters["quads"] = quads;
}

// Digs out and puts back the lowest block of one column, rebuilding after each change; every
// neighbour at that depth is filled, so a block on a chunk border rebuilds the neighbour chunk too.
// Reports the time per change and per rebuilt chunk.
void BM_RebuildAfterOneBlockChange(benchmark::State& state) {
    const int x = static_cast<int>(state.range(0));
    const int z = 24;
    auto world = makeWorld();
    world->rebuild();
    const BlockChunks::BlockType original = world->getBlock(x, 0, z);
    std::size_t rebuilt = 0;
    bool removed = false;
    for (auto _ : state) {
        world->setBlock(x, 0, z, removed ? original : BlockChunks::EMPTY);
        removed = !removed;
        rebuilt += world->rebuild().size();
    }
    state.counters["chunks_per_change"] =
        static_cast<double>(rebuilt) / static_cast<double>(state.iterations());
    state.counters["time_per_chunk"] = benchmark::Counter(
        static_cast<double>(rebuilt), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every exposed face of the world, whole picture per face, one group per material.
std::map<const Material*, std::vector<BasicQuad>> worldFaces() {
    const auto world = makeWorld();
    const int steps[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    const std::map<BlockChunks::BlockType, BlockChunks::Look> looks = {
        {GRASS_BLOCK, BlockChunks::Look(GRASS, DIRT, DIRT)},
        {DIRT_BLOCK, BlockChunks::Look(DIRT)},
        {STONE_BLOCK, BlockChunks::Look(STONE, float4(0.8f, 0.8f, 0.8f, 1.0f))}};
    std::map<const Material*, std::vector<BasicQuad>> faces;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int z = 0; z < SIDE; ++z) {
            for (int x = 0; x < SIDE; ++x) {
                const BlockChunks::BlockType type = world->getBlock(x, y, z);
                if (type == BlockChunks::EMPTY) {
                    continue;
                }
                const BlockChunks::Look& look = looks.at(type);
                for (int face = 0; face < 6; ++face) {
                    if (world->isFilled(x + steps[face][0], y + steps[face][1], z + steps[face][2])) {
                        continue;
                    }
                    BasicQuad& quad = faces[look.faces[face]].emplace_back();
                    Cube3D::getVerticesAndTexCoordCubeFace(static_cast<Cube3D::FaceId>(face), &quad,
                                                           Vec3(0.0f), Vec3(1.0f), Vec3(0.0f), Vec3(1.0f),
                                                           Vec3(0.5f), Vec3(x + 0.5f, y + 0.5f, z + 0.5f),
                                                           false, Cube3D::TEX_SAME_WAY);
                    quad.copyColorFrom(&look.color.x);
                }
            }
        }
    }
    return faces;
}

// The whole world's faces merged in one go, per material: 0 simplify (both directions, its log
// silenced below INFO), 1 the look-keeping merge.
void BM_MergeWorldFaces(benchmark::State& state) {
    const bool keepingLook = state.range(0) == 1;
    const auto faces = worldFaces();
    Utils::setLogLevel(Utils::LogLevel::WARNING);
    unsigned before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<GroupOfQuads>> groups;
        before = 0;
        for (const auto& [material, quads] : faces) {
            auto& group = groups.emplace_back(std::make_unique<GroupOfQuads>(nullptr));
            group->allocateMoreQuads(static_cast<unsigned>(quads.size()));
            for (const BasicQuad& quad : quads) {
                *group->getLastAndNext() = quad;
            }
            before += group->getNbQuads();
        }
        state.ResumeTiming();
        for (auto& group : groups) {
            if (keepingLook) {
                group->mergeKeepingLook();
            } else {
                group->simplify(false);
                group->simplify(true);
            }
        }
        state.PauseTiming();
        after = 0;
        for (const auto& group : groups) {
            after += group->getNbQuads();
        }
        groups.clear();
        state.ResumeTiming();
    }
    state.SetLabel(keepingLook ? "mergeKeepingLook" : "simplify");
    state.counters["faces"] = before;
    state.counters["quads"] = after;
}

} // namespace

BENCHMARK(BM_BuildEveryChunk)->Unit(benchmark::kMillisecond)->Repetitions(3);
// Column 24 lies inside a chunk, column 16 on a chunk's first row: the chunk of column 15 is rebuilt
// too.
BENCHMARK(BM_RebuildAfterOneBlockChange)->Arg(24)->Arg(16)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_MergeWorldFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3);
