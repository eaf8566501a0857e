#pragma once

#include <chrono>
#include <string>

struct _XDisplay;

namespace testsupport {

// Opens the X display named by DISPLAY. A busy X server now and then refuses a connection (EAGAIN,
// ECONNRESET), so this tries again with a growing pause until the time is up; null then, with the
// last error in failure.
_XDisplay* openDisplay(std::chrono::milliseconds within = std::chrono::seconds(20),
                       std::string* failure = nullptr);

// glutInit with the same retries: freeglut ends the process when its own connection is refused.
// Ends the test program with freeglut's message when the display stays out of reach. Nothing when
// the engine draws off-screen.
void initGlut(const char* programName);

// Whether the cursor the X server shows now (XFixes) has a pixel that is not transparent.
bool cursorShows(_XDisplay* display);

} // namespace testsupport
