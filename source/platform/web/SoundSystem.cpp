#include "SoundLoad.h"

#include <AL/al.h>
#include <AL/alc.h>

// The browser has no ALUT: the sound system opens Web Audio through Emscripten's OpenAL directly,
// and reports failures in ALUT's words, so the engine's messages read the same on both.
namespace {
ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
const char* s_error = nullptr;

bool fail(const char* error) {
    s_error = error;
    return false;
}
} // namespace

namespace SoundLoad {

bool initAlut(char*) {
    if (s_context != nullptr) {
        return fail("ALUT has already been initialised");
    }
    s_device = alcOpenDevice(nullptr);
    if (s_device == nullptr) {
        return fail("There was an error opening the ALC device");
    }
    s_context = alcCreateContext(s_device, nullptr);
    if (s_context == nullptr) {
        alcCloseDevice(s_device);
        s_device = nullptr;
        return fail("There was an error creating an ALC context");
    }
    if (!alcMakeContextCurrent(s_context)) {
        alcDestroyContext(s_context);
        alcCloseDevice(s_device);
        s_context = nullptr;
        s_device = nullptr;
        return fail("There was an error making an ALC context current");
    }
    return true;
}

bool exitAlut() {
    if (s_context == nullptr) {
        return fail("ALUT has not been initialised");
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s_context);
    s_context = nullptr;
    const bool closed = alcCloseDevice(s_device) == ALC_TRUE;
    s_device = nullptr;
    return closed || fail("There was an error closing the ALC device");
}

std::string alutErrorText() {
    // Read once, as ALUT clears its error when it is asked for.
    const char* error = s_error != nullptr ? s_error : "No ALUT error found";
    s_error = nullptr;
    return error;
}

} // namespace SoundLoad
