/*
 * Sets up and adjusts OpenGL's linear fog: full scene colour up to the start distance, full fog
 * colour from the end distance on. The distances live in the GL state, not here, so setters and
 * getters alike need a current context.
 */
#include "Fog.h"

#include "CoreUtils.h"
#include "Utils.h"

#include <GL/gl.h>
#include <GL/glext.h>

bool Fog::m_useVolumetricFog = false;

// Entry point of the fog-coordinate extension; stays null because volumetric fog is never set up.
PFNGLFOGCOORDFEXTPROC glFogCoordfEXT = nullptr;

void Fog::init() {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    setFogColor(CoreUtils::colorWhite);
    // With this range, fog is already complete at distance 1 until a caller widens it.
    setRange(0.0f, 1.0f);
    glHint(GL_FOG_HINT, GL_NICEST);
}

void Fog::setMinDistance(float d) {
    glFogf(GL_FOG_START, d);
}

void Fog::setMaxDistance(float d) {
    glFogf(GL_FOG_END, d);
}

void Fog::setRange(float min, float max) {
    setMinDistance(min);
    setMaxDistance(max);
}

float Fog::getMinDistance() {
    float d = 0.0f;
    glGetFloatv(GL_FOG_START, &d);
    return d;
}

float Fog::getMaxDistance() {
    float d = 0.0f;
    glGetFloatv(GL_FOG_END, &d);
    return d;
}

void Fog::setFogColor(CoreUtils::BasicVector<4, unsigned char> const& c) {
    // Dividing by 256 keeps each component just under 1: 255 gives about 0.996.
    float const color[4] = {c.r() / 256.0f, c.g() / 256.0f, c.b() / 256.0f, c.a() / 256.0f};
    glFogfv(GL_FOG_COLOR, color);
}

void Fog::setFogEnable(bool enabled) {
    if (enabled) {
        glEnable(GL_FOG);
    } else {
        glDisable(GL_FOG);
    }
}

bool Fog::isVolumetricFog() {
    return false;
}

void Fog::getVolumetricFogCoordinates(int, CoreUtils::BasicVector<3, float> const*) {
    Utils::assertion(m_useVolumetricFog);
}
