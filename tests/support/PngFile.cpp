/*
 * Encodes RGBA bytes to a PNG in memory with libspng, then writes the result to disk in one call.
 * The smart pointers release encoder, buffer and file even when a failed ASSERT returns early.
 */
#include "support/PngFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <spng.h>

void writePngFile(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> encoder(spng_ctx_new(SPNG_CTX_ENCODER),
                                                                spng_ctx_free);
    ASSERT_TRUE(encoder);
    spng_set_option(encoder.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header = {};
    header.width = static_cast<uint32_t>(width);
    header.height = static_cast<uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(encoder.get(), &header);
    // SPNG_FMT_PNG takes the bytes in the layout the header declares, so rgba must hold exactly
    // width * height * 4 bytes: 16 for a 2 x 2 picture.
    ASSERT_EQ(spng_encode_image(encoder.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
              0);
    size_t length = 0;
    int error = 0;
    // libspng hands this buffer over to the caller, who must release it with free.
    std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(encoder.get(), &length, &error),
                                                    std::free);
    ASSERT_EQ(error, 0);
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(png.get(), 1, length, file.get()), length) << path;
}

void writeSolidPngFile(const std::string& path, int size, const unsigned char rgba[4]) {
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The index modulo 4 picks the channel: byte 6 is the blue of the second pixel.
        pixels[i] = rgba[i % 4];
    }
    writePngFile(path, size, size, pixels);
}
