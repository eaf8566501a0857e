#include "MathUtils.h"

#include "Utils.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

float wrapAngle(float x, float half, float full) {
    Utils::assertion(!std::isinf(x));
    if (x >= half) {
        x = x - std::trunc((x + half) / full) * full;
    } else if (x < -half) {
        x = x + std::trunc((half - x) / full) * full;
    }
    // A negative odd multiple of the half turn lands exactly on +half, which is the same angle as
    // -half; one more turn brings it (and float rounding at the edges) back inside.
    if (x >= half) {
        x -= full;
    } else if (x < -half) {
        x += full;
    }
    // Still outside: NaN, or an angle so large that float has no fraction of a turn left.
    if (x >= -half && x < half) {
        return x;
    }
    return 0.0f;
}

float parabolicSin(float x) {
    return 1.2732395f * x - 0.40528473f * x * std::fabs(x);
}

} // namespace

namespace MathUtils {

float fastInverseSqrt(float x) {
    Utils::assertion(false);
    int32_t i;
    std::memcpy(&i, &x, sizeof i);
    i = 0x5F3759DF - (i >> 1);
    float y;
    std::memcpy(&y, &i, sizeof y);
    return y * (1.5f - (0.5f * x) * y * y);
}

float accurateSqrt(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

float fastSin(float x) {
    return parabolicSin(x);
}

float fastSinMorePrecise(float x) {
    const float y = parabolicSin(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

float fastCos(float x) {
    return fastSin(x + HALF_PI);
}

float getAngleInPiRange(float x) {
    return wrapAngle(x, PI, TWO_PI);
}

float getAngleIn180Range(float x) {
    return wrapAngle(x, 180.0f, 360.0f);
}

} // namespace MathUtils
