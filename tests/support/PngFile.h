#pragma once

#include <string>
#include <vector>

// Writes an RGBA picture as a PNG file, for fixtures that the engine then loads. Encoding or
// writing failures fail the calling test.
void writePngFile(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba);

// Writes a size x size PNG whose pixels all have the one RGBA colour.
void writeSolidPngFile(const std::string& path, int size, const unsigned char rgba[4]);
