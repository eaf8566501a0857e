#include "SoundManager.h"

#include "EngineError.h"
#include "SoundLoad.h"
#include "SoundStream.h"
#include "Sound_Basic.h"
#include "Utils.h"

#include <algorithm>
#include <chrono>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

std::map<std::string, Sound*> SoundManager::m_database;
std::map<Sound*, int> SoundManager::m_counter;
std::map<Sound*, std::string> SoundManager::m_held;

namespace {
// Well inside the time one stream buffer lasts, so a stream is refilled long before it runs dry.
constexpr std::chrono::milliseconds STREAM_FEED_PERIOD{10};
// With no stream playing the thread sleeps until one is played; this only bounds a missed call.
constexpr std::chrono::milliseconds STREAM_IDLE_PERIOD{250};
} // namespace

SoundManager::SoundManager(const char* programName)
    : m_programName(programName != nullptr ? programName : "") {
    if (!SoundLoad::initAlut(m_programName.data()))
        Utils::dieErrorMessageToUser("SoundManager::SoundManager: " + SoundLoad::alutErrorText());
    reloadHeldSounds();
}

SoundManager::~SoundManager() noexcept(false) {
    stopStreamThread();
    releaseHeldSounds();
    m_programName.clear();
    if (!SoundLoad::exitAlut())
        Utils::dieErrorMessageToUser("SoundManager::~SoundManager: " + SoundLoad::alutErrorText());
}

Sound* SoundManager::loadSound(const char* fileName, bool loadInMemory) {
    const auto found = m_database.find(fileName);
    if (found != m_database.end()) {
        ++m_counter[found->second];
        return found->second;
    }
    Sound* sound = loadSound2(fileName, loadInMemory);
    m_database[fileName] = sound;
    m_counter[sound] = 1;
    return sound;
}

Sound* SoundManager::loadSound2(const char* fileName, bool loadInMemory) {
    Utils::print((std::string("Loading sound:    ") + fileName + " (shared)\n").c_str());
    if (!loadInMemory) {
        auto* stream = new SoundStream(fileName);
        m_held[stream] = fileName;
        addStream(stream);
        return stream;
    }
    unsigned buffer = 0;
    unsigned source = 0;
    SoundLoad::loadSound(fileName, &buffer, &source);
    auto* sound = new Sound_Basic(buffer, source);
    sound->setName(fileName);
    m_held[sound] = fileName;
    return sound;
}

void SoundManager::removeSound(Sound* sound) {
    const auto counted = m_counter.find(sound);
    if (counted == m_counter.end()) {
        // Counting a stranger down would leave a negative use count behind for its address.
        Utils::warningMessageToUser("SoundManager::removeSound: this sound is not loaded");
        return;
    }
    if (--counted->second != 0)
        return;
    m_counter.erase(counted);

    const auto named = std::find_if(m_database.begin(), m_database.end(),
                                    [sound](const auto& entry) { return entry.second == sound; });
    if (named == m_database.end())
        return;
    Utils::print(("Unloading sound (shared): " + named->first + "\n").c_str());
    removeSound2(sound);
    m_database.erase(named);
}

void SoundManager::removeSound2(Sound* sound) {
    if (sound->isSoundStream()) {
        // Out of the stream thread's hands before it goes.
        std::lock_guard lock(m_streamsMutex);
        m_streams.remove(sound);
    }
    delete sound;
}

void SoundManager::forget(Sound* sound) {
    m_held.erase(sound);
}

void SoundManager::unloadAll() {
    // Every sound still lent out, shared or not, goes with the engine that lent it.
    const std::map<Sound*, std::string> held = m_held;
    for (const auto& [heldSound, name] : held) {
        Sound* const sound = heldSound;
        const auto registered = std::find_if(m_database.begin(), m_database.end(),
                                             [sound](const auto& entry) { return entry.second == sound; });
        Utils::print(("Unloading sound" + std::string(registered != m_database.end() ? " (shared)" : "") +
                      ": " + name + "\n")
                         .c_str());
        removeSound2(sound);
    }
    m_database.clear();
    m_counter.clear();
}

void SoundManager::addStream(Sound* sound) {
    auto* stream = dynamic_cast<SoundStream*>(sound);
    if (stream == nullptr)
        return;
    stream->attach([this] {
        ++m_streamKicks;
        m_streamsWake.notify_one();
    });
    {
        std::lock_guard lock(m_streamsMutex);
        m_streams.push_back(stream);
    }
#ifdef __EMSCRIPTEN__
    // No threads in the page: the browser's timer feeds the streams between frames and while the
    // frame loop sleeps, as often as the thread would.
    if (m_streamTimer == 0)
        m_streamTimer = emscripten_set_interval(
            [](void* manager) { static_cast<SoundManager*>(manager)->feedStreamsOnce(); },
            static_cast<double>(STREAM_FEED_PERIOD.count()), this);
#else
    if (!m_streamThread.joinable())
        m_streamThread = std::thread([this] { feedStreams(); });
#endif
}

bool SoundManager::feedStreamsOnce() {
    bool playing = false;
    for (Sound* sound : m_streams)
        if (auto* stream = dynamic_cast<SoundStream*>(sound))
            playing = stream->service() || playing;
    return playing;
}

void SoundManager::feedStreams() {
    std::unique_lock lock(m_streamsMutex);
    while (!m_streamThreadStopping) {
        const unsigned kicks = m_streamKicks;
        const bool playing = feedStreamsOnce();
        m_streamsWake.wait_for(lock, playing ? STREAM_FEED_PERIOD : STREAM_IDLE_PERIOD,
                               [&] { return m_streamThreadStopping || m_streamKicks != kicks; });
    }
}

void SoundManager::stopStreamThread() {
#ifdef __EMSCRIPTEN__
    if (m_streamTimer != 0)
        emscripten_clear_interval(m_streamTimer);
    m_streamTimer = 0;
#endif
    if (!m_streamThread.joinable())
        return;
    {
        std::lock_guard lock(m_streamsMutex);
        m_streamThreadStopping = true;
    }
    m_streamsWake.notify_one();
    m_streamThread.join();
}

void SoundManager::releaseHeldSounds() {
    // Their OpenAL names die with the audio context; the sounds themselves stay with whoever holds
    // them, shared or loaded on their own, and get new names from the next manager.
    for (const auto& [sound, name] : m_held) {
        if (auto* basic = dynamic_cast<Sound_Basic*>(sound))
            basic->releaseNames();
        else if (auto* stream = dynamic_cast<SoundStream*>(sound))
            stream->detach();
    }
    m_streams.clear();
}

void SoundManager::reloadHeldSounds() {
    for (const auto& [sound, name] : m_held) {
        if (sound->isSoundStream())
            addStream(sound);
        auto* basic = dynamic_cast<Sound_Basic*>(sound);
        if (basic == nullptr || basic->getSource() != 0)
            continue;
        unsigned buffer = 0;
        unsigned source = 0;
        try {
            SoundLoad::loadSound(name.c_str(), &buffer, &source);
        } catch (const EngineError&) {
            // One file gone since it was first loaded should not take the whole sound system down.
            Utils::warningMessageToUser("Sound " + name + " stays silent: it could not be loaded again");
            continue;
        }
        basic->adoptNames(buffer, source);
    }
}
