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
    // Longitude and latitude: u = phi / 2 pi, v = theta / pi, so the picture's top row lies at the
    // north pole. Each cell has vertices of its own, so the last column closes the seam at u = 1
    // while the first starts at u = 0. A pole vertex takes the u of its cell's middle, which keeps
    // the pole triangles from shearing the picture.
    const float step = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float vTop = static_cast<float>(i) * step;
        const float vBottom = i < n - 1 ? static_cast<float>(i + 1) * step : 1.0f;
        for (int j = 0; j < n; ++j) {
            const int jNext = (j + 1) % n;
            const float3& p = grid[i * n + j];
            const float3& pNext = grid[i * n + jNext];
            const float3& q = i < n - 1 ? grid[(i + 1) * n + j] : southPole;
            const float3& qNext = i < n - 1 ? grid[(i + 1) * n + jNext] : southPole;
            const float uLeft = static_cast<float>(j) * step;
            const float uRight = j < n - 1 ? static_cast<float>(j + 1) * step : 1.0f;
            const float uMiddle = (static_cast<float>(j) + 0.5f) * step;
            const float uTop[2] = {i == 0 ? uMiddle : uLeft, i == 0 ? uMiddle : uRight};
            const float uBottom[2] = {i == n - 1 ? uMiddle : uLeft, i == n - 1 ? uMiddle : uRight};
            const float3 corners[6] = {p, pNext, q, q, pNext, qNext};
            const float tex[6][2] = {{uTop[0], vTop},       {uTop[1], vTop}, {uBottom[0], vBottom},
                                     {uBottom[0], vBottom}, {uTop[1], vTop}, {uBottom[1], vBottom}};
            BasicVertex* cell = vertices + 6 * (i * n + j);
            for (int k = 0; k < 6; ++k) {
                cell[k].position = corners[k];
                cell[k].normal = corners[k];
                cell[k].texCoord[0] = tex[k][0];
                cell[k].texCoord[1] = tex[k][1];
                cell[k].color = float4(1.0f, 1.0f, 1.0f, 1.0f);
            }
        }
    }
    return vertices;
}

} // namespace Meshes3D
