// The block ray cast: a table of rays through a small grid (along the axes, through edges and
// corners, along grid planes, from inside and on faces, missing), then random rays checked against
// a fine walk along the ray.
#include "BlockRayCast.h"
#include "Cube3D.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <tuple>

using Meshes3D::BlockRayCast;
using Meshes3D::Cube3D;
using Vec3 = CoreUtils::BasicVector<3, float>;
using Cell = std::tuple<int, int, int>;

namespace {

// The set is captured by value, so the returned function stays valid after the caller's set is
// gone.
BlockRayCast::IsFilled filledAt(const std::set<Cell>& cells) {
    return [cells](int x, int y, int z) { return cells.count(Cell{x, y, z}) != 0; };
}

} // namespace

TEST(BlockRayCast, TableOfRays) {
    // A diagonal ray covers root2 units of length for each unit along two axes, and root3 along
    // three: from 0.5 to the plane at 2 is 1.5 * root2.
    const float root2 = std::sqrt(2.0f);
    const float root3 = std::sqrt(3.0f);
    const struct {
        const char* name;
        // An origin on a grid plane belongs to the cell the ray heads into: from x = 2 going to -x
        // it starts in cell 1, going to +x in cell 2. On an axis where the ray does not move, it
        // belongs to the cell above, so y = 1 is cell 1.
        Vec3 origin;
        // Any length will do, since distances are in world units: (0, 0, 8) still gives 3.5. A
        // zero direction tests only the origin's cell, and a NaN finds nothing even when that cell
        // is filled.
        Vec3 direction;
        // The limit is inclusive: a face 2.5 away is found with 2.5 and missed with 2.4. An
        // infinite limit finds nothing, even with a block straight ahead.
        float maxDistance;
        std::set<Cell> filled;
        // When false, the cell, face and distance of the row are only fillers and are not
        // compared.
        bool found;
        Cell cell;
        // The side the ray enters by, so a ray along +x reports the left face. When it crosses
        // several planes at once, x goes before y and y before z: (1, 1, 1) through a corner
        // reports left, and (0, -1, -1) through an edge reports top. A start inside a filled cell
        // has no entry side and gives NO_FACE.
        int face;
        float distance;
    } cases[] = {
        {"along +x",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(1, 0, 0),
         10,
         {{3, 0, 0}},
         true,
         {3, 0, 0},
         Cube3D::FACE_LEFT,
         2.5f},
        {"along -x",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(-1, 0, 0),
         10,
         {{-3, 0, 0}},
         true,
         {-3, 0, 0},
         Cube3D::FACE_RIGHT,
         2.5f},
        {"along +y",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(0, 1, 0),
         10,
         {{0, 2, 0}},
         true,
         {0, 2, 0},
         Cube3D::FACE_BOTTOM,
         1.5f},
        {"down -y onto a floor",
         Vec3(0.5f, 10.0f, 0.5f),
         Vec3(0, -1, 0),
         20,
         {{0, 2, 0}, {0, 1, 0}},
         true,
         {0, 2, 0},
         Cube3D::FACE_TOP,
         7.0f},
        {"along +z",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(0, 0, 1),
         10,
         {{0, 0, 4}},
         true,
         {0, 0, 4},
         Cube3D::FACE_BACK,
         3.5f},
        {"along -z",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(0, 0, -1),
         10,
         {{0, 0, -1}},
         true,
         {0, 0, -1},
         Cube3D::FACE_FRONT,
         0.5f},
        {"a long direction counts world units",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(0, 0, 8),
         10,
         {{0, 0, 4}},
         true,
         {0, 0, 4},
         Cube3D::FACE_BACK,
         3.5f},
        {"through an edge, not the cells it touches",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(1, 1, 0),
         10,
         {{1, 0, 0}, {0, 1, 0}, {2, 2, 0}},
         true,
         {2, 2, 0},
         Cube3D::FACE_LEFT,
         1.5f * root2},
        {"through an edge going down",
         Vec3(0.5f, 2.5f, 0.5f),
         Vec3(0, -1, -1),
         10,
         {{0, 1, 0}, {0, 2, -1}, {0, 1, -1}},
         true,
         {0, 1, -1},
         Cube3D::FACE_TOP,
         0.5f * root2},
        {"through a corner",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(1, 1, 1),
         10,
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}},
         true,
         {1, 1, 1},
         Cube3D::FACE_LEFT,
         0.5f * root3},
        {"along a grid plane lies in the cells above it",
         Vec3(0.5f, 1.0f, 0.5f),
         Vec3(1, 0, 0),
         10,
         {{2, 0, 0}, {3, 1, 0}},
         true,
         {3, 1, 0},
         Cube3D::FACE_LEFT,
         2.5f},
        {"along a grid line",
         Vec3(0.0f, 1.0f, 0.5f),
         Vec3(0, 0, -1),
         10,
         {{-1, 1, -2}, {0, 0, -2}, {0, 1, -3}},
         true,
         {0, 1, -3},
         Cube3D::FACE_FRONT,
         2.5f},
        {"from inside a filled cell",
         Vec3(2.25f, 0.5f, 0.75f),
         Vec3(1, 0, 0),
         10,
         {{2, 0, 0}, {3, 0, 0}},
         true,
         {2, 0, 0},
         BlockRayCast::NO_FACE,
         0.0f},
        {"from a face into its cell",
         Vec3(2.0f, 0.5f, 0.5f),
         Vec3(-1, 0, 0),
         10,
         {{1, 0, 0}, {2, 0, 0}},
         true,
         {1, 0, 0},
         Cube3D::FACE_RIGHT,
         0.0f},
        {"from a face away from its cell",
         Vec3(2.0f, 0.5f, 0.5f),
         Vec3(1, 0, 0),
         10,
         {{1, 0, 0}, {4, 0, 0}},
         true,
         {4, 0, 0},
         Cube3D::FACE_LEFT,
         2.0f},
        {"exactly at the farthest distance",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(1, 0, 0),
         2.5f,
         {{3, 0, 0}},
         true,
         {3, 0, 0},
         Cube3D::FACE_LEFT,
         2.5f},
        {"just beyond the farthest distance",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(1, 0, 0),
         2.4f,
         {{3, 0, 0}},
         false,
         {},
         0,
         0},
        {"missing everything",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(1, 0.25f, 0),
         50,
         {{0, 3, 0}, {-2, 0, 0}},
         false,
         {},
         0,
         0},
        {"no direction, empty cell", Vec3(0.5f, 0.5f, 0.5f), Vec3(0, 0, 0), 10, {{1, 0, 0}}, false, {}, 0, 0},
        {"no direction, filled cell",
         Vec3(1.5f, 0.5f, 0.5f),
         Vec3(0, 0, 0),
         10,
         {{1, 0, 0}},
         true,
         {1, 0, 0},
         BlockRayCast::NO_FACE,
         0.0f},
        {"a NaN direction", Vec3(0.5f, 0.5f, 0.5f), Vec3(NAN, 0, 0), 10, {{0, 0, 0}}, false, {}, 0, 0},
        {"an infinite distance",
         Vec3(0.5f, 0.5f, 0.5f),
         Vec3(1, 0, 0),
         INFINITY,
         {{3, 0, 0}},
         false,
         {},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockRayCast::Hit hit =
            BlockRayCast::cast(c.origin, c.direction, c.maxDistance, filledAt(c.filled));
        // ASSERT leaves the whole test, so the rows after a wrong found are not run; the trace
        // names the row that failed.
        ASSERT_EQ(hit.found, c.found);
        if (!c.found) {
            continue;
        }
        EXPECT_EQ(Cell(hit.cell[0], hit.cell[1], hit.cell[2]), c.cell);
        EXPECT_EQ(hit.face, c.face);
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
    }
}

