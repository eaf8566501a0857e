/*
 * Cuts a one-row glyph sheet into cells by its alpha channel and lays text out from them, to draw
 * it or to measure it. The constructor fills m_glyphLeft and m_glyphWidth; layOutRun() walks
 * characters with these tables, and layOutWrapped() splits text into words and hands each to
 * layOutRun(). The drawing methods pass these walks a bitmap, measureDrawnText() passes an extent.
 * getWidth() is a separate measure, by which layOutWrapped() decides breaks and word positions.
 */
#include "Font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Bitmap.h"
#include "Image.h"
#include "OpenGLDraw.h"
#include "Utils.h"

using CoreUtils::BasicVector;

Font* Font::defaultFont = nullptr;

namespace {

// A length other than -1 is used as it stands, so it must not run past the text's end.
int textLength(const char* text, int length) {
    return length == -1 ? static_cast<int>(std::strlen(text)) : length;
}

int truncated(float value) {
    return static_cast<int>(value);
}

} // namespace

Font::Font(const std::string& fileName, float sizeFactor, int spaceWidth, int spacing)
    : m_image(nullptr), m_bitmap(nullptr), m_bitmapMipmap(nullptr), m_spaceWidth(spaceWidth),
      m_sizeFactor(sizeFactor), m_spacing(spacing) {
    // Held by unique_ptr until all three exist: if a later constructor throws, ~Font() does not
    // run, and plain pointers would leak.
    std::unique_ptr<Image> image(new Image(fileName.c_str(), false));
    std::unique_ptr<Bitmap> bitmap(new Bitmap(*image, false));
    std::unique_ptr<Bitmap> bitmapMipmap(new Bitmap(*image, true));
    m_image = image.release();
    m_bitmap = bitmap.release();
    m_bitmapMipmap = bitmapMipmap.release();
    // -1 marks a character without a cell; the scan below may stop before it reaches 126.
    for (int i = 0; i < 256; ++i) {
        m_glyphLeft[i] = -1;
        m_glyphWidth[i] = -1;
    }
    int column = 0;
    fillTabPosIndex(33, 126, column, false);
}

Font::~Font() {
    delete m_bitmap;
    delete m_bitmapMipmap;
    delete m_image;
}

bool Font::isColumnEmpty(int column) const {
    const int width = m_image->getWidth();
    const unsigned char* pixels = m_image->getDataPixels();
    for (int y = 0; y < m_image->getHeight(); ++y) {
        if (pixels[(static_cast<size_t>(y) * width + column) * 4 + 3] != 0)
            return false;
    }
    return true;
}

// Gives each character the next run of inked columns. A cell starts one column left of the ink and
// ends three past it. With ink in columns 10 to 14, column is 11 when the loop body starts, so the
// left is 9; the scan stops at 15, column becomes 16 and the width is 16 + 2 - 9 = 9, covering
// columns 9 to 17.
void Font::fillTabPosIndex(int first, int last, int& column, bool verbose) {
    const int width = m_image->getWidth();
    // `column` always stands one past the column last looked at.
    while (column < width && isColumnEmpty(column))
        ++column;
    if (column >= width)
        return;
    ++column;
    for (int ch = first; ch <= last; ++ch) {
        m_glyphLeft[ch] = column - 2;
        if (verbose)
            std::printf("   x: %c %d\n", ch, column);
        int scan = column;
        while (scan < width && !isColumnEmpty(scan))
            ++scan;
        column = scan >= width ? width : scan + 1;
        // The sheet ended too soon after this glyph: its width stays -1, so hasGlyph() keeps it
        // from being drawn.
        if (column >= width) {
            column = width;
            return;
        }
        m_glyphWidth[ch] = column + 2 - m_glyphLeft[ch];
        while (column < width && isColumnEmpty(column))
            ++column;
        if (column >= width)
            return;
        ++column;
    }
}

bool Font::isSupported(char c) const {
    // The cast comes first because char may be signed, and a negative code would index before the
    // table.
    const unsigned char code = static_cast<unsigned char>(c);
    return code == ' ' || code == '\n' || (code < 128 && m_glyphLeft[code] != -1);
}

