/*
 * Holds a picture as 8-bit RGBA rows in one heap block and fills it from PNG bytes, a plain size,
 * a colour or another Image. Loading goes through decode(), which reports errors in its result,
 * then adopt(), which takes over the pixel block; init() joins the two, while a picture handed
 * over by ImagePreload goes straight to adopt(). The other constructors get their block from
 * allocate(). m_containsTransparency is kept beside the pixels, and setPixel() does not update it.
 * Saving runs through encode() and writeFile().
 */
#include "Image.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include <spng.h>

#include "FileUtil.h"
#include "ImagePreload.h"
#include "Utils.h"

using CoreUtils::BasicVector;

namespace {

void logLine(const std::ostringstream& line) {
    Utils::print(line.str());
}

// Low 8 bits of the product truncated toward zero; products beyond any int wrap like the int would.
unsigned char tintChannel(unsigned char value, float factor) {
    // Values wrap, they do not clamp: 200 * 1.5 = 300 becomes 300 - 256 = 44.
    const float product = static_cast<float>(value) * factor;
    if (!std::isfinite(product))
        return 0;
    // fmod brings the value within 2^32, so the cast to long long is defined even for huge
    // products.
    const double truncated = std::fmod(std::trunc(static_cast<double>(product)), 4294967296.0);
    return static_cast<unsigned char>(static_cast<long long>(truncated) & 0xFF);
}

// More than 1 % of the pixels below alpha 250.
bool hasNoticeableTransparency(const unsigned char* pixels, long long count) {
    long long translucent = 0;
    for (long long i = 0; i < count; ++i) {
        if (pixels[i * 4 + 3] < 250)
            ++translucent;
    }
    // Of 1000 pixels, 10 translucent ones just meet the limit and give false, 11 give true. The
    // count test comes first so that an empty picture is not divided by zero.
    return count > 0 && static_cast<float>(translucent) / static_cast<float>(count) > 0.01f;
}

} // namespace

Image::Image(const char* fileName, bool inAppDataFolder) : m_size(0, 0), m_dataPixels(nullptr) {
    std::ostringstream line;
    line << "Loading image: " << fileName << "\n";
    logLine(line);
    // A picture decoded ahead on a worker thread is taken as it is; anything else, errors
    // included, goes the usual way below.
    ImagePreload* const preload = inAppDataFolder ? nullptr : ImagePreload::instance();
    if (preload) {
        if (std::optional<Decoded> decoded = preload->take(fileName)) {
            adopt(std::move(*decoded));
            return;
        }
    }
    unsigned int byteCount = 0;
    std::unique_ptr<char[]> bytes(FileUtil::readFile(
        inAppDataFolder ? FileUtil::APP_DATA_FOLDER : FileUtil::CURRENT_DIRECTORY, fileName, &byteCount));
    init(reinterpret_cast<const unsigned char*>(bytes.get()), byteCount, fileName);
}

// Reads the buffer without keeping or freeing it; it stays the caller's.
Image::Image(unsigned char* buffer, unsigned int size) : m_size(0, 0), m_dataPixels(nullptr) {
    std::ostringstream line;
    line << "Loading image from buffer (" << size << " bytes)\n";
    logLine(line);
    init(buffer, size, "image buffer");
}

Image::Image(int width, int height) : Image(BasicVector<2, int>(width, height)) {}

// new[] leaves the pixels with indeterminate values, so they have to be written before they are
// read.
Image::Image(const BasicVector<2, int>& size) : m_dataPixels(nullptr), m_containsTransparency(false) {
    std::ostringstream line;
    line << "Loading image with size (" << size.x() << "x" << size.y() << ")\n";
    logLine(line);
    allocate(size);
}

Image::Image(const BasicVector<2, int>& size, const BasicVector<4, unsigned char>& colour)
    : m_dataPixels(nullptr), m_containsTransparency(colour.a() != 255) {
    std::ostringstream line;
    line << "Loading image with color (" << colour << ")\n";
    logLine(line);
    allocate(size);
    const unsigned char rgba[4] = {colour.r(), colour.g(), colour.b(), colour.a()};
    const long long pixels = static_cast<long long>(size.x()) * size.y();
    for (long long i = 0; i < pixels; ++i)
        std::memcpy(m_dataPixels + i * 4, rgba, 4);
}

Image::Image(const Image& source, int division) : m_dataPixels(nullptr), m_containsTransparency(false) {
    std::ostringstream line;
    line << "Loading image with division " << division << "\n";
    logLine(line);
    // Checked before the divisions below, which a zero would break.
    Utils::assertion(division >= 1);
    // Integer division drops the remainder: 100x50 by 3 gives 33x16.
    allocate(BasicVector<2, int>(source.getWidth() / division, source.getHeight() / division));
    copyFromImageWithScaleReduce(source, division);
}

