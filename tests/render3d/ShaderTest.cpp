/*
 * Builds Shader objects from GLSL files in a throwaway working directory and checks what they log,
 * which program OpenGL has current and which uniform values that program holds. A test first puts
 * shader files in place, then constructs a Shader, because the constructor is what reads and
 * builds them. Setter values stay in the object until startUsing() sends them, so the tests read
 * uniforms back from the driver instead of trusting the getters. The working directory, the
 * current program and Shader::instance() are shared by the whole process, which is why the fixture
 * restores the first two after each test.
 */
#include "Shader.h"
#include "EngineError.h"
#include "GLWindow.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs each test in a folder of its own holding a shaders/ folder, as the engine's working
// directory does.
class ShaderTest : public testing::Test {
protected:
    void SetUp() override {
        GLWindow::open();
        m_previous = fs::current_path();
        // The process id keeps test processes running at the same time apart. Tests within one
        // process reuse the same name, which works because TearDown removes the folder.
        m_folder = fs::temp_directory_path() / ("render3d-shader-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "shaders");
        fs::current_path(m_folder);
    }
    void TearDown() override {
        // A program that is still current would carry over into the next test, where
        // currentProgram() is expected to be 0.
        glUseProgram(0);
        // Step out of the folder before deleting it, otherwise the process would be left in a
        // directory that no longer exists.
        fs::current_path(m_previous);
        fs::remove_all(m_folder);
    }
    void installShippedShaders() {
        for (char const* name : {"vertexshader.glsl", "fragmentshader.glsl"}) {
            // Without overwrite_existing, copy_file reports an error when the target is already
            // there.
            fs::copy_file(GLWindow::sourceDir() / "shaders" / name, m_folder / "shaders" / name,
                          fs::copy_options::overwrite_existing);
        }
    }
    void writeShader(char const* name, std::string const& text) {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before a Shader reads it. An existing file of that name is replaced.
        std::ofstream(m_folder / "shaders" / name) << text;
    }
    static GLint currentProgram() {
        // Starting from -1, which is no program name, a query that fails cannot be mistaken for
        // "no program" (0).
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return program;
    }

    fs::path m_previous;
    fs::path m_folder;
};

TEST_F(ShaderTest, ShippedShadersBuildWithoutAnyMessage) {
    installShippedShaders();
    testing::internal::CaptureStdout();
    Shader shader(true);
    std::string const log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shader.areShadersSupported());
    EXPECT_NE(shader.getProgram(), 0u);
    // The whole log is compared, so even a mere compiler warning from the driver fails the test.
    EXPECT_EQ(log, "Initializing shaders ...\nInitializing shaders done.\n");
    EXPECT_EQ(Shader::instance(), &shader);
    GLint validated = GL_FALSE;
    glValidateProgram(shader.getProgram());
    glGetProgramiv(shader.getProgram(), GL_VALIDATE_STATUS, &validated);
    EXPECT_EQ(validated, GL_TRUE);
}

TEST_F(ShaderTest, StartUsingSendsEveryStoredValue) {
    installShippedShaders();
    Shader shader(true);
    // Matrices are column-major: index 5 is the y scale 0.5 and index 14 the z translation 6. A
    // transposed upload would move the 6 to index 11 and leave 0 at 14.
    float const camera[16] = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 2, 0, 4, 5, 6, 1};
    shader.injectCameraInfos(camera);
    shader.setFogMinDistance(12);
    shader.setFogMaxDistance(340);
    // Alpha goes in as 0, so reading 1 back shows that it is not passed through. 255 / 256 is
    // exactly 0.99609375 in a float, which allows exact comparison.
    shader.setFogColor(CoreUtils::BasicVector<4, unsigned char>(255, 255, 255, 0));
    shader.enableLight(true);
    shader.injectMiscData1(0.25f);
    shader.injectMiscData3(-3);
    shader.injectUserDefinedTextureId(7);
    shader.startUsing();
    // The stock sources build two programs; the values go to the one made current.
    GLuint const program = shader.getProgram();
    EXPECT_TRUE(shader.isUsing());
    EXPECT_EQ(currentProgram(), static_cast<GLint>(program));

    float fog[4];
    glGetUniformfv(program, glGetUniformLocation(program, "fogColor"), fog);
    // Channels are divided by 256 and alpha is always 1.
    EXPECT_EQ(fog[0], 0.99609375f);
    EXPECT_EQ(fog[1], 0.99609375f);
    EXPECT_EQ(fog[2], 0.99609375f);
    EXPECT_EQ(fog[3], 1.0f);
    float value = 0;
    glGetUniformfv(program, glGetUniformLocation(program, "fogStart"), &value);
    EXPECT_EQ(value, 12.0f);
    glGetUniformfv(program, glGetUniformLocation(program, "fogEnd"), &value);
    EXPECT_EQ(value, 340.0f);
    // If the uniform were not active, its location would be -1, the query would leave this value
    // alone and the check would fail.
    GLint lit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "usesLight"), &lit);
    EXPECT_EQ(lit, 1);
    // The free values and the camera matrix may be optimised out of the stock program; when
    // they are active they must hold what was sent.
    GLint const cameraLocation = glGetUniformLocation(program, "cameraMatrix");
    if (cameraLocation != -1) {
        float m[16];
        glGetUniformfv(program, cameraLocation, m);
        EXPECT_EQ(m[5], 0.5f);
        EXPECT_EQ(m[14], 6.0f);
    }
    EXPECT_EQ(shader.getCurrentlySelectedUserDefinedTextureId(), 7);
}

