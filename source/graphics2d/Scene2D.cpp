/*
 * Turns drawing requests in virtual points into calls on the default Font, OpenGLDraw and
 * AppSetup, and holds no state of its own. Text goes through textStart, which drawText and
 * measureText share so that a measured box starts where the text is drawn. Shapes narrow down to a
 * few OpenGLDraw calls, while the window size and scale are read from AppSetup on each call.
 * AppSetup must therefore exist before anything that needs the window, and the default font before
 * any text call.
 */
#include "Scene2D.h"

#include "AppSetup.h"
#include "Font.h"
#include "OpenGLDraw.h"
#include "Utils.h"

#include <algorithm>
#include <cmath>
#include <utility>

using CoreUtils::BasicVector;

namespace {

// Looked up on each call rather than kept, so a change of default font takes effect at the next
// text call.
const Font& defaultFont() {
    Utils::assertion(Font::getDefaultFont() != nullptr);
    return *Font::getDefaultFont();
}

} // namespace

// Where drawText starts: centring goes by the caret's measure, as it always has.
BasicVector<2, int> Scene2D::textStart(const char* text, const BasicVector<2, int>& pos, float f,
                                       bool centerX, bool centerY) const {
    const Font& font = defaultFont();
    BasicVector<2, int> start = pos;
    const BasicVector<2, int> virtualSize = getWindowSize();
    // The whole text is measured (length -1) at scale f, and the result is truncated to a whole
    // point. In a window 800 points wide, a text measuring 131 starts at 400 - 65.5 = 334.5, so at
    // 334. Each axis is replaced separately, so a text centred only in x keeps the y of pos.
    if (centerX)
        start[0] = static_cast<int>(virtualSize.x() * 0.5 - font.getWidth(text, -1, f) * 0.5);
    if (centerY)
        start[1] = static_cast<int>(virtualSize.y() * 0.5 - font.getHeight(text, f) * 0.5);
    return start;
}

BasicVector<2, int> Scene2D::drawText(const char* /*fontName*/, const char* text,
                                      const BasicVector<2, int>& pos, float size,
                                      const BasicVector<4, unsigned char>& colour, bool centerX, bool centerY,
                                      bool useMipmap, int maxWidth) {
    Utils::assertion(text != nullptr);
    const Font& font = defaultFont();
    // Font works with a scale factor, not a size: 64 gives 2.0 and 16 gives 0.5. measureText and
    // getSizeText must divide by the same 32, or their results no longer match what is drawn.
    const float f = size / 32.0f;
    const BasicVector<2, int> start = textStart(text, pos, f, centerX, centerY);
    const BasicVector<2, float> scale(f, f);
    // Only -1 selects the unwrapped path. Any other value is cast to unsigned, so maxWidth must
    // not be another negative number, which would turn into a huge width.
    if (maxWidth == -1)
        return font.drawText(colour, start, text, scale, -1, false, useMipmap);
    return font.drawTextWithLineReturn(colour, start, text, static_cast<unsigned int>(maxWidth), scale, false,
                                       -1, useMipmap);
}

BasicVector<2, int> Scene2D::drawText(const char* text, const BasicVector<2, int>& pos,
                                      const TextStyle& style) {
    return drawText(nullptr, text, pos, style.size, style.colour, style.centerX, style.centerY,
                    style.useMipmap, style.maxWidth);
}

BasicVector<2, int> Scene2D::drawText(const char* text, const BasicVector<2, int>& pos) {
    return drawText(text, pos, TextStyle());
}

BasicVector<2, int> Scene2D::getSizeText(const char* /*fontName*/, const char* text, float size,
                                         int length) const {
    const Font& font = defaultFont();
    const float f = size / 32.0f;
    // The length limits the width only; the height is taken from the whole text.
    return BasicVector<2, int>(font.getWidth(text, length, f), font.getHeight(text, f));
}

Scene2D::TextBox Scene2D::measureText(const char* /*fontName*/, const char* text,
                                      const BasicVector<2, int>& pos, float size, bool centerX, bool centerY,
                                      int maxWidth) const {
    Utils::assertion(text != nullptr);
    const float f = size / 32.0f;
    // The font measures relative to the start of the text, so the same scale and wrapping width as
    // in drawText are passed here, and the start is added to the end position below.
    const Font::DrawnText drawn =
        defaultFont().measureDrawnText(text, BasicVector<2, float>(f, f), -1, maxWidth);
    TextBox box;
    box.topLeft = textStart(text, pos, f, centerX, centerY);
    box.size = drawn.size;
    box.end = box.topLeft + drawn.end;
    return box;
}

BasicVector<2, int> Scene2D::getDrawnSizeText(const char* fontName, const char* text, float size,
                                              int maxWidth) const {
    // Position and centring move the box without changing its size, so zero and false serve for
    // them here.
    return measureText(fontName, text, BasicVector<2, int>(0, 0), size, false, false, maxWidth).size;
}

bool Scene2D::isDrawableCharacter(char c) const {
    return defaultFont().isSupported(c);
}

