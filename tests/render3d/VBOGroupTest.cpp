/*
 * Draws groups of textured vertex buffers and checks how opaque and half-transparent entries are
 * sorted, blended and logged. The fixture writes small PNG files into a temporary working
 * directory and loads them as materials, whose alpha decides on which side of a group an entry
 * lands. Drawing tests insert squares in the wrong order on purpose, call prepareView(), draw, and
 * read the centre pixel, whose blended colour reveals the order used. A GL context must be open
 * before materials or buffers are created, and the log level is shared by the whole process.
 */
#include "VBOGroup.h"
#include "BasicQuad.h"
#include "GLWindow.h"
#include "Material.h"
#include "TempFolder.h"
#include "Utils.h"
#include "VBOWithTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Meshes3D::BasicQuad;
using Meshes3D::BasicVertex;
using Vec3 = CoreUtils::BasicVector<3, float>;

// A white square facing +z at depth z, counter-clockwise as seen from the origin looking
// down -z, with texture coordinates over the whole picture.
BasicQuad square(float z, float half = 1.0f) {
    BasicQuad quad;
    float const corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; ++i) {
        BasicVertex& v = quad.vertices[i];
        float const position[3] = {corners[i][0], corners[i][1], z};
        // The sign of a corner picks the texture edge, so the picture covers the square once
        // whatever its size. This needs half to be positive.
        float const texCoord[2] = {corners[i][0] > 0 ? 1.0f : 0.0f, corners[i][1] > 0 ? 1.0f : 0.0f};
        float const white[4] = {1, 1, 1, 1};
        v.copyVerticesFrom(position);
        v.copyTexCoordFrom(texCoord);
        v.copyColorFrom(white);
        v.normal = float3(0, 0, 1);
    }
    return quad;
}

class VBOGroupTest : public testing::Test {
protected:
    void SetUp() override {
        GLWindow::open();
        // Alpha 128 makes red and blue transparent entries, while 255 makes grey an opaque one.
        // The files must exist before the materials below load them.
        m_folder.writeSolidPng("red.png", 2, 2, {255, 0, 0, 128});
        m_folder.writeSolidPng("blue.png", 2, 2, {0, 0, 255, 128});
        m_folder.writeSolidPng("grey.png", 2, 2, {100, 100, 100, 255});
        testing::internal::CaptureStdout();
        m_red = std::make_unique<Material>("red.png", false);
        m_blue = std::make_unique<Material>("blue.png", false);
        m_grey = std::make_unique<Material>("grey.png", false);
        m_log = testing::internal::GetCapturedStdout();
    }

