#pragma once

// The browser's GLUT is Emscripten's, which has the classic GLUT calls but none of freeglut's
// additions the window code uses. They are supplied here, and input callbacks are queued to be
// delivered inside glutMainLoopEvent, as freeglut delivers them: during the frame's event pass,
// never in the middle of a frame.
#include <GL/glut.h>

#ifdef __cplusplus
extern "C" {
#endif

// Yields to the browser once (it presents the frame and gathers input), then delivers the input
// that arrived.
void glutMainLoopEvent(void);
void glutLeaveFullScreen(void);
void glutSetWindowTitle(const char* title);

void pipspireWebMouseFunc(void (*callback)(int button, int state, int x, int y));
void pipspireWebMotionFunc(void (*callback)(int x, int y));
void pipspireWebPassiveMotionFunc(void (*callback)(int x, int y));
void pipspireWebKeyboardFunc(void (*callback)(unsigned char key, int x, int y));
void pipspireWebKeyboardUpFunc(void (*callback)(unsigned char key, int x, int y));
void pipspireWebSpecialFunc(void (*callback)(int key, int x, int y));
void pipspireWebSpecialUpFunc(void (*callback)(int key, int x, int y));
// The modifiers of the event being delivered, as freeglut answers inside a callback.
int pipspireWebGetModifiers(void);

#ifdef __cplusplus
}
#endif

#define glutMouseFunc pipspireWebMouseFunc
#define glutMotionFunc pipspireWebMotionFunc
#define glutPassiveMotionFunc pipspireWebPassiveMotionFunc
#define glutKeyboardFunc pipspireWebKeyboardFunc
#define glutKeyboardUpFunc pipspireWebKeyboardUpFunc
#define glutSpecialFunc pipspireWebSpecialFunc
#define glutSpecialUpFunc pipspireWebSpecialUpFunc
#define glutGetModifiers pipspireWebGetModifiers
