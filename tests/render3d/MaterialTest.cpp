/*
 * Makes materials from picture files or a plain colour, binds them with setAsCurrentMaterial(),
 * and reads the texel back from the driver. Textures are shared through Texture::m_database, keyed
 * by path or colour, with the tint added for a shadowed picture. A texture lives as long as some
 * material uses it. The shadow colour is static and takes effect when a texture is made, so the
 * tests set it before creating the material, and the fixture resets it around each test.
 */
#include "Material.h"
#include "EngineError.h"
#include "GLWindow.h"
#include "TempFolder.h"
#include "Texture.h"
#include "TextureReal.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Colour = CoreUtils::BasicVector<4, unsigned char>;

GLint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

// The first texel of the bound texture's largest level, as the driver holds it.
std::array<int, 4> boundTexel() {
    // Asks the driver for the size and reserves four bytes per texel. Rows of RGBA bytes are
    // multiples of four long, so the default pack alignment adds no padding. A texture with an
    // image must be bound, as the first four bytes are read.
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

class MaterialTest : public testing::Test {
protected:
    void SetUp() override {
        GLWindow::open();
        // One picture is fully opaque and the other has alpha 128, which is what
        // containsTransparency() has to tell apart.
        m_folder.writeSolidPng("data/opaque.png", 4, 4, {200, 100, 50, 255});
        m_folder.writeSolidPng("data/glass.png", 4, 4, {40, 80, 160, 128});
        Material::setShadowedColor(Colour(127, 127, 127, 255));
    }
    void TearDown() override {
        Material::setShadowedColor(Colour(127, 127, 127, 255));
        // Materials local to a test body are gone by now, so an entry left here is a texture that
        // was not released.
        EXPECT_TRUE(Texture::m_database.empty()) << "every material released its textures";
    }

    TempFolder m_folder;
};

TEST_F(MaterialTest, FileMaterialWithoutShadowBindsItsOwnTexture) {
    // Capturing spans both blocks because the unloading message appears only when a material is
    // destroyed at the end of its block.
    testing::internal::CaptureStdout();
    {
        Material material("data/opaque.png", false);
        EXPECT_FALSE(material.containsTransparency());
        material.setAsCurrentMaterial(false);
        EXPECT_EQ(boundTexture(),
                  static_cast<GLint>(Texture::m_database.at("data/opaque.png")->getTextureId()));
        EXPECT_EQ(boundTexel(), (std::array<int, 4>{200, 100, 50, 255}));
        // Without a shadow only the plain texture is registered.
        EXPECT_EQ(Texture::m_database.size(), 1u);
    }
    {
        Material glass("data/glass.png", false);
        EXPECT_TRUE(glass.containsTransparency());
    }
    std::string const log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Loading material: data/opaque.png - \n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unloading material \n"), std::string::npos) << log;
}

TEST_F(MaterialTest, ShadowedTextureHoldsTheTintedPixels) {
    Material::setShadowedColor(Colour(128, 64, 255, 255));
    Material material("data/opaque.png", true);
    // True selects the tinted texture and false the plain one; both exist side by side from
    // construction on.
    material.setAsCurrentMaterial(true);
    std::array<int, 4> const shadowed = boundTexel();
    // Factors 128/255, 64/255 and 1 on (200, 100, 50): the decoder's rounding may differ by one.
    EXPECT_NEAR(shadowed[0], 100, 1);
    EXPECT_NEAR(shadowed[1], 25, 1);
    EXPECT_EQ(shadowed[2], 50);
    EXPECT_EQ(shadowed[3], 255);
    material.setAsCurrentMaterial(false);
    EXPECT_EQ(boundTexel(), (std::array<int, 4>{200, 100, 50, 255}));
    EXPECT_EQ(Texture::m_database.size(), 2u);
    // The tinted copy has its own key, the path followed by the shadow factors, so one picture can
    // be held under several tints.
    EXPECT_EQ(Texture::m_database.count("data/opaque.png/ MODIFIED COLOR: " +
                                        Material::getShadowedColorAsFloats().toStr()),
              1u);
}

TEST_F(MaterialTest, ColourMaterialMakesPlainAndShadowedColourTextures) {
    Material::setShadowedColor(Colour(128, 128, 64, 255));
    Material material;
    testing::internal::CaptureStdout();
    material.loadTextureFromMaterialColor(true);
    std::string const log = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can only match at the start, so this checks that the log
    // begins with the text.
    EXPECT_EQ(log.rfind("Loading material  with color: (0,0,204,255)\n", 0), 0u) << log;
    EXPECT_FALSE(material.containsTransparency());
    material.setAsCurrentMaterial(false);
    EXPECT_EQ(boundTexel(), (std::array<int, 4>{0, 0, 204, 255}));
    material.setAsCurrentMaterial(true);
    // Blue 204 scaled by 64/255 and truncated.
    EXPECT_EQ(boundTexel(), (std::array<int, 4>{0, 0, 51, 255}));
}

// The engine starts with shadow factors of exactly one half, which no colour can set again, so
// this runs in a fresh process of its own.
TEST(MaterialDefaults, DefaultColourMaterialIsBlueWithAHalfShadow) {
    // No byte divided by 255 gives one half: 127 gives about 0.498 and 128 about 0.502.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Blue 204 halved is 102, so exactly these two colours must be registered. The child reports
    // through its exit status, 3 for a mismatch, and _Exit skips the exit handlers and static
    // destructors.
    EXPECT_EXIT(
        {
            GLWindow::open();
            Material material;
            material.loadTextureFromMaterialColor(true);
            bool const made = Texture::m_database.count(Texture::registryKey(Colour(0, 0, 204, 255))) == 1 &&
                              Texture::m_database.count(Texture::registryKey(Colour(0, 0, 102, 255))) == 1 &&
                              Texture::m_database.size() == 2;
            std::_Exit(made ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MaterialTest, ShadowedColourSurvivesTheRoundTripForEveryValue) {
    // The colour is stored as float factors, so a conversion back that cut 0.9999 steps down would
    // lose one. Green and alpha run through other values than red and blue, which exposes most
    // mixed-up channels.
    for (int value = 0; value < 256; ++value) {
        auto const v = static_cast<unsigned char>(value);
        Colour const c(v, static_cast<unsigned char>(255 - value), v, static_cast<unsigned char>(value / 2));
        Material::setShadowedColor(c);
        ASSERT_EQ(Material::getShadowedColor(), c) << value;
    }
}

TEST_F(MaterialTest, MaterialsOfOneFileShareTheTextureButNotTheirIdentity) {
    // Held by pointer so that each material can be destroyed at a chosen moment.
    auto first = std::make_unique<Material>("data/glass.png", false);
    auto second = std::make_unique<Material>("data/glass.png", false);
    EXPECT_NE(first->getMaterialId(), second->getMaterialId());
    first->setAsCurrentMaterial(false);
    GLint const name = boundTexture();
    second->setAsCurrentMaterial(false);
    EXPECT_EQ(boundTexture(), name);
    EXPECT_EQ(Texture::m_database.size(), 1u);
    first.reset();
    // The second material still uses the texture, so it must survive the first; only the last
    // release deletes the GL name.
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(name)));
    second.reset();
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(name)));
}

