/*
 * Owns a pixel block allocated at construction and at most one texture, created by either copy
 * method. CopyFromMemory goes through the block, while copyFromImage leaves it untouched and so
 * also works after freeBuffer.
 */
#include "ID2D1Bitmap.h"

#include <cstring>

#include "Image.h"
#include "TextureReal.h"
#include "Utils.h"

ID2D1Bitmap::ID2D1Bitmap(const D2D1_SIZE_U& size, bool useMipmap)
    : m_buffer(new unsigned char[static_cast<size_t>(size.width) * size.height * 4]), m_width(size.width),
      m_height(size.height), m_texture(nullptr), m_useMipmap(useMipmap) {}

ID2D1Bitmap::~ID2D1Bitmap() {
    delete m_texture;
    delete[] m_buffer;
}

void ID2D1Bitmap::CopyFromMemory(const unsigned char* pixels) {
    Utils::assertion(m_buffer != nullptr && m_texture == nullptr);
    // The source must hold width * height * 4 bytes, rows tightly packed.
    std::memcpy(m_buffer, pixels, static_cast<size_t>(m_width) * m_height * 4);
    m_texture = new TextureReal(static_cast<int>(m_width), static_cast<int>(m_height), m_buffer, true, true,
                                false, m_useMipmap);
}

void ID2D1Bitmap::copyFromImage(const Image* image) {
    // A second upload would leak the first texture.
    Utils::assertion(m_texture == nullptr);
    m_texture = new TextureReal(*image, nullptr, true, m_useMipmap);
}

void ID2D1Bitmap::freeBuffer() {
    delete[] m_buffer;
    // The null makes hasBuffer false and a repeated delete harmless.
    m_buffer = nullptr;
}

void ID2D1Bitmap::setAsCurrentTexture() const {
    // One of the copy methods must have run first.
    m_texture->setAsCurrentTexture();
}
