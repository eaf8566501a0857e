// The fixed-function calls and GLU helpers that Emscripten's GL emulation does not carry, given
// what WebGL can do of them. Each is named for the desktop call the engine makes.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <cstring>
#include <vector>

extern "C" {
void glGenerateMipmap(GLenum target);
void glGenBuffers(GLsizei count, GLuint* buffers);
void glBindBuffer(GLenum target, GLuint buffer);
void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void glDeleteBuffers(GLsizei count, const GLuint* buffers);
void emscripten_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                             void* pixels);
void emscripten_glGetIntegerv(GLenum name, GLint* values);
}

extern "C" {

// WebGL has no raster position: nothing the engine draws depends on it in a browser.
void glRasterPos2d(GLdouble, GLdouble) {}

// The emulation's lighting takes the current colour as the material's; these refinements of it
// have nothing to act on.
void glColorMaterial(GLenum, GLenum) {}
void glMaterialf(GLenum, GLenum, GLfloat) {}
// The emulation shades smoothly, which is all the engine asks of it.
void glShadeModel(GLenum) {}
// The emulation's lights have no attenuation or spot settings.
void glLightf(GLenum, GLenum, GLfloat) {}

// The emulation keeps its matrices in single precision; the engine asks for them in double only
// to hand them to GLU's projection helpers.
void glGetDoublev(GLenum name, GLdouble* values) {
    GLfloat read[16] = {};
    glGetFloatv(name, read);
    const int count = name == GL_MODELVIEW_MATRIX || name == GL_PROJECTION_MATRIX || name == GL_TEXTURE_MATRIX
                          ? 16
                      : name == GL_DEPTH_RANGE                                                          ? 2
                      : name == GL_VIEWPORT || name == GL_COLOR_CLEAR_VALUE || name == GL_CURRENT_COLOR ? 4
                                                                                                        : 1;
    for (int i = 0; i < count; ++i) {
        values[i] = read[i];
    }
}

GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                        GLenum type, const void* data) {
    glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, data);
    glGenerateMipmap(target);
    return 0;
}

const GLubyte* gluErrorString(GLenum error) {
    switch (error) {
    case GL_NO_ERROR:
        return reinterpret_cast<const GLubyte*>("no error");
    case GL_INVALID_ENUM:
        return reinterpret_cast<const GLubyte*>("invalid enumerant");
    case GL_INVALID_VALUE:
        return reinterpret_cast<const GLubyte*>("invalid value");
    case GL_INVALID_OPERATION:
        return reinterpret_cast<const GLubyte*>("invalid operation");
    case GL_OUT_OF_MEMORY:
        return reinterpret_cast<const GLubyte*>("out of memory");
    default:
        return reinterpret_cast<const GLubyte*>("unknown error");
    }
}

// Quadrics: the engine's cylinders keep their settings here; drawing them is gluCylinder's.
struct GLUquadric {
    GLenum normals = GLU_SMOOTH;
    GLenum drawStyle = GLU_FILL;
    GLenum orientation = GLU_OUTSIDE;
    GLboolean texture = GL_FALSE;
};

GLUquadric* gluNewQuadric() {
    return new GLUquadric;
}

void gluDeleteQuadric(GLUquadric* quadric) {
    delete quadric;
}

void gluQuadricDrawStyle(GLUquadric* quadric, GLenum style) {
    quadric->drawStyle = style;
}

void gluQuadricNormals(GLUquadric* quadric, GLenum normals) {
    quadric->normals = normals;
}

void gluQuadricOrientation(GLUquadric* quadric, GLenum orientation) {
    quadric->orientation = orientation;
}

void gluQuadricTexture(GLUquadric* quadric, GLboolean texture) {
    quadric->texture = texture;
}

// The buffer calls are WebGL's own under their core names; fog coordinates have no WebGL
// counterpart, and the engine goes without them when the answer is null.
void (*glXGetProcAddress(const GLubyte* name))(void) {
    struct Entry {
        const char* name;
        void (*function)(void);
    };
    static const Entry entries[] = {
        {"glGenerateMipmap", reinterpret_cast<void (*)(void)>(&glGenerateMipmap)},
        {"glGenBuffersARB", reinterpret_cast<void (*)(void)>(&glGenBuffers)},
        {"glBindBufferARB", reinterpret_cast<void (*)(void)>(&glBindBuffer)},
        {"glBufferDataARB", reinterpret_cast<void (*)(void)>(&glBufferData)},
        {"glDeleteBuffersARB", reinterpret_cast<void (*)(void)>(&glDeleteBuffers)},
    };
    for (const Entry& entry : entries) {
        if (std::strcmp(entry.name, reinterpret_cast<const char*>(name)) == 0) {
            return entry.function;
        }
    }
    return nullptr;
}

// WebGL reads the canvas only as RGBA bytes; an RGB read fails and leaves the buffer as it was
// (black screenshots). The engine's RGB reads are made from an RGBA one, in the caller's rows.
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) {
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        emscripten_glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    GLint alignment = 4;
    emscripten_glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    const auto align = [alignment](size_t bytes) {
        return (bytes + static_cast<size_t>(alignment) - 1) / static_cast<size_t>(alignment) * alignment;
    };
    const size_t rgbaRow = align(static_cast<size_t>(width) * 4);
    const size_t rgbRow = align(static_cast<size_t>(width) * 3);
    std::vector<unsigned char> rgba(rgbaRow * static_cast<size_t>(height));
    emscripten_glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    auto* out = static_cast<unsigned char*>(pixels);
    for (GLsizei row = 0; row < height; ++row) {
        const unsigned char* from = rgba.data() + row * rgbaRow;
        unsigned char* to = out + row * rgbRow;
        for (GLsizei i = 0; i < width; ++i)
            std::memcpy(to + i * 3, from + i * 4, 3);
    }
}
}
