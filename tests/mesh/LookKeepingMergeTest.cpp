// GroupOfQuads::mergeKeepingLook: what joins, what stays apart, and that every point of the merged
// faces carries what the unmerged faces carried there (texture coordinates up to whole repeats).
#include "Cube3D.h"
#include "GroupOfQuads.h"
#include "MeshTestQuads.h"
#include "QuadFacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using CoreUtils::BasicVector;
using Meshes3D::BasicQuad;
using Meshes3D::BasicVertex;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;
using Vec3 = BasicVector<3, float>;

namespace {

// The face of the unit block at (x, y, z), whole picture, white.
BasicQuad blockFace(Cube3D::FaceId face, int x, int y, int z, Cube3D::TexLayout layout) {
    BasicQuad quad;
    Cube3D::getVerticesAndTexCoordCubeFace(face, &quad, Vec3(0.0f), Vec3(1.0f), Vec3(0.0f), Vec3(1.0f),
                                           Vec3(0.5f), Vec3(x + 0.5f, y + 0.5f, z + 0.5f), false, layout);
    const float white[4] = {1, 1, 1, 1};
    quad.copyColorFrom(white);
    return quad;
}

GroupOfQuads* groupOf(const std::vector<BasicQuad>& quads) {
    auto* group = new GroupOfQuads(nullptr);
    group->allocateMoreQuads(static_cast<unsigned>(quads.size()));
    for (const BasicQuad& quad : quads) {
        *group->getLastAndNext() = quad;
    }
    return group;
}

std::vector<BasicQuad> quadsOf(const GroupOfQuads& group) {
    std::vector<BasicQuad> quads;
    for (unsigned q = 0; q < group.getNbQuads(); ++q) {
        quads.push_back(*group.getData(q));
    }
    return quads;
}

// What a parallelogram quad carries at a point of its plane: its affine interpolation, as its two
// triangles draw it. Returns false when the point lies outside the quad.
struct Carried {
    double tex[2];
    double color[4];
    double normal[3];
};

bool carriedAt(const BasicQuad& quad, const double point[3], Carried& out) {
    const float3& p0 = quad.vertices[0].position;
    const float3& p1 = quad.vertices[1].position;
    const float3& p3 = quad.vertices[3].position;
    const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
    const double e3[3] = {double(p3.x) - p0.x, double(p3.y) - p0.y, double(p3.z) - p0.z};
    const double d[3] = {point[0] - p0.x, point[1] - p0.y, point[2] - p0.z};
    const auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // The quads are rectangles here: the two edges are at right angles.
    const double s = dot(d, e1) / dot(e1, e1);
    const double t = dot(d, e3) / dot(e3, e3);
    const double off[3] = {d[0] - s * e1[0] - t * e3[0], d[1] - s * e1[1] - t * e3[1],
                           d[2] - s * e1[2] - t * e3[2]};
    if (s < -1e-9 || s > 1 + 1e-9 || t < -1e-9 || t > 1 + 1e-9 || dot(off, off) > 1e-12) {
        return false;
    }
    const BasicVertex* v = quad.vertices;
    const auto mix = [s, t](double a0, double a1, double a3) { return a0 + s * (a1 - a0) + t * (a3 - a0); };
    for (int c = 0; c < 2; ++c) {
        out.tex[c] = mix(v[0].texCoord[c], v[1].texCoord[c], v[3].texCoord[c]);
    }
    const float* c0 = &v[0].color.x;
    const float* c1 = &v[1].color.x;
    const float* c3 = &v[3].color.x;
    for (int c = 0; c < 4; ++c) {
        out.color[c] = mix(c0[c], c1[c], c3[c]);
    }
    const float* n0 = &v[0].normal.x;
    const float* n1 = &v[1].normal.x;
    const float* n3 = &v[3].normal.x;
    for (int c = 0; c < 3; ++c) {
        out.normal[c] = mix(n0[c], n1[c], n3[c]);
    }
    return true;
}

// Every point of a 5 x 5 lattice over each original quad is covered by exactly one merged quad
// facing the same way, which carries the same colour and normal there and the same texture
// coordinates up to whole repeats.
void expectSameLook(const std::vector<BasicQuad>& before, const std::vector<BasicQuad>& after) {
    double areaBefore = 0;
    double areaAfter = 0;
    const auto area = [](const BasicQuad& q) {
        const float3& a = q.vertices[0].position;
        const float3& b = q.vertices[1].position;
        const float3& c = q.vertices[3].position;
        const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double w[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    };
    for (const BasicQuad& q : before) {
        areaBefore += area(q);
    }
    for (const BasicQuad& q : after) {
        areaAfter += area(q);
    }
    EXPECT_NEAR(areaAfter, areaBefore, 1e-6) << "merged quads overlap or leave gaps";
    for (size_t q = 0; q < before.size(); ++q) {
        const BasicQuad& original = before[q];
        for (int i = 0; i <= 4; ++i) {
            for (int j = 0; j <= 4; ++j) {
                // Interior points only: on a shared edge two quads cover the point.
                const double s = (i + 0.5) / 5.5, t = (j + 0.5) / 5.5;
                const float3& p0 = original.vertices[0].position;
                const float3& p1 = original.vertices[1].position;
                const float3& p3 = original.vertices[3].position;
                const double point[3] = {p0.x + s * (p1.x - p0.x) + t * (p3.x - p0.x),
                                         p0.y + s * (p1.y - p0.y) + t * (p3.y - p0.y),
                                         p0.z + s * (p1.z - p0.z) + t * (p3.z - p0.z)};
                Carried expected{}, got{};
                ASSERT_TRUE(carriedAt(original, point, expected));
                int covering = 0;
                for (const BasicQuad& merged : after) {
                    if (Meshes3D::quadFacingOf(merged) != Meshes3D::quadFacingOf(original) ||
                        !carriedAt(merged, point, got)) {
                        continue;
                    }
                    ++covering;
                    for (int c = 0; c < 2; ++c) {
                        const double repeats = got.tex[c] - expected.tex[c];
                        EXPECT_NEAR(repeats, std::round(repeats), 1e-5) << "quad " << q << " texture " << c;
                    }
                    for (int c = 0; c < 4; ++c) {
                        EXPECT_NEAR(got.color[c], expected.color[c], 1e-6) << "quad " << q;
                    }
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_NEAR(got.normal[c], expected.normal[c], 1e-6) << "quad " << q;
                    }
                }
                ASSERT_EQ(covering, 1) << "quad " << q << " point " << i << "," << j;
            }
        }
    }
}

const char* layoutName(Cube3D::TexLayout layout) {
    return layout == Cube3D::TEX_SAME_WAY ? "same way" : "classic";
}

} // namespace

