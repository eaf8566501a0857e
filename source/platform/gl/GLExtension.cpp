#include "GLExtension.h"

#include <GL/gl.h>

#include <cstring>

namespace GLExtension {

bool isNameInExtensionString(char const* name, char const* extensions) {
    if (name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr || extensions == nullptr) {
        return false;
    }
    size_t const length = std::strlen(name);
    char const* start = extensions;
    for (;;) {
        char const* where = std::strstr(start, name);
        if (where == nullptr) {
            return false;
        }
        bool const beginsWord = where == extensions || where[-1] == ' ';
        char const after = where[length];
        if (beginsWord && (after == ' ' || after == '\0')) {
            return true;
        }
        start = where + 1;
    }
}

bool isExtensionSupported(char const* name) {
#ifdef __EMSCRIPTEN__
    // WebGL has vertex buffers in its core, and Emscripten answers glMultiDrawArrays (through
    // WEBGL_multi_draw, or one draw at a time); neither is listed under its desktop name.
    if (isNameInExtensionString(name, "GL_ARB_vertex_buffer_object GL_EXT_multi_draw_arrays")) {
        return true;
    }
#endif
    return isNameInExtensionString(name, reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS)));
}

} // namespace GLExtension
