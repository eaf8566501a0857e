/*
 * Exercises the file helpers of FileUtil and Utils, and SimpleConfig saves, against the real file
 * system. Paths are built either from the working directory or from HOME plus a settable folder
 * name, so the fixture redirects both into a temporary folder and the tests then look at the
 * resulting files, modes and messages directly. Failures come in three forms, each checked its own
 * way: a result value, an EngineError whose text errorOf returns, or the end of the process, which
 * needs a death test.
 */
#include "FileUtil.h"
#include "EngineError.h"
#include "SimpleConfig.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Each test works in a fresh folder that is both the working directory and HOME, and puts both
// back afterwards, so tests cannot see each other's files.
class FileUtilTest : public testing::Test {
protected:
    // The old directory and HOME are recorded before anything can fail: when the ASSERT below
    // stops SetUp, gtest skips the test body but still runs TearDown, which needs them.
    void SetUp() override {
        m_previousDirectory = fs::current_path();
        const char* home = std::getenv("HOME");
        m_hadHome = home != nullptr;
        m_previousHome = home ? home : "";
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the path of the folder made.
        std::string pattern = (fs::temp_directory_path() / "pipspire-fileutil-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::current_path(m_root);
        setenv("HOME", m_root.c_str(), 1);
        // The folder name is global state in FileUtil, and one test changes it to "Other", so it
        // is set again for each test.
        FileUtil::setAppDataFolderBasename(L"DefaultFolder");
    }
    void TearDown() override {
        // Leaves the temporary folder before it is removed; otherwise the process would be left in
        // a deleted working directory.
        fs::current_path(m_previousDirectory);
        if (m_hadHome) {
            setenv("HOME", m_previousHome.c_str(), 1);
        } else {
            // An unset HOME is not the same as an empty one, so it is unset again rather than set
            // to "".
            unsetenv("HOME");
        }
        fs::remove_all(m_root);
    }

    static void writeBytes(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // The {} is the end-of-stream iterator. A file that cannot be opened also gives "", so
    // comparing with a non-empty text checks that the file exists too.
    static std::string readBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The message of the EngineError the call raises, or "" when it raises nothing.
    template <typename Call> static std::string errorOf(Call call) {
        // Keeps whatever the call prints out of the test log. gtest allows one stdout capture at a
        // time, so errorOf must not be used between a test's own CaptureStdout and
        // GetCapturedStdout.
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

    fs::path appData() const { return m_root / "DefaultFolder"; }

    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits, so a comparison with 0700 also demands that those three are off. If stat
    // fails, the expectation is reported and the zeroed struct gives 0.
    static unsigned modeOf(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    fs::path m_root;
    fs::path m_previousDirectory;
    bool m_hadHome = false;
    std::string m_previousHome;
};

} // namespace

// Paths are put together as text: /home/u need not exist, and a name starting with a slash is
// still appended, which gives the double slash. HOME and the folder name are looked up at each
// call, so changing either shows in the next path.
TEST_F(FileUtilTest, PathsResolveAgainstTheirBaseFolder) {
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(FileUtil::getFullPath(FileUtil::CURRENT_DIRECTORY, "data/x.png"), "./data/x.png");
    EXPECT_EQ(FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "data/x.png"),
              "/home/u/DefaultFolder/data/x.png");
    EXPECT_EQ(FileUtil::getFullPathUnicode(FileUtil::APP_DATA_FOLDER, "/abs"), L"/home/u/DefaultFolder//abs");
    EXPECT_EQ(FileUtil::getAppDataFolderPath(), L"/home/u/DefaultFolder");
    FileUtil::setAppDataFolderBasename(L"Other");
    EXPECT_EQ(FileUtil::getAppDataFolderPath(), L"/home/u/Other");
}

// An unset and an empty HOME must lead to the same folder. 14 is the length of "/DefaultFolder";
// what remains after cutting it off must be an existing directory. The size ASSERT comes first
// because size() - 14 would wrap around on a shorter string.
TEST_F(FileUtilTest, WithoutHomeThePasswordEntryGivesTheFolder) {
    unsetenv("HOME");
    const std::wstring withoutHome = FileUtil::getAppDataFolderPath();
    setenv("HOME", "", 1);
    EXPECT_EQ(FileUtil::getAppDataFolderPath(), withoutHome);
    ASSERT_GT(withoutHome.size(), std::wstring(L"/DefaultFolder").size());
    EXPECT_EQ(withoutHome.substr(withoutHome.size() - 14), L"/DefaultFolder");
    EXPECT_TRUE(fs::is_directory(Utils::wstos(withoutHome.substr(0, withoutHome.size() - 14))));
}

// The byte-for-byte widening must come back unchanged on its way to the system, or a user with a
// non-ASCII home folder would read and write somewhere else.
TEST_F(FileUtilTest, NonAsciiHomeFolderIsUsedAsIs) {
    // The two escapes are the UTF-8 bytes of one letter. Each byte must survive the way through
    // the wide-character path and back, or the file would land in a folder with another name.
    const fs::path home = m_root / "j\xc3\xb6rg";
    fs::create_directories(home / "DefaultFolder");
    setenv("HOME", home.c_str(), 1);
    FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, "save.bin", "abc", 3);
    EXPECT_EQ(readBytes(home / "DefaultFolder" / "save.bin"), "abc");
    EXPECT_EQ(FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "save.bin"),
              (home / "DefaultFolder" / "save.bin").string());
}

