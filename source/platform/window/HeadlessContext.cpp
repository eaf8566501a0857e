/*
 * Keeps one EGL context, current without a surface, and two sets of framebuffer objects in it: one
 * the engine draws into, one that holds a single-sampled copy for reading. Opening goes from
 * display to context to GLEW, then chooses how samples will be resolved, and only then creates
 * storage, since the storage depends on that choice. A read is a bracket: beginReading fills the
 * copy and leaves it bound for reading, endReading puts the drawn picture back. All of this shares
 * one file-wide state, and a failure on the way goes through one function that does not return.
 */
#include "HeadlessContext.h"

#include "Session.h"
#include "Utils.h"

// GLEW must come before every other GL header.
#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using CoreUtils::BasicVector;

namespace HeadlessContext {

namespace {

// A framebuffer and what can be attached to it. Names for both colour and texture are generated,
// but allocate attaches just one of them: the texture when the shader copy will sample it,
// otherwise the renderbuffer.
struct Buffers {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    GLuint texture = 0;
};

// The context doubles as the "is open" mark. A sample count of 0 means drawn is single-sampled and
// is read directly, so resolved goes unused by reads.
struct State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    BasicVector<2, int> size{0, 0};
    int samples = WINDOW_SAMPLES;
    Buffers drawn;
    Buffers resolved;
};

State s_state;

// Matches whole words in a space-separated list, as one extension's name can begin another's:
// "EGL_EXT_platform_device" inside "EGL_EXT_platform_device_x" is followed by '_' and is passed
// over. The search then resumes one character on. A null list, which EGL gives when the query
// fails, has no extensions.
bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

// The abort keeps the noreturn promise should the message call come back; openDisplay relies on
// it, having no return after its last fail.
[[noreturn]] void fail(const std::string& what) {
    Utils::dieErrorMessageToUser("Cannot draw off-screen: " + what);
    std::abort();
}

// Mesa's surfaceless platform needs no device node; a driver without it offers its devices.
EGLDisplay openDisplay() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(client, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // A display that is offered but does not initialise is passed over, so the devices below
        // still get their turn.
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
            return display;
        }
    }
    if (hasExtension(client, "EGL_EXT_platform_device")) {
        auto queryDevices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        // At most eight devices are asked for, and the first one that initialises is taken.
        if (queryDevices != nullptr && queryDevices(8, devices, &count)) {
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
                    return display;
                }
            }
        }
    }
    fail("EGL offers neither Mesa's surfaceless platform nor a device");
}

EGLContext createContext(EGLDisplay display) {
    // EGL creates contexts for the API bound last, and that is OpenGL ES until told otherwise, so
    // this must come before eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        fail("EGL has no desktop OpenGL");
    }
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        fail("EGL cannot make a context current without a surface");
    }
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        // The surface type is spelled out because EGL would otherwise ask for configurations that
        // can draw to windows, which an off-screen driver may not have.
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE,
                                 EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1) {
            fail("EGL has no configuration for OpenGL");
        }
    }
    // No version asked for: the compatibility profile, as a GLX window gets, for the fixed-function
    // drawing the engine does.
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        fail("EGL refused an OpenGL context");
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        fail("EGL could not make the OpenGL context current");
    }
    return context;
}

// A window's picture lies top row first; reading a multisampled one, Mesa's software renderer hands
// back each pixel's first sample rather than their mean. The framebuffer is laid out the same way
// and read the same way, so that its pictures are the window's to the byte.
const char* const COPY_VERTEX = "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";
// Row 0 of the copy takes the last row of the texture: with a height of 480, y = 0 fetches row 479
// and y = 479 fetches row 0. The final 0 of texelFetch is the sample's index.
const char* const COPY_FRAGMENT = "#version 150\n"
                                  "uniform sampler2DMS picture;\n"
                                  "uniform int height;\n"
                                  "out vec4 colour;\n"
                                  "void main() {\n"
                                  "    ivec2 at = ivec2(gl_FragCoord.xy);\n"
                                  "    colour = texelFetch(picture, ivec2(at.x, height - 1 - at.y), 0);\n"
                                  "}\n";

