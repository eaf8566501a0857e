/*
 * Checks a store of settings kept in four separate tables, for texts, doubles, ints and bools, and
 * its listing as text. saveFile writes the tables in a fixed order under the headings string,
 * double, int and bool, and loadFile reads the same form back, replacing the whole store or, on an
 * error, leaving it untouched. The file tests work in a private folder made for each test and
 * compare stores, file texts and folder entries. Saving is expected to replace the target whole,
 * keep its mode and follow symbolic links.
 */
#include "SimpleConfig.h"
#include "EngineError.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string printed(const SimpleConfig& config) {
    testing::internal::CaptureStdout();
    config.print();
    return testing::internal::GetCapturedStdout();
}

// A private folder per test, removed afterwards.
class SimpleConfigFiles : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern holds
        // the real folder name afterwards.
        std::string pattern = testing::TempDir() + "settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }
    void writeText(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the method returns. Binary mode keeps line ends as given.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string readText(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> folderEntries(const std::string& inside = "") const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder / inside))
            names.push_back(entry.path().filename().string());
        // directory_iterator has no fixed order, so the names are sorted for comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
};

// A store made of hard cases for the listing: a colon inside a text, an empty name, outer spaces,
// doubles at the limits of their range, infinity, and one name used in two tables. The empty text
// named string prints as "string:", the same as the heading above it, and must still read back as
// a setting.
SimpleConfig sample() {
    SimpleConfig config;
    config.setString("player", "Ada Lovelace");
    config.setString("url", "http://127.0.0.1:8080/a b");
    config.setString("empty", "");
    config.setString("", "nameless");
    config.setString("string", "");
    config.setString(" padded ", "  spaces kept  ");
    config.setDouble("third", 1.0 / 3.0);
    config.setDouble("tenth", 0.1);
    config.setDouble("tiny", 4.9e-324);
    config.setDouble("huge", -1.7976931348623157e308);
    config.setDouble("infinite", INFINITY);
    config.setInt("min", INT_MIN);
    config.setInt("max", INT_MAX);
    config.setInt("third", 3);
    config.setBool("full", true);
    config.setBool("muted", false);
    return config;
}

} // namespace

TEST(SimpleConfig, PrintListsEveryTableInKeyOrder) {
    SimpleConfig empty;
    EXPECT_EQ(printed(empty), "string:\ndouble:\nint:\nbool:\n");

    SimpleConfig screen;
    screen.setInt("width", 640);
    screen.setBool("full", true);
    EXPECT_EQ(printed(screen), "string:\ndouble:\nint:\nwidth:640\nbool:\nfull:1\n");

    SimpleConfig mixed;
    mixed.setDouble("b", 0.1);
    mixed.setDouble("a", 1234567);
    mixed.setString("b", "x");
    mixed.setString("B", "y");
    mixed.setBool("off", false);
    // Keys sort by byte value, so B comes before b. print() writes doubles with six significant
    // digits, which turns 1234567 into 1.23457e+06, and bools as 0 or 1.
    EXPECT_EQ(printed(mixed), "string:\nB:y\nb:x\ndouble:\na:1.23457e+06\nb:0.1\nint:\nbool:\noff:0\n");
}

TEST(SimpleConfig, TypedTablesAreIndependent) {
    SimpleConfig config;
    config.setInt("size", 3);
    config.setDouble("size", 2.5);
    config.setString("size", "big");
    config.setBool("size", true);
    EXPECT_EQ(config.getInt("size"), 3);
    EXPECT_EQ(config.getDouble("size"), 2.5);
    EXPECT_EQ(config.getString("size"), "big");
    EXPECT_TRUE(config.getBool("size"));

    config.setInt("size", 4);
    EXPECT_EQ(config.getInt("size"), 4);
    EXPECT_TRUE(config.removeInt("size"));
    EXPECT_FALSE(config.removeInt("size"));
    EXPECT_EQ(config.getInt("size", -1), -1);
    EXPECT_EQ(config.getDouble("size"), 2.5);

    EXPECT_TRUE(config.removeDouble("size"));
    EXPECT_TRUE(config.removeString("size"));
    EXPECT_TRUE(config.removeBool("size"));
    EXPECT_EQ(config.getString("size", "none"), "none");
    EXPECT_EQ(config.getDouble("size", 9.5), 9.5);
    EXPECT_TRUE(config.getBool("size", true));
    EXPECT_EQ(config, SimpleConfig());
}

TEST_F(SimpleConfigFiles, SaveThenLoadGivesBackTheSameStore) {
    const SimpleConfig original = sample();
    original.saveFile(path("settings.cfg").c_str());

    SimpleConfig loaded;
    // Not in the file, so it must be gone after loading: a load replaces the store and does not
    // merge into it.
    loaded.setInt("stale", 1);
    EXPECT_TRUE(loaded.loadFile(path("settings.cfg").c_str(), true));
    EXPECT_EQ(loaded, original);
    EXPECT_EQ(loaded.getDouble("tenth"), 0.1);
    EXPECT_EQ(loaded.getDouble("third"), 1.0 / 3.0);
    EXPECT_EQ(loaded.getInt("stale", -1), -1);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"settings.cfg"});
}

