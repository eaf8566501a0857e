// Block chunks: which chunks a change rebuilds, that a rebuilt chunk holds exactly the faces a
// fresh world would, merged without changing the look, and its bounds.
#include "BlockChunks.h"
#include "Cube3D.h"
#include "QuadFacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

using Meshes3D::BasicQuad;
using Meshes3D::BlockChunks;
using Meshes3D::BlockRayCast;
using Meshes3D::Cube3D;
using Vec3i = CoreUtils::BasicVector<3, int>;
using Vec3 = CoreUtils::BasicVector<3, float>;

namespace {

// Materials are only keys to the chunks: any distinct addresses serve.
const char MATERIAL_KEYS[3] = {};
// The addresses are compared but never dereferenced here, so no real Material has to be built.
const Material* const GRASS = reinterpret_cast<const Material*>(&MATERIAL_KEYS[0]);
const Material* const DIRT = reinterpret_cast<const Material*>(&MATERIAL_KEYS[1]);
const Material* const STONE = reinterpret_cast<const Material*>(&MATERIAL_KEYS[2]);
const BlockChunks::BlockType GRASS_BLOCK = 1;
const BlockChunks::BlockType STONE_BLOCK = 2;

// testLooks() must list the same looks: the chunks draw with these, while the expected squares are
// worked out from those. Grass shows GRASS on its top face and DIRT on the other five.
void setLooks(BlockChunks& chunks) {
    chunks.setLook(GRASS_BLOCK, BlockChunks::Look(GRASS, DIRT, DIRT));
    chunks.setLook(STONE_BLOCK, BlockChunks::Look(STONE, float4(0.5f, 0.5f, 0.5f, 1.0f)));
}

// A floor one block thick over the whole world.
void fillFloor(BlockChunks& chunks) {
    for (int x = 0; x < chunks.getWorldSize().x(); ++x) {
        for (int z = 0; z < chunks.getWorldSize().z(); ++z) {
            chunks.setBlock(x, 0, z, GRASS_BLOCK);
        }
    }
}

// Where each face direction's unit squares lie: face id and the square's centre, doubled so that
// it is whole.
using Square = std::tuple<int, int, int, int>;

// The facing is a signed axis number: 1 for x, 2 for y, 3 for z, negative towards the low side.
// The default takes 1 and anything unlisted, so a quad with an unexpected facing is counted as a
// right face.
int faceOf(const BasicQuad& quad) {
    switch (Meshes3D::quadFacingOf(quad)) {
    case 2:
        return Cube3D::FACE_TOP;
    case -2:
        return Cube3D::FACE_BOTTOM;
    case 3:
        return Cube3D::FACE_FRONT;
    case -3:
        return Cube3D::FACE_BACK;
    case -1:
        return Cube3D::FACE_LEFT;
    default:
        return Cube3D::FACE_RIGHT;
    }
}

// The unit squares a chunk's quads cover, each with the material it shows; a square covered twice
// fails the test.
std::map<Square, const Material*> coveredSquares(const BlockChunks& chunks, int chunk) {
    // Each quad is reduced to the box around its vertices and cut into unit squares, so the result
    // does not depend on how faces were merged. This works because the quads lie along the axes
    // and end on whole coordinates.
    std::map<Square, const Material*> squares;
    for (const BlockChunks::Part& part : chunks.getParts(chunk)) {
        for (unsigned q = 0; q < part.quads->getNbQuads(); ++q) {
            const BasicQuad& quad = *part.quads->getData(q);
            float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
            for (const auto& v : quad.vertices) {
                const float p[3] = {v.position.x, v.position.y, v.position.z};
                for (int a = 0; a < 3; ++a) {
                    low[a] = std::min(low[a], p[a]);
                    high[a] = std::max(high[a], p[a]);
                }
            }
            int from[3], to[3];
            for (int a = 0; a < 3; ++a) {
                from[a] = static_cast<int>(low[a]);
                // On the quad's flat axis low equals high, and the +1 makes that loop run once
                // instead of not at all. A top quad from (0, 1, 0) to (4, 1, 4) runs 4 x 1 x 4
                // times and gives 16 squares, the first centred at (1, 2, 1) once doubled.
                to[a] = std::max(static_cast<int>(high[a]), from[a] + 1);
            }
            const int face = faceOf(quad);
            for (int x = from[0]; x < to[0]; ++x) {
                for (int y = from[1]; y < to[1]; ++y) {
                    for (int z = from[2]; z < to[2]; ++z) {
                        // The square's centre: the plane coordinate stays, the others are +0.5.
                        const int c[3] = {low[0] == high[0] ? 2 * x : 2 * x + 1,
                                          low[1] == high[1] ? 2 * y : 2 * y + 1,
                                          low[2] == high[2] ? 2 * z : 2 * z + 1};
                        // emplace leaves an existing entry alone and returns false, which is how
                        // an overlap between two quads, even of different materials, is noticed.
                        const bool added =
                            squares.emplace(Square{face, c[0], c[1], c[2]}, part.material).second;
                        EXPECT_TRUE(added) << "a square covered twice in chunk " << chunk;
                    }
                }
            }
        }
    }
    return squares;
}

// The squares a chunk should show: every face of its filled blocks towards an empty cell.
std::map<Square, const Material*> exposedSquares(const BlockChunks& chunks, int chunk,
                                                 const std::map<int, BlockChunks::Look>& looks) {
    // The order must follow the Cube3D face ids (top, bottom, front, back, left, right), because
    // the row index serves as the face id in the Square and as the index into Look::faces.
    const int steps[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    std::map<Square, const Material*> squares;
    const Vec3i first = chunks.getChunkFirstBlock(chunk);
    const Vec3i end = chunks.getChunkEndBlock(chunk);
    for (int x = first.x(); x < end.x(); ++x) {
        for (int y = first.y(); y < end.y(); ++y) {
            for (int z = first.z(); z < end.z(); ++z) {
                const BlockChunks::BlockType type = chunks.getBlock(x, y, z);
                if (type == BlockChunks::EMPTY) {
                    continue;
                }
                for (int face = 0; face < 6; ++face) {
                    // The neighbour is looked up in the whole world, so a filled block in the next
                    // chunk hides the face too. Cells outside the world count as empty, so the
                    // outer sides are expected to show.
                    if (chunks.isFilled(x + steps[face][0], y + steps[face][1], z + steps[face][2])) {
                        continue;
                    }
                    // Doubled, a block's centre is 2 * x + 1 and a face lies one unit from it. The
                    // left face of block (4, 0, 2) is at (9 - 1, 1, 5) = (8, 1, 5).
                    const int c[3] = {2 * x + 1 + steps[face][0], 2 * y + 1 + steps[face][1],
                                      2 * z + 1 + steps[face][2]};
                    squares[Square{face, c[0], c[1], c[2]}] = looks.at(type).faces[face];
                }
            }
        }
    }
    return squares;
}

// Keyed by block type without an entry for empty cells; exposedSquares() skips those before it
// calls at(), which would throw.
std::map<int, BlockChunks::Look> testLooks() {
    return {{GRASS_BLOCK, BlockChunks::Look(GRASS, DIRT, DIRT)},
            {STONE_BLOCK, BlockChunks::Look(STONE, float4(0.5f, 0.5f, 0.5f, 1.0f))}};
}

// Stricter than comparing covered squares: the parts, their quads and every byte of the vertices
// must come in the same order, so the same look merged in another way counts as different.
bool sameParts(const BlockChunks& a, const BlockChunks& b, int chunk) {
    const auto& partsA = a.getParts(chunk);
    const auto& partsB = b.getParts(chunk);
    if (partsA.size() != partsB.size()) {
        return false;
    }
    for (size_t p = 0; p < partsA.size(); ++p) {
        const auto& qa = *partsA[p].quads;
        const auto& qb = *partsB[p].quads;
        if (partsA[p].material != partsB[p].material || qa.getNbQuads() != qb.getNbQuads() ||
            std::memcmp(qa.getData(0), qb.getData(0), qa.getNbQuads() * sizeof(BasicQuad)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(BlockChunks, ChunksCutTheWorldAndTheLastOnesMayBeSmaller) {
    BlockChunks chunks(Vec3i(10, 4, 6), Vec3i(4, 4, 4));
    // Counts round up: 10 / 4 gives 3 chunks along x and 6 / 4 gives 2 along z.
    EXPECT_EQ(chunks.getChunkCounts(), Vec3i(3, 1, 2));
    ASSERT_EQ(chunks.getNbChunks(), 6);
    // Chunk numbers run along x first, then z. Block (9, 3, 5) is in chunk column 2 and row 1, so
    // 2 + 1 * 3 = 5.
    EXPECT_EQ(chunks.getChunkOf(9, 3, 5), 5);
    EXPECT_EQ(chunks.getChunkOf(4, 0, 0), 1);
    EXPECT_EQ(chunks.getChunkOf(0, 0, 4), 3);
    EXPECT_EQ(chunks.getChunkOf(10, 0, 0), -1);
    EXPECT_EQ(chunks.getChunkOf(-1, 0, 0), -1);
    EXPECT_EQ(chunks.getChunkFirstBlock(5), Vec3i(8, 0, 4));
    // A full chunk would end at (12, 4, 8); the end is exclusive and cut to the world's size.
    EXPECT_EQ(chunks.getChunkEndBlock(5), Vec3i(10, 4, 6));
    // Outside the world a write is refused and a read gives EMPTY, so callers may probe past the
    // edge.
    EXPECT_FALSE(chunks.setBlock(10, 0, 0, GRASS_BLOCK));
    EXPECT_FALSE(chunks.setBlock(0, -1, 0, GRASS_BLOCK));
    EXPECT_EQ(chunks.getBlock(10, 0, 0), BlockChunks::EMPTY);
    // A fresh world builds every chunk once, empty.
    EXPECT_EQ(chunks.rebuild(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(chunks.getNbQuads(c), 0u);
        EXPECT_TRUE(chunks.getBounds(c).isEmpty());
        EXPECT_EQ(chunks.getVersion(c), 1u);
    }
    // The first rebuild used up the list of waiting chunks, and nothing has changed since.
    EXPECT_TRUE(chunks.rebuild().empty());
}

TEST(BlockChunks, AChangeRebuildsItsChunkAndTheNeighbourAcrossABorder) {
    BlockChunks chunks(Vec3i(8, 4, 8), Vec3i(4, 4, 4));
    setLooks(chunks);
    fillFloor(chunks);
    // This first build takes every chunk off the waiting list, so each rebuild() below reports
    // just the chunks its own change touched.
    chunks.rebuild();
    // A grass floor per chunk: top, bottom and the world's outer sides, each one quad.
    EXPECT_EQ(chunks.getNbQuads(0), 4u);
    EXPECT_EQ(chunks.getParts(0).size(), 2u);
    // Materials in the order the chunk meets them: the first block's top face first.
    EXPECT_EQ(chunks.getParts(0)[0].material, GRASS);
    EXPECT_EQ(chunks.getParts(0)[1].material, DIRT);
    // Chunk 3 starts at block (4, 0, 4). Its bounds fit the quads and not the chunk's own space,
    // so the top is at 1 although the chunk is 4 high.
    const Meshes3D::AxisAlignedBox box = chunks.getBounds(3);
    EXPECT_EQ(box.min.x, 4.0f);
    EXPECT_EQ(box.min.y, 0.0f);
    EXPECT_EQ(box.max.x, 8.0f);
    EXPECT_EQ(box.max.y, 1.0f);
    EXPECT_EQ(box.max.z, 8.0f);

    // The rows run in order on one world, each starting from what the rows before it left.
    const struct {
        const char* name;
        int x, y, z;
        BlockChunks::BlockType type;
        // A neighbour chunk is listed when a block beside the change, across the border, gains or
        // loses a visible face. Block (3, 1, 1) has only an empty cell across the border, so chunk
        // 0 rebuilds alone. Block (4, 0, 4) is in chunk 3 and touches filled blocks in chunks 1
        // and 2; chunk 0 meets it only at an edge and stays as it was.
        std::vector<int> rebuilt;
    } changes[] = {
        {"a block inside a chunk", 1, 1, 1, STONE_BLOCK, {0}},
        {"the same block again", 1, 1, 1, STONE_BLOCK, {}},
        {"another type, still filled", 1, 1, 1, GRASS_BLOCK, {0}},
        {"a block on a border with nothing beside it", 3, 1, 1, STONE_BLOCK, {0}},
        {"a hole on the border between two chunks", 3, 0, 2, BlockChunks::EMPTY, {0, 1}},
        {"a hole at a corner of four chunks", 4, 0, 4, BlockChunks::EMPTY, {1, 2, 3}},
        {"filling the corner back", 4, 0, 4, STONE_BLOCK, {1, 2, 3}},
        {"a block on the world's edge", 7, 1, 7, STONE_BLOCK, {3}},
    };
    const auto looks = testLooks();
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        std::vector<std::uint64_t> versions;
        for (int c = 0; c < chunks.getNbChunks(); ++c) {
            versions.push_back(chunks.getVersion(c));
        }
        // Setting the type a cell already has still returns true; only the empty rebuild list
        // shows that nothing changed.
        ASSERT_TRUE(chunks.setBlock(change.x, change.y, change.z, change.type));
        EXPECT_EQ(chunks.getBlock(change.x, change.y, change.z), change.type);
        EXPECT_EQ(chunks.rebuild(), change.rebuilt);
        // All chunks are checked, not just the rebuilt ones, so a chunk left with outdated faces
        // is caught as well.
        for (int c = 0; c < chunks.getNbChunks(); ++c) {
            const bool rebuilt =
                std::find(change.rebuilt.begin(), change.rebuilt.end(), c) != change.rebuilt.end();
            EXPECT_EQ(chunks.getVersion(c), versions[static_cast<size_t>(c)] + (rebuilt ? 1 : 0)) << c;
            EXPECT_EQ(coveredSquares(chunks, c), exposedSquares(chunks, c, looks)) << "chunk " << c;
        }
    }
    // The hole at (3, 0, 2) shows the side of (4, 0, 2), which lies in chunk 1.
    const auto squares = coveredSquares(chunks, 1);
    EXPECT_EQ(squares.count(Square{Cube3D::FACE_LEFT, 8, 1, 5}), 1u);
}

TEST(BlockChunks, ChangedChunksMatchAFreshWorldAndStayMerged) {
    // No chunk side divides the world evenly along x or z, and there are two layers along y, so
    // cut-off chunks and borders on all three axes take part.
    const Vec3i size(12, 6, 10);
    const Vec3i chunkSize(5, 3, 4);
    BlockChunks chunks(size, chunkSize);
    setLooks(chunks);
    // A fixed seed gives the same terrain and the same changes on each run, so a failing step can
    // be repeated.
    std::mt19937 random(7);
    for (int x = 0; x < size.x(); ++x) {
        for (int z = 0; z < size.z(); ++z) {
            // Heights run from 1 to 5 in a world 6 high, so every column has a floor and open air
            // above it.
            const int height = 1 + static_cast<int>(random() % 5);
            for (int y = 0; y < height; ++y) {
                chunks.setBlock(x, y, z, y + 1 == height ? GRASS_BLOCK : STONE_BLOCK);
            }
        }
    }
    chunks.rebuild();
    const auto looks = testLooks();
    for (int step = 0; step < 40; ++step) {
        const int x = static_cast<int>(random() % size.x());
        const int y = static_cast<int>(random() % size.y());
        const int z = static_cast<int>(random() % size.z());
        // Gives 0, 1 or 2. Grass is 1 and stone 2, so 0 has to be EMPTY: the looks have no entry
        // for any other type.
        const auto type = static_cast<BlockChunks::BlockType>(random() % 3);
        chunks.setBlock(x, y, z, type);
        // A change that alters nothing returns no chunks and checks nothing. A chunk wrongly
        // missing from this list shows up later, in the comparison with the fresh world.
        for (int c : chunks.rebuild()) {
            EXPECT_EQ(coveredSquares(chunks, c), exposedSquares(chunks, c, looks))
                << "step " << step << " chunk " << c;
        }
    }
    // A world built in one go from the same blocks has the same quads, chunk by chunk.
    BlockChunks fresh(size, chunkSize);
    setLooks(fresh);
    unsigned faces = 0, quads = 0;
    // The blocks go in by a different order and without the changes in between, so equal quads
    // show that a chunk depends only on the blocks present when it is built.
    for (int x = 0; x < size.x(); ++x) {
        for (int y = 0; y < size.y(); ++y) {
            for (int z = 0; z < size.z(); ++z) {
                fresh.setBlock(x, y, z, chunks.getBlock(x, y, z));
            }
        }
    }
    fresh.rebuild();
    for (int c = 0; c < chunks.getNbChunks(); ++c) {
        EXPECT_TRUE(sameParts(chunks, fresh, c)) << "chunk " << c;
        faces += static_cast<unsigned>(exposedSquares(chunks, c, looks).size());
        quads += chunks.getNbQuads(c);
        // Bounds hold every vertex.
        const Meshes3D::AxisAlignedBox box = chunks.getBounds(c);
        for (const auto& part : chunks.getParts(c)) {
            for (unsigned q = 0; q < part.quads->getNbQuads(); ++q) {
                for (const auto& v : part.quads->getData(q)->vertices) {
                    EXPECT_TRUE(v.position.x >= box.min.x && v.position.x <= box.max.x &&
                                v.position.y >= box.min.y && v.position.y <= box.max.y &&
                                v.position.z >= box.min.z && v.position.z <= box.max.z);
                }
            }
        }
    }
    // Faces count unit squares and quads the merged result: 1000 faces must come out as fewer than
    // 750 quads.
    EXPECT_LT(quads, faces * 3 / 4) << "merging should join a good share of a rough terrain's faces";
}

// rebuild() is not called here: rays read the blocks themselves, so a block can be hit before any
// quads exist for it.
TEST(BlockChunks, RaysFindTheBlocksOfTheWorld) {
    BlockChunks chunks(Vec3i(8, 4, 8), Vec3i(4, 4, 4));
    setLooks(chunks);
    fillFloor(chunks);
    chunks.setBlock(5, 1, 2, STONE_BLOCK);
    // Looking straight down onto the stone block, then beside it onto the floor.
    BlockRayCast::Hit hit = chunks.castRay(Vec3(5.5f, 10.0f, 2.5f), Vec3(0, -1, 0), 20.0f);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.cell[0], 5);
    EXPECT_EQ(hit.cell[1], 1);
    EXPECT_EQ(hit.face, Cube3D::FACE_TOP);
    // The ray starts at y = 10 and the stone block at y = 1 has its top at 2, so it travels 8.
    EXPECT_FLOAT_EQ(hit.distance, 8.0f);
    hit = chunks.castRay(Vec3(6.5f, 10.0f, 2.5f), Vec3(0, -1, 0), 20.0f);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.cell[1], 0);
    // Out past the world's edge there is nothing.
    EXPECT_FALSE(chunks.castRay(Vec3(9.5f, 10.0f, 2.5f), Vec3(0, -1, 0), 20.0f).found);
}
