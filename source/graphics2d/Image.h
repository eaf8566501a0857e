#pragma once

#include "BasicVector.h"

#include <cstddef>
#include <memory>
#include <string>

/// A picture in main memory: 8-bit RGBA pixels, rows from the top, and whether it has noticeable
/// transparency. Every pixel that enters the engine comes through here.
class Image {
public:
    /// A PNG decoded to RGBA with nothing logged or raised, so that a worker thread may make one.
    struct Decoded {
        std::unique_ptr<unsigned char[]> pixels;
        CoreUtils::BasicVector<2, int> size{0, 0};
        bool containsTransparency = false;
        /// libspng's error code; 0 when the picture decoded.
        int error = 0;
    };
    static Decoded decode(const unsigned char* bytes, size_t byteCount);
    /// PNG bytes of width x height pixels, rows from the top, 3 (RGB) or 4 (RGBA) bytes each;
    /// empty when libspng refuses them.
    static std::string encodePng(const unsigned char* pixels, int width, int height, int bytesPerPixel);
    /// The picture as an RGBA PNG file; false, with the reason logged as a warning, when it cannot
    /// be written.
    bool savePng(const std::string& path) const;
    /// encodePng into a file, with the same warning when it cannot be written.
    static bool writePng(const std::string& path, const unsigned char* pixels, int width, int height,
                         int bytesPerPixel);

    /// Decodes a PNG file from the per-user folder (inAppDataFolder) or the working directory.
    Image(const char* fileName, bool inAppDataFolder);
    /// Decodes PNG bytes; the buffer stays the caller's.
    Image(unsigned char* buffer, unsigned int size);
    /// Uninitialised pixels, no transparency.
    Image(int width, int height);
    explicit Image(const CoreUtils::BasicVector<2, int>& size);
    /// Every pixel set to colour; transparent when its alpha is not 255.
    Image(const CoreUtils::BasicVector<2, int>& size, const CoreUtils::BasicVector<4, unsigned char>& colour);
    /// Reduced copy: each pixel the truncated mean of a division x division block.
    Image(const Image& source, int division);
    /// Tinted copy: each channel multiplied by the matching factor component.
    Image(const Image& source, const CoreUtils::BasicVector<4, float>& factor);
    /// Cut-out of the rectangle [x0, x1) x [y0, y1), which must lie inside the source.
    Image(const Image& source, int x0, int y0, int x1, int y1);
    ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const CoreUtils::BasicVector<2, int>& size() const { return m_size; }
    int getWidth() const { return m_size.x(); }
    int getHeight() const { return m_size.y(); }
    int getBytesPerPixel() const { return 4; }
    bool getIsAlpha() const { return true; }
    bool containsTransparency() const { return m_containsTransparency; }
    unsigned char* getDataPixels() { return m_dataPixels; }
    const unsigned char* getDataPixels() const { return m_dataPixels; }
    int getPixelOffsetInBuffer(const CoreUtils::BasicVector<2, int>& pos) const {
        return (pos.y() * m_size.x() + pos.x()) * 4;
    }

    /// Range-checked: a position outside the image is an internal error.
    CoreUtils::BasicVector<4, unsigned char> getPixel(int x, int y) const;
    CoreUtils::BasicVector<4, unsigned char> getPixel(const CoreUtils::BasicVector<2, int>& pos) const;
    void setPixel(const CoreUtils::BasicVector<2, int>& pos,
                  const CoreUtils::BasicVector<4, unsigned char>& colour);

    void copyFromImageWithScaleReduce(const Image& source, int division);

    /// Largest width or height a decoded PNG may have; bigger headers are refused before allocating.
    static const unsigned int MAX_DECODED_SIDE = 16384;

private:
    void allocate(const CoreUtils::BasicVector<2, int>& size);
    void init(const unsigned char* bytes, unsigned int byteCount, const char* name);
    void adopt(Decoded&& decoded);
    void computeTransparency();

    CoreUtils::BasicVector<2, int> m_size;
    unsigned char* m_dataPixels;
    bool m_containsTransparency;
};
