// The engine's quad merging against the implementation it replaced (ReferenceGroupOfQuads): on
// grids and on random meshes, the same quads, vertex for vertex and in the same order, the same
// slot count, the same counts in every log line and the same use of a memory pool.
#include "GroupOfQuads.h"

#include "Cube3D.h"
#include "MemoryPool.h"
#include "mesh/ReferenceGroupOfQuads.h"
#include "mesh/SimplifyLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using CoreUtils::BasicVector;
using Meshes3D::BasicQuad;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;
using MeshReference::ReferenceGroupOfQuads;
using MeshTestLog::SimplifyLog;
using MeshTestLog::simplifyLogged;
using Vec3 = BasicVector<3, float>;

namespace {

template <typename Group> void fill(Group& group, const std::vector<BasicQuad>& quads) {
    group.allocateMoreQuads(static_cast<unsigned>(quads.size()));
    for (const BasicQuad& quad : quads) {
        std::memcpy(static_cast<void*>(group.getLast()), &quad, sizeof(BasicQuad));
        group.next();
    }
}

// Everything but the addresses and times, which differ between the two groups and runs.
void expectSameLog(const SimplifyLog& reference, const SimplifyLog& engine) {
    ASSERT_EQ(engine.stages.size(), reference.stages.size());
    for (std::size_t i = 0; i < reference.stages.size(); ++i) {
        EXPECT_EQ(engine.stages[i].stage, reference.stages[i].stage) << "line " << i;
        EXPECT_EQ(engine.stages[i].value, reference.stages[i].value) << "line " << i;
    }
    EXPECT_EQ(engine.removed, reference.removed);
    EXPECT_EQ(engine.initial, reference.initial);
    EXPECT_EQ(engine.passes, reference.passes);
}

void expectSameQuads(const ReferenceGroupOfQuads& reference, const GroupOfQuads& engine) {
    ASSERT_EQ(engine.getNbQuads(), reference.getNbQuads());
    EXPECT_EQ(engine.getNbSlots(), reference.getNbSlots());
    for (unsigned q = 0; q < reference.getNbQuads(); ++q) {
        ASSERT_EQ(0, std::memcmp(engine.getData(q), reference.getData(q), sizeof(BasicQuad))) << "quad " << q;
    }
}

// Runs both implementations through the same directions and compares after each step.
void expectSameMerging(const std::vector<BasicQuad>& input, const std::vector<bool>& directions,
                       bool pooled = false) {
    MemoryPool referencePool;
    MemoryPool enginePool;
    if (pooled) {
        referencePool.allocateGlobal(1 << 22);
        enginePool.allocateGlobal(1 << 22);
    }
    {
        ReferenceGroupOfQuads reference(pooled ? &referencePool : nullptr);
        GroupOfQuads engine(pooled ? &enginePool : nullptr);
        fill(reference, input);
        fill(engine, input);
        for (bool secondDirection : directions) {
            SCOPED_TRACE(secondDirection ? "second direction" : "first direction");
            const SimplifyLog referenceLog = simplifyLogged(reference, secondDirection);
            const SimplifyLog engineLog = simplifyLogged(engine, secondDirection);
            expectSameLog(referenceLog, engineLog);
            expectSameQuads(reference, engine);
        }
        if (pooled) {
            unsigned referenceInfos[3];
            unsigned engineInfos[3];
            referencePool.getInfos(&referenceInfos[0], &referenceInfos[1], &referenceInfos[2]);
            enginePool.getInfos(&engineInfos[0], &engineInfos[1], &engineInfos[2]);
            EXPECT_EQ(engineInfos[0], referenceInfos[0]);
            EXPECT_EQ(engineInfos[1], referenceInfos[1]);
            EXPECT_EQ(engineInfos[2], referenceInfos[2]);
        }
    }
    if (pooled) {
        referencePool.unallocateGlobal();
        enginePool.unallocateGlobal();
    }
}

// The face quad of a w x h block of cells at (u, v) on the plane at `level` along the face's
// axis, built as a face of a box, with a colour and texture offset of its own.
BasicQuad faceQuad(Cube3D::FaceId face, float u, float v, float w, float h, float level,
                   std::mt19937& random) {
    // The in-plane axes and the plane axis of each face, as the cube lays them out.
    static const int AXES[6][3] = {{0, 2, 1}, {0, 2, 1}, {0, 1, 2}, {0, 1, 2}, {2, 1, 0}, {2, 1, 0}};
    const int* axes = AXES[face];
    float center[3];
    float half[3];
    center[axes[0]] = u + w / 2;
    center[axes[1]] = v + h / 2;
    half[axes[0]] = w / 2;
    half[axes[1]] = h / 2;
    // Top, back and right faces lie at centre + half along the plane axis, the others at - half.
    const bool positive =
        face == Cube3D::FACE_TOP || face == Cube3D::FACE_FRONT || face == Cube3D::FACE_RIGHT;
    center[axes[2]] = positive ? level - 0.5f : level + 0.5f;
    half[axes[2]] = 0.5f;
    BasicQuad quad;
    Cube3D::getVerticesAndTexCoordCubeFace(face, &quad, Vec3(0.0f), Vec3(1.0f), Vec3(0.0f), Vec3(1.0f),
                                           Vec3(half[0], half[1], half[2]),
                                           Vec3(center[0], center[1], center[2]), false);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float4 color(unit(random), unit(random), unit(random), 1.0f);
    for (auto& vertex : quad.vertices) {
        vertex.color = random() % 4 == 0 ? float4(unit(random), unit(random), unit(random), 1.0f) : color;
        vertex.texCoord[0] += u;
        vertex.texCoord[1] += v;
    }
    return quad;
}

Cube3D::FaceId opposite(Cube3D::FaceId face) {
    return static_cast<Cube3D::FaceId>(face ^ 1);
}

// A mesh that gives the merging something to do and something to refuse: cells and blocks of
// cells on a few planes of every face direction, with holes, double-sided walls, exact copies,
// quads nudged by less than the matching tolerance, signed zeros, tilted and flat quads, and now
// and then a NaN.
std::vector<BasicQuad> randomMesh(unsigned seed, int cells, bool shuffled) {
    std::mt19937 random(seed);
    std::vector<BasicQuad> quads;
    const Cube3D::FaceId faces[] = {Cube3D::FACE_TOP,  Cube3D::FACE_BOTTOM, Cube3D::FACE_FRONT,
                                    Cube3D::FACE_BACK, Cube3D::FACE_LEFT,   Cube3D::FACE_RIGHT};
    for (int plane = 0; plane < 4; ++plane) {
        const Cube3D::FaceId face = faces[random() % 6];
        const float level = static_cast<float>(random() % 3);
        for (int u = 0; u < cells; ++u) {
            for (int v = 0; v < cells; ++v) {
                const unsigned roll = random() % 100;
                if (roll < 20) {
                    continue; // a hole
                }
                const float w = roll < 30 ? 2.0f : 1.0f;
                const float h = roll >= 30 && roll < 38 ? 2.0f : 1.0f;
                BasicQuad quad =
                    faceQuad(face, static_cast<float>(u), static_cast<float>(v), w, h, level, random);
                const unsigned oddity = random() % 100;
                if (oddity < 5) {
                    // Almost touching: within the tolerance of the contact test, not equal.
                    for (auto& vertex : quad.vertices) {
                        vertex.position.x += 0.004f;
                    }
                } else if (oddity < 8) {
                    // The same position with the other zero.
                    for (auto& vertex : quad.vertices) {
                        for (float* c : {&vertex.position.x, &vertex.position.y, &vertex.position.z}) {
                            if (*c == 0.0f) {
                                *c = -0.0f;
                            }
                        }
                    }
                } else if (oddity < 10) {
                    quad.vertices[2].position.y += 0.5f; // tilted: no longer in a coordinate plane
                } else if (oddity < 11) {
                    quad.vertices[1].position = quad.vertices[0].position; // no area
                    quad.vertices[2].position = quad.vertices[3].position;
                } else if (oddity < 12) {
                    quad.vertices[random() % 4].position.z = std::numeric_limits<float>::quiet_NaN();
                }
                quads.push_back(quad);
                if (oddity >= 12 && oddity < 16) {
                    quads.push_back(quad); // an exact copy: two quads sharing all four edges
                }
                if (oddity >= 16 && oddity < 26) {
                    // The other side of a double-sided wall.
                    quads.push_back(faceQuad(opposite(face), static_cast<float>(u), static_cast<float>(v), w,
                                             h, level, random));
                }
            }
        }
    }
    if (shuffled) {
        std::shuffle(quads.begin(), quads.end(), random);
    }
    return quads;
}

std::vector<BasicQuad> grid(Cube3D::FaceId face, int k) {
    std::mt19937 random(1);
    std::vector<BasicQuad> quads;
    for (int u = 0; u < k; ++u) {
        for (int v = 0; v < k; ++v) {
            quads.push_back(faceQuad(face, static_cast<float>(u), static_cast<float>(v), 1, 1, 1, random));
        }
    }
    return quads;
}

} // namespace

