#pragma once

#include "BasicVector.h"

// The fixed-function fog of OpenGL. The 3D scene fogs in its shader; the engine consults only
// isVolumetricFog() here, the rest serves programs that draw without the shader.
class Fog {
public:
    static void init();
    static void setMinDistance(float d);
    static void setMaxDistance(float d);
    static void setRange(float min, float max);
    static float getMinDistance();
    static float getMaxDistance();
    static void setFogColor(CoreUtils::BasicVector<4, unsigned char> const& c);
    static void setFogEnable(bool enabled);
    static bool isVolumetricFog();
    // Per-vertex fog coordinates exist only in volumetric mode, which the engine never turns on:
    // a call is a programming error and ends the process.
    static void getVolumetricFogCoordinates(int count, CoreUtils::BasicVector<3, float> const* positions);

    static bool m_useVolumetricFog;
};
