// The committed pictures and sounds against the game's tables: a die drawn in the wrong place,
// with the wrong pips or colour, or a sound that clips or is silent would fool the player.
#include "DiceTables.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spng.h>
#include <string>
#include <vector>

namespace {

// The environment variable wins over the directory fixed at build time. Only an unset variable
// falls back to that one; a variable set to an empty string is used as it is, and the path then
// starts at "/".
std::string sourcePath(const std::string& relative) {
    const char* dir = std::getenv("PIPSPIRE_SOURCE_DIR");
    return std::string(dir ? dir : PIPSPIRE_SOURCE_DIR_AT_BUILD) + "/" + relative;
}

// Four bytes a pixel, row after row from the top. A width of 0 marks a picture that did not load,
// and at() checks no bounds, so a test must look at the width before it asks for a pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // In a picture 200 wide, pixel (3, 2) starts at byte (2 * 200 + 3) * 4 = 1612.
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Failures are recorded without ending the test, because the ASSERT macros only work in functions
// returning void. Callers that go on to read pixels assert on the size themselves.
Picture loadPicture(const std::string& relative) {
    Picture picture;
    FILE* file = std::fopen(sourcePath(relative).c_str(), "rb");
    if (!file) {
        ADD_FAILURE() << "missing " << relative;
        return picture;
    }
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, file);
    spng_ihdr header{};
    size_t size = 0;
    if (spng_get_ihdr(ctx, &header) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        picture.rgba.resize(size);
        // SPNG_DECODE_TRNS turns a PNG's separate transparency chunk into alpha; without it,
        // pictures stored that way would come out opaque. The size is filled in only after this
        // succeeds, so a positive width means complete pixels.
        if (spng_decode_image(ctx, picture.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0) {
            picture.width = static_cast<int>(header.width);
            picture.height = static_cast<int>(header.height);
        }
    }
    spng_ctx_free(ctx);
    // Closed only now, because the decoder reads from the file while it decodes.
    std::fclose(file);
    EXPECT_GT(picture.width, 0) << "undecodable " << relative;
    return picture;
}

// The colour code of a die body pixel, or -1 for anything else (pips, board, rim, shadow).
int dieColourOf(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    // Half-transparent edge pixels are blends, so they get no say in the colour.
    if (p[3] < 250) {
        return -1;
    }
    // The four ranges do not overlap, so the order of these tests does not matter. Shades between
    // them match none: (120, 40, 40) is too dark for red and too bright for black.
    if (r > 150 && g < 100 && b < 100) {
        return DiceTables::DIE_RED;
    }
    if (b > 150 && r < 100 && g < 140) {
        return DiceTables::DIE_BLUE;
    }
    if (g > 110 && r < 100 && b < 120) {
        return DiceTables::DIE_GREEN;
    }
    if (r < 80 && g < 80 && b < 80) {
        return DiceTables::DIE_BLACK;
    }
    return -1;
}

bool isPipPixel(const uint8_t* p) {
    return p[0] > 235 && p[1] > 235 && p[2] > 235 && p[3] > 250;
}

// The colour stays -1 when no die colour fills enough of the square; the pips are counted either
// way.
struct DieReading {
    int colour = -1;
    int pips = 0;
};

// Reads the die whose square of side 2 * half is centred on (cx, cy): the colour most of its
// body has, and its pips as separate white blobs.
DieReading readDie(const Picture& picture, int cx, int cy, int half) {
    // Indexed by colour code, so the DIE_ constants must stay within 0 to 3.
    int votes[4] = {};
    const int side = 2 * half;
    // 0 is not white, 1 is white and not yet visited, 2 is white and already part of a blob.
    std::vector<int> white(static_cast<size_t>(side) * side, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const uint8_t* p = picture.at(cx - half + x, cy - half + y);
            const int colour = dieColourOf(p);
            if (colour >= 0) {
                ++votes[colour];
            }
            white[y * side + x] = isPipPixel(p) ? 1 : 0;
        }
    }
    DieReading reading;
    int best = 0;
    for (int c = 0; c < 4; ++c) {
        if (votes[c] > best) {
            best = votes[c];
            reading.colour = c;
        }
    }
    // Most of the square must be die body, or this is not a die at all.
    if (best < side * side / 2) {
        // With half = 100 the square has 40000 pixels, and the winning colour needs at least 20000
        // of them. Pips, rim and board all count against it.
        reading.colour = -1;
    }
    // Flood fill: each unvisited white pixel starts a new blob, and the inner loop spreads from it
    // to everything connected.
    for (int start = 0; start < side * side; ++start) {
        if (white[start] != 1) {
            continue;
        }
        int area = 0;
        std::vector<int> stack{start};
        white[start] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            ++area;
            const int x = i % side, y = i / side;
            // Sideways and up or down only, so blobs that touch just at a corner stay separate.
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                // The column check keeps the fill from running off one row's end into the next
                // row, since the index alone would still be valid.
                if (n[0] >= 0 && n[0] < side && n[1] >= 0 && n[1] < side && white[n[1] * side + n[0]] == 1) {
                    // Marked when pushed, not when popped, so no pixel enters the stack twice and
                    // the area stays exact.
                    white[n[1] * side + n[0]] = 2;
                    stack.push_back(n[1] * side + n[0]);
                }
            }
        }
        // A pip is a disc a few hundred pixels in area; stray anti-aliased specks are not.
        if (area >= 200) {
            ++reading.pips;
        }
    }
    return reading;
}

