/*
 * Checks how Texture handles share TextureReal objects through the static maps Texture::m_database
 * and Texture::m_counter, and what an upload leaves in OpenGL. The fixture writes a small PNG, the
 * tests build textures from it or from plain colours, and captureLog collects the engine's log
 * lines for comparison with the expected text. Pixels and parameters are read back from the GL
 * texture itself. Both maps outlive a single test, so a test has to release its handles before
 * TearDown finds the maps empty. The last test starts this same executable again as a child
 * process, because the driver version it needs is set through the environment.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <GL/gl.h>

#include "EngineError.h"
#include "GlFixture.h"
#include "Image.h"
#include "Support.h"
#include "Texture.h"
#include "TextureReal.h"
#include "Utils.h"

using CoreUtils::BasicVector;
using Colour = BasicVector<4, unsigned char>;
using Factor = BasicVector<4, float>;
using testsupport::captureLog;
using testsupport::occurrences;

const std::string CORRUPT_PICTURE = testsupport::uniqueFileName("texture_test_corrupt");

namespace {

// A 4 x 4 picture whose pixel i is (40 i, 255 - 10 i, 7, 255).
const std::string PICTURE_FILE = testsupport::uniqueFileName("texture_test_picture");
// Points into PICTURE_FILE, so it must be defined after it: objects in one source file are
// initialised in order of definition. The string is const and lives until the process exits, which
// keeps the pointer valid.
const char* const PICTURE = PICTURE_FILE.c_str();

std::vector<unsigned char> picturePixels() {
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 16; ++i) {
        // Red starts again after six pixels so that it fits in a byte: pixel 5 has 200, pixel 6
        // has 0 again. Green falls from 255 to 105 without repeating, so it still tells all 16
        // pixels apart.
        rgba.push_back(static_cast<unsigned char>(40 * (i % 6)));
        rgba.push_back(static_cast<unsigned char>(255 - 10 * i));
        rgba.push_back(7);
        rgba.push_back(255);
    }
    return rgba;
}

// Width and height must be those of the texture's level 0: glGetTexImage writes the whole level
// and knows nothing of the vector's length. The texture stays bound to GL_TEXTURE_2D afterwards.
std::vector<unsigned char> textureLevel0(const TextureReal* texture, int width, int height) {
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture->getTextureId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

int textureParameter(const TextureReal* texture, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture->getTextureId());
    // OpenGL leaves the output untouched when a query fails, so the zero keeps the result defined.
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// Gives a test a fresh picture file and guards the shared registry on both sides. A fatal failure
// in SetUp makes googletest skip the test body, so a test never starts on entries left by an
// earlier one. A handle that a test forgets to delete shows up in TearDown.
class TextureTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        writePng(PICTURE, 4, 4, picturePixels());
        ASSERT_TRUE(Texture::m_database.empty());
    }
    void TearDown() override {
        std::remove(PICTURE);
        EXPECT_TRUE(Texture::m_database.empty());
        EXPECT_TRUE(Texture::m_counter.empty());
    }
};

} // namespace

TEST_F(TextureTest, SharedFileTexturesAreLoadedOnceAndUnloadedWithTheLastHandle) {
    Texture* first = nullptr;
    Texture* second = nullptr;
    const std::string loading = captureLog([&] {
        first = new Texture(PICTURE, nullptr, true);
        // The second handle must add nothing to the log: the text expected below holds one load,
        // and the image is unloaded again once it has been uploaded.
        second = new Texture(PICTURE, nullptr, true);
    });
    EXPECT_EQ(loading, std::string("Loading texture: ") + PICTURE + " (shared)\n  Loading image: " + PICTURE +
                           "\n  Unloading image\n");
    ASSERT_EQ(first->getTextureReal(), second->getTextureReal());
    EXPECT_EQ(Texture::m_database.size(), 1u);
    // The map is keyed by a non-const pointer, hence the cast. Two handles on one TextureReal give
    // a count of 2.
    EXPECT_EQ(Texture::m_counter[const_cast<TextureReal*>(first->getTextureReal())], 2);
    // The GL name is copied now because the TextureReal is gone after the last handle, while the
    // name can still be asked about.
    const unsigned int name = first->getTextureReal()->getTextureId();
    EXPECT_TRUE(isTexture(name));

    // Deletion goes in two steps: the first brings the count down to one and must be silent, and
    // the second frees the GL texture and logs it.
    EXPECT_EQ(captureLog([&] { delete first; }), "");
    EXPECT_TRUE(isTexture(name));
    EXPECT_EQ(captureLog([&] { delete second; }),
              std::string("Unloading texture: ") + PICTURE + " (shared)\n");
    EXPECT_FALSE(isTexture(name));
}

TEST_F(TextureTest, ATintedFileIsASeparateEntryHoldingTintedPixels) {
    const Factor half(0.5f, 0.5f, 0.5f, 1.0f);
    {
        Texture plain(PICTURE, nullptr, true);
        Texture tinted(PICTURE, &half, true);
        ASSERT_NE(plain.getTextureReal(), tinted.getTextureReal());
        ASSERT_EQ(Texture::m_database.size(), 2u);
        // A tinted file is keyed by its path followed by the factor written out as text, so the
        // same picture with another tint gets an entry of its own. The plain file is keyed by the
        // path alone.
        const std::string key =
            std::string(PICTURE) + "/ MODIFIED COLOR: BasicVector<4,?(sizeof=4)> (0.5;0.5;0.5;1;)";
        // This must be fatal and come before the lookup: operator[] would insert a null entry for
        // an absent key, and TearDown would then report that instead.
        ASSERT_EQ(Texture::m_database.count(key), 1u);
        EXPECT_EQ(Texture::m_database[key], tinted.getTextureReal());
        EXPECT_EQ(Texture::m_database[PICTURE], plain.getTextureReal());

        const std::vector<unsigned char> source = picturePixels();
        const std::vector<unsigned char> plainPixels = textureLevel0(plain.getTextureReal(), 4, 4);
        const std::vector<unsigned char> tintedPixels = textureLevel0(tinted.getTextureReal(), 4, 4);
        EXPECT_EQ(plainPixels, source);
        for (size_t i = 0; i < source.size(); ++i) {
            // Tinting rounds down, as integer division does: green 255 becomes 127 and 245 becomes
            // 122. Every fourth byte is alpha, whose factor is 1, so it stays 255.
            const int expected = i % 4 == 3 ? source[i] : source[i] / 2;
            EXPECT_EQ(tintedPixels[i], expected) << "byte " << i;
        }
    }
}

TEST_F(TextureTest, SharedColourTexturesAreKeyedByTheirRawBytes) {
    Texture* red = nullptr;
    Texture* red2 = nullptr;
    Texture* translucent = nullptr;
    const std::string loading = captureLog([&] {
        red = new Texture(Colour(255, 0, 0, 255), true);
        red2 = new Texture(Colour(255, 0, 0, 255), true);
        // Differs from the red pair by one step of alpha, which is enough for a separate entry and
        // for counting as transparent.
        translucent = new Texture(Colour(255, 0, 0, 254), true);
    });
    EXPECT_EQ(red->getTextureReal(), red2->getTextureReal());
    EXPECT_NE(red->getTextureReal(), translucent->getTextureReal());
    EXPECT_EQ(occurrences(loading, "Loading texture with color: (255,0,0,255) (shared)\n"), 1);
    EXPECT_EQ(occurrences(loading, "Loading texture with color: (255,0,0,254) (shared)\n"), 1);
    // Joined piece by piece because the key contains zero bytes: a string built from one literal
    // would end at the first of them.
    const std::string key = std::string("2;\xFF,") + '\0' + "," + '\0' + ",\xFF";
    ASSERT_EQ(Texture::m_database.count(key), 1u);
    EXPECT_EQ(Texture::m_database[key], red->getTextureReal());
    EXPECT_FALSE(red->containsTransparency());
    EXPECT_TRUE(translucent->containsTransparency());

    const std::vector<unsigned char> pixels = textureLevel0(translucent->getTextureReal(), 16, 16);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    // The last byte of the 16 x 16 picture, index 1023, is the alpha of its last pixel.
    EXPECT_EQ(pixels[16 * 16 * 4 - 1], 254);

    const std::string unloading = captureLog([&] {
        delete red;
        delete red2;
        delete translucent;
    });
    // Three handles but two lines: deleting the first red handle logs nothing, since the second
    // still holds the texture.
    EXPECT_EQ(unloading, "Unloading texture: <not a file (modified)> (shared)\n"
                         "Unloading texture: <not a file (modified)> (shared)\n");
}

TEST_F(TextureTest, UnsharedTexturesStayOutOfTheRegistry) {
    const Factor factor(1.0f, 0.5f, 0.25f, 1.0f);
    // The three textures are destroyed at the end of the lambda, while output is still being
    // captured, so their unloading lines are in the log too.
    std::string log = captureLog([&] {
        Texture own(PICTURE, nullptr, false);
        Texture tinted(PICTURE, &factor, false);
        Texture colour(Colour(1, 2, 3, 4), false);
        EXPECT_TRUE(Texture::m_database.empty());
        EXPECT_TRUE(colour.containsTransparency());
    });
    const std::string p = PICTURE;
    EXPECT_EQ(occurrences(log, "Loading texture: " + p + ") (unshared)\n"), 1);
    EXPECT_EQ(occurrences(log, "Loading texture: " + p +
                                   "(BasicVector<4,?(sizeof=4)> (1;0.5;0.25;1;)) (unshared)\n"),
              1);
    EXPECT_EQ(occurrences(log, "Loading texture (unshared) with color: (1,2,3,4)\n"), 1);
    EXPECT_EQ(occurrences(log, "Unloading texture: " + p + "(unshared)\n"), 2);
    EXPECT_EQ(occurrences(log, "Unloading texture: <not a file (modified)>(unshared)\n"), 1);
    // The loading lines of the pictures stand one level deeper.
    EXPECT_EQ(occurrences(log, "  Loading image: " + p + "\n"), 2);
}

TEST_F(TextureTest, ReleasingATextureTheRegistryDoesNotHoldDeletesNothing) {
    const std::vector<unsigned char> pixels = picturePixels();
    TextureReal loose(4, 4, pixels.data(), true, false, false, false);
    EXPECT_EQ(captureLog([&] { Texture::unGetTexture(&loose); }), "");
    EXPECT_TRUE(isTexture(loose.getTextureId()));
    EXPECT_TRUE(Texture::m_database.empty());
    // Any count the call left under this pointer has to go, since TearDown expects m_counter to be
    // empty. The texture itself is a local object and is destroyed at the end of the test.
    Texture::m_counter.erase(&loose);
}

TEST_F(TextureTest, AMissingOrCorruptFileRaisesAndLeavesTheRegistryAndLogLevelAsTheyWere) {
    for (bool shared : {true, false}) {
        // The exception passes through captureLog, whose destructor ends the capture on the way
        // out; otherwise the next capture could not start.
        try {
            captureLog([&] { Texture missing("no_such_texture.png", nullptr, shared); });
            ADD_FAILURE() << "no error raised";
        } catch (const EngineError& error) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix and lets the rest of the message vary.
            EXPECT_EQ(error.getMessage().rfind("Could not open ./no_such_texture.png", 0), 0u)
                << error.getMessage();
        }
        EXPECT_EQ(Utils::getLogIndentation(), 0);
    }
    // The PNG signature and two more bytes: the file opens and looks like a PNG, but ends inside
    // the length field of its first chunk.
    testsupport::writeBytes(CORRUPT_PICTURE, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
    EXPECT_THROW(captureLog([&] { Texture corrupt(CORRUPT_PICTURE.c_str(), nullptr, true); }), EngineError);
    EXPECT_EQ(Utils::getLogIndentation(), 0);
    std::remove(CORRUPT_PICTURE.c_str());
}

TEST_F(TextureTest, UploadChoosesWrappingAndFilteringAndKeepsLabels) {
    struct Case {
        bool clamp, mipmap;
        int wrap, minFilter;
    } cases[] = {
        {false, false, GL_REPEAT, GL_LINEAR},
        {true, false, GL_CLAMP_TO_EDGE, GL_LINEAR},
        {false, true, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR},
        {true, true, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR},
    };
    const std::vector<unsigned char> pixels = picturePixels();
    for (const Case& c : cases) {
        // The last two arguments are the clamp and mipmap choices under test. Level 0 must equal
        // the source pixels in all four cases, as mipmaps only add smaller levels.
        TextureReal texture(4, 4, pixels.data(), true, false, c.clamp, c.mipmap);
        EXPECT_EQ(textureParameter(&texture, GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(textureParameter(&texture, GL_TEXTURE_WRAP_T), c.wrap);
        EXPECT_EQ(textureParameter(&texture, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(textureParameter(&texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(textureLevel0(&texture, 4, 4), pixels);
        EXPECT_EQ(texture.getTextureFilepath(), "");
    }
    {
        Image image(BasicVector<2, int>(2, 2), Colour(9, 9, 9, 100));
        const Factor factor(1, 1, 1, 1);
        EXPECT_EQ(TextureReal(image, &factor, false, false).getTextureFilepath(), "<not a file (standard)>");
        TextureReal fromImage(image, nullptr, false, false);
        EXPECT_EQ(fromImage.getTextureFilepath(), "<not a file (modified)>");
        // The image's alpha of 100 is what makes the texture transparent.
        EXPECT_TRUE(fromImage.containsTransparency());
        EXPECT_EQ(TextureReal(PICTURE, nullptr, false, false).getTextureFilepath(), PICTURE);
    }
}

// Run only in a child process whose driver reports version 1.4 (see the test below).
TEST_F(TextureTest, DISABLED_OldDriverGetsMipmapsOnEveryUpload) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Stops the test when it is run by hand with disabled tests enabled but without the version
    // override.
    ASSERT_EQ(std::string(version).rfind("1.4", 0), 0u) << version;
    const std::vector<unsigned char> pixels = picturePixels();
    std::unique_ptr<TextureReal> first, second;
    const std::string log = captureLog([&] {
        first = std::make_unique<TextureReal>(4, 4, pixels.data(), true, false, false, false);
        second = std::make_unique<TextureReal>(4, 4, pixels.data(), true, false, true, false);
    });
    // Both uploads ask for no mipmaps and differ in clamping, so one line from each shows that the
    // driver version alone decides.
    EXPECT_EQ(log, "Force use mipmap\nForce use mipmap\n");
    EXPECT_EQ(textureParameter(first.get(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(textureParameter(second.get(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
}

TEST_F(TextureTest, ADriverOlderThanTwoPointZeroForcesMipmaps) {
    const std::vector<unsigned char> pixels = picturePixels();
    EXPECT_EQ(captureLog([&] { TextureReal current(4, 4, pixels.data(), true, false, false, false); }), "");

    // The parent's process id is written into the path because /proc/self would mean the shell
    // that popen starts. The child builds its file names from its own id, so its TearDown leaves
    // the parent's picture alone.
    const std::string command = "MESA_GL_VERSION_OVERRIDE=1.4 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_also_run_disabled_tests "
                                "--gtest_filter=TextureTest.DISABLED_OldDriverGetsMipmapsOnEveryUpload 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char chunk[512];
    // Reads until the child closes its output; a child facing a full pipe would otherwise block
    // and pclose would wait for it.
    while (size_t n = std::fread(chunk, 1, sizeof chunk, child))
        output.append(chunk, n);
    const int status = pclose(child);
    EXPECT_EQ(status, 0) << output;
    // Exit status 0 is not enough: googletest also succeeds when the filter matches no test, for
    // instance after the disabled test is renamed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
