#include "Sound_Basic.h"

#include "Session.h"
#include "Utils.h"

#include <AL/al.h>

namespace {

ALint sourceState(unsigned source) {
    // A failed query leaves the value untouched; reading it as stopped ends any wait on it.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

} // namespace

Sound_Basic::Sound_Basic(unsigned buffer, unsigned source) : m_buffer(buffer), m_source(source) {}

Sound_Basic::~Sound_Basic() {
    releaseNames();
}

void Sound_Basic::play(bool waitUntilEnd) {
    if (m_source == 0)
        return;
    if (Session::isActive())
        Session::soundStarted(m_name);
    alSourcePlay(m_source);
    if (!waitUntilEnd)
        return;
    // Anything but playing counts as the end: a source that failed to start would otherwise
    // keep this loop waiting for a stop that never comes.
    ALint state;
    do {
        state = sourceState(m_source);
        Utils::sleepMs(10);
    } while (state == AL_PLAYING);
}

void Sound_Basic::stop() {
    if (m_source != 0)
        alSourceStop(m_source);
}

bool Sound_Basic::isPlaying() {
    if (m_source == 0)
        return false;
    const ALint state = sourceState(m_source);
    const bool playing = state != AL_STOPPED && state != AL_INITIAL;
    // How long a sound plays is real time, which a replay does not follow: the answer is recorded.
    if (Session::isActive())
        return Session::reading(SessionFile::ReadingKind::SoundPlaying, playing) != 0;
    return playing;
}

void Sound_Basic::setVolume(unsigned char volume) {
    m_volume = volume;
    m_volumeSet = true;
    if (m_source != 0)
        alSourcef(m_source, AL_GAIN, static_cast<float>(volume / 256.0));
}

void Sound_Basic::releaseNames() {
    if (m_source != 0) {
        // OpenAL refuses to detach the buffer of a playing or paused source.
        const ALint state = sourceState(m_source);
        if (state == AL_PLAYING || state == AL_PAUSED)
            alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
    }
    if (m_buffer != 0)
        alDeleteBuffers(1, &m_buffer);
    if (m_source != 0)
        alDeleteSources(1, &m_source);
    m_buffer = 0;
    m_source = 0;
}

void Sound_Basic::adoptNames(unsigned buffer, unsigned source) {
    releaseNames();
    m_buffer = buffer;
    m_source = source;
    if (m_volumeSet)
        alSourcef(m_source, AL_GAIN, static_cast<float>(m_volume / 256.0));
}
