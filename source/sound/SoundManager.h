#pragma once

#include "Sound.h"

#include <list>
#include <map>
#include <string>

/// Starts and stops OpenAL (through ALUT) and shares loaded sounds by file name: a file loaded
/// twice is one Sound, freed when its last user releases it. The registry outlives any one
/// manager, so the sound system can be restarted under a game that holds sounds.
class SoundManager {
public:
    explicit SoundManager(const char* programName);
    /// Closing OpenAL can fail, and that failure is reported as EngineError.
    ~SoundManager() noexcept(false);
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    /// The flag asks for a fully loaded sound; every sound is fully loaded here.
    Sound* loadSound(const char* fileName, bool loadInMemory);
    /// Loads anew, outside the registry.
    Sound* loadSound2(const char* fileName, bool loadInMemory);
    /// Releases one use; the last one deletes the sound.
    void removeSound(Sound* sound);
    void removeSound2(Sound* sound);

    void manage() {}
    void onSuspending() {}
    void onResuming() {}

private:
    void releaseRegisteredSounds();
    void reloadRegisteredSounds();

    static std::map<std::string, Sound*> m_database;
    static std::map<Sound*, int> m_counter;

    std::string m_programName;
    std::list<Sound*> m_streams;
};
