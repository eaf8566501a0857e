/*
 * Checks the triangle list that Sphere3D::getBasicVertices builds for a sphere cut into n rows of
 * n cells. A cell is two triangles, six vertices, and cell (i, j) starts at vertex 6 * (i * n +
 * j), with rows running from the pole at +z to the one at -z. The tests get their arrays through
 * makeSphere and rely on that order to pick out poles, edges and the seam.
 */
#include "Sphere3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using Meshes3D::BasicVertex;
using Meshes3D::Sphere3D;

namespace {

// Takes over the array, which is released with delete[] when the test ends; the vertex count comes
// back through the pointer.
std::unique_ptr<BasicVertex[]> makeSphere(int divisions, float radius, int* count) {
    return std::unique_ptr<BasicVertex[]>(Sphere3D::getBasicVertices(divisions, radius, count));
}

// x and y get a tolerance because the sine of a rounded pi is a tiny number and not 0, whereas z
// at a pole must be exactly the radius or its negative.
void expectAt(const BasicVertex& vertex, float x, float y, float z) {
    EXPECT_NEAR(vertex.position.x, x, 1e-6f);
    EXPECT_NEAR(vertex.position.y, y, 1e-6f);
    EXPECT_EQ(vertex.position.z, z);
}

} // namespace

TEST(Sphere3D, FourDivisionsStartAtTheNorthPoleAndCloseOnTheSouthPole) {
    int count = -1;
    auto vertices = makeSphere(4, 1.0f, &count);
    ASSERT_EQ(count, 96);
    // These are the first vertices of the four cells in the top row, six apart.
    for (int first : {0, 6, 12, 18}) {
        SCOPED_TRACE(first);
        expectAt(vertices[first], 0, 0, 1);
    }
    // Last row of cells: Q(j) and Q(j') are the south pole.
    for (int cell = 12; cell < 16; ++cell) {
        // In each cell, vertices 2, 3 and 5 lie on the lower edge, which in the last row has
        // shrunk to the pole.
        for (int k : {2, 3, 5}) {
            expectAt(vertices[6 * cell + k], 0, 0, -1);
        }
    }
}

TEST(Sphere3D, OneDivisionIsASingleDegenerateCell) {
    int count = -1;
    auto vertices = makeSphere(1, 2.0f, &count);
    ASSERT_EQ(count, 6);
    // With one row, the upper edge (0, 1, 4) is the north pole and the lower edge (2, 3, 5) the
    // south pole, so both triangles have no area.
    for (int k : {0, 1, 4}) {
        expectAt(vertices[k], 0, 0, 2);
    }
    for (int k : {2, 3, 5}) {
        expectAt(vertices[k], 0, 0, -2);
    }
}

TEST(Sphere3D, VerticesLieOnTheSphereWithOutwardNormalsWhiteAndClockwise) {
    const float radius = 3.0f;
    int count = 0;
    auto vertices = makeSphere(12, radius, &count);
    ASSERT_EQ(count, 6 * 12 * 12);
    int checkedTriangles = 0;
    for (int i = 0; i < count; ++i) {
        const BasicVertex& v = vertices[i];
        EXPECT_NEAR(std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y +
                              v.position.z * v.position.z),
                    radius, 1e-5f);
        // The normal is the position itself, so its length is the radius, 3 here, and not 1.
        EXPECT_EQ(v.normal.x, v.position.x);
        EXPECT_EQ(v.normal.y, v.position.y);
        EXPECT_EQ(v.normal.z, v.position.z);
        EXPECT_EQ(v.color.x, 1.0f);
        EXPECT_EQ(v.color.y, 1.0f);
        EXPECT_EQ(v.color.z, 1.0f);
        EXPECT_EQ(v.color.w, 1.0f);
    }
    for (int t = 0; t < count; t += 3) {
        const float3& a = vertices[t].position;
        const float3& b = vertices[t + 1].position;
        const float3& c = vertices[t + 2].position;
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        // The cross product of two edges; its length is twice the triangle's area, and its
        // direction tells the winding.
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float area = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (area < 1e-4f) {
            continue; // the triangles touching a pole collapse
        }
        // The sum of the corners points from the centre out through the triangle, so a negative
        // product means that the counter-clockwise normal points inwards.
        const float outward = nx * (a.x + b.x + c.x) + ny * (a.y + b.y + c.y) + nz * (a.z + b.z + c.z);
        EXPECT_LT(outward, 0.0f) << "triangle " << t / 3 << " must wind clockwise seen from outside";
        ++checkedTriangles;
    }
    // Keeps the skipping above from hollowing out the test: of 864 / 3 = 288 triangles, more than
    // 144 must really be checked.
    EXPECT_GT(checkedTriangles, count / 3 / 2);
}

TEST(Sphere3D, NoDivisionsGiveAnEmptyArray) {
    for (int divisions : {0, -3}) {
        // Starts at -1, so the 0 expected below must have been written by the call.
        int count = -1;
        auto vertices = makeSphere(divisions, 1.0f, &count);
        EXPECT_EQ(count, 0) << divisions;
    }
}

TEST(Sphere3D, TextureCoordinatesAreLongitudeAndLatitudeWithTheSeamClosedAtOne) {
    const int n = 8;
    int count = 0;
    auto vertices = makeSphere(n, 2.0f, &count);
    ASSERT_EQ(count, 6 * n * n);
    const double pi = 3.14159265358979;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const BasicVertex* cell = &vertices[6 * (i * n + j)];
            for (int k = 0; k < 6; ++k) {
                SCOPED_TRACE(testing::Message() << "cell " << i << "," << j << " vertex " << k);
                const float3& p = cell[k].position;
                const float u = cell[k].texCoord[0];
                const float v = cell[k].texCoord[1];
                // Latitude from the pole: 0 at (0, 0, r), 1 at (0, 0, -r).
                EXPECT_NEAR(v, std::acos(std::max(-1.0, std::min(1.0, p.z / 2.0))) / pi, 1e-5);
                const bool pole = std::fabs(std::fabs(p.z) - 2.0f) < 1e-6f;
                if (pole) {
                    // All longitudes meet at a pole, so there is none to compare with. With 8
                    // columns, column 2 expects 2.5 / 8 = 0.3125.
                    EXPECT_FLOAT_EQ(u, (j + 0.5f) / n) << "a pole takes its cell's middle";
                    continue;
                }
                // Longitude: u = phi / 2 pi, inside the cell's own column, so the last column ends
                // at 1 and not 0.
                double longitude = std::atan2(p.y, p.x) / (2 * pi);
                // atan2 answers from -pi to pi, so the second half of the turn comes out negative:
                // -0.25 becomes 0.75.
                if (longitude < 0) {
                    longitude += 1;
                }
                // Vertices 1, 4 and 5 lie on the cell's right edge, at column j + 1; the others
                // lie at column j.
                const bool rightSide = k == 1 || k == 4 || k == 5;
                if (rightSide && j == n - 1) {
                    // The seam's position is that of longitude 0, so atan2 cannot give the
                    // expected 1 here, and u is compared with 1 directly.
                    EXPECT_EQ(u, 1.0f);
                } else {
                    EXPECT_NEAR(u, longitude, 1e-5);
                }
                EXPECT_FLOAT_EQ(u, (rightSide ? j + 1.0f : static_cast<float>(j)) / n);
            }
        }
    }
}
