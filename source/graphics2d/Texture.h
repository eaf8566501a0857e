#pragma once

#include <map>
#include <string>

#include "BasicVector.h"
#include "TextureSampling.h"

class TextureReal;

/// The texture handle the engine holds. A shared handle borrows its texture from a process-wide
/// registry keyed by file name (and tint) or colour, so a picture is decoded and uploaded once however
/// many handles use it; an unshared handle owns its texture.
class Texture {
public:
    Texture(const char* fileName, const CoreUtils::BasicVector<4, float>* factor, bool shared);
    /// The same with a sampling of its own; shared textures of one file with different samplings
    /// are different registry entries (the default sampling keeps the plain key).
    Texture(const char* fileName, const CoreUtils::BasicVector<4, float>* factor, bool shared,
            const TextureSampling& sampling);
    Texture(const CoreUtils::BasicVector<4, unsigned char>& colour, bool shared);
    ~Texture();

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    void setAsCurrentTexture() const;
    bool containsTransparency() const;
    const TextureReal* getTextureReal() const { return m_textureReal; }

    /// Registry look-up, loading on first use; each call is one use to release with unGetTexture.
    static TextureReal* getTexture(const char* fileName, const CoreUtils::BasicVector<4, float>* factor);
    static TextureReal* getTexture(const char* fileName, const CoreUtils::BasicVector<4, float>* factor,
                                   const TextureSampling& sampling);
    static TextureReal* getTexture(const CoreUtils::BasicVector<4, unsigned char>& colour);
    /// Releases one use; the last use deletes the texture. A texture the registry does not hold only
    /// loses a count.
    static void unGetTexture(TextureReal* texture);

    static std::string registryKey(const char* fileName, const CoreUtils::BasicVector<4, float>* factor);
    /// The plain key, followed by "/ SAMPLING: " and the sampling's text when it is not the default.
    static std::string registryKey(const char* fileName, const CoreUtils::BasicVector<4, float>* factor,
                                   const TextureSampling& sampling);
    static std::string registryKey(const CoreUtils::BasicVector<4, unsigned char>& colour);

    static std::map<std::string, TextureReal*> m_database;
    static std::map<TextureReal*, int> m_counter;

private:
    bool m_isShared;
    TextureReal* m_textureReal;
};
