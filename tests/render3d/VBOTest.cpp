/*
 * Uploads vertex arrays through VBO and ImprovedVBO and checks the result in the driver: buffer
 * sizes, index contents, drawn pixels and the GL state left behind. ImprovedVBO splits its input
 * into parts small enough for 16-bit indices and can turn quads into indexed triangles, whereas a
 * plain VBO draws its vertices as they come. The two forms expect different windings, so the
 * drawing tests keep back-face culling on and look at which shapes survive. A context must be open
 * before a buffer is made, and buffer bindings are undone after each fixture test.
 */
#include "VBO.h"
#include "BasicQuad.h"
#include "GLWindow.h"
#include "ImprovedVBO.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Meshes3D::BasicVertex;

// The members set here are 3 position, 2 texture, 4 colour and 3 normal floats: 12 floats or 48
// bytes, the vertex size used in the buffer size checks.
BasicVertex vertex(float x, float y, float z, float r = 1, float g = 1, float b = 1, float a = 1) {
    BasicVertex v;
    float const position[3] = {x, y, z};
    float const texCoord[2] = {0, 0};
    float const color[4] = {r, g, b, a};
    v.copyVerticesFrom(position);
    v.copyTexCoordFrom(texCoord);
    v.copyColorFrom(color);
    v.normal = float3(0, 0, 1);
    return v;
}

GLint bufferSize(GLenum target, GLuint name) {
    // Stays -1 if the query fails, which no real size can equal. The buffer remains bound on
    // return; the fixture's TearDown unbinds it.
    GLint size = -1;
    glBindBuffer(target, name);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    return size;
}

class VBOTest : public testing::Test {
protected:
    void SetUp() override {
        GLWindow::open();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no buffers are
        // attempted without support.
        ASSERT_TRUE(VBO::isSupported());
    }
    void TearDown() override {
        // A buffer left bound would make later vertex pointers count as offsets into it instead of
        // memory addresses.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // A unit projection over the whole window, nothing but vertex colours.
    static void prepareFlatDrawing() {
        glViewport(0, 0, GLWindow::SIZE, GLWindow::SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(VBOTest, SeventyThousandQuadsMakeFiveIndexedBuffers) {
    std::vector<BasicVertex> vertices(280000, vertex(0, 0, 0));
    ImprovedVBO vbo(280000, vertices.data(), true);
    ASSERT_EQ(vbo.getVBOs().size(), 5u);
    // A 16-bit index reaches 0 to 65535, so a part holds at most 65536 vertices, which is also a
    // whole number of quads. Four full parts take 262144 of the 280000 vertices and leave 17856.
    int const expected[5] = {65536, 65536, 65536, 65536, 17856};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        VBO const* part = vbo.getVBOs()[i];
        EXPECT_EQ(part->getNbVertices(), expected[i]);
        // Four vertices become six indices, a factor of 3 / 2: 65536 vertices give 98304 indices,
        // and 17856 give 26784.
        EXPECT_EQ(part->getNbIndices(), expected[i] * 3 / 2);
        // What the driver holds, not only what the object remembers.
        EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, part->getVertexBufferName()), expected[i] * 48);
        ASSERT_NE(part->getIndexBufferName(), -1);
        EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(part->getIndexBufferName())),
                  expected[i] * 3 / 2 * 2);
    }
}

TEST_F(VBOTest, TrianglesSplitAtTheLastSixteenBitIndex) {
    std::vector<BasicVertex> vertices(100000, vertex(1, 2, 3));
    testing::internal::CaptureStdout();
    ImprovedVBO vbo(100000, vertices.data(), false);
    std::string const log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(vbo.getVBOs().size(), 2u);
    // 65535 divides by 3 where 65536 does not, so no triangle is cut in two at the border between
    // parts. The rest is 100000 - 65535 = 34465.
    EXPECT_EQ(vbo.getVBOs()[0]->getNbVertices(), 65535);
    EXPECT_EQ(vbo.getVBOs()[1]->getNbVertices(), 34465);
    for (VBO const* part : vbo.getVBOs()) {
        // Triangles are uploaded without an index buffer, and -1 stands for its absence in both
        // the name and the count.
        EXPECT_EQ(part->getIndexBufferName(), -1);
        EXPECT_EQ(part->getNbIndices(), -1);
        EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, part->getVertexBufferName()), part->getNbVertices() * 48);
    }
    EXPECT_EQ(
        log,
        "Building VBO with 65535 vertices and -1 indices\nBuilding VBO with 34465 vertices and -1 indices\n");
}

TEST_F(VBOTest, QuadIndicesReverseEachQuadIntoTwoTriangles) {
    // A quad 0 1 2 3 becomes triangles 0 2 1 and 0 3 2, which run the opposite way round. The
    // second quad is the same pattern plus 4.
    std::vector<unsigned short> const expected = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    EXPECT_EQ(ImprovedVBO::makeQuadIndices(8), expected);

    std::vector<BasicVertex> vertices(8, vertex(0, 0, 0));
    ImprovedVBO vbo(8, vertices.data(), true);
    ASSERT_EQ(vbo.getVBOs().size(), 1u);
    // Filled with a value that is not expected, so a read that fails cannot pass.
    std::vector<unsigned short> uploaded(12, 999);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(vbo.getVBOs()[0]->getIndexBufferName()));
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 12 * sizeof(unsigned short), uploaded.data());
    EXPECT_EQ(uploaded, expected);
}

