// Feeds arbitrary bytes to the OBJ model reader: the bytes before the first zero byte are the OBJ
// text, the rest the MTL text it loads. Every input must end in a model or an error message: no
// crash, no overflow, no leak. A good seed is a small textured model and its materials.

#include "ModelFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    std::size_t const split = bytes.find('\0');
    std::string const obj = bytes.substr(0, split);
    std::string const mtl = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    ModelFile::Model model;
    std::string error;
    if (ModelFile::parse(obj, mtl, model, error)) {
        // Read every vertex so a record built from a wrong index shows up.
        float sum = 0.0f;
        for (ModelFile::Part const& part : model.parts) {
            for (Meshes3D::BasicVertex const& v : part.vertices) {
                sum += v.position.x + v.normal.y + v.texCoord[1] + v.color.w;
            }
        }
        volatile float sink = sum;
        (void)sink;
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
