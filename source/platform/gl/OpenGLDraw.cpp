#include "OpenGLDraw.h"

#include <GL/gl.h>

#include "CoreUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

using CoreUtils::BasicVector;

namespace OpenGLDraw {

namespace {

// Untextured shapes divide by 256, so full intensity is just under 1.
void beginUntextured(const BasicVector<4, unsigned char>& colour, float lineWidth) {
    glLineWidth(lineWidth);
    glColor4f(colour.r() / 256.0f, colour.g() / 256.0f, colour.b() / 256.0f, colour.a() / 256.0f);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
}

// A fan from the first corner: the very triangles a driver cuts a convex polygon into, so the same
// pixels, and drawn by WebGL too, which has no polygons.
void beginTextured() {
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glBegin(GL_TRIANGLE_FAN);
}

// Window pixels per virtual point, read from the 2D projection in force.
float pixelsPerPoint() {
    GLfloat projection[16];
    GLint viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    return std::max(std::abs(projection[0]) * viewport[2], std::abs(projection[5]) * viewport[3]) / 2.0f;
}

// Enough points on a quarter arc of this many pixels that no chord strays a quarter of a pixel from it.
int quarterSegments(float radiusInPixels) {
    if (radiusInPixels <= 0.25f) {
        return 1;
    }
    const double full = M_PI / std::acos(1.0 - 0.25 / radiusInPixels);
    return std::clamp(static_cast<int>(std::ceil(full / 4.0)), 2, 128);
}

struct Point {
    float x, y;
};

// The edge of a box whose corners are rounded by quarter ellipses of radii (rx, ry), clockwise on
// screen from the right end of the bottom-right arc; the arcs' centres are the corners of
// [left, right] x [top, bottom] (a box of no size gives an ellipse).
std::vector<Point> roundedEdge(float left, float top, float right, float bottom, float rx, float ry,
                               int segments) {
    const Point centres[4] = {{right, bottom}, {left, bottom}, {left, top}, {right, top}};
    // Chords cut into the curve: their inner points pushed out this much, the polygon covers about
    // the curve's own area. The ends of each arc stay, so that straight sides stay on their line.
    const double slice = M_PI / 2.0 / segments;
    const float out = static_cast<float>(std::sqrt(slice / std::sin(slice)));
    std::vector<Point> edge;
    edge.reserve(static_cast<size_t>(4 * (segments + 1)));
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= segments; ++i) {
            // y grows downwards, so growing angles go clockwise on screen.
            const double angle = (corner + double(i) / segments) * M_PI / 2.0;
            const float scale = i == 0 || i == segments ? 1.0f : out;
            edge.push_back({centres[corner].x + scale * rx * static_cast<float>(std::cos(angle)),
                            centres[corner].y + scale * ry * static_cast<float>(std::sin(angle))});
        }
    }
    return edge;
}

// Filled: a fan from the middle. Outline: a strip between the edge moved in and out by half the
// width. Clockwise on screen, the side the 2D mode draws.
void drawRounded(float left, float top, float right, float bottom, float rx, float ry,
                 const BasicVector<4, unsigned char>& colour, float lineWidth, bool filled) {
    const float perPoint = pixelsPerPoint();
    const float half = filled ? 0.0f : lineWidth / 2.0f / perPoint;
    const int segments = quarterSegments((std::max(rx, ry) + half) * perPoint);
    beginUntextured(colour, 1.0f);
    if (filled) {
        const std::vector<Point> edge = roundedEdge(left, top, right, bottom, rx, ry, segments);
        glBegin(GL_TRIANGLE_FAN);
        glVertex2f((left + right) / 2.0f, (top + bottom) / 2.0f);
        for (const Point& p : edge) {
            glVertex2f(p.x, p.y);
        }
        glVertex2f(edge.front().x, edge.front().y);
    } else {
        const std::vector<Point> inner = roundedEdge(left, top, right, bottom, std::max(rx - half, 0.0f),
                                                     std::max(ry - half, 0.0f), segments);
        const std::vector<Point> outer =
            roundedEdge(left, top, right, bottom, rx + half, ry + half, segments);
        glBegin(GL_TRIANGLE_STRIP);
        for (size_t i = 0; i <= inner.size(); ++i) {
            const size_t at = i % inner.size();
            glVertex2f(inner[at].x, inner[at].y);
            glVertex2f(outer[at].x, outer[at].y);
        }
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
}

} // namespace

void drawEllipse(const BasicVector<2, float>& centre, const BasicVector<2, float>& radii,
                 const BasicVector<4, unsigned char>& colour, float lineWidth, bool filled) {
    drawRounded(centre.x(), centre.y(), centre.x(), centre.y(), std::abs(radii.x()), std::abs(radii.y()),
                colour, lineWidth, filled);
}

void drawRoundedRectangle(const BasicVector<2, int>& p0, const BasicVector<2, int>& p1, float cornerRadius,
                          const BasicVector<4, unsigned char>& colour, float lineWidth, bool filled) {
    const float left = static_cast<float>(std::min(p0.x(), p1.x()));
    const float right = static_cast<float>(std::max(p0.x(), p1.x()));
    const float top = static_cast<float>(std::min(p0.y(), p1.y()));
    const float bottom = static_cast<float>(std::max(p0.y(), p1.y()));
    const float r = std::min({cornerRadius, (right - left) / 2.0f, (bottom - top) / 2.0f});
    drawRounded(left + r, top + r, right - r, bottom - r, r, r, colour, lineWidth, filled);
}

void drawLine(const BasicVector<2, int>& a, const BasicVector<2, int>& b,
              const BasicVector<4, unsigned char>& colour, float lineWidth) {
    beginUntextured(colour, lineWidth);
    glBegin(GL_LINES);
    glVertex2i(a.x(), a.y());
    glVertex2i(b.x(), b.y());
    glEnd();
    glColor4f(1, 1, 1, 1);
}

void drawRectangle(const BasicVector<2, int>& p0, const BasicVector<2, int>& p1,
                   const BasicVector<4, unsigned char>& colour, float lineWidth, bool filled) {
    beginUntextured(colour, lineWidth);
    glBegin(filled ? GL_QUADS : GL_LINE_LOOP);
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

void drawTextureRotated(int x, int y, int width, int height, float angle, int hotSpotX, int hotSpotY,
                        bool flipX, bool flipY) {
    BoundingBoxes::AdvancedBox box;
    box.calculate(BasicVector<2, int>(x, y), BasicVector<2, int>(width, height),
                  BasicVector<2, int>(hotSpotX, hotSpotY), angle, 0, 0);
    drawTextureRotated(box, flipX, flipY);
}

void drawTextureRotated(const BoundingBoxes::AdvancedBox& box, bool flipX, bool flipY) {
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

void pushShift(float dx, float dy) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(dx, dy, 0.0f);
}

void popShift() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void setColor(const BasicVector<4, unsigned char>& colour) {
    glColor4ub(colour.r(), colour.g(), colour.b(), colour.a());
}

void resetColor() {
    setColor(CoreUtils::colorWhite);
}

void clearScreen(const BasicVector<4, unsigned char>& colour) {
    glClearColor(colour.r() / 255.0f, colour.g() / 255.0f, colour.b() / 255.0f, colour.a() / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void setClip(int x, int y, int width, int height) {
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
}

void resetClip() {
    glDisable(GL_SCISSOR_TEST);
}

} // namespace OpenGLDraw
