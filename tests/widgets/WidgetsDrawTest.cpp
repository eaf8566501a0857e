// The widgets drawn by a real engine in a real window, read back pixel by pixel. The default font
// is a sheet made here: every glyph a solid block 5 columns wide and 16 rows high, red except the
// star (green) and the bar (blue), so a row of pixels tells text, stars and caret apart.

#include "support/GLWindow.h"

#include "AppSetup.h"
#include "EditText.h"
#include "Engine.h"
#include "MessageDialog.h"
#include "Scene2D.h"
#include "support/PngFile.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/XDisplay.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;

const int WIDTH = 1088;
const int HEIGHT = 612;
const int GLYPH_HEIGHT = 16;

// Glyphs for "!" up to lastCode, each in an 8-column cell: one empty column, five solid, two
// empty, and the sheet's closing empty column.
void writeSheet(const fs::path& path, int lastCode) {
    const int count = lastCode - '!' + 1;
    const int width = 8 * count + 1;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * GLYPH_HEIGHT * 4, 0);
    for (int i = 0; i < count; ++i) {
        const char c = static_cast<char>('!' + i);
        const unsigned char rgb[3] = {static_cast<unsigned char>(c == '*' || c == '|' ? 0 : 255),
                                      static_cast<unsigned char>(c == '*' ? 255 : 0),
                                      static_cast<unsigned char>(c == '|' ? 255 : 0)};
        for (int y = 0; y < GLYPH_HEIGHT; ++y) {
            for (int x = 8 * i + 1; x <= 8 * i + 5; ++x) {
                unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = rgb[0];
                p[1] = rgb[1];
                p[2] = rgb[2];
                p[3] = 255;
            }
        }
    }
    writePngFile(path.string(), width, GLYPH_HEIGHT, pixels);
}

struct Rgb {
    int r, g, b;
};

