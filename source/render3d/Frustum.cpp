/*
 * Does the matrix work for view culling on plain float arrays, without OpenGL and without keeping
 * state. placement chains rotations and a scale through multiply to get a model transform; once
 * combined with the camera's and the projection's matrices, such a transform is what isBoxVisible
 * tests a box against.
 */
#include "Frustum.h"

#include <cmath>

namespace Frustum {

void multiply(float const* a, float const* b, float* out) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Row r of column c sits at c * 4 + r. Since out is written while a and b are
                // still being read, it needs storage of its own.
                sum += a[k * 4 + r] * b[c * 4 + k];
            }
            out[c * 4 + r] = sum;
        }
    }
}

bool isBoxVisible(float const* m, CoreUtils::BasicVector<3, float> const& min,
                  CoreUtils::BasicVector<3, float> const& max) {
    // One bit per side of clip space a corner lies beyond; the box is hidden when one bit is
    // shared by all eight corners.
    unsigned common = 0x3f;
    // The bits of i pick the corner: i = 5 is max x, min y, max z. The loop ends early once no
    // side is shared.
    for (int i = 0; i < 8 && common != 0; ++i) {
        float const x = (i & 1) ? max.x() : min.x();
        float const y = (i & 2) ? max.y() : min.y();
        float const z = (i & 4) ? max.z() : min.z();
        float clip[4];
        for (int r = 0; r < 4; ++r) {
            clip[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
        }
        // Comparing with w instead of dividing by it avoids a sign flip for corners behind the
        // camera, where w is negative.
        float const w = clip[3];
        unsigned outside = 0;
        outside |= clip[0] < -w ? 1u : 0u;
        outside |= clip[0] > w ? 2u : 0u;
        outside |= clip[1] < -w ? 4u : 0u;
        outside |= clip[1] > w ? 8u : 0u;
        outside |= clip[2] < -w ? 16u : 0u;
        outside |= clip[2] > w ? 32u : 0u;
        common &= outside;
    }
    return common == 0;
}

namespace {

void rotation(float degrees, int axis, float* out) {
    float const a = degrees * 0.017453292f;
    float const c = std::cos(a);
    float const s = std::sin(a);
    for (int i = 0; i < 16; ++i) {
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    // Taking the next two axes in cyclic order keeps the turning direction the same for all three:
    // axis 1 gives u = 2 and v = 0, turning z towards x.
    int const u = (axis + 1) % 3;
    int const v = (axis + 2) % 3;
    out[u * 4 + u] = c;
    out[u * 4 + v] = s;
    out[v * 4 + u] = -s;
    out[v * 4 + v] = c;
}

} // namespace

void placement(CoreUtils::BasicVector<3, float> const& position,
               CoreUtils::BasicVector<3, float> const& scale, CoreUtils::BasicVector<3, float> const& angles,
               float* out) {
    float current[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position.x(), position.y(), position.z(), 1};
    // Each rotation is multiplied on the right, so a point is scaled first, then turned about z, y
    // and x, and moved last.
    for (int axis = 0; axis < 3; ++axis) {
        float r[16];
        float next[16];
        rotation(angles[static_cast<std::size_t>(axis)], axis, r);
        multiply(current, r, next);
        for (int i = 0; i < 16; ++i) {
            current[i] = next[i];
        }
    }
    float const s[16] = {scale.x(), 0, 0, 0, 0, scale.y(), 0, 0, 0, 0, scale.z(), 0, 0, 0, 0, 1};
    multiply(current, s, out);
}

} // namespace Frustum
