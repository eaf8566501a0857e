/*
 * Uploads vertex records, and optionally 16-bit indices, into static OpenGL buffers and draws them
 * through the fixed-function client arrays. The buffer functions are looked up at run time into
 * pointers shared by the VBO objects, so checkAndInit has to run before a VBO is built. Both
 * constructors end in commonConstructor, which fills a VBOImpl; draw and the destructor work from
 * what it stored there. Without the extension no buffer is made and draw returns at once.
 */
#include "VBO.h"

#include "BasicVertex.h"
#include "GLExtension.h"
#include "Utils.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstddef>
#include <iostream>
#include <sstream>

namespace {

// Guards the pointers below: they are null until checkAndInit finds the extension, so a call
// through them has to be preceded by this test.
bool isExtensionSupport = false;
PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
PFNGLFOGCOORDPOINTERPROC glFogCoordPointer = nullptr;

// glXGetProcAddress may return a non-null pointer even for a function the driver lacks, which is
// why checkAndInit asks for the extension first instead of testing the pointers.
template <typename Function> Function lookUp(char const* name) {
    return reinterpret_cast<Function>(glXGetProcAddress(reinterpret_cast<GLubyte const*>(name)));
}

int const STRIDE = sizeof(Meshes3D::BasicVertex);

} // namespace

class VBOImpl {
public:
    GLuint m_vertexBuffer = 0;
    int m_nbVertices = 0;
    GLuint m_fogCoordBuffer = 0;
    int m_nbFogCoords = 0;
    // -1 marks a VBO without indices; draw and the destructor choose their path by it.
    int m_indexBuffer = -1;
    int m_nbIndices = -1;
    bool m_useQuads = false;
};

// draw reads 3 + 3 + 2 + 4 floats per record, 12 floats or 48 bytes, so the record has no room for
// padding or another field.
static_assert(sizeof(Meshes3D::BasicVertex) == 48, "vertex buffers upload the vertex records as they are");

void VBO::checkAndInit() {
    isExtensionSupport = GLExtension::isExtensionSupported("GL_ARB_vertex_buffer_object");
    if (isExtensionSupport) {
        glGenBuffersARB = lookUp<PFNGLGENBUFFERSARBPROC>("glGenBuffersARB");
        glBindBufferARB = lookUp<PFNGLBINDBUFFERARBPROC>("glBindBufferARB");
        glBufferDataARB = lookUp<PFNGLBUFFERDATAARBPROC>("glBufferDataARB");
        glDeleteBuffersARB = lookUp<PFNGLDELETEBUFFERSARBPROC>("glDeleteBuffersARB");
        glFogCoordPointer = lookUp<PFNGLFOGCOORDPOINTERPROC>("glFogCoordPointer");
    } else {
        std::cout << "!!! ERROR !!! vertex buffer objects are not supported, nothing will be displayed."
                  << std::endl;
    }
}

bool VBO::isSupported() {
    return isExtensionSupport;
}

VBO::VBO(Meshes3D::BasicVertex const* vertices, int nbVertices, bool useQuads) : m_impl(new VBOImpl) {
    m_impl->m_useQuads = useQuads;
    // The null indices select the unindexed path; the -1 only reaches the trace line.
    commonConstructor(vertices, nbVertices, nullptr, -1);
}

VBO::VBO(Meshes3D::BasicVertex const* vertices, int nbVertices, unsigned short const* indices, int nbIndices)
    : m_impl(new VBOImpl) {
    // Null indices would take commonConstructor's unindexed path and draw the vertices as a plain
    // list of triangles.
    Utils::assertion(indices != nullptr);
    commonConstructor(vertices, nbVertices, indices, nbIndices);
}

