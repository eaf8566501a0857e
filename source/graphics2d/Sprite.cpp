/*
 * Places a bitmap on the 2D screen and draws it with scale, rotation, flips, tint and a position
 * finer than whole points. Sprites built from a file name find their bitmap in a static registry
 * and count their use of it, and the destructor gives that use back; sprites built from an Image
 * keep a bitmap outside the registry. Both drawing methods pass their bitmap call to
 * drawDecorated, which sets up shift and colour before it and undoes them afterwards.
 */
#include "Sprite.h"

#include "Bitmap.h"
#include "CoreUtils.h"
#include "OpenGLDraw.h"

#include <algorithm>
#include <climits>
#include <cmath>

using CoreUtils::BasicVector;

// Keyed by the file name exactly as passed, so two spellings of one path give two bitmaps.
std::map<std::string, Bitmap*> Sprite::m_database;
std::map<Bitmap*, int> Sprite::m_counter;

Sprite::Sprite(const char* fileName)
    : m_position(0, 0), m_scale(1.0f, 1.0f), m_bitmap(nullptr), m_angle(0.0f), m_hotSpot(0, 0),
      m_flipX(false), m_flipY(false), m_isShared(true), m_tint(CoreUtils::colorWhite) {
    const auto found = m_database.find(fileName);
    if (found != m_database.end()) {
        m_bitmap = found->second;
        ++m_counter[m_bitmap];
        return;
    }
    // The bitmap is built before either map is touched, so a constructor that throws leaves no
    // entry behind.
    m_bitmap = new Bitmap(fileName);
    m_database[fileName] = m_bitmap;
    m_counter[m_bitmap] = 1;
}

Sprite::Sprite(const Image& image)
    : m_position(0, 0), m_scale(1.0f, 1.0f), m_bitmap(new Bitmap(image, false)), m_angle(0.0f),
      m_hotSpot(0, 0), m_flipX(false), m_flipY(false), m_isShared(false), m_tint(CoreUtils::colorWhite) {}

Sprite::~Sprite() {
    if (!m_isShared) {
        delete m_bitmap;
        return;
    }
    // Other sprites still use the bitmap while the count is above zero.
    if (--m_counter[m_bitmap] != 0)
        return;
    m_counter.erase(m_bitmap);
    // The registry is keyed by name and the sprite keeps only the pointer, hence the search by
    // value. The loop must end at the erase, which invalidates the iterator.
    for (auto entry = m_database.begin(); entry != m_database.end(); ++entry) {
        if (entry->second == m_bitmap) {
            delete m_bitmap;
            m_database.erase(entry);
            return;
        }
    }
}

BasicVector<2, int> Sprite::getOriginalSize() const {
    return m_bitmap->size();
}

// The cast drops the fraction: a picture 15 wide at scale 0.5 gives 7.
BasicVector<2, int> Sprite::getScaledSize() const {
    const BasicVector<2, int> size = m_bitmap->size();
    return BasicVector<2, int>(static_cast<int>(static_cast<float>(size.x()) * m_scale.x()),
                               static_cast<int>(static_cast<float>(size.y()) * m_scale.y()));
}

// Uses the scale of this moment; a later setScale leaves the hot spot where it was, so set the
// scale first.
void Sprite::setHotSpotPointCenter() {
    m_hotSpot = getScaledSize() * 0.5f;
}

// The smaller ratio wins: a 200x100 picture in 100x100 gives a = 0.5 and b = 1, so the scale is
// 0.5 and the result 100x50. Small pictures are enlarged too. Ratios come from the original size,
// so repeated calls do not compound.
void Sprite::setSizeDelimiters(const BasicVector<2, int>& maxSize) {
    const BasicVector<2, int> size = m_bitmap->size();
    const float a = static_cast<float>(maxSize.width()) / static_cast<float>(size.width());
    const float b = static_cast<float>(maxSize.height()) / static_cast<float>(size.height());
    m_scale = a > b ? BasicVector<2, float>(b, b) : BasicVector<2, float>(a, a);
}

