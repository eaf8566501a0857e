#include "Sound_Basic.h"

#include "Session.h"
#include "Utils.h"

#include <AL/al.h>

#include <algorithm>

Sound_Basic::Sound_Basic(unsigned buffer, unsigned source) : m_buffer(buffer) {
    if (source != 0)
        m_voices.push_back({source, 0, {}});
}

Sound_Basic::~Sound_Basic() {
    releaseNames();
}

void Sound_Basic::play(bool waitUntilEnd) {
    const unsigned source = startVoice({});
    if (!waitUntilEnd || source == 0)
        return;
    // Anything but playing counts as the end: a source that failed to start would otherwise
    // keep this loop waiting for a stop that never comes.
    bool playing;
    do {
        playing = SourceControl::isPlaying(source);
        Utils::sleepMs(10);
    } while (playing);
}

void Sound_Basic::play(const PlayOptions& options) {
    startVoice(options);
}

unsigned Sound_Basic::startVoice(const PlayOptions& options) {
    if (m_voices.empty())
        return 0;
    if (Session::isActive())
        Session::soundStarted(m_name);
    Voice& voice = voiceForNextPlay();
    // A paused single voice goes on as it was held, as a bare OpenAL source does.
    if (!SourceControl::isPaused(voice.source)) {
        m_settings.with(options.volume, options.pitch, options.pan)
            .applyAll(voice.source, SourceControl::bufferChannels(m_buffer));
        voice.ownVolume = options.volume;
    }
    alSourcePlay(voice.source);
    voice.startedAt = ++m_plays;
    return voice.source;
}

Sound_Basic::Voice& Sound_Basic::voiceForNextPlay() {
    // One voice: playing again restarts it (or, paused, goes on), as a bare OpenAL source does.
    if (m_maxVoices == 1)
        return m_voices.front();
    const auto idle = std::find_if(m_voices.begin(), m_voices.end(),
                                   [](const Voice& v) { return !SourceControl::isSounding(v.source); });
    if (idle != m_voices.end())
        return *idle;
    if (m_voices.size() < m_maxVoices)
        return addVoice();
    Voice& oldest = *std::min_element(m_voices.begin(), m_voices.end(), [](const Voice& a, const Voice& b) {
        return a.startedAt < b.startedAt;
    });
    // A paused voice would go on where it was held; the cut one starts over.
    alSourceStop(oldest.source);
    return oldest;
}

Sound_Basic::Voice& Sound_Basic::addVoice() {
    unsigned source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(m_buffer));
    applySettings(source);
    m_voices.push_back({source, 0, {}});
    return m_voices.back();
}

void Sound_Basic::applySettings(unsigned source) const {
    m_settings.applyTo(source, SourceControl::bufferChannels(m_buffer));
    if (m_looping)
        alSourcei(source, AL_LOOPING, AL_TRUE);
}

void Sound_Basic::stop() {
    for (const Voice& voice : m_voices)
        alSourceStop(voice.source);
}

bool Sound_Basic::isPlaying() {
    const bool playing = std::any_of(m_voices.begin(), m_voices.end(),
                                     [](const Voice& v) { return SourceControl::isSounding(v.source); });
    // How long a sound plays is real time, which a replay does not follow: the answer is recorded.
    if (Session::isActive())
        return Session::reading(SessionFile::ReadingKind::SoundPlaying, playing) != 0;
    return playing;
}

void Sound_Basic::pause() {
    for (const Voice& voice : m_voices)
        if (SourceControl::isPlaying(voice.source))
            alSourcePause(voice.source);
}

void Sound_Basic::resume() {
    for (const Voice& voice : m_voices)
        if (SourceControl::isPaused(voice.source))
            alSourcePlay(voice.source);
}

bool Sound_Basic::isPaused() {
    bool paused = false;
    for (const Voice& voice : m_voices) {
        const int state = SourceControl::state(voice.source);
        if (state == AL_PLAYING)
            return false;
        paused = paused || state == AL_PAUSED;
    }
    return paused;
}

void Sound_Basic::setVolume(unsigned char volume) {
    m_settings.setVolume(volume);
    for (const Voice& voice : m_voices)
        if (!voice.ownVolume)
            m_settings.applyVolume(voice.source);
}

// Pitch and pan are a play's character: they reach the plays that follow, and a voice already
// sounding keeps what it started with.
void Sound_Basic::setPitch(float pitch) {
    m_settings.setPitch(pitch);
}

void Sound_Basic::setPan(float pan) {
    m_settings.setPan(pan);
}

void Sound_Basic::setLooping(bool looping) {
    m_looping = looping;
    for (const Voice& voice : m_voices)
        alSourcei(voice.source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void Sound_Basic::setMaxVoices(unsigned voices) {
    m_maxVoices = std::clamp(voices, 1u, MAX_VOICES);
    // Voices past the new limit go at once rather than linger until played.
    while (m_voices.size() > m_maxVoices) {
        unsigned source = m_voices.back().source;
        alSourceStop(source);
        alDeleteSources(1, &source);
        m_voices.pop_back();
    }
}

std::vector<unsigned> Sound_Basic::getVoiceSources() const {
    std::vector<unsigned> sources;
    for (const Voice& voice : m_voices)
        sources.push_back(voice.source);
    return sources;
}

void Sound_Basic::releaseNames() {
    for (const Voice& voice : m_voices) {
        // OpenAL refuses to detach the buffer of a playing or paused source.
        if (SourceControl::isSounding(voice.source))
            alSourceStop(voice.source);
        alSourcei(voice.source, AL_BUFFER, 0);
    }
    if (m_buffer != 0)
        alDeleteBuffers(1, &m_buffer);
    for (Voice& voice : m_voices)
        alDeleteSources(1, &voice.source);
    m_voices.clear();
    m_buffer = 0;
}

void Sound_Basic::adoptNames(unsigned buffer, unsigned source) {
    releaseNames();
    m_buffer = buffer;
    m_voices.push_back({source, 0, {}});
    applySettings(source);
}