TEST_F(SimpleConfigFiles, FileHoldsTheListingWithFullPrecision) {
    SimpleConfig config;
    config.setString("name", "a:b");
    config.setDouble("big", 1234567);
    config.setDouble("third", 1.0 / 3.0);
    config.setInt("width", 640);
    config.setBool("full", true);
    config.saveFile(path("s.cfg").c_str());
    // Doubles are written with enough digits to read back exactly, and a text may hold colons
    // because a line splits at its first one.
    EXPECT_EQ(readText("s.cfg"), "string:\nname:a:b\ndouble:\nbig:1234567\nthird:0.3333333333333333\nint:"
                                 "\nwidth:640\nbool:\nfull:1\n");

    // The 6-digit listing print() writes reads back too, as do line ends written elsewhere.
    writeText("printed.cfg", printed(config));
    SimpleConfig fromPrint;
    fromPrint.loadFile(path("printed.cfg").c_str(), true);
    EXPECT_EQ(fromPrint.getDouble("big"), 1234570);
    EXPECT_EQ(fromPrint.getString("name"), "a:b");

    writeText("crlf.cfg", "string:\r\nname:x\r\ndouble:\r\nint:\r\nwidth:7\r\nbool:\r\n");
    SimpleConfig fromCrlf;
    fromCrlf.loadFile(path("crlf.cfg").c_str(), true);
    EXPECT_EQ(fromCrlf.getString("name"), "x");
    EXPECT_EQ(fromCrlf.getInt("width"), 7);
}

TEST_F(SimpleConfigFiles, MalformedFileNamesFileAndLineAndChangesNothing) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"", 1},
        {"width:640\nstring:\ndouble:\nint:\nbool:\n", 1},
        {"string:\ndouble:\nint:\n", 4},
        {"string:\ndouble:\nratio:abc\nint:\nbool:\n", 3},
        {"string:\ndouble:\nratio:1e999\nint:\nbool:\n", 3},
        {"string:\ndouble:\nratio:\nint:\nbool:\n", 3},
        {"string:\ndouble:\nint:\nwidth:12x\nbool:\n", 4},
        {"string:\ndouble:\nint:\nwidth:99999999999\nbool:\n", 4},
        {"string:\ndouble:\nint:\nwidth: 5\nbool:\n", 4},
        {"string:\ndouble:\nint:\nbool:\nfull:true\n", 5},
        {"string:\nno colon here\ndouble:\nint:\nbool:\n", 2},
        {"string:\na:1\na:2\ndouble:\nint:\nbool:\n", 3},
        {"string:\nint:\ndouble:\nbool:\n", 4},
        {"string:\ndouble:\nint:\nbool:\nbool:\n", 5},
    };
    const SimpleConfig before = sample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeText("bad.cfg", c.text);
        SimpleConfig config = before;
        try {
            // A file that is present but malformed is an error even though the flag says it need
            // not exist.
            config.loadFile(path("bad.cfg").c_str(), false);
            ADD_FAILURE() << "loaded without complaint";
        } catch (const EngineError& error) {
            EXPECT_NE(error.getMessage().find(path("bad.cfg")), std::string::npos) << error.getMessage();
            EXPECT_NE(error.getMessage().find("line " + std::to_string(c.line) + ":"), std::string::npos)
                << error.getMessage();
        }
        EXPECT_EQ(config, before);
    }
}

TEST_F(SimpleConfigFiles, MissingFileIsAnErrorOnlyWhenRequired) {
    SimpleConfig config = sample();
    EXPECT_FALSE(config.loadFile(path("absent.cfg").c_str(), false));
    EXPECT_EQ(config, sample());
    EXPECT_THROW(config.loadFile(path("absent.cfg").c_str(), true), EngineError);
    // A folder is there but cannot be read as settings.
    EXPECT_THROW(config.loadFile(m_folder.c_str(), false), EngineError);
    EXPECT_EQ(config, sample());
}