TEST_F(VBOTest, CentreIsTheMeanOfAllPositions) {
    std::vector<BasicVertex> vertices = {vertex(0, 0, 0),   vertex(4, 0, 0), vertex(4, 8, 0),
                                         vertex(0, 8, -12), vertex(2, 2, 2), vertex(2, 2, 4)};
    ImprovedVBO vbo(6, vertices.data(), false);
    // The sums are 12, 20 and -6 over six vertices. The middle of the bounding box would be (2, 4,
    // -4), so the data tells a true mean from a box centre.
    EXPECT_EQ(vbo.getCenter(), (CoreUtils::BasicVector<3, float>(2, 20.0f / 6, -1)));
    // Same x and y as the centre, so the distance is just the z difference, 9 - (-1) = 10.
    vbo.computeDistanceToCamera(CoreUtils::BasicVector<3, float>(2, 20.0f / 6, 9));
    EXPECT_FLOAT_EQ(vbo.getDistanceToCamera(), 10.0f);
}

TEST_F(VBOTest, CounterClockwiseQuadsFaceTheViewerOnceIndexed) {
    prepareFlatDrawing();
    // Left: counter-clockwise as seen, drawn. Right: clockwise, culled.
    std::vector<BasicVertex> quads = {
        vertex(-0.9f, -0.5f, 0, 1, 0, 0), vertex(-0.1f, -0.5f, 0, 1, 0, 0), vertex(-0.1f, 0.5f, 0, 1, 0, 0),
        vertex(-0.9f, 0.5f, 0, 1, 0, 0),  vertex(0.1f, -0.5f, 0, 0, 1, 0),  vertex(0.1f, 0.5f, 0, 0, 1, 0),
        vertex(0.9f, 0.5f, 0, 0, 1, 0),   vertex(0.9f, -0.5f, 0, 0, 1, 0),
    };
    // Indexing reverses the winding, so the left quad reaches OpenGL as clockwise triangles. It
    // survives culling only if the draw treats clockwise as the front.
    ImprovedVBO vbo(8, quads.data(), true);
    vbo.draw();
    // The winding in force before the draw is back afterwards, whichever it was.
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CCW);
    // Repeated with the other winding, because a draw that simply set GL_CCW at the end would pass
    // the first check.
    glFrontFace(GL_CW);
    vbo.draw();
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CW);
    // Back to the OpenGL default, which later tests in this context rely on.
    glFrontFace(GL_CCW);
    EXPECT_EQ(GLWindow::pixel(64, 128), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(GLWindow::pixel(192, 128), (std::array<int, 4>{0, 0, 0, 255}));
    // An array left enabled would be read by the next draw call, possibly from memory that is
    // gone.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(VBOTest, PlainBuffersDrawTrianglesOrQuadsWithTheirOwnWinding) {
    prepareFlatDrawing();
    // Clockwise as seen: the front of plain triangles.
    std::vector<BasicVertex> triangle = {vertex(-0.9f, -0.9f, 0, 0, 0, 1), vertex(-0.9f, 0.9f, 0, 0, 0, 1),
                                         vertex(-0.1f, -0.9f, 0, 0, 0, 1)};
    // Only the first buffer's construction is captured, so the log compared at the end holds a
    // single line.
    testing::internal::CaptureStdout();
    VBO triangles(triangle.data(), 3, false);
    std::string const log = testing::internal::GetCapturedStdout();
    triangles.draw();
    // Counter-clockwise as seen: the front of plain quads.
    std::vector<BasicVertex> quad = {vertex(0.1f, -0.5f, 0, 1, 1, 0), vertex(0.9f, -0.5f, 0, 1, 1, 0),
                                     vertex(0.9f, 0.5f, 0, 1, 1, 0), vertex(0.1f, 0.5f, 0, 1, 1, 0)};
    VBO quads(quad.data(), 4, true);
    quads.draw();
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CCW);
    EXPECT_EQ(GLWindow::pixel(30, 60), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(GLWindow::pixel(192, 128), (std::array<int, 4>{255, 255, 0, 255}));
    EXPECT_EQ(log, "Building VBO with 3 vertices and -1 indices\n");
}

TEST_F(VBOTest, DeletingABufferReleasesItsDriverObjects) {
    std::vector<BasicVertex> vertices(4, vertex(0, 0, 0));
    auto* vbo = new ImprovedVBO(4, vertices.data(), true);
    // The names are read while the object lives; after the delete they are the only way to ask the
    // driver about its buffers.
    GLuint const vertexName = vbo->getVBOs()[0]->getVertexBufferName();
    GLuint const indexName = static_cast<GLuint>(vbo->getVBOs()[0]->getIndexBufferName());
    EXPECT_TRUE(glIsBuffer(vertexName));
    EXPECT_TRUE(glIsBuffer(indexName));
    delete vbo;
    EXPECT_FALSE(glIsBuffer(vertexName));
    EXPECT_FALSE(glIsBuffer(indexName));
}

TEST(VBODeathTest, IndexedBufferWithoutIndicesIsRefused) {
    // A fresh process for the child: a forked copy of a process with a GL context dies in the
    // driver's exit handlers instead of with the assertion's status.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BasicVertex const vertices[3] = {};
    // The index count says 3 but the pointer is null, so the constructor must end the process with
    // status 1 instead of reading indices.
    EXPECT_EXIT(VBO(vertices, 3, nullptr, 3), testing::ExitedWithCode(1), "");
}

} // namespace
