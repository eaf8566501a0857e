/*
 * Checks the corners, normals and texture coordinates that a box builder writes, one face at a
 * time and for the whole box at once. A single table holds the expected values of the six faces,
 * and most tests walk through it, build a quad for each face and compare the four vertices in
 * order. The whole-box results are compared with the single-face ones for positions and normals,
 * but have their own table of texture coordinates. Random texture offsets are checked by seeding
 * the C generator again and repeating its draws in the same order.
 */
#include "Cube3D.h"

#include "BasicVector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using CoreUtils::BasicVector;
using Meshes3D::BasicQuad;
using Meshes3D::Cube3D;
using Vec2 = BasicVector<2, float>;
using Vec3 = BasicVector<3, float>;

namespace {

const Vec3 ZERO(0.0f, 0.0f, 0.0f);
const Vec3 ONE(1.0f, 1.0f, 1.0f);
// Distinct texture boxes, so a face reading the wrong box or component is caught.
const Vec3 MIN1(0.10f, 0.20f, 0.30f);
const Vec3 MAX1(0.60f, 0.70f, 0.80f);
// The bottom, front and left faces read the first box; the top, back and right faces read this
// second one. Its components lie 0.05 above those of the first, so reading the wrong box moves a
// coordinate by 0.05.
const Vec3 MIN2(0.15f, 0.25f, 0.35f);
const Vec3 MAX2(0.65f, 0.75f, 0.85f);

// One row of expected values per face, with the vertices in the order the builder must write them.
// The signs are multiplied by the half size, so the same row serves boxes of any size and centre.
struct FaceCase {
    Cube3D::FaceId face;
    const char* name;
    int signs[4][3]; // corner of each vertex: center + sign * halfSize
    // One normal for the whole face: all four vertices must carry it.
    float normal[3];
    float unitTex[4][2]; // texture coordinates with the unit boxes
    float boxTex[4][2];  // texture coordinates with MIN1/MAX1/MIN2/MAX2
};

// The texture columns follow from the signs. Top vertex 0 is at low x and low z, so its u is
// MIN2.x = 0.15 and its v is 1 - MAX2.z = 1 - 0.85; with the unit boxes this gives 0 and 1 - 1 =
// 0. The back face also mirrors u, so its low x gives 1 - 0.15.
const FaceCase FACES[] = {
    {Cube3D::FACE_TOP,
     "top",
     {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
     {0, 1, 0},
     {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
     {{0.15f, 1 - 0.85f}, {0.15f, 1 - 0.35f}, {0.65f, 1 - 0.35f}, {0.65f, 1 - 0.85f}}},
    {Cube3D::FACE_BOTTOM,
     "bottom",
     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
     {0, -1, 0},
     {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
     {{0.10f, 1 - 0.30f}, {0.60f, 1 - 0.30f}, {0.60f, 1 - 0.80f}, {0.10f, 1 - 0.80f}}},
    {Cube3D::FACE_FRONT,
     "front",
     {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
     {0, 0, 1},
     {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
     {{0.10f, 1 - 0.20f}, {0.60f, 1 - 0.20f}, {0.60f, 1 - 0.70f}, {0.10f, 1 - 0.70f}}},
    {Cube3D::FACE_BACK,
     "back",
     {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
     {0, 0, -1},
     {{1, 0}, {0, 0}, {0, 1}, {1, 1}},
     {{1 - 0.15f, 1 - 0.75f}, {1 - 0.65f, 1 - 0.75f}, {1 - 0.65f, 1 - 0.25f}, {1 - 0.15f, 1 - 0.25f}}},
    {Cube3D::FACE_LEFT,
     "left",
     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
     {-1, 0, 0},
     {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
     {{0.30f, 1 - 0.20f}, {0.80f, 1 - 0.20f}, {0.80f, 1 - 0.70f}, {0.30f, 1 - 0.70f}}},
    {Cube3D::FACE_RIGHT,
     "right",
     {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
     {1, 0, 0},
     {{1, 1}, {1, 0}, {0, 0}, {0, 1}},
     {{0.85f, 1 - 0.25f}, {0.85f, 1 - 0.75f}, {0.35f, 1 - 0.75f}, {0.35f, 1 - 0.25f}}},
};

// The enumerator is used directly as an index, so the list must keep the order top, bottom, front,
// back, left, right, and the face must be one of these six. Each table holds three floats per
// vertex.
const float* normalTable(Cube3D::FaceId face) {
    const float* tables[6] = {Cube3D::normalsTop,  Cube3D::normalsBottom, Cube3D::normalsFront,
                              Cube3D::normalsBack, Cube3D::normalsLeft,   Cube3D::normalsRight};
    return tables[face];
}

// Converts a vertex position or normal to the type that has subtraction and equality, which the
// tests need.
Vec3 toVec(const float3& p) {
    return Vec3(p.x, p.y, p.z);
}

// The order of the arguments matters, as swapping them flips the sign. For example (0, 0, 6) and
// (2, 0, 0) give (0, 12, 0).
Vec3 cross(const Vec3& u, const Vec3& v) {
    return Vec3(u.y() * v.z() - u.z() * v.y(), u.z() * v.x() - u.x() * v.z(), u.x() * v.y() - u.y() * v.x());
}

} // namespace

TEST(Cube3D, EachFaceHasItsCornersNormalsAndUnitTextureCoordinates) {
    // Different sizes and centres per axis make a swapped axis visible: top vertex 0 must be (10 -
    // 1, 20 + 2, 30 - 3) = (9, 22, 27). These small whole numbers are exact in float, so plain
    // equality works below.
    const Vec3 half(1.0f, 2.0f, 3.0f);
    const Vec3 center(10.0f, 20.0f, 30.0f);
    for (const FaceCase& c : FACES) {
        SCOPED_TRACE(c.name);
        BasicQuad quad;
        Cube3D::getVerticesAndTexCoordCubeFace(c.face, &quad, ZERO, ONE, ZERO, ONE, half, center, false);
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(v);
            const Meshes3D::BasicVertex& vertex = quad.vertices[v];
            EXPECT_EQ(vertex.position.x, 10.0f + c.signs[v][0] * 1.0f);
            EXPECT_EQ(vertex.position.y, 20.0f + c.signs[v][1] * 2.0f);
            EXPECT_EQ(vertex.position.z, 30.0f + c.signs[v][2] * 3.0f);
            EXPECT_EQ(vertex.normal.x, c.normal[0]);
            EXPECT_EQ(vertex.normal.y, c.normal[1]);
            EXPECT_EQ(vertex.normal.z, c.normal[2]);
            EXPECT_EQ(vertex.texCoord[0], c.unitTex[v][0]);
            EXPECT_EQ(vertex.texCoord[1], c.unitTex[v][1]);
            for (int k = 0; k < 3; ++k) {
                // The public normal tables repeat the normal for each vertex, so component k of
                // vertex v is at 3 * v + k.
                EXPECT_EQ(normalTable(c.face)[3 * v + k], c.normal[k]);
            }
        }
        // Counter-clockwise seen from outside: the right-hand rule gives the outward normal.
        const Vec3 p0 = toVec(quad.vertices[0].position);
        const Vec3 p1 = toVec(quad.vertices[1].position);
        const Vec3 p2 = toVec(quad.vertices[2].position);
        // Uses two consecutive edges. For the top face they are (0, 0, 6) and (2, 0, 0), whose
        // product (0, 12, 0) points up like the normal. The opposite vertex order would give a
        // negative dot product.
        const Vec3 turn = cross(p1 - p0, p2 - p1);
        EXPECT_GT(turn.x() * c.normal[0] + turn.y() * c.normal[1] + turn.z() * c.normal[2], 0.0f);
    }
}

TEST(Cube3D, FacesReadTheirOwnTextureBoxAndKeepColours) {
    for (const FaceCase& c : FACES) {
        SCOPED_TRACE(c.name);
        BasicQuad quad;
        // Gives every byte a known value before the call, so that any write to the colours shows
        // up against the copy taken next.
        std::memset(&quad, 0x5A, sizeof(quad));
        const BasicQuad before = quad;
        Cube3D::getVerticesAndTexCoordCubeFace(c.face, &quad, MIN1, MAX1, MIN2, MAX2, ONE * 0.5f, ZERO, true);
        for (int v = 0; v < 4; ++v) {
            // Compared with a small tolerance, because values such as 1 - 0.85f are rounded.
            EXPECT_FLOAT_EQ(quad.vertices[v].texCoord[0], c.boxTex[v][0]) << "vertex " << v;
            EXPECT_FLOAT_EQ(quad.vertices[v].texCoord[1], c.boxTex[v][1]) << "vertex " << v;
            EXPECT_EQ(0, std::memcmp(&quad.vertices[v].color, &before.vertices[v].color, sizeof(float4)));
        }
    }
}

TEST(Cube3D, TopFaceOfHalfUnitCube) {
    BasicQuad quad;
    Cube3D::getVerticesAndTexCoordCubeFace(Cube3D::FACE_TOP, &quad, ZERO, ONE, ZERO, ONE, Vec3(0.5f), ZERO,
                                           false);
    // Vertices 0 and 2 are diagonal corners, so together they fix the extent of the face.
    EXPECT_EQ(toVec(quad.vertices[0].position), Vec3(-0.5f, 0.5f, -0.5f));
    EXPECT_EQ(toVec(quad.vertices[2].position), Vec3(0.5f, 0.5f, 0.5f));
    for (const auto& vertex : quad.vertices) {
        EXPECT_EQ(toVec(vertex.normal), Vec3(0.0f, 1.0f, 0.0f));
    }
}

TEST(Cube3DDeathTest, UnknownFaceStopsTheProcess) {
    BasicQuad quad;
    // The value 6 is one past the last face. The call runs in a child process, which must end by a
    // normal exit with status 1, so the other tests can go on.
    EXPECT_EXIT(Cube3D::getVerticesAndTexCoordCubeFace(static_cast<Cube3D::FaceId>(6), &quad, ZERO, ONE, ZERO,
                                                       ONE, ONE, ZERO, false),
                testing::ExitedWithCode(1), "");
}

TEST(Cube3D, WholeBoxMatchesTheFacesAndUsesUnflippedTextureCoordinates) {
    // Texture coordinates of the whole box, face by face, for MIN1/MAX1/MIN2/MAX2.
    const float boxTex[6][4][2] = {
        {{0.65f, 0.85f}, {0.65f, 0.35f}, {0.15f, 0.35f}, {0.15f, 0.85f}},
        {{0.10f, 0.30f}, {0.60f, 0.30f}, {0.60f, 0.80f}, {0.10f, 0.80f}},
        {{0.10f, 0.20f}, {0.60f, 0.20f}, {0.60f, 0.70f}, {0.10f, 0.70f}},
        {{1 - 0.65f, 0.75f}, {1 - 0.15f, 0.75f}, {1 - 0.15f, 0.25f}, {1 - 0.65f, 0.25f}},
        {{0.30f, 0.20f}, {0.80f, 0.20f}, {0.80f, 0.70f}, {0.30f, 0.70f}},
        {{0.85f, 0.25f}, {0.85f, 0.75f}, {0.35f, 0.75f}, {0.35f, 0.25f}},
    };
    const Vec3 half(1.0f, 2.0f, 3.0f);
    Vec3 vertices[24];
    Vec3 normals[24];
    Vec2 tex[24];
    Cube3D::getVerticesAndTexCoordCube(vertices, normals, tex, MIN1, MAX1, MIN2, MAX2, half, false);
    for (const FaceCase& c : FACES) {
        SCOPED_TRACE(c.name);
        BasicQuad quad;
        // The whole-box call takes no centre and builds around the origin, hence ZERO here.
        Cube3D::getVerticesAndTexCoordCubeFace(c.face, &quad, MIN1, MAX1, MIN2, MAX2, half, ZERO, false);
        for (int v = 0; v < 4; ++v) {
            // The arrays hold four entries per face in enumerator order: vertex 2 of the right
            // face is entry 4 * 5 + 2 = 22.
            const int e = 4 * c.face + v;
            EXPECT_EQ(vertices[e], toVec(quad.vertices[v].position)) << "entry " << e;
            EXPECT_EQ(normals[e], Vec3(c.normal[0], c.normal[1], c.normal[2])) << "entry " << e;
            // Reads the local table and not the one in FaceCase, since the two calls differ here:
            // top vertex 0 is (0.65, 0.85) in the whole box but (0.15, 0.15) from the single-face
            // call.
            EXPECT_FLOAT_EQ(tex[e].x(), boxTex[c.face][v][0]) << "entry " << e;
            EXPECT_FLOAT_EQ(tex[e].y(), boxTex[c.face][v][1]) << "entry " << e;
        }
    }
}

TEST(Cube3D, RandomTextureOffsetsFollowTheGeneratorOrder) {
    const Vec3 half(1.0f);
    Vec3 vertices[24];
    Vec3 normals[24];
    Vec2 plain[24];
    Vec2 shifted[24];
    const Vec3 max1(2.0f, 3.0f, 5.0f);
    // The same call without random offsets gives the baseline to subtract from.
    Cube3D::getVerticesAndTexCoordCube(vertices, normals, plain, ZERO, max1, ZERO, ONE, half, false);
    std::srand(4321);
    Cube3D::getVerticesAndTexCoordCube(vertices, normals, shifted, ZERO, max1, ZERO, ONE, half, true);

    // Per pair of faces the second component is drawn before the first.
    std::srand(4321);
    Vec2 offsets[3];
    // The extents of the first box along each pair's u and v axes: (x, z) for top and bottom, (x,
    // y) for front and back, (z, y) for left and right. With extents 2, 3 and 5 no two pairs have
    // the same ranges.
    const float ranges[3][2] = {{2.0f, 5.0f}, {2.0f, 3.0f}, {5.0f, 3.0f}};
    for (int pair = 0; pair < 3; ++pair) {
        // Two separate statements fix the order of the draws; drawing u first would give each
        // component the other's random number.
        const float v = Utils::random(ranges[pair][1]);
        const float u = Utils::random(ranges[pair][0]);
        offsets[pair] = Vec2(u, v);
        EXPECT_NE(u, v) << "the seed should give distinguishable offsets";
    }
    for (int e = 0; e < 24; ++e) {
        // Opposite faces share an offset, and two faces make eight entries. Entry 13, vertex 1 of
        // the back face, uses offsets[1].
        const Vec2& offset = offsets[e / 8];
        EXPECT_FLOAT_EQ(shifted[e].x(), plain[e].x() + offset.x()) << "entry " << e;
        EXPECT_FLOAT_EQ(shifted[e].y(), plain[e].y() + offset.y()) << "entry " << e;
    }
}

TEST(Cube3D, SameWayCoordinatesFollowThePositionOnEveryFace) {
    // With the box's own extent as texture box, every face's coordinates are world positions:
    // (x, z) on top and bottom, (x, 1 - y) in front and behind, (z, 1 - y) on the left and right.
    const struct {
        Vec3 center;
        Vec3 halfSize;
    } boxes[] = {{Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f)},
                 {Vec3(3.5f, -2.5f, 7.5f), Vec3(0.5f)},
                 {Vec3(1.0f, 2.0f, -3.0f), Vec3(0.25f, 1.5f, 2.0f)}};
    for (const auto& box : boxes) {
        // For the second box the corners are (3, -3, 7) and (4, -2, 8), so the expected
        // coordinates also lie outside 0 to 1: y = -3 gives 1 + 3 = 4.
        const Vec3 low(box.center.x() - box.halfSize.x(), box.center.y() - box.halfSize.y(),
                       box.center.z() - box.halfSize.z());
        const Vec3 high(box.center.x() + box.halfSize.x(), box.center.y() + box.halfSize.y(),
                        box.center.z() + box.halfSize.z());
        for (const FaceCase& c : FACES) {
            SCOPED_TRACE(c.name);
            BasicQuad quad;
            // Both texture boxes are the same, so it does not matter here which one a face reads.
            Cube3D::getVerticesAndTexCoordCubeFace(c.face, &quad, low, high, low, high, box.halfSize,
                                                   box.center, false, Cube3D::TEX_SAME_WAY);
            for (int v = 0; v < 4; ++v) {
                const float3& p = quad.vertices[v].position;
                float u = p.x, w = 1 - p.y;
                if (c.face == Cube3D::FACE_TOP || c.face == Cube3D::FACE_BOTTOM) {
                    w = p.z;
                } else if (c.face == Cube3D::FACE_LEFT || c.face == Cube3D::FACE_RIGHT) {
                    u = p.z;
                }
                EXPECT_FLOAT_EQ(quad.vertices[v].texCoord[0], u) << v;
                EXPECT_FLOAT_EQ(quad.vertices[v].texCoord[1], w) << v;
                EXPECT_EQ(p.x, box.center.x() + c.signs[v][0] * box.halfSize.x())
                    << "positions as the classic layout";
                EXPECT_EQ(quad.vertices[v].normal.x, c.normal[0]);
            }
        }
    }
    // With the unit texture box, each face shows the whole picture once, upright on the sides.
    for (const FaceCase& c : FACES) {
        SCOPED_TRACE(c.name);
        BasicQuad quad;
        // This box spans 0 to 1 on each axis, which is why the upper corners are at y = 1 below.
        Cube3D::getVerticesAndTexCoordCubeFace(c.face, &quad, ZERO, ONE, ZERO, ONE, Vec3(0.5f), Vec3(0.5f),
                                               false, Cube3D::TEX_SAME_WAY);
        float sumU = 0, sumV = 0;
        for (int v = 0; v < 4; ++v) {
            const float u = quad.vertices[v].texCoord[0], w = quad.vertices[v].texCoord[1];
            EXPECT_TRUE((u == 0 || u == 1) && (w == 0 || w == 1));
            sumU += u;
            sumV += w;
            if (c.face != Cube3D::FACE_TOP && c.face != Cube3D::FACE_BOTTOM) {
                EXPECT_EQ(w, quad.vertices[v].position.y == 1.0f ? 0.0f : 1.0f)
                    << "the picture's top row at the top";
            }
        }
        // With values of only 0 or 1, a sum of 2 means two corners on each side of the picture; a
        // face squeezed onto one column would give 0 or 4.
        EXPECT_EQ(sumU, 2.0f);
        EXPECT_EQ(sumV, 2.0f);
    }
}
