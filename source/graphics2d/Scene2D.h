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
    /// How drawText(text, pos, style) draws, each member named where it is set:
    ///
    ///     scene->drawText("Game over", {0, 300}, {.size = 64, .colour = {255, 80, 80, 255}, .centerX =
    ///     true});
    struct TextStyle {
        /// 32 draws the font sheet at its own pixel size.
        float size = 32.0f;
        CoreUtils::BasicVector<4, unsigned char> colour =
            CoreUtils::BasicVector<4, unsigned char>(255, 255, 255, 255);
        /// Centre on the virtual screen, ignoring that coordinate of pos.
        bool centerX = false;
        bool centerY = false;
        /// Smoother at sizes well below 32.
        bool useMipmap = false;
        /// Wraps between words at this width in points; -1 draws on one line (newlines still break).
        int maxWidth = -1;
    };
    /// The nine-argument drawText, in the default font, with the style's values; returns the pen
    /// position after the text.
    CoreUtils::BasicVector<2, int> drawText(const char* text, const CoreUtils::BasicVector<2, int>& pos,
                                            const TextStyle& style);
    /// The same in the default style: size 32, white, no centring, no wrapping.
    CoreUtils::BasicVector<2, int> drawText(const char* text, const CoreUtils::BasicVector<2, int>& pos);
    /// The measure the text field places its caret by: length characters of the text, the height
    /// counting every line of the whole text whatever the length. It is wider than what drawText
    /// covers (about 6% at size 32: "BEST 230" measures 131 and draws 124), so place text with
    /// getDrawnSizeText or measureText instead.
    CoreUtils::BasicVector<2, int> getSizeText(const char* fontName, const char* text, float size,
                                               int length) const;

    /// Where drawText puts a text, found without drawing.
    struct TextBox {
        /// Where drawing starts: pos, or the centred position.
        CoreUtils::BasicVector<2, int> topLeft;
        /// The pen's furthest advance on any line (not counting the space a wrapped line breaks at),
        /// and the height from topLeft to the bottom of the line the pen ends on. The ink lies
        /// inside, its left and right at most one font pixel (size / 32, rounded up) from the sides.
        CoreUtils::BasicVector<2, int> size;
        /// The pen position drawText returns.
        CoreUtils::BasicVector<2, int> end;
    };
    /// Exactly what drawText with the same arguments covers, at any size, wrapping width and
    /// centring. Centring goes by getSizeText's measure, as drawText's does, so a centred text sits
    /// up to a few points left of the true centre: to centre exactly, place it at
    /// (window width - getDrawnSizeText(...).x()) / 2 without centerX.
    TextBox measureText(const char* fontName, const char* text, const CoreUtils::BasicVector<2, int>& pos,
                        float size, bool centerX, bool centerY, int maxWidth = -1) const;
    /// The size of measureText: to right-align at x, draw at x - getDrawnSizeText(...).x().
    CoreUtils::BasicVector<2, int> getDrawnSizeText(const char* fontName, const char* text, float size,
                                                    int maxWidth = -1) const;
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
    /// Null: fonts have no names on this platform, and every text is drawn in the default font.
    const char* getDefaultFontName() const { return nullptr; }
    /// Does nothing on the Linux desktop, which has no settings charm to show.
    void showSettingsCharm() {}

private:
    CoreUtils::BasicVector<2, int> textStart(const char* text, const CoreUtils::BasicVector<2, int>& pos,
                                             float f, bool centerX, bool centerY) const;
};
