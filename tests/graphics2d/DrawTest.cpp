/*
 * Draws bitmaps, sprites and untextured shapes through OpenGL and judges them by reading the
 * window's pixels back. Most tests load one small picture with a different colour in each quarter,
 * so that a wrong flip, turn or texture coordinate shows up as a wrong colour at a probed point.
 * The fixture writes that picture before each test, removes it afterwards, and then checks that no
 * sprite has left an entry in the static maps through which sprites share bitmaps. Log output, the
 * current GL colour and the rounding of positions are checked as well.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "Bitmap.h"
#include "EngineError.h"
#include "GlFixture.h"
#include "Image.h"
#include "OpenGLDraw.h"
#include "Sprite.h"
#include "Support.h"
#include "Utils.h"

using CoreUtils::BasicVector;
using Colour = BasicVector<4, unsigned char>;
using Vec2 = BasicVector<2, int>;
using Scale = BasicVector<2, float>;
using testsupport::captureLog;
using testsupport::occurrences;

namespace {

const Colour BLACK(0, 0, 0, 255);
const Colour RED(255, 0, 0, 255);
const Colour GREEN(0, 255, 0, 255);
const Colour BLUE(0, 0, 255, 255);
const Colour WHITE(255, 255, 255, 255);

// 64 x 32: red top-left, green top-right, blue bottom-left, white bottom-right.
const std::string QUADRANTS_FILE = testsupport::uniqueFileName("draw_test_quadrants");
// Points into QUADRANTS_FILE, which has to stay defined above it: globals in one file are
// initialised in order of definition.
const char* const QUADRANTS = QUADRANTS_FILE.c_str();

// Rows run from the top down, four bytes to a pixel. At 64 x 32, x = 31 is still left and x = 32
// already right; y = 15 is top and y = 16 bottom.
std::vector<unsigned char> quadrantPixels(int width, int height) {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const Colour c = bottom ? (right ? WHITE : BLUE) : (right ? GREEN : RED);
            rgba.insert(rgba.end(), {c.r(), c.g(), c.b(), c.a()});
        }
    }
    return rgba;
}

// The caller owns the image. The tests declare it before the Bitmap or Sprite built from it, so it
// outlives them.
std::unique_ptr<Image> filledImage(int width, int height, const Colour& colour) {
    return std::make_unique<Image>(Vec2(width, height), colour);
}

class DrawTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        writePng(QUADRANTS, 64, 32, quadrantPixels(64, 32));
    }
    void TearDown() override {
        // This runs after the test body, so a sprite the body failed to destroy still has its
        // entries in the maps and fails the test here.
        std::remove(QUADRANTS);
        EXPECT_TRUE(Sprite::m_database.empty());
        EXPECT_TRUE(Sprite::m_counter.empty());
    }

    // Expects each (point, colour) pair on screen.
    void expectPixels(const std::vector<std::pair<Vec2, Colour>>& expected, int tolerance = 0) {
        // The checks are non-fatal, so one run reports all the wrong points. With the default
        // tolerance of 0 the colours must match exactly.
        for (const auto& [at, colour] : expected)
            EXPECT_LE(colourDistance(pixel(at.x(), at.y()), colour), tolerance)
                << "at " << at.x() << "," << at.y() << " got " << int(pixel(at.x(), at.y()).r()) << ","
                << int(pixel(at.x(), at.y()).g()) << "," << int(pixel(at.x(), at.y()).b());
    }
};

} // namespace

TEST_F(DrawTest, BitmapLogsItsLoadingAndUnloadingAroundTheImageLines) {
    const std::vector<unsigned char> png = testsupport::readBytes(QUADRANTS);
    std::vector<unsigned char> buffer = png;
    // Built before the capture begins, so anything its construction logs stays out of the compared
    // text.
    const std::unique_ptr<Image> image = filledImage(2, 2, RED);
    const std::string log = captureLog([&] {
        // Creating and deleting in one statement puts the unloading lines of this bitmap ahead of
        // the loading lines of the next.
        delete new Bitmap(QUADRANTS);
        delete new Bitmap(buffer.data(), static_cast<unsigned int>(buffer.size()));
        // Destroyed when the lambda returns, which is still inside the capture, so its unloading
        // line closes the log.
        Bitmap fromImage(*image, true);
        EXPECT_EQ(fromImage.size(), Vec2(2, 2));
    });
    const std::string f = QUADRANTS;
    // The image lines are indented by two spaces under their bitmap, and the image is unloaded
    // before the bitmap is. A bitmap made from an existing Image logs no image lines of its own.
    EXPECT_EQ(
        log,
        "Loading bitmap: " + f + "\n  Loading image: " + f + "\n  Unloading image\nUnloading bitmap: " + f +
            "\nLoading bitmap from buffer (" + std::to_string(png.size()) +
            " bytes)\n  Loading image from buffer (" + std::to_string(png.size()) +
            " bytes)\n  Unloading image\nUnloading bitmap\nLoading bitmap from image\nUnloading bitmap\n");
}

TEST_F(DrawTest, BitmapDrawsUprightAtItsPositionAndScaledSize) {
    {
        Bitmap bitmap(QUADRANTS);
        EXPECT_EQ(bitmap.size(), Vec2(64, 32));
        bitmap.draw(Vec2(10, 20), 1.0f, Scale(1, 1));
        // The picture covers x 10 to 73 and y 20 to 51. The black probes at 9, 74, 19 and 52 are
        // the first pixels outside each side, so a shift or a size wrong by one pixel is caught.
        expectPixels({{{12, 22}, RED},
                      {{72, 22}, GREEN},
                      {{12, 50}, BLUE},
                      {{72, 50}, WHITE},
                      {{9, 30}, BLACK},
                      {{74, 30}, BLACK},
                      {{40, 19}, BLACK},
                      {{40, 52}, BLACK}});

        const std::unique_ptr<Image> white = filledImage(100, 50, WHITE);
        Bitmap wide(*white, false);
        clear(BLACK);
        // 50 x 16.5 truncates to a 50 x 16 quad.
        wide.draw(Vec2(0, 0), 1.0f, Scale(0.5f, 0.33f));
        // Row 15 is the last one covered and row 16 must stay black, so rounding 16.5 up to 17
        // would fail here.
        expectPixels({{{49, 15}, WHITE}, {{0, 0}, WHITE}, {{50, 5}, BLACK}, {{5, 16}, BLACK}});
    }
}

TEST_F(DrawTest, OpacityBlendsAndLeavesTheColourAsItFoundIt) {
    {
        const std::unique_ptr<Image> white = filledImage(16, 16, WHITE);
        Bitmap bitmap(*white, false);
        bitmap.draw(Vec2(0, 0), 0.5f, Scale(1, 1));
        // Alpha 127 of white over black.
        expectPixels({{{8, 8}, Colour(127, 127, 127, 255)}}, 1);
        float colour[4];
        currentColour(colour);
        // The four components add up to 4 when the current colour is opaque white, the state that
        // later textured draws rely on to show their true colours.
        EXPECT_FLOAT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);

        // At opacity 1 nothing touches the colour, so a tint set beforehand still applies.
        OpenGLDraw::setColor(Colour(0, 255, 0, 255));
        bitmap.draw(Vec2(20, 0), 1.0f, Scale(1, 1));
        expectPixels({{{28, 8}, GREEN}});
        currentColour(colour);
        EXPECT_FLOAT_EQ(colour[0], 0.0f);
        EXPECT_FLOAT_EQ(colour[1], 1.0f);
        // Without this the green tint would carry over into the next draws.
        OpenGLDraw::resetColor();

        bitmap.draw(Vec2(40, 0), 0.0f, Scale(1, 1));
        expectPixels({{{48, 8}, BLACK}});
    }
}

TEST_F(DrawTest, FragmentsAndRotatedQuadsMapTheTextureAsAsked) {
    {
        Bitmap bitmap(QUADRANTS);
        // The left half (red over blue) stretched into 32 x 64.
        bitmap.drawFragment(Vec2(0, 0), 0.0f, 0.0f, 0.5f, 1.0f, 32, 64, 1.0f);
        // The source is 32 x 32 and the target 32 x 64, so only the height doubles and the border
        // between red and blue moves from row 16 to row 32. Column 33 lies just past the width.
        expectPixels({{{2, 2}, RED}, {{29, 29}, RED}, {{2, 34}, BLUE}, {{29, 61}, BLUE}, {{33, 10}, BLACK}});

        struct Case {
            const char* what;
            bool flipX, flipY;
            Colour topLeft, topRight, bottomLeft, bottomRight;
        } cases[] = {
            {"plain", false, false, RED, GREEN, BLUE, WHITE},
            {"mirrored left-right", true, false, GREEN, RED, WHITE, BLUE},
            {"mirrored top-bottom", false, true, BLUE, WHITE, RED, GREEN},
            {"both", true, true, WHITE, BLUE, GREEN, RED},
        };
        // The quad covers the same 64 x 32 pixels from (100, 100) in each case; the flips only
        // change which part of the texture lands in which corner.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            clear(BLACK);
            bitmap.drawRotated(Vec2(100, 100), Vec2(64, 32), 0.0f, Vec2(0, 0), c.flipX, c.flipY, 1.0f);
            expectPixels({{{104, 104}, c.topLeft},
                          {{160, 104}, c.topRight},
                          {{104, 128}, c.bottomLeft},
                          {{160, 128}, c.bottomRight}});
        }

        // A quarter turn clockwise about the centre: the picture stands 32 wide and 64 high.
        clear(BLACK);
        bitmap.drawRotated(Vec2(128, 96), Vec2(64, 32), 90.0f, Vec2(32, 16), false, false, 1.0f);
        // The turned quad covers x 112 to 143 and y 64 to 127. Red moves from top-left to
        // top-right and green from top-right to bottom-right. The probes at x 108 and 148 would be
        // covered by the unturned quad, which spans 96 to 159.
        expectPixels({{{136, 70}, RED},
                      {{136, 122}, GREEN},
                      {{118, 70}, BLUE},
                      {{118, 122}, WHITE},
                      {{108, 96}, BLACK},
                      {{148, 96}, BLACK}});

        BoundingBoxes::AdvancedBox box;
        box.calculate(Vec2(10, 10), Vec2(40, 20), Vec2(0, 0), 0.0f, 0, 0);
        clear(BLACK);
        bitmap.drawRotated(box, false, false, 1.0f);
        // The box alone sets place and size here: the 64 x 32 picture is squeezed into 40 x 20
        // from (10, 10), so x = 52 is already outside.
        expectPixels({{{12, 12}, RED}, {{47, 27}, WHITE}, {{52, 12}, BLACK}});
    }
}

TEST_F(DrawTest, UntexturedShapesUseTheirColourOver256AndResetToWhite) {
    OpenGLDraw::drawRectangle(Vec2(10, 10), Vec2(60, 40), RED, 1.0f, true);
    // 255 / 256 as both colour and blending alpha over black: 255 x (255/256)^2 = 253.
    expectPixels({{{30, 20}, Colour(253, 0, 0, 255)}}, 1);
    // Pixels 9 and 61 lie clear of the rectangle; the border pixel at 60 itself is not pinned
    // down.
    expectPixels({{{9, 20}, BLACK}, {{61, 20}, BLACK}});
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    float colour[4];
    currentColour(colour);
    EXPECT_FLOAT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);

    clear(BLACK);
    OpenGLDraw::drawRectangle(Vec2(100, 100), Vec2(140, 140), WHITE, 1.0f, false);
    // With the last argument false only the outline is drawn, so the middle stays black. The bound
    // of 200 leaves room below the 253 a fully covered pixel would get.
    EXPECT_GT(pixel(120, 100).r(), 200);
    EXPECT_GT(pixel(100, 120).r(), 200);
    EXPECT_EQ(pixel(120, 120), BLACK);

    clear(BLACK);
    OpenGLDraw::drawLine(Vec2(20, 150), Vec2(200, 150), GREEN, 3.0f);
    EXPECT_GT(pixel(100, 150).g(), 200);
    EXPECT_EQ(pixel(100, 140), BLACK);

    // The components are 0.2, 0.4 and 0.8 of 255 and must come back exactly. Dividing by 256, as
    // the shapes do, would turn 204 into 203.
    OpenGLDraw::clearScreen(Colour(51, 102, 204, 255));
    expectPixels({{{0, 0}, Colour(51, 102, 204, 255)}, {{255, 191}, Colour(51, 102, 204, 255)}});
}

TEST_F(DrawTest, SpritesShareBitmapsByFileNameUntilTheLastOneGoes) {
    // Raw pointers, because each sprite has to be created and deleted at a chosen moment inside a
    // capture.
    Sprite* first = nullptr;
    Sprite* second = nullptr;
    const std::string loading = captureLog([&] {
        first = new Sprite(QUADRANTS);
        second = new Sprite(QUADRANTS);
    });
    EXPECT_EQ(occurrences(loading, "Loading bitmap: "), 1);
    EXPECT_EQ(first->getBitmap(), second->getBitmap());
    // The map is keyed by non-const pointers while getBitmap returns a const one, hence the cast.
    EXPECT_EQ(Sprite::m_counter[const_cast<Bitmap*>(first->getBitmap())], 2);
    // Deleting the first sprite must log nothing, since the second still uses the bitmap; only the
    // last deletion unloads it.
    EXPECT_EQ(captureLog([&] { delete first; }), "");
    EXPECT_EQ(captureLog([&] { delete second; }), std::string("Unloading bitmap: ") + QUADRANTS + "\n");

    try {
        captureLog([] { Sprite missing("no_such_sprite.png"); });
        ADD_FAILURE() << "no error raised";
    } catch (const EngineError& error) {
        // rfind with position 0 matches only at the start, so this is a prefix test and any text
        // after the file name is accepted.
        EXPECT_EQ(error.getMessage().rfind("Could not open ./no_such_sprite.png", 0), 0u)
            << error.getMessage();
    }
    // The failed load must undo the indentation it added on its way out, or later log lines would
    // be shifted to the right.
    EXPECT_EQ(Utils::getLogIndentation(), 0);
}

TEST_F(DrawTest, SpriteWithHotSpotAndScaleLandsWhereItsPositionSays) {
    {
        Sprite sprite(QUADRANTS);
        sprite.setScale(Scale(0.5f, 0.5f));
        sprite.setHotSpotPointCenter();
        // The centre is taken from the scaled size: 64 x 32 at 0.5 is 32 x 16, and half of that is
        // (16, 8).
        EXPECT_EQ(sprite.getHotSpot(), Vec2(16, 8));
        EXPECT_EQ(sprite.getScaledSize(), Vec2(32, 16));
        EXPECT_EQ(sprite.getOriginalSize(), Vec2(64, 32));
        sprite.setPosition(Vec2(100, 100));
        sprite.draw();
        // Top-left corner at (84, 92), 32 x 16.
        expectPixels({{{85, 93}, RED},
                      {{114, 93}, GREEN},
                      {{85, 106}, BLUE},
                      {{114, 106}, WHITE},
                      {{83, 100}, BLACK},
                      {{116, 100}, BLACK},
                      {{100, 91}, BLACK},
                      {{100, 108}, BLACK}});

        // Mirrored at angle 0 still goes through the rotated path, about the hot spot.
        clear(BLACK);
        sprite.setFlip(true, false);
        sprite.draw();
        // Mirroring about the centred hot spot keeps the rectangle in place and swaps only the
        // left and right colours.
        expectPixels({{{85, 93}, GREEN}, {{114, 93}, RED}, {{85, 106}, WHITE}, {{114, 106}, BLUE}});

        // Fragments ignore hot spot, scale and flips: the right half lands at the position.
        clear(BLACK);
        sprite.drawFragment(Vec2(32, 0), Vec2(64, 32), Vec2(32, 32), 1.0f);
        // The fragment covers 100 to 131 both ways. Had the hot spot been applied it would start
        // at x = 84, and the probe at 98 would not be black.
        expectPixels({{{102, 102}, GREEN}, {{129, 129}, WHITE}, {{98, 102}, BLACK}});

        clear(BLACK);
        sprite.setFlip(false, false);
        sprite.draw(0.5f);
        expectPixels({{{85, 93}, Colour(127, 0, 0, 255)}}, 1);
    }
}

TEST_F(DrawTest, SpriteScaleFitsAndCollisionIgnoresTouchingEdges) {
    {
        struct Fit {
            int width, height;
            float scale;
        } fits[] = {{200, 50, 0.5f}, {50, 200, 0.5f}, {50, 50, 2.0f}, {100, 100, 1.0f}};
        // The scale is the smaller of 100 / width and 100 / height, so the whole picture fits and
        // keeps its proportions: 200 x 50 gives min(0.5, 2) = 0.5. Smaller pictures are enlarged,
        // as 50 x 50 is by 2.
        for (const Fit& f : fits) {
            const std::unique_ptr<Image> image = filledImage(f.width, f.height, RED);
            Sprite sprite(*image);
            EXPECT_FALSE(sprite.isShared());
            sprite.setSizeDelimiters(Vec2(100, 100));
            EXPECT_FLOAT_EQ(sprite.getScale().x(), f.scale) << f.width << "x" << f.height;
            EXPECT_FLOAT_EQ(sprite.getScale().y(), f.scale) << f.width << "x" << f.height;
        }

        const std::unique_ptr<Image> square = filledImage(10, 10, RED);
        Sprite a(*square);
        Sprite b(*square);
        struct Case {
            Vec2 bPosition;
            bool colliding;
        } cases[] = {{{10, 0}, false},  {{9, 0}, true},  {{0, 10}, false}, {{0, -9}, true},
                     {{-10, 0}, false}, {{-9, 9}, true}, {{5, 5}, true},   {{30, 30}, false}};
        // Sprite a stays at the origin and covers 0 to 10. At x = 10 the edges only touch, at x =
        // 9 they overlap by one point. Both directions are asked because the answer must not
        // depend on the order.
        for (const Case& c : cases) {
            b.setPosition(c.bPosition);
            EXPECT_EQ(a.isColliding(b), c.colliding) << c.bPosition.x() << "," << c.bPosition.y();
            EXPECT_EQ(b.isColliding(a), c.colliding) << c.bPosition.x() << "," << c.bPosition.y();
        }
        // The hot spot moves the rectangle: a centred hot spot at (10, 0) reaches back to x = 5.
        b.setPosition(Vec2(14, 0));
        // The hot spot of (5, 5) moves b's left edge from 14 to 9, one point inside a. With the
        // hot spot left at the corner the two would be apart.
        b.setHotSpotPointCenter();
        EXPECT_TRUE(a.isColliding(b));
    }
}

// A tint multiplies every pixel of the picture: on the four quadrants, yellow keeps red, green and
// the red and green of white, and blackens blue. Its alpha blends, times the opacity given to draw.
TEST_F(DrawTest, SpriteTintMultipliesThePictureAndLeavesTheColourWhite) {
    {
        Sprite sprite(QUADRANTS);
        sprite.setPosition(Vec2(10, 20));
        EXPECT_EQ(sprite.getTint(), WHITE);
        sprite.setTint(Colour(255, 255, 0, 255));
        sprite.draw();
        expectPixels(
            {{{12, 22}, RED}, {{72, 22}, GREEN}, {{12, 50}, BLACK}, {{72, 50}, Colour(255, 255, 0, 255)}});
        float colour[4];
        currentColour(colour);
        EXPECT_FLOAT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f) << "the tint stayed set";

        struct Case {
            Colour tint;
            float opacity;
            Colour expected;
        } cases[] = {
            {Colour(0, 255, 0, 128), 1.0f, Colour(0, 128, 0, 255)},
            {Colour(0, 255, 0, 128), 0.5f, Colour(0, 64, 0, 255)},
            {Colour(255, 255, 255, 255), 0.5f, Colour(127, 127, 127, 255)},
            {Colour(40, 80, 160, 255), 1.0f, Colour(40, 80, 160, 255)},
            {Colour(40, 80, 160, 255), 0.0f, BLACK},
        };
        const std::unique_ptr<Image> white = filledImage(16, 16, WHITE);
        Sprite plain(*white);
        // On a white picture over black the result is tint x tint alpha x opacity. For the second
        // case, 255 x 128/255 x 0.5 = 64. The tolerance of 1 absorbs rounding.
        for (const Case& c : cases) {
            clear(BLACK);
            plain.setTint(c.tint);
            plain.draw(c.opacity);
            expectPixels({{{8, 8}, c.expected}, {{17, 8}, BLACK}}, 1);
        }
    }
}

// Where the red of the window lies: its centre of mass in pixels, and how many pixels' worth.
struct RedMass {
    // The x and y are means weighted by redness and stay 0 when there is no red at all.
    double x = 0, y = 0, pixels = 0;
};
// Weighting by redness lets a partly covered pixel count in part, so a shift smaller than a pixel
// would still move the centre.
RedMass redMass() {
    RedMass mass;
    const std::vector<unsigned char> rgba = GlTest::picture();
    for (int y = 0; y < GlTest::HEIGHT; ++y) {
        for (int x = 0; x < GlTest::WIDTH; ++x) {
            // The rows of the picture are stored bottom first, so the row index is turned round to
            // let y count down from the top as the drawing coordinates do. Each pixel takes four
            // bytes, red first.
            const double red =
                rgba[(static_cast<size_t>(GlTest::HEIGHT - 1 - y) * GlTest::WIDTH + x) * 4] / 255.0;
            // The half makes the position that of the pixel's centre: a block over columns 0 to 7
            // has its middle at 4, not at 3.5.
            mass.x += red * (x + 0.5);
            mass.y += red * (y + 0.5);
            mass.pixels += red;
        }
    }
    if (mass.pixels > 0) {
        mass.x /= mass.pixels;
        mass.y /= mass.pixels;
    }
    return mass;
}

// A position between points is drawn there. The window here has a pixel to the point, so the
// drawing is scaled by two, as a virtual screen of half the window's size is: each half point a
// sprite moves is then exactly one pixel. getPosition keeps the nearest whole point.
TEST_F(DrawTest, SpriteAtAPositionBetweenPointsIsDrawnThere) {
    {
        const std::unique_ptr<Image> red = filledImage(4, 4, RED);
        Sprite sprite(*red);
        // Halves round away from zero: 50.5 becomes 51 and -0.5 becomes -1.
        struct Case {
            BasicVector<2, float> position;
            Vec2 nearest;
        } cases[] = {{{50.0f, 40.0f}, {50, 40}}, {{50.5f, 40.0f}, {51, 40}}, {{51.0f, 40.0f}, {51, 40}},
                     {{50.0f, 40.5f}, {50, 41}}, {{20.5f, 70.5f}, {21, 71}}, {{-0.5f, 3.5f}, {-1, 4}}};
        for (bool turned : {false, true}) {
            // A quarter turn about the centre covers the same square.
            sprite.setHotSpot(turned ? Vec2(2, 2) : Vec2(0, 0));
            sprite.setAngle(turned ? 90.0f : 0.0f);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(c.position.x()) + "," + std::to_string(c.position.y()) +
                             (turned ? " turned" : ""));
                clear(BLACK);
                sprite.setPositionF(c.position);
                EXPECT_EQ(sprite.getPosition(), c.nearest);
                EXPECT_FLOAT_EQ(sprite.getPositionF().x(), c.position.x());
                EXPECT_FLOAT_EQ(sprite.getPositionF().y(), c.position.y());
                glMatrixMode(GL_MODELVIEW);
                // The doubling is confined to this one draw; without the push and pop it would
                // pile up from case to case.
                glPushMatrix();
                glScalef(2.0f, 2.0f, 1.0f);
                sprite.draw();
                glPopMatrix();
                const RedMass mass = redMass();
                // The picture's 8 x 8 pixels, their left edge at twice the position less the turned
                // hot spot; columns left of the window do not show.
                const double left = 2.0 * c.position.x() - (turned ? 4.0 : 0.0);
                const double top = 2.0 * c.position.y() - (turned ? 4.0 : 0.0);
                // Unclipped, the picture is 64 pixels. At x = -0.5 the left edge is at -1, which
                // leaves 7 columns or 56 pixels; turned, it is at -5, which leaves 3 columns or 24
                // pixels.
                EXPECT_NEAR(mass.pixels, 8.0 * (8.0 - std::max(0.0, -left)), 0.01);
                // The middle of the visible part, between the clipped left edge and the right edge
                // at left + 8. For left = -5 that is (0 + 3) / 2 = 1.5. No case crosses the top,
                // so the y check needs no such clipping.
                EXPECT_NEAR(mass.x, (std::max(0.0, left) + left + 8.0) / 2.0, 0.01);
                EXPECT_NEAR(mass.y, top + 4.0, 0.01);
            }
        }
        // A whole-point position clears the fraction; something not a number counts as 0.
        sprite.setPosition(Vec2(7, 8));
        EXPECT_FLOAT_EQ(sprite.getPositionF().x(), 7.0f);
        sprite.setPositionF(BasicVector<2, float>(std::nanf(""), 1e30f));
        EXPECT_EQ(sprite.getPosition().x(), 0);
        EXPECT_FLOAT_EQ(sprite.getPositionF().x(), 0.0f);
        // A value beyond the range of int has to be limited before it is converted, since
        // converting it directly is undefined in C++; 1e30 therefore ends at INT_MAX.
        EXPECT_EQ(sprite.getPosition().y(), INT_MAX);
    }
}