TEST_F(MaterialTest, ShadowFactorsApplyOnlyToTexturesMadeAfterwards) {
    // Factors (1, 0, 0) turn (200, 100, 50) into (200, 0, 0), and the later (0, 1, 0) give (0,
    // 100, 0). The tint is part of the key, so the second material does not pick up the first
    // one's shadowed texture.
    Material::setShadowedColor(Colour(255, 0, 0, 255));
    Material before("data/opaque.png", true);
    Material::setShadowedColor(Colour(0, 255, 0, 255));
    Material after("data/opaque.png", true);
    before.setAsCurrentMaterial(true);
    EXPECT_EQ(boundTexel(), (std::array<int, 4>{200, 0, 0, 255}));
    after.setAsCurrentMaterial(true);
    EXPECT_EQ(boundTexel(), (std::array<int, 4>{0, 100, 0, 255}));
}

TEST_F(MaterialTest, AMissingPictureIsFatal) {
    try {
        Material material("data/nowhere.png", false);
        // Reached only if the constructor returns normally.
        ADD_FAILURE() << "a missing picture must raise the engine's fatal error";
    } catch (EngineError const& error) {
        // The message must name the path that was tried, with "./" in front of the one given.
        EXPECT_NE(error.getFullText().find("Could not open ./data/nowhere.png"), std::string::npos)
            << error.getFullText();
    }
    Utils::resetIndentation();
}

TEST(MaterialDeathTest, BindingWhatIsNotThereIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Material().setAsCurrentMaterial(false), testing::ExitedWithCode(1), "");
    // This material was loaded without a shadow, so asking for its shadowed texture must end the
    // process with status 1.
    EXPECT_EXIT(
        {
            GLWindow::open();
            TempFolder folder;
            folder.writeSolidPng("plain.png", 2, 2, {1, 2, 3, 255});
            Material material("plain.png", false);
            material.setAsCurrentMaterial(true);
        },
        testing::ExitedWithCode(1), "");
}

} // namespace