    // Perspective from the origin down -z, textures on, no depth test, black background.
    static void prepareView() {
        glViewport(0, 0, GLWindow::SIZE, GLWindow::SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Left, right, bottom and top equal the near distance, so at depth d the view reaches from
        // -d to d. A square of half size 5 at depth 10 and one of 25 at depth 50 both fill the
        // middle half of the window and overlap exactly.
        glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // With no depth test, whatever is drawn last ends up on top, so the pixels show the
        // drawing order alone.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Declared before the materials, so it is destroyed after them and the directory outlives
    // their use.
    TempFolder m_folder;
    std::unique_ptr<Material> m_red;
    std::unique_ptr<Material> m_blue;
    std::unique_ptr<Material> m_grey;
    std::string m_log;
};

TEST_F(VBOGroupTest, OpaqueAndTransparentEntriesAreKeptApart) {
    std::vector<BasicQuad> quads = {square(-1), square(-2), square(-3)};
    std::vector<BasicVertex> triangles(6, quads[0].vertices[0]);
    VBOGroup group;
    testing::internal::CaptureStdout();
    // For quads the count is in quads, for plain vertices it is in vertices: 3 quads give 12
    // vertices, then come 6 loose ones and 1 quad with 4.
    group.insert(m_grey.get(), 3, quads.data());
    group.insert(m_red.get(), 6, triangles.data());
    group.insert(m_blue.get(), 1, quads.data());
    std::string const log = testing::internal::GetCapturedStdout();
    // This counts the opaque entry only; the two transparent ones are in their own list.
    EXPECT_EQ(group.getNbVBOs(), 1);
    EXPECT_EQ(group.getTransparentVBOs().size(), 2u);
    EXPECT_EQ(group.getVertexCount(), 12 + 6 + 4);
    EXPECT_NE(log.find("VBOGroup: added VBO from quads\n"), std::string::npos) << log;
    EXPECT_NE(log.find("VBOGroup: added VBO from vertices\n"), std::string::npos) << log;
    EXPECT_EQ(group.get3DPosFrom2D(CoreUtils::BasicVector<2, int>(10, 10)), Vec3(0, 0, 0));
}

TEST_F(VBOGroupTest, BufferLinesAreForTracingOnly) {
    // A world of chunks builds hundreds of buffers: their lines show at DEBUG, not at INFO.
    std::vector<BasicQuad> quads = {square(-1)};
    struct Case {
        Utils::LogLevel level;
        bool logged;
    } const cases[] = {{Utils::LogLevel::INFO, false}, {Utils::LogLevel::DEBUG, true}};
    for (Case const& c : cases) {
        Utils::setLogLevel(c.level);
        // The group is also destroyed while stdout is captured, so the log covers its whole life.
        testing::internal::CaptureStdout();
        {
            VBOGroup group;
            group.insert(m_grey.get(), 1, quads.data());
        }
        std::string const log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("VBOGroup: added VBO from quads\n") != std::string::npos, c.logged) << log;
        EXPECT_EQ(log.find("Building VBO with 4 vertices and 6 indices\n") != std::string::npos, c.logged)
            << log;
    }
    // Back to DEBUG, because the setting outlasts this test and others expect the buffer lines in
    // their logs.
    Utils::setLogLevel(Utils::LogLevel::DEBUG);
}

TEST_F(VBOGroupTest, TransparentEntriesBlendFromFarToNear) {
    // Inserted near first: only sorting can draw the far red square before the near blue one.
    std::vector<BasicQuad> nearBlue = {square(-10, 5)};
    std::vector<BasicQuad> farRed = {square(-50, 25)};
    VBOGroup group;
    testing::internal::CaptureStdout();
    group.insert(m_blue.get(), 1, nearBlue.data());
    group.insert(m_red.get(), 1, farRed.data());
    testing::internal::GetCapturedStdout();
    prepareView();
    group.draw(Vec3(0, 0, 0), false);
    std::array<int, 4> const centre = GLWindow::pixel(128, 128);
    // Red first then blue over it: red is halved again by the blue layer and blue is half.
    EXPECT_NEAR(centre[0], 64, 2);
    // The wrong order would swap the two values: about 128 red and 64 blue.
    EXPECT_EQ(centre[1], 0);
    EXPECT_NEAR(centre[2], 128, 2);
    ASSERT_EQ(group.getTransparentVBOs().size(), 2u);
    // Drawing sorts the stored list itself, so afterwards index 0 is the farthest entry: the red
    // square centred at z = -50, 50 away from the origin.
    EXPECT_EQ(group.getTransparentVBOs()[0]->getMaterial(), m_red.get());
    EXPECT_FLOAT_EQ(group.getTransparentVBOs()[0]->getDistanceToCamera(), 50.0f);
    EXPECT_FLOAT_EQ(group.getTransparentVBOs()[1]->getDistanceToCamera(), 10.0f);

    // From behind both squares the order turns round (they face away, so cull nothing).
    glDisable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the position used for sorting moves; the view matrix stays. From z = -100 blue is 90
    // away and red 50, so blue now comes first.
    group.draw(Vec3(0, 0, -100), false);
    EXPECT_EQ(group.getTransparentVBOs()[0]->getMaterial(), m_blue.get());
}

TEST_F(VBOGroupTest, OpaqueEntriesAreDrawnBeforeTransparentOnes) {
    std::vector<BasicQuad> nearRed = {square(-10, 5)};
    std::vector<BasicQuad> farGrey = {square(-50, 25)};
    VBOGroup group;
    testing::internal::CaptureStdout();
    group.insert(m_red.get(), 1, nearRed.data());
    group.insert(m_grey.get(), 1, farGrey.data());
    testing::internal::GetCapturedStdout();
    prepareView();
    // Were red drawn first, the opaque grey would cover it and leave 100, 100, 100. In the right
    // order red is 128 + 50 = 178 and the other channels keep half of the grey, 50.
    group.draw(Vec3(0, 0, 0), false);
    std::array<int, 4> const centre = GLWindow::pixel(128, 128);
    // Grey 100 under half red.
    EXPECT_NEAR(centre[0], 178, 2);
    EXPECT_NEAR(centre[1], 50, 2);
    EXPECT_NEAR(centre[2], 50, 2);
}

TEST_F(VBOGroupTest, BunchesSortTransparentEntriesAcrossGroups) {
    std::vector<BasicQuad> nearBlue = {square(-10, 5)};
    std::vector<BasicQuad> farRed = {square(-50, 25)};
    VBOGroup first;
    VBOGroup second;
    testing::internal::CaptureStdout();
    first.insert(m_blue.get(), 1, nearBlue.data());
    second.insert(m_red.get(), 1, farRed.data());
    testing::internal::GetCapturedStdout();
    prepareView();
    // Drawing the groups one after the other would put blue under red. The expected colours match
    // those of the single-group test, so sorting has to span both groups.
    VBOGroup::drawBunchOfVBOGroups(Vec3(0, 0, 0), {&first, &second});
    std::array<int, 4> const centre = GLWindow::pixel(128, 128);
    EXPECT_NEAR(centre[0], 64, 2);
    EXPECT_NEAR(centre[2], 128, 2);
}

TEST_F(VBOGroupTest, EqualDistancesAreNotOrdered) {
    std::vector<BasicQuad> a = {square(-10)};
    std::vector<BasicQuad> b = {square(10)};
    testing::internal::CaptureStdout();
    VBOWithTexture left(1, a.data(), m_red.get());
    VBOWithTexture right(1, b.data(), m_blue.get());
    testing::internal::GetCapturedStdout();
    left.computeDistanceToCamera(Vec3(0, 0, 0));
    right.computeDistanceToCamera(Vec3(0, 0, 0));
    // The centres at z = -10 and z = 10 are both 10 from the origin. A comparison fit for sorting
    // must then answer false both ways.
    EXPECT_FALSE(VBOGroup::compareDistFarToNear(&left, &right));
    EXPECT_FALSE(VBOGroup::compareDistFarToNear(&right, &left));
    // Only the right entry is measured again: from z = -1 it is 11 away, while the left one keeps
    // its stored 10.
    right.computeDistanceToCamera(Vec3(0, 0, -1));
    EXPECT_TRUE(VBOGroup::compareDistFarToNear(&right, &left));
    EXPECT_FALSE(VBOGroup::compareDistFarToNear(&left, &right));
}

TEST(VBOGroupDeathTest, EmptyInputIsRefused) {
    // The threadsafe style starts the test program afresh for the child process instead of
    // continuing in a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VBOGroup group;
    // The cast selects the quad overload, which a bare nullptr could not do. The second case below
    // has a real array but a count of 0.
    EXPECT_EXIT(group.insert(nullptr, 1, static_cast<BasicQuad const*>(nullptr)), testing::ExitedWithCode(1),
                "");
    BasicVertex const vertices[3] = {};
    EXPECT_EXIT(group.insert(nullptr, 0, vertices), testing::ExitedWithCode(1), "");
}

} // namespace
