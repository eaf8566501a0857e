#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AppSetup.h"
#include "EngineError.h"
#include "Font.h"
#include "GlFixture.h"
#include "Scene2D.h"
#include "Support.h"
#include "Utils.h"

using CoreUtils::BasicVector;
using Colour = BasicVector<4, unsigned char>;
using Vec2 = BasicVector<2, int>;
using Scale = BasicVector<2, float>;

const std::string CASE_SHEET = testsupport::uniqueFileName("font_test_case");
const std::string BIG_SHEET = testsupport::uniqueFileName("font_test_big");

namespace {

const Colour BLACK(0, 0, 0, 255);
const Colour YELLOW(255, 255, 0, 255);
const std::string SHEET_FILE = testsupport::uniqueFileName("font_test_sheet");
const char* const SHEET = SHEET_FILE.c_str();

// A glyph sheet from a row pattern: '#' marks an opaque column, '.' a fully transparent one.
void writeSheet(const std::string& fileName, const std::string& columns, int height) {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < height; ++y) {
        for (char c : columns) {
            const unsigned char alpha = c == '#' ? 255 : 0;
            rgba.insert(rgba.end(), {255, 255, 255, alpha});
        }
    }
    writePng(fileName, static_cast<int>(columns.size()), height, rgba);
}

// '!' on columns 2-3, '"' on 6-10 (five columns wide), '#' on 12, then two empty columns.
const char* const STANDARD_SHEET = "..##..#####.#..";

class FontTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        writeSheet(SHEET, STANDARD_SHEET, 8);
        font = std::make_unique<Font>(SHEET, 1.0f, 12, 2);
    }
    void TearDown() override {
        font.reset();
        std::remove(SHEET);
    }

    std::unique_ptr<Font> font;
};

} // namespace

