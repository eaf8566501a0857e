#pragma once

#include "BasicQuad.h"
#include "ResizeableBuffer.h"

#include <cstdint>

class MemoryPool;

namespace MeshReference {

/// Quad merging exactly as the engine did it before its edge table became flat arrays (edge
/// records sorted by hash, a pair list, a new-quad list that grows by doubling), kept unchanged so
/// that tests and the merging benchmark can hold the engine's GroupOfQuads to the same quads, in
/// the same order, and the same logged counts. Only the members that building and merging need.
class ReferenceGroupOfQuads {
public:
    explicit ReferenceGroupOfQuads(MemoryPool* pool);

    ReferenceGroupOfQuads(const ReferenceGroupOfQuads&) = delete;
    ReferenceGroupOfQuads& operator=(const ReferenceGroupOfQuads&) = delete;

    unsigned getNbQuads() const { return m_nbQuads; }
    unsigned getNbSlots() const { return m_quads.size(); }
    Meshes3D::BasicQuad* getData(unsigned index) { return m_quads.getPtr(index); }
    const Meshes3D::BasicQuad* getData(unsigned index) const { return m_quads.getPtr(index); }

    void allocateMoreQuads(unsigned count);
    Meshes3D::BasicQuad* getLast();
    void next() { ++m_nbQuads; }

    void mergeTwoPreviousQuadsIfPossible(int face);
    void simplify(bool secondDirection);

private:
    BufferUtils::ResizeableBuffer<Meshes3D::BasicQuad> m_quads;
    std::uint32_t m_nbQuads = 0;
};

} // namespace MeshReference