void VBO::commonConstructor(Meshes3D::BasicVertex const* vertices, int nbVertices,
                            unsigned short const* indices, int nbIndices) {
    std::ostringstream line;
    line << "Building VBO with " << nbVertices << " vertices and " << nbIndices << " indices\n";
    // One line per buffer: a world of chunks builds hundreds, so they are for tracing only.
    Utils::print(Utils::LogLevel::DEBUG, line.str());
    if (!isExtensionSupport) {
        Utils::print(Utils::LogLevel::DEBUG, "      extension not supported\n");
        return;
    }
    // Set only once the extension is known to be there, so a VBO that stays empty reports 0
    // vertices.
    m_impl->m_nbVertices = nbVertices;
    glGenBuffersARB(1, &m_impl->m_vertexBuffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_impl->m_vertexBuffer);
    // Widened before multiplying: 50,000,000 vertices of 48 bytes make 2,400,000,000, more than a
    // 32-bit int holds.
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(nbVertices) * STRIDE, vertices,
                    GL_STATIC_DRAW_ARB);
    if (indices != nullptr) {
        GLuint name = 0;
        glGenBuffersARB(1, &name);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, name);
        m_impl->m_indexBuffer = static_cast<int>(name);
        // The size is in bytes: 36 indices take 72. Being 16 bits wide, they reach vertices 0 to
        // 65535 only.
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                        static_cast<GLsizeiptrARB>(nbIndices) * sizeof(unsigned short), indices,
                        GL_STATIC_DRAW_ARB);
        m_impl->m_nbIndices = nbIndices;
    }
}

VBO::~VBO() {
    // Without the extension the delete function is a null pointer, and there is no buffer to
    // release.
    if (isExtensionSupport) {
        if (m_impl->m_vertexBuffer != 0) {
            glDeleteBuffersARB(1, &m_impl->m_vertexBuffer);
        }
        if (m_impl->m_indexBuffer != -1) {
            GLuint const name = static_cast<GLuint>(m_impl->m_indexBuffer);
            glDeleteBuffersARB(1, &name);
        }
    }
    delete m_impl;
}

void VBO::draw() const {
    // The second test covers a VBO built before checkAndInit ran, which has no buffer although the
    // extension is now known.
    if (!isExtensionSupport || m_impl->m_vertexBuffer == 0) {
        return;
    }
    // Plain quads keep the counter-clockwise front of the mesh records; triangles, including quads
    // turned into indexed triangles (whose order reverses the quad's), face front when clockwise.
    // The winding in force before is put back afterwards: the immediate-mode shapes drawn later in
    // the frame count on it, and would otherwise show their far faces.
    GLint frontFaceBefore = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &frontFaceBefore);
    glFrontFace(m_impl->m_useQuads ? GL_CCW : GL_CW);

    // Has to come before the gl*Pointer calls: each takes its address as a byte offset into the
    // buffer bound at that moment, and as a client memory address when none is bound.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_impl->m_vertexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, STRIDE,
                    reinterpret_cast<void const*>(offsetof(Meshes3D::BasicVertex, position)));
    glNormalPointer(GL_FLOAT, STRIDE, reinterpret_cast<void const*>(offsetof(Meshes3D::BasicVertex, normal)));
    glTexCoordPointer(2, GL_FLOAT, STRIDE,
                      reinterpret_cast<void const*>(offsetof(Meshes3D::BasicVertex, texCoord)));
    glColorPointer(4, GL_FLOAT, STRIDE,
                   reinterpret_cast<void const*>(offsetof(Meshes3D::BasicVertex, color)));

    if (m_impl->m_indexBuffer == -1) {
        glDrawArrays(m_impl->m_useQuads ? GL_QUADS : GL_TRIANGLES, 0, m_impl->m_nbVertices);
    } else {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(m_impl->m_indexBuffer));
        // With an index buffer bound, nullptr means offset 0 in it, so drawing starts at the first
        // index.
        glDrawElements(GL_TRIANGLES, m_impl->m_nbIndices, GL_UNSIGNED_SHORT, nullptr);
    }

    // Client array switches belong to the context, not to this VBO: left on, they would make later
    // array draws read from this buffer.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glFrontFace(static_cast<GLenum>(frontFaceBefore));
}

int VBO::getNbVertices() const {
    return m_impl->m_nbVertices;
}

int VBO::getNbIndices() const {
    return m_impl->m_nbIndices;
}

unsigned VBO::getVertexBufferName() const {
    return m_impl->m_vertexBuffer;
}

int VBO::getIndexBufferName() const {
    return m_impl->m_indexBuffer;
}