// Since 7 and 256 share no factor, i * 7 runs through all 256 byte values, including zero and line
// ends, so a text-mode or string-based copy would show up.
TEST_F(FileUtilTest, WriteThenReadGivesBackEveryByte) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) {
        bytes += static_cast<char>(i * 7);
    }
    FileUtil::writeFile(FileUtil::CURRENT_DIRECTORY, "blob.bin", bytes.data(), bytes.size());
    unsigned int size = 1;
    // The caller owns the array readFile returns and must free it with delete[], which
    // unique_ptr<char[]> does.
    std::unique_ptr<char[]> read(FileUtil::readFile(FileUtil::CURRENT_DIRECTORY, "blob.bin", &size));
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::string(read.get(), size), bytes);

    FileUtil::writeFile(FileUtil::CURRENT_DIRECTORY, "blob.bin", "xy", 2);
    EXPECT_EQ(readBytes(m_root / "blob.bin"), "xy") << "writing must truncate";
}

// Starting size at 99 proves that readFile stores the zero. Even for no bytes it returns a real
// array, so null is not a sign of an empty file.
TEST_F(FileUtilTest, EmptyFileReadsAsZeroBytes) {
    writeBytes(m_root / "empty", "");
    unsigned int size = 99;
    std::unique_ptr<char[]> read(FileUtil::readFile(FileUtil::CURRENT_DIRECTORY, "empty", &size));
    EXPECT_EQ(size, 0u);
    EXPECT_NE(read.get(), nullptr);
}

TEST_F(FileUtilTest, UnreadableFilesRaiseWithThePath) {
    fs::create_directory(m_root / "folder");
    unsigned int size = 0;
    // A game started from another folder misses its data/: the message says where it looked.
    EXPECT_EQ(errorOf([&] { delete[] FileUtil::readFile(FileUtil::CURRENT_DIRECTORY, "data/x.png", &size); }),
              "Could not open ./data/x.png (looked for in the working directory " + m_root.string() + ")");
    // Opening a folder for reading succeeds on Linux and the read then fails, hence "read" and not
    // "open" in the message.
    const std::string folderError =
        errorOf([&] { delete[] FileUtil::readFile(FileUtil::CURRENT_DIRECTORY, "folder", &size); });
    // rfind with position 0 tests for a prefix, leaving the rest of the message free.
    EXPECT_EQ(folderError.rfind("Could not read ./folder", 0), 0u) << folderError;
    // The per-user folder does not depend on where the game was started.
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(errorOf([&] { delete[] FileUtil::readFile(FileUtil::APP_DATA_FOLDER, "a", &size); }),
              "Could not open /home/u/DefaultFolder/a");
}

