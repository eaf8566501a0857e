/*
 * Builds the GLSL program of the 3D scene and feeds it its uniforms. The constructor reads both
 * sources, compiles and links them, and where the fragment source offers it links a second program
 * without point lights. The setters only store values; startUsing() picks one of the two programs,
 * makes it current and sends the stored state, and sendLights() does the same for the light list.
 * Values set while a program is in use therefore wait for the next startUsing(). These calls need
 * a current OpenGL context, and the object owns its shader and program names until the destructor
 * deletes them.
 */
#include "Shader.h"

#include "FileUtil.h"
#include "Utils.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <sstream>
#include <string>

Shader* Shader::s_instance = nullptr;

// OpenGL can hold more than one error flag, and each glGetError() call returns and clears one. The
// loop runs until GL_NO_ERROR, so that an old error is not blamed on a later call.
bool checkGLError(char const* file, int line) {
    bool reported = false;
    for (GLenum code = glGetError(); code != GL_NO_ERROR; code = glGetError()) {
        std::ostringstream message;
        GLubyte const* text = gluErrorString(code);
        if (text != nullptr) {
            message << "GL Error #" << code << "(" << text << ") "
                    << " in File " << file << " at line: " << line << "\n";
        } else {
            message << "GL Error #" << code << " (no message available)"
                    << " in File " << file << " at line: " << line << "\n";
        }
        Utils::print(message.str().c_str());
        reported = true;
    }
    return reported;
}

