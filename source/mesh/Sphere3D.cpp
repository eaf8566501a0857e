#include "Sphere3D.h"

#include <cmath>
#include <memory>

namespace Meshes3D {

BasicVertex* Sphere3D::getBasicVertices(int nbDivisions, float radius, int* nbVertices) {
    const int n = nbDivisions > 0 ? nbDivisions : 0;
    *nbVertices = 6 * n * n;
    BasicVertex* vertices = new BasicVertex[*nbVertices];
    if (n == 0) {
        return vertices;
    }

    const float pi = 3.14159265358979f;
    std::unique_ptr<float3[]> grid(new float3[n * n]);
    for (int i = 0; i < n; ++i) {
        const float theta = static_cast<float>(i) * pi / static_cast<float>(n);
        for (int j = 0; j < n; ++j) {
            const float phi = static_cast<float>(j) * 2.0f * pi / static_cast<float>(n);
            grid[i * n + j] = float3(radius * std::cos(phi) * std::sin(theta),
                                     radius * std::sin(phi) * std::sin(theta), radius * std::cos(theta));
        }
    }
    const float3 southPole(0.0f, 0.0f, -radius);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int jNext = (j + 1) % n;
            const float3& p = grid[i * n + j];
            const float3& pNext = grid[i * n + jNext];
            const float3& q = i < n - 1 ? grid[(i + 1) * n + j] : southPole;
            const float3& qNext = i < n - 1 ? grid[(i + 1) * n + jNext] : southPole;
            const float3 corners[6] = {p, pNext, q, q, pNext, qNext};
            BasicVertex* cell = vertices + 6 * (i * n + j);
            for (int k = 0; k < 6; ++k) {
                cell[k].position = corners[k];
                cell[k].normal = corners[k];
                cell[k].texCoord[0] = 0.0f;
                cell[k].texCoord[1] = 0.0f;
                cell[k].color = float4(1.0f, 1.0f, 1.0f, 1.0f);
            }
        }
    }
    return vertices;
}

} // namespace Meshes3D