TEST_F(ShaderTest, SettersReachTheProgramOnlyAtTheNextStart) {
    installShippedShaders();
    Shader shader(true);
    shader.setFogMinDistance(5);
    shader.startUsing();
    GLuint const program = shader.getProgram();
    // These two calls come after the start, so the program must still show 5 and 0 while the
    // getter already answers 50.
    shader.setFogMinDistance(50);
    shader.enableLight(true);
    float start = 0;
    GLint lit = -1;
    glGetUniformfv(program, glGetUniformLocation(program, "fogStart"), &start);
    glGetUniformiv(program, glGetUniformLocation(program, "usesLight"), &lit);
    EXPECT_EQ(start, 5.0f);
    EXPECT_EQ(lit, 0);
    EXPECT_EQ(shader.getFogMinDistance(), 50.0f);

    shader.startUsing();
    EXPECT_EQ(shader.getProgram(), program) << "no point lights: the same program";
    glGetUniformfv(program, glGetUniformLocation(program, "fogStart"), &start);
    glGetUniformiv(program, glGetUniformLocation(program, "usesLight"), &lit);
    EXPECT_EQ(start, 50.0f);
    EXPECT_EQ(lit, 1);

    shader.stopUsing();
    EXPECT_FALSE(shader.isUsing());
    EXPECT_EQ(currentProgram(), 0);
}

TEST_F(ShaderTest, ABrokenShaderLeavesTheEngineWithoutShaders) {
    installShippedShaders();
    // Only the fragment file is replaced. The vertex stage still compiles, so the log must blame
    // one stage and name the undeclared identifier.
    writeShader("fragmentshader.glsl", "#version 130\nvoid main() { gl_FragColor = undefinedThing; }\n");
    testing::internal::CaptureStdout();
    Shader shader(true);
    std::string const log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(shader.areShadersSupported());
    EXPECT_NE(log.find("Fragment shader: "), std::string::npos) << log;
    EXPECT_NE(log.find("undefinedThing"), std::string::npos) << log;
    EXPECT_EQ(log.find("Vertex shader: "), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING: Shaders not supported.\n"), std::string::npos) << log;

    // Starting after a failed build must do nothing: no program becomes current.
    shader.startUsing();
    EXPECT_FALSE(shader.isUsing());
    EXPECT_EQ(currentProgram(), 0);
}

TEST_F(ShaderTest, ProgramsThatDoNotLinkSayWhy) {
    // Both stages compile, but the fragment stage calls a function nobody defines.
    writeShader("vertexshader.glsl", "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n");
    writeShader("fragmentshader.glsl",
                "#version 130\nvec4 nowhere();\nvoid main() { gl_FragColor = nowhere(); }\n");
    testing::internal::CaptureStdout();
    Shader shader(true);
    std::string const log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(shader.areShadersSupported());
    EXPECT_NE(log.find("Shader program: "), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING: Shaders not supported.\n"), std::string::npos) << log;
}

TEST_F(ShaderTest, AMissingShaderFileIsFatal) {
    writeShader("vertexshader.glsl", "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n");
    // The constructor throws, so no destructor will run for that object. The registered instance
    // must therefore be the same as before the attempt.
    Shader* const before = Shader::instance();
    testing::internal::CaptureStdout();
    try {
        Shader shader(true);
        ADD_FAILURE() << "a missing fragment shader must raise the engine's fatal error";
    } catch (EngineError const& error) {
        EXPECT_NE(error.getFullText().find("Could not open"), std::string::npos);
        EXPECT_NE(error.getFullText().find("fragmentshader.glsl"), std::string::npos);
    }
    // The capture has to end on both paths, since GoogleTest allows one stdout capture at a time
    // and the next test starts its own.
    testing::internal::GetCapturedStdout();
    Utils::resetIndentation();
    EXPECT_EQ(Shader::instance(), before);
}

TEST_F(ShaderTest, WithoutShaderSupportNothingIsBuiltOrStarted) {
    testing::internal::CaptureStdout();
    // No shader files were installed here, so an attempt to read them would end in the fatal error
    // of the previous test.
    Shader shader(false);
    std::string const log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "WARNING: Shaders not supported.\n");
    shader.stopUsing();
    shader.startUsing();
    EXPECT_FALSE(shader.isUsing());
    EXPECT_EQ(shader.getProgram(), 0u);
    EXPECT_EQ(currentProgram(), 0);
}

TEST_F(ShaderTest, InstanceFollowsTheLatestShaderAndForgetsADeletedOne) {
    auto* first = new Shader(false);
    EXPECT_EQ(Shader::instance(), first);
    {
        Shader second(false);
        EXPECT_EQ(Shader::instance(), &second);
    }
    // The first shader is still alive, yet deleting the latest one leaves no instance; it does not
    // fall back to the older object.
    EXPECT_EQ(Shader::instance(), nullptr);
    delete first;
}

TEST_F(ShaderTest, CheckGLErrorReportsEachPendingError) {
    // Each glGetError call returns and clears one recorded error, so this loop drops what earlier
    // tests left behind.
    while (glGetError() != GL_NO_ERROR) {
    }
    testing::internal::CaptureStdout();
    EXPECT_FALSE(checkGLError("quiet.cpp", 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // 0xFFFF is no capability, so OpenGL records GL_INVALID_ENUM, which is 0x0500 or 1280 in the
    // expected text.
    glEnable(0xFFFF);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(checkGLError("draw.cpp", 42));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GL Error #1280(invalid enumerant)  in File draw.cpp at line: 42\n");
    // Reporting an error also consumes it, so nothing is left pending.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