// Set once by prepareWindowLayout. s_windowLayout then decides both what allocate attaches and how
// beginReading resolves, so the two must not see different values.
GLuint s_copy = 0;
GLint s_copyHeight = -1;
bool s_windowLayout = false;

// Returns 0 for a shader that does not compile, which the caller takes as a reason to fall back
// rather than to fail.
GLuint compiled(GLenum type, const char* text) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE ? shader : 0;
}

// Without Mesa's top-row-first framebuffers the picture is resolved the standard way instead.
void prepareWindowLayout() {
    s_windowLayout = GLEW_MESA_framebuffer_flip_y && GLEW_ARB_texture_multisample &&
                     glFramebufferParameteri != nullptr && glCreateShader != nullptr;
    if (!s_windowLayout) {
        return;
    }
    const GLuint vertex = compiled(GL_VERTEX_SHADER, COPY_VERTEX);
    const GLuint fragment = compiled(GL_FRAGMENT_SHADER, COPY_FRAGMENT);
    GLint linked = GL_FALSE;
    if (vertex != 0 && fragment != 0) {
        s_copy = glCreateProgram();
        glAttachShader(s_copy, vertex);
        glAttachShader(s_copy, fragment);
        glLinkProgram(s_copy);
        glGetProgramiv(s_copy, GL_LINK_STATUS, &linked);
    }
    // GL keeps a deleted shader alive while a program has it attached, and ignores the name 0, so
    // this holds whether or not compiling succeeded.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (linked != GL_TRUE) {
        glDeleteProgram(s_copy);
        s_copy = 0;
        s_windowLayout = false;
        return;
    }
    s_copyHeight = glGetUniformLocation(s_copy, "height");
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(s_copy);
    // Texture unit 0, the one copyFirstSamples binds the picture to. A uniform is set on the
    // program in use, hence the switch to s_copy and back.
    glUniform1i(glGetUniformLocation(s_copy, "picture"), 0);
    glUseProgram(static_cast<GLuint>(previous));
}

// Gives existing names new storage, so a framebuffer's name survives a resize. It leaves this
// framebuffer bound for both drawing and reading.
void allocate(Buffers& buffers, const BasicVector<2, int>& size, int samples) {
    const bool texture = samples > 0 && s_windowLayout;
    if (texture) {
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, buffers.texture);
        // The last argument fixes the sample positions, which GL requires when a multisampled
        // texture shares a framebuffer with a renderbuffer, as it does here with the depth.
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, size.x(), size.y(), GL_TRUE);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    } else {
        glBindRenderbuffer(GL_RENDERBUFFER, buffers.colour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x(), size.y());
    }
    glBindRenderbuffer(GL_RENDERBUFFER, buffers.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, size.x(), size.y());
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.framebuffer);
    if (texture) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE,
                               buffers.texture, 0);
        glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
    } else {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers.colour);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        fail("the driver cannot draw into a picture of " + std::to_string(size.x()) + " x " +
             std::to_string(size.y()) + " pixels");
    }
    // New storage has undefined contents until it is cleared.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void create(Buffers& buffers) {
    glGenFramebuffers(1, &buffers.framebuffer);
    glGenRenderbuffers(1, &buffers.colour);
    glGenRenderbuffers(1, &buffers.depth);
    glGenTextures(1, &buffers.texture);
}

// The drawn picture comes second so that it is the one left bound. Sizes are raised to at least 1,
// as a framebuffer with an empty attachment is incomplete: 0 x 600 becomes 1 x 600.
void allocateBoth(const BasicVector<2, int>& size) {
    s_state.size = BasicVector<2, int>(std::max(size.x(), 1), std::max(size.y(), 1));
    allocate(s_state.resolved, s_state.size, 0);
    allocate(s_state.drawn, s_state.size, s_state.samples);
}

