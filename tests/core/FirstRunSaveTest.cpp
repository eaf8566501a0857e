// A first run on a fresh account: the per-user folder does not exist yet, and saving into it must
// make it (for the user alone) instead of losing the save.

#include "EngineError.h"
#include "FileUtil.h"
#include "SimpleConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A fresh, empty HOME for each test, put back afterwards.
class FirstRunSave : public testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        m_hadHome = home != nullptr;
        m_previousHome = home ? home : "";
        std::string pattern = (fs::temp_directory_path() / "pipspire-first-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        setenv("HOME", m_home.c_str(), 1);
        FileUtil::setAppDataFolderBasename(L"DefaultFolder");
        m_folder = m_home / "DefaultFolder";
    }
    void TearDown() override {
        if (m_hadHome) {
            setenv("HOME", m_previousHome.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        fs::remove_all(m_home);
    }

    static unsigned modeOf(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    static std::string readBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The message of the EngineError the call raises, or "" when it raises nothing.
    template <typename Call> static std::string errorOf(Call call) {
        CaptureStdout();
        std::string message;
        try {
            call();
        } catch (const EngineError& error) {
            message = error.getMessage();
        }
        GetCapturedStdout();
        return message;
    }

    fs::path m_home;
    fs::path m_folder;
    bool m_hadHome = false;
    std::string m_previousHome;
};

} // namespace

TEST_F(FirstRunSave, settingsSaveIntoAMissingPerUserFolder) {
    ASSERT_FALSE(fs::exists(m_folder));
    SimpleConfig best;
    best.setInt("best", 230);
    best.setString("player", "Ada");
    const std::string file = FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "best.cfg");
    EXPECT_EQ(errorOf([&] { best.saveFile(file.c_str()); }), "");

    EXPECT_EQ(file, (m_folder / "best.cfg").string()) << "the folder's place and name stay";
    EXPECT_EQ(modeOf(m_folder), 0700u);
    SimpleConfig loaded;
    EXPECT_TRUE(loaded.loadFile(file.c_str(), true));
    EXPECT_EQ(loaded, best);
    // Saved atomically as always: nothing but the file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

TEST_F(FirstRunSave, everyMissingFolderDownToTheFileIsMadeForTheUserAlone) {
    struct Case {
        const char* name;
        const char* folders[2];
    } cases[] = {
        {"scores/best.bin", {"scores", nullptr}},
        {"saves/slot1/state.bin", {"saves", "saves/slot1"}},
        {"top.bin", {nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder);
        EXPECT_EQ(errorOf([&] { FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, c.name, "230", 3); }), "");
        EXPECT_EQ(readBytes(m_folder / c.name), "230");
        EXPECT_EQ(modeOf(m_folder), 0700u);
        for (const char* folder : c.folders) {
            if (folder != nullptr) {
                EXPECT_EQ(modeOf(m_folder / folder), 0700u) << folder;
            }
        }
    }
    // The same through a SimpleConfig, into a folder of its own.
    SimpleConfig config;
    config.setBool("sound", true);
    const std::string nested = FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "settings/game.cfg");
    EXPECT_EQ(errorOf([&] { config.saveFile(nested.c_str()); }), "");
    EXPECT_EQ(modeOf(m_folder / "settings"), 0700u);
}

TEST_F(FirstRunSave, foldersThatExistKeepTheirMode) {
    fs::create_directory(m_folder);
    ::chmod(m_folder.c_str(), 0755);
    FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, "a.bin", "x", 1);
    EXPECT_EQ(modeOf(m_folder), 0755u);
    EXPECT_EQ(readBytes(m_folder / "a.bin"), "x");
}

// Only the per-user folder is made on demand: anywhere else a missing folder is still an error, and
// a name that climbs out of the per-user folder makes nothing either.
TEST_F(FirstRunSave, foldersOutsideThePerUserFolderAreNotMade) {
    SimpleConfig config;
    config.setInt("x", 1);
    const fs::path outside = m_home / "elsewhere" / "x.cfg";
    EXPECT_EQ(errorOf([&] { config.saveFile(outside.c_str()); }),
              "Could not write " + outside.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(m_home / "elsewhere"));

    const std::string climbing = FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "../elsewhere/y.cfg");
    EXPECT_NE(errorOf([&] { config.saveFile(climbing.c_str()); }), "");
    EXPECT_FALSE(fs::exists(m_home / "elsewhere"));
    EXPECT_NE(errorOf([] { FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, "../elsewhere/z", "z", 1); }), "");
    EXPECT_FALSE(fs::exists(m_home / "elsewhere"));
}

// A per-user folder that cannot be made (HOME itself is missing) is a clear error, and the save
// leaves nothing behind.
TEST_F(FirstRunSave, aPerUserFolderThatCannotBeMadeIsAClearError) {
    const fs::path gone = m_home / "gone";
    setenv("HOME", gone.c_str(), 1);
    SimpleConfig config;
    config.setInt("x", 1);
    const std::string file = FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "best.cfg");
    EXPECT_EQ(errorOf([&] { config.saveFile(file.c_str()); }),
              "Could not write " + file + ": could not make the folder " + (gone / "DefaultFolder").string() +
                  ": No such file or directory");
    EXPECT_EQ(errorOf([] { FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, "b.bin", "b", 1); }),
              "Could not write " + (gone / "DefaultFolder" / "b.bin").string() +
                  ": could not make the folder " + (gone / "DefaultFolder").string() +
                  ": No such file or directory");
    EXPECT_FALSE(fs::exists(gone));
}