TEST(GameAssets, RingShowsEveryDieOfTheTableWhereTheSelectorPoints) {
    const Picture ring = loadPicture(DiceTables::RING_PICTURE);
    // Stops here if the picture did not load, before any pixel is read.
    ASSERT_GT(ring.width, 0);
    ASSERT_EQ(ring.width, ring.height);
    ASSERT_EQ(ring.width % 2, 0);
    const int centre = ring.width / 2;
    // Outside the disc the picture is transparent; the board under the play area's centre is light.
    EXPECT_EQ(ring.at(0, 0)[3], 0);
    const uint8_t* middle = ring.at(centre, centre);
    EXPECT_GT(middle[0] + middle[1] + middle[2], 600);
    for (int p = 0; p < DiceTables::RING_POSITIONS; ++p) {
        // Clockwise from the top, as y grows downward: position 0 is straight above the centre,
        // position 4 (90 degrees) straight to the right. Neighbouring dice are about 403 pixels
        // apart, so the 200-pixel squares read below never overlap.
        const double a = p * 22.5 * M_PI / 180.0;
        const int x = static_cast<int>(std::lround(centre + 1032 * std::sin(a)));
        const int y = static_cast<int>(std::lround(centre - 1032 * std::cos(a)));
        const DieReading die = readDie(ring, x, y, 100);
        EXPECT_EQ(die.colour, DiceTables::LIST_OF_DIE_COLORS_IN_CIRCLE[p]) << "ring position " << p;
        EXPECT_EQ(die.pips, DiceTables::LIST_OF_DICES_IN_CIRCLE[p]) << "ring position " << p;
    }
}

TEST(GameAssets, DiePicturesMatchTheirTableEntriesAndShareOneSize) {
    const Picture first = loadPicture(DiceTables::DIE_PICTURES[0]);
    ASSERT_GT(first.width, 0);
    for (int i = 0; i < DiceTables::DIE_COUNT; ++i) {
        const Picture picture = loadPicture(DiceTables::DIE_PICTURES[i]);
        // This also stops on a picture that failed to load, whose width is 0.
        ASSERT_EQ(picture.width, first.width) << DiceTables::DIE_PICTURES[i];
        ASSERT_EQ(picture.height, first.height) << DiceTables::DIE_PICTURES[i];
        EXPECT_EQ(picture.at(0, 0)[3], 0) << "corners are transparent: " << DiceTables::DIE_PICTURES[i];
        // The square stops 8 pixels short of the left and right edges, leaving out most of the
        // rim.
        const DieReading die = readDie(picture, picture.width / 2, picture.height / 2, picture.width / 2 - 8);
        EXPECT_EQ(die.colour, DiceTables::FLIP_COMBINATION_COLORS[i]) << DiceTables::DIE_PICTURES[i];
        EXPECT_EQ(die.pips, DiceTables::FLIP_COMBINATION_VALUES[i]) << DiceTables::DIE_PICTURES[i];
    }
}

