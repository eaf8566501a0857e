/*
 * Renders the game's pictures as PNG files below one output folder. drawAll runs one function per
 * picture or family of pictures; each opens its own Canvas, paints from back to front with
 * Painter's helpers and saves under a name from DiceTables. No drawing state passes from one
 * Canvas to another, so what the pictures share is the constants, the swap's wording and helpers
 * such as drawTower. Within a Canvas the order matters: later shapes cover earlier ones, and a
 * path left by a preserving call is still there for the next.
 */
#include "Pictures.h"

#include "DiceTables.h"
#include "Painter.h"

#include <cmath>
#include <string>
#include <vector>

using Painter::Rgb;

namespace Pictures {

namespace {

constexpr Rgb GOLD = {1.0, 0.80, 0.16};
constexpr Rgb NEAR_WHITE = {0.94, 0.94, 0.96};
constexpr Rgb NIGHT = {0.07, 0.08, 0.14};

// Storey facades, bottom to top.
constexpr Rgb STOREY_COLORS[7] = {{0.85, 0.36, 0.30}, {0.93, 0.58, 0.25}, {0.95, 0.80, 0.30},
                                  {0.45, 0.75, 0.38}, {0.30, 0.66, 0.80}, {0.42, 0.48, 0.86},
                                  {0.68, 0.44, 0.82}};

// Seven storeys make 784 pixels, and the roof adds 100, so a whole tower is 884 high.
constexpr double STOREY_HEIGHT = 112;
// The width of the lowest storey; each one above is 12 narrower, down to 368 for the seventh.
constexpr double STOREY_WIDTH = 440;

// The swap's lesson, word for word the same in the tray and on the forgotten-swap card, so the
// card sends the player back to the tray. It stays true whichever dice are swapped, and when none
// are drawn.
constexpr const char* SWAP_RULE[2] = {"Swapped dice count as each other.", "To find one, pick the other."};

// The game draws the swap over the tower picture's tray: two half-size dice with the arrow between
// them from x = 20 to 320, under a black line it draws from y = 1064 to 1084.
constexpr double SWAP_DRAWN_RIGHT = 320;
constexpr double SWAP_LINE_BOTTOM = 1084;

// Owns a surface and the context that draws on it, and releases both at the end of the scope.
// surface must stay declared before cr, because members are initialised in that order and cr is
// created from it. Keep it uncopied: each copy's destructor would release the same two handles.
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    Canvas(int w, int h) : surface(Painter::newSurface(w, h)), cr(cairo_create(surface)) {}
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void save(const std::string& path) const { Painter::save(surface, path); }
};

// Paints the full-width strip from y0 to y1, starting at x 0. Equal colours give a flat strip.
void fillVertical(cairo_t* cr, double w, double y0, double y1, Rgb top, Rgb bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr, 0, y0, w, y1 - y0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Text that shrinks until it fits maxWidth.
void fittedText(cairo_t* cr, const std::string& line, double x, double y, double size, double maxWidth,
                Rgb colour) {
    while (size > 8 && Painter::textWidth(cr, line, size) > maxWidth) {
        size -= 1;
    }
    Painter::text(cr, line, x, y, size, colour);
}

void drawStoreyWindows(cairo_t* cr, double left, double top, double width, double alpha) {
    const int windows = 5;
    const double ww = 44, wh = 52;
    // Equal gaps between the windows and at both ends: (440 - 220) / 6, about 36.7, on the lowest
    // storey and 24.7 on the seventh. The windows keep their size while the storeys narrow.
    const double gap = (width - windows * ww) / (windows + 1);
    for (int i = 0; i < windows; ++i) {
        Painter::roundedRect(cr, left + gap + i * (ww + gap), top + 34, ww, wh, 6);
        cairo_set_source_rgba(cr, 1.0, 0.93, 0.62, alpha);
        cairo_fill(cr);
    }
}

// A tower of seven storeys standing on groundY, centred on cx: `finished` storeys done, the next
// one under construction, the rest as faint outlines; the roof only when all seven are done.
void drawTower(cairo_t* cr, double cx, double groundY, int finished) {
    // Built from the ground up, so each finished storey's shadow falls on the one already drawn
    // below it. With finished at 0 the lowest storey gets the scaffold; with 7 no index matches
    // and there is none.
    for (int s = 0; s < 7; ++s) {
        const double width = STOREY_WIDTH - s * 12;
        const double left = cx - width / 2;
        const double top = groundY - (s + 1) * STOREY_HEIGHT;
        const Rgb c = STOREY_COLORS[s];
        if (s < finished) {
            cairo_rectangle(cr, left, top, width, STOREY_HEIGHT);
            // The shadow puts the rectangle back as the current path, which the fill below then
            // uses.
            Painter::softShadow(cr, 8, 6, 10, 0.35);
            cairo_set_source_rgb(cr, c.r, c.g, c.b);
            cairo_fill(cr);
            // A ledge in a darker shade of the storey, standing out 10 pixels on both sides.
            cairo_rectangle(cr, left - 10, top, width + 20, 14);
            cairo_set_source_rgb(cr, c.r * 0.7, c.g * 0.7, c.b * 0.7);
            cairo_fill(cr);
            drawStoreyWindows(cr, left, top, width, 1.0);
        } else if (s == finished) {
            // Half-built walls behind a wooden scaffold.
            cairo_rectangle(cr, left, top + STOREY_HEIGHT * 0.5, width, STOREY_HEIGHT * 0.5);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.75);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.72, 0.52, 0.30);
            cairo_set_line_width(cr, 7);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            // Five poles make four bays, from 16 pixels left of the wall to 16 right of it: 118
            // apart on the lowest storey. They rise 10 above the storey's top.
            for (int i = 0; i <= 4; ++i) {
                const double x = left - 16 + i * (width + 32) / 4;
                cairo_move_to(cr, x, top - 10);
                cairo_line_to(cr, x, top + STOREY_HEIGHT);
            }
            // Each brace climbs from the foot of pole i to near the top of pole i + 1, so its x
            // values must use the same formula as the poles.
            for (int i = 0; i < 4; ++i) {
                const double x0 = left - 16 + i * (width + 32) / 4;
                const double x1 = left - 16 + (i + 1) * (width + 32) / 4;
                cairo_move_to(cr, x0, top + STOREY_HEIGHT);
                cairo_line_to(cr, x1, top + 4);
            }
            cairo_move_to(cr, left - 24, top + 8);
            cairo_line_to(cr, left + width + 24, top + 8);
            cairo_move_to(cr, left - 24, top + STOREY_HEIGHT * 0.5);
            cairo_line_to(cr, left + width + 24, top + STOREY_HEIGHT * 0.5);
            // Each cairo_move_to began a separate line, so one stroke paints poles, braces and
            // planks together.
            cairo_stroke(cr);
        } else {
            cairo_rectangle(cr, left, top, width, STOREY_HEIGHT);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
        }
    }
    const double roofBase = groundY - 7 * STOREY_HEIGHT;
    // Half the seventh storey's width, 184, plus an overhang of 30 gives 214.
    const double roofHalf = (STOREY_WIDTH - 6 * 12) / 2 + 30;
    cairo_move_to(cr, cx - roofHalf, roofBase);
    cairo_line_to(cr, cx, roofBase - 100);
    cairo_line_to(cr, cx + roofHalf, roofBase);
    cairo_close_path(cr);
    if (finished >= 7) {
        Painter::softShadow(cr, 8, 6, 10, 0.35);
        cairo_set_source_rgb(cr, GOLD.r, GOLD.g, GOLD.b);
        cairo_fill(cr);
    } else {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
}

void drawDice(const std::string& dir) {
    // One index reads the value, the colour and the file name, so the three tables must keep the
    // same order.
    for (int i = 0; i < DiceTables::DIE_COUNT; ++i) {
        Canvas c(DIE_PICTURE_SIZE, DIE_PICTURE_SIZE);
        Painter::drawDie(c.cr, DIE_PICTURE_SIZE / 2.0, DIE_PICTURE_SIZE / 2.0, DIE_PICTURE_SIZE,
                         DiceTables::FLIP_COMBINATION_VALUES[i], DiceTables::FLIP_COMBINATION_COLORS[i]);
        c.save(dir + "/" + DiceTables::DIE_PICTURES[i]);
    }
}

void drawRing(const std::string& dir) {
    Canvas c(RING_PICTURE_SIZE, RING_PICTURE_SIZE);
    cairo_t* cr = c.cr;
    const double centre = RING_PICTURE_SIZE / 2.0;

    // Two pixels short of the edge, so the smoothed rim of the disc is not cut off.
    cairo_arc(cr, centre, centre, centre - 2, 0, 2 * M_PI);
    cairo_pattern_t* board = cairo_pattern_create_radial(centre, centre, 0, centre, centre, centre);
    cairo_pattern_add_color_stop_rgb(board, 0, 0.98, 0.95, 0.87);
    cairo_pattern_add_color_stop_rgb(board, 0.8, 0.94, 0.88, 0.74);
    cairo_pattern_add_color_stop_rgb(board, 1, 0.86, 0.76, 0.58);
    cairo_set_source(cr, board);
    cairo_fill(cr);
    cairo_pattern_destroy(board);

    const double bandInner = RING_DIE_RADIUS - 150, bandOuter = RING_DIE_RADIUS + 150;
    cairo_arc(cr, centre, centre, bandOuter, 0, 2 * M_PI);
    // The inner circle runs the opposite way, so under cairo's default winding rule the two cancel
    // inside it and the fill leaves a hole, with the board showing through.
    cairo_arc_negative(cr, centre, centre, bandInner, 2 * M_PI, 0);
    cairo_set_source_rgb(cr, 0.42, 0.28, 0.17);
    cairo_fill(cr);
    cairo_set_line_width(cr, 8);
    cairo_set_source_rgb(cr, 0.80, 0.62, 0.30);
    for (double r : {bandInner, bandOuter}) {
        cairo_arc(cr, centre, centre, r, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    // Faint rings on the board; the centre itself stays plain and light.
    cairo_set_line_width(cr, 4);
    cairo_set_source_rgba(cr, 0.55, 0.42, 0.25, 0.25);
    for (double r : {bandInner - 60.0, bandInner - 90.0}) {
        cairo_arc(cr, centre, centre, r, 0, 2 * M_PI);
        cairo_stroke(cr);
    }

    for (int p = 0; p < DiceTables::RING_POSITIONS; ++p) {
        // Position 0 is at the top and positions go clockwise: 4 is 90 degrees, where the sine is
        // 1 and the cosine 0, so the die lands straight to the right. At 22.5 degrees a step, a
        // full turn takes 16 positions.
        const double a = p * 22.5 * M_PI / 180.0;
        const double x = centre + RING_DIE_RADIUS * std::sin(a);
        const double y = centre - RING_DIE_RADIUS * std::cos(a);
        // A dark socket under the die. The die's rounded corners reach about 0.63 of its size from
        // the centre, so a radius of 0.68 leaves a thin margin around them.
        cairo_arc(cr, x, y, RING_DIE_SIZE * 0.68, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0.30, 0.19, 0.11, 0.9);
        cairo_fill(cr);
        const double half = RING_DIE_SIZE / 2.0;
        // The same corner ratio as in drawDie, so the shadow follows the die's outline.
        Painter::roundedRect(cr, x - half, y - half, RING_DIE_SIZE, RING_DIE_SIZE, RING_DIE_SIZE * 0.18);
        Painter::softShadow(cr, 6, 9, 12, 0.45);
        // softShadow leaves its path in place, and drawDie would add its own body to it.
        cairo_new_path(cr);
        Painter::drawDie(cr, x, y, RING_DIE_SIZE, DiceTables::LIST_OF_DICES_IN_CIRCLE[p],
                         DiceTables::LIST_OF_DIE_COLORS_IN_CIRCLE[p]);
    }
    c.save(dir + "/" + DiceTables::RING_PICTURE);
}

void drawSelector(const std::string& dir) {
    Canvas c(280, 280);
    cairo_t* cr = c.cr;
    // One path is stroked three times, each time narrower, so the wider strokes stay visible as
    // borders: 5 pixels of dark on either side of the gold. The widest reaches to 3 pixels from
    // the picture's edge. Nothing is filled, so the middle stays transparent.
    Painter::roundedRect(cr, 16, 16, 248, 248, 40);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_set_line_width(cr, 26);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, GOLD.r, GOLD.g, GOLD.b);
    cairo_set_line_width(cr, 16);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 1.0, 0.93, 0.62);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    c.save(dir + "/" + DiceTables::SELECTOR_PICTURE);
}

// Leaves a closed outline for the caller to paint. Direction only swaps tail and tip and flips the
// sign of s: pointing right, the head runs from x 126 to 178; pointing left, from 74 to 22.
void arrowPath(cairo_t* cr, double y, bool pointsRight) {
    const double x0 = 22, x1 = 178, shaft = 13, head = 34, headLength = 52;
    const double s = pointsRight ? 1 : -1;
    const double tail = pointsRight ? x0 : x1, tip = pointsRight ? x1 : x0;
    cairo_move_to(cr, tail, y - shaft);
    cairo_line_to(cr, tip - s * headLength, y - shaft);
    cairo_line_to(cr, tip - s * headLength, y - head);
    cairo_line_to(cr, tip, y);
    cairo_line_to(cr, tip - s * headLength, y + head);
    cairo_line_to(cr, tip - s * headLength, y + shaft);
    cairo_line_to(cr, tail, y + shaft);
    cairo_close_path(cr);
}

void drawFlip(const std::string& dir) {
    Canvas c(200, 200);
    cairo_t* cr = c.cr;
    // The heads reach 34 above and below their lines, so they span y 28 to 96 and 104 to 172, with
    // 8 pixels between them.
    for (auto [y, right] : {std::pair{62.0, true}, std::pair{138.0, false}}) {
        arrowPath(cr, y, right);
        Painter::softShadow(cr, 3, 4, 4, 0.4);
        cairo_set_source_rgb(cr, GOLD.r, GOLD.g, GOLD.b);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.45, 0.32, 0.05);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
    c.save(dir + "/" + DiceTables::FLIP_PICTURE);
}

// Beside the swap the game draws in the tray: a heading pointing at the dice, then the rule.
void drawSwapCaption(cairo_t* cr) {
    // The text starts at x 344, clear of the dice the game draws up to 320.
    const double left = SWAP_DRAWN_RIGHT + 24;
    // Puts the heading at y 1122 and the two rule lines at 1162 and 1200, all inside the picture's
    // height of 1224. Moving the game's black line moves all three.
    const double headingBaseline = SWAP_LINE_BOTTOM + 38;
    // A triangle with its tip on the left, towards the dice; the heading starts 10 pixels after
    // its flat side.
    cairo_move_to(cr, left, headingBaseline - 11);
    cairo_line_to(cr, left + 18, headingBaseline - 23);
    cairo_line_to(cr, left + 18, headingBaseline + 1);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, GOLD.r, GOLD.g, GOLD.b);
    cairo_fill(cr);
    Painter::text(cr, "SWAP", left + 28, headingBaseline, 30, GOLD);
    Painter::text(cr, SWAP_RULE[0], left, headingBaseline + 40, 28, NEAR_WHITE);
    Painter::text(cr, SWAP_RULE[1], left, headingBaseline + 78, 28, NEAR_WHITE);
}