TEST(GroupOfQuadsIdentity, GridsMergeAsTheReferenceDoes) {
    // The benchmark's grids (top faces, built row by row) at the sizes a test can afford, and
    // grids of the other faces, in both orders of the two directions.
    for (int k : {1, 2, 3, 16, 64, 100}) {
        SCOPED_TRACE("top k=" + std::to_string(k));
        expectSameMerging(grid(Cube3D::FACE_TOP, k), {false, true});
    }
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE("face " + std::to_string(face));
        expectSameMerging(grid(static_cast<Cube3D::FaceId>(face), 13), {false, true});
        expectSameMerging(grid(static_cast<Cube3D::FaceId>(face), 13), {true, false});
    }
}

TEST(GroupOfQuadsIdentity, RandomMeshesMergeAsTheReferenceDoes) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        for (bool shuffled : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (shuffled ? " shuffled" : " in building order"));
            const std::vector<BasicQuad> mesh = randomMesh(seed, 6 + static_cast<int>(seed) * 3, shuffled);
            expectSameMerging(mesh, {false, true});
            expectSameMerging(mesh, {true, false, true, false});
        }
    }
}

TEST(GroupOfQuadsIdentity, LargeMeshesMergeAsTheReferenceDoes) {
    // Large enough that the merging numbers corners with a second thread beside it.
    SCOPED_TRACE("top k=200");
    expectSameMerging(grid(Cube3D::FACE_TOP, 200), {false, true});
    for (bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "random, shuffled" : "random, in building order");
        const std::vector<BasicQuad> mesh = randomMesh(11, 100, shuffled);
        ASSERT_GT(mesh.size(), 32768u);
        expectSameMerging(mesh, {false, true});
    }
}