// Multiplies all four channels, alpha included, which is why the transparency is counted afresh at
// the end.
Image::Image(const Image& source, const BasicVector<4, float>& factor) : m_dataPixels(nullptr) {
    std::ostringstream line;
    line << "Loading image with color factor (" << factor << ")\n";
    logLine(line);
    allocate(source.size());
    const float f[4] = {factor.x(), factor.y(), factor.z(), factor.w()};
    const long long bytes = static_cast<long long>(m_size.x()) * m_size.y() * 4;
    const unsigned char* in = source.getDataPixels();
    for (long long i = 0; i < bytes; ++i)
        m_dataPixels[i] = tintChannel(in[i], f[i % 4]);
    computeTransparency();
}

// x1 and y1 are exclusive: x0 = 2 and x1 = 5 copy columns 2, 3 and 4. The flag is inherited, not
// recounted, so an opaque cut from a picture marked transparent stays marked. getPixel() asserts
// that each position lies inside the source.
Image::Image(const Image& source, int x0, int y0, int x1, int y1)
    : m_dataPixels(nullptr), m_containsTransparency(source.m_containsTransparency) {
    Utils::assertion(x0 < x1 && y0 < y1);
    std::ostringstream line;
    line << "Loading image from fragment of another image (size " << (x1 - x0) << "x" << (y1 - y0) << ")\n";
    logLine(line);
    allocate(BasicVector<2, int>(x1 - x0, y1 - y0));
    for (int j = 0; j < m_size.y(); ++j) {
        for (int i = 0; i < m_size.x(); ++i)
            setPixel(BasicVector<2, int>(i, j), source.getPixel(x0 + i, y0 + j));
    }
}

Image::~Image() {
    Utils::print("Unloading image\n");
    delete[] m_dataPixels;
}

// Overwrites m_dataPixels without freeing it, so it belongs in constructors, before a block
// exists. The product is formed in size_t because 30000x30000x4 bytes would overflow a 32-bit int.
void Image::allocate(const BasicVector<2, int>& size) {
    Utils::assertion(size.x() >= 0 && size.y() >= 0);
    m_size = size;
    m_dataPixels = new unsigned char[static_cast<size_t>(size.x()) * static_cast<size_t>(size.y()) * 4];
}

// Works on its arguments alone and puts failures in result.error rather than telling the user,
// which is left to the caller. Each step runs while err is still 0, so the first error survives to
// the end.
Image::Decoded Image::decode(const unsigned char* bytes, size_t byteCount) {
    Decoded result;
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    int err = ctx ? 0 : SPNG_EMEM;
    // Set before the header is read, so an oversized picture is refused before memory for its
    // pixels is requested.
    if (!err)
        err = spng_set_image_limits(ctx.get(), MAX_DECODED_SIDE, MAX_DECODED_SIDE);
    if (!err)
        err = spng_set_png_buffer(ctx.get(), bytes, byteCount);
    spng_ihdr header;
    if (!err)
        err = spng_get_ihdr(ctx.get(), &header);
    size_t decodedSize = 0;
    if (!err)
        err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &decodedSize);
    if (!err) {
        // Decoded straight into the block that is uploaded later: no zero-filling, no copy.
        result.pixels.reset(new unsigned char[decodedSize]);
        // Colour-key transparency becomes alpha; no gamma correction.
        err =
            spng_decode_image(ctx.get(), result.pixels.get(), decodedSize, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    }
    // A failed decode may have written part of the block; dropping it keeps half a picture from
    // being passed on.
    if (err) {
        result.pixels.reset();
        result.error = err;
        return result;
    }
    result.size = BasicVector<2, int>(static_cast<int>(header.width), static_cast<int>(header.height));
    result.containsTransparency = hasNoticeableTransparency(
        result.pixels.get(), static_cast<long long>(header.width) * static_cast<long long>(header.height));
    return result;
}

void Image::init(const unsigned char* bytes, unsigned int byteCount, const char* name) {
    Decoded decoded = decode(bytes, byteCount);
    if (decoded.error) {
        std::ostringstream message;
        message << "Could not decode " << name << ": " << spng_strerror(decoded.error);
        Utils::dieErrorMessageToUser(message.str());
    }
    adopt(std::move(decoded));
}

// Takes ownership of the pixels, which ~Image() later frees. A block held before is not freed, so
// call it while m_dataPixels is still null, as the loading constructors do.
void Image::adopt(Decoded&& decoded) {
    m_size = decoded.size;
    m_dataPixels = decoded.pixels.release();
    m_containsTransparency = decoded.containsTransparency;
}

void Image::computeTransparency() {
    m_containsTransparency =
        hasNoticeableTransparency(m_dataPixels, static_cast<long long>(m_size.x()) * m_size.y());
}

// The checked form; the overload taking a vector and setPixel() make no bounds test of their own.
BasicVector<4, unsigned char> Image::getPixel(int x, int y) const {
    Utils::assertion(x >= 0 && y >= 0 && x < m_size.x() && y < m_size.y());
    return getPixel(BasicVector<2, int>(x, y));
}

