/*
 * Loads sound files into OpenAL buffers, each with a source ready to play it. loadSound chooses by
 * file name: WAV files go through ALUT, while Ogg files are decoded by loadOggPrivate to 16-bit
 * samples, folded to stereo if they have more than two channels, and uploaded by loadOgg. OpenAL
 * needs a current context, so initAlut comes before any loading. Failures are reported through
 * Utils::dieErrorMessageToUser, and the OpenAL names made so far are released.
 */
#include "SoundLoad.h"

#include "EngineError.h"
#include "Utils.h"

#include <AL/al.h>
#include <AL/alut.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>

namespace {

constexpr int OGG_CHUNK_BYTES = 32768;

// Ignores case, so "Theme.OGG" counts. The cast to unsigned char matters because tolower is
// undefined for negative values.
bool hasOggName(const std::string& fileName) {
    std::string lower = fileName;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".ogg") == 0;
}

// Callers rely on this not returning: loadOggPrivate would otherwise go on with a null file.
void logAndRaise(const std::string& message) {
    Utils::print((message + "\n").c_str());
    Utils::dieErrorMessageToUser(message);
}

// Vorbis fixes the speaker order up to eight channels: the front pair is 0 and 2 with the
// centre between them, except for quadraphonic streams, where it is 0 and 1 with no centre.
struct FrontLayout {
    int left;
    int right;
    // -1 means that there is no centre channel to mix in.
    int centre;
};

FrontLayout frontLayout(int channels) {
    if (channels == 3 || (channels >= 5 && channels <= 8))
        return {0, 2, 1};
    return {0, 1, -1};
}

// Low byte first, matching what ov_read is asked for: 0x34, 0x12 gives 0x1234. Without the
// unsigned casts a low byte above 127 would spread its sign over the high one.
std::int16_t readSample(const char* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(p[0])) |
                                     static_cast<std::uint16_t>(static_cast<unsigned char>(p[1])) << 8);
}

// Mixing can leave the 16-bit range: 30000 plus half of 10000 is 35000, which is stored as 32767
// instead of wrapping to a negative value.
void writeSample(char* p, int value) {
    const auto clamped =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(value, -32768, 32767)));
    p[0] = static_cast<char>(clamped & 0xFF);
    p[1] = static_cast<char>(clamped >> 8);
}

// OpenAL has no format for more than two channels here, and handing it the interleaved frames as
// if they were stereo would play them slower and scrambled; the front pair (with half the centre)
// keeps what the listener hears in place.
void foldToStereo(std::vector<char>& data, int channels) {
    // Expects more than two channels. With six, a frame shrinks from 12 bytes to 4; an incomplete
    // frame at the end is dropped.
    const FrontLayout layout = frontLayout(channels);
    const std::size_t inFrame = static_cast<std::size_t>(channels) * 2;
    const std::size_t frames = data.size() / inFrame;
    for (std::size_t i = 0; i < frames; ++i) {
        const char* in = data.data() + i * inFrame;
        // All samples are read before any is written, because in the first frame input and output
        // start at the same byte.
        int left = readSample(in + layout.left * 2);
        int right = readSample(in + layout.right * 2);
        if (layout.centre >= 0) {
            const int centre = readSample(in + layout.centre * 2);
            left += centre / 2;
            right += centre / 2;
        }
        // Output frames are smaller than input frames, so writing in place never overtakes reading.
        char* out = data.data() + i * 4;
        writeSample(out, left);
        writeSample(out + 2, right);
    }
    data.resize(frames * 4);
}

// The source goes first, since OpenAL refuses to delete a buffer still attached to one. The names
// are passed by value, so callers zero their own copies.
void releaseNames(unsigned source, unsigned buffer) {
    if (source != 0)
        alDeleteSources(1, &source);
    if (buffer != 0)
        alDeleteBuffers(1, &buffer);
}

} // namespace

