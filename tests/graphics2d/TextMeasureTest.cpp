// Measuring text against drawing it, with the engine's own window and default font: the measure a
// game places text by must be the box drawText covers, checked against drawText's own result and
// against the pixels it leaves.

#include "AppSetup.h"
#include "Font.h"
#include "Scene2D.h"

#include "support/GLWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;

const int WIDTH = 640;
const int HEIGHT = 320;
const Colour BLACK(0, 0, 0, 255);
const Colour WHITE(255, 255, 255, 255);

// One engine window for the process, without a virtual screen: window pixels and points coincide.
Scene2D& scene() {
    static GLWindow::EngineWindow const setup =
        GLWindow::openEngineWindow("graphics2d_text_tests", Int2(WIDTH, HEIGHT));
    static Scene2D scene2D;
    setup->set2DMode();
    return scene2D;
}

struct Ink {
    int left = WIDTH, top = HEIGHT, right = -1, bottom = -1; // right and bottom one past the ink
    bool any() const { return right >= 0; }
};

// The window's RGBA bytes, rows from the bottom as OpenGL gives them.
std::vector<unsigned char> windowPixels() {
    std::vector<unsigned char> rgba(static_cast<size_t>(WIDTH) * HEIGHT * 4);
    GLWindow::read(0, 0, WIDTH, HEIGHT, GL_RGBA, rgba.data());
    return rgba;
}

// The bounds of every pixel drawing changed on the black window, y counted from the top.
Ink inkBounds() {
    const std::vector<unsigned char> rgba = windowPixels();
    Ink ink;
    for (int row = 0; row < HEIGHT; ++row) {
        for (int x = 0; x < WIDTH; ++x) {
            const unsigned char* p = &rgba[(static_cast<size_t>(row) * WIDTH + x) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                continue;
            }
            const int y = HEIGHT - 1 - row;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x + 1);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    return ink;
}

struct Case {
    const char* text;
    float size;
    int maxWidth;
    bool centerX, centerY;
};

const Case CASES[] = {
    {"BEST 230", 32.0f, -1, false, false},
    {"BEST 230", 64.0f, -1, false, false},
    {"BEST 230", 18.0f, -1, false, false},
    {"Score: 1234567890", 24.0f, -1, false, false},
    {"Click anywhere", 48.0f, -1, true, false},
    {"Wj|q@%&#", 40.0f, -1, false, false},
    {"Two lines\nthe second wider", 20.0f, -1, false, false},
    {"Game over", 13.0f, -1, true, true},
    {"The dice ring turns and the tower falls", 32.0f, 300, false, false},
    {"Wrapped and centred on the screen", 28.0f, 250, true, true},
    {"A short line\nthen a longer one that wraps", 24.0f, 220, false, false},
    {"Tiny", 7.0f, -1, false, false},
};

// The scale a glyph's sheet pixel is drawn at: the box's sides may stand that far from the ink (a
// glyph's cell holds one empty sheet column before its ink and, after the advance, one after it).
int fontPixel(float size) {
    return std::max(1, static_cast<int>(std::ceil(size / 32.0f)));
}

TEST(TextMeasure, theMeasuredBoxIsWhereDrawTextDrawsAndEnds) {
    Scene2D& s = scene();
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.size) + " within " +
                     std::to_string(c.maxWidth));
        const Int2 pos(15, 20);
        const Scene2D::TextBox box =
            s.measureText(nullptr, c.text, pos, c.size, c.centerX, c.centerY, c.maxWidth);
        EXPECT_EQ(s.getDrawnSizeText(nullptr, c.text, c.size, c.maxWidth), box.size);

        s.clearScreen(BLACK);
        const Int2 end =
            s.drawText(nullptr, c.text, pos, c.size, WHITE, c.centerX, c.centerY, false, c.maxWidth);
        EXPECT_EQ(box.end, end) << "drawText ends elsewhere";

        const Ink ink = inkBounds();
        ASSERT_TRUE(ink.any()) << "nothing drawn";
        const int slack = fontPixel(c.size);
        const int right = box.topLeft.x() + box.size.x();
        const int bottom = box.topLeft.y() + box.size.y();
        EXPECT_NEAR(ink.left, box.topLeft.x(), slack);
        EXPECT_NEAR(ink.right, right, slack);
        EXPECT_GE(ink.left, box.topLeft.x() - 1);
        EXPECT_LE(ink.right, right + 1);
        // The sheet's line holds empty rows above and below the letters: the ink stays inside the
        // box and reaches into its last line.
        EXPECT_GE(ink.top, box.topLeft.y() - 1);
        EXPECT_LE(ink.bottom, bottom + 1);
        EXPECT_GT(ink.bottom, bottom - Font::getDefaultFont()->getHeight(c.size / 32.0f));
    }
}