void drawTowers(const std::string& dir) {
    constexpr int W = 952, H = 1224;
    // Picture k shows k storeys done and the next in scaffolding, which is why the caption counts
    // k + 1: the first picture says "Storey 1 of 7" over a tower with nothing finished.
    for (int k = 0; k < DiceTables::TOWER_COUNT; ++k) {
        Canvas c(W, H);
        cairo_t* cr = c.cr;
        // Three strips meet at y 140 and 1044. The gradient starts in the colour of the strip
        // above it, so no seam shows there.
        fillVertical(cr, W, 0, 140, NIGHT, NIGHT);
        fillVertical(cr, W, 140, H - 180, NIGHT, {0.16, 0.19, 0.32});
        fillVertical(cr, W, H - 180, H, {0.20, 0.20, 0.24}, {0.20, 0.20, 0.24});
        // The ground line covers y 1040 to 1048, hiding the edge between sky and tray. The tower
        // stands on its top edge, so the roof's tip comes to y 156.
        cairo_rectangle(cr, 0, H - 184, W, 8);
        cairo_set_source_rgb(cr, 0.36, 0.30, 0.24);
        cairo_fill(cr);
        drawTower(cr, W / 2.0, H - 184, k);
        char caption[32];
        std::snprintf(caption, sizeof caption, "Storey %d of 7", k + 1);
        Painter::text(cr, caption, 24, 190, 30, NEAR_WHITE);
        drawSwapCaption(cr);
        c.save(dir + "/" + DiceTables::TOWER_PICTURES[k]);
    }
}

