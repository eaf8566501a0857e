#pragma once

#include "BasicQuad.h"
#include "CompressUtil.h"
#include "ResizeableBuffer.h"

#include <cstdint>

class MemoryPool;

namespace Meshes3D {

/// The quads of one material: a growable array of slots plus the number of slots in use, counted
/// from slot 0. Builders reserve slots with allocateMoreQuads and fill them with getLast/next.
class GroupOfQuads {
public:
    explicit GroupOfQuads(MemoryPool* pool);
    /// Rebuilds a group (on the ordinary heap) from what getCompressedBuffer produced.
    explicit GroupOfQuads(const CompressUtil::CompressedBuffer& buffer);
    ~GroupOfQuads();

    GroupOfQuads(const GroupOfQuads&) = delete;
    GroupOfQuads& operator=(const GroupOfQuads&) = delete;

    CompressUtil::CompressedBuffer getCompressedBuffer() const;

    unsigned getNbQuads() const { return m_nbQuads; }
    unsigned getNbSlots() const { return m_quads.size(); }
    BasicQuad* getData(unsigned index) { return m_quads.getPtr(index); }
    const BasicQuad* getData(unsigned index) const { return m_quads.getPtr(index); }

    void allocateMoreQuads(unsigned count);
    BasicQuad* getLast();
    void next() { ++m_nbQuads; }
    BasicQuad* getLastAndNext();

    /// Appends the quads of other after this group's quads.
    void mergeWith(const GroupOfQuads& other);
    /// Becomes a copy of other's slots; this group keeps its own pool.
    void replaceBy(const GroupOfQuads& other);

    /// Joins the last quad into the one before it when it continues it and faces the same way, while
    /// a mesh of one face direction (a Cube3D::FaceId) is built in increasing coordinate order.
    void mergeTwoPreviousQuadsIfPossible(int face);

    /// Joins neighbouring axis-aligned rectangles that share a whole edge and continue each other,
    /// pass after pass until nothing merges: along their vertex 0->1 direction, or along 0->3 when
    /// secondDirection is set. Only quads facing the same way (by their winding) are joined, so the
    /// two faces of a double-sided wall stay apart.
    ///
    /// From 32768 quads on, a second thread reads the quads beside the calling one; the result is
    /// the same either way. The calling thread keeps its working memory (under 200 bytes per quad)
    /// for its next call, unless that would exceed 64 MB, and releases it when the thread ends.
    void simplify(bool secondDirection);

    /// Joins neighbouring quads only where the joined quad looks exactly as the two did, with the
    /// texture repeating (the default of textures): first along the quads' vertex 0->1 direction,
    /// then along 0->3, each as far as the run goes. Two quads join when they face the same way,
    /// share a whole edge, continue each other along an axis-aligned straight band, are
    /// parallelograms, carry the same normal and colour along the run (they may change across it,
    /// as per-vertex shading does, but must be equal where the quads meet), and their texture
    /// coordinates are one affine mapping of the positions up to whole repeats of the texture.
    /// The joined quad keeps the first quad's mapping: a run of k blocks whose faces each show the
    /// whole picture (0..1) gets coordinates 0..k, so the picture tiles once per block.
    ///
    /// Different pictures are different groups (one per material), so they never join. Quads that
    /// join nothing keep their bytes. The result is the runs in the order of their first quads
    /// (the group's order when nothing joins); slot count = quad count afterwards. Logs nothing.
    /// Returns the number of quads removed.
    unsigned mergeKeepingLook();

private:
    BufferUtils::ResizeableBuffer<BasicQuad> m_quads;
    std::uint32_t m_nbQuads = 0;
};

} // namespace Meshes3D