// The text field's caret measure stays what it was, and is wider than what is drawn: placing text
// by it puts right-aligned text short of its edge.
TEST(TextMeasure, theCaretMeasureStaysAndDiffersFromTheDrawnOne) {
    Scene2D& s = scene();
    const Font& font = *Font::getDefaultFont();
    for (float size : {32.0f, 64.0f}) {
        const float f = size / 32.0f;
        EXPECT_EQ(s.getSizeText(nullptr, "BEST 230", size, -1),
                  Int2(font.getWidth("BEST 230", -1, f), font.getHeight("BEST 230", f)));
        const Int2 drawn = s.getDrawnSizeText(nullptr, "BEST 230", size);
        EXPECT_LT(drawn.x(), s.getSizeText(nullptr, "BEST 230", size, -1).x());
        EXPECT_EQ(drawn.x(),
                  s.drawText(nullptr, "BEST 230", Int2(0, 0), size, WHITE, false, false, false, -1).x());
    }
    EXPECT_EQ(s.getSizeText(nullptr, "BEST 230", 32.0f, -1).x(), 131);
    EXPECT_EQ(s.getDrawnSizeText(nullptr, "BEST 230", 32.0f).x(), 124);
    EXPECT_EQ(s.getDrawnSizeText(nullptr, "BEST 230", 64.0f).x(), 248);

    // Right-aligned at x = 600 by the drawn measure, the ink ends there.
    s.clearScreen(BLACK);
    const Int2 size = s.getDrawnSizeText(nullptr, "BEST 230", 32.0f);
    s.drawText(nullptr, "BEST 230", Int2(600 - size.x(), 10), 32.0f, WHITE, false, false, false, -1);
    EXPECT_NEAR(inkBounds().right, 600, 1);
}

// The style form draws, pixel for pixel, what the nine-argument form draws with the same values,
// and its defaults are size 32, white, no centring, no mipmaps and no wrapping.
TEST(TextMeasure, theStyleFormDrawsWhatTheNineArgumentFormDraws) {
    Scene2D& s = scene();
    const Colour RED(255, 0, 0, 255);
    const Int2 pos(15, 20);
    struct Case {
        const char* text;
        Scene2D::TextStyle style;
    } cases[] = {
        {"Default style", {}},
        {"Red and large", {.size = 64.0f, .colour = RED}},
        {"Centred both ways",
         {.size = 24.0f, .colour = Colour(0, 200, 255, 255), .centerX = true, .centerY = true}},
        {"Wrapped between the words of a long line", {.size = 28.0f, .useMipmap = true, .maxWidth = 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Scene2D::TextStyle& st = c.style;
        s.clearScreen(BLACK);
        const Int2 nineEnd = s.drawText(nullptr, c.text, pos, st.size, st.colour, st.centerX, st.centerY,
                                        st.useMipmap, st.maxWidth);
        const std::vector<unsigned char> nine = windowPixels();
        s.clearScreen(BLACK);
        EXPECT_EQ(s.drawText(c.text, pos, st), nineEnd);
        EXPECT_TRUE(windowPixels() == nine) << "the style form drew other pixels";
        EXPECT_TRUE(inkBounds().any());
    }
    s.clearScreen(BLACK);
    const Int2 defaultEnd = s.drawText(nullptr, "Plain", pos, 32.0f, WHITE, false, false, false, -1);
    const std::vector<unsigned char> plain = windowPixels();
    s.clearScreen(BLACK);
    EXPECT_EQ(s.drawText("Plain", pos), defaultEnd);
    EXPECT_TRUE(windowPixels() == plain);
    // The ink is in the style's colour: red, never green or blue.
    s.clearScreen(BLACK);
    s.drawText("Red", pos, {.colour = RED});
    const std::vector<unsigned char> red = windowPixels();
    int redPixels = 0;
    for (size_t i = 0; i < red.size(); i += 4) {
        EXPECT_EQ(red[i + 1] + red[i + 2], 0);
        redPixels += red[i] > 200;
    }
    EXPECT_GT(redPixels, 50);
}

// Texts with nothing to draw still have a line: the pen stands on it.
TEST(TextMeasure, emptyAndBlankTextsMeasureTheirAdvanceAndOneLine) {
    Scene2D& s = scene();
    const int line = Font::getDefaultFont()->getHeight(1.0f);
    EXPECT_EQ(s.getDrawnSizeText(nullptr, "", 32.0f), Int2(0, line));
    EXPECT_EQ(s.getDrawnSizeText(nullptr, "   ", 32.0f), Int2(36, line));
    EXPECT_EQ(s.getDrawnSizeText(nullptr, "\t\xC8", 32.0f), Int2(0, line));
    EXPECT_EQ(s.getDrawnSizeText(nullptr, "A\n", 32.0f).y(), 2 * line);
    EXPECT_EQ(s.getDrawnSizeText(nullptr, "A\n", 32.0f, 200).y(), 2 * line);
    const Scene2D::TextBox box = s.measureText(nullptr, "", Int2(7, 9), 32.0f, false, false);
    EXPECT_EQ(box.topLeft, Int2(7, 9));
    EXPECT_EQ(box.end, Int2(7, 9));
}

} // namespace
