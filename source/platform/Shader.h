#pragma once

#include "BasicVector.h"

// Logs every pending OpenGL error with the place that asked; true when there was at least one.
bool checkGLError(char const* file, int line);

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
    // The linked program's OpenGL name, 0 without one.
    unsigned getProgram() const { return m_program; }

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
    void injectUserDefinedTextureId(int id) { m_userDefinedTextureId = id; }
    int getCurrentlySelectedUserDefinedTextureId() const { return m_userDefinedTextureId; }

private:
    bool m_shadersSupported;
    CoreUtils::BasicVector<3, float> m_data{0.0f, 0.0f, 0.0f};
    CoreUtils::BasicVector<4, unsigned char> m_fogColor{128, 128, 128, 255};
    float m_fogMinDistance = 0.0f;
    float m_fogMaxDistance = 1000.0f;
    bool m_usesLight = false;
    float m_cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int m_userDefinedTextureId = 0;
    unsigned m_vertexShader = 0;
    unsigned m_fragmentShader = 0;
    unsigned m_program = 0;
    bool m_isUsing = false;

    static Shader* s_instance;
};
