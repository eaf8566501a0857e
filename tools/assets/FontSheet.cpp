#include "FontSheet.h"

#include "Painter.h"

#include <cairo.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace FontSheet {

namespace {

constexpr double FONT_SIZE = 23;
constexpr double BASELINE = 24;
// The engine draws each glyph with one column before it and three after it, so four empty
// columns between glyphs keep a neighbour's edge out of every drawn cell.
constexpr int GAP = 4;
constexpr int SCRATCH_WIDTH = 64;
constexpr int SCRATCH_LEFT = 16;
// The scratch surface is taller than the sheet, so ink that the sheet would cut off is seen.
constexpr int SCRATCH_MARGIN = 8;
constexpr int SCRATCH_HEIGHT = SHEET_HEIGHT + 2 * SCRATCH_MARGIN;

struct Glyph {
    int width = 0;
    std::vector<uint8_t> alpha; // width x SHEET_HEIGHT, row-major
};

Glyph renderGlyph(char c) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, SCRATCH_WIDTH, SCRATCH_HEIGHT);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, FONT_SIZE);
    cairo_move_to(cr, SCRATCH_LEFT, SCRATCH_MARGIN + BASELINE);
    const char text[2] = {c, 0};
    cairo_show_text(cr, text);
    cairo_destroy(cr);
    cairo_surface_flush(s);

    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < SCRATCH_HEIGHT; ++y) {
        if (y >= SCRATCH_MARGIN && y < SCRATCH_MARGIN + SHEET_HEIGHT) {
            continue;
        }
        for (int x = 0; x < SCRATCH_WIDTH; ++x) {
            if (cairo_image_surface_get_data(s)[y * stride + x] != 0) {
                std::fprintf(stderr, "Glyph '%c' does not fit the sheet's height\n", c);
                std::exit(1);
            }
        }
    }
    const uint8_t* data = cairo_image_surface_get_data(s) + SCRATCH_MARGIN * stride;
    auto columnHasInk = [&](int x) {
        for (int y = 0; y < SHEET_HEIGHT; ++y) {
            if (data[y * stride + x] != 0) {
                return true;
            }
        }
        return false;
    };
    int first = -1, last = -1;
    for (int x = 0; x < SCRATCH_WIDTH; ++x) {
        if (columnHasInk(x)) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    if (first <= 0 || last >= SCRATCH_WIDTH - 1) {
        std::fprintf(stderr, "Glyph '%c' does not fit its scratch surface\n", c);
        std::exit(1);
    }
    Glyph g;
    g.width = last - first + 1;
    g.alpha.assign(g.width * SHEET_HEIGHT, 0);
    for (int y = 0; y < SHEET_HEIGHT; ++y) {
        for (int x = 0; x < g.width; ++x) {
            g.alpha[y * g.width + x] = data[y * stride + first + x];
        }
    }
    // A glyph made of separate strokes (the double quote) must stay one glyph for the engine's
    // column scan: bridge its empty columns with alpha 1, which the alpha test never shows.
    for (int x = 0; x < g.width; ++x) {
        if (!columnHasInk(first + x)) {
            g.alpha[(SHEET_HEIGHT / 2) * g.width + x] = 1;
        }
    }
    cairo_surface_destroy(s);
    return g;
}

} // namespace

void draw(const std::string& path) {
    std::vector<Glyph> glyphs;
    int width = GAP;
    for (int c = '!'; c <= '~'; ++c) {
        glyphs.push_back(renderGlyph(static_cast<char>(c)));
        width += glyphs.back().width + GAP;
    }
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, SHEET_HEIGHT);
    cairo_surface_flush(sheet);
    uint8_t* data = cairo_image_surface_get_data(sheet);
    const int stride = cairo_image_surface_get_stride(sheet);
    int left = GAP;
    for (const Glyph& g : glyphs) {
        for (int y = 0; y < SHEET_HEIGHT; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < g.width; ++x) {
                const uint32_t a = g.alpha[y * g.width + x];
                // Premultiplied white: every channel equals the alpha.
                row[left + x] = (a << 24) | (a << 16) | (a << 8) | a;
            }
        }
        left += g.width + GAP;
    }
    cairo_surface_mark_dirty(sheet);
    Painter::save(sheet, path);
    cairo_surface_destroy(sheet);
}

} // namespace FontSheet