namespace {

// The nearest whole point, and what the coordinate lies beyond it.
int nearestPoint(float coordinate, float& fraction) {
    if (!std::isfinite(coordinate)) {
        fraction = 0.0f;
        return 0;
    }
    // Double holds every int exactly, and the clamp keeps the cast below within range, where it is
    // defined. 2.7 gives point 3 and fraction -0.3; 2.5 rounds away from zero to 3 with -0.5.
    const double nearest =
        std::clamp(std::round(static_cast<double>(coordinate)), double(INT_MIN), double(INT_MAX));
    fraction = static_cast<float>(static_cast<double>(coordinate) - nearest);
    return static_cast<int>(nearest);
}

} // namespace

void Sprite::setPositionF(const BasicVector<2, float>& pos) {
    float fx = 0.0f, fy = 0.0f;
    m_position = BasicVector<2, int>(nearestPoint(pos.x(), fx), nearestPoint(pos.y(), fy));
    m_positionFraction = BasicVector<2, float>(fx, fy);
}

BasicVector<2, float> Sprite::getPositionF() const {
    return BasicVector<2, float>(static_cast<float>(m_position.x()) + m_positionFraction.x(),
                                 static_cast<float>(m_position.y()) + m_positionFraction.y());
}

template <typename DrawPicture>
void Sprite::drawDecorated(float opacity, const DrawPicture& drawPicture) const {
    // The same flag guards push and pop, so the two stay paired.
    const bool shifted = m_positionFraction.x() != 0.0f || m_positionFraction.y() != 0.0f;
    if (shifted)
        OpenGLDraw::pushShift(m_positionFraction.x(), m_positionFraction.y());
    if (m_tint == CoreUtils::colorWhite) {
        drawPicture(opacity);
    } else {
        // The bitmap leaves the current colour alone at opacity 1, and it multiplies the texture.
        const float alpha = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) * m_tint.a() : 0.0f;
        // Opacity is folded into the tint's alpha, so the picture itself is drawn at 1: opacity
        // 0.5 with tint alpha 128 gives 64. An opacity that is not finite gives alpha 0.
        OpenGLDraw::setColor(BasicVector<4, unsigned char>(m_tint.r(), m_tint.g(), m_tint.b(),
                                                           static_cast<unsigned char>(alpha)));
        drawPicture(1.0f);
        OpenGLDraw::resetColor();
    }
    if (shifted)
        OpenGLDraw::popShift();
}

void Sprite::draw(float opacity) const {
    // The plain path subtracts the hot spot itself and passes the scale; the rotated path hands
    // over the hot spot and the size already scaled.
    drawDecorated(opacity, [this](float o) {
        // A NaN angle is not 0 either, so it takes the rotated path.
        if (!(m_angle == 0.0f) || m_flipX || m_flipY)
            m_bitmap->drawRotated(m_position, getScaledSize(), m_angle, m_hotSpot, m_flipX, m_flipY, o);
        else
            m_bitmap->draw(m_position - m_hotSpot, o, m_scale);
    });
}

void Sprite::drawFragment(const BasicVector<2, int>& topLeft, const BasicVector<2, int>& bottomRight,
                          const BasicVector<2, int>& drawSize, float opacity) const {
    const BasicVector<2, int> size = m_bitmap->size();
    // Floats, so that the corner divisions below give fractions of the picture: pixel 32 of 64
    // becomes 0.5.
    const float width = static_cast<float>(size.width());
    const float height = static_cast<float>(size.height());
    drawDecorated(opacity, [&](float o) {
        m_bitmap->drawFragment(m_position, topLeft.x() / width, topLeft.y() / height, bottomRight.x() / width,
                               bottomRight.y() / height, drawSize.width(), drawSize.height(), o);
    });
}

// Angle, flips and the position's fraction play no part. With a box from 0 to 10, another starting
// at 10 misses and one starting at 9 hits.
bool Sprite::isColliding(const Sprite& other) const {
    const BasicVector<2, int> aTopLeft = m_position - m_hotSpot;
    const BasicVector<2, int> aBottomRight = aTopLeft + getScaledSize();
    const BasicVector<2, int> bTopLeft = other.m_position - other.m_hotSpot;
    const BasicVector<2, int> bBottomRight = bTopLeft + other.getScaledSize();
    if (bTopLeft.y() >= aBottomRight.y() || bBottomRight.y() <= aTopLeft.y() ||
        bTopLeft.x() >= aBottomRight.x() || bBottomRight.x() <= aTopLeft.x())
        return false;
    return true;
}
