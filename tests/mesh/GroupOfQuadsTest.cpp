/*
 * Exercises a group of quads end to end: handing out slots, compressing and rebuilding, appending,
 * and joining neighbouring quads. Input comes from the cube face builder, and a colour written
 * into each vertex names its source, so after a merge a byte comparison shows which input vertex
 * was kept. The usual path is to build quads, fill a group, merge it, then compare the result with
 * the input. Grid tests also check that the output covers each input cell exactly once. Tests with
 * a memory pool must let their groups die before the pool is emptied and given back.
 */
#include "GroupOfQuads.h"

#include "Cube3D.h"
#include "MemoryPool.h"
#include "Utils.h"
#include "mesh/SimplifyLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using CoreUtils::BasicVector;
using Meshes3D::BasicQuad;
using Meshes3D::BasicVertex;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;
using Vec3 = BasicVector<3, float>;
using MeshTestLog::SimplifyLog;
using MeshTestLog::simplifyLogged;

namespace {

// Colour tags let a test tell which input vertex an output vertex was copied from.
void tag(BasicQuad* quad, float id) {
    for (int v = 0; v < 4; ++v) {
        // The second channel is the corner number, so corner 2 of quad 5 gets (5, 2, 0.5, 1). Two
        // quads with different ids therefore never have byte-equal vertices, even where their
        // corners touch.
        quad->vertices[v].color = float4(id, static_cast<float>(v), 0.5f, 1.0f);
    }
}

// A top-face quad (y up) over [x0, x1] x [z0, z1], laid out as the cube's top face.
BasicQuad topQuad(float x0, float x1, float z0, float z1, float id, float y = 1.0f) {
    BasicQuad quad;
    // The builder takes half extents and a centre. The half height is fixed at 0.5, so the centre
    // sits 0.5 below y and the top face lands on y itself. For [0, 1] x [1, 2] at y = 1 the centre
    // is (0.5, 0.5, 1.5).
    const Vec3 half((x1 - x0) / 2, 0.5f, (z1 - z0) / 2);
    const Vec3 center((x0 + x1) / 2, y - 0.5f, (z0 + z1) / 2);
    Cube3D::getVerticesAndTexCoordCubeFace(Cube3D::FACE_TOP, &quad, Vec3(0.0f), Vec3(1.0f), Vec3(0.0f),
                                           Vec3(1.0f), half, center, false);
    tag(&quad, id);
    return quad;
}

// Appends the quads in order. The slots have to be reserved first, because getLast() ends the
// process when no slot is free; next() then counts the slot that was just written.
void fill(GroupOfQuads& group, const std::vector<BasicQuad>& quads) {
    group.allocateMoreQuads(static_cast<unsigned>(quads.size()));
    for (const BasicQuad& quad : quads) {
        group.getLast()->copyFrom(&quad);
        group.next();
    }
}

// Returns copies, so the result stays as it was even when the group is simplified again
// afterwards.
std::vector<BasicQuad> contents(GroupOfQuads& group) {
    std::vector<BasicQuad> quads;
    for (unsigned q = 0; q < group.getNbQuads(); ++q) {
        quads.push_back(*group.getData(q));
    }
    return quads;
}

bool sameVertex(const BasicVertex& a, const BasicVertex& b) {
    return std::memcmp(&a, &b, sizeof(BasicVertex)) == 0;
}

// Prints the pointer as a stream does, giving text that can be compared with the address found in
// a log line.
std::string addressOf(const void* p) {
    std::ostringstream s;
    s << p;
    return s.str();
}

} // namespace

TEST(GroupOfQuads, BuildersFillSlotsInOrder) {
    GroupOfQuads group(nullptr);
    // Reserving zero quads is allowed and leaves the group without slots.
    group.allocateMoreQuads(0);
    EXPECT_EQ(group.getNbSlots(), 0u);
    group.allocateMoreQuads(2);
    const BasicQuad first = topQuad(0, 1, 0, 1, 1);
    const BasicQuad second = topQuad(5, 6, 0, 1, 2);
    // Both ways of filling are mixed on purpose: getLastAndNext() hands out a slot and counts it
    // in one call, while getLast() needs the separate next(). The quads must still end up at
    // positions 0 and 1.
    group.getLastAndNext()->copyFrom(&first);
    group.getLast()->copyFrom(&second);
    group.next();
    ASSERT_EQ(group.getNbQuads(), 2u);
    EXPECT_EQ(0, std::memcmp(group.getData(0), &first, sizeof(BasicQuad)));
    EXPECT_EQ(0, std::memcmp(group.getData(1), &second, sizeof(BasicQuad)));
}

