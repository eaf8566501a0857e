#pragma once

#include <string>

#include "BasicVector.h"
#include "TextureSampling.h"

class Image;
struct TextureRealData;

// One texture object in the graphics driver. The driver's types stay behind TextureRealData so
// that code outside the platform layer never sees a GL header.
class TextureReal {
public:
    // Label "<not a file (standard)>" with a factor, "<not a file (modified)>" without; the image
    // stays the caller's.
    TextureReal(const Image& image, const CoreUtils::BasicVector<4, float>* factor, bool clampToEdge,
                bool useMipmap);
    // Loads the PNG from the working directory.
    TextureReal(const char* fileName, const CoreUtils::BasicVector<4, float>* factor, bool clampToEdge,
                bool useMipmap);
    TextureReal(int width, int height, const unsigned char* pixels, bool hasAlpha, bool containsTransparency,
                bool clampToEdge, bool useMipmap);
    ~TextureReal();

    TextureReal(const TextureReal&) = delete;
    TextureReal& operator=(const TextureReal&) = delete;

    void createTexture(const Image& image, const CoreUtils::BasicVector<4, float>* factor, bool clampToEdge,
                       bool useMipmap);
    void createTexture(int width, int height, const unsigned char* pixels, bool hasAlpha,
                       bool containsTransparency, bool clampToEdge, bool useMipmap);

    /// Changes filtering and wrapping; asking for mipmaps on a texture made without them builds
    /// them from level 0. The texture bound before stays bound.
    void setSampling(const TextureSampling& sampling);
    const TextureSampling& getSampling() const;

    void setAsCurrentTexture() const;
    bool containsTransparency() const;
    const std::string& getTextureFilepath() const { return m_textureFilepath; }
    // The driver's texture name, for code that reads the texture back.
    unsigned int getTextureId() const;

private:
    TextureRealData* m_private;
    std::string m_textureFilepath;
};
