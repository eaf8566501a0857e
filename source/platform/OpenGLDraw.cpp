/*
 * Draws 2D shapes and textured rectangles with immediate-mode OpenGL. Untextured shapes set their
 * own colour and put white back afterwards; textured ones use the texture bound at the time and
 * the current colour. The begin helpers set up the state that each kind needs, so calls of both
 * kinds can be mixed freely. Colour and clipping are OpenGL state and last until changed.
 */
#include "OpenGLDraw.h"

#include <GL/gl.h>

#include "CoreUtils.h"

using CoreUtils::BasicVector;

namespace OpenGLDraw {

namespace {

// Untextured shapes divide by 256, so full intensity is just under 1.
void beginUntextured(const BasicVector<4, unsigned char>& colour, float lineWidth) {
    // These settings must come before glBegin, since OpenGL rejects them between glBegin and
    // glEnd. An intensity of 255 becomes about 0.996.
    glLineWidth(lineWidth);
    glColor4f(colour.r() / 256.0f, colour.g() / 256.0f, colour.b() / 256.0f, colour.a() / 256.0f);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
}

// Leaves a polygon open: the caller must give the vertices and then call glEnd.
void beginTextured() {
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glBegin(GL_POLYGON);
}

} // namespace

void drawLine(const BasicVector<2, int>& a, const BasicVector<2, int>& b,
              const BasicVector<4, unsigned char>& colour, float lineWidth) {
    beginUntextured(colour, lineWidth);
    glBegin(GL_LINES);
    glVertex2i(a.x(), a.y());
    glVertex2i(b.x(), b.y());
    glEnd();
    // The colour outlives the shape, and in OpenGL's default texture mode it would tint the next
    // texture drawn.
    glColor4f(1, 1, 1, 1);
}

void drawRectangle(const BasicVector<2, int>& p0, const BasicVector<2, int>& p1,
                   const BasicVector<4, unsigned char>& colour, float lineWidth, bool filled) {
    beginUntextured(colour, lineWidth);
    glBegin(filled ? GL_QUADS : GL_LINE_LOOP);
    // The corners go round the edge, as a loop or quad needs: (0,0) and (10,5) give (0,0), (10,0),
    // (10,5), (0,5).
    glVertex2i(p0.x(), p0.y());
    glVertex2i(p1.x(), p0.y());
    glVertex2i(p1.x(), p1.y());
    glVertex2i(p0.x(), p1.y());
    glEnd();
    glColor4f(1, 1, 1, 1);
}

void drawTexture(int x, int y, int width, int height) {
    beginTextured();
    glTexCoord2i(1, 1);
    glVertex2i(x + width, y + height);
    glTexCoord2i(0, 1);
    glVertex2i(x, y + height);
    glTexCoord2i(0, 0);
    glVertex2i(x, y);
    glTexCoord2i(1, 0);
    glVertex2i(x + width, y);
    glEnd();
}

// The texture bounds are fractions of the whole image: left 0.5 and right 1 stretch its right half
// over the full width and height.
void drawFragmentOfTexture(int x, int y, float texLeft, float texTop, float texRight, float texBottom,
                           int width, int height) {
    beginTextured();
    glTexCoord2f(texRight, texBottom);
    glVertex2i(x + width, y + height);
    glTexCoord2f(texLeft, texBottom);
    glVertex2i(x, y + height);
    glTexCoord2f(texLeft, texTop);
    glVertex2i(x, y);
    glTexCoord2f(texRight, texTop);
    glVertex2i(x + width, y);
    glEnd();
}

// Works out the turned corners about the hot spot and leaves the drawing to the overload that
// takes a box.
void drawTextureRotated(int x, int y, int width, int height, float angle, int hotSpotX, int hotSpotY,
                        bool flipX, bool flipY) {
    BoundingBoxes::AdvancedBox box;
    box.calculate(BasicVector<2, int>(x, y), BasicVector<2, int>(width, height),
                  BasicVector<2, int>(hotSpotX, hotSpotY), angle, 0, 0);
    drawTextureRotated(box, flipX, flipY);
}

void drawTextureRotated(const BoundingBoxes::AdvancedBox& box, bool flipX, bool flipY) {
    // Flipping swaps texture coordinates, not corners, so the shape stays where it is. With flipX
    // the right corners take 0 and the left ones 1, which mirrors the picture.
    const int sRight = flipX ? 0 : 1, sLeft = flipX ? 1 : 0;
    const int tBottom = flipY ? 0 : 1, tTop = flipY ? 1 : 0;
    beginTextured();
    glTexCoord2i(sRight, tBottom);
    glVertex2i(box.getRightBottomPoint().x(), box.getRightBottomPoint().y());
    glTexCoord2i(sLeft, tBottom);
    glVertex2i(box.getLeftBottomPoint().x(), box.getLeftBottomPoint().y());
    glTexCoord2i(sLeft, tTop);
    glVertex2i(box.getLeftTopPoint().x(), box.getLeftTopPoint().y());
    glTexCoord2i(sRight, tTop);
    glVertex2i(box.getRightTopPoint().x(), box.getRightTopPoint().y());
    glEnd();
}

// Here 255 maps to exactly 1. drawLine and drawRectangle replace this colour with white when they
// finish.
void setColor(const BasicVector<4, unsigned char>& colour) {
    glColor4ub(colour.r(), colour.g(), colour.b(), colour.a());
}

void resetColor() {
    setColor(CoreUtils::colorWhite);
}

// A clip still in force limits the clearing to its rectangle, so call resetClip first to clear the
// whole window.
void clearScreen(const BasicVector<4, unsigned char>& colour) {
    glClearColor(colour.r() / 255.0f, colour.g() / 255.0f, colour.b() / 255.0f, colour.a() / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// glScissor counts window pixels from the lower left corner and ignores the matrices, so the
// values must already be in those terms.
void setClip(int x, int y, int width, int height) {
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
}

void resetClip() {
    glDisable(GL_SCISSOR_TEST);
}

} // namespace OpenGLDraw
