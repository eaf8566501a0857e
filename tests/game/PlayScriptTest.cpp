// scripts/play on a machine without a display: it plays its headless demo in a private X server
// with the game the suite has just built, and leaves the screenshots, the recording and the game's
// log in the build folder's demo/.
#include "support/AppProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Picture readPng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> decoder(spng_ctx_new(0), spng_ctx_free);
    Picture picture;
    spng_ihdr header{};
    size_t size = 0;
    if (spng_set_png_buffer(decoder.get(), bytes.data(), bytes.size()) != 0 ||
        spng_get_ihdr(decoder.get(), &header) != 0 ||
        spng_decoded_image_size(decoder.get(), SPNG_FMT_RGBA8, &size) != 0) {
        ADD_FAILURE() << path << " is not a PNG picture";
        return picture;
    }
    picture.rgba.resize(size);
    if (spng_decode_image(decoder.get(), picture.rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) {
        ADD_FAILURE() << path << " does not decode";
        return {};
    }
    picture.width = static_cast<int>(header.width);
    picture.height = static_cast<int>(header.height);
    return picture;
}

TEST(PlayScript, WithoutADisplayPlaysTheDemoAndKeepsItsPicturesAndSound) {
    const fs::path source = fromEnvironment("PIPSPIRE_SOURCE_DIR", PIPSPIRE_SOURCE_DIR_AT_BUILD);
    const fs::path build = fromEnvironment("PIPSPIRE_BINARY_DIR", PIPSPIRE_BINARY_DIR_AT_BUILD);
    const fs::path demo = build / "demo";
    std::error_code ignored;
    fs::remove_all(demo, ignored);

    // No DISPLAY: the script takes its headless path, with an X server of its own. It plays the
    // game built here and builds nothing, so it never touches the build the suite runs from.
    AppProcess::Options options;
    options.environment = {"DISPLAY"};
    options.arguments = {"--prebuilt", build.string()};
    options.errorsInLog = true;
    AppProcess script((source / "scripts/play").string(), "", source.string(), options);
    ASSERT_EQ(script.waitForExit(100s), std::optional<int>(0)) << script.describe();
    EXPECT_NE(script.log().find("Demo done:"), std::string::npos) << script.log();

    std::vector<Picture> pictures;
    for (const char* name : {"1-start", "2-after-click", "3-after-click", "4-after-click", "5-later",
                             "6-after-click"}) {
        SCOPED_TRACE(name);
        pictures.push_back(readPng(demo / (std::string(name) + ".png")));
        const Picture& picture = pictures.back();
        // Without a window manager the window's first column and row lie just off the screen, so
        // a screenshot may miss them.
        EXPECT_GE(picture.width, 1087);
        EXPECT_LE(picture.width, 1088);
        EXPECT_GE(picture.height, 611);
        EXPECT_LE(picture.height, 612);
        // The game's frame, not an empty window: the black square of the die to find beside the
        // lit tower panel. The script takes its first pictures after fixed pauses, which a busy
        // machine may spend loading the game; by the later ones it has long been playing.
        if (pictures.size() >= 5 && picture.width >= 1087 && picture.height >= 611) {
            const auto at = [&](int x, int y) {
                return &picture.rgba[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x) * 4];
            };
            const unsigned char* square = at(277, 277);
            const unsigned char* panel = at(699, 299);
            EXPECT_LT(std::max({square[0], square[1], square[2]}), 8);
            EXPECT_GT(std::max({panel[0], panel[1], panel[2]}), 20);
        }
    }
    EXPECT_NE(pictures[4].rgba, pictures[5].rgba) << "the last click and the time between changed nothing";

    // The recording holds the game's tune from the start: seconds of sound, not silence.
    SF_INFO info{};
    SNDFILE* sound = sf_open((demo / "sound.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_read_float(sound, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(sound);
    EXPECT_GT(info.frames, info.samplerate * 8) << "the demo lasts about ten seconds";
    float peak = 0;
    for (float s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    EXPECT_GT(peak, 0.05f);

    std::ifstream logFile(demo / "log.txt");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Init Engine done."), std::string::npos) << log;
}

} // namespace
