#pragma once

#include "BasicVector.h"
#include "BoundingBoxes.h"

// Immediate-mode drawing in the 2D mode's virtual points. The textured functions draw with
// whatever texture was bound last, multiplied by the current colour.
namespace OpenGLDraw {

void drawLine(const CoreUtils::BasicVector<2, int>& a, const CoreUtils::BasicVector<2, int>& b,
              const CoreUtils::BasicVector<4, unsigned char>& colour, float lineWidth);
void drawRectangle(const CoreUtils::BasicVector<2, int>& p0, const CoreUtils::BasicVector<2, int>& p1,
                   const CoreUtils::BasicVector<4, unsigned char>& colour, float lineWidth, bool filled);
// Shapes with curved edges, their outlines lineWidth window pixels wide and centred on the edge,
// as lines are. Edges are left to the window's multisampling to smooth.
void drawEllipse(const CoreUtils::BasicVector<2, float>& centre,
                 const CoreUtils::BasicVector<2, float>& radii,
                 const CoreUtils::BasicVector<4, unsigned char>& colour, float lineWidth, bool filled);
// A radius above half the shorter side is taken as half of it.
void drawRoundedRectangle(const CoreUtils::BasicVector<2, int>& p0, const CoreUtils::BasicVector<2, int>& p1,
                          float cornerRadius, const CoreUtils::BasicVector<4, unsigned char>& colour,
                          float lineWidth, bool filled);
void drawTexture(int x, int y, int width, int height);
void drawFragmentOfTexture(int x, int y, float texLeft, float texTop, float texRight, float texBottom,
                           int width, int height);
void drawTextureRotated(int x, int y, int width, int height, float angle, int hotSpotX, int hotSpotY,
                        bool flipX, bool flipY);
void drawTextureRotated(const BoundingBoxes::AdvancedBox& box, bool flipX, bool flipY);
// Moves everything drawn until popShift by (dx, dy) virtual points, fractions included: what a
// sprite between two points needs. Pairs nest.
void pushShift(float dx, float dy);
void popShift();
void setColor(const CoreUtils::BasicVector<4, unsigned char>& colour);
void resetColor();
void clearScreen(const CoreUtils::BasicVector<4, unsigned char>& colour);
// Limits every later drawing, clearing included, to a box of window pixels counted from the
// bottom-left corner, as OpenGL counts them, until resetClip.
void setClip(int x, int y, int width, int height);
void resetClip();

} // namespace OpenGLDraw
