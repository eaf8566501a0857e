/*
 * Checks Image against the PngSuite files and against small pictures built in memory. The decoding
 * tests pair PNG files with reference samples from JSON files, and require EngineError for
 * corrupt, cut or oversized input. Other tests cover loading from two folders, failed writes, the
 * transparency flag, and the reduced, tinted and cut copies. Building and destroying an Image
 * writes log lines, so many tests run those steps inside captureLog, either to compare the text or
 * to keep it out of the output. An EngineError raised inside captureLog still reaches the catch
 * around it.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "EngineError.h"
#include "FileUtil.h"
#include "Image.h"
#include "Support.h"

using CoreUtils::BasicVector;
using Colour = BasicVector<4, unsigned char>;
using Vec2 = BasicVector<2, int>;
using testsupport::captureLog;
using testsupport::readBytes;

// Unique names keep test processes that run in parallel in the same folder from overwriting or
// deleting each other's pictures.
const std::string LOCAL_PICTURE = testsupport::uniqueFileName("image_test_local");
const std::string USER_PICTURE = testsupport::uniqueFileName("image_test_user");

namespace {

// Returns the names without ".png", so that one name can build both the picture path and the JSON
// path. Sorting is needed because readdir gives no fixed order. A missing folder gives an empty
// list, which the callers catch through their minimum counts.
std::vector<std::string> pngSuiteNames() {
    std::vector<std::string> names;
    DIR* dir = opendir((testsupport::pngSuiteDir() + "/png").c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png")
            names.push_back(name.substr(0, name.size() - 4));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Collects each run of digits and ignores brackets, commas and spaces, so nested arrays come out
// as one flat list: "[[12,0]]" gives 12, 0. Only unsigned integers are understood; "1.5" would
// give 1 and 5.
std::vector<int> readJsonNumbers(const std::string& path) {
    const std::vector<unsigned char> text = readBytes(path);
    std::vector<int> numbers;
    // -1 means no number is in progress, which keeps a real 0 apart from "nothing read". A number
    // is stored at the first character after it, so the last one relies on the closing bracket.
    int value = -1;
    for (unsigned char c : text) {
        if (std::isdigit(c)) {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (value >= 0) {
            numbers.push_back(value);
            value = -1;
        }
    }
    return numbers;
}

// The reference decode: the 8-bit reduction where one exists, 16-bit values brought down to 8 bits.
std::vector<int> expectedPixels(const std::string& name) {
    const std::string dir = testsupport::pngSuiteDir() + "/json/";
    std::vector<int> values = readJsonNumbers(dir + name + "_to8.json");
    if (values.empty())
        values = readJsonNumbers(dir + name + ".json");
    // One sample above 255 marks the whole list as 16-bit, and then every sample keeps only its
    // high byte: 65535 becomes 255 and 32895 becomes 128.
    if (std::any_of(values.begin(), values.end(), [](int v) { return v > 255; })) {
        for (int& v : values)
            v >>= 8;
    }
    return values;
}

std::unique_ptr<Image> decode(std::vector<unsigned char>& bytes) {
    return std::make_unique<Image>(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// Every pixel opaque grey, then the given alphas at the start of the block.
std::unique_ptr<Image> imageWithAlphas(int width, int height, const std::vector<unsigned char>& alphas) {
    // The colour fill makes the picture opaque, and writing alphas straight into the buffer
    // bypasses any update of the flag, so callers have to make a copy to see it recomputed. The
    // list must not hold more entries than the picture has pixels.
    auto image = std::make_unique<Image>(Vec2(width, height), Colour(90, 90, 90, 255));
    for (size_t i = 0; i < alphas.size(); ++i)
        image->getDataPixels()[i * 4 + 3] = alphas[i];
    return image;
}

} // namespace

TEST(ImageDecoding, EveryValidPngSuiteFileMatchesItsReference) {
    const std::vector<std::string> names = pngSuiteNames();
    ASSERT_GT(names.size(), 150u) << "PngSuite not found under " << testsupport::pngSuiteDir();
    int checked = 0;
    for (const std::string& name : names) {
        // A leading 'x' marks the deliberately corrupt files, which the next test handles.
        if (name[0] == 'x')
            continue;
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = readBytes(testsupport::pngSuiteDir() + "/png/" + name + ".png");
        std::unique_ptr<Image> image;
        captureLog([&] { image = decode(bytes); });
        const std::vector<int> expected = expectedPixels(name);
        // Must stop the test on a mismatch, since the loop below indexes the decoded pixels by the
        // size of the reference list.
        ASSERT_EQ(expected.size(), static_cast<size_t>(image->getWidth()) * image->getHeight() * 4);
        // Sixteen-bit samples may round either way when brought down to 8 bits.
        const int tolerance = name.substr(6, 2) == "16" ? 1 : 0;
        const unsigned char* pixels = image->getDataPixels();
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(expected[i] - pixels[i]));
        EXPECT_LE(worst, tolerance);
        ++checked;
    }
    // Counts the files really compared, so the test cannot pass by skipping too many of them.
    EXPECT_GT(checked, 150);
}

TEST(ImageDecoding, CorruptPngSuiteFilesAreRefusedWithTheDecoderReason) {
    int refused = 0;
    for (const std::string& name : pngSuiteNames()) {
        if (name[0] != 'x')
            continue;
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = readBytes(testsupport::pngSuiteDir() + "/png/" + name + ".png");
        try {
            std::unique_ptr<Image> image;
            captureLog([&] { image = decode(bytes); });
            // Only a checksum error over intact pixel data may be accepted, and then decoded exactly.
            ASSERT_EQ(name, "xcsn0g01");
            const std::vector<int> expected = expectedPixels(name);
            ASSERT_EQ(expected.size(), static_cast<size_t>(image->getWidth()) * image->getHeight() * 4);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image->getDataPixels()));
        } catch (const EngineError& error) {
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // size check below then demands that some reason follows the prefix.
            EXPECT_EQ(error.getMessage().rfind("Could not decode image buffer: ", 0), 0u)
                << error.getMessage();
            EXPECT_GT(error.getMessage().size(), std::string("Could not decode image buffer: ").size());
            ++refused;
        }
    }
    EXPECT_GE(refused, 13);
}

TEST(ImageDecoding, TruncatedEmptyAndGarbageBytesAreRefused) {
    std::vector<unsigned char> valid = readBytes(testsupport::pngSuiteDir() + "/png/basn6a08.png");
    ASSERT_GT(valid.size(), 100u);
    // The cuts fall at telling places: no bytes, part of the signature, the whole 8-byte
    // signature, signature plus header chunk (8 + 25 = 33), half the file, and 30 bytes short,
    // which removes the 12-byte end chunk and part of what precedes it. The last entry has no PNG
    // signature at all.
    std::vector<std::vector<unsigned char>> broken = {
        {},
        {0x89, 'P', 'N', 'G'},
        std::vector<unsigned char>(valid.begin(), valid.begin() + 8),
        std::vector<unsigned char>(valid.begin(), valid.begin() + 33),
        std::vector<unsigned char>(valid.begin(), valid.begin() + valid.size() / 2),
        std::vector<unsigned char>(valid.begin(), valid.end() - 30),
        std::vector<unsigned char>(4096, 0xAB),
    };
    // A flipped byte in the middle of the compressed pixels breaks the chunk checksum.
    std::vector<unsigned char> flipped = valid;
    flipped[flipped.size() / 2] ^= 0x40;
    broken.push_back(flipped);
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_THROW(captureLog([&] { decode(broken[i]); }), EngineError);
    }
}

TEST(ImageDecoding, AHeaderClaimingAHugePictureIsRefusedBeforeAllocating) {
    std::vector<unsigned char> bytes = readBytes(testsupport::pngSuiteDir() + "/png/basn6a08.png");
    ASSERT_GT(bytes.size(), 33u);
    // A width of 2^20 with a correct header checksum: only the size limit stands in the way.
    bytes[16] = 0x00, bytes[17] = 0x10, bytes[18] = 0x00, bytes[19] = 0x00;
    // The checksum covers the 4-byte chunk type and the 13 header bytes, 17 from offset 12, and is
    // stored big-endian at offsets 29 to 32. Without this update the decoder could refuse the file
    // for its checksum and the size limit would go untested.
    const uLong crc = crc32(0L, bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    try {
        captureLog([&] { decode(bytes); });
        FAIL() << "no error raised";
    } catch (const EngineError& error) {
        // Looks for the word "limit" so that a refusal for another reason does not pass.
        EXPECT_NE(error.getMessage().find("limit"), std::string::npos) << error.getMessage();
    }
}

TEST(ImageFiles, LoadsFromTheWorkingDirectoryAndThePerUserFolderWithItsLogLines) {
    const std::vector<unsigned char> bytes = readBytes(testsupport::pngSuiteDir() + "/png/basn2c08.png");
    testsupport::writeBytes(LOCAL_PICTURE, bytes);
    // The Image is destroyed inside the lambda, which is why the unloading line belongs to the
    // expected log.
    std::string log = captureLog([&] {
        Image image(LOCAL_PICTURE.c_str(), false);
        EXPECT_EQ(image.getWidth(), 32);
        EXPECT_EQ(image.getHeight(), 32);
        EXPECT_FALSE(image.containsTransparency());
    });
    EXPECT_EQ(log, "Loading image: " + LOCAL_PICTURE + "\nUnloading image\n");
    std::remove(LOCAL_PICTURE.c_str());

    FileUtil::mkdir(FileUtil::APP_DATA_FOLDER, "");
    FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, USER_PICTURE.c_str(), bytes.data(),
                        static_cast<unsigned int>(bytes.size()));
    {
        // The file was written only to the per-user folder, so this load succeeds only if the
        // second argument selects that folder.
        Image image(USER_PICTURE.c_str(), true);
        EXPECT_EQ(image.getPixel(0, 0), Colour(255, 255, 255, 255));
    }
    FileUtil::deleteFile(FileUtil::APP_DATA_FOLDER, USER_PICTURE.c_str());
}

TEST(ImageFiles, MissingFileRaisesCouldNotOpenWithThePath) {
    try {
        captureLog([] { Image image("no_such_picture.png", false); });
        FAIL() << "no error raised";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.getMessage().rfind("Could not open ./no_such_picture.png", 0), 0u)
            << error.getMessage();
    }
}

TEST(ImageFiles, PictureThatCannotBeWrittenIsWarnedWithItsReason) {
    // 36 bytes hold the 4x3 picture at 3 bytes a pixel that the first three cases ask for; the
    // last case has width 0.
    const std::vector<unsigned char> rgb(4 * 3 * 3, 200);
    const std::string folder = testsupport::uniqueFileName("image_test_folder");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const struct Case {
        std::string path;
        int width;
        std::string reason; // the words after the path
    } cases[] = {
        {folder + "/missing/picture.png", 4, "No such file or directory"},
        {folder, 4, "Is a directory"},
        // The disk fills: the words come from the write or from the close that flushes it.
        {"/dev/full", 4, "No space left on device"},
        {folder + "/empty.png", 0, "no picture of 0x3 with 3 bytes a pixel can be encoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as true so that the check below proves the call returned false.
        bool written = true;
        const std::string log =
            captureLog([&] { written = Image::writePng(c.path, rgb.data(), c.width, 3, 3); });
        EXPECT_FALSE(written);
        EXPECT_EQ(log, "WARNING: Could not write the picture " + c.path + ": " + c.reason + "\n");
    }
    std::filesystem::remove_all(folder);
}

// With 100 pixels, one translucent pixel is exactly 1% and does not count, while two do. An alpha
// of 249 is translucent and 250 is not, so four pixels at 250 leave the flag false. In the last
// case 0 and 10 count and 255 does not, which makes two.
TEST(ImageTransparency, MoreThanOnePercentOfTranslucentPixelsCounts) {
    struct Case {
        std::vector<unsigned char> alphas;
        bool transparent;
    } cases[] = {
        {{}, false}, {{249}, false}, {{249, 249}, true}, {{250, 250, 250, 250}, false}, {{0, 255, 10}, true},
    };
    for (const Case& c : cases) {
        {
            std::unique_ptr<Image> source = imageWithAlphas(10, 10, c.alphas);
            // The tinted copy recomputes the flag from its pixels.
            Image copy(*source, BasicVector<4, float>(1, 1, 1, 1));
            EXPECT_EQ(copy.containsTransparency(), c.transparent) << c.alphas.size() << " pixels";
        }
    }
}

TEST(ImageConstruction, ColourFillSetsEveryPixelAndTransparencyFromAlpha) {
    {
        Image opaque(Vec2(3, 2), Colour(10, 20, 30, 255));
        // A colour fill judges alpha more strictly than the pixel count does: 254 already sets the
        // flag here, though the count treats 250 and above as opaque.
        Image translucent(Vec2(3, 2), Colour(10, 20, 30, 254));
        EXPECT_FALSE(opaque.containsTransparency());
        EXPECT_TRUE(translucent.containsTransparency());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(translucent.getPixel(x, y), Colour(10, 20, 30, 254));
        Image blank(4, 5);
        EXPECT_EQ(blank.size(), Vec2(4, 5));
        EXPECT_FALSE(blank.containsTransparency());
        // Rows are stored one after another with 4 bytes a pixel: row 4 of width 4 plus column 3
        // is pixel 19, at byte 76.
        EXPECT_EQ(blank.getPixelOffsetInBuffer(Vec2(3, 4)), (4 * 4 + 3) * 4);
    }
}

TEST(ImageConstruction, LogLinesNameWhatWasBuilt) {
    const std::string log = captureLog([] {
        Image source(Vec2(6, 8), Colour(255, 0, 0, 255));
        Image reduced(source, 2);
        Image tinted(source, BasicVector<4, float>(1, 0.5f, 0.25f, 1));
        // The right and bottom edges are exclusive: 4 - 1 by 7 - 2 gives the 3x5 in the log.
        Image cut(source, 1, 2, 4, 7);
    });
    // The channels are unsigned char, so the log holds them as raw bytes and not as digits. The
    // text is built as a std::string because the zero channels put NUL bytes in the middle, which
    // would end a C string early.
    const std::string colour = std::string("BasicVector<4,?(sizeof=1)> (") + char(255) + ";" + char(0) + ";" +
                               char(0) + ";" + char(255) + ";)";
    EXPECT_EQ(log, "Loading image with color (" + colour +
                       ")\n"
                       "Loading image with division 2\n"
                       "Loading image with color factor (BasicVector<4,?(sizeof=4)> (1;0.5;0.25;1;))\n"
                       "Loading image from fragment of another image (size 3x5)\n"
                       "Unloading image\nUnloading image\nUnloading image\nUnloading image\n");
}

TEST(ImageDerived, ReductionAveragesBlocksWithTruncationAndIgnoresTheRemainder) {
    {
        // Dividing 5x5 by 2 gives 2x2 and leaves column 4 and row 4 over. Those have alpha 0 and
        // the rest 7, so a leftover pixel that slipped into a block would pull its alpha below 7.
        Image source(5, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                source.setPixel(Vec2(x, y), Colour(x * 10 + y, 255 - x, y * 3, x == 4 || y == 4 ? 0 : 7));
        Image reduced(source, 2);
        ASSERT_EQ(reduced.size(), Vec2(2, 2));
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                // Sums in int, since four channel values can exceed 255, and divides once at the
                // end as the expected truncation requires.
                int sum[4] = {0, 0, 0, 0};
                for (int l = 0; l < 2; ++l)
                    for (int k = 0; k < 2; ++k) {
                        const Colour p = source.getPixel(2 * i + k, 2 * j + l);
                        sum[0] += p.r(), sum[1] += p.g(), sum[2] += p.b(), sum[3] += p.a();
                    }
                EXPECT_EQ(reduced.getPixel(i, j), Colour(sum[0] / 4, sum[1] / 4, sum[2] / 4, sum[3] / 4));
            }
        }
        // (0+1+10+11)/4 = 5.5 truncates to 5.
        EXPECT_EQ(reduced.getPixel(0, 0).r(), 5);
    }
}

TEST(ImageDerived, TintTruncatesEachChannelProduct) {
    {
        Image source(Vec2(2, 2), Colour(255, 100, 1, 255));
        Image tinted(source, BasicVector<4, float>(0.5f, 0.5f, 0.5f, 1.0f));
        // 255 x 0.5 = 127.5 gives 127, and 1 x 0.5 gives 0; rounding to nearest would fail on the
        // first.
        EXPECT_EQ(tinted.getPixel(1, 1), Colour(127, 50, 0, 255));
        EXPECT_FALSE(tinted.containsTransparency());
        Image faded(source, BasicVector<4, float>(1, 1, 1, 0.5f));
        EXPECT_EQ(faded.getPixel(0, 0), Colour(255, 100, 1, 127));
        EXPECT_TRUE(faded.containsTransparency());
    }
}

TEST(ImageDerived, CutOutTakesTheRectangleAndKeepsTheFlag) {
    {
        // Alpha 100 sets the source's flag at construction, and the pixels written below keep that
        // alpha. Each pixel stores its own x and y, so a cut shifted by one row or column shows
        // up.
        Image source(Vec2(8, 9), Colour(1, 2, 3, 100));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 8; ++x)
                source.setPixel(Vec2(x, y), Colour(x, y, x + y, 100));
        Image cut(source, 2, 3, 4, 7);
        EXPECT_EQ(cut.size(), Vec2(2, 4));
        EXPECT_EQ(cut.getPixel(0, 0), source.getPixel(2, 3));
        // The last pixel of the 2x4 cut: (2 + 1, 3 + 3) is (3, 6), just inside the exclusive edges
        // 4 and 7.
        EXPECT_EQ(cut.getPixel(1, 3), source.getPixel(3, 6));
        EXPECT_TRUE(cut.containsTransparency());
    }
}

TEST(ImageDeathTest, RangeViolationsStopTheProcess) {
    // In this style gtest starts the test program anew for each EXPECT_EXIT and runs this test up
    // to that statement, so the setup above it must be repeatable.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    Image* image = nullptr;
    captureLog([&] { image = new Image(Vec2(4, 3), Colour(0, 0, 0, 255)); });
    // The last valid pixel of a 4x3 picture, to show that the exits below come from the range and
    // not from any read.
    EXPECT_EQ(image->getPixel(3, 2), Colour(0, 0, 0, 255));
    EXPECT_EXIT(image->getPixel(4, 0), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(image->getPixel(0, -1), testing::ExitedWithCode(1), "");
    // Left equals right, so the cut would be empty. The next cut ends at column 5 of a picture 4
    // wide, and the one after divides by 0. The empty pattern accepts any error text; only exit
    // code 1 is required.
    EXPECT_EXIT(Image(*image, 2, 0, 2, 1), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(Image(*image, 0, 0, 5, 1), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(Image(*image, 0), testing::ExitedWithCode(1), "");
    captureLog([&] { delete image; });
}
