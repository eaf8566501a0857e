/*
 * Stores a grid of block types and turns it, chunk by chunk, into merged quads grouped by
 * material. Edits through setBlock and setLook only change the stored data and mark chunks;
 * rebuild() later runs build() on the marked ones, which replaces their parts, bounds and quad
 * count and raises their version. Until then the mesh getters answer from the previous build,
 * while getBlock and castRay see an edit at once. Visibility is decided from the whole grid, so a
 * chunk's faces don't depend on whether its neighbours have been built.
 */
#include "BlockChunks.h"

#include "Cube3D.h"

#include <algorithm>

namespace Meshes3D {

using Vec3 = CoreUtils::BasicVector<3, float>;
using Vec3i = CoreUtils::BasicVector<3, int>;

namespace {

// The cell across each face, by Cube3D::FaceId.
const int FACE_STEPS[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};

// Keeps world and chunk sizes from being zero or negative, as chunk sizes are divisors in the
// constructor and in getChunkOf.
int atLeastOne(int v) {
    return v < 1 ? 1 : v;
}

} // namespace

struct BlockChunks::Chunk {
    std::vector<Part> parts;
    AxisAlignedBox bounds;
    std::uint64_t version = 0;
    unsigned nbQuads = 0;
    // True from the start, so that the first rebuild() builds each chunk, even one without blocks.
    bool marked = true;
};

BlockChunks::Look::Look(const Material* all, float4 color_) : color(color_) {
    std::fill(std::begin(faces), std::end(faces), all);
}

// The order follows FACE_STEPS: index 0 faces up, 1 faces down and 2 to 5 are the sides. build()
// uses one face index for the look, the step and the Cube3D face, so the three orders must stay
// the same.
BlockChunks::Look::Look(const Material* top, const Material* bottom, const Material* sides, float4 color_)
    : faces{top, bottom, sides, sides, sides, sides}, color(color_) {}

BlockChunks::BlockChunks(const Vec3i& worldSize, const Vec3i& chunkSize)
    : m_worldSize(atLeastOne(worldSize.x()), atLeastOne(worldSize.y()), atLeastOne(worldSize.z())),
      m_chunkSize(atLeastOne(chunkSize.x()), atLeastOne(chunkSize.y()), atLeastOne(chunkSize.z())) {
    for (int a = 0; a < 3; ++a) {
        // Rounds up so that a partial chunk covers the rest: a world 20 long with chunks of 16
        // gives (20 + 16 - 1) / 16 = 2 chunks.
        m_chunkCounts[a] = (m_worldSize[a] + m_chunkSize[a] - 1) / m_chunkSize[a];
    }
    // The cast on the first factor makes the whole product std::size_t, so a large world doesn't
    // overflow int.
    m_blocks.assign(static_cast<std::size_t>(m_worldSize.x()) * m_worldSize.y() * m_worldSize.z(), EMPTY);
    m_chunks.resize(static_cast<std::size_t>(m_chunkCounts.x()) * m_chunkCounts.y() * m_chunkCounts.z());
}

// Defined here because destroying the vector of chunks needs the complete Chunk type, which the
// header only declares.
BlockChunks::~BlockChunks() = default;

void BlockChunks::setLook(BlockType type, const Look& look) {
    if (m_looks.size() <= type) {
        // Types skipped over by the resize get a default Look, whose null materials give no quads.
        m_looks.resize(std::size_t{type} + 1);
    }
    m_looks[type] = look;
    for (int y = 0; y < m_worldSize.y(); ++y) {
        for (int z = 0; z < m_worldSize.z(); ++z) {
            for (int x = 0; x < m_worldSize.x(); ++x) {
                if (getBlock(x, y, z) == type) {
                    mark(getChunkOf(x, y, z));
                }
            }
        }
    }
}

int BlockChunks::getNbChunks() const {
    return static_cast<int>(m_chunks.size());
}

bool BlockChunks::isInside(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && x < m_worldSize.x() && y < m_worldSize.y() && z < m_worldSize.z();
}

BlockChunks::BlockType BlockChunks::getBlock(int x, int y, int z) const {
    if (!isInside(x, y, z)) {
        return EMPTY;
    }
    // Blocks are stored x fastest, then z, then y, the same order as chunks. setBlock repeats this
    // formula, so both must change together.
    return m_blocks[static_cast<std::size_t>(x) + static_cast<std::size_t>(m_worldSize.x()) *
                                                      (z + static_cast<std::size_t>(m_worldSize.z()) * y)];
}

bool BlockChunks::setBlock(int x, int y, int z, BlockType type) {
    if (!isInside(x, y, z)) {
        return false;
    }
    BlockType& block =
        m_blocks[static_cast<std::size_t>(x) + static_cast<std::size_t>(m_worldSize.x()) *
                                                   (z + static_cast<std::size_t>(m_worldSize.z()) * y)];
    // Placing the type already there counts as success but marks nothing, which spares a needless
    // rebuild.
    if (block == type) {
        return true;
    }
    // Swapping one filled type for another leaves the neighbours' faces hidden as before, so only
    // the block's own chunk needs marking then.
    const bool fillingChanged = (block == EMPTY) != (type == EMPTY);
    block = type;
    mark(getChunkOf(x, y, z));
    if (fillingChanged) {
        // Only a filled neighbour has a face towards this cell to gain or lose.
        for (const int* step : FACE_STEPS) {
            // isFilled is false outside the world, so mark() is never handed the -1 that
            // getChunkOf returns there.
            if (isFilled(x + step[0], y + step[1], z + step[2])) {
                mark(getChunkOf(x + step[0], y + step[1], z + step[2]));
            }
        }
    }
    return true;
}

int BlockChunks::getChunkOf(int x, int y, int z) const {
    if (!isInside(x, y, z)) {
        return -1;
    }
    const int cx = x / m_chunkSize.x();
    const int cy = y / m_chunkSize.y();
    const int cz = z / m_chunkSize.z();
    return cx + m_chunkCounts.x() * (cz + m_chunkCounts.z() * cy);
}

// Undoes the numbering of getChunkOf. With chunk counts x 2, y 3, z 4, chunk 11 gives cx = 1, cz =
// 5 % 4 = 1 and cy = 11 / 8 = 1, and back again 1 + 2 * (1 + 4 * 1) = 11.
Vec3i BlockChunks::getChunkFirstBlock(int chunk) const {
    const int cx = chunk % m_chunkCounts.x();
    const int cz = (chunk / m_chunkCounts.x()) % m_chunkCounts.z();
    const int cy = chunk / (m_chunkCounts.x() * m_chunkCounts.z());
    return Vec3i(cx * m_chunkSize.x(), cy * m_chunkSize.y(), cz * m_chunkSize.z());
}

Vec3i BlockChunks::getChunkEndBlock(int chunk) const {
    const Vec3i first = getChunkFirstBlock(chunk);
    // Cut off at the world's edge: with chunks of 16 in a world 20 long, the second chunk runs
    // from 16 to 20, not to 32.
    return Vec3i(std::min(first.x() + m_chunkSize.x(), m_worldSize.x()),
                 std::min(first.y() + m_chunkSize.y(), m_worldSize.y()),
                 std::min(first.z() + m_chunkSize.z(), m_worldSize.z()));
}

bool BlockChunks::needsRebuild(int chunk) const {
    // at() throws std::out_of_range for a bad index, -1 included, since the cast turns it into a
    // huge number. mark() has no such check and relies on its callers.
    return m_chunks.at(static_cast<std::size_t>(chunk)).marked;
}

void BlockChunks::mark(int chunk) {
    m_chunks[static_cast<std::size_t>(chunk)].marked = true;
}

std::vector<int> BlockChunks::rebuild() {
    std::vector<int> rebuilt;
    for (int c = 0; c < getNbChunks(); ++c) {
        if (m_chunks[static_cast<std::size_t>(c)].marked) {
            build(c);
            rebuilt.push_back(c);
        }
    }
    return rebuilt;
}

void BlockChunks::build(int chunk) {
    Chunk& target = m_chunks[static_cast<std::size_t>(chunk)];
    const Vec3i first = getChunkFirstBlock(chunk);
    const Vec3i end = getChunkEndBlock(chunk);
    // Faces gather per material first, in the order materials are met, and become groups after.
    std::vector<const Material*> materials;
    std::vector<std::vector<BasicQuad>> faces;
    const Vec3 zero(0.0f);
    const Vec3 one(1.0f);
    const Vec3 half(0.5f);
    for (int y = first.y(); y < end.y(); ++y) {
        for (int z = first.z(); z < end.z(); ++z) {
            for (int x = first.x(); x < end.x(); ++x) {
                const BlockType type = getBlock(x, y, z);
                // The size test covers types above the highest one given a look, which would
                // otherwise index past m_looks.
                if (type == EMPTY || type >= m_looks.size()) {
                    continue;
                }
                const Look& look = m_looks[type];
                // The middle of the cell: x = 3 gives 3.5, halfway between the planes 3 and 4 that
                // bound the block.
                const Vec3 center(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                  static_cast<float>(z) + 0.5f);
                for (int face = 0; face < 6; ++face) {
                    const Material* material = look.faces[face];
                    if (material == nullptr ||
                        isFilled(x + FACE_STEPS[face][0], y + FACE_STEPS[face][1], z + FACE_STEPS[face][2])) {
                        continue;
                    }
                    // materials and faces run in parallel: faces[m] holds the quads of
                    // materials[m]. An entry is added only when a face needs it, so no group
                    // starts out empty.
                    std::size_t m = 0;
                    while (m < materials.size() && materials[m] != material) {
                        ++m;
                    }
                    if (m == materials.size()) {
                        materials.push_back(material);
                        faces.emplace_back();
                    }
                    BasicQuad& quad = faces[m].emplace_back();
                    Cube3D::getVerticesAndTexCoordCubeFace(static_cast<Cube3D::FaceId>(face), &quad, zero,
                                                           one, zero, one, half, center, false,
                                                           Cube3D::TEX_SAME_WAY);
                    quad.copyColorFrom(&look.color.x);
                }
            }
        }
    }
    // Destroys the old groups, so pointers to quads taken from getParts() before this rebuild are
    // no longer valid.
    target.parts.clear();
    target.bounds = AxisAlignedBox();
    target.nbQuads = 0;
    for (std::size_t m = 0; m < materials.size(); ++m) {
        auto group = std::make_unique<GroupOfQuads>(nullptr);
        group->allocateMoreQuads(static_cast<unsigned>(faces[m].size()));
        for (const BasicQuad& quad : faces[m]) {
            *group->getLastAndNext() = quad;
        }
        group->mergeKeepingLook();
        // The count is read again after merging, because merged quads can be fewer than the faces
        // put in. Bounds and nbQuads thus describe what is handed out.
        for (unsigned q = 0; q < group->getNbQuads(); ++q) {
            for (const BasicVertex& vertex : group->getData(q)->vertices) {
                target.bounds.add(vertex.position);
            }
        }
        target.nbQuads += group->getNbQuads();
        target.parts.push_back(Part{materials[m], std::move(group)});
    }
    // Goes up on each build, even when the quads come out the same. A renderer can compare it with
    // the version it last uploaded, which the mark can't tell it once rebuild() has cleared it.
    ++target.version;
    target.marked = false;
}

std::uint64_t BlockChunks::getVersion(int chunk) const {
    return m_chunks.at(static_cast<std::size_t>(chunk)).version;
}

const std::vector<BlockChunks::Part>& BlockChunks::getParts(int chunk) const {
    return m_chunks.at(static_cast<std::size_t>(chunk)).parts;
}

unsigned BlockChunks::getNbQuads(int chunk) const {
    return m_chunks.at(static_cast<std::size_t>(chunk)).nbQuads;
}

AxisAlignedBox BlockChunks::getBounds(int chunk) const {
    return m_chunks.at(static_cast<std::size_t>(chunk)).bounds;
}

// Tests the stored blocks, not the quads, so a filled block without a look is still hit. Cells
// outside the world count as empty, so a ray may start outside and enter.
BlockRayCast::Hit BlockChunks::castRay(const Vec3& origin, const Vec3& direction, float maxDistance) const {
    return BlockRayCast::cast(origin, direction, maxDistance,
                              [this](int x, int y, int z) { return isFilled(x, y, z); });
}

} // namespace Meshes3D
