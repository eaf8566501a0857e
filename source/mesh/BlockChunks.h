#pragma once

#include "AxisAlignedBox.h"
#include "BasicVector.h"
#include "BlockRayCast.h"
#include "GroupOfQuads.h"

#include <cstdint>
#include <memory>
#include <vector>

class Material;

namespace Meshes3D {

/// A world of unit blocks kept in chunks: block (x, y, z) fills [x, x + 1] x [y, y + 1] x
/// [z, z + 1] for 0 <= x, y, z < the world size, and the world is cut into chunks of a size the
/// game picks (the last chunk along an axis may be smaller). Each chunk keeps the quads of the
/// block faces that border an empty cell (or the outside of the world), one group per material,
/// merged with GroupOfQuads::mergeKeepingLook: every face shows its whole picture once
/// (Cube3D::TEX_SAME_WAY coordinates), so a merged face tiles it once per block with the texture
/// repeating.
///
/// Changing a block marks its chunk for rebuilding and, when the block turns from empty to filled
/// or back, the chunks of its filled neighbours too (a neighbour across a chunk border gains or
/// loses the face towards it). rebuild() then remakes only the marked chunks. Pure geometry: materials
/// are only keys here, handed back with the quads, and nothing touches OpenGL.
///
/// Uploading a chunk, for instance:
///
///     for (const BlockChunks::Part& part : chunks.getParts(c)) {
///         auto* copy = new Meshes3D::GroupOfQuads(nullptr);
///         copy->mergeWith(*part.quads);
///         renderGroup->addGroupOfQuadsForMaterial(*part.material, copy);
///     }
class BlockChunks {
public:
    using BlockType = std::uint16_t;
    static constexpr BlockType EMPTY = 0;

    /// How the blocks of one type look: a material per face, by Cube3D::FaceId (one for all
    /// through the constructor), and the colour of every vertex.
    struct Look {
        const Material* faces[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        float4 color{1.0f, 1.0f, 1.0f, 1.0f};

        Look() = default;
        explicit Look(const Material* all, float4 color = float4(1.0f, 1.0f, 1.0f, 1.0f));
        /// Top, bottom and the four sides.
        Look(const Material* top, const Material* bottom, const Material* sides,
             float4 color = float4(1.0f, 1.0f, 1.0f, 1.0f));
    };

    /// One material's quads in a chunk.
    struct Part {
        const Material* material;
        std::unique_ptr<GroupOfQuads> quads;
    };

    /// Every block empty, every chunk marked for its first build. Sizes below 1 count as 1.
    BlockChunks(const CoreUtils::BasicVector<3, int>& worldSize,
                const CoreUtils::BasicVector<3, int>& chunkSize);
    ~BlockChunks();
    BlockChunks(const BlockChunks&) = delete;
    BlockChunks& operator=(const BlockChunks&) = delete;

    /// Sets how blocks of `type` look; chunks holding such blocks are marked. A filled block whose
    /// type has no look (or a null material for a face) gets no quads for it but still hides its
    /// neighbours' faces.
    void setLook(BlockType type, const Look& look);

    CoreUtils::BasicVector<3, int> getWorldSize() const { return m_worldSize; }
    CoreUtils::BasicVector<3, int> getChunkSize() const { return m_chunkSize; }
    bool isInside(int x, int y, int z) const;
    /// EMPTY outside the world.
    BlockType getBlock(int x, int y, int z) const;
    bool isFilled(int x, int y, int z) const { return getBlock(x, y, z) != EMPTY; }
    /// Places (any type but EMPTY) or removes (EMPTY) a block and marks the chunks it changes.
    /// Returns false, changing nothing, outside the world.
    bool setBlock(int x, int y, int z, BlockType type);

    /// Chunks are numbered x fastest, then z, then y: index = cx + counts.x * (cz + counts.z * cy).
    CoreUtils::BasicVector<3, int> getChunkCounts() const { return m_chunkCounts; }
    int getNbChunks() const;
    /// The chunk holding block (x, y, z), or -1 outside the world.
    int getChunkOf(int x, int y, int z) const;
    /// The blocks of a chunk: from its first block up to but excluding its end.
    CoreUtils::BasicVector<3, int> getChunkFirstBlock(int chunk) const;
    CoreUtils::BasicVector<3, int> getChunkEndBlock(int chunk) const;

    bool needsRebuild(int chunk) const;
    /// Rebuilds the marked chunks and returns their indices in ascending order.
    std::vector<int> rebuild();
    /// How many times the chunk has been rebuilt: a renderer re-uploads when it changed.
    std::uint64_t getVersion(int chunk) const;

    /// The chunk's merged quads as of its last rebuild, one part per material in the order the
    /// materials first appear in the chunk; empty groups are left out.
    const std::vector<Part>& getParts(int chunk) const;
    unsigned getNbQuads(int chunk) const;
    /// The box around the chunk's quads (empty when it has none), for culling.
    AxisAlignedBox getBounds(int chunk) const;

    /// The first filled block along a ray, with the face the ray entered it through
    /// (BlockRayCast), looking no further than maxDistance.
    BlockRayCast::Hit castRay(const CoreUtils::BasicVector<3, float>& origin,
                              const CoreUtils::BasicVector<3, float>& direction, float maxDistance) const;

private:
    struct Chunk;

    void mark(int chunk);
    void build(int chunk);

    CoreUtils::BasicVector<3, int> m_worldSize;
    CoreUtils::BasicVector<3, int> m_chunkSize;
    CoreUtils::BasicVector<3, int> m_chunkCounts;
    std::vector<BlockType> m_blocks;
    std::vector<Look> m_looks;
    std::vector<Chunk> m_chunks;
};

} // namespace Meshes3D
