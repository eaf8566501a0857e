#pragma once

/// Plain float records of the mesh vertex (position, normal, colour); no invariants, so fields are
/// public and the default constructor leaves them as they are.
struct float3 {
    float x, y, z;

    float3() = default;
    constexpr float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

/// Four floats, as float3 with a fourth component.
struct float4 {
    float x, y, z, w;

    float4() = default;
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

/// Lexicographic on x, then y, then z: the key order of maps keyed by positions. The first
/// component pair that is not equal decides, a NaN pair included.
inline bool operator<(const float3& a, const float3& b) {
    if (!(a.x == b.x)) {
        return a.x < b.x;
    }
    if (!(a.y == b.y)) {
        return a.y < b.y;
    }
    if (!(a.z == b.z)) {
        return a.z < b.z;
    }
    return false;
}
