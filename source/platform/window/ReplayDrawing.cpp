/*
 * Switches GL drawing between the visible picture and a framebuffer of one pixel. s_window
 * remembers the current target, so drawIntoWindow binds only on a change, and sink builds the
 * small framebuffer when it is first needed.
 */
#include "ReplayDrawing.h"

#include "HeadlessContext.h"

// GLEW must come before every other GL header.
#include <GL/glew.h>

namespace ReplayDrawing {

namespace {

bool s_window = true;
// Zero means not built yet; GL never hands out 0 as a generated name.
GLuint s_sink = 0;

GLuint sink() {
    if (s_sink == 0) {
        GLuint buffers[2] = {0, 0};
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &s_sink);
        glBindFramebuffer(GL_FRAMEBUFFER, s_sink);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    }
    // Kept for later calls, so the buffers are made once.
    return s_sink;
}

} // namespace

void drawIntoWindow(bool window) {
    // Without framebuffer objects every frame is drawn, as it always was.
    if (window == s_window || glBindFramebuffer == nullptr) {
        return;
    }
    s_window = window;
    // Off-screen the picture lives in HeadlessContext's own framebuffer, not in framebuffer 0.
    glBindFramebuffer(GL_FRAMEBUFFER,
                      window ? (HeadlessContext::isOpen() ? HeadlessContext::framebuffer() : 0) : sink());
}

bool isDrawingIntoWindow() {
    return s_window;
}

} // namespace ReplayDrawing
