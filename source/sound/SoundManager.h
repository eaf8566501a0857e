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
/// twice is one Sound, freed when its last user releases it. The registry outlives any one
/// manager, so the sound system can be restarted under a game that holds sounds.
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
    /// Loads anew, outside the registry.
    Sound* loadSound2(const char* fileName, bool loadInMemory);
    /// Releases one use; the last one deletes the sound.
    void removeSound(Sound* sound);
    void removeSound2(Sound* sound);

    /// Streams are fed by the manager's thread; nothing is left to do each frame.
    void manage() {}
    void onSuspending() {}
    void onResuming() {}

private:
    void releaseRegisteredSounds();
    void reloadRegisteredSounds();
    void addStream(Sound* stream);
    void stopStreamThread();
    void feedStreams();

    static std::map<std::string, Sound*> m_database;
    static std::map<Sound*, int> m_counter;

    std::string m_programName;
    std::list<Sound*> m_streams; // guarded by m_streamsMutex once the stream thread runs
    std::mutex m_streamsMutex;
    std::condition_variable m_streamsWake;
    std::atomic<unsigned> m_streamKicks{0}; // counts the streams' calls for feeding
    bool m_streamThreadStopping = false;
    std::thread m_streamThread;
};