TEST(GroupOfQuadsDeathTest, GetLastWithoutFreeSlotStops) {
    GroupOfQuads group(nullptr);
    group.allocateMoreQuads(1);
    // Uses up the single slot without writing to it, so the following getLast() has nothing to
    // hand out.
    group.next();
    EXPECT_EXIT(group.getLast(), testing::ExitedWithCode(1), "");
}

TEST(GroupOfQuadsDeathTest, BufferOfPartialQuadsStops) {
    // 200 bytes are not whole quads: no group made them, and they would not fit the one slot.
    std::vector<unsigned char> bytes(200, 7);
    CompressUtil::CompressedBuffer buffer = CompressUtil::compressData(bytes.data(), bytes.size());
    // The constructor runs in the child process of the death test, so this process still holds the
    // buffer and has to drop it below.
    EXPECT_EXIT(GroupOfQuads group(buffer), testing::ExitedWithCode(1), "");
    buffer.dropData();
}

TEST(GroupOfQuads, CompressedCopyRebuildsTheSameQuads) {
    MemoryPool pool;
    pool.allocateGlobal(1 << 20);
    // Runs the same round trip without a pool and then with one.
    for (MemoryPool* where : {static_cast<MemoryPool*>(nullptr), &pool}) {
        GroupOfQuads group(where);
        std::vector<BasicQuad> quads;
        for (int i = 0; i < 300; ++i) { // more than one chunk of slots
            quads.push_back(topQuad(i, i + 1.0f, 0, 1, static_cast<float>(i)));
        }
        fill(group, quads);
        CompressUtil::CompressedBuffer buffer = group.getCompressedBuffer();
        EXPECT_EQ(buffer.uncompressedSize, 300u * sizeof(BasicQuad));
        // Holds because the 300 quads are nearly alike: each is the previous one moved by 1 along
        // x with another tag.
        EXPECT_LT(buffer.compressedSize, buffer.uncompressedSize);

        GroupOfQuads rebuilt(buffer);
        // Dropped before the comparison, so the rebuilt group has to hold its own quads and cannot
        // lean on the buffer.
        buffer.dropData();
        ASSERT_EQ(rebuilt.getNbQuads(), 300u);
        EXPECT_EQ(rebuilt.getNbSlots(), 300u);
        for (unsigned q = 0; q < 300; ++q) {
            ASSERT_EQ(0, std::memcmp(rebuilt.getData(q), &quads[q], sizeof(BasicQuad))) << "quad " << q;
        }
    }
    // The groups are local to the loop body, so the one using the pool is already gone here.
    pool.unallocateGlobal();
}

TEST(GroupOfQuads, MergeWithAppendsAndReplaceByCopies) {
    GroupOfQuads a(nullptr);
    GroupOfQuads b(nullptr);
    fill(a, {topQuad(0, 1, 0, 1, 1), topQuad(0, 1, 1, 2, 2)});
    // These quads lie apart from each other and from those in a, so whatever order they end in can
    // only come from appending.
    fill(b, {topQuad(4, 5, 0, 1, 3), topQuad(6, 7, 0, 1, 4), topQuad(8, 9, 0, 1, 5)});
    // A merge while building leaves a's second slot unused; it must not be counted as a quad.
    a.mergeTwoPreviousQuadsIfPossible(Cube3D::FACE_TOP);
    ASSERT_EQ(a.getNbQuads(), 1u);
    // Taken by value, since the append that follows may move a's slots and a reference could
    // dangle.
    const BasicQuad joined = *a.getData(0);

    a.mergeWith(b);
    ASSERT_EQ(a.getNbQuads(), 4u);
    EXPECT_EQ(0, std::memcmp(a.getData(0), &joined, sizeof(BasicQuad)));
    // b's quads must follow directly after the joined one, at positions 1 to 3. Had the unused
    // slot been counted, they would start at 2 and the total would be 5.
    for (unsigned q = 0; q < 3; ++q) {
        EXPECT_EQ(0, std::memcmp(a.getData(q + 1), b.getData(q), sizeof(BasicQuad))) << "quad " << q;
    }
    EXPECT_EQ(b.getNbQuads(), 3u);

    MemoryPool pool;
    pool.allocateGlobal(1 << 20);
    {
        // The inner scope destroys this group before the pool is checked for being empty and then
        // given back.
        GroupOfQuads pooled(&pool);
        fill(pooled, {topQuad(0, 1, 0, 1, 9)});
        pooled.replaceBy(b);
        ASSERT_EQ(pooled.getNbQuads(), 3u);
        // One comparison spans all three quads, which relies on the group keeping them one after
        // another in memory.
        EXPECT_EQ(0, std::memcmp(pooled.getData(0), b.getData(0), 3 * sizeof(BasicQuad)));
        unsigned chunks, bytes, allocations;
        pool.getInfos(&chunks, &bytes, &allocations);
        EXPECT_EQ(chunks, 1u) << "the replaced group keeps its slots in its own pool";
    }
    EXPECT_TRUE(pool.isEmpty());
    pool.unallocateGlobal();
}

