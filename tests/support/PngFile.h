#pragma once

#include <string>
#include <vector>

// Writes an RGBA picture as a PNG file, for fixtures that the engine then loads. Encoding or
// writing failures fail the calling test.
void writePngFile(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba);