TEST(LookKeepingMerge, AGridOfBlockFacesBecomesOneQuadTilingOncePerBlock) {
    // Every face direction and both cube layouts: a 4 x 3 wall of one block's faces.
    for (Cube3D::TexLayout layout : {Cube3D::TEX_CLASSIC, Cube3D::TEX_SAME_WAY}) {
        for (int face = 0; face < 6; ++face) {
            SCOPED_TRACE(std::string(layoutName(layout)) + " face " + std::to_string(face));
            std::vector<BasicQuad> quads;
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 3; ++b) {
                    const int x = face >= Cube3D::FACE_LEFT ? 0 : a;
                    const int y = face <= Cube3D::FACE_BOTTOM ? 0 : b;
                    const int z = face <= Cube3D::FACE_BOTTOM ? b : face >= Cube3D::FACE_LEFT ? a : 0;
                    quads.push_back(blockFace(static_cast<Cube3D::FaceId>(face), x, y, z, layout));
                }
            }
            std::unique_ptr<GroupOfQuads> group(groupOf(quads));
            EXPECT_EQ(group->mergeKeepingLook(), 11u);
            ASSERT_EQ(group->getNbQuads(), 1u);
            EXPECT_EQ(group->getNbSlots(), 1u);
            const BasicQuad& merged = *group->getData(0);
            // Four blocks one way and three the other: the picture repeats that often.
            float spanU = 0, spanV = 0;
            for (int v = 0; v < 4; ++v) {
                spanU = std::max(spanU,
                                 std::fabs(merged.vertices[v].texCoord[0] - merged.vertices[0].texCoord[0]));
                spanV = std::max(spanV,
                                 std::fabs(merged.vertices[v].texCoord[1] - merged.vertices[0].texCoord[1]));
            }
            EXPECT_EQ(spanU * spanV, 12.0f);
            expectSameLook(quads, quadsOf(*group));
        }
    }
}