// In the working directory a missing parent folder is an error and is not created, unlike under
// the per-user folder.
TEST_F(FileUtilTest, UnwritableFilesRaiseWithThePath) {
    EXPECT_EQ(errorOf([] { FileUtil::writeFile(FileUtil::CURRENT_DIRECTORY, "missing/f", "a", 1); }),
              "Could not write ./missing/f");
    EXPECT_FALSE(fs::exists(m_root / "missing"));
    // /dev/full accepts the open and refuses the bytes, like a full disk.
    if (fs::exists("/dev/full")) {
        // The path is always built from a base folder, so /dev has to become the working directory
        // for the name "full" to mean /dev/full. TearDown moves back out.
        fs::current_path("/dev");
        const std::string full(100000, 'x');
        EXPECT_EQ(errorOf([&] {
                      FileUtil::writeFile(FileUtil::CURRENT_DIRECTORY, "full", full.data(), full.size());
                  }),
                  "Could not write ./full");
    }
}

// The explicit length 3 keeps the zero byte, at which a string built from the bare literal would
// stop. The second half copies from a missing source onto the existing copy: the target must keep
// its old bytes, so it may not be truncated before the source has been read.
TEST_F(FileUtilTest, CopyGoesBetweenFolders) {
    fs::create_directory(m_root / "DefaultFolder");
    writeBytes(m_root / "source.txt", std::string("a\0b", 3));
    FileUtil::copyFile(FileUtil::CURRENT_DIRECTORY, "source.txt", FileUtil::APP_DATA_FOLDER, "copy.txt");
    EXPECT_EQ(readBytes(m_root / "DefaultFolder" / "copy.txt"), std::string("a\0b", 3));
    EXPECT_EQ(errorOf([] {
                  FileUtil::copyFile(FileUtil::CURRENT_DIRECTORY, "nothing", FileUtil::APP_DATA_FOLDER,
                                     "copy.txt");
              }).rfind("Could not open ./nothing", 0),
              0u);
    EXPECT_EQ(readBytes(m_root / "DefaultFolder" / "copy.txt"), std::string("a\0b", 3));
}

// The steps build on each other, and an empty name stands for the per-user folder itself. mkdir
// makes one level and reports false when the folder exists or its parent is missing, as with
// "a/b"; rmdir refuses a folder that still holds a file. The capture spans the whole sequence to
// show that nothing is printed.
TEST_F(FileUtilTest, FolderAndFileOperationsReportThroughTheirResult) {
    CaptureStdout();
    EXPECT_FALSE(FileUtil::fileExists(FileUtil::APP_DATA_FOLDER, ""));
    EXPECT_TRUE(FileUtil::mkdir(FileUtil::APP_DATA_FOLDER, ""));
    EXPECT_FALSE(FileUtil::mkdir(FileUtil::APP_DATA_FOLDER, ""));
    EXPECT_FALSE(FileUtil::mkdir(FileUtil::APP_DATA_FOLDER, "a/b"));
    EXPECT_EQ(fs::status(m_root / "DefaultFolder").permissions() & fs::perms::owner_all,
              fs::perms::owner_all);
    EXPECT_TRUE(FileUtil::fileExists(FileUtil::APP_DATA_FOLDER, ""));

    FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, "f", "1", 1);
    EXPECT_TRUE(FileUtil::fileExists(FileUtil::APP_DATA_FOLDER, "f"));
    EXPECT_FALSE(FileUtil::rmdir(FileUtil::APP_DATA_FOLDER, "")) << "the folder is not empty";
    EXPECT_TRUE(FileUtil::deleteFile(FileUtil::APP_DATA_FOLDER, "f"));
    EXPECT_FALSE(FileUtil::deleteFile(FileUtil::APP_DATA_FOLDER, "f"));
    EXPECT_TRUE(FileUtil::rmdir(FileUtil::APP_DATA_FOLDER, ""));
    EXPECT_FALSE(FileUtil::rmdir(FileUtil::APP_DATA_FOLDER, ""));
    EXPECT_FALSE(FileUtil::fileExists(FileUtil::APP_DATA_FOLDER, ""));
    EXPECT_EQ(GetCapturedStdout(), "") << "these failures are silent";
}

// The two overloads report differently: the one taking a base folder returns true on success, the
// one taking a plain path returns 0 on success and -1 on failure. The last check shows that a
// failed change leaves the working directory as it was.
TEST_F(FileUtilTest, ChangingTheWorkingDirectory) {
    fs::create_directory(m_root / "sub");
    EXPECT_TRUE(FileUtil::setCurrentDirectory(FileUtil::CURRENT_DIRECTORY, "sub"));
    EXPECT_EQ(fs::current_path(), m_root / "sub");
    EXPECT_EQ(Utils::getCurrentDirectory(), (m_root / "sub").string());
    EXPECT_EQ(Utils::getCurrentDirectoryUnicode(), Utils::stows((m_root / "sub").string()));
    EXPECT_FALSE(FileUtil::setCurrentDirectory(FileUtil::CURRENT_DIRECTORY, "nowhere"));
    EXPECT_EQ(FileUtil::setCurrentDirectory(m_root.c_str()), 0);
    EXPECT_EQ(FileUtil::setCurrentDirectory("/no/such/folder"), -1);
    EXPECT_EQ(fs::current_path(), m_root);
}

