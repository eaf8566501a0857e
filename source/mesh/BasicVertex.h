#pragma once

#include "float3.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Meshes3D {

/// The exact interleaved layout the vertex buffers upload: the field order and widths are part of
/// the contract with OpenGL, so nothing may be added, reordered or made virtual here.
struct BasicVertex {
    float3 position;
    float3 normal;
    float texCoord[2];
    float4 color;

    /// Left uninitialised on purpose: meshes allocate vertices by the hundred thousand and fill
    /// every field right after.
    BasicVertex() = default;

    void copyVerticesFrom(const float* src) { std::memcpy(&position, src, 3 * sizeof(float)); }
    void copyTexCoordFrom(const float* src) { std::memcpy(texCoord, src, 2 * sizeof(float)); }
    void copyColorFrom(const float* src) { std::memcpy(&color, src, 4 * sizeof(float)); }
};

static_assert(sizeof(BasicVertex) == 48, "vertex buffers use a 48-byte stride");
static_assert(offsetof(BasicVertex, position) == 0);
static_assert(offsetof(BasicVertex, normal) == 12);
static_assert(offsetof(BasicVertex, texCoord) == 24);
static_assert(offsetof(BasicVertex, color) == 32);
static_assert(std::is_trivially_copyable_v<BasicVertex>, "vertices are copied as raw bytes");

} // namespace Meshes3D
