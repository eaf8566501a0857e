/*
 * Hands out textures loaded from files or filled with one colour, either shared through a static
 * registry or owned by a single handle. Shared requests build a text key, look it up, and on a
 * miss load the texture and store it with a count of 1. The destructor returns a shared use
 * through unGetTexture, or deletes the texture outright when it is unshared. Loads and unloads are
 * logged.
 */
#include "Texture.h"

#include <memory>
#include <sstream>

#include "Image.h"
#include "TextureReal.h"
#include "Utils.h"

using CoreUtils::BasicVector;

std::map<std::string, TextureReal*> Texture::m_database;
// Uses per registered texture. Unshared textures are not entered here, so their handles must not
// go through unGetTexture.
std::map<TextureReal*, int> Texture::m_counter;

namespace {

// Keeps the log indentation balanced when loading throws.
struct IndentScope {
    // Construction and destruction form a pair, so a scope must enclose just the work whose log
    // lines belong one level deeper.
    IndentScope() { Utils::indentLog(); }
    ~IndentScope() { Utils::unindentLog(); }
};

void logLine(const std::ostringstream& line) {
    Utils::print(line.str());
}

std::string colourText(const BasicVector<4, unsigned char>& colour) {
    std::ostringstream text;
    // Without the casts the stream would write the components as characters, not numbers.
    text << "(" << int(colour.r()) << "," << int(colour.g()) << "," << int(colour.b()) << ","
         << int(colour.a()) << ")";
    return text.str();
}

// A colour becomes a 16x16 image of that single colour, so it can be used wherever a file's
// texture can.
TextureReal* newColourTexture(const BasicVector<4, unsigned char>& colour) {
    const Image image(BasicVector<2, int>(16, 16), colour);
    return new TextureReal(image, nullptr, false, true);
}

// Uploaded with the engine's usual settings, then given its own sampling if it has one; without
// mipmaps asked for, none are built.
TextureReal* newFileTexture(const char* fileName, const BasicVector<4, float>* factor,
                            const TextureSampling& sampling) {
    auto* texture = new TextureReal(fileName, factor, sampling.clampToEdge, sampling.mipmaps);
    // Clamping and mipmaps already went in through the constructor; only nearest filtering needs
    // the extra call.
    if (sampling.nearest) {
        texture->setSampling(sampling);
    }
    return texture;
}

} // namespace

Texture::Texture(const char* fileName, const BasicVector<4, float>* factor, bool shared)
    : Texture(fileName, factor, shared, TextureSampling()) {}

Texture::Texture(const char* fileName, const BasicVector<4, float>* factor, bool shared,
                 const TextureSampling& sampling)
    : m_isShared(shared) {
    if (shared) {
        m_textureReal = getTexture(fileName, factor, sampling);
        return;
    }
    std::ostringstream line;
    line << "Loading texture: " << fileName;
    if (factor)
        line << "(" << *factor;
    line << ") (unshared)\n";
    logLine(line);
    // Declared after the line above is logged, so that line stays at the outer level and whatever
    // the load prints is indented until the constructor returns.
    IndentScope deeper;
    m_textureReal = newFileTexture(fileName, factor, sampling);
}

Texture::Texture(const BasicVector<4, unsigned char>& colour, bool shared) : m_isShared(shared) {
    if (shared) {
        m_textureReal = getTexture(colour);
        return;
    }
    std::ostringstream line;
    line << "Loading texture (unshared) with color: " << colourText(colour) << "\n";
    logLine(line);
    IndentScope deeper;
    m_textureReal = newColourTexture(colour);
}

// The flag fixed at construction decides the route: a shared texture may have other users, an
// unshared one has none to ask.
Texture::~Texture() {
    if (m_isShared) {
        unGetTexture(m_textureReal);
        return;
    }
    std::ostringstream line;
    line << "Unloading texture: " << m_textureReal->getTextureFilepath() << "(unshared)\n";
    logLine(line);
    delete m_textureReal;
}

void Texture::setAsCurrentTexture() const {
    m_textureReal->setAsCurrentTexture();
}

bool Texture::containsTransparency() const {
    return m_textureReal->containsTransparency();
}

// A null factor gives the bare file name. The factor's text is part of the key, so one file with
// two factors makes two entries.
std::string Texture::registryKey(const char* fileName, const BasicVector<4, float>* factor) {
    std::string key(fileName);
    if (factor)
        key += "/ MODIFIED COLOR: " + factor->toStr();
    return key;
}

std::string Texture::registryKey(const BasicVector<4, unsigned char>& colour) {
    // Raw component bytes, not decimal text: a zero component is a zero character in the key.
    std::string key("2;");
    // The key is 9 characters long whatever the colour, and std::string carries zero characters,
    // so colours that differ in one component get different keys. Reading it through c_str() would
    // cut it at the first zero.
    key += static_cast<char>(colour.r());
    key += ',';
    key += static_cast<char>(colour.g());
    key += ',';
    key += static_cast<char>(colour.b());
    key += ',';
    key += static_cast<char>(colour.a());
    return key;
}

std::string Texture::registryKey(const char* fileName, const BasicVector<4, float>* factor,
                                 const TextureSampling& sampling) {
    std::string key = registryKey(fileName, factor);
    // A file "a.png" with the pixelArt sampling and no factor gives "a.png/ SAMPLING: nearest,no
    // mipmaps,repeat".
    if (!sampling.isDefault())
        key += "/ SAMPLING: " + sampling.toStr();
    return key;
}

TextureReal* Texture::getTexture(const char* fileName, const BasicVector<4, float>* factor) {
    return getTexture(fileName, factor, TextureSampling());
}

TextureReal* Texture::getTexture(const char* fileName, const BasicVector<4, float>* factor,
                                 const TextureSampling& sampling) {
    const std::string key = registryKey(fileName, factor, sampling);
    const auto found = m_database.find(key);
    if (found != m_database.end()) {
        // A hit costs one more use, which the caller must give back.
        ++m_counter[found->second];
        return found->second;
    }
    std::ostringstream line;
    line << "Loading texture: " << key << " (shared)\n";
    logLine(line);
    TextureReal* texture;
    {
        // The inner block restores the indentation as soon as loading is over. If the load throws,
        // the maps below are not touched and the next request tries again.
        IndentScope deeper;
        texture = newFileTexture(fileName, factor, sampling);
    }
    m_database[key] = texture;
    m_counter[texture] = 1;
    return texture;
}

TextureReal* Texture::getTexture(const BasicVector<4, unsigned char>& colour) {
    const std::string key = registryKey(colour);
    const auto found = m_database.find(key);
    if (found != m_database.end()) {
        ++m_counter[found->second];
        return found->second;
    }
    std::ostringstream line;
    line << "Loading texture with color: " << colourText(colour) << " (shared)\n";
    logLine(line);
    TextureReal* texture = newColourTexture(colour);
    // Both maps are filled together; unGetTexture needs the count to know the last use and the
    // entry to find what to delete.
    m_database[key] = texture;
    m_counter[texture] = 1;
    return texture;
}

void Texture::unGetTexture(TextureReal* texture) {
    if (--m_counter[texture] != 0)
        return;
    m_counter.erase(texture);
    // Only the pointer is known here, so the entry is found by value.
    for (auto entry = m_database.begin(); entry != m_database.end(); ++entry) {
        if (entry->second != texture)
            continue;
        std::ostringstream line;
        // The path is read from the texture, so this must come before the delete.
        line << "Unloading texture: " << texture->getTextureFilepath() << " (shared)\n";
        logLine(line);
        delete texture;
        m_database.erase(entry);
        return;
    }
}
