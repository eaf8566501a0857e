#pragma once

#include <string>

/// How a texture is read between and beyond its pixels. The default is what every texture of the
/// engine gets unless asked otherwise: linear filtering with mipmaps, repeated beyond 0..1.
/// Block art of a few pixels wants nearest filtering, so its pixels stay sharp squares.
struct TextureSampling {
    bool nearest = false;
    bool mipmaps = true;
    bool clampToEdge = false;

    bool operator==(TextureSampling const& o) const {
        return nearest == o.nearest && mipmaps == o.mipmaps && clampToEdge == o.clampToEdge;
    }
    bool operator!=(TextureSampling const& o) const { return !(*this == o); }
    bool isDefault() const { return *this == TextureSampling(); }
    /// "nearest,mipmaps,clamp"-style text, for registry keys and logs.
    std::string toStr() const {
        return std::string(nearest ? "nearest" : "linear") + (mipmaps ? ",mipmaps" : ",no mipmaps") +
               (clampToEdge ? ",clamp" : ",repeat");
    }

    static TextureSampling pixelArt() { return TextureSampling{true, false, false}; }
};
