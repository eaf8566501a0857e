/*
 * Turns pixels from memory or an image file into an OpenGL texture and keeps its name and sampling
 * state. The constructors all end in the createTexture() overload that takes raw pixels, which
 * uploads them and fills TextureRealData. After that setSampling() can change filters and
 * wrapping, and setAsCurrentTexture() binds the texture for drawing, telling the 3D scene which
 * picture it is. A current OpenGL context is needed from construction through destruction.
 */
#include "TextureReal.h"

#include <cstring>
#include <memory>
#include <sstream>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include "Engine.h"
#include "FileUtil.h"
#include "Image.h"
#include "Scene3D.h"
#include "Utils.h"

struct TextureRealData {
    unsigned int m_textureId = 0;
    bool m_containsTransparency = false;
    // The sampling in force, which can differ from the one asked for: mipmaps is false here when
    // they could not be built.
    TextureSampling m_sampling;
    // Whether the smaller levels exist in the driver, not whether they are used. It stays true
    // when sampling turns mipmaps off, so turning them on again only changes a filter.
    bool m_hasMipmaps = false;
};

namespace {

// Works on whatever texture is bound to GL_TEXTURE_2D. The caller must clear s.mipmaps when the
// levels are missing, because a mipmap filter makes such a texture incomplete.
void applySamplingToBound(const TextureSampling& s) {
    const GLint wrap = s.clampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    GLint minFilter = s.nearest ? GL_NEAREST : GL_LINEAR;
    if (s.mipmaps) {
        minFilter = s.nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    // Magnification reads level 0 only, so OpenGL has no mipmap filters for it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.nearest ? GL_NEAREST : GL_LINEAR);
}

} // namespace

TextureReal::TextureReal(const Image& image, const CoreUtils::BasicVector<4, float>* factor, bool clampToEdge,
                         bool useMipmap)
    : m_private(new TextureRealData),
      m_textureFilepath(factor ? "<not a file (standard)>" : "<not a file (modified)>") {
    // If createTexture() throws, the destructor does not run for the half-built object, so the
    // guard frees the data. After success release() hands it back to m_private.
    std::unique_ptr<TextureRealData> guard(m_private);
    createTexture(image, factor, clampToEdge, useMipmap);
    guard.release();
}

TextureReal::TextureReal(const char* fileName, const CoreUtils::BasicVector<4, float>* factor,
                         bool clampToEdge, bool useMipmap)
    : m_private(new TextureRealData), m_textureFilepath(fileName) {
    std::unique_ptr<TextureRealData> guard(m_private);
    // The image is needed only until the upload, as OpenGL keeps its own copy of the pixels.
    Image image(fileName, false);
    createTexture(image, factor, clampToEdge, useMipmap);
    guard.release();
}

TextureReal::TextureReal(int width, int height, const unsigned char* pixels, bool hasAlpha,
                         bool containsTransparency, bool clampToEdge, bool useMipmap)
    : m_private(new TextureRealData) {
    std::unique_ptr<TextureRealData> guard(m_private);
    createTexture(width, height, pixels, hasAlpha, containsTransparency, clampToEdge, useMipmap);
    guard.release();
}

TextureReal::~TextureReal() {
    glDeleteTextures(1, &m_private->m_textureId);
    delete m_private;
}

void TextureReal::createTexture(const Image& image, const CoreUtils::BasicVector<4, float>* factor,
                                bool clampToEdge, bool useMipmap) {
    if (factor) {
        // The factor is applied to a copy, leaving the caller's image unchanged. The copy must
        // outlive the nested call, which reads its pixels.
        const Image tinted(image, *factor);
        createTexture(tinted.getWidth(), tinted.getHeight(), tinted.getDataPixels(), tinted.getIsAlpha(),
                      tinted.containsTransparency(), clampToEdge, useMipmap);
    } else {
        createTexture(image.getWidth(), image.getHeight(), image.getDataPixels(), image.getIsAlpha(),
                      image.containsTransparency(), clampToEdge, useMipmap);
    }
}

void TextureReal::createTexture(int width, int height, const unsigned char* pixels, bool hasAlpha,
                                bool containsTransparency, bool clampToEdge, bool useMipmap) {
    // Drivers older than 2.0 may lack non-power-of-two textures; GLU's mipmap builder rescales.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // glGetString() returns null when no context is current, so this catches a texture created too
    // early.
    Utils::assertion(version != nullptr);
    if (std::strcmp(version, "2.0") < 0) {
        Utils::print("Force use mipmap\n");
        useMipmap = true;
    }
    Utils::assertion(pixels != nullptr);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const GLint wrap = clampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // This has to be set even without mipmaps: OpenGL's default minifying filter expects them, and
    // a texture with level 0 alone would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, useMipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Serves both as the driver's storage format and as the layout of the pixels: 4 bytes each
    // with alpha, 3 without.
    const GLenum format = hasAlpha ? GL_RGBA : GL_RGB;
    if (useMipmap) {
        const GLint result =
            gluBuild2DMipmaps(GL_TEXTURE_2D, format, width, height, format, GL_UNSIGNED_BYTE, pixels);
        if (result != 0) {
            glDeleteTextures(1, &name);
            std::ostringstream message;
            message << "gluBuild2DMipmaps:" << reinterpret_cast<const char*>(gluErrorString(result));
            Utils::dieErrorMessageToUser(message.str());
        }
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
    // The name is recorded only once the upload is through; the failure branch above has already
    // deleted it. The texture is left bound.
    m_private->m_textureId = name;
    m_private->m_containsTransparency = containsTransparency;
    // useMipmap may have been forced on above, so this records what was really applied rather than
    // the argument.
    m_private->m_sampling = TextureSampling{false, useMipmap, clampToEdge};
    m_private->m_hasMipmaps = useMipmap;
}

void TextureReal::setSampling(const TextureSampling& sampling) {
    // Parameters can only be changed on the bound texture, so the current binding is remembered
    // here and put back at the end, sparing callers from binding theirs again.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, m_private->m_textureId);
    if (sampling.mipmaps && !m_private->m_hasMipmaps) {
        // Looked up at run time, like the buffer entry points: the 2D-only engine never loads GLEW.
        static const auto generate = reinterpret_cast<PFNGLGENERATEMIPMAPPROC>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glGenerateMipmap")));
        if (generate != nullptr) {
            generate(GL_TEXTURE_2D);
            m_private->m_hasMipmaps = true;
        }
    }
    TextureSampling applied = sampling;
    // If mipmaps are asked for but glGenerateMipmap was not found, this becomes false: the filter
    // falls back to GL_LINEAR or GL_NEAREST, and getSampling() reports no mipmaps.
    applied.mipmaps = sampling.mipmaps && m_private->m_hasMipmaps;
    applySamplingToBound(applied);
    m_private->m_sampling = applied;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

const TextureSampling& TextureReal::getSampling() const {
    return m_private->m_sampling;
}

void TextureReal::setAsCurrentTexture() const {
    // The 3D scene may give the shader a number of its own for this picture.
    Engine* const engine = Engine::instance();
    // Without an engine or a 3D scene there is nobody to tell, and the texture is just bound. The
    // scene looks the picture up by file name without its directory.
    if (engine != nullptr && engine->getScene3DMgr() != nullptr) {
        engine->getScene3DMgr()->useUserDefinedTextureIdIfAvailable(FileUtil::basename(m_textureFilepath));
    }
    // Unlike setSampling(), this leaves the texture bound, since later drawing depends on it.
    glBindTexture(GL_TEXTURE_2D, m_private->m_textureId);
}

bool TextureReal::containsTransparency() const {
    return m_private->m_containsTransparency;
}

unsigned int TextureReal::getTextureId() const {
    return m_private->m_textureId;
}
