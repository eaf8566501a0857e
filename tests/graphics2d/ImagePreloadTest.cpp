// Pictures decoded ahead on worker threads against the same pictures decoded alone: the same
// pixels, the same transparency, the same log and the same errors, whatever order they are taken in.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EngineError.h"
#include "Image.h"
#include "ImagePreload.h"
#include "Support.h"

using testsupport::captureLog;

namespace {

// What loading one file gave: the picture, or the error it raised, and the log either way.
struct Outcome {
    int width = -1, height = -1;
    bool transparency = false;
    std::vector<unsigned char> pixels;
    std::string error;
    std::string log;
};

Outcome load(const std::string& fileName) {
    Outcome outcome;
    try {
        outcome.log = captureLog([&] {
            const Image image(fileName.c_str(), false);
            outcome.width = image.getWidth();
            outcome.height = image.getHeight();
            outcome.transparency = image.containsTransparency();
            const unsigned char* p = image.getDataPixels();
            outcome.pixels.assign(p, p + static_cast<size_t>(image.getWidth()) * image.getHeight() * 4);
        });
    } catch (const EngineError& error) {
        outcome.error = error.getMessage();
    }
    return outcome;
}

void expectSame(const Outcome& alone, const Outcome& ahead) {
    EXPECT_EQ(ahead.error, alone.error);
    EXPECT_EQ(ahead.log, alone.log);
    EXPECT_EQ(ahead.width, alone.width);
    EXPECT_EQ(ahead.height, alone.height);
    EXPECT_EQ(ahead.transparency, alone.transparency);
    EXPECT_TRUE(ahead.pixels == alone.pixels);
}

// Every PngSuite file, valid and corrupt, named relative to the working directory as the engine's
// loads are, and one name that does not exist.
std::vector<std::string> pngSuiteFiles() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::relative(fs::absolute(testsupport::pngSuiteDir() + "/png"));
    std::vector<std::string> files;
    if (DIR* listing = opendir(dir.c_str())) {
        while (dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".png")
                files.push_back((dir / name).string());
        }
        closedir(listing);
    }
    std::sort(files.begin(), files.end());
    files.push_back((dir / "no_such_picture.png").string());
    return files;
}

// A picture of this process's own, so parallel test processes do not share it.
struct LocalPicture {
    std::string name;
    LocalPicture(const std::string& stem, const std::string& from) : name(testsupport::uniqueFileName(stem)) {
        replaceWith(from);
    }
    ~LocalPicture() { std::remove(name.c_str()); }
    // A new file under the same name, as an editor or an update would leave it.
    void replaceWith(const std::string& from) {
        const std::string fresh = name + ".new";
        testsupport::writeBytes(fresh, testsupport::readBytes(from));
        std::rename(fresh.c_str(), name.c_str());
    }
};

std::string suitePicture(const char* name) {
    return testsupport::pngSuiteDir() + "/png/" + name + ".png";
}

} // namespace

TEST(ImagePreload, PicturesDecodedInParallelEqualTheSamePicturesDecodedAlone) {
    const std::vector<std::string> files = pngSuiteFiles();
    ASSERT_GT(files.size(), 150u) << "PngSuite not found under " << testsupport::pngSuiteDir();
    std::vector<Outcome> alone;
    for (const std::string& file : files)
        alone.push_back(load(file));
    ASSERT_GE(std::count_if(alone.begin(), alone.end(), [](const Outcome& o) { return !o.error.empty(); }),
              14);

    // In list order the main thread mostly waits for the workers; in reverse order it mostly
    // decodes what no worker has reached yet.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "taken in reverse order" : "taken in list order");
        const ImagePreload preload(files);
        ASSERT_EQ(ImagePreload::instance(), &preload);
        for (size_t k = 0; k < files.size(); ++k) {
            const size_t i = reversed ? files.size() - 1 - k : k;
            SCOPED_TRACE(files[i]);
            expectSame(alone[i], load(files[i]));
        }
    }
    EXPECT_EQ(ImagePreload::instance(), nullptr);
}

TEST(ImagePreload, APictureIsHandedOutOnceAndOnlyWhenListed) {
    const std::string listed = suitePicture("basn6a08");
    const std::vector<std::string> files = pngSuiteFiles();
    const std::filesystem::path relative = std::filesystem::relative(std::filesystem::absolute(listed));
    ImagePreload preload({relative.string(), relative.string()});
    const std::optional<Image::Decoded> first = preload.take(relative.string());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size.x(), 32);
    EXPECT_EQ(first->size.y(), 32);
    EXPECT_TRUE(first->containsTransparency);
    EXPECT_FALSE(preload.take(relative.string()).has_value());
    EXPECT_FALSE(preload.take(files.front()).has_value());
}

TEST(ImagePreload, AFileReplacedAfterItWasDecodedIsLoadedAnew) {
    LocalPicture picture("preload_test_replaced", suitePicture("basn6a08"));
    const Outcome replacement = [] {
        LocalPicture other("preload_test_replacement", suitePicture("basn2c08"));
        return load(other.name);
    }();
    ASSERT_TRUE(replacement.error.empty());
    const ImagePreload preload({picture.name});
    // Long enough for the worker to have decoded the first file, whose pixels must then be refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    picture.replaceWith(suitePicture("basn2c08"));
    const Outcome loaded = load(picture.name);
    EXPECT_TRUE(loaded.error.empty()) << loaded.error;
    EXPECT_TRUE(loaded.pixels == replacement.pixels);
    EXPECT_EQ(loaded.transparency, replacement.transparency);
}

TEST(ImagePreload, EndingWhileWorkersDecodeLeavesNothingBehind) {
    const std::vector<std::string> files = pngSuiteFiles();
    for (int i = 0; i < 5; ++i) {
        const ImagePreload preload(files);
        EXPECT_EQ(ImagePreload::instance(), &preload);
    }
    EXPECT_EQ(ImagePreload::instance(), nullptr);
}