// Pen advances are truncated per character, so a line's width is a sum of whole pixels. At a
// combined scale of 1.5, a cell 9 wide with spacing 4 is drawn 13 pixels wide and moves the pen 7,
// so neighbouring cells overlap. Characters without a glyph neither draw nor move the pen.
BasicVector<2, int> Font::layOutRun(const Bitmap* bitmap, BasicVector<2, int> pos, const char* text,
                                    BasicVector<2, float> scale, int length, bool thicken,
                                    TextExtent* extent) const {
    scale = scale * m_sizeFactor;
    Utils::assertion(text != nullptr);
    const int count = textLength(text, length);
    const int startX = pos.x();
    const float sheetWidth = static_cast<float>(m_image->getWidth());
    const int glyphHeight = getHeight(scale.y());

    for (int i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            pos[0] += spaceAdvance(scale.x());
        } else if (c == '\n') {
            pos[0] = startX;
            pos[1] += getHeight(scale.y());
        } else if (c < 128 && hasGlyph(c)) {
            const int left = m_glyphLeft[c];
            const int w = m_glyphWidth[c];
            const int drawWidth = truncated(scale.x() * static_cast<float>(w));
            if (bitmap) {
                bitmap->drawFragment(pos, left / sheetWidth, 0.0f, (left + w) / sheetWidth, 1.0f, drawWidth,
                                     glyphHeight, 1.0f);
                // The second pass squeezes one more sheet column into the same width, which shifts
                // the strokes slightly and thickens them.
                if (thicken)
                    bitmap->drawFragment(pos, left / sheetWidth, 0.0f, (left + w + 1) / sheetWidth, 1.0f,
                                         drawWidth, glyphHeight, 1.0f);
            }
            pos[0] += truncated(scale.x() * static_cast<float>(w - m_spacing));
        }
        // Taken after each character, because a newline sends the pen back to startX and the end
        // position alone would lose the longer line.
        if (extent)
            extent->right = std::max(extent->right, pos.x());
    }
    if (extent)
        extent->bottom = std::max(extent->bottom, pos.y() + glyphHeight);
    return pos;
}

BasicVector<2, int> Font::drawText(const BasicVector<4, unsigned char>& colour, BasicVector<2, int> pos,
                                   const char* text, BasicVector<2, float> scale, int length, bool thicken,
                                   bool useMipmap) const {
    OpenGLDraw::setColor(colour);
    pos = layOutRun(useMipmap ? m_bitmapMipmap : m_bitmap, pos, text, scale, length, thicken, nullptr);
    OpenGLDraw::resetColor();
    return pos;
}

// Works word by word, each word taking its trailing space or newline along. Line steps and word
// widths use the scale without m_sizeFactor, while layOutRun() applies the factor to the glyphs,
// so the extent code multiplies it in itself.
BasicVector<2, int> Font::layOutWrapped(const Bitmap* bitmap, const BasicVector<2, int>& pos,
                                        const char* text, unsigned int maxWidth,
                                        const BasicVector<2, float>& scale, bool thicken, int length,
                                        TextExtent* extent) const {
    Utils::assertion(text != nullptr);
    const int count = textLength(text, length);
    const int lineHeight = getHeight(scale.y());
    const int limit = static_cast<int>(maxWidth);
    int x = 0, y = 0;
    int spaceRight = -1;
    int start = 0;
    while (start < count) {
        int end = start;
        while (end < count && text[end] != ' ' && text[end] != '\n')
            ++end;
        // Taking the separator along makes each word at least one character long, so the loop
        // moves on and text[end - 1] is valid even for consecutive spaces.
        if (end < count)
            ++end;
        const int wordLength = end - start;
        const int width = getWidth(text + start, wordLength, scale.x());
        // The trailing space counts: at x 60 with limit 100, a word measuring 40 with its space
        // already wraps, since 100 >= 100.
        if (x + width >= limit) {
            y += lineHeight;
            x = 0;
            spaceRight = -1;
        }
        if (extent)
            extent->right = std::max(extent->right, spaceRight);
        TextExtent word;
        const BasicVector<2, int> wordEnd =
            layOutRun(bitmap, BasicVector<2, int>(pos.x() + x, pos.y() + y), text + start, scale, wordLength,
                      thicken, extent ? &word : nullptr);
        if (extent) {
            extent->bottom = std::max(extent->bottom, word.bottom);
            // The space a line breaks at is not part of that line: it counts once a word follows it.
            const bool endsWithSpace = text[end - 1] == ' ';
            spaceRight = endsWithSpace ? wordEnd.x() : -1;
            // After a newline the pen is back at the word's start, so word.right supplies the
            // furthest advance instead.
            extent->right =
                std::max(extent->right,
                         endsWithSpace ? wordEnd.x() - spaceAdvance(scale.x() * m_sizeFactor) : word.right);
        }
        x += width;
        if (text[end - 1] == '\n') {
            y += lineHeight;
            x = 0;
        }
        start = end;
    }
    const BasicVector<2, int> end(pos.x() + x, pos.y() + y);
    // A final newline leaves the pen on a line of its own, which counts as it does unwrapped. The
    // pen's x is not ink: words are placed by the caret's measure, wider than their advance.
    if (extent) {
        // A space that ends the text broke no line, so it counts here.
        extent->right = std::max(extent->right, spaceRight);
        extent->bottom = std::max(extent->bottom, end.y() + getHeight(scale.y() * m_sizeFactor));
    }
    return end;
}