// A virtual screen the size of the window: one point is one pixel.
class WidgetsOnScreen : public testing::Test {
protected:
    void startEngine(int lastCode = '~') {
        if (glutGet(GLUT_INIT_STATE) == 0) {
            testsupport::initGlut("widgets_gl_tests");
        }
        std::string pattern = (fs::temp_directory_path() / "widgets-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_previous = fs::current_path();
        fs::current_path(m_folder);
        writeSheet(m_folder / "sheet.png", lastCode);
        // The engine builds its scene shader from the working directory as it starts.
        const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        fs::create_directory_symlink(fs::path(source) / "shaders", m_folder / "shaders");

        AppSetupInfos infos;
        infos.windowTitle = "widgets_gl_tests";
        infos.windowSize = {WIDTH, HEIGHT};
        infos.useVirtualScreen = true;
        infos.virtualScreenSize = {WIDTH, HEIGHT};
        infos.defaultFontFile = "sheet.png";
        m_engine = std::make_unique<Engine>("widgets_gl_tests", infos);
        m_engine->initLowLevel();
        for (int i = 0; i < 5 && !GLWindow::offScreen(); ++i)
            glutMainLoopEvent();
        AppSetup::instance()->onResizeWindow(AppSetup::instance()->getWindowRealSize());
        ASSERT_EQ(scene().getWindowSize(), Int2(WIDTH, HEIGHT));
    }

    void TearDown() override {
        if (m_engine) {
            m_engine->deinitLowLevel();
            m_engine.reset();
        }
        if (!m_folder.empty()) {
            fs::current_path(m_previous);
            fs::remove_all(m_folder);
        }
    }

    Scene2D& scene() { return *m_engine->getScene2DMgr(); }

    void clear(const Colour& colour) {
        scene().set2DMode();
        scene().clearScreen(colour);
    }

    // y counts from the top, as virtual points do.
    static Rgb pixel(int x, int y) {
        glFinish();
        unsigned char rgba[4] = {};
        GLWindow::read(x, HEIGHT - 1 - y, 1, 1, GL_RGBA, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    // One letter per pixel on black: r, g, b for a bright pure channel, "." for black, "?" else.
    static std::string row(int x, int y, int count) {
        std::string letters;
        for (int i = 0; i < count; ++i) {
            const Rgb p = pixel(x + i, y);
            if (p.r < 30 && p.g < 30 && p.b < 30)
                letters += '.';
            else if (p.r > 225 && p.g < 30 && p.b < 30)
                letters += 'r';
            else if (p.g > 225 && p.r < 30 && p.b < 30)
                letters += 'g';
            else if (p.b > 225 && p.r < 30 && p.g < 30)
                letters += 'b';
            else
                letters += '?';
        }
        return letters;
    }

    std::unique_ptr<Engine> m_engine;
    fs::path m_folder;
    fs::path m_previous;
};

const Int2 FIELD{100, 200};
const Colour BLACK{0, 0, 0, 255};

void typeInto(EditText& field, const std::string& keys) {
    for (char key : keys)
        field.injectKeyEvent(static_cast<unsigned char>(key));
}

TEST_F(WidgetsOnScreen, textFieldDrawsTextStarsAndCaretWhereTheyBelong) {
    ASSERT_NO_FATAL_FAILURE(startEngine());
    struct Case {
        const char* name;
        bool password;
        bool active;
        std::string keys;
        std::string row; // from FIELD.x - 4, glyph cells 7 points apart, the caret's bar last
    };
    const std::string left = "\x1d";
    const Case cases[] = {
        {"text, caret after the second letter", false, true, "abc" + left,
         "....."
         "rrrrr"
         ".."
         "rrrrr"
         "."
         "bbbbb"
         "r"
         ".."
         "......"},
        {"text, caret at the start", false, true, "abc" + left + left + left,
         "..bbbbb"
         "rrr"
         ".."
         "rrrrr"
         ".."
         "rrrrr"
         "......."},
        {"text, caret at the end", false, true, "ab",
         "....."
         "rrrrr"
         ".."
         "rrrrr"
         "."
         "bbbbb"
         "........."},
        {"four stars, caret after the second", true, true, "pass" + left + left,
         "....."
         "ggggg"
         ".."
         "ggggg"
         "."
         "bbbbb"
         "g"
         ".."
         "ggggg"
         "."},
        {"inactive: text, no caret", false, false, "abc" + left,
         "....."
         "rrrrr"
         ".."
         "rrrrr"
         ".."
         "rrrrr"
         "....."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t now = 0;
        EditText field(false, -1, FIELD, c.password, false, "", [&now] { return now; });
        typeInto(field, c.keys);
        field.setActive(c.active);
        now = 501; // past the first blink: a caret, if any, is showing
        clear(BLACK);
        field.draw(32);
        EXPECT_EQ(row(FIELD.x() - 4, FIELD.y() + GLYPH_HEIGHT / 2, static_cast<int>(c.row.size())), c.row);
        EXPECT_EQ(row(FIELD.x() - 4, FIELD.y() - 1, 40), std::string(40, '.')) << "above the field";
        EXPECT_EQ(row(FIELD.x() - 4, FIELD.y() + GLYPH_HEIGHT, 40), std::string(40, '.'))
            << "below the field";
    }
}

TEST_F(WidgetsOnScreen, caretChangesPhaseAtMostEvery500msOnFramesThatDraw) {
    ASSERT_NO_FATAL_FAILURE(startEngine());
    int64_t now = 0;
    EditText field(false, -1, FIELD, false, false, "", [&now] { return now; });
    typeInto(field, "ab");
    const struct {
        int64_t time;
        bool caret;
    } frames[] = {{0, false},    {500, false}, {501, true},   {1001, true},  {1002, false},
                  {1400, false}, {1503, true}, {9000, false}, {9001, false}, {9501, true}};
    for (const auto& frame : frames) {
        now = frame.time;
        clear(BLACK);
        field.draw(32);
        const std::string drawn = row(FIELD.x() - 4, FIELD.y() + GLYPH_HEIGHT / 2, 40);
        EXPECT_EQ(drawn.find('b') != std::string::npos, frame.caret)
            << "at " << frame.time << " ms: " << drawn;
        EXPECT_EQ(drawn.find('r'), 5u) << "the text is drawn on every frame";
    }
}

TEST_F(WidgetsOnScreen, textFieldTypesOnlyWhatTheFontCanDraw) {
    // A sheet that stops at the bar: the closing brace and the tilde have no glyph.
    ASSERT_NO_FATAL_FAILURE(startEngine('|'));
    EditText field(false, -1, FIELD, false, false, "");
    typeInto(field, "a}|~b");
    EXPECT_EQ(field.getText(), "a|b");
    EditText allowed(false, -1, FIELD, false, false, "}x");
    typeInto(allowed, "}x");
    EXPECT_EQ(allowed.getText(), "x") << "an allowed character still needs a glyph";
}

struct BoxCase {
    const char* name;
    bool small;
    Int2 topLeft;
    Int2 bottomRight; // exclusive
};

TEST_F(WidgetsOnScreen, messageBoxCoversTheMiddleOfA1088x612Screen) {
    ASSERT_NO_FATAL_FAILURE(startEngine());
    const BoxCase cases[] = {
        {"full", false, {194, 106}, {894, 506}},
        {"small", true, {369, 206}, {719, 406}},
    };
    const Colour grey{200, 200, 200, 255};
    // Translucent black (alpha 150) over grey 200.
    const int shaded = 200 * (255 - 150) / 255;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t now = 1000;
        MessageDialog dialog([&now] { return now; });
        dialog.setMessage("!", 5);
        clear(grey);
        dialog.draw(c.small);
        // The corners are rounded by 10 points: the edges are the box's from there on, and the
        // corner pixels themselves stay outside.
        const Int2 inside[] = {c.topLeft + Int2(10, 0),
                               {c.bottomRight.x() - 1, c.topLeft.y() + 10},
                               {c.topLeft.x(), c.bottomRight.y() - 11},
                               c.bottomRight - Int2(11, 1)};
        const Int2 outside[] = {c.topLeft - Int2(1, 0),
                                c.topLeft + Int2(10, -1),
                                {c.bottomRight.x(), c.topLeft.y() + 10},
                                {c.topLeft.x() + 10, c.bottomRight.y()},
                                c.bottomRight,
                                c.topLeft,
                                {c.bottomRight.x() - 1, c.topLeft.y()},
                                {c.topLeft.x(), c.bottomRight.y() - 1},
                                c.bottomRight - Int2(1, 1)};
        for (const Int2& p : inside) {
            const Rgb got = pixel(p.x(), p.y());
            EXPECT_NEAR(got.r, shaded, 2) << "inside at " << p;
            EXPECT_NEAR(got.b, shaded, 2) << "inside at " << p;
        }
        for (const Int2& p : outside)
            EXPECT_EQ(pixel(p.x(), p.y()).r, 200) << "outside at " << p;
    }
}

TEST_F(WidgetsOnScreen, messageBoxDrawsItsTextCentredInItsColours) {
    ASSERT_NO_FATAL_FAILURE(startEngine());
    int64_t now = 1000;
    MessageDialog dialog([&now] { return now; });
    dialog.setColorBack({0, 0, 255, 255});
    dialog.setColorText({0, 255, 0, 255});
    dialog.setMessage("a", 3);
    clear(BLACK);
    dialog.draw(false);
    // The 30-point glyph of "a" is 8 x 15 points, centred: its cell starts at (540, 298) and its
    // solid columns land on 541 to 544. The red glyph times the green text colour is black.
    EXPECT_EQ(row(536, 306, 9), "bbbbb....");
    EXPECT_EQ(row(542, 297, 1), "b") << "above the text";
    EXPECT_EQ(row(542, 298, 1), ".");
    EXPECT_EQ(row(542, 312, 1), ".");
    EXPECT_EQ(row(542, 313, 1), "b") << "below the text";
    EXPECT_EQ(row(300, 300, 1), "b") << "the box";
}

TEST_F(WidgetsOnScreen, messageBoxDrawsOnlyWhileItsTimeWindowIsOpen) {
    ASSERT_NO_FATAL_FAILURE(startEngine());
    int64_t now = 1000;
    MessageDialog dialog([&now] { return now; });
    dialog.setColorBack({0, 0, 255, 255});
    dialog.setMessage("!", 3);
    const struct {
        const char* name;
        int64_t second;
        bool hide;
        bool drawn;
    } frames[] = {{"the second before", 999, false, false}, {"the first second", 1000, false, true},
                  {"the last second", 1002, false, true},   {"the end", 1003, false, false},
                  {"back in time", 1001, false, true},      {"hidden by force", 1001, true, false}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        now = frame.second;
        if (frame.hide)
            dialog.forceHideMessage();
        clear(BLACK);
        dialog.draw(false);
        EXPECT_EQ(row(300, 300, 1), frame.drawn ? "b" : ".");
    }
}

} // namespace