TEST_F(FontTest, GlyphCellsAreFoundFromTheSheetTransparency) {
    struct Case {
        const char* sheet;
        std::vector<std::pair<char, std::pair<int, int>>> cells; // character -> (left, width)
    } cases[] = {
        {STANDARD_SHEET, {{'!', {1, 6}}, {'"', {5, 9}}, {'#', {11, 5}}, {'$', {-1, -1}}, {'~', {-1, -1}}}},
        // The last glyph runs into the right edge: it keeps its left column but gets no width.
        {".##.##", {{'!', {0, 6}}, {'"', {3, -1}}, {'#', {-1, -1}}}},
        // One empty column after the last glyph is not enough to close it.
        {".###.", {{'!', {0, -1}}, {'"', {-1, -1}}}},
        {"....", {{'!', {-1, -1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        writeSheet(CASE_SHEET, c.sheet, 5);
        Font sheet(CASE_SHEET, 1.0f, 12, 2);
        for (const auto& [character, cell] : c.cells) {
            EXPECT_EQ(sheet.getGlyphLeft(character), cell.first) << character;
            EXPECT_EQ(sheet.getGlyphWidth(character), cell.second) << character;
        }
    }
    std::remove(CASE_SHEET.c_str());
}

TEST_F(FontTest, SupportCoversSpaceNewlineAndTheSheetOnly) {
    struct Case {
        char c;
        bool supported;
    } cases[] = {{'!', true},   {'"', true},   {'#', true},
                 {' ', true},   {'\n', true},  {'$', false},
                 {'\t', false}, {'\0', false}, {static_cast<char>(200), false}};
    for (const Case& c : cases)
        EXPECT_EQ(font->isSupported(c.c), c.supported) << int(static_cast<unsigned char>(c.c));
}

TEST_F(FontTest, MeasuresWidestLineAndLineHeights) {
    struct Case {
        const char* text;
        int length;
        float scale;
        int width;
    } cases[] = {
        {"!", -1, 1.0f, 5},                                   // width 6, minus one
        {"\"", -1, 1.0f, 8},                                  // five-column glyph: 9 - 1
        {"!\"", -1, 1.0f, 13},       {"! !", -1, 1.0f, 22},   // the space adds 12
        {"\"\"\n!", -1, 1.0f, 16},                            // widest line wins
        {"!\n\"\"\"", -1, 1.0f, 24},                          // last line wins
        {"!\t$\xC8!", -1, 1.0f, 10},                          // unsupported bytes add nothing
        {"!", -1, 2.0f, 11},                                  // trunc(2 x 6) - 1
        {" ", -1, 0.5f, 6},          {"!\"!\"", 2, 1.0f, 13}, // length limits the text
        {"", -1, 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->getWidth(c.text, c.length, c.scale), c.width) << '"' << c.text << "\" at " << c.scale;

    EXPECT_EQ(font->getHeight(1.0f), 8);
    EXPECT_EQ(font->getHeight(0.55f), 4);
    EXPECT_EQ(font->getHeight("!\n!", 1.0f), 16);
    EXPECT_EQ(font->getHeight("!\n\n", 1.5f), 36);
    EXPECT_EQ(font->getHeight("!", 1.0f), 8);
}

TEST_F(FontTest, DrawnGlyphsLandWhereTheAdvanceSays) {
    // The five-column glyph: its cell starts one column before its first opaque column.
    const Vec2 after = font->drawText(YELLOW, Vec2(20, 30), "\"", Scale(1, 1), -1, false, false);
    EXPECT_EQ(after, Vec2(27, 30));
    for (int x = 21; x <= 25; ++x)
        EXPECT_EQ(colourDistance(pixel(x, 33), YELLOW), 0) << x;
    EXPECT_EQ(pixel(20, 33), BLACK);
    EXPECT_EQ(pixel(26, 33), BLACK);
    EXPECT_EQ(pixel(23, 38), BLACK); // below the line height

    // A newline goes back to the x where the call started, one line lower.
    clear(BLACK);
    EXPECT_EQ(font->drawText(YELLOW, Vec2(40, 50), "!\n!", Scale(1, 1), -1, false, false), Vec2(44, 58));
    EXPECT_EQ(colourDistance(pixel(41, 52), YELLOW), 0);
    EXPECT_EQ(colourDistance(pixel(42, 60), YELLOW), 0);
    EXPECT_EQ(pixel(44, 52), BLACK);

    // Unsupported characters neither draw nor move the pen; a space moves it by its width.
    clear(BLACK);
    EXPECT_EQ(font->drawText(YELLOW, Vec2(0, 0), "$\t \xC8!", Scale(1, 1), -1, false, false), Vec2(16, 0));
    EXPECT_EQ(colourDistance(pixel(13, 4), YELLOW), 0);
    EXPECT_EQ(pixel(5, 4), BLACK);

    // The size factor scales drawing but not measuring.
    writeSheet(BIG_SHEET, STANDARD_SHEET, 8);
    Font big(BIG_SHEET, 2.0f, 12, 2);
    clear(BLACK);
    EXPECT_EQ(big.drawText(YELLOW, Vec2(100, 100), "\"", Scale(1, 1), -1, false, false), Vec2(114, 100));
    EXPECT_EQ(colourDistance(pixel(103, 114), YELLOW), 0);
    EXPECT_EQ(big.getWidth("\"", -1, 1.0f), font->getWidth("\"", -1, 1.0f));
    std::remove(BIG_SHEET.c_str());
}

TEST_F(FontTest, WordWrappingMovesWholeWordsToTheNextLine) {
    const std::string seven(7, '"');
    struct Case {
        std::string text;
        unsigned int maxWidth;
        Vec2 end;
    } cases[] = {
        {seven + " " + seven, 100, {56, 8}},  // 68 then 56: the second word goes down
        {seven + " " + seven, 200, {124, 0}}, // both fit
        {seven, 50, {56, 8}},                 // too wide even alone: wraps once, then drawn whole
        {"!\n!", 1000, {5, 8}},               // a newline word ends its line
    };
    for (const Case& c : cases) {
        clear(BLACK);
        EXPECT_EQ(font->drawTextWithLineReturn(YELLOW, Vec2(10, 20), c.text.c_str(), c.maxWidth, Scale(1, 1),
                                               false, -1, false),
                  Vec2(10 + c.end.x(), 20 + c.end.y()))
            << c.text << " within " << c.maxWidth;
    }
    // The first case again, read back: the second word starts at the left edge one line lower.
    clear(BLACK);
    const std::string text = seven + " " + seven;
    font->drawTextWithLineReturn(YELLOW, Vec2(10, 20), text.c_str(), 100, Scale(1, 1), false, -1, false);
    EXPECT_EQ(colourDistance(pixel(12, 31), YELLOW), 0);
    EXPECT_EQ(colourDistance(pixel(12, 23), YELLOW), 0);
    EXPECT_EQ(pixel(80, 23), BLACK);
}

TEST_F(FontTest, MissingSheetRaisesAndTheDefaultFontIsManaged) {
    try {
        Font missing("no_such_font.png", 1.0f, 12, 2);
        ADD_FAILURE() << "no error raised";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.getMessage().rfind("Could not open ./no_such_font.png", 0), 0u) << error.getMessage();
    }
    EXPECT_EQ(Font::getDefaultFont(), nullptr);
    Font::setDefaultFont(font.release());
    EXPECT_NE(Font::getDefaultFont(), nullptr);
    Font::deleteDefaultFont();
    EXPECT_EQ(Font::getDefaultFont(), nullptr);
}

TEST_F(FontTest, SceneTextCentresOnTheVirtualScreenAndMeasuresWithTheDefaultFont) {
    AppSetupInfos infos;
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = Vec2(1088, 612);
    AppSetup setup(infos);
    Font::setDefaultFont(font.release());
    Scene2D scene;

    // Eleven quotes and a space measure 100 points at size 32.
    const std::string text = std::string(6, '"') + " " + std::string(5, '"');
    EXPECT_EQ(scene.getSizeText(nullptr, text.c_str(), 32.0f, -1), Vec2(100, 8));
    EXPECT_EQ(scene.getSizeText("any name", "!\n!", 64.0f, 1), Vec2(11, 32));
    // Drawing advances 7 per quote and 12 for the space from x = 544 - 50.
    EXPECT_EQ(scene.drawText(nullptr, text.c_str(), Vec2(3, 4), 32.0f, YELLOW, true, true, false, -1),
              Vec2(494 + 89, 306 - 4));
    EXPECT_EQ(scene.drawText(nullptr, "!", Vec2(3, 4), 32.0f, YELLOW, false, false, false, -1), Vec2(7, 4));
    // With a limit of 60 the first word (60 wide) already reaches it and wraps, then the second.
    EXPECT_EQ(scene.drawText(nullptr, text.c_str(), Vec2(0, 0), 32.0f, YELLOW, false, false, false, 60),
              Vec2(40, 16));
    EXPECT_TRUE(scene.isDrawableCharacter('!'));
    EXPECT_FALSE(scene.isDrawableCharacter('$'));
    EXPECT_EQ(scene.getWindowSize(), Vec2(1088, 612));
    EXPECT_FLOAT_EQ(scene.getWindowAspectRatio(), 1088.0f / 612.0f);
    EXPECT_EQ(scene.getDefaultFontName(), nullptr);

    // Text drawn through the scene is the font's own drawing.
    clear(BLACK);
    scene.drawText(nullptr, "\"", Vec2(20, 30), 32.0f, YELLOW, false, false, false, -1);
    EXPECT_EQ(colourDistance(pixel(23, 33), YELLOW), 0);
    Font::deleteDefaultFont();

    // The radius rounds the corners; a radius of 0 leaves them square.
    clear(BLACK);
    scene.drawRoundedRectangle(Vec2(10, 10), Vec2(50, 50), YELLOW, 10.0f, 1.0f, true);
    EXPECT_EQ(colourDistance(pixel(10, 10), BLACK), 0);
    EXPECT_EQ(colourDistance(pixel(49, 49), BLACK), 0);
    EXPECT_GT(pixel(30, 10).r(), 200);
    EXPECT_GT(pixel(10, 30).g(), 200);
    scene.drawRoundedRectangle(Vec2(10, 10), Vec2(50, 50), YELLOW, 0.0f, 1.0f, true);
    EXPECT_GT(pixel(10, 10).r(), 200);
    EXPECT_GT(pixel(49, 49).g(), 200);
    scene.clearScreen(Colour(0, 0, 255, 255));
    EXPECT_EQ(pixel(10, 10), Colour(0, 0, 255, 255));
}