BasicVector<2, int> Font::drawTextWithLineReturn(const BasicVector<4, unsigned char>& colour,
                                                 const BasicVector<2, int>& pos, const char* text,
                                                 unsigned int maxWidth, const BasicVector<2, float>& scale,
                                                 bool thicken, int length, bool useMipmap) const {
    OpenGLDraw::setColor(colour);
    const BasicVector<2, int> end = layOutWrapped(useMipmap ? m_bitmapMipmap : m_bitmap, pos, text, maxWidth,
                                                  scale, thicken, length, nullptr);
    OpenGLDraw::resetColor();
    return end;
}

Font::DrawnText Font::measureDrawnText(const char* text, const BasicVector<2, float>& scale, int length,
                                       int maxWidth) const {
    const BasicVector<2, int> origin(0, 0);
    TextExtent extent;
    DrawnText drawn;
    drawn.end = maxWidth == -1 ? layOutRun(nullptr, origin, text, scale, length, false, &extent)
                               : layOutWrapped(nullptr, origin, text, static_cast<unsigned int>(maxWidth),
                                               scale, false, length, &extent);
    drawn.size = BasicVector<2, int>(extent.right, extent.bottom);
    return drawn;
}

int Font::getWidth(const char* text, int length, float scaleX) const {
    const int count = textLength(text, length);
    int widest = 0;
    int line = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            line += truncated(scaleX * static_cast<float>(m_spaceWidth));
        } else if (c == '\n') {
            if (line > widest)
                widest = line;
            line = 0;
        } else if (c < 128 && hasGlyph(c)) {
            // One pixel comes off after truncation: a cell 9 wide at scale 1.5 counts 13 - 1 = 12.
            // Spaces lose nothing.
            line += truncated(scaleX * static_cast<float>(m_glyphWidth[c])) - 1;
        }
    }
    return line > widest ? line : widest;
}

// Expects a scale with m_sizeFactor already multiplied in.
int Font::spaceAdvance(float scaleX) const {
    return truncated(scaleX * static_cast<float>(m_spaceWidth));
}

int Font::getHeight(float scaleY) const {
    return truncated(static_cast<float>(m_image->getHeight()) * scaleY);
}

// Truncates once, after multiplying by the lines, so it can exceed the sum of single lines: a
// 15-pixel sheet at 1.5 gives 67 for three lines, not 3 * 22 = 66. Empty text counts as one line.
int Font::getHeight(const char* text, float scaleY) const {
    int lines = 1;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            ++lines;
    }
    return truncated(static_cast<float>(m_image->getHeight()) * scaleY * static_cast<float>(lines));
}

// The former font is not deleted here. The new one must come from new, as deleteDefaultFont()
// deletes it.
void Font::setDefaultFont(Font* font) {
    defaultFont = font;
}

Font* Font::getDefaultFont() {
    return defaultFont;
}

void Font::deleteDefaultFont() {
    Utils::assertion(defaultFont != nullptr);
    delete defaultFont;
    defaultFont = nullptr;
}