// A piece of the ring itself, not a button: the top of the dice band with three dice riding on it
// and, along its outside, an arrow that follows the band in the direction the ring turns.
void ringMotion(cairo_t* cr, double cx, double cy, bool clockwise) {
    // The band's centre lies 80 below cy, so only an upper arc appears. For a banner, cy 30 puts
    // the centre at 110 and the top of the band's middle line at 46.
    const double ox = cx, oy = cy + 80, band = 64;
    // With y pointing down, angles from -pi to 0 cover the upper half. Taking 0.42, about 24
    // degrees, off both ends keeps the arc short of a half circle.
    const double from = -M_PI + 0.42, to = -0.42;
    // Flat ends, so the wide band stops exactly at its two angles.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_arc(cr, ox, oy, band, from, to);
    cairo_set_line_width(cr, 28);
    cairo_set_source_rgb(cr, 0.42, 0.28, 0.17);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgb(cr, 0.80, 0.62, 0.30);
    for (double r : {band - 14, band + 14}) {
        cairo_arc(cr, ox, oy, r, from, to);
        cairo_stroke(cr);
    }
    const int dice[3][2] = {{2, DiceTables::DIE_GREEN}, {5, DiceTables::DIE_RED}, {3, DiceTables::DIE_BLUE}};
    for (int i = 0; i < 3; ++i) {
        // The middle die sits at the top, the others 0.66 radians to either side: about 42 pixels
        // along the band, for dice 22 wide.
        const double a = -M_PI / 2 + (i - 1) * 0.66;
        Painter::drawDie(cr, ox + band * std::cos(a), oy + band * std::sin(a), 22, dice[i][0], dice[i][1]);
    }
    // The arrow: a shaft along the outside of the band and a head at its leading end.
    const double r = band + 26, start = -M_PI + 0.85, end = -0.85;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 6);
    cairo_set_source_rgb(cr, GOLD.r, GOLD.g, GOLD.b);
    cairo_arc(cr, ox, oy, r, start, end);
    cairo_stroke(cr);
    // cairo's angles grow clockwise on the screen, so a clockwise arrow has its head at the larger
    // angle, the right end, and the other at the left end.
    const double a = clockwise ? end : start;
    const double dir = clockwise ? 1 : -1;
    const double tx = ox + r * std::cos(a), ty = oy + r * std::sin(a);
    // The unit tangent of the circle at that end, reversed for the counter-clockwise arrow. On the
    // right it points right and down, on the left it points left and down.
    const double ux = -std::sin(a) * dir, uy = std::cos(a) * dir;
    // The tip lies 20 ahead along the tangent. The two back corners lie 4 behind and 13 to either
    // side, so the head overlaps the shaft and leaves no gap.
    cairo_move_to(cr, tx + ux * 20, ty + uy * 20);
    cairo_line_to(cr, tx - uy * 13 - ux * 4, ty + ux * 13 - uy * 4);
    cairo_line_to(cr, tx + uy * 13 - ux * 4, ty - ux * 13 - uy * 4);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void mouseIcon(cairo_t* cr, double cx, double cy) {
    Painter::roundedRect(cr, cx - 32, cy - 46, 64, 92, 30);
    cairo_set_source_rgb(cr, NEAR_WHITE.r, NEAR_WHITE.g, NEAR_WHITE.b);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy - 46);
    cairo_line_to(cr, cx, cy - 8);
    cairo_move_to(cr, cx - 32, cy - 8);
    cairo_line_to(cr, cx + 32, cy - 8);
    cairo_stroke(cr);
    // Mirrored gold chevrons, one pointing away from each side of the mouse. They keep the line
    // width of 6 set for the body.
    for (double side : {-1.0, 1.0}) {
        cairo_move_to(cr, cx + side * 44, cy - 30);
        cairo_line_to(cr, cx + side * 64, cy - 16);
        cairo_line_to(cr, cx + side * 44, cy - 2);
        cairo_set_source_rgb(cr, GOLD.r, GOLD.g, GOLD.b);
        cairo_stroke(cr);
    }
}

