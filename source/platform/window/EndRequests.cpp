#include "EndRequests.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t s_requested = 0;

void onSignal(int) {
    s_requested = 1;
}

Atom s_protocols = None;
Atom s_deleteWindow = None;
Bool (*s_convertClientMessage)(Display*, XEvent*, xEvent*) = nullptr;

// Xlib converts every ClientMessage from the wire here, before freeglut reads its queue: a close
// request raises the flag and never reaches freeglut, which would destroy the window and exit.
Bool takeCloseRequest(Display* display, XEvent* event, xEvent* wire) {
    const Bool queued = s_convertClientMessage(display, event, wire);
    if (queued && event->type == ClientMessage && event->xclient.message_type == s_protocols &&
        static_cast<Atom>(event->xclient.data.l[0]) == s_deleteWindow) {
        s_requested = 1;
        return False;
    }
    return queued;
}

// Should a close request reach freeglut all the same, the window is gone but the loop still ends
// and the game's deinit runs.
void onWindowClosed() {
    s_requested = 1;
}

} // namespace

namespace EndRequests {

void install() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) {
        return;
    }
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutCloseFunc(onWindowClosed);
    s_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    s_deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XLockDisplay(display);
    const auto previous = XESetWireToEvent(display, ClientMessage, takeCloseRequest);
    if (previous != takeCloseRequest) {
        s_convertClientMessage = previous;
    }
    XUnlockDisplay(display);
}

bool requested() {
    return s_requested != 0;
}

void reset() {
    s_requested = 0;
}

} // namespace EndRequests
