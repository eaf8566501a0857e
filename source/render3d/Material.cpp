/*
 * Owns the plain texture of a surface and, if wanted, a darkened twin, makes them from a picture
 * file or from one colour, and makes one of the two current for drawing. The darkening factors are
 * shared by all materials and applied when a shadowed texture is made, so they have to be set
 * before loading. Log lines written during loading and unloading are indented under the material's
 * own line, so each indentLog needs its unindentLog.
 */
#include "Material.h"

#include "Texture.h"
#include "Utils.h"

#include <sstream>

// The default halves red, green and blue but keeps alpha, so a shadowed copy is as transparent as
// the plain one.
CoreUtils::BasicVector<4, float> Material::s_shadowedColor(0.5f, 0.5f, 0.5f, 1.0f);

namespace {

// A 0..1 channel as a byte: scaled by 255 and truncated through a 16-bit integer, whose low
// byte is the channel.
unsigned char toChannel(float value) {
    // 0.5 becomes 127.5 and then 127; 1.0 becomes 255. A value above 1 wraps instead of
    // saturating: 2.0 becomes 510, whose low byte is 254.
    return static_cast<unsigned char>(static_cast<short>(value * 255.0f));
}

} // namespace

Material::Material() {}

Material::Material(std::string const& textureFile, bool withShadow) : m_color(1.0f, 1.0f, 1.0f, 1.0f) {
    loadTexture(textureFile, 1.0f, 1.0f, 1.0f, withShadow);
}

// The sampling has to be stored in the initialiser list, because loadTexture in the body passes it
// on to both textures.
Material::Material(std::string const& textureFile, bool withShadow, TextureSampling const& sampling)
    : m_color(1.0f, 1.0f, 1.0f, 1.0f), m_sampling(sampling) {
    loadTexture(textureFile, 1.0f, 1.0f, 1.0f, withShadow);
}

Material::~Material() {
    std::ostringstream line;
    line << "Unloading material " << m_name << "\n";
    Utils::print(line.str().c_str());
    Utils::indentLog();
    // Either pointer may still be null, for a material never loaded or one without a shadow;
    // deleting null does nothing.
    delete m_texture;
    delete m_shadowedTexture;
    Utils::unindentLog();
}

void Material::loadTexture(std::string const& file, float f1, float f2, float f3, bool withShadow) {
    std::ostringstream line;
    line << "Loading material: " << file << " - " << m_name << "\n";
    Utils::print(line.str().c_str());
    Utils::indentLog();
    try {
        m_texture = new Texture(file.c_str(), nullptr, true, m_sampling);
        if (withShadow) {
            m_shadowedTexture = new Texture(file.c_str(), &s_shadowedColor, true, m_sampling);
        }
    } catch (...) {
        // A picture that cannot be loaded must not leave the log indented or a texture held.
        delete m_texture;
        // Cleared so that the destructor of a material that outlives the failure does not delete
        // the texture again. When a constructor called this, no destructor runs, which is why the
        // texture is released here. The shadowed pointer needs no care: if its constructor threw,
        // it was never assigned.
        m_texture = nullptr;
        Utils::unindentLog();
        throw;
    }
    m_colorFactors = CoreUtils::BasicVector<3, float>(f1, f2, f3);
    Utils::unindentLog();
}

void Material::loadTextureFromMaterialColor(bool withShadow) {
    CoreUtils::BasicVector<4, unsigned char> const c(toChannel(m_color.r()), toChannel(m_color.g()),
                                                     toChannel(m_color.b()), toChannel(m_color.a()));
    std::ostringstream line;
    line << "Loading material " << m_name << " with color: (" << int(c.r()) << "," << int(c.g()) << ","
         << int(c.b()) << "," << int(c.a()) << ")\n";
    Utils::print(line.str().c_str());
    Utils::indentLog();
    m_texture = new Texture(c, true);
    if (withShadow) {
        float const channels[4] = {m_color.r(), m_color.g(), m_color.b(), m_color.a()};
        float const factors[4] = {s_shadowedColor.r(), s_shadowedColor.g(), s_shadowedColor.b(),
                                  s_shadowedColor.a()};
        unsigned char shadowed[4];
        for (int k = 0; k < 4; ++k) {
            float const scaled = channels[k] * 255.0f;
            // Truncated once, after both products: a channel of 0.5 with a factor of 0.5 goes
            // through 127.5 and 63.75 to 63.
            shadowed[k] = static_cast<unsigned char>(static_cast<short>(factors[k] * scaled));
        }
        m_shadowedTexture = new Texture(
            CoreUtils::BasicVector<4, unsigned char>(shadowed[0], shadowed[1], shadowed[2], shadowed[3]),
            true);
    }
    Utils::unindentLog();
}

bool Material::containsTransparency() const {
    return (m_texture != nullptr && m_texture->containsTransparency()) ||
           (m_shadowedTexture != nullptr && m_shadowedTexture->containsTransparency());
}

void Material::setAsCurrentMaterial(bool shadowed) const {
    Utils::assertion(m_texture != nullptr);
    // A material loaded without a shadow has no second texture, so it may only be made current
    // with shadowed false.
    if (shadowed) {
        Utils::assertion(m_shadowedTexture != nullptr);
        m_shadowedTexture->setAsCurrentTexture();
    } else {
        m_texture->setAsCurrentTexture();
    }
}

// The starting factors read back as (127, 127, 127, 255), since toChannel truncates.
CoreUtils::BasicVector<4, unsigned char> Material::getShadowedColor() {
    return CoreUtils::BasicVector<4, unsigned char>(
        toChannel(s_shadowedColor.r()), toChannel(s_shadowedColor.g()), toChannel(s_shadowedColor.b()),
        toChannel(s_shadowedColor.a()));
}

void Material::setShadowedColor(CoreUtils::BasicVector<4, unsigned char> const& c) {
    // The float divisor matters: integer division would turn every channel below 255 into 0.
    s_shadowedColor =
        CoreUtils::BasicVector<4, float>(c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f, c.a() / 255.0f);
}