TEST(LookKeepingMerge, JoinsOnlyWhatLooksTheSame) {
    using Change = std::function<void(BasicQuad & first, BasicQuad & second)>;
    const auto setColor = [](BasicVertex& v, float r) { v.color = float4(r, 1.0f, 1.0f, 1.0f); };
    // Two top faces side by side along x (the second continues the first beyond its edge 3-2 with
    // the classic layout's vertex order: along 0->3), with one thing changed.
    const struct {
        const char* name;
        Change change;
        unsigned remaining;
    } cases[] = {
        {"unchanged", [](BasicQuad&, BasicQuad&) {}, 1},
        {"another colour",
         [](BasicQuad&, BasicQuad& b) {
             const float red[4] = {1, 0, 0, 1};
             b.copyColorFrom(red);
         },
         2},
        {"another normal",
         [](BasicQuad&, BasicQuad& b) {
             for (BasicVertex& v : b.vertices) {
                 v.normal = float3(0.0f, 1.0f, 0.1f);
             }
         },
         2},
        {"shading along the run",
         [&](BasicQuad& a, BasicQuad& b) {
             // Darker towards +x on both, so the two differ where they meet.
             for (BasicQuad* q : {&a, &b}) {
                 setColor(q->vertices[2], 0.5f);
                 setColor(q->vertices[3], 0.5f);
             }
         },
         2},
        {"shading across the run, equal where they meet",
         [&](BasicQuad& a, BasicQuad& b) {
             // Darker towards +z on both: the same on the shared edge and along the run.
             for (BasicQuad* q : {&a, &b}) {
                 setColor(q->vertices[1], 0.5f);
                 setColor(q->vertices[2], 0.5f);
             }
         },
         1},
        {"a quarter of an atlas per block",
         [](BasicQuad& a, BasicQuad& b) {
             for (BasicQuad* q : {&a, &b}) {
                 for (BasicVertex& v : q->vertices) {
                     v.texCoord[0] *= 0.5f;
                     v.texCoord[1] *= 0.5f;
                 }
             }
         },
         2},
        {"the picture shifted by half",
         [](BasicQuad&, BasicQuad& b) {
             for (BasicVertex& v : b.vertices) {
                 v.texCoord[0] += 0.5f;
             }
         },
         2},
        {"the picture shifted by whole repeats",
         [](BasicQuad&, BasicQuad& b) {
             for (BasicVertex& v : b.vertices) {
                 v.texCoord[0] += 3.0f;
                 v.texCoord[1] -= 2.0f;
             }
         },
         1},
        {"the picture twice as large on one",
         [](BasicQuad&, BasicQuad& b) {
             for (BasicVertex& v : b.vertices) {
                 v.texCoord[0] *= 2.0f;
             }
         },
         2},
        {"texture coordinates bent over the diagonal",
         [](BasicQuad& a, BasicQuad&) { a.vertices[1].texCoord[0] += 0.25f; }, 2},
        {"the second facing down", [](BasicQuad&, BasicQuad& b) { std::swap(b.vertices[1], b.vertices[3]); },
         2},
        {"the second one narrower",
         [](BasicQuad&, BasicQuad& b) {
             b.vertices[1].position.z = 0.5f;
             b.vertices[2].position.z = 0.5f;
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BasicQuad first = blockFace(Cube3D::FACE_TOP, 0, 0, 0, Cube3D::TEX_CLASSIC);
        BasicQuad second = blockFace(Cube3D::FACE_TOP, 1, 0, 0, Cube3D::TEX_CLASSIC);
        c.change(first, second);
        const std::vector<BasicQuad> before = {first, second};
        std::unique_ptr<GroupOfQuads> group(groupOf(before));
        group->mergeKeepingLook();
        EXPECT_EQ(group->getNbQuads(), c.remaining);
        if (c.remaining == 1) {
            expectSameLook(before, quadsOf(*group));
        } else {
            // Nothing joined: the quads keep their bytes and their order.
            for (unsigned q = 0; q < group->getNbQuads(); ++q) {
                EXPECT_EQ(std::memcmp(group->getData(q), &before[q], sizeof(BasicQuad)), 0) << q;
            }
        }
    }
}

TEST(LookKeepingMerge, RunsKeepTheirOrderAndEachRowJoinsOnItsOwn) {
    // Two rows along x of 3 and 5 top faces, apart and not aligned (the second starts one block
    // later), in shuffled order; then an empty group and a single quad.
    std::vector<BasicQuad> quads;
    for (int x : {2, 0, 1}) {
        quads.push_back(blockFace(Cube3D::FACE_TOP, x, 0, 0, Cube3D::TEX_SAME_WAY));
    }
    for (int x : {5, 1, 3, 2, 4}) {
        quads.push_back(blockFace(Cube3D::FACE_TOP, x, 0, 2, Cube3D::TEX_SAME_WAY));
    }
    std::unique_ptr<GroupOfQuads> group(groupOf(quads));
    EXPECT_EQ(group->mergeKeepingLook(), 6u);
    ASSERT_EQ(group->getNbQuads(), 2u);
    EXPECT_EQ(group->getData(0)->vertices[0].position.z, 0.0f) << "the row met first comes first";
    EXPECT_EQ(group->getData(1)->vertices[0].position.z, 2.0f);
    expectSameLook(quads, quadsOf(*group));

    GroupOfQuads empty(nullptr);
    EXPECT_EQ(empty.mergeKeepingLook(), 0u);
    EXPECT_EQ(empty.getNbQuads(), 0u);
    std::unique_ptr<GroupOfQuads> single(groupOf({quads[0]}));
    EXPECT_EQ(single->mergeKeepingLook(), 0u);
    EXPECT_EQ(std::memcmp(single->getData(0), &quads[0], sizeof(BasicQuad)), 0);
}

TEST(LookKeepingMerge, AStaircaseOfBlocksKeepsEveryFaceOfItsOwnDirection) {
    // A small terrain with steps, holes and both faces of a thin wall: every exposed face of the
    // blocks, all directions in one group, as a chunk would hold them.
    const int heights[5][4] = {{1, 1, 2, 3}, {1, 0, 2, 3}, {2, 2, 2, 1}, {3, 3, 1, 1}, {1, 1, 1, 4}};
    const auto filled = [&heights](int x, int y, int z) {
        return x >= 0 && x < 5 && z >= 0 && z < 4 && y >= 0 && y < heights[x][z];
    };
    const int steps[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    std::vector<BasicQuad> quads;
    for (int x = 0; x < 5; ++x) {
        for (int z = 0; z < 4; ++z) {
            for (int y = 0; y < heights[x][z]; ++y) {
                for (int face = 0; face < 6; ++face) {
                    if (!filled(x + steps[face][0], y + steps[face][1], z + steps[face][2])) {
                        quads.push_back(
                            blockFace(static_cast<Cube3D::FaceId>(face), x, y, z, Cube3D::TEX_SAME_WAY));
                    }
                }
            }
        }
    }
    // A double-sided sheet: the top face of one cell and the bottom face of the cell above it.
    quads.push_back(blockFace(Cube3D::FACE_TOP, 7, 0, 0, Cube3D::TEX_SAME_WAY));
    quads.push_back(blockFace(Cube3D::FACE_BOTTOM, 7, 1, 0, Cube3D::TEX_SAME_WAY));
    std::unique_ptr<GroupOfQuads> group(groupOf(quads));
    const unsigned removed = group->mergeKeepingLook();
    EXPECT_GT(removed, quads.size() / 3);
    expectSameLook(quads, quadsOf(*group));
}