namespace {

// Prints an object's info log, when it holds more than the terminating zero.
void printInfoLog(char const* label, GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    if (length <= 1) {
        return;
    }
    char* log = new char[length];
    if (isProgram) {
        glGetProgramInfoLog(object, length, nullptr, log);
    } else {
        glGetShaderInfoLog(object, length, nullptr, log);
    }
    std::ostringstream message;
    message << label << log << "\n";
    Utils::print(message.str().c_str());
    delete[] log;
}

// The explicit length means the source needs no terminating zero. A failed compile still returns a
// shader name, so callers must ask isCompiled() and must delete the shader in either case.
GLuint compileOne(GLenum type, char const* source, int length) {
    GLuint const shader = glCreateShader(type);
    GLint const lengths[1] = {length};
    glShaderSource(shader, 1, &source, lengths);
    glCompileShader(shader);
    return shader;
}

bool isCompiled(GLuint shader) {
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

// The returned string and *size agree on every path, because the constructor passes that size on
// as the length of the source. The buffer from FileUtil belongs to this function once it is read,
// and is released after the copy.
std::string readWholeFile(char const* name, unsigned* size) {
    char* buffer = FileUtil::readFile(FileUtil::CURRENT_DIRECTORY, name, size);
    std::string text(buffer, *size);
    delete[] buffer;
#ifdef __EMSCRIPTEN__
    // WebGL compiles the sources as GLSL ES 1.00, which has no version line, and Emscripten's GL
    // emulation puts its declarations before the first line. The line stays, empty, so that log
    // line numbers match the file.
    if (text.compare(0, 8, "#version") == 0) {
        text.erase(0, text.find('\n'));
        *size = static_cast<unsigned>(text.size());
    }
#endif
    return text;
}

// The stock fragment source with PER_PIXEL_LIGHTS defined to 0 right after its #version line;
// 0 when it does not build, and frames then all use the full program.
GLuint buildWithoutPointLights(std::string const& vertex, std::string const& fragment) {
    std::size_t const lineEnd = fragment.find('\n');
    if (lineEnd == std::string::npos) {
        return 0;
    }
    // GLSL wants #version ahead of any other directive, so the define goes in after the first line
    // break. "#version 120\nX" becomes "#version 120\n#define PER_PIXEL_LIGHTS 0\nX". Where the
    // version line was emptied, lineEnd is 0 and the define becomes the second line.
    std::string const variant =
        fragment.substr(0, lineEnd + 1) + "#define PER_PIXEL_LIGHTS 0\n" + fragment.substr(lineEnd + 1);
    GLuint const v = compileOne(GL_VERTEX_SHADER, vertex.data(), static_cast<int>(vertex.size()));
    GLuint const f = compileOne(GL_FRAGMENT_SHADER, variant.data(), static_cast<int>(variant.size()));
    // Stays 0 unless both compiles and the link succeed, which is how startUsing() knows that
    // there is no second program to choose.
    GLuint program = 0;
    if (isCompiled(v) && isCompiled(f)) {
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Attached shaders live on with the program; these names are no longer needed.
    glDeleteShader(v);
    glDeleteShader(f);
    return program;
}

} // namespace

Shader::Shader(bool shadersSupported) : m_shadersSupported(shadersSupported) {
    if (m_shadersSupported) {
        Utils::indentLog("Initializing shaders ...");
        unsigned vertexSize = 0;
        unsigned fragmentSize = 0;
        std::string const vertex = readWholeFile("shaders/vertexshader.glsl", &vertexSize);
        std::string const fragment = readWholeFile("shaders/fragmentshader.glsl", &fragmentSize);
        bool const built = compileShaders(vertex.data(), static_cast<int>(vertexSize), fragment.data(),
                                          static_cast<int>(fragmentSize));
        // A source that never mentions the macro would only give the same program twice, so the
        // second build is skipped. It also waits for the main program to build, so a second
        // program implies a main one.
        if (built && fragment.find("PER_PIXEL_LIGHTS") != std::string::npos) {
            m_programWithoutPointLights = buildWithoutPointLights(vertex, fragment);
        }
        Utils::unindentLog("Initializing shaders done.");
        // Clearing the flag turns startUsing() and stopUsing() into no-ops, so callers need no
        // check of their own after a failed build.
        if (!built) {
            m_shadersSupported = false;
        }
    }
    if (!m_shadersSupported) {
        Utils::print("WARNING: Shaders not supported.\n");
    }
    // Only a finished shader becomes the instance: a missing file throws out of the constructor,
    // and the error screen's switch to 2D must not reach a half-built object.
    s_instance = this;
}

Shader::~Shader() {
    // The 2D mode switch reaches the shader through instance(); it must not find a dead one.
    if (s_instance == this) {
        s_instance = nullptr;
    }
    if (m_program != 0) {
        // OpenGL puts off deleting a program that is still current, so it is unbound first.
        // Testing this under m_program is enough for both programs, since the second exists only
        // beside the first.
        if (m_isUsing) {
            glUseProgram(0);
        }
        glDeleteProgram(m_program);
    }
    if (m_programWithoutPointLights != 0) {
        glDeleteProgram(m_programWithoutPointLights);
    }
    if (m_vertexShader != 0) {
        glDeleteShader(m_vertexShader);
    }
    if (m_fragmentShader != 0) {
        glDeleteShader(m_fragmentShader);
    }
}

bool Shader::compileShaders(char const* vertexSource, int vertexLength, char const* fragmentSource,
                            int fragmentLength) {
    m_vertexShader = compileOne(GL_VERTEX_SHADER, vertexSource, vertexLength);
    m_fragmentShader = compileOne(GL_FRAGMENT_SHADER, fragmentSource, fragmentLength);
    // Both results are read before the branch, so that when either stage fails the logs of both
    // get printed. The shader names stay in the members even then, and the destructor deletes
    // them.
    bool const vertexOk = isCompiled(m_vertexShader);
    bool const fragmentOk = isCompiled(m_fragmentShader);
    if (vertexOk && fragmentOk) {
        m_program = glCreateProgram();
        glAttachShader(m_program, m_vertexShader);
        glAttachShader(m_program, m_fragmentShader);
        glLinkProgram(m_program);
        GLint linked = GL_FALSE;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        if (linked == GL_TRUE) {
            return true;
        }
        // A failed link says why in the program's log, which is as useful as a compile log.
        printInfoLog("Shader program: ", m_program, true);
        glDeleteProgram(m_program);
        // Zero marks that there is no program: getProgram() reports it and the destructor skips
        // its delete.
        m_program = 0;
        return false;
    }
    printInfoLog("Vertex shader: ", m_vertexShader, false);
    printInfoLog("Fragment shader: ", m_fragmentShader, false);
    return false;
}

// Looks at w alone: 0 is a direction, anything else counts as a point light. An empty list gives
// false.
bool Shader::hasPointLights() const {
    for (ShaderLight const& light : m_lights) {
        if (light.position[3] != 0.0f) {
            return true;
        }
    }
    return false;
}

void Shader::startUsing() {
    if (!m_shadersSupported) {
        return;
    }
    // The program without point lights is taken when it exists and no point light would count this
    // time: either lighting is off, whatever the list holds, or the list has only directional
    // lights. With one light of w = 1 and lighting on, the full program runs.
    GLuint const program = m_programWithoutPointLights != 0 && !(m_usesLight && hasPointLights())
                               ? m_programWithoutPointLights
                               : m_program;
    m_programInUse = program;
    // glUniform calls act on the current program, so this has to come before them. Locations are
    // asked from the chosen program each time because the two programs may number them
    // differently; a name that a program does not use yields -1, which OpenGL ignores.
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "cameraMatrix"), 1, GL_FALSE, m_cameraMatrix);
    glUniform1f(glGetUniformLocation(program, "fogStart"), m_fogMinDistance);
    glUniform1f(glGetUniformLocation(program, "fogEnd"), m_fogMaxDistance);
    glUniform3f(glGetUniformLocation(program, "data"), m_data.x(), m_data.y(), m_data.z());
    // Scales the byte channels to fractions, so 128 becomes 0.5. Alpha is sent as 1 whatever the
    // stored colour says.
    glUniform4f(glGetUniformLocation(program, "fogColor"), m_fogColor.r() / 256.0f, m_fogColor.g() / 256.0f,
                m_fogColor.b() / 256.0f, 1.0f);
    glUniform1i(glGetUniformLocation(program, "usesLight"), m_usesLight ? 1 : 0);
    glUniform1i(glGetUniformLocation(program, "userDefinedTextureId"), m_userDefinedTextureId);
    // GLSL cannot ask whether a fixed-function light is switched on, so a program reading the
    // fixed-function light state learns it here.
    GLint enabledLights = 0;
    for (int i = 0; i < 8; ++i) {
        if (glIsEnabled(GL_LIGHT0 + i)) {
            // One bit per light: with GL_LIGHT0 and GL_LIGHT2 switched on the mask is 1 + 4 = 5.
            enabledLights |= 1 << i;
        }
    }
    glUniform1i(glGetUniformLocation(program, "enabledLights"), enabledLights);
    sendLights(program);
    glUniform1i(glGetUniformLocation(program, "fogEnabled"), m_fogEnabled ? 1 : 0);
    m_isUsing = true;
}

