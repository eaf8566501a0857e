#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicVector.h"

// One real window for the whole test program, in 2D mode: one virtual point per pixel, origin at
// the top-left. Drawing goes to the back buffer and is read back from there.
class GlTest : public testing::Test {
public:
    static const int WIDTH = 256;
    static const int HEIGHT = 192;
    static CoreUtils::BasicVector<4, unsigned char> pixelAt(int x, int y) { return pixel(x, y); }
    // The whole window as RGBA, rows from the bottom as GL gives them: one read for many pixels.
    static std::vector<unsigned char> picture();

protected:
    void SetUp() override;

    // Colour of the window pixel (x, y) counted from the top-left.
    static CoreUtils::BasicVector<4, unsigned char> pixel(int x, int y);
    static void clear(const CoreUtils::BasicVector<4, unsigned char>& colour);
    static bool isTexture(unsigned int name);
    static void currentColour(float rgba[4]);
};

// Writes an 8-bit RGBA PNG (rows from the top) into the working directory.
void writePng(const std::string& fileName, int width, int height, const std::vector<unsigned char>& rgba);

// Largest absolute difference over red, green and blue: blending also changes the stored alpha.
int colourDistance(const CoreUtils::BasicVector<4, unsigned char>& a,
                   const CoreUtils::BasicVector<4, unsigned char>& b);