TEST(GroupOfQuadsIdentity, QuadsWithEdgesOfTheirOwnMergeAsTheReferenceDoes) {
    // Quads one cell apart share no edge: four keys each, more than a plane of neighbours gives,
    // and a few rows of touching quads among them.
    for (int k : {19, 32}) {
        SCOPED_TRACE("k=" + std::to_string(k));
        std::mt19937 random(static_cast<unsigned>(k));
        std::vector<BasicQuad> quads;
        for (int u = 0; u < k; ++u) {
            for (int v = 0; v < k; ++v) {
                const float step = u % 5 == 0 ? 1.0f : 2.0f;
                quads.push_back(faceQuad(Cube3D::FACE_FRONT, static_cast<float>(u) * 2,
                                         static_cast<float>(v) * step, 1, 1, 0, random));
            }
        }
        expectSameMerging(quads, {false, true});
    }
}

TEST(GroupOfQuadsIdentity, PooledGroupsUseTheirPoolAsTheReferenceDoes) {
    expectSameMerging(grid(Cube3D::FACE_TOP, 40), {false, true}, true);
    expectSameMerging(randomMesh(3, 20, true), {false, true}, true);
}

namespace {

// Appends the quads one by one to both groups, as builders do, asking both to join each to the one
// before it as the face that faceFor(index) names; returns the engine's final count.
template <typename FaceFor>
unsigned expectSameBuilding(const std::vector<BasicQuad>& quads, FaceFor faceFor) {
    ReferenceGroupOfQuads reference(nullptr);
    GroupOfQuads engine(nullptr);
    reference.allocateMoreQuads(static_cast<unsigned>(quads.size()));
    engine.allocateMoreQuads(static_cast<unsigned>(quads.size()));
    for (const BasicQuad& quad : quads) {
        std::memcpy(static_cast<void*>(reference.getLast()), &quad, sizeof(BasicQuad));
        std::memcpy(static_cast<void*>(engine.getLast()), &quad, sizeof(BasicQuad));
        reference.next();
        engine.next();
        const int face = faceFor();
        reference.mergeTwoPreviousQuadsIfPossible(face);
        engine.mergeTwoPreviousQuadsIfPossible(face);
        EXPECT_EQ(engine.getNbQuads(), reference.getNbQuads());
    }
    expectSameQuads(reference, engine);
    return engine.getNbQuads();
}

} // namespace

TEST(GroupOfQuadsIdentity, MergeTwoPreviousQuadsAsTheReferenceDoes) {
    // Random meshes with the right face, a wrong one or no face at all named for each merge.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        expectSameBuilding(randomMesh(seed, 8, random() % 2 == 0),
                           [&random] { return static_cast<int>(random() % 8) - 1; });
    }
    // Grids built row by row, each face along its own axes.
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE("grid of face " + std::to_string(face));
        const std::vector<BasicQuad> rows = grid(static_cast<Cube3D::FaceId>(face), 9);
        const unsigned left = expectSameBuilding(rows, [face] { return face; });
        if (face != Cube3D::FACE_BACK) { // the back face joins along x, across the rows
            EXPECT_LT(left, rows.size()) << "the rows joined while they were built";
        }
    }
}
