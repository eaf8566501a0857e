/*
 * Cuts a long vertex array into consecutive chunks, gives each its own VBO and draws them in
 * order. The object owns those buffers and deletes them with itself. The constructor also averages
 * the positions into a center; the stored distance is measured from it and stays as it was until
 * computeDistanceToCamera is called again.
 */
#include "ImprovedVBO.h"

#include "BasicVertex.h"
#include "VBO.h"

#include <algorithm>

ImprovedVBO::ImprovedVBO(int nbVertices, Meshes3D::BasicVertex const* vertices, bool quads) {
    // Both sizes hold whole faces, so none is split between buffers: 65536 is 4 x 16384 and 65535
    // is 3 x 21845. A full quad chunk uses indices up to 65535, the largest a 16-bit index can
    // hold.
    int const chunk = quads ? QUAD_CHUNK : TRIANGLE_CHUNK;
    for (int start = 0; start < nbVertices; start += chunk) {
        int const n = std::min(chunk, nbVertices - start);
        if (quads) {
            // Indices start from 0 in each chunk, because the buffer is handed vertices + start.
            std::vector<unsigned short> const indices = makeQuadIndices(n);
            m_vbos.push_back(new VBO(vertices + start, n, indices.data(), static_cast<int>(indices.size())));
        } else {
            m_vbos.push_back(new VBO(vertices + start, n, false));
        }
    }
    // Avoids dividing by zero; an empty array keeps its center at the origin.
    if (nbVertices > 0) {
        // Summed in double: a float sum over hundreds of thousands of vertices drifts visibly.
        double sum[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < nbVertices; ++i) {
            sum[0] += vertices[i].position.x;
            sum[1] += vertices[i].position.y;
            sum[2] += vertices[i].position.z;
        }
        m_center = CoreUtils::BasicVector<3, float>(static_cast<float>(sum[0] / nbVertices),
                                                    static_cast<float>(sum[1] / nbVertices),
                                                    static_cast<float>(sum[2] / nbVertices));
    }
}

ImprovedVBO::~ImprovedVBO() {
    for (VBO* vbo : m_vbos) {
        delete vbo;
    }
}

void ImprovedVBO::draw() const {
    for (VBO const* vbo : m_vbos) {
        vbo->draw();
    }
}

void ImprovedVBO::computeDistanceToCamera(CoreUtils::BasicVector<3, float> const& cameraPosition) {
    m_distanceToCamera = m_center.distanceTo(cameraPosition);
}

std::vector<unsigned short> ImprovedVBO::makeQuadIndices(int nbVertices) {
    std::vector<unsigned short> indices;
    indices.reserve(static_cast<size_t>(nbVertices) * 6 / 4);
    // Eight vertices give 0 2 1, 0 3 2, 4 6 5, 4 7 6. One to three left-over vertices get no
    // indices.
    for (int k = 0; k + 3 < nbVertices; k += 4) {
        unsigned short const a = static_cast<unsigned short>(k);
        indices.insert(indices.end(),
                       {a, static_cast<unsigned short>(a + 2), static_cast<unsigned short>(a + 1), a,
                        static_cast<unsigned short>(a + 3), static_cast<unsigned short>(a + 2)});
    }
    return indices;
}
