#pragma once

#include <map>
#include <string>

#include "BasicVector.h"

class Bitmap;
class Image;

/// A picture placed on the 2D screen. Sprites made from the same file name share one bitmap through a
/// registry with use counts, so a picture drawn many times is loaded and uploaded once.
class Sprite {
public:
    explicit Sprite(const char* fileName);
    /// Owns its own bitmap (no mipmaps); the image stays the caller's.
    explicit Sprite(const Image& image);
    ~Sprite();

    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    void setPosition(const CoreUtils::BasicVector<2, int>& pos) {
        m_position = pos;
        m_positionFraction = CoreUtils::BasicVector<2, float>(0.0f, 0.0f);
    }
    /// The nearest whole point to the position, however it was set.
    const CoreUtils::BasicVector<2, int>& getPosition() const { return m_position; }
    /// A position between points, for motion of less than a point a frame: the sprite is drawn
    /// exactly there, so on a window with several pixels to the point it moves pixel by pixel.
    /// getPosition() and isColliding use the nearest whole point. A coordinate that is not a finite
    /// number counts as 0.
    void setPositionF(const CoreUtils::BasicVector<2, float>& pos);
    CoreUtils::BasicVector<2, float> getPositionF() const;
    /// Multiplies every pixel of the picture, alpha included, by colour / 255 as it is drawn:
    /// (255, 0, 0, 255) keeps only the red of the picture, (255, 255, 255, 128) draws it half
    /// transparent. White, the default, draws the picture as it is. The opacity given to draw
    /// multiplies the tint's alpha.
    void setTint(const CoreUtils::BasicVector<4, unsigned char>& colour) { m_tint = colour; }
    const CoreUtils::BasicVector<4, unsigned char>& getTint() const { return m_tint; }
    void setScale(const CoreUtils::BasicVector<2, float>& scale) { m_scale = scale; }
    const CoreUtils::BasicVector<2, float>& getScale() const { return m_scale; }
    /// Degrees, clockwise on screen, about the hot spot.
    void setAngle(float angle) { m_angle = angle; }
    float getAngle() const { return m_angle; }
    void setFlip(bool flipX, bool flipY) {
        m_flipX = flipX;
        m_flipY = flipY;
    }
    /// Measured from the picture's top-left corner in scaled pixels; lands on the position.
    void setHotSpot(const CoreUtils::BasicVector<2, int>& hotSpot) { m_hotSpot = hotSpot; }
    const CoreUtils::BasicVector<2, int>& getHotSpot() const { return m_hotSpot; }
    bool isShared() const { return m_isShared; }
    const Bitmap* getBitmap() const { return m_bitmap; }

    CoreUtils::BasicVector<2, int> getOriginalSize() const;
    CoreUtils::BasicVector<2, int> getScaledSize() const;
    void setHotSpotPointCenter();
    /// Largest uniform scale that fits the picture into maxSize.
    void setSizeDelimiters(const CoreUtils::BasicVector<2, int>& maxSize);

    void draw() const { draw(1.0f); }
    void draw(float opacity) const;
    /// Corners in pixels of the original picture, drawn at drawSize with the top-left at the position;
    /// hot spot, scale, angle and flips do not apply.
    void drawFragment(const CoreUtils::BasicVector<2, int>& topLeft,
                      const CoreUtils::BasicVector<2, int>& bottomRight,
                      const CoreUtils::BasicVector<2, int>& drawSize, float opacity) const;
    /// Axis-aligned overlap of the scaled rectangles; touching edges do not collide.
    bool isColliding(const Sprite& other) const;

    static std::map<std::string, Bitmap*> m_database;
    static std::map<Bitmap*, int> m_counter;

private:
    /// Draws with the tint and the position's fraction applied around drawPicture.
    template <typename DrawPicture> void drawDecorated(float opacity, const DrawPicture& drawPicture) const;

    CoreUtils::BasicVector<2, int> m_position;
    CoreUtils::BasicVector<2, float> m_scale;
    Bitmap* m_bitmap;
    float m_angle;
    CoreUtils::BasicVector<2, int> m_hotSpot;
    bool m_flipX;
    bool m_flipY;
    bool m_isShared;
    /// What a position set with setPositionF lies beyond m_position, each within half a point.
    CoreUtils::BasicVector<2, float> m_positionFraction;
    CoreUtils::BasicVector<4, unsigned char> m_tint;
};