void drawBanners(const std::string& dir) {
    struct Banner {
        const char* title;
        const char* line1;
        const char* line2;
    };
    // In the order of DiceTables::MODE_PICTURES. The loop below also relies on the positions: 0
    // gets the mouse, 1 the clockwise ring and 2 the counter-clockwise one.
    const Banner banners[3] = {
        {"MANUAL MODE", "Left or right click turns the ring. When time is up,",
         "the die shown in the middle must be in the frame."},
        {"AUTOMATIC - CLOCKWISE", "The ring turns by itself: click when",
         "the die shown in the middle is in the frame."},
        {"AUTOMATIC - COUNTER-CLOCKWISE", "The ring turns by itself: click when",
         "the die shown in the middle is in the frame."},
    };
    constexpr int W = 952, H = 140;
    for (int m = 0; m < 3; ++m) {
        Canvas c(W, H);
        cairo_t* cr = c.cr;
        fillVertical(cr, W, 0, H, {0.12, 0.13, 0.22}, {0.08, 0.09, 0.15});
        cairo_rectangle(cr, 0, H - 6, W, 6);
        cairo_set_source_rgb(cr, GOLD.r, GOLD.g, GOLD.b);
        cairo_fill(cr);
        // The limits end the title by x 788 and the lines by 798, keeping the right end for the
        // icon, provided the text fits before the smallest size.
        fittedText(cr, banners[m].title, 28, 48, 38, 760, GOLD);
        fittedText(cr, banners[m].line1, 28, 86, 26, 770, NEAR_WHITE);
        fittedText(cr, banners[m].line2, 28, 120, 26, 770, NEAR_WHITE);
        if (m == 0) {
            mouseIcon(cr, W - 90, H / 2.0);
        } else {
            ringMotion(cr, W - 88, 30, m == 1);
        }
        c.save(dir + "/" + DiceTables::MODE_PICTURES[m]);
    }
}

