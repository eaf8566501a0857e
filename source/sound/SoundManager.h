#pragma once

#include "Sound.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

/// Starts and stops OpenAL (through ALUT) and shares loaded sounds by file name: a file loaded
/// twice is one Sound, freed when its last user releases it. Sounds outlive any one manager: the
/// sound system can be restarted (Engine::resetSoundSystem) under a game that holds sounds and
/// music, shared or loaded with loadSound2, and each plays again from the new manager on (a
/// restart stops what was playing). At the engine's end, sounds the game still holds are unloaded
/// with it.
///
/// Music streams are kept fed by a thread of the manager's own, started with the first stream:
/// the frame loop never decodes music and needs no call each frame.
class SoundManager {
public:
    explicit SoundManager(const char* programName);
    /// Closing OpenAL can fail, and that failure is reported as EngineError.
    ~SoundManager() noexcept(false);
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    /// With loadInMemory the whole file is decoded now into one buffer: short sounds that play
    /// often. Without it the file is streamed while it plays (Ogg Vorbis, WAV and the other
    /// formats libsndfile reads, mono or stereo): music, which then holds a few buffers of
    /// samples however long it lasts.
    Sound* loadSound(const char* fileName, bool loadInMemory);
    /// Loads anew, outside the registry. The sound is the caller's to give back with removeSound2.
    Sound* loadSound2(const char* fileName, bool loadInMemory);
    /// Releases one use; the last one deletes the sound.
    void removeSound(Sound* sound);
    void removeSound2(Sound* sound);
    /// Unloads every sound still held, shared or not, and empties the registry: the engine's last
    /// word before it closes the sound system. Pointers to them are dead afterwards.
    void unloadAll();
    /// A sound going away by any road; the manager no longer looks after it.
    static void forget(Sound* sound);

    /// Streams are fed by the manager's thread; nothing is left to do each frame.
    void manage() {}
    void onSuspending() {}
    void onResuming() {}

private:
    void releaseHeldSounds();
    void reloadHeldSounds();
    void addStream(Sound* stream);
    void stopStreamThread();
    void feedStreams();
    // One pass over the streams; whether any is playing.
    bool feedStreamsOnce();

    static std::map<std::string, Sound*> m_database;
    static std::map<Sound*, int> m_counter;
    // Every sound loadSound2 made and not yet deleted, with its file name: what a restart carries
    // over and what the engine's end unloads.
    static std::map<Sound*, std::string> m_held;

    std::string m_programName;
    std::list<Sound*> m_streams; // those fed by this manager; guarded by m_streamsMutex once its thread runs
    std::mutex m_streamsMutex;
    std::condition_variable m_streamsWake;
    std::atomic<unsigned> m_streamKicks{0}; // counts the streams' calls for feeding
    bool m_streamThreadStopping = false;
    std::thread m_streamThread;
    // In a browser, the timer that stands for the thread.
    long m_streamTimer = 0;
};
