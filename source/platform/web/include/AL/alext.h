#pragma once

// Emscripten's OpenAL has no extension header. The engine asks alIsExtensionPresent before it uses
// an extension, and the browser's answer is no, so only the names are needed.
#include <AL/al.h>

#define AL_STEREO_ANGLES 0x1030