// Each pixel's first sample into the plain picture, with the state the copy needs kept aside.
void copyFirstSamples(int x, int y, int width, int height) {
    // These three are not covered by the attribute groups pushed below, so they are saved by hand.
    // The texture binding belongs to a unit, so it is read after switching to unit 0, and put back
    // before the game's unit is.
    GLint program = 0, unit = 0, bound = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D_MULTISAMPLE, &bound);
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT |
                 GL_SCISSOR_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    // Only what is read is copied: a test reads pixel by pixel.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The viewport spans the whole picture even for a small rectangle, so that gl_FragCoord stays
    // a pixel position in the picture; the scissor alone limits the work. The vertex shader
    // applies no matrix, so the corners at -1 and 1 cover it exactly.
    glViewport(0, 0, s_state.size.x(), s_state.size.y());
    glUseProgram(s_copy);
    glUniform1i(s_copyHeight, s_state.size.y());
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, s_state.drawn.texture);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, static_cast<GLuint>(bound));
    glUseProgram(static_cast<GLuint>(program));
    glPopAttrib();
    glActiveTexture(static_cast<GLenum>(unit));
}

// Unset, empty and "0" mean no; anything else means yes, even "false".
bool askedFor(const char* value) {
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

} // namespace

bool wanted() {
    const char* display = std::getenv("DISPLAY");
    return Session::drawingOptions().headless || askedFor(std::getenv("PIPSPIRE_HEADLESS")) ||
           display == nullptr || *display == '\0';
}

// The sample count is stored before the test for an open context, so that opening again applies
// the new count as well as the new size.
void open(const BasicVector<2, int>& size, int samples) {
    s_state.samples = samples;
    if (isOpen()) {
        allocateBoth(size);
        return;
    }
    s_state.display = openDisplay();
    s_state.context = createContext(s_state.display);
    // GLEW's GL part is filled before it looks for a GLX display, which there is none of here.
    const GLenum status = glewInit();
    if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) {
        fail(reinterpret_cast<const char*>(glewGetErrorString(status)));
    }
    // GLEW leaves a function pointer null when the driver lacks the call, so these are tested
    // before the first use.
    if (glGenFramebuffers == nullptr || glRenderbufferStorageMultisample == nullptr ||
        glBlitFramebuffer == nullptr) {
        fail("the driver has no framebuffer objects");
    }
    prepareWindowLayout();
    create(s_state.resolved);
    create(s_state.drawn);
    allocateBoth(size);
}

bool isOpen() {
    return s_state.context != EGL_NO_CONTEXT;
}

BasicVector<2, int> size() {
    return s_state.size;
}

void resize(const BasicVector<2, int>& size) {
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    allocateBoth(size);
    // Drawing goes on where it went: into the picture, or where a replay sends unseen frames.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
}

unsigned int framebuffer() {
    return s_state.drawn.framebuffer;
}

void beginReading() {
    beginReading(0, 0, s_state.size.x(), s_state.size.y(), true);
}

void beginReading(int x, int y, int width, int height, bool depth) {
    // A single-sampled picture is read as it is.
    if (s_state.samples == 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s_state.drawn.framebuffer);
        return;
    }
    // Cuts the rectangle to the picture. With a width of 640, x = -5 and width = 20 give 0 to 15;
    // x = 700 and width = 10 give 640 to 640, which is empty but never negative.
    const int x0 = std::clamp(x, 0, s_state.size.x()), y0 = std::clamp(y, 0, s_state.size.y());
    const int x1 = std::clamp(x + width, x0, s_state.size.x()),
              y1 = std::clamp(y + height, y0, s_state.size.y());
    GLint drawing = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
    // A clip rectangle the game left on would clip the copy too.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_state.drawn.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_state.resolved.framebuffer);
    if (s_windowLayout) {
        copyFirstSamples(x0, y0, x1 - x0, y1 - y0);
    } else {
        glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Depth and stencil are blitted in either layout, as the shader writes colour alone. Both
    // pictures use the same depth format, which such a blit requires, and GL_NEAREST is the one
    // filter allowed for it.
    if (depth) {
        glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                          GL_NEAREST);
    }
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
    }
    // Drawing returns to where it was, while reading stays on the plain picture until endReading.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawing));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_state.resolved.framebuffer);
}

void endReading() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_state.drawn.framebuffer);
}

} // namespace HeadlessContext