void Scene2D::drawRectangle(const BasicVector<2, int>& p0, const BasicVector<2, int>& p1,
                            const BasicVector<4, unsigned char>& colour, bool filled) {
    // A radius of 0 takes the plain rectangle branch, and an outline is 1 wide.
    drawRoundedRectangle(p0, p1, colour, 0.0f, 1.0f, filled);
}

void Scene2D::drawRoundedRectangle(const BasicVector<2, int>& p0, const BasicVector<2, int>& p1,
                                   const BasicVector<4, unsigned char>& colour, float cornerRadius,
                                   float lineWidth, bool filled) {
    if (cornerRadius > 0.0f) {
        OpenGLDraw::drawRoundedRectangle(p0, p1, cornerRadius, colour, lineWidth, filled);
    } else {
        OpenGLDraw::drawRectangle(p0, p1, colour, lineWidth, filled);
    }
}

void Scene2D::drawCircle(const BasicVector<2, int>& centre, float radius,
                         const BasicVector<4, unsigned char>& colour, float lineWidth, bool filled) {
    drawEllipse(centre, BasicVector<2, float>(radius, radius), colour, lineWidth, filled);
}

void Scene2D::drawEllipse(const BasicVector<2, int>& centre, const BasicVector<2, float>& radii,
                          const BasicVector<4, unsigned char>& colour, float lineWidth, bool filled) {
    OpenGLDraw::drawEllipse(
        BasicVector<2, float>(static_cast<float>(centre.x()), static_cast<float>(centre.y())), radii, colour,
        lineWidth, filled);
}

void Scene2D::drawLine(const BasicVector<2, int>& a, const BasicVector<2, int>& b,
                       const BasicVector<4, unsigned char>& colour, float lineWidth) {
    OpenGLDraw::drawLine(a, b, colour, lineWidth);
}

void Scene2D::clearScreen(const BasicVector<4, unsigned char>& colour) {
    OpenGLDraw::clearScreen(colour);
}

namespace {

// The first and one-past-last window pixel whose centre lies in [from, to) once a virtual
// coordinate v sits at v * perPoint + offset.
std::pair<int, int> pixelSpan(int from, int to, float perPoint, int offset) {
    // Taking the smaller and larger coordinate lets callers pass the corners in either order.
    // Pixel n has its centre at n + 0.5, so the first one inside is ceil(a - 0.5). With perPoint
    // 1.5 and offset 10, the span 3 to 5 becomes 14.5 to 17.5 and gives 14 and 17, that is pixels
    // 14, 15 and 16. Two spans that share an edge thus never share a pixel and leave no gap
    // between them.
    const double a = std::min(from, to) * double(perPoint) + offset;
    const double b = std::max(from, to) * double(perPoint) + offset;
    return {static_cast<int>(std::ceil(a - 0.5)), static_cast<int>(std::ceil(b - 0.5))};
}

} // namespace

void Scene2D::setClipRectangle(const BasicVector<2, int>& p0, const BasicVector<2, int>& p1) {
    const AppSetup* setup = AppSetup::instance();
    const BasicVector<2, float> perPoint = setup->getPixelPerPoint();
    const BasicVector<2, int> corner = setup->getVirtualTopLeftCornerInWindow();
    const int windowHeight = setup->getWindowCurrentRealSize().y();
    const auto [left, right] = pixelSpan(p0.x(), p1.x(), perPoint.x(), corner.x());
    const auto [top, bottom] = pixelSpan(p0.y(), p1.y(), perPoint.y(), corner.y());
    // Rows are counted from the top up to here, but OpenGL places its window origin at the bottom
    // left, so the lower edge is measured from the bottom. In a window 600 pixels high, top 100
    // and bottom 250 give y = 350 and height 150. Equal corners give a size of 0, and the clamp
    // keeps negative sizes from reaching setClip.
    OpenGLDraw::setClip(left, windowHeight - bottom, std::max(0, right - left), std::max(0, bottom - top));
}

void Scene2D::resetClipRectangle() {
    OpenGLDraw::resetClip();
}

void Scene2D::set2DMode() {
    AppSetup::instance()->set2DMode();
}

BasicVector<2, int> Scene2D::getWindowSize() const {
    return AppSetup::instance()->getWindowVirtualSize();
}

BasicVector<2, int> Scene2D::getWindowRealSize() const {
    return AppSetup::instance()->getWindowCurrentRealSize();
}

float Scene2D::getWindowAspectRatio() const {
    const BasicVector<2, int> size = getWindowSize();
    // Both sides are converted before dividing, since integer division would turn 800 / 600 into
    // 1. The ratio is that of the virtual size, which need not match the real window's.
    return static_cast<float>(size.x()) / static_cast<float>(size.y());
}

void Scene2D::setPixelPerPoint(const BasicVector<2, float>& pixelPerPoint, const BasicVector<2, int>& corner,
                               const BasicVector<2, int>& virtualSize) {
    AppSetup::instance()->setPixelPerPoint(pixelPerPoint, corner, virtualSize);
}

BasicVector<2, int> Scene2D::convertVirtualPositionToRealPosition(const BasicVector<2, int>& pos) const {
    return AppSetup::instance()->convertVirtualPositionToRealPosition(pos);
}
