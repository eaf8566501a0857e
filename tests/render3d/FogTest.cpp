/*
 * Checks that fog settings arrive in the fixed-function GL state, read back with glGet calls, and
 * that an extension is found only as a whole word in a space-separated list. Fog state lives in
 * the context that the tests share, so the fixture switches fog off after each of its tests. The
 * table of extension names needs no context, while the driver check does.
 */
#include "Fog.h"
#include "GLExtension.h"
#include "GLWindow.h"

#include <gtest/gtest.h>

namespace {

class FogTest : public testing::Test {
protected:
    void SetUp() override { GLWindow::open(); }
    void TearDown() override { Fog::setFogEnable(false); }
};

TEST_F(FogTest, InitSetsLinearWhiteFogOverTheUnitRange) {
    Fog::init();
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_LINEAR);
    EXPECT_EQ(Fog::getMinDistance(), 0.0f);
    EXPECT_EQ(Fog::getMaxDistance(), 1.0f);
    float color[4];
    glGetFloatv(GL_FOG_COLOR, color);
    // Colour bytes are scaled by 256, not 255, so full white arrives as 255/256 and never quite
    // reaches 1.
    EXPECT_EQ(color[0], 255.0f / 256.0f);
    EXPECT_EQ(color[3], 255.0f / 256.0f);
}

TEST_F(FogTest, DistancesAndColourGoToOpenGL) {
    Fog::setRange(15, 250);
    EXPECT_EQ(Fog::getMinDistance(), 15.0f);
    EXPECT_EQ(Fog::getMaxDistance(), 250.0f);
    Fog::setMaxDistance(90);
    EXPECT_EQ(Fog::getMaxDistance(), 90.0f);

    Fog::setFogColor(CoreUtils::BasicVector<4, unsigned char>(255, 128, 0, 64));
    float color[4];
    glGetFloatv(GL_FOG_COLOR, color);
    // Division by 256 is exact in a float (128 gives 0.5, 64 gives 0.25), so these comparisons
    // need no tolerance.
    EXPECT_EQ(color[0], 0.99609375f);
    EXPECT_EQ(color[1], 0.5f);
    EXPECT_EQ(color[2], 0.0f);
    EXPECT_EQ(color[3], 0.25f);

    Fog::setFogEnable(true);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    Fog::setFogEnable(false);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(Fog::isVolumetricFog());
}

TEST(FogDeathTest, VolumetricCoordinatesAreRefused) {
    // A fresh process for the child: a forked copy of a process with a GL context dies in the
    // driver's exit handlers instead of with the assertion's status.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CoreUtils::BasicVector<3, float> const points[1] = {CoreUtils::BasicVector<3, float>(1, 2, 3)};
    // The call must end the process with status 1 instead of returning coordinates.
    EXPECT_EXIT(Fog::getVolumetricFogCoordinates(1, points), testing::ExitedWithCode(1), "");
}

TEST(GLExtensionNames, AreMatchedAsWholeWords) {
    struct Case {
        char const* name;
        char const* extensions;
        bool supported;
    };
    // A plain substring search would fail the first row, where the name is only the start of a
    // longer one. A name that itself holds a space is refused even though the text occurs in the
    // list, and a null on either side gives false.
    Case const cases[] = {
        {"GL_EXT_fog", "GL_EXT_fog_coord", false},
        {"GL_EXT_fog_coord", "GL_EXT_fog_coord", true},
        {"GL_A", "GL_A GL_B GL_C", true},
        {"GL_B", "GL_A GL_B GL_C", true},
        {"GL_C", "GL_A GL_B GL_C", true},
        {"GL_C", "GL_A GL_B GL_C ", true},
        // The first occurrence is inside a longer name; the search goes on to the real one.
        {"GL_B", "XGL_B GL_B_2 GL_B", true},
        {"GL_B", "XGL_B GL_B_2", false},
        {"", "GL_A GL_B", false},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"GL_A", "", false},
        {"GL_A", nullptr, false},
        {nullptr, "GL_A", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.name ? c.name : "(null)") << " in " << (c.extensions ? c.extensions : "(null)"));
        EXPECT_EQ(GLExtension::isNameInExtensionString(c.name, c.extensions), c.supported);
    }
}

TEST_F(FogTest, TheRealDriverAdvertisesWhatTheSceneNeeds) {
    EXPECT_TRUE(GLExtension::isExtensionSupported("GL_ARB_vertex_buffer_object"));
    EXPECT_TRUE(GLExtension::isExtensionSupported("GL_EXT_multi_draw_arrays"));
    // This is the beginning of the supported GL_ARB_vertex_buffer_object, so it repeats the
    // whole-word rule on the driver's own list.
    EXPECT_FALSE(GLExtension::isExtensionSupported("GL_ARB_vertex_buffer"));
    EXPECT_FALSE(GLExtension::isExtensionSupported("GL_NO_SUCH_extension"));
}

} // namespace
