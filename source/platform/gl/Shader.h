#pragma once

#include "BasicVector.h"

#include <vector>

// Logs every pending OpenGL error with the place that asked; true when there was at least one.
bool checkGLError(char const* file, int line);

// One light as the program receives it, in eye space. A position with w = 0 is a direction toward
// the light (the sun); with w = 1 a point, whose attenuation and range apply.
struct ShaderLight {
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float color[3] = {1.0f, 1.0f, 1.0f};
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    // Constant, linear and quadratic terms of 1 / (c + l d + q d^2).
    float attenuation[3] = {1.0f, 0.0f, 0.0f};
    // Beyond this distance the light gives nothing; 0 for no limit.
    float range = 0.0f;
};

// The GLSL program of the 3D scene. The setters only store values; they reach the program at the
// next startUsing(), which the scene calls at every switch to 3D.
class Shader {
public:
    // When shadersSupported, builds the program from ./shaders/vertexshader.glsl and
    // ./shaders/fragmentshader.glsl; a program that does not build leaves the engine without
    // shaders, with a warning.
    explicit Shader(bool shadersSupported);
    ~Shader();
    Shader(Shader const&) = delete;
    Shader& operator=(Shader const&) = delete;

    // The most recently built shader, or null once it is gone.
    static Shader* instance() { return s_instance; }

    bool compileShaders(char const* vertexSource, int vertexLength, char const* fragmentSource,
                        int fragmentLength);

    void startUsing();
    void stopUsing();
    bool isUsing() const { return m_isUsing; }
    bool areShadersSupported() const { return m_shadersSupported; }
    // The linked program's OpenGL name, 0 without one: the one the last startUsing made current
    // (the stock sources build a second one for frames without point lights, see
    // shaders/fragmentshader.glsl), or the main one before any.
    unsigned getProgram() const { return m_programInUse != 0 ? m_programInUse : m_program; }

    void injectCameraInfos(float const* m);
    void setAspectRatio(float) {}
    void injectMiscData1(float d);
    void injectMiscData2(float d);
    void injectMiscData3(float d);
    void setFogMinDistance(float d) { m_fogMinDistance = d; }
    void setFogMaxDistance(float d) { m_fogMaxDistance = d; }
    float getFogMinDistance() const { return m_fogMinDistance; }
    float getFogMaxDistance() const { return m_fogMaxDistance; }
    void setFogColor(CoreUtils::BasicVector<4, unsigned char> const& c) { m_fogColor = c; }
    CoreUtils::BasicVector<4, unsigned char> const& getFogColor() const { return m_fogColor; }
    void enableLight(bool enabled) { m_usesLight = enabled; }
    bool usesLight() const { return m_usesLight; }
    // At most MAX_LIGHTS are kept, directional ones (w = 0) first; the program loops over these
    // only ("lightCount", "directionalCount").
    void setLights(std::vector<ShaderLight> const& lights, CoreUtils::BasicVector<3, float> const& ambient);
    std::vector<ShaderLight> const& getLights() const { return m_lights; }
    void setFogEnabled(bool enabled) { m_fogEnabled = enabled; }
    bool isFogEnabled() const { return m_fogEnabled; }
    static int const MAX_LIGHTS = 9;
    void injectUserDefinedTextureId(int id) { m_userDefinedTextureId = id; }
    int getCurrentlySelectedUserDefinedTextureId() const { return m_userDefinedTextureId; }

private:
    void sendLights(unsigned program) const;
    bool hasPointLights() const;

    bool m_shadersSupported;
    CoreUtils::BasicVector<3, float> m_data{0.0f, 0.0f, 0.0f};
    CoreUtils::BasicVector<4, unsigned char> m_fogColor{128, 128, 128, 255};
    float m_fogMinDistance = 0.0f;
    float m_fogMaxDistance = 1000.0f;
    bool m_usesLight = false;
    bool m_fogEnabled = true;
    std::vector<ShaderLight> m_lights;
    // Global ambient light times the material's ambient factor.
    CoreUtils::BasicVector<3, float> m_ambient{0.25f, 0.25f, 0.25f};
    float m_cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int m_userDefinedTextureId = 0;
    unsigned m_vertexShader = 0;
    unsigned m_fragmentShader = 0;
    unsigned m_program = 0;
    // The same sources with PER_PIXEL_LIGHTS 0, when they offer it; 0 otherwise.
    unsigned m_programWithoutPointLights = 0;
    unsigned m_programInUse = 0;
    bool m_isUsing = false;

    static Shader* s_instance;
};