namespace SoundLoad {

// The caller's variables are written last, so an exception leaves them unchanged.
void loadSound(const char* fileName, unsigned* buffer, unsigned* source) {
    const std::string name = fileName;
    unsigned newBuffer = 0;
    unsigned newSource = 0;
    if (hasOggName(name))
        loadOgg(name, newSource, newBuffer);
    else
        loadWav(name, newSource, newBuffer);

    // With listener and source at the same point, distance does not fade the sound.
    alListener3f(AL_POSITION, 0, 0, 0);
    alSource3f(newSource, AL_POSITION, 0, 0, 0);
    alSourcei(newSource, AL_BUFFER, static_cast<ALint>(newBuffer));

    if (newBuffer == 0) {
        const std::string message = name + ": " + alutErrorText();
        releaseNames(newSource, newBuffer);
        Utils::dieErrorMessageToUser(message);
    }
    *buffer = newBuffer;
    *source = newSource;
}

void loadWav(const std::string& fileName, unsigned& source, unsigned& buffer) {
    alGenSources(1, &source);
    buffer = alutCreateBufferFromFile(fileName.c_str());
    if (buffer == 0) {
        const std::string message = "Loading" + fileName + ": " + alutErrorText();
        releaseNames(source, buffer);
        source = 0;
        Utils::dieErrorMessageToUser(message);
    }
}

void loadOgg(const std::string& fileName, unsigned& source, unsigned& buffer) {
    alGenBuffers(1, &buffer);
    alGenSources(1, &source);
    alListener3f(AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_POSITION, 0, 0, 0);

    std::vector<char> data;
    int format = 0;
    int frequency = 0;
    try {
        loadOggPrivate(fileName, data, format, frequency);
    } catch (const EngineError&) {
        // The names exist before decoding starts, so a failed decode must give them back before
        // the error travels on.
        releaseNames(source, buffer);
        source = 0;
        buffer = 0;
        throw;
    }
    // alBufferData copies the samples, so the local vector may go afterwards.
    alBufferData(buffer, format, data.data(), static_cast<ALsizei>(data.size()), frequency);
}

void loadOggPrivate(const std::string& fileName, std::vector<char>& data, int& format, int& frequency) {
    FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr)
        logAndRaise("Cannot open " + fileName + " for reading...");

    OggVorbis_File vorbisFile;
    if (ov_open(file, &vorbisFile, nullptr, 0) != 0) {
        // A failed open leaves the file with the caller.
        std::fclose(file);
        logAndRaise("Error opening ogg file " + fileName + " for decoding");
    }

    // The info belongs to vorbisFile, so the channel count and rate are copied out before ov_clear
    // frees it.
    const vorbis_info* info = ov_info(&vorbisFile, -1);
    const int channels = info->channels;
    format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    frequency = static_cast<int>(info->rate);

    std::vector<char> decoded;
    char chunk[OGG_CHUNK_BYTES];
    int currentSection = 0;
    for (;;) {
        // Asks for little-endian, 16-bit, signed samples, as readSample and the AL formats expect.
        // A call may return less than a full chunk; 0 is the end and a negative value an error.
        const long n = ov_read(&vorbisFile, chunk, OGG_CHUNK_BYTES, 0, 2, 1, &currentSection);
        if (n < 0) {
            ov_clear(&vorbisFile);
            std::cerr << "Error decoding " << fileName << std::endl;
            Utils::dieErrorMessageToUser("error decoding ogg file");
        }
        if (n == 0)
            break;
        decoded.insert(decoded.end(), chunk, chunk + n);
    }
    // After a successful open the decoder owns the file, so this closes it too.
    ov_clear(&vorbisFile);

    if (channels > 2)
        foldToStereo(decoded, channels);
    data.insert(data.end(), decoded.begin(), decoded.end());
}

// alutInit expects a program's argument list, so a null-terminated one with just the name is
// built.
bool initAlut(char* programName) {
    int argc = 1;
    char* argv[] = {programName, nullptr};
    return alutInit(&argc, argv) == AL_TRUE;
}

bool exitAlut() {
    return alutExit() == AL_TRUE;
}

// Reading the ALUT error also clears it, so a second call no longer gives the same text.
std::string alutErrorText() {
    return alutGetErrorString(alutGetError());
}

} // namespace SoundLoad
