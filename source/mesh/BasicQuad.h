#pragma once

#include "BasicVertex.h"

#include <cstring>
#include <type_traits>

namespace Meshes3D {

/// Four vertices drawn as one quadrilateral in the order 0, 1, 2, 3; the vertex buffers read an
/// array of quads as an array of vertices.
struct BasicQuad {
    BasicVertex vertices[4];

    BasicQuad() = default;

    void copyFrom(const BasicQuad* other) { std::memcpy(this, other, sizeof(BasicQuad)); }

    const BasicVertex* getVertex(int index) const { return &vertices[index]; }
    BasicVertex* getVertex(int index) { return &vertices[index]; }

    void copyColorFrom(const float* rgba) {
        for (BasicVertex& vertex : vertices) {
            vertex.copyColorFrom(rgba);
        }
    }
};

static_assert(sizeof(BasicQuad) == 192, "a quad is four vertices with nothing in between");
static_assert(std::is_trivially_copyable_v<BasicQuad>, "quads are copied as raw bytes");

} // namespace Meshes3D
