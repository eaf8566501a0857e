#pragma once

#include "MathUtils.h"
#include "Utils.h"

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace CoreUtils {

/// N components of one scalar type, stored contiguously and nothing else, copied by value: the
/// positions, sizes, scales, 3D points and colours of the whole engine.
template <std::size_t N, typename T> class BasicVector {
    static_assert(N >= 1, "a vector has at least one component");

    /// Scaling happens in float (double for double vectors) and truncates back to the component
    /// type, so an integer position scaled by 0.5 rounds toward zero.
    using Scale = std::conditional_t<std::is_same_v<T, double>, double, float>;

public:
    /// Zero-filled, so a vector is never read uninitialised.
    constexpr BasicVector() : m_data{} {}
    constexpr explicit BasicVector(T v) requires(N > 1) : m_data{} {
        for (std::size_t i = 0; i < N; ++i) {
            m_data[i] = v;
        }
    }
    constexpr BasicVector(T x, T y) requires(N == 2) : m_data{x, y} {}
    constexpr BasicVector(T x, T y, T z) requires(N == 3) : m_data{x, y, z} {}
    constexpr BasicVector(T x, T y, T z, T w) requires(N == 4) : m_data{x, y, z, w} {}

    static constexpr std::size_t size() { return N; }
    constexpr T& operator[](std::size_t i) { return m_data[i]; }
    constexpr const T& operator[](std::size_t i) const { return m_data[i]; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }

    constexpr T x() const { return m_data[0]; }
    constexpr T y() const requires(N >= 2) { return m_data[1]; }
    constexpr T z() const requires(N >= 3) { return m_data[2]; }
    constexpr T w() const requires(N >= 4) { return m_data[3]; }
    constexpr T width() const { return m_data[0]; }
    constexpr T height() const requires(N >= 2) { return m_data[1]; }
    constexpr T r() const { return m_data[0]; }
    constexpr T g() const requires(N >= 2) { return m_data[1]; }
    constexpr T b() const requires(N >= 3) { return m_data[2]; }
    constexpr T a() const requires(N >= 4) { return m_data[3]; }

    BasicVector& operator+=(const BasicVector& other) {
        for (std::size_t i = 0; i < N; ++i) {
            m_data[i] += other.m_data[i];
        }
        return *this;
    }
    BasicVector& operator-=(const BasicVector& other) {
        for (std::size_t i = 0; i < N; ++i) {
            m_data[i] -= other.m_data[i];
        }
        return *this;
    }

    BasicVector operator*(Scale f) const {
        BasicVector result;
        for (std::size_t i = 0; i < N; ++i) {
            result.m_data[i] = static_cast<T>(static_cast<Scale>(m_data[i]) * f);
        }
        return result;
    }
    BasicVector operator/(Scale f) const {
        BasicVector result;
        for (std::size_t i = 0; i < N; ++i) {
            result.m_data[i] = static_cast<T>(static_cast<Scale>(m_data[i]) / f);
        }
        return result;
    }
    BasicVector operator*(const BasicVector& other) const {
        BasicVector result;
        for (std::size_t i = 0; i < N; ++i) {
            result.m_data[i] = static_cast<T>(m_data[i] * other.m_data[i]);
        }
        return result;
    }
    /// Integer components divide with truncation toward zero; an integer zero divisor is a broken
    /// invariant rather than undefined behaviour.
    BasicVector operator/(const BasicVector& other) const {
        BasicVector result;
        for (std::size_t i = 0; i < N; ++i) {
            if constexpr (std::is_integral_v<T>) {
                Utils::assertion(other.m_data[i] != 0);
            }
            result.m_data[i] = static_cast<T>(m_data[i] / other.m_data[i]);
        }
        return result;
    }
    BasicVector operator-() const {
        BasicVector result;
        for (std::size_t i = 0; i < N; ++i) {
            result.m_data[i] = static_cast<T>(-m_data[i]);
        }
        return result;
    }

    /// Squares summed in float in index order, then the accurate square root.
    float norm() const {
        float sum = 0.0f;
        for (std::size_t i = 0; i < N; ++i) {
            const float c = static_cast<float>(m_data[i]);
            sum += c * c;
        }
        return MathUtils::accurateSqrt(sum);
    }
    /// A zero vector becomes NaN: callers normalise directions, never points.
    void normalize() {
        const float length = norm();
        for (std::size_t i = 0; i < N; ++i) {
            m_data[i] = static_cast<T>(m_data[i] / length);
        }
    }
    float distanceTo(const BasicVector& other) const {
        float sum = 0.0f;
        for (std::size_t i = 0; i < N; ++i) {
            const float d = static_cast<float>(m_data[i]) - static_cast<float>(other.m_data[i]);
            sum += d * d;
        }
        return MathUtils::accurateSqrt(sum);
    }

    std::string toStr() const {
        std::ostringstream stream;
        stream << *this;
        return stream.str();
    }

    /// The exact text is part of the texture registry's keys, so it must never change.
    friend std::ostream& operator<<(std::ostream& stream, const BasicVector& v) {
        stream << "BasicVector<" << N << ",?(sizeof=" << sizeof(T) << ")> (";
        for (std::size_t i = 0; i < N; ++i) {
            stream << v.m_data[i] << ";";
        }
        stream << ")";
        return stream;
    }

private:
    T m_data[N];
};

template <std::size_t N, typename T>
BasicVector<N, T> operator+(const BasicVector<N, T>& a, const BasicVector<N, T>& b) {
    BasicVector<N, T> result = a;
    result += b;
    return result;
}

template <std::size_t N, typename T>
BasicVector<N, T> operator-(const BasicVector<N, T>& a, const BasicVector<N, T>& b) {
    BasicVector<N, T> result = a;
    result -= b;
    return result;
}

template <std::size_t N, typename T> bool operator==(const BasicVector<N, T>& a, const BasicVector<N, T>& b) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

template <std::size_t N, typename T> bool operator!=(const BasicVector<N, T>& a, const BasicVector<N, T>& b) {
    return !(a == b);
}

} // namespace CoreUtils