// Compares cast() with a slow search that needs no plane crossings or tie rules, so the two are
// unlikely to share a mistake.
TEST(BlockRayCast, RandomRaysFindWhatAFineWalkFinds) {
    std::mt19937 random(31);
    std::uniform_real_distribution<float> inBox(-4.0f, 4.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::set<Cell> filled;
    for (int i = 0; i < 60; ++i) {
        // floor and not a plain cast, which would round towards zero and put -0.5 in cell 0
        // instead of -1. Cells run from -4 to 3 on each axis, and repeats drop out, so there may
        // be fewer than 60.
        filled.insert(Cell{static_cast<int>(std::floor(inBox(random))),
                           static_cast<int>(std::floor(inBox(random))),
                           static_cast<int>(std::floor(inBox(random)))});
    }
    const auto isFilled = filledAt(filled);
    int hits = 0;
    for (int ray = 0; ray < 300; ++ray) {
        const Vec3 origin(inBox(random), inBox(random), inBox(random));
        Vec3 direction(unit(random), unit(random), unit(random));
        const float length = std::sqrt(direction.x() * direction.x() + direction.y() * direction.y() +
                                       direction.z() * direction.z());
        // With length 1, t in the walk below is a distance in world units and can be compared with
        // hit.distance.
        direction = Vec3(direction.x() / length, direction.y() / length, direction.z() / length);
        const float maxDistance = 12.0f;
        const BlockRayCast::Hit hit = BlockRayCast::cast(origin, direction, maxDistance, isFilled);
        // The walk: small steps along the ray, each landing in a cell.
        bool walkFound = false;
        Cell walkCell;
        float walkDistance = 0;
        // A cell no ray here can reach, so the first step always differs from it and the origin's
        // own cell is tested.
        Cell previous{INT32_MIN, 0, 0};
        // 120000 steps of 1e-4 make 12, the same as maxDistance; the two have to change together.
        // t is worked out from the step number because adding 1e-4 each time would pile up
        // rounding errors.
        for (int step = 0; step <= 120000; ++step) {
            const float t = static_cast<float>(step) * 1e-4f;
            const Cell cell{static_cast<int>(std::floor(origin.x() + t * direction.x())),
                            static_cast<int>(std::floor(origin.y() + t * direction.y())),
                            static_cast<int>(std::floor(origin.z() + t * direction.z()))};
            // Many steps in a row land in the same cell, and the set needs to be searched only
            // once for each cell entered.
            if (cell == previous) {
                continue;
            }
            previous = cell;
            if (filled.count(cell) != 0) {
                walkFound = true;
                walkCell = cell;
                walkDistance = t;
                break;
            }
        }
        ASSERT_EQ(hit.found, walkFound) << "ray " << ray;
        if (!hit.found) {
            continue;
        }
        ++hits;
        EXPECT_EQ(Cell(hit.cell[0], hit.cell[1], hit.cell[2]), walkCell) << "ray " << ray;
        // The walk notices a cell up to one step, 1e-4, after the ray enters it; the rest of the
        // margin is for rounding.
        EXPECT_NEAR(hit.distance, walkDistance, 2e-4f) << "ray " << ray;
        if (hit.face == BlockRayCast::NO_FACE) {
            EXPECT_EQ(hit.distance, 0.0f);
            continue;
        }
        // The entry point lies on the plane of the face reported.
        const float entry[3] = {origin.x() + hit.distance * direction.x(),
                                origin.y() + hit.distance * direction.y(),
                                origin.z() + hit.distance * direction.z()};
        // Relies on the order of the face ids: top and bottom first (y), then front and back (z),
        // then left and right (x).
        const int axis = hit.face <= Cube3D::FACE_BOTTOM ? 1 : hit.face <= Cube3D::FACE_BACK ? 2 : 0;
        // Top, front and right lie on the far side of their cell, one above its number. Cell -3
        // entered through its right face has that plane at x = -2.
        const bool high =
            hit.face == Cube3D::FACE_TOP || hit.face == Cube3D::FACE_FRONT || hit.face == Cube3D::FACE_RIGHT;
        EXPECT_NEAR(entry[axis], hit.cell[axis] + (high ? 1.0f : 0.0f), 1e-4f) << "ray " << ray;
    }
    // Rays that miss skip the cell, distance and face checks, so without enough hits the test
    // could pass having compared very little.
    EXPECT_GT(hits, 50) << "the grid should stop a fair share of the rays";
}
