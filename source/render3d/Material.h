#pragma once

#include "BasicVector.h"
#include "TextureSampling.h"

#include <cstdint>
#include <string>

class Texture;

/// What a 3D surface is drawn with: a shared texture and, optionally, a darker copy of it for
/// surfaces in shadow. The vertex buffers keep only a pointer, so a material must outlive them.
class Material {
public:
    /// No texture yet: call loadTextureFromMaterialColor (the colour starts as (0, 0, 0.8, 1)).
    Material();
    Material(std::string const& textureFile, bool withShadow);
    /// With a sampling of its own for both textures (nearest filtering for block art, say).
    Material(std::string const& textureFile, bool withShadow, TextureSampling const& sampling);
    ~Material();
    Material(Material const&) = delete;
    Material& operator=(Material const&) = delete;

    /// Each loading operation is meant for a material that holds no texture yet.
    void loadTexture(std::string const& file, float f1, float f2, float f3, bool withShadow);
    void loadTextureFromMaterialColor(bool withShadow);
    /// The colour loadTextureFromMaterialColor uses, set before it.
    void setColor(CoreUtils::BasicVector<4, float> const& color) { m_color = color; }

    bool containsTransparency() const;
    void setAsCurrentMaterial(bool shadowed) const;
    std::string const& getName() const { return m_name; }
    /// Unique among the living materials; quad groups key on it.
    std::uintptr_t getMaterialId() const { return reinterpret_cast<std::uintptr_t>(this); }

    /// Colour factors applied to shadowed textures made from now on.
    static CoreUtils::BasicVector<4, float> const& getShadowedColorAsFloats() { return s_shadowedColor; }
    static CoreUtils::BasicVector<4, unsigned char> getShadowedColor();
    static void setShadowedColor(CoreUtils::BasicVector<4, unsigned char> const& c);

private:
    CoreUtils::BasicVector<4, float> m_color{0.0f, 0.0f, 0.8f, 1.0f};
    Texture* m_texture = nullptr;
    Texture* m_shadowedTexture = nullptr;
    CoreUtils::BasicVector<3, float> m_colorFactors{1.0f, 1.0f, 1.0f};
    std::string m_name;
    TextureSampling m_sampling;

    static CoreUtils::BasicVector<4, float> s_shadowedColor;
};
