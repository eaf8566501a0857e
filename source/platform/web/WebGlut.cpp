// Only the browser's GLUT is included here, not the queueing names of include/GL/freeglut.h.
#include <GL/glut.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <deque>

namespace {

struct QueuedInput {
    enum Kind { Mouse, Motion, PassiveMotion, Key, KeyUp, Special, SpecialUp } kind;
    int a;
    int b;
    int x;
    int y;
    int modifiers;
};

std::deque<QueuedInput> s_queue;
int s_deliveredModifiers = -1;
// GLUT's wheel buttons.
constexpr int GLUT_WHEEL_UP_BUTTON = 3;
constexpr int GLUT_WHEEL_DOWN_BUTTON = 4;
int s_eventPasses = 0;

void (*s_mouse)(int, int, int, int) = nullptr;
void (*s_motion)(int, int) = nullptr;
void (*s_passiveMotion)(int, int) = nullptr;
void (*s_key)(unsigned char, int, int) = nullptr;
void (*s_keyUp)(unsigned char, int, int) = nullptr;
void (*s_special)(int, int, int) = nullptr;
void (*s_specialUp)(int, int, int) = nullptr;

void queue(QueuedInput::Kind kind, int a, int b, int x, int y) {
    s_queue.push_back({kind, a, b, x, y, glutGetModifiers()});
}

void deliver(const QueuedInput& input) {
    switch (input.kind) {
    case QueuedInput::Mouse:
        if (s_mouse)
            s_mouse(input.a, input.b, input.x, input.y);
        break;
    case QueuedInput::Motion:
        if (s_motion)
            s_motion(input.x, input.y);
        break;
    case QueuedInput::PassiveMotion:
        if (s_passiveMotion)
            s_passiveMotion(input.x, input.y);
        break;
    case QueuedInput::Key:
        if (s_key)
            s_key(static_cast<unsigned char>(input.a), input.x, input.y);
        break;
    case QueuedInput::KeyUp:
        if (s_keyUp)
            s_keyUp(static_cast<unsigned char>(input.a), input.x, input.y);
        break;
    case QueuedInput::Special:
        if (s_special)
            s_special(input.a, input.x, input.y);
        break;
    case QueuedInput::SpecialUp:
        if (s_specialUp)
            s_specialUp(input.a, input.x, input.y);
        break;
    }
}

// Emscripten's GLUT negates every wheel delta, which turns Chromium's mousewheel (already positive
// upwards) the wrong way; the standard wheel event says which way it went in every browser. Heard
// on the window, it also keeps Chromium from sending GLUT the legacy event at all, whose handler
// would ask a passive listener to keep the page still (an error in the console).
EM_BOOL queueWheel(int, const EmscriptenWheelEvent* wheel, void*) {
    if (wheel->deltaY == 0.0) {
        return EM_FALSE;
    }
    // GLUT's coordinates are the canvas's pixels, from its top left corner.
    int x = 0;
    int y = 0;
    EM_ASM(
        {
            const canvas = document.getElementById("canvas");
            const box = canvas.getBoundingClientRect();
            const sx = box.width > 0 ? canvas.width / box.width : 1;
            const sy = box.height > 0 ? canvas.height / box.height : 1;
            HEAP32[$2 >> 2] = Math.trunc(($0 - box.left) * sx);
            HEAP32[$3 >> 2] = Math.trunc(($1 - box.top) * sy);
        },
        wheel->mouse.clientX, wheel->mouse.clientY, &x, &y);
    const int button = wheel->deltaY > 0.0 ? GLUT_WHEEL_DOWN_BUTTON : GLUT_WHEEL_UP_BUTTON;
    queue(QueuedInput::Mouse, button, GLUT_DOWN, x, y);
    return EM_FALSE;
}

struct DeliveredModifiers {
    explicit DeliveredModifiers(int modifiers) { s_deliveredModifiers = modifiers; }
    ~DeliveredModifiers() { s_deliveredModifiers = -1; }
};

} // namespace

extern "C" {

void glutMainLoopEvent(void) {
    emscripten_sleep(0);
    // Counted for the page: one pass a frame while the game runs, more while it waits for input.
    EM_ASM({ Module.pipspireEventPasses = $0; }, s_eventPasses + 1);
    // The first pass after a rendered frame: start-up's pass, the first frame's own, then this one.
    if (++s_eventPasses == 3) {
        EM_ASM(if (Module.pipspireFirstFrame) Module.pipspireFirstFrame(););
    }
    // Taken one at a time: a callback may throw (the engine's error screen), leaving the rest queued.
    while (!s_queue.empty()) {
        const QueuedInput input = s_queue.front();
        s_queue.pop_front();
        const DeliveredModifiers modifiers(input.modifiers);
        deliver(input);
    }
}

void glutLeaveFullScreen(void) {
    emscripten_exit_fullscreen();
}

// The window's title is the page's.
void glutSetWindowTitle(const char* title) {
    EM_ASM({ document.title = UTF8ToString($0); }, title);
}

void pipspireWebMouseFunc(void (*callback)(int, int, int, int)) {
    s_mouse = callback;
    emscripten_set_wheel_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, queueWheel);
    // The wheel comes from queueWheel alone (Firefox still sends GLUT its legacy event).
    glutMouseFunc([](int button, int state, int x, int y) {
        if (button != GLUT_WHEEL_UP_BUTTON && button != GLUT_WHEEL_DOWN_BUTTON) {
            queue(QueuedInput::Mouse, button, state, x, y);
        }
    });
}

void pipspireWebMotionFunc(void (*callback)(int, int)) {
    s_motion = callback;
    glutMotionFunc([](int x, int y) { queue(QueuedInput::Motion, 0, 0, x, y); });
}

void pipspireWebPassiveMotionFunc(void (*callback)(int, int)) {
    s_passiveMotion = callback;
    glutPassiveMotionFunc([](int x, int y) { queue(QueuedInput::PassiveMotion, 0, 0, x, y); });
}

void pipspireWebKeyboardFunc(void (*callback)(unsigned char, int, int)) {
    s_key = callback;
    glutKeyboardFunc([](unsigned char key, int x, int y) { queue(QueuedInput::Key, key, 0, x, y); });
}

void pipspireWebKeyboardUpFunc(void (*callback)(unsigned char, int, int)) {
    s_keyUp = callback;
    glutKeyboardUpFunc([](unsigned char key, int x, int y) { queue(QueuedInput::KeyUp, key, 0, x, y); });
}

void pipspireWebSpecialFunc(void (*callback)(int, int, int)) {
    s_special = callback;
    glutSpecialFunc([](int key, int x, int y) { queue(QueuedInput::Special, key, 0, x, y); });
}

void pipspireWebSpecialUpFunc(void (*callback)(int, int, int)) {
    s_specialUp = callback;
    glutSpecialUpFunc([](int key, int x, int y) { queue(QueuedInput::SpecialUp, key, 0, x, y); });
}

int pipspireWebGetModifiers(void) {
    return s_deliveredModifiers >= 0 ? s_deliveredModifiers : glutGetModifiers();
}
}
