/*
 * Draws the parts the pictures are built from (dice, text, rounded rectangles, shadows) on a
 * caller's cairo context, and writes finished surfaces to PNG. The context is the state shared
 * between calls: fonts, sources and the current path carry over from one to the next. roundedRect
 * adds to that path and softShadow needs one and puts it back, while drawDie and text leave it
 * empty.
 */
#include "Painter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Painter {

namespace {

// Unused rows are zero, which is also a real centre pip, so loops must stop at count: a two read
// to the end would gain a middle pip.
struct PipLayout {
    int count;
    double offsets[6][2];
};

// Pip centres in units of the die's pip spacing, the usual faces of 1 to 6.
constexpr PipLayout PIP_LAYOUTS[6] = {
    {1, {{0, 0}}},
    {2, {{1, -1}, {-1, 1}}},
    {3, {{1, -1}, {0, 0}, {-1, 1}}},
    {4, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}},
    {5, {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}}},
    {6, {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}}},
};

// t runs from 0 (all a) to 1 (all b): 0.80 mixed 0.18 towards white gives 0.836.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void selectFont(cairo_t* cr, double size) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
}

} // namespace

// Adds a closed outline for the caller to fill or stroke. The new sub-path keeps the first arc
// from being joined to an earlier current point.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// pips must be 1 to 6 and colorCode 0 to 3, since both index tables unchecked. The path must be
// empty on entry, or it is filled along with the body.
void drawDie(cairo_t* cr, double cx, double cy, double size, int pips, int colorCode) {
    const Rgb base = DIE_COLORS[colorCode];
    const double half = size / 2;
    cairo_save(cr);

    // Body: a little lighter at the top, so the die reads as a solid object without any white.
    // The rim's stroke stays inside the die's square.
    const double rimWidth = size * 0.03;
    // For size 100 the rim is 3 wide and the outline moves in by 1.5, so the stroke ends exactly
    // on the square's edge.
    const double inset = rimWidth / 2;
    roundedRect(cr, cx - half + inset, cy - half + inset, size - rimWidth, size - rimWidth, size * 0.18);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, cy - half, 0, cy + half);
    const Rgb top = mix(base, {1, 1, 1}, 0.18);
    const Rgb bottom = mix(base, {0, 0, 0}, 0.18);
    cairo_pattern_add_color_stop_rgb(body, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(body, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);

    // The rim keeps the black die visible on the dark panel and the dark ring band.
    const Rgb rim = colorCode == 3 ? Rgb{0.42, 0.42, 0.45} : mix(base, {0, 0, 0}, 0.35);
    cairo_set_source_rgb(cr, rim.r, rim.g, rim.b);
    cairo_set_line_width(cr, rimWidth);
    cairo_stroke(cr);

    const PipLayout& layout = PIP_LAYOUTS[pips - 1];
    // For size 100, outer pips sit 27 from the centre lines and reach 36 of the available 50.
    const double spacing = size * 0.27;
    const double radius = size * 0.09;
    for (int i = 0; i < layout.count; ++i) {
        const double px = cx + layout.offsets[i][0] * spacing;
        const double py = cy + layout.offsets[i][1] * spacing;
        const Rgb shade = mix(base, {0, 0, 0}, 0.45);
        cairo_set_source_rgb(cr, shade.r, shade.g, shade.b);
        cairo_arc(cr, px + size * 0.008, py + size * 0.012, radius, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, px, py, radius, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

double textWidth(cairo_t* cr, const std::string& line, double size) {
    selectFont(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, line.c_str(), &extents);
    return extents.x_advance;
}

double text(cairo_t* cr, const std::string& line, double x, double y, double size, Rgb colour) {
    selectFont(cr, size);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, line.c_str());
    // Showing text leaves a current point, from which a following arc would draw a line.
    cairo_new_path(cr);
    return textWidth(cr, line, size);
}

void centredText(cairo_t* cr, const std::string& line, double cx, double y, double size, Rgb colour) {
    text(cr, line, cx - textWidth(cr, line, size) / 2, y, size, colour);
}

void softShadow(cairo_t* cr, double dx, double dy, double spread, double alpha) {
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    constexpr int steps = 6;
    for (int i = steps; i >= 1; --i) {
        cairo_new_path(cr);
        cairo_append_path(cr, path);
        cairo_set_source_rgba(cr, 0, 0, 0, alpha / steps);
        // Half of each stroke falls outside the path: a spread of 12 reaches 12, 10, 8, 6, 4 and 2
        // pixels.
        cairo_set_line_width(cr, spread * 2 * i / steps);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // cairo_restore does not bring back the path, so it is laid again without the offset.
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

cairo_surface_t* newSurface(int width, int height) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

// The surface stays the caller's to destroy.
void save(cairo_surface_t* surface, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "Could not write %s\n", path.c_str());
        std::exit(1);
    }
    std::printf("Wrote %s\n", path.c_str());
}

} // namespace Painter