TEST_F(SimpleConfigFiles, SaveReplacesTheFileWholeOrNotAtAll) {
    const std::string target = path("settings.cfg");
    SimpleConfig first;
    first.setInt("version", 1);
    first.saveFile(target.c_str());
    // An unusual mode on the old file shows further down whether the replacement keeps it.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);

    SimpleConfig second = sample();
    second.saveFile(target.c_str());
    SimpleConfig loaded;
    loaded.loadFile(target.c_str(), true);
    EXPECT_EQ(loaded, second);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Settings the listing cannot carry are refused before the old file is touched.
    const std::string saved = readText("settings.cfg");
    // Each entry spoils a copy of the store with something that would read back differently: a
    // colon would end the name early, a line break would start a new line, and an empty text named
    // double would print as the heading that ends the text table. Lambdas without captures convert
    // to the plain function pointer.
    const struct {
        const char* what;
        void (*spoil)(SimpleConfig&);
    } unwritable[] = {
        {"colon in a name", [](SimpleConfig& c) { c.setInt("a:b", 1); }},
        {"newline in a name", [](SimpleConfig& c) { c.setBool("a\nb", true); }},
        {"newline in a text", [](SimpleConfig& c) { c.setString("motd", "two\nlines"); }},
        {"return in a text", [](SimpleConfig& c) { c.setString("motd", "cr\r"); }},
        {"empty text named like the next heading", [](SimpleConfig& c) { c.setString("double", ""); }},
    };
    for (const auto& u : unwritable) {
        SCOPED_TRACE(u.what);
        SimpleConfig spoiled = second;
        u.spoil(spoiled);
        EXPECT_THROW(spoiled.saveFile(target.c_str()), EngineError);
        EXPECT_EQ(readText("settings.cfg"), saved);
    }

    // A failed save leaves no temporary file behind.
    fs::create_directory(path("folder"));
    // The inner folder makes the target a folder that is not empty, so no file can take its place.
    fs::create_directory(path("folder/inside"));
    EXPECT_THROW(second.saveFile(path("folder").c_str()), EngineError);
    EXPECT_THROW(second.saveFile(path("nowhere/settings.cfg").c_str()), EngineError);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"folder", "settings.cfg"}));
    EXPECT_TRUE(fs::is_directory(path("folder/inside")));
}

// Only "double:" ends the text table, so empty texts named int or bool are ordinary settings.
TEST_F(SimpleConfigFiles, SettingsThatLoadAlsoSave) {
    // After the first heading, bool:, int: and string: are three empty texts, since only double:
    // closes that table. They are already in key order, so saving gives back the same bytes.
    const std::string listing = "string:\nbool:\nint:\nstring:\ndouble:\nint:\nwidth:640\nbool:\n";
    writeText("loaded.cfg", listing);
    SimpleConfig config;
    ASSERT_TRUE(config.loadFile(path("loaded.cfg").c_str(), true));
    EXPECT_EQ(config.getString("int", "none"), "");
    EXPECT_EQ(config.getString("bool", "none"), "");

    config.saveFile(path("saved.cfg").c_str());
    EXPECT_EQ(readText("saved.cfg"), listing);
    SimpleConfig again;
    again.loadFile(path("saved.cfg").c_str(), true);
    EXPECT_EQ(again, config);
}

// A settings file kept elsewhere and linked in stays linked: the save lands in the linked file.
TEST_F(SimpleConfigFiles, SavingThroughALinkWritesTheLinkedFile) {
    fs::create_directory(path("real"));
    const struct {
        const char* what;
        const char* link;
        std::string target; // what the link holds; relative ones are read from the link's folder
        const char* file;   // the file the settings end up in
    } cases[] = {
        {"relative", "rel.cfg", "real/a.cfg", "real/a.cfg"},
        {"absolute", "abs.cfg", path("real/b.cfg"), "real/b.cfg"},
        {"through another link", "chain.cfg", "rel.cfg", "real/a.cfg"},
        {"to a file not made yet", "new.cfg", "real/c.cfg", "real/c.cfg"},
    };
    // a.cfg and b.cfg exist before their links are used, while c.cfg is left out so that one link
    // points to nothing yet.
    SimpleConfig old;
    old.setInt("version", 1);
    old.saveFile(path("real/a.cfg").c_str());
    old.saveFile(path("real/b.cfg").c_str());
    ASSERT_EQ(chmod(path("real/a.cfg").c_str(), 0600), 0);
    const SimpleConfig fresh = sample();
    // The order of the cases matters: chain.cfg points to rel.cfg, which the first pass creates.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.target, path(c.link));
        fresh.saveFile(path(c.link).c_str());

        EXPECT_TRUE(fs::is_symlink(path(c.link)));
        // The link itself must hold the same text as before, so the save went through it and did
        // not replace it.
        EXPECT_EQ(fs::read_symlink(path(c.link)).string(), c.target);
        SimpleConfig loaded;
        loaded.loadFile(path(c.file).c_str(), true);
        EXPECT_EQ(loaded, fresh);
    }
    struct stat info;
    ASSERT_EQ(stat(path("real/a.cfg").c_str(), &info), 0);
    // a.cfg was saved through two links by now, and its mode must have lasted through both.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left on either side of a link.
    EXPECT_EQ(folderEntries(),
              (std::vector<std::string>{"abs.cfg", "chain.cfg", "new.cfg", "real", "rel.cfg"}));
    EXPECT_EQ(folderEntries("real"), (std::vector<std::string>{"a.cfg", "b.cfg", "c.cfg"}));

    // A loop of links is an error that changes nothing.
    fs::create_symlink("loop2.cfg", path("loop1.cfg"));
    // Each link names the other, so following them finds no file.
    fs::create_symlink("loop1.cfg", path("loop2.cfg"));
    EXPECT_THROW(fresh.saveFile(path("loop1.cfg").c_str()), EngineError);
    EXPECT_TRUE(fs::is_symlink(path("loop1.cfg")));
    EXPECT_TRUE(fs::is_symlink(path("loop2.cfg")));
}