void drawWin(const std::string& dir) {
    constexpr int W = 1600, H = 900;
    Canvas c(W, H);
    cairo_t* cr = c.cr;
    // The pixels outside the rounded corners are never painted and stay transparent.
    Painter::roundedRect(cr, 0, 0, W, H, 40);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, H);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.10, 0.12, 0.24);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.20, 0.16, 0.32);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    cairo_save(cr);
    // Translating before scaling keeps 400 and 860 in picture pixels. The tower is then drawn from
    // its own origin, and 884 * 0.85 puts the roof's tip near y 109.
    cairo_translate(cr, 400, 860);
    cairo_scale(cr, 0.85, 0.85);
    drawTower(cr, 0, 0, 7);
    cairo_restore(cr);
    cairo_rectangle(cr, 80, 860, 640, 8);
    cairo_set_source_rgb(cr, 0.36, 0.30, 0.24);
    cairo_fill(cr);

    Painter::centredText(cr, "YOU WIN!", 1140, 330, 130, GOLD);
    Painter::centredText(cr, "All seven storeys stand.", 1140, 440, 46, NEAR_WHITE);
    Painter::centredText(cr, "The tower is finished.", 1140, 510, 46, NEAR_WHITE);
    // Pips, colour code and slot. Slots 0 to 5 put the centres at x 880 to 1400, so the row is
    // centred on 1140 like the text above it, with 20 pixels between dice.
    const int confetti[6][3] = {{6, 1, 0}, {5, 0, 1}, {4, 3, 2}, {3, 2, 3}, {2, 1, 4}, {1, 3, 5}};
    for (const auto& d : confetti) {
        Painter::drawDie(cr, 880 + d[2] * 104, 680, 84, d[0], d[1]);
    }
    c.save(dir + "/" + DiceTables::WIN_PICTURE);
}

