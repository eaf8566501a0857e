#pragma once

// No GLX in a browser: the few entry points the engine fetches by name are answered by the web
// platform (platform/web/GLCompat.cpp) from what WebGL has.
#include <GL/gl.h>

#ifdef __cplusplus
extern "C" {
#endif

void (*glXGetProcAddress(const GLubyte* name))(void);

#ifdef __cplusplus
}
#endif
