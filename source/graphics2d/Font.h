#pragma once

#include <string>

#include "BasicVector.h"

class Bitmap;
class Image;

/// A bitmap font: one PNG sheet, as high as a line, holding the characters "!" to "~" in code order,
/// separated by fully transparent columns and ending with at least two of them. Glyph columns are
/// found by scanning the sheet's alpha when the font is loaded.
class Font {
public:
    /// The sheet is loaded from the working directory. Every scale given to drawText is multiplied by
    /// sizeFactor; spaceWidth is the advance of a space and spacing the columns taken off each glyph's
    /// advance, both in sheet pixels.
    Font(const std::string& fileName, float sizeFactor, int spaceWidth, int spacing);
    ~Font();

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Finds the cells of the characters first..last from sheet column `column` on.
    void fillTabPosIndex(int first, int last, int& column, bool verbose);
    bool isSupported(char c) const;

    /// Length -1 means the whole text. Returns the pen position after the text.
    CoreUtils::BasicVector<2, int> drawText(const CoreUtils::BasicVector<4, unsigned char>& colour,
                                            CoreUtils::BasicVector<2, int> pos, const char* text,
                                            CoreUtils::BasicVector<2, float> scale, int length, bool thicken,
                                            bool useMipmap) const;
    /// Wraps before a word that would reach maxWidth; words are never broken.
    CoreUtils::BasicVector<2, int>
    drawTextWithLineReturn(const CoreUtils::BasicVector<4, unsigned char>& colour,
                           const CoreUtils::BasicVector<2, int>& pos, const char* text, unsigned int maxWidth,
                           const CoreUtils::BasicVector<2, float>& scale, bool thicken, int length,
                           bool useMipmap) const;
    /// Width of the widest line, the measure the text field's caret is placed by. It ignores the size
    /// factor and the spacing that drawing uses, so it is wider than what drawText covers: use
    /// measureDrawnText to place text.
    int getWidth(const char* text, int length, float scaleX) const;
    int getHeight(float scaleY) const;
    /// Height of every line of the whole text.
    int getHeight(const char* text, float scaleY) const;

    /// What drawing the text at (0, 0) would give, found without drawing.
    struct DrawnText {
        /// The pen's furthest advance on any line (not counting the space a wrapped line breaks at),
        /// and the height down to the bottom of the line the pen ends on.
        CoreUtils::BasicVector<2, int> size;
        /// The pen position drawText (or drawTextWithLineReturn) returns.
        CoreUtils::BasicVector<2, int> end;
    };
    /// Measures exactly as drawText lays out (maxWidth -1) or as drawTextWithLineReturn wraps: the
    /// size factor and spacing applied, unsupported characters skipped.
    DrawnText measureDrawnText(const char* text, const CoreUtils::BasicVector<2, float>& scale, int length,
                               int maxWidth) const;

    int getGlyphLeft(unsigned char c) const { return m_glyphLeft[c]; }
    int getGlyphWidth(unsigned char c) const { return m_glyphWidth[c]; }
    const Image& getImage() const { return *m_image; }

    static void setDefaultFont(Font* font);
    static Font* getDefaultFont();
    static void deleteDefaultFont();

    static Font* defaultFont;

private:
    struct TextExtent {
        int right = 0;
        int bottom = 0;
    };
    // Drawing and measuring share these walks, so the two cannot disagree: a null bitmap only
    // measures, a null extent only draws.
    CoreUtils::BasicVector<2, int> layOutRun(const Bitmap* bitmap, CoreUtils::BasicVector<2, int> pos,
                                             const char* text, CoreUtils::BasicVector<2, float> scale,
                                             int length, bool thicken, TextExtent* extent) const;
    CoreUtils::BasicVector<2, int> layOutWrapped(const Bitmap* bitmap,
                                                 const CoreUtils::BasicVector<2, int>& pos, const char* text,
                                                 unsigned int maxWidth,
                                                 const CoreUtils::BasicVector<2, float>& scale, bool thicken,
                                                 int length, TextExtent* extent) const;
    int spaceAdvance(float scaleX) const;
    bool isColumnEmpty(int column) const;
    /// Drawn and measured: the character has a cell with a known width.
    bool hasGlyph(unsigned char c) const { return m_glyphLeft[c] != -1 && m_glyphWidth[c] != -1; }

    Image* m_image;
    Bitmap* m_bitmap;
    Bitmap* m_bitmapMipmap;
    int m_glyphLeft[256];
    int m_glyphWidth[256];
    int m_spaceWidth;
    float m_sizeFactor;
    int m_spacing;
};
