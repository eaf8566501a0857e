#include "SoundLoad.h"

#include <AL/alut.h>

// Opening and closing the sound system through ALUT, with its words for what went wrong.
namespace SoundLoad {

bool initAlut(char* programName) {
    int argc = 1;
    char* argv[] = {programName, nullptr};
    return alutInit(&argc, argv) == AL_TRUE;
}

bool exitAlut() {
    return alutExit() == AL_TRUE;
}

std::string alutErrorText() {
    return alutGetErrorString(alutGetError());
}

} // namespace SoundLoad
