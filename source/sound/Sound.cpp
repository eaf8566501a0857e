#include "Sound.h"

#include "SoundManager.h"

Sound::~Sound() {
    // However it goes, a deleted sound must not be touched by a restart of the sound system.
    SoundManager::forget(this);
}
