#pragma once

#include "BasicQuad.h"
#include "GroupOfQuads.h"

#include <cstring>

// Small quad fixtures shared by the mesh tests.
namespace MeshTestQuads {

// A unit top-face quad over cell (x, z) at height 1, every float of it derived from id so that two
// quads of different ids never compare equal byte for byte.
inline Meshes3D::BasicQuad topQuad(float x, float z, float id) {
    Meshes3D::BasicQuad quad;
    const float corners[4][2] = {{x, z}, {x, z + 1}, {x + 1, z + 1}, {x + 1, z}};
    const float tex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int v = 0; v < 4; ++v) {
        quad.vertices[v].position = float3(corners[v][0], 1.0f, corners[v][1]);
        quad.vertices[v].normal = float3(0.0f, 1.0f, 0.0f);
        quad.vertices[v].texCoord[0] = tex[v][0];
        quad.vertices[v].texCoord[1] = tex[v][1];
        quad.vertices[v].color = float4(1.0f, 1.0f, 1.0f - id / 1000.0f, 1.0f);
    }
    return quad;
}

// A new heap group of n quads in a row along x, starting at x = first.
inline Meshes3D::GroupOfQuads* row(int n, float first, MemoryPool* pool = nullptr) {
    auto* group = new Meshes3D::GroupOfQuads(pool);
    group->allocateMoreQuads(static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) {
        const Meshes3D::BasicQuad quad =
            topQuad(first + static_cast<float>(i), 0.0f, first + static_cast<float>(i));
        group->getLast()->copyFrom(&quad);
        group->next();
    }
    return group;
}

inline bool sameQuads(const Meshes3D::GroupOfQuads& group, unsigned from,
                      const Meshes3D::GroupOfQuads& expected) {
    for (unsigned q = 0; q < expected.getNbQuads(); ++q) {
        if (std::memcmp(group.getData(from + q), expected.getData(q), sizeof(Meshes3D::BasicQuad)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace MeshTestQuads
