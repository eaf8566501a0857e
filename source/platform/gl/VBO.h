#pragma once

namespace Meshes3D {
struct BasicVertex;
}

class VBOImpl;

// One OpenGL vertex buffer of BasicVertex records (48 bytes each, interleaved), optionally with
// a 16-bit index buffer, drawn through the fixed-function client arrays. Needs the current
// context when built, drawn and destroyed.
class VBO {
public:
    // Resolves the buffer entry points; runs once when the window is created. Buffers built
    // before it, or without GL_ARB_vertex_buffer_object, stay empty and draw nothing.
    static void checkAndInit();
    static bool isSupported();

    VBO(Meshes3D::BasicVertex const* vertices, int nbVertices, bool useQuads);
    // Indexed triangles.
    VBO(Meshes3D::BasicVertex const* vertices, int nbVertices, unsigned short const* indices, int nbIndices);
    ~VBO();
    VBO(VBO const&) = delete;
    VBO& operator=(VBO const&) = delete;

    void draw() const;

    int getNbVertices() const;
    // -1 without an index buffer.
    int getNbIndices() const;
    // OpenGL buffer names, 0 (vertex) or -1 (index) when there is none.
    unsigned getVertexBufferName() const;
    int getIndexBufferName() const;

private:
    void commonConstructor(Meshes3D::BasicVertex const* vertices, int nbVertices,
                           unsigned short const* indices, int nbIndices);

    VBOImpl* m_impl;
};
