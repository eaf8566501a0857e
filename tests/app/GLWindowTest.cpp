// The GL tests' own window, in an X server or off-screen: the same pixels either way, down to
// edges that fall exactly on pixel centres, which a multisampled picture would cut elsewhere (its
// first sample is not at the centre).
#include "support/GLWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A white square on black whose edges run through pixel centres, in window pixels from the
// bottom-left.
void drawSquareOnCentres(float from, float to) {
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, GLWindow::size(), 0.0, GLWindow::size(), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(255, 255, 255);
    glBegin(GL_QUADS);
    glVertex2f(from, from);
    glVertex2f(to, from);
    glVertex2f(to, to);
    glVertex2f(from, to);
    glEnd();
}

TEST(GLWindow, EdgesOnPixelCentresFallAsInAWindow) {
    GLWindow::open(64, false);
    drawSquareOnCentres(10.5f, 20.5f);
    // A window takes a centre on its left and bottom edges: columns 10 to 19, rows 10 to 19.
    struct Probe {
        int x, y, red;
    };
    for (const Probe& p : {Probe{10, 15, 255}, Probe{20, 15, 0}, Probe{15, 10, 255}, Probe{15, 20, 0},
                           Probe{9, 15, 0}, Probe{19, 19, 255}, Probe{15, 9, 0}}) {
        EXPECT_EQ(GLWindow::pixel(p.x, p.y)[0], p.red) << "pixel " << p.x << ", " << p.y;
    }
    std::string const where = GLWindow::offScreen() ? "off-screen" : "in a window";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << where;
}

} // namespace
