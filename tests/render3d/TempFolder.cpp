#include "TempFolder.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

TempFolder::TempFolder() : m_previous(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "render3d-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    m_folder = pattern;
    fs::current_path(m_folder);
}

TempFolder::~TempFolder() {
    fs::current_path(m_previous);
    fs::remove_all(m_folder);
}

void TempFolder::writeSolidPng(std::string const& name, int width, int height,
                               std::array<unsigned char, 4> rgba) const {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    }
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header = {};
    header.width = static_cast<uint32_t>(width);
    header.height = static_cast<uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(context, &header);
    ASSERT_EQ(spng_encode_image(context, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
              0);
    size_t length = 0;
    int error = 0;
    void* png = spng_get_png_buffer(context, &length, &error);
    ASSERT_EQ(error, 0);
    fs::create_directories((m_folder / name).parent_path());
    std::ofstream(m_folder / name, std::ios::binary)
        .write(static_cast<char const*>(png), static_cast<long>(length));
    std::free(png);
    spng_ctx_free(context);
}