BasicVector<4, unsigned char> Image::getPixel(const BasicVector<2, int>& pos) const {
    const unsigned char* p = m_dataPixels + getPixelOffsetInBuffer(pos);
    return BasicVector<4, unsigned char>(p[0], p[1], p[2], p[3]);
}

void Image::setPixel(const BasicVector<2, int>& pos, const BasicVector<4, unsigned char>& colour) {
    unsigned char* p = m_dataPixels + getPixelOffsetInBuffer(pos);
    p[0] = colour.r();
    p[1] = colour.g();
    p[2] = colour.b();
    p[3] = colour.a();
}

// Averages each block of division by division pixels, channel by channel, rounding down: 10, 11,
// 12 and 14 sum to 47, and 47 / 4 gives 11. This image must already have the reduced size. A
// source 5 wide divided by 2 gives 2 pixels from columns 0 to 3; column 4 is left out.
void Image::copyFromImageWithScaleReduce(const Image& source, int division) {
    Utils::assertion(division >= 1);
    Utils::assertion(m_size.x() == source.getWidth() / division &&
                     m_size.y() == source.getHeight() / division);
    m_containsTransparency = source.m_containsTransparency;
    const long long area = static_cast<long long>(division) * division;
    const unsigned char* in = source.getDataPixels();
    for (int j = 0; j < m_size.y(); ++j) {
        for (int i = 0; i < m_size.x(); ++i) {
            long long sum[4] = {0, 0, 0, 0};
            for (int l = 0; l < division; ++l) {
                const unsigned char* row =
                    in + (static_cast<size_t>(division * j + l) * source.getWidth() + division * i) * 4;
                // k % 4 picks the channel, as the bytes run r, g, b, a.
                for (int k = 0; k < division * 4; ++k)
                    sum[k % 4] += row[k];
            }
            unsigned char* out = m_dataPixels + getPixelOffsetInBuffer(BasicVector<2, int>(i, j));
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<unsigned char>(sum[c] / area);
        }
    }
}

namespace {

// libspng's error code, or a size it cannot take, as its own words.
struct Encoded {
    std::string png;
    std::string error;
};

Encoded encode(const unsigned char* pixels, int width, int height, int bytesPerPixel) {
    // Tested before the casts below, where a negative side would turn into a huge unsigned one.
    if (width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        return {{},
                "no picture of " + std::to_string(width) + "x" + std::to_string(height) + " with " +
                    std::to_string(bytesPerPixel) + " bytes a pixel can be encoded"};
    }
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) {
        return {{}, "the PNG encoder could not start"};
    }
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(width);
    header.height = static_cast<uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = bytesPerPixel == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    // Makes libspng collect the file in memory; spng_get_png_buffer() fetches it from there.
    int err = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (err == 0)
        err = spng_set_ihdr(ctx.get(), &header);
    // SPNG_FMT_PNG means the pixels already have the header's layout, so rows must be packed
    // without padding.
    if (err == 0)
        err = spng_encode_image(ctx.get(), pixels, static_cast<size_t>(width) * height * bytesPerPixel,
                                SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (err != 0) {
        return {{}, spng_strerror(err)};
    }
    size_t length = 0;
    // The library hands this malloc'd buffer to the caller, hence std::free.
    std::unique_ptr<void, void (*)(void*)> png(spng_get_png_buffer(ctx.get(), &length, &err), std::free);
    if (!png) {
        return {{}, spng_strerror(err)};
    }
    // The length is passed because PNG data contains zero bytes, at which a plain C string would
    // end.
    return {std::string(static_cast<const char*>(png.get()), length), {}};
}

// The system's words for why the file could not be written: full disk, no permission, no folder.
std::string writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps newline bytes in the PNG from being translated on Windows.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return std::strerror(errno);
    }
    std::string error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        // Read before fclose(), which may change errno.
        error = std::strerror(errno);
    }
    // A full disk often shows only when the last block is flushed.
    if (std::fclose(file) != 0 && error.empty()) {
        error = std::strerror(errno);
    }
    return error;
}

} // namespace

// Returns an empty string on failure and drops the reason; writePng() is the one that reports it.
std::string Image::encodePng(const unsigned char* pixels, int width, int height, int bytesPerPixel) {
    return encode(pixels, width, height, bytesPerPixel).png;
}

bool Image::savePng(const std::string& path) const {
    return writePng(path, m_dataPixels, m_size.x(), m_size.y(), 4);
}

bool Image::writePng(const std::string& path, const unsigned char* pixels, int width, int height,
                     int bytesPerPixel) {
    const Encoded encoded = encode(pixels, width, height, bytesPerPixel);
    // The file is opened after encoding has succeeded, so a failed encode leaves an existing file
    // untouched.
    const std::string error = encoded.error.empty() ? writeFile(path, encoded.png) : encoded.error;
    if (!error.empty()) {
        Utils::warningMessageToUser("Could not write the picture " + path + ": " + error);
    }
    return error.empty();
}