// Each part stays below the usual 255-byte limit for a single name, so the length has to come from
// nesting. Folders are made relative to the current one, step by step, until the full path exceeds
// MAX_PATH; the result must still come back whole.
TEST_F(FileUtilTest, WorkingDirectoryLongerThanTheFirstBuffer) {
    const std::string part(200, 'd');
    fs::path deep = m_root;
    while (deep.string().size() <= static_cast<size_t>(Utils::MAX_PATH)) {
        fs::create_directory(part);
        fs::current_path(part);
        deep /= part;
    }
    EXPECT_EQ(Utils::getCurrentDirectory(), deep.string());
}

// Follows one position through ten bytes: three are read, the size query leaves the position at 3,
// the next four are "3456", and the last request for four finds three. That short read still
// counts as success, so callers must look at the count; a null count is accepted.
TEST_F(FileUtilTest, StandardIoHelpers) {
    writeBytes(m_root / "ten", "0123456789");
    FILE* file = Utils::openFileAndCheck("ten");
    ASSERT_NE(file, nullptr);
    char buffer[4];
    unsigned long count = 0;
    ASSERT_TRUE(Utils::readFile(file, buffer, 3, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buffer, 3), "012");
    EXPECT_EQ(Utils::getFileSize(file), 10);
    ASSERT_TRUE(Utils::readFile(file, buffer, 4, nullptr));
    EXPECT_EQ(std::string(buffer, 4), "3456") << "getFileSize must keep the position";
    ASSERT_TRUE(Utils::readFile(file, buffer, 4, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(Utils::closeFile(file));

    EXPECT_EQ(Utils::openFile("absent"), nullptr);
    // The EngineError carries just the name that was passed in, with no added text.
    EXPECT_EQ(errorOf([] { Utils::openFileAndCheck("absent"); }), "absent");
    EXPECT_EQ(errorOf([] { Utils::checkFileHandle(nullptr, "name"); }), "name");

    // Reading from a stream opened for writing is a real error, not an end of file: the result is
    // false and count keeps its 77.
    FILE* writeOnly = std::fopen("w", "w");
    ASSERT_NE(writeOnly, nullptr);
    count = 77;
    EXPECT_FALSE(Utils::readFile(writeOnly, buffer, 4, &count));
    EXPECT_EQ(count, 77u);
    std::fclose(writeOnly);
}

// Unlike Utils::getFileSize, the stream version does not restore the position: after seekg(4) the
// next character is '0', not '4'. A stream that failed to open counts as size 0.
TEST_F(FileUtilTest, StreamSizeRewindsToTheStart) {
    writeBytes(m_root / "ten", "0123456789");
    std::ifstream stream(m_root / "ten", std::ios::binary);
    stream.seekg(4);
    EXPECT_EQ(FileUtil::getFileSize(stream), 10);
    EXPECT_EQ(stream.get(), '0');
    std::ifstream missing(m_root / "absent");
    EXPECT_EQ(FileUtil::getFileSize(missing), 0);
}

// A first run on a fresh account: the per-user folder does not exist yet, and saving into it must
// make it, for the user alone, instead of losing the save.
TEST_F(FileUtilTest, FirstRunSettingsSaveIntoAMissingPerUserFolder) {
    // Guards the premise: if the folder were already there, the checks below would prove nothing
    // about making it.
    ASSERT_FALSE(fs::exists(appData()));
    SimpleConfig best;
    best.setInt("best", 230);
    best.setString("player", "Ada");
    const std::string file = FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "best.cfg");
    EXPECT_EQ(errorOf([&] { best.saveFile(file.c_str()); }), "");

    EXPECT_EQ(file, (appData() / "best.cfg").string()) << "the folder's place and name stay";
    EXPECT_EQ(modeOf(appData()), 0700u);
    SimpleConfig loaded;
    EXPECT_TRUE(loaded.loadFile(file.c_str(), true));
    EXPECT_EQ(loaded, best);
    // Saved atomically as always: nothing but the file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(appData()), fs::directory_iterator()), 1);
}

// Each row names a file and the folders that must appear on the way to it, padded with nullptr.
// For saves/slot1/state.bin both levels are checked, since giving 0700 to the last one alone would
// leave "saves" open to others.
TEST_F(FileUtilTest, FirstRunEveryMissingFolderDownToTheFileIsMadeForTheUserAlone) {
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
        // Without this, rows after the first would find the per-user folder already made.
        fs::remove_all(appData());
        EXPECT_EQ(errorOf([&] { FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, c.name, "230", 3); }), "");
        EXPECT_EQ(readBytes(appData() / c.name), "230");
        EXPECT_EQ(modeOf(appData()), 0700u);
        for (const char* folder : c.folders) {
            if (folder != nullptr) {
                EXPECT_EQ(modeOf(appData() / folder), 0700u) << folder;
            }
        }
    }
    // The same through a SimpleConfig, into a folder of its own.
    SimpleConfig config;
    config.setBool("sound", true);
    const std::string nested = FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "settings/game.cfg");
    EXPECT_EQ(errorOf([&] { config.saveFile(nested.c_str()); }), "");
    EXPECT_EQ(modeOf(appData() / "settings"), 0700u);
}

