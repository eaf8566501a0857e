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
    return isNameInExtensionString(name, reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS)));
}

} // namespace GLExtension