void drawForgotPermutation(const std::string& dir) {
    constexpr int W = 760, H = 260;
    Canvas c(W, H);
    cairo_t* cr = c.cr;
    // The larger margins on the right and bottom hold the shadow, which reaches x 754 and y 254 in
    // a picture of 760 by 260.
    Painter::roundedRect(cr, 14, 12, W - 34, H - 34, 30);
    Painter::softShadow(cr, 6, 8, 8, 0.5);
    cairo_set_source_rgb(cr, 0.11, 0.11, 0.15);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.98, 0.70, 0.15);
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);

    // A warning sign small enough to leave the swap's rule its whole width.
    cairo_move_to(cr, 90, 62);
    cairo_line_to(cr, 142, 160);
    cairo_line_to(cr, 38, 160);
    cairo_close_path(cr);
    // The round joins of a 12-pixel stroke soften the triangle's corners. The orange source is
    // still the one set for the card's border.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 12);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    // In the card's own dark colour, so the mark looks cut out of the sign.
    Painter::centredText(cr, "!", 90, 152, 66, {0.11, 0.11, 0.15});

    // Past the sign, whose stroke ends at x 148. The width limit of 540 ends the text by 702,
    // inside the card's border.
    const double left = 162;
    fittedText(cr, "FORGOT THE SWAP!", left, 100, 46, 540, {0.98, 0.70, 0.15});
    fittedText(cr, SWAP_RULE[0], left, 150, 27, 540, NEAR_WHITE);
    fittedText(cr, SWAP_RULE[1], left, 190, 27, 540, NEAR_WHITE);
    c.save(dir + "/" + DiceTables::FORGOT_PERMUTATION_PICTURE);
}

} // namespace

// outputDir comes without a trailing slash, since each name is appended after one. A picture that
// cannot be written ends the program, so the ones after it are not drawn.
void drawAll(const std::string& outputDir) {
    drawDice(outputDir);
    drawRing(outputDir);
    drawSelector(outputDir);
    drawFlip(outputDir);
    drawTowers(outputDir);
    drawBanners(outputDir);
    drawWin(outputDir);
    drawForgotPermutation(outputDir);
}

} // namespace Pictures
