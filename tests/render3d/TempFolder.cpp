/*
 * Creates a uniquely named temporary directory, makes it the working directory for the object's
 * lifetime, and fills it with single-colour PNG files on request.
 */
#include "TempFolder.h"
#include "support/PngFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

TempFolder::TempFolder() : m_previous(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "render3d-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern itself ends up holding the folder's
    // name.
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
    // A name such as "a/b.png" needs its folder "a" first.
    fs::create_directories((m_folder / name).parent_path());
    writePngFile((m_folder / name).string(), width, height, pixels);
}
