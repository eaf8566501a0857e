#pragma once

#include "BasicVector.h"

/// The 2D drawing facade the engine hands to a game: text in the default font, rectangles, lines,
/// screen clearing and window sizes, all in virtual points.
class Scene2D {
public:
    Scene2D() {}

    Scene2D(const Scene2D&) = delete;
    Scene2D& operator=(const Scene2D&) = delete;

    /// Fonts have no names on this platform: fontName is ignored and the default font draws. A size
    /// of 32 draws the sheet at its own pixel size. maxWidth -1 draws without wrapping. Returns the
    /// pen position after the text.
    CoreUtils::BasicVector<2, int> drawText(const char* fontName, const char* text,
                                            const CoreUtils::BasicVector<2, int>& pos, float size,
                                            const CoreUtils::BasicVector<4, unsigned char>& colour,
                                            bool centerX, bool centerY, bool useMipmap, int maxWidth);
    /// The height counts every line of the whole text whatever the length.
    CoreUtils::BasicVector<2, int> getSizeText(const char* fontName, const char* text, float size,
                                               int length) const;
    bool isDrawableCharacter(char c) const;

    void drawRectangle(const CoreUtils::BasicVector<2, int>& p0, const CoreUtils::BasicVector<2, int>& p1,
                       const CoreUtils::BasicVector<4, unsigned char>& colour, bool filled);
    /// Corners rounded by quarter circles of cornerRadius points (at most half the shorter side);
    /// a radius of 0 or less draws the plain rectangle. An outline is lineWidth window pixels wide.
    void drawRoundedRectangle(const CoreUtils::BasicVector<2, int>& p0,
                              const CoreUtils::BasicVector<2, int>& p1,
                              const CoreUtils::BasicVector<4, unsigned char>& colour, float cornerRadius,
                              float lineWidth, bool filled);
    /// A circle around centre, radius in points, filled or as an outline lineWidth window pixels
    /// wide centred on its edge. Its edge is smooth in a multisampled window.
    void drawCircle(const CoreUtils::BasicVector<2, int>& centre, float radius,
                    const CoreUtils::BasicVector<4, unsigned char>& colour, float lineWidth, bool filled);
    /// The same with a horizontal and a vertical radius.
    void drawEllipse(const CoreUtils::BasicVector<2, int>& centre,
                     const CoreUtils::BasicVector<2, float>& radii,
                     const CoreUtils::BasicVector<4, unsigned char>& colour, float lineWidth, bool filled);
    void drawLine(const CoreUtils::BasicVector<2, int>& a, const CoreUtils::BasicVector<2, int>& b,
                  const CoreUtils::BasicVector<4, unsigned char>& colour, float lineWidth);
    void clearScreen(const CoreUtils::BasicVector<4, unsigned char>& colour);
    /// Until resetClipRectangle, drawing and clearing only touch the window pixels whose centres lie
    /// inside the rectangle from p0 to p1 (virtual points, either pair of opposite corners). Drawing
    /// that is covered later anyway costs the software renderer as much as drawing that shows.
    void setClipRectangle(const CoreUtils::BasicVector<2, int>& p0, const CoreUtils::BasicVector<2, int>& p1);
    void resetClipRectangle();
    void set2DMode();

    CoreUtils::BasicVector<2, int> getWindowSize() const;
    CoreUtils::BasicVector<2, int> getWindowRealSize() const;
    float getWindowAspectRatio() const;
    void setPixelPerPoint(const CoreUtils::BasicVector<2, float>& pixelPerPoint,
                          const CoreUtils::BasicVector<2, int>& corner,
                          const CoreUtils::BasicVector<2, int>& virtualSize);
    CoreUtils::BasicVector<2, int>
    convertVirtualPositionToRealPosition(const CoreUtils::BasicVector<2, int>& pos) const;
    const char* getDefaultFontName() const { return nullptr; }
    void showSettingsCharm() {}
};