TEST(GroupOfQuads, SimplifyOnEmptyGroupLogsNothing) {
    GroupOfQuads group(nullptr);
    // The log goes to standard output, so capturing it shows that neither direction prints a line
    // when there are no quads.
    testing::internal::CaptureStdout();
    group.simplify(false);
    group.simplify(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(GroupOfQuads, SimplifyLogsEveryStageOfEveryPass) {
    GroupOfQuads group(nullptr);
    fill(group, {topQuad(0, 1, 0, 1, 1), topQuad(0, 1, 1, 2, 2)});
    const SimplifyLog log = simplifyLogged(group, false);

    // Stage and value of each line: one merging pass, then one that finds nothing.
    const std::vector<std::pair<int, long long>> expected = {{0, -1}, {1, 2},  {2, -1}, {3, 2}, {4, -1},
                                                             {5, 1},  {6, 1},  {7, -1}, {1, 1}, {2, -1},
                                                             {3, 0},  {4, -1}, {5, 0},  {6, 0}, {7, -1}};
    // Stage 0 appears once and stages 1 to 7 repeat in each pass, so two passes give 1 + 2 * 7 =
    // 15 lines. The value of stage 1 falls from 2 to 1 as the two quads become one. This is an
    // ASSERT because the loop below indexes both lists.
    ASSERT_EQ(log.stages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.stages[i].stage, expected[i].first) << "line " << i;
        EXPECT_EQ(log.stages[i].value, expected[i].second) << "line " << i;
        EXPECT_EQ(log.stages[i].address, addressOf(&group));
    }
    EXPECT_EQ(log.summaryAddress, addressOf(&group));
}

// One row of the table below: the input quads, the direction to simplify in, and what the log and
// the group must show afterwards.
struct SimplifyCase {
    const char* name;
    std::vector<BasicQuad> quads;
    // For top faces, false joins neighbours along z and true joins neighbours along x.
    bool secondDirection;
    int removed;
    // Includes the last pass, which finds nothing to join. Two quads that join take 2 passes, and
    // a group with nothing to join still takes 1.
    int passes;
    // Value of stage 3 in the first pass. A neighbouring pair adds 2 to it, so three quads in a
    // row give 4. It does not depend on the direction: two quads along z give 2 even when the
    // second direction then joins nothing.
    long long firstPassPairs;
};

TEST(GroupOfQuads, SimplifyCases) {
    // Two quads whose only common points are on a line that is not parallel to an axis.
    BasicQuad tiltedA;
    BasicQuad tiltedB;
    // The first four points are tiltedA and the last four tiltedB, the same quad moved by (1, 1,
    // 0). Both lie in the plane x = y and meet in the edge from (1, 1, 0) to (1, 1, 1), yet the
    // table expects no pair and no merge.
    const float3 tilted[8] = {{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 1},
                              {1, 1, 0}, {2, 2, 0}, {2, 2, 1}, {1, 1, 1}};
    for (int v = 0; v < 4; ++v) {
        tiltedA.vertices[v].position = tilted[v];
        tiltedB.vertices[v].position = tilted[v + 4];
    }
    tag(&tiltedA, 1);
    tag(&tiltedB, 2);

    // Columns after the quads are direction, quads removed, passes and first-pass pairs. In "three
    // along z" the first pass leaves two quads, the second leaves one and the third finds nothing,
    // hence 2 removed in 3 passes. The narrower neighbour touches only half of the edge, and quads
    // at different heights share no edge, so both give 0 pairs.
    const SimplifyCase cases[] = {
        {"two along z, first direction", {topQuad(0, 1, 0, 1, 1), topQuad(0, 1, 1, 2, 2)}, false, 1, 2, 2},
        {"two along z, second direction", {topQuad(0, 1, 0, 1, 1), topQuad(0, 1, 1, 2, 2)}, true, 0, 1, 2},
        {"two along x, second direction", {topQuad(0, 1, 0, 1, 1), topQuad(1, 2, 0, 1, 2)}, true, 1, 2, 2},
        {"two along x, first direction", {topQuad(0, 1, 0, 1, 1), topQuad(1, 2, 0, 1, 2)}, false, 0, 1, 2},
        {"three along z",
         {topQuad(0, 1, 0, 1, 1), topQuad(0, 1, 1, 2, 2), topQuad(0, 1, 2, 3, 3)},
         false,
         2,
         3,
         4},
        {"given in reverse order", {topQuad(0, 1, 1, 2, 2), topQuad(0, 1, 0, 1, 1)}, false, 1, 2, 2},
        {"narrower neighbour", {topQuad(0, 1, 0, 1, 1), topQuad(0, 0.5f, 1, 2, 2)}, false, 0, 1, 0},
        {"different heights", {topQuad(0, 1, 0, 1, 1), topQuad(0, 1, 1, 2, 2, 2.0f)}, false, 0, 1, 0},
        {"tilted quads", {tiltedA, tiltedB}, false, 0, 1, 0},
        {"single quad", {topQuad(0, 1, 0, 1, 1)}, false, 0, 1, 0},
    };
    for (const SimplifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        GroupOfQuads group(nullptr);
        fill(group, c.quads);
        const SimplifyLog log = simplifyLogged(group, c.secondDirection);
        const int initial = static_cast<int>(c.quads.size());
        EXPECT_EQ(log.removed, c.removed);
        EXPECT_EQ(log.initial, initial);
        EXPECT_EQ(log.passes, c.passes);
        // Guards the index below: entry 3 is the fourth line, which is stage 3 of the first pass.
        ASSERT_GE(log.stages.size(), 4u);
        EXPECT_EQ(log.stages[3].value, c.firstPassPairs);
        EXPECT_EQ(group.getNbQuads(), static_cast<unsigned>(initial - c.removed));
        // When nothing is joined, the group must also keep its quads byte for byte and in their
        // original order.
        if (c.removed == 0) {
            for (int q = 0; q < initial; ++q) {
                EXPECT_EQ(0, std::memcmp(group.getData(q), &c.quads[q], sizeof(BasicQuad))) << "quad " << q;
            }
        }
    }
}

TEST(GroupOfQuads, SimplifyJoinsWholeVerticesOfBothQuads) {
    const BasicQuad first = topQuad(0, 1, 0, 1, 1);
    const BasicQuad second = topQuad(0, 1, 1, 2, 2);
    GroupOfQuads group(nullptr);
    fill(group, {first, second});
    simplifyLogged(group, false);
    ASSERT_EQ(group.getNbQuads(), 1u);
    // A reference into the group's own slots. It stays valid to the end of the test because this
    // group is not changed again.
    const BasicQuad& merged = *group.getData(0);
    // The union of both inputs, z from 0 to 2. Corners 0 and 3 lie at z = 0 and come from the
    // first quad; corners 1 and 2 lie at z = 2 and come from the second.
    const float3 expected[4] = {{0, 1, 0}, {0, 1, 2}, {1, 1, 2}, {1, 1, 0}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(0, std::memcmp(&merged.vertices[v].position, &expected[v], sizeof(float3)))
            << "vertex " << v;
    }
    EXPECT_TRUE(sameVertex(merged.vertices[0], first.vertices[0]));
    EXPECT_TRUE(sameVertex(merged.vertices[1], second.vertices[1]));
    EXPECT_TRUE(sameVertex(merged.vertices[2], second.vertices[2]));
    EXPECT_TRUE(sameVertex(merged.vertices[3], first.vertices[3]));

    // Merged quads move to the end, behind the quads that stayed.
    const BasicQuad lone = topQuad(10, 11, 0, 1, 3);
    GroupOfQuads three(nullptr);
    fill(three, {first, lone, second});
    simplifyLogged(three, false);
    ASSERT_EQ(three.getNbQuads(), 2u);
    EXPECT_EQ(0, std::memcmp(three.getData(0), &lone, sizeof(BasicQuad)));
    // The merged quad must equal the one from the two-quad group, so an unrelated quad between the
    // inputs has no effect on the result.
    EXPECT_EQ(0, std::memcmp(three.getData(1), &merged, sizeof(BasicQuad)));
}

namespace {

// The two in-plane axes and the plane axis of each face, as the cube lays them out.
struct FacePlane {
    Cube3D::FaceId face;
    const char* name;
    int axisU, axisV, axisN;
};

// The order matters. Entries 2 * i and 2 * i + 1 are opposite faces with the same axes, which the
// tests on shared planes rely on, and one test looks up a name with the face id as index.
const FacePlane PLANES[] = {
    {Cube3D::FACE_TOP, "top", 0, 2, 1},     {Cube3D::FACE_BOTTOM, "bottom", 0, 2, 1},
    {Cube3D::FACE_FRONT, "front", 0, 1, 2}, {Cube3D::FACE_BACK, "back", 0, 1, 2},
    {Cube3D::FACE_LEFT, "left", 2, 1, 0},   {Cube3D::FACE_RIGHT, "right", 2, 1, 0},
};

float axisOf(const float3& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The face quad of the unit cell (u, v) of a plane, built as a face of a unit box, each vertex
// carrying its own texture coordinates and colour.
BasicQuad cellQuad(const FacePlane& plane, int u, int v) {
    // Centre of the cell, with the in-plane coordinates put on the axes of this face. For the top
    // face, cell (2, 3) gives (2.5, 0.5, 3.5).
    float c[3];
    c[plane.axisU] = u + 0.5f;
    c[plane.axisV] = v + 0.5f;
    c[plane.axisN] = 0.5f;
    BasicQuad quad;
    Cube3D::getVerticesAndTexCoordCubeFace(plane.face, &quad, Vec3(0.0f), Vec3(1.0f), Vec3(0.0f), Vec3(1.0f),
                                           Vec3(0.5f), Vec3(c[0], c[1], c[2]), false);
    for (int k = 0; k < 4; ++k) {
        // Shifts the coordinates by the cell, so cell (2, 3) runs from 2 to 3 and from 3 to 4.
        // Together with the colour (u, v, corner), this makes a vertex taken from the wrong cell
        // or corner show up.
        quad.vertices[k].texCoord[0] += static_cast<float>(u);
        quad.vertices[k].texCoord[1] += static_cast<float>(v);
        quad.vertices[k].color =
            float4(static_cast<float>(u), static_cast<float>(v), static_cast<float>(k), 1.0f);
    }
    return quad;
}

// Checks that the quads tile exactly the given cells (no gap, no overlap) and that every vertex is
// an input vertex of the same role at the same corner, all attributes included.
void expectSameCover(const FacePlane& plane, int k, const std::vector<bool>& cells,
                     const std::vector<BasicQuad>& input, const std::vector<BasicQuad>& output) {
    // The corner number is part of the key because up to four cells meet in one point, each with a
    // different corner there. With it, each input vertex has its own entry. Looking up exact
    // floats works because merged vertices are expected to be copies.
    std::map<std::tuple<int, float, float, float>, BasicVertex> corners;
    for (const BasicQuad& quad : input) {
        for (int r = 0; r < 4; ++r) {
            const float3& p = quad.vertices[r].position;
            corners[{r, p.x, p.y, p.z}] = quad.vertices[r];
        }
    }
    std::vector<int> cover(k * k, 0);
    for (const BasicQuad& quad : output) {
        // Starts with an inverted range, so the first corner sets all four bounds.
        float lowU = 1e9f, highU = -1e9f, lowV = 1e9f, highV = -1e9f;
        for (int r = 0; r < 4; ++r) {
            const float3& p = quad.vertices[r].position;
            const auto found = corners.find({r, p.x, p.y, p.z});
            // A failed ASSERT returns from this helper only; the calling test goes on with its
            // next statement.
            ASSERT_NE(found, corners.end()) << "vertex " << r << " is not an input corner";
            EXPECT_TRUE(sameVertex(found->second, quad.vertices[r]))
                << "vertex " << r << " lost an attribute";
            lowU = std::min(lowU, axisOf(p, plane.axisU));
            highU = std::max(highU, axisOf(p, plane.axisU));
            lowV = std::min(lowV, axisOf(p, plane.axisV));
            highV = std::max(highV, axisOf(p, plane.axisV));
        }
        // Counts the cells from the low bound up to, but not including, the high one. A quad from
        // u = 0 to u = 2 covers cells 0 and 1.
        for (int u = static_cast<int>(lowU); u < static_cast<int>(highU); ++u) {
            for (int v = static_cast<int>(lowV); v < static_cast<int>(highV); ++v) {
                // Has to come before the increment, which would otherwise write outside the cover
                // table.
                ASSERT_TRUE(u >= 0 && u < k && v >= 0 && v < k);
                ++cover[u * k + v];
            }
        }
    }
    for (int cell = 0; cell < k * k; ++cell) {
        // A count of 0 in a filled cell is a gap, 2 is an overlap, and 1 in an empty cell means a
        // hole was covered.
        EXPECT_EQ(cover[cell], cells[cell] ? 1 : 0) << "cell " << cell / k << "," << cell % k;
    }
}

} // namespace

TEST(GroupOfQuads, SimplifiedGridsCoverTheSameCellsOnEveryFace) {
    // The fixed seed repeats the same holes on each run. The order produced by std::shuffle may
    // still differ between standard libraries, so no check may depend on it.
    std::mt19937 random(7);
    for (const FacePlane& plane : PLANES) {
        for (int k : {1, 2, 5, 8}) {
            for (bool full : {true, false}) {
                SCOPED_TRACE(std::string(plane.name) + " k=" + std::to_string(k) +
                             (full ? " full" : " with holes"));
                std::vector<bool> cells(k * k, true);
                std::vector<BasicQuad> input;
                for (int u = 0; u < k; ++u) {
                    for (int v = 0; v < k; ++v) {
                        // Leaves out about one cell in three. For a full grid the random draw is
                        // skipped.
                        cells[u * k + v] = full || random() % 3 != 0;
                        if (cells[u * k + v]) {
                            input.push_back(cellQuad(plane, u, v));
                        }
                    }
                }
                // The cover must be right whatever order the quads arrive in.
                std::shuffle(input.begin(), input.end(), random);
                GroupOfQuads group(nullptr);
                fill(group, input);
                simplifyLogged(group, false);
                // Checked after each direction, so a failure shows which of the two broke the
                // cover. The second run starts from the strips that the first one left.
                expectSameCover(plane, k, cells, input, contents(group));
                simplifyLogged(group, true);
                expectSameCover(plane, k, cells, input, contents(group));
                // Simplifying also gives up the slots of the removed quads, unlike the merge of
                // the last two quads, which keeps them.
                EXPECT_EQ(group.getNbSlots(), group.getNbQuads());
                if (full) {
                    // A full grid folds up completely: with k = 8, 64 quads become 8 strips in the
                    // first direction and 1 quad in the second.
                    EXPECT_EQ(group.getNbQuads(), 1u);
                }
            }
        }
    }
}

TEST(GroupOfQuads, SimplifyKeepsAPooledGroupInItsPool) {
    MemoryPool pool;
    pool.allocateGlobal(1 << 20);
    {
        // Scoped so that the group returns its slots before the pool is checked and given back.
        GroupOfQuads group(&pool);
        std::vector<BasicQuad> input;
        for (int u = 0; u < 8; ++u) {
            for (int v = 0; v < 8; ++v) {
                input.push_back(cellQuad(PLANES[0], u, v));
            }
        }
        fill(group, input);
        simplifyLogged(group, false);
        simplifyLogged(group, true);
        ASSERT_EQ(group.getNbQuads(), 1u);
        expectSameCover(PLANES[0], 8, std::vector<bool>(64, true), input, contents(group));
        unsigned chunks = 0, bytes = 0, allocations = 0;
        pool.getInfos(&chunks, &bytes, &allocations);
        EXPECT_EQ(chunks, 1u);
        // After both runs a single allocation is left, so the slots held before and during
        // simplifying have been returned to the pool.
        EXPECT_EQ(allocations, 1u);
    }
    EXPECT_TRUE(pool.isEmpty());
    pool.unallocateGlobal();
}

TEST(GroupOfQuads, MergeTwoPreviousQuadsOnEveryFace) {
    // Each face joins its neighbour along one axis: +z for top and bottom, +x for back, +y else.
    const struct {
        Cube3D::FaceId face;
        const char* name;
        int axis;
    } cases[] = {{Cube3D::FACE_TOP, "top", 2},     {Cube3D::FACE_BOTTOM, "bottom", 2},
                 {Cube3D::FACE_FRONT, "front", 1}, {Cube3D::FACE_BACK, "back", 0},
                 {Cube3D::FACE_LEFT, "left", 1},   {Cube3D::FACE_RIGHT, "right", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A unit step along the joining axis places b right beside a.
        float step[3] = {0, 0, 0};
        step[c.axis] = 1;
        BasicQuad a;
        BasicQuad b;
        BasicQuad whole;
        const Vec3 zero(0.0f);
        const Vec3 one(1.0f);
        Cube3D::getVerticesAndTexCoordCubeFace(c.face, &a, zero, one, zero, one, Vec3(0.5f), Vec3(0.5f),
                                               false);
        Cube3D::getVerticesAndTexCoordCubeFace(c.face, &b, zero, one, zero, one, Vec3(0.5f),
                                               Vec3(0.5f + step[0], 0.5f + step[1], 0.5f + step[2]), false);
        // The expected result is built directly as one longer box: half the step is added to both
        // the half extent and the centre. For the z axis both become (0.5, 0.5, 1), which spans z
        // from 0 to 2.
        Cube3D::getVerticesAndTexCoordCubeFace(
            c.face, &whole, zero, one, zero, one,
            Vec3(0.5f + step[0] / 2, 0.5f + step[1] / 2, 0.5f + step[2] / 2),
            Vec3(0.5f + step[0] / 2, 0.5f + step[1] / 2, 0.5f + step[2] / 2), false);
        tag(&a, 1);
        tag(&b, 2);

        GroupOfQuads group(nullptr);
        fill(group, {a, b});
        group.mergeTwoPreviousQuadsIfPossible(c.face);
        ASSERT_EQ(group.getNbQuads(), 1u);
        // The freed slot stays with the group, so a builder can write its next quad there without
        // reserving again.
        EXPECT_EQ(group.getNbSlots(), 2u);
        for (int v = 0; v < 4; ++v) {
            const BasicVertex& got = group.getData(0)->vertices[v];
            EXPECT_EQ(0, std::memcmp(&got.position, &whole.vertices[v].position, sizeof(float3)))
                << "vertex " << v;
            // Each corner must be a complete vertex of a or b. The tags differ, so a mix of the
            // two would match neither.
            EXPECT_TRUE(sameVertex(got, a.vertices[v]) || sameVertex(got, b.vertices[v])) << "vertex " << v;
        }

        // The pair given in the wrong order, or an unknown face, merges nothing.
        const std::pair<bool, int> apartCases[] = {{true, c.face}, {false, 6}, {false, -1}};
        // Face ids 6 and -1 lie just outside the six valid ones and are passed with the quads in
        // the right order, so only the id can stop the merge.
        for (const auto& [reversed, face] : apartCases) {
            GroupOfQuads apart(nullptr);
            fill(apart, {reversed ? b : a, reversed ? a : b});
            apart.mergeTwoPreviousQuadsIfPossible(face);
            EXPECT_EQ(apart.getNbQuads(), 2u) << "face " << face << (reversed ? " reversed" : "");
        }
    }

    // With one quad there is no earlier one to join, and the call must leave the group alone.
    GroupOfQuads single(nullptr);
    fill(single, {topQuad(0, 1, 0, 1, 1)});
    single.mergeTwoPreviousQuadsIfPossible(Cube3D::FACE_TOP);
    EXPECT_EQ(single.getNbQuads(), 1u);
}

namespace {

// The face quad of cell (u, v) moved onto the plane at 1 along the face's axis, so that the two
// faces of an opposite pair (top and bottom, front and back, left and right) share one plane, as
// a double-sided wall or the face two blocks have in common does.
BasicQuad cellQuadOnSharedPlane(const FacePlane& plane, int u, int v) {
    BasicQuad quad = cellQuad(plane, u, v);
    for (BasicVertex& vertex : quad.vertices) {
        // Treats x, y and z as an array, which relies on float3 storing them one after another.
        float* p = &vertex.position.x;
        p[plane.axisN] = 1.0f;
    }
    return quad;
}

// Which way a quad faces along the plane axis, from its winding: +1, -1, or 0 when it has no area.
int windingAlong(const BasicQuad& quad, int axis) {
    // Takes the component along the axis of the cross product of edges 0-1 and 0-3; corner 2 is
    // not looked at. For corners 0, 1 and 3 at (0, 1, 0), (0, 1, 1) and (1, 1, 0) with axis 1, a
    // is 2 and b is 0, so n = 1 * 1 - 0 * 0 = 1 and the result is +1.
    const float3& p0 = quad.vertices[0].position;
    const float3& p1 = quad.vertices[1].position;
    const float3& p3 = quad.vertices[3].position;
    const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
    const double e3[3] = {double(p3.x) - p0.x, double(p3.y) - p0.y, double(p3.z) - p0.z};
    const int a = (axis + 1) % 3;
    const int b = (axis + 2) % 3;
    const double n = e1[a] * e3[b] - e1[b] * e3[a];
    return n > 0 ? 1 : n < 0 ? -1 : 0;
}

} // namespace

TEST(GroupOfQuads, SimplifyKeepsOppositeFacesOfOnePlaneApart) {
    std::mt19937 random(11);
    for (int pair = 0; pair < 3; ++pair) {
        const FacePlane* faces[2] = {&PLANES[2 * pair], &PLANES[2 * pair + 1]};
        const int axisN = faces[0]->axisN;
        // The direction of each face is measured from a sample quad. The two must be nonzero and
        // different, because the output is later sorted into sides by this value alone.
        int facing[2];
        for (int f = 0; f < 2; ++f) {
            facing[f] = windingAlong(cellQuad(*faces[f], 0, 0), axisN);
            ASSERT_NE(facing[f], 0);
        }
        ASSERT_NE(facing[0], facing[1]);
        for (int k : {1, 2, 5, 8}) {
            for (int trial = 0; trial < 3; ++trial) {
                SCOPED_TRACE(std::string(faces[0]->name) + "/" + faces[1]->name + " k=" + std::to_string(k) +
                             " trial " + std::to_string(trial));
                // The first trial is a full double-sided wall; the others leave random holes in
                // each side, so the two sides have columns of different heights.
                std::vector<bool> cells[2] = {std::vector<bool>(k * k), std::vector<bool>(k * k)};
                std::vector<BasicQuad> input[2];
                std::vector<BasicQuad> all;
                for (int f = 0; f < 2; ++f) {
                    for (int u = 0; u < k; ++u) {
                        for (int v = 0; v < k; ++v) {
                            cells[f][u * k + v] = trial == 0 || random() % 3 != 0;
                            if (cells[f][u * k + v]) {
                                input[f].push_back(cellQuadOnSharedPlane(*faces[f], u, v));
                                // Both sides go into one list, which is then shuffled, so quads of
                                // opposite faces lie mixed in the group.
                                all.push_back(input[f].back());
                            }
                        }
                    }
                }
                std::shuffle(all.begin(), all.end(), random);
                GroupOfQuads group(nullptr);
                fill(group, all);
                for (bool secondDirection : {false, true}) {
                    SCOPED_TRACE(secondDirection ? "second direction" : "first direction");
                    simplifyLogged(group, secondDirection);
                    std::vector<BasicQuad> output[2];
                    for (const BasicQuad& quad : contents(group)) {
                        const int way = windingAlong(quad, axisN);
                        ASSERT_NE(way, 0) << "a quad without area";
                        // Splits the result by side, and each side is then checked against its own
                        // cells. A quad joined across the sides would leave its cells uncovered on
                        // one of them.
                        output[way == facing[0] ? 0 : 1].push_back(quad);
                    }
                    for (int f = 0; f < 2; ++f) {
                        SCOPED_TRACE(faces[f]->name);
                        expectSameCover(*faces[f], k, cells[f], input[f], output[f]);
                    }
                }
                if (trial == 0) {
                    // A full wall ends as one quad per side, never as one for both.
                    EXPECT_EQ(group.getNbQuads(), 2u);
                }
            }
        }
    }
}

TEST(GroupOfQuads, MergeTwoPreviousQuadsKeepsOppositeFacesApart) {
    // A face and its opposite on the same cell of one plane, in both orders, whichever face the
    // builder names.
    for (int pair = 0; pair < 3; ++pair) {
        const FacePlane& first = PLANES[2 * pair];
        const FacePlane& second = PLANES[2 * pair + 1];
        const BasicQuad a = cellQuadOnSharedPlane(first, 0, 0);
        const BasicQuad b = cellQuadOnSharedPlane(second, 0, 0);
        for (bool reversed : {false, true}) {
            // Both quads have the same four corner points, so matching positions alone would not
            // tell them apart. Naming either face must leave the pair unjoined, in its order and
            // byte for byte.
            for (Cube3D::FaceId face : {first.face, second.face}) {
                SCOPED_TRACE(std::string(reversed ? second.name : first.name) + " then " +
                             (reversed ? first.name : second.name) + ", merging as " + PLANES[face].name);
                GroupOfQuads group(nullptr);
                fill(group, {reversed ? b : a, reversed ? a : b});
                group.mergeTwoPreviousQuadsIfPossible(face);
                ASSERT_EQ(group.getNbQuads(), 2u);
                EXPECT_EQ(0, std::memcmp(group.getData(0), reversed ? &b : &a, sizeof(BasicQuad)));
                EXPECT_EQ(0, std::memcmp(group.getData(1), reversed ? &a : &b, sizeof(BasicQuad)));
            }
        }
    }
}

TEST(GroupOfQuads, SimplifyPassLinesAreDebugAndTheSummaryStays) {
    // The player's PIPSPIRE_LOG would win over the level set here.
    const char* chosen = std::getenv("PIPSPIRE_LOG");
    // Copied because unsetenv() may invalidate the text that getenv() returned. Afterwards the
    // pointer serves only to tell whether the variable was set.
    const std::string saved = chosen != nullptr ? chosen : "";
    unsetenv("PIPSPIRE_LOG");
    const Utils::LogLevel previous = Utils::getLogLevel();
    for (const Utils::LogLevel level : {Utils::LogLevel::INFO, Utils::LogLevel::DEBUG}) {
        Utils::setLogLevel(level);
        GroupOfQuads group(nullptr);
        fill(group, {topQuad(0, 1, 0, 1, 1), topQuad(0, 1, 1, 2, 2)});
        const SimplifyLog log = simplifyLogged(group, false);
        // At DEBUG the log has the 15 lines of two passes, at INFO none, while the removed and
        // pass counts are read at both levels.
        EXPECT_EQ(log.stages.size(), level == Utils::LogLevel::DEBUG ? 15u : 0u);
        EXPECT_EQ(log.removed, 1);
        EXPECT_EQ(log.passes, 2);
    }
    // The level and the variable belong to the whole process, so they are put back for later
    // tests. The checks above are EXPECT and do not return early, so a failed one cannot skip
    // this.
    Utils::setLogLevel(previous);
    if (chosen != nullptr) {
        setenv("PIPSPIRE_LOG", saved.c_str(), 1);
    }
}
