/*
 * Turns PNG files, PNG bytes or ready images into a texture and draws it whole, in part or turned.
 * The constructors all end in initFromImage, which records the size and hands the pixels to an
 * ID2D1Bitmap that this object then owns and deletes. Each drawing method runs the same three
 * steps: beginDraw sets the tint if needed and binds the texture, one OpenGLDraw call draws the
 * quad, and endDraw takes the tint off again.
 */
#include "Bitmap.h"

#include <cmath>
#include <memory>
#include <sstream>

#include "ID2D1Bitmap.h"
#include "Image.h"
#include "OpenGLDraw.h"
#include "Utils.h"

using CoreUtils::BasicVector;

namespace {

// Tied to a scope so that the indentation is undone even when loading throws part way.
struct IndentScope {
    IndentScope() { Utils::indentLog(); }
    ~IndentScope() { Utils::unindentLog(); }
};

// Low 8 bits of opacity x 255 truncated toward zero; values no int can hold give 0.
unsigned char opacityAlpha(float opacity) {
    const float product = opacity * 255.0f;
    if (!std::isfinite(product))
        return 0;
    // The remainder by 2^32 keeps the cast in range and leaves the low byte as it was, 2^32 being
    // a multiple of 256. Opacity 0.5 gives 127.5 and so 127; 1.5 gives 382, which wraps to 126 and
    // is not capped at 255.
    const double truncated = std::fmod(std::trunc(static_cast<double>(product)), 4294967296.0);
    return static_cast<unsigned char>(static_cast<long long>(truncated) & 0xFF);
}

// Drops the fraction: a side of 15 at scale 0.5 becomes 7.
int truncatedProduct(int size, float scale) {
    return static_cast<int>(static_cast<float>(size) * scale);
}

} // namespace

Bitmap::Bitmap(const char* fileName)
    : m_bitmap(nullptr), m_isAlpha(true), m_size(-1, -1), m_fileName(fileName) {
    std::ostringstream line;
    line << "Loading bitmap: " << fileName << "\n";
    Utils::print(line.str());
    IndentScope deeper;
    const Image image(fileName, false);
    initFromImage(image, false);
}

Bitmap::Bitmap(unsigned char* buffer, unsigned int size)
    : m_bitmap(nullptr), m_isAlpha(true), m_size(-1, -1) {
    std::ostringstream line;
    line << "Loading bitmap from buffer (" << size << " bytes)\n";
    Utils::print(line.str());
    IndentScope deeper;
    const Image image(buffer, size);
    initFromImage(image, false);
}

Bitmap::Bitmap(const Image& image, bool useMipmap) : m_bitmap(nullptr), m_isAlpha(true), m_size(-1, -1) {
    Utils::print("Loading bitmap from image\n");
    IndentScope deeper;
    initFromImage(image, useMipmap);
}

Bitmap::~Bitmap() {
    if (m_fileName.empty()) {
        Utils::print("Unloading bitmap\n");
    } else {
        std::ostringstream line;
        line << "Unloading bitmap: " << m_fileName << "\n";
        Utils::print(line.str());
    }
    // Indented only after the message, so that the message stands at the outer level.
    IndentScope deeper;
    delete m_bitmap;
}

void Bitmap::initFromImage(const Image& image, bool useMipmap) {
    m_isAlpha = image.getIsAlpha();
    m_size = image.size();
    D2D1_SIZE_U size;
    size.width = static_cast<uint32_t>(image.getWidth());
    size.height = static_cast<uint32_t>(image.getHeight());
    // Held by a smart pointer until the upload is done: if a step throws inside a constructor,
    // ~Bitmap does not run and could not delete it.
    std::unique_ptr<ID2D1Bitmap> holder(new ID2D1Bitmap(size, useMipmap));
    holder->copyFromImage(&image);
    holder->freeBuffer();
    m_bitmap = holder.release();
}

bool Bitmap::beginDraw(float opacity) const {
    // NaN is not 1 either, so it takes the tinted path too.
    const bool colourSet = !(opacity == 1.0f);
    if (colourSet)
        OpenGLDraw::setColor(BasicVector<4, unsigned char>(255, 255, 255, opacityAlpha(opacity)));
    m_bitmap->setAsCurrentTexture();
    return colourSet;
}

// Needs the value beginDraw returned for the same draw; at opacity 1 no colour was set, so none is
// reset.
void Bitmap::endDraw(bool colourSet) const {
    if (colourSet)
        OpenGLDraw::resetColor();
}

void Bitmap::draw(const BasicVector<2, int>& pos, float opacity, const BasicVector<2, float>& scale) const {
    const bool colourSet = beginDraw(opacity);
    OpenGLDraw::drawTexture(pos.x(), pos.y(), truncatedProduct(m_size.x(), scale.x()),
                            truncatedProduct(m_size.y(), scale.y()));
    endDraw(colourSet);
}

void Bitmap::drawFragment(const BasicVector<2, int>& pos, float texLeft, float texTop, float texRight,
                          float texBottom, int width, int height, float opacity) const {
    const bool colourSet = beginDraw(opacity);
    OpenGLDraw::drawFragmentOfTexture(pos.x(), pos.y(), texLeft, texTop, texRight, texBottom, width, height);
    endDraw(colourSet);
}

void Bitmap::drawRotated(const BasicVector<2, int>& pos, const BasicVector<2, int>& size, float angle,
                         const BasicVector<2, int>& hotSpot, bool flipX, bool flipY, float opacity) const {
    const bool colourSet = beginDraw(opacity);
    OpenGLDraw::drawTextureRotated(pos.x(), pos.y(), size.x(), size.y(), angle, hotSpot.x(), hotSpot.y(),
                                   flipX, flipY);
    endDraw(colourSet);
}

// Takes no position, size or angle, since the box's corners already contain them; calculate must
// have filled the box first.
void Bitmap::drawRotated(const BoundingBoxes::AdvancedBox& box, bool flipX, bool flipY, float opacity) const {
    const bool colourSet = beginDraw(opacity);
    OpenGLDraw::drawTextureRotated(box, flipX, flipY);
    endDraw(colourSet);
}
