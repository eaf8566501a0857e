#pragma once

#include <string>

#include "BasicVector.h"
#include "BoundingBoxes.h"

class Image;
class ID2D1Bitmap;

/// A picture ready for the 2D screen: its own uploaded texture and its size in pixels.
class Bitmap {
public:
    /// Loads the PNG from the working directory.
    explicit Bitmap(const char* fileName);
    /// Decodes PNG bytes; the buffer stays the caller's.
    Bitmap(unsigned char* buffer, unsigned int size);
    /// Uploads the image; it stays the caller's.
    Bitmap(const Image& image, bool useMipmap);
    ~Bitmap();

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    CoreUtils::BasicVector<2, int> size() const { return m_size; }
    const std::string& getFileName() const { return m_fileName; }
    const ID2D1Bitmap* getBitmap() const { return m_bitmap; }

    /// Whole picture, top-left corner at pos, scaled; an opacity other than 1 tints the alpha.
    void draw(const CoreUtils::BasicVector<2, int>& pos, float opacity,
              const CoreUtils::BasicVector<2, float>& scale) const;
    /// Texture fractions (0..1) drawn into a width x height quad at pos.
    void drawFragment(const CoreUtils::BasicVector<2, int>& pos, float texLeft, float texTop, float texRight,
                      float texBottom, int width, int height, float opacity) const;
    /// On-screen size, turned by angle degrees about the hot spot, which lands on pos.
    void drawRotated(const CoreUtils::BasicVector<2, int>& pos, const CoreUtils::BasicVector<2, int>& size,
                     float angle, const CoreUtils::BasicVector<2, int>& hotSpot, bool flipX, bool flipY,
                     float opacity) const;
    /// Draws the picture into the box's four corners.
    void drawRotated(const BoundingBoxes::AdvancedBox& box, bool flipX, bool flipY, float opacity) const;

private:
    void initFromImage(const Image& image, bool useMipmap);
    /// Sets the opacity colour when needed and binds; true when the colour must be reset afterwards.
    bool beginDraw(float opacity) const;
    void endDraw(bool colourSet) const;

    ID2D1Bitmap* m_bitmap;
    bool m_isAlpha;
    CoreUtils::BasicVector<2, int> m_size;
    std::string m_fileName;
};
