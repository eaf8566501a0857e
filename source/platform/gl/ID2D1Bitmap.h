#pragma once

#include <cstdint>

class Image;
class TextureReal;

struct D2D1_SIZE_U {
    uint32_t width;
    uint32_t height;
};

// Holder of one bitmap texture and of the staging pixel block it may be filled from.
class ID2D1Bitmap {
public:
    ID2D1Bitmap(const D2D1_SIZE_U& size, bool useMipmap);
    ~ID2D1Bitmap();

    ID2D1Bitmap(const ID2D1Bitmap&) = delete;
    ID2D1Bitmap& operator=(const ID2D1Bitmap&) = delete;

    // Fills the staging block and uploads it; only valid on a fresh holder (block present, no texture).
    void CopyFromMemory(const unsigned char* pixels);
    // Uploads the image directly, with clamped edges.
    void copyFromImage(const Image* image);
    void freeBuffer();
    void setAsCurrentTexture() const;

    const TextureReal* getTexture() const { return m_texture; }
    bool hasBuffer() const { return m_buffer != nullptr; }

private:
    unsigned char* m_buffer;
    uint32_t m_width;
    uint32_t m_height;
    TextureReal* m_texture;
    bool m_useMipmap;
};