// The mode is set with chmod because the one create_directory gives depends on the umask. 0755
// differs from the 0700 used for new folders, so a save that tightened an existing folder would be
// noticed.
TEST_F(FileUtilTest, FirstRunFoldersThatExistKeepTheirMode) {
    fs::create_directory(appData());
    ::chmod(appData().c_str(), 0755);
    FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, "a.bin", "x", 1);
    EXPECT_EQ(modeOf(appData()), 0755u);
    EXPECT_EQ(readBytes(appData() / "a.bin"), "x");
}

// Only the per-user folder is made on demand: anywhere else a missing folder is still an error, and
// a name that climbs out of the per-user folder makes nothing either.
TEST_F(FileUtilTest, FirstRunFoldersOutsideThePerUserFolderAreNotMade) {
    SimpleConfig config;
    config.setInt("x", 1);
    const fs::path outside = m_root / "elsewhere" / "x.cfg";
    EXPECT_EQ(errorOf([&] { config.saveFile(outside.c_str()); }),
              "Could not write " + outside.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(m_root / "elsewhere"));

    // As text this path begins with the per-user folder, so a plain prefix comparison would accept
    // it although it leads to a sibling folder. The error text is left open here; what counts is
    // that the call raises and "elsewhere" stays absent.
    const std::string climbing = FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "../elsewhere/y.cfg");
    EXPECT_NE(errorOf([&] { config.saveFile(climbing.c_str()); }), "");
    EXPECT_FALSE(fs::exists(m_root / "elsewhere"));
    EXPECT_NE(errorOf([] { FileUtil::writeFile(FileUtil::APP_DATA_FOLDER, "../elsewhere/z", "z", 1); }), "");
    EXPECT_FALSE(fs::exists(m_root / "elsewhere"));
}

// A per-user folder that cannot be made (HOME itself is missing) is a clear error, and the save
// leaves nothing behind.
TEST_F(FileUtilTest, FirstRunAPerUserFolderThatCannotBeMadeIsAClearError) {
    // Creation on demand starts at the per-user folder and does not reach up to HOME. With HOME
    // missing, making DefaultFolder fails, and the message has to name the file, the folder that
    // failed and the system's reason, the same for both ways of saving.
    const fs::path gone = m_root / "gone";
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

// These misuses end the process with code 1 instead of raising an EngineError. A null handle with
// a name raises, as StandardIoHelpers checks; with a null name as well, it exits.
TEST(FileUtilDeathTest, LocalizationWithoutAFolderEndsTheProcess) {
    EXPECT_EXIT(
        {
            std::fclose(stdout);
            FileUtil::getFullPath(static_cast<FileUtil::FileLocalization>(1), "x");
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            std::fclose(stdout);
            Utils::checkFileHandle(nullptr, nullptr);
        },
        testing::ExitedWithCode(1), "");
}