void Shader::setLights(std::vector<ShaderLight> const& lights,
                       CoreUtils::BasicVector<3, float> const& ambient) {
    // Keeps the order given and cuts the tail, so of 12 lights the first 9 stay. This cap is what
    // keeps the fixed-size arrays in sendLights() from overflowing. Nothing is sorted here: the
    // caller has to put directional lights first.
    m_lights.assign(lights.begin(), lights.begin() + std::min<size_t>(lights.size(), MAX_LIGHTS));
    m_ambient = ambient;
}

void Shader::sendLights(unsigned program) const {
    int const count = static_cast<int>(m_lights.size());
    float positions[MAX_LIGHTS * 4] = {};
    float colors[MAX_LIGHTS * 3] = {};
    float ambients[MAX_LIGHTS * 3] = {};
    float attenuations[MAX_LIGHTS * 3] = {};
    float ranges[MAX_LIGHTS] = {};
    for (int i = 0; i < count; ++i) {
        ShaderLight const& l = m_lights[static_cast<size_t>(i)];
        // Packs the lights into flat arrays as glUniform*v expects them: light 2 has its position
        // at 8 to 11 and its colour at 6 to 8.
        std::copy(l.position, l.position + 4, positions + 4 * i);
        std::copy(l.color, l.color + 3, colors + 3 * i);
        std::copy(l.ambient, l.ambient + 3, ambients + 3 * i);
        std::copy(l.attenuation, l.attenuation + 3, attenuations + 3 * i);
        ranges[i] = l.range;
    }
    int directional = 0;
    // Counts the leading directional lights and stops at the first point light. The w values 0, 0,
    // 1 give 2, while 0, 1, 0 give 1, so a directional light behind a point light is left out of
    // the count.
    while (directional < count && m_lights[static_cast<size_t>(directional)].position[3] == 0.0f) {
        ++directional;
    }
    glUniform1i(glGetUniformLocation(program, "lightCount"), count);
    glUniform1i(glGetUniformLocation(program, "directionalCount"), directional);
    glUniform3f(glGetUniformLocation(program, "ambientLight"), m_ambient.x(), m_ambient.y(), m_ambient.z());
    // With no lights the arrays are not sent and keep their old contents in the program;
    // lightCount = 0 is what tells it to disregard them.
    if (count > 0) {
        glUniform4fv(glGetUniformLocation(program, "lightPosition"), count, positions);
        glUniform3fv(glGetUniformLocation(program, "lightColor"), count, colors);
        glUniform3fv(glGetUniformLocation(program, "lightAmbient"), count, ambients);
        glUniform3fv(glGetUniformLocation(program, "lightAttenuation"), count, attenuations);
        glUniform1fv(glGetUniformLocation(program, "lightRange"), count, ranges);
    }
}

void Shader::stopUsing() {
    if (!m_shadersSupported) {
        return;
    }
    // m_programInUse is left alone, so getProgram() still names the last program used while
    // isUsing() is already false.
    m_isUsing = false;
    glUseProgram(0);
}

// Copies 16 floats, so the caller's array may change or go away afterwards. They are uploaded
// untransposed, which means column-major order.
void Shader::injectCameraInfos(float const* m) {
    for (int i = 0; i < 16; ++i) {
        m_cameraMatrix[i] = m[i];
    }
}

// The three setters each replace one component of the "data" uniform and carry the other two over,
// so they can be called in any order. With (1, 2, 3) stored, d = 5 gives (5, 2, 3).
void Shader::injectMiscData1(float d) {
    m_data = CoreUtils::BasicVector<3, float>(d, m_data.y(), m_data.z());
}

void Shader::injectMiscData2(float d) {
    m_data = CoreUtils::BasicVector<3, float>(m_data.x(), d, m_data.z());
}

void Shader::injectMiscData3(float d) {
    m_data = CoreUtils::BasicVector<3, float>(m_data.x(), m_data.y(), d);
}