TEST(GameAssets, PanelPicturesFitThePanel) {
    const struct {
        const char* path;
        int width, height;
        bool opaque;
    } cases[] = {
        {DiceTables::TOWER_PICTURES[0], 952, 1224, true}, {DiceTables::TOWER_PICTURES[6], 952, 1224, true},
        {DiceTables::MODE_PICTURES[0], 952, 140, true},   {DiceTables::MODE_PICTURES[1], 952, 140, true},
        {DiceTables::MODE_PICTURES[2], 952, 140, true},   {DiceTables::FLIP_PICTURE, 200, 200, false},
        {DiceTables::SELECTOR_PICTURE, 280, 280, false},
    };
    for (const auto& c : cases) {
        const Picture picture = loadPicture(c.path);
        EXPECT_EQ(picture.width, c.width) << c.path;
        EXPECT_EQ(picture.height, c.height) << c.path;
        // A failed decode can leave the buffer sized but unfilled, which would be reported as
        // see-through too.
        if (c.opaque && picture.width > 0) {
            // Starts at the first alpha byte and steps from pixel to pixel.
            for (int i = 3; i < static_cast<int>(picture.rgba.size()); i += 4) {
                if (picture.rgba[i] != 255) {
                    ADD_FAILURE() << c.path << " has a see-through pixel";
                    break;
                }
            }
        }
    }
    for (const char* path : DiceTables::TOWER_PICTURES) {
        EXPECT_GT(loadPicture(path).width, 0) << path;
    }
    EXPECT_GT(loadPicture(DiceTables::WIN_PICTURE).width, 0);
    EXPECT_GT(loadPicture(DiceTables::FORGOT_PERMUTATION_PICTURE).width, 0);
}

TEST(GameAssets, SoundsDecodeAreAudibleAndDoNotClip) {
    const struct {
        int index;
        double minSeconds, maxSeconds;
    } cases[] = {{0, 10, 20},
                 {1, 10, 20},
                 {2, 10, 20},
                 {3, 10, 20},
                 {4, 10, 20},
                 {5, 10, 20},
                 {6, 10, 20},
                 {DiceTables::SOUND_SUCCESS, 0.1, 0.5},
                 {DiceTables::SOUND_FAILURE, 0.1, 0.5},
                 {DiceTables::SOUND_NEW_LEVEL, 0.7, 1.4}};
    // Starting values that the first tune and the first effect replace: the level of 16-bit
    // samples cannot exceed 32768.
    double loudestTune = 0, quietestEffect = 1e9;
    for (const auto& c : cases) {
        const char* name = DiceTables::SOUND_FILES[c.index];
        SF_INFO info{};
        SNDFILE* file = sf_open(sourcePath(name).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << name << ": " << sf_strerror(nullptr);
        // With 16-bit files the samples read below are the stored ones, unscaled, so the peak
        // limit applies to the file itself.
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << name;
        // A frame holds one sample for each channel.
        std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
        const sf_count_t read = sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        ASSERT_EQ(read, static_cast<sf_count_t>(samples.size())) << name;
        const double seconds = static_cast<double>(info.frames) / info.samplerate;
        EXPECT_GE(seconds, c.minSeconds) << name;
        EXPECT_LE(seconds, c.maxSeconds) << name;
        int peak = 0;
        double sumSquares = 0;
        for (short s : samples) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            // Summed as double: one square can reach about 1.07 billion, so an int would overflow
            // within a few samples.
            sumSquares += static_cast<double>(s) * s;
        }
        const double rms = std::sqrt(sumSquares / static_cast<double>(samples.size()));
        EXPECT_LT(peak, 32000) << name << " clips";
        EXPECT_GT(rms, 1000) << name << " is close to silent";
        // Short fades at both ends, so starting and looping make no click.
        EXPECT_LT(std::abs(samples.front()), 300) << name;
        EXPECT_LT(std::abs(samples.back()), 300) << name;
        if (c.index < 7) {
            loudestTune = std::max(loudestTune, rms);
        } else {
            quietestEffect = std::min(quietestEffect, rms);
        }
    }
    // Comparing the extremes covers every pair: if the quietest effect beats the loudest tune,
    // each effect beats each tune.
    EXPECT_GT(quietestEffect, loudestTune) << "effects must be heard over the tunes";
}

} // namespace
