#pragma once

#include <cairo.h>
#include <string>

// Small drawing helpers shared by every picture of the game.
namespace Painter {

struct Rgb {
    double r, g, b;
};

inline constexpr Rgb DIE_COLORS[4] = {
    {0.80, 0.12, 0.14}, // red
    {0.10, 0.33, 0.82}, // blue
    {0.08, 0.58, 0.25}, // green
    {0.10, 0.10, 0.11}, // black
};

// A die centred on (cx, cy), `size` pixels wide, in the colour of code `colorCode`.
void drawDie(cairo_t* cr, double cx, double cy, double size, int pips, int colorCode);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);

// Text in DejaVu Sans Bold with its left edge at x and its baseline at y; returns its width.
double text(cairo_t* cr, const std::string& line, double x, double y, double size, Rgb colour);
double textWidth(cairo_t* cr, const std::string& line, double size);
// Text centred horizontally on cx.
void centredText(cairo_t* cr, const std::string& line, double cx, double y, double size, Rgb colour);

// A soft drop shadow: the current path filled a few times, growing and fading.
void softShadow(cairo_t* cr, double dx, double dy, double spread, double alpha);

cairo_surface_t* newSurface(int width, int height);
// Writes the surface as PNG, creating the folders on the way; exits the program on failure.
void save(cairo_surface_t* surface, const std::string& path);

} // namespace Painter
