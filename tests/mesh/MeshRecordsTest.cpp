/*
 * Checks the memory layout and the copy methods of the vertex and quad records. Known bytes or
 * floats go in, one copy runs, and the raw memory is compared, so a write to a wrong offset fails
 * as well as a wrong value.
 */
#include "BasicQuad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using Meshes3D::BasicQuad;
using Meshes3D::BasicVertex;

namespace {

// A quad whose every byte differs from its neighbours, so any stray write shows up.
BasicQuad patternedQuad(uint8_t seed) {
    BasicQuad quad;
    auto* bytes = reinterpret_cast<uint8_t*>(&quad);
    for (size_t i = 0; i < sizeof(quad); ++i) {
        // The cast wraps modulo 256: with seed 200, byte 8 is 256 and becomes 0.
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return quad;
}

} // namespace

TEST(BasicVertex, CopiesEachFieldFromFloats) {
    BasicVertex vertex;
    // No copy below writes the normal, so its three floats must stay zero as floats 3 to 5.
    std::memset(&vertex, 0, sizeof(vertex));
    const float position[3] = {1.5f, -2.0f, 3.25f};
    const float tex[2] = {0.25f, 0.75f};
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    vertex.copyVerticesFrom(position);
    vertex.copyTexCoordFrom(tex);
    vertex.copyColorFrom(color);

    const auto* raw = reinterpret_cast<const float*>(&vertex);
    const float expected[12] = {1.5f, -2.0f, 3.25f, 0, 0, 0, 0.25f, 0.75f, 0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(raw[i], expected[i]) << "float " << i;
    }
}

TEST(BasicQuad, CopyColorSetsAllFourColoursAndNothingElse) {
    BasicQuad quad = patternedQuad(3);
    const BasicQuad before = quad;
    const float red[4] = {1, 0, 0, 1};
    quad.copyColorFrom(red);

    for (int v = 0; v < 4; ++v) {
        const BasicVertex* vertex = quad.getVertex(v);
        EXPECT_EQ(vertex->color.x, 1.0f);
        EXPECT_EQ(vertex->color.y, 0.0f);
        EXPECT_EQ(vertex->color.z, 0.0f);
        EXPECT_EQ(vertex->color.w, 1.0f);
        // Compares only the bytes ahead of the colour, which still hold the pattern.
        EXPECT_EQ(0, std::memcmp(vertex, before.getVertex(v), offsetof(BasicVertex, color)))
            << "vertex " << v;
    }
}

TEST(BasicQuad, CopyFromCopiesEveryByteAndVerticesAreContiguous) {
    const BasicQuad source = patternedQuad(11);
    // Seeds 11 and 200 make every byte differ beforehand, so a skipped byte cannot match by
    // chance.
    BasicQuad copy = patternedQuad(200);
    copy.copyFrom(&source);
    EXPECT_EQ(0, std::memcmp(&copy, &source, sizeof(BasicQuad)));

    // Vertex buffers read a quad array as a vertex array.
    for (int v = 0; v < 4; ++v) {
        // EXPECT_EQ compares these char pointers as addresses, not as strings.
        EXPECT_EQ(reinterpret_cast<const char*>(source.getVertex(v)),
                  reinterpret_cast<const char*>(&source) + v * sizeof(BasicVertex));
    }
}
