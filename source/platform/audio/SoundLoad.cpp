#include "SoundLoad.h"

#include "EngineError.h"
#include "StreamDecoder.h"
#include "Utils.h"

#include <AL/al.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

namespace {

constexpr long OGG_CHUNK_BYTES = 32768;
// What one OpenAL buffer can take (its size is an int), rounded down to whole stereo frames.
constexpr std::size_t MAX_IN_MEMORY_BYTES = 0x7FFFFFFC;

std::uint32_t readLittle32(const char* p) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(p[i]);
    return value;
}

// A RIFF WAVE file says in its data chunk how many bytes of samples follow. A claim past the end
// of the file is damage or a trap, and is refused before anything is read; the reason, if so.
// Other containers are left to the decoder, which reads only what is there.
std::optional<std::string> wavClaimBeyondFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    char header[12];
    in.seekg(0);
    if (!in.read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return std::nullopt;
    // Chunks are walked by their sizes, each read bounded by the file; a file of empty chunks
    // ends the walk at its end like any other.
    for (std::uint64_t at = sizeof header; at + 8 <= fileSize;) {
        char chunk[8];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(chunk, sizeof chunk))
            break;
        const std::uint64_t size = readLittle32(chunk + 4);
        const std::uint64_t holds = fileSize - (at + 8);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (size <= holds)
                return std::nullopt;
            return "its header claims " + std::to_string(size) +
                   " bytes of samples, and the file holds only " + std::to_string(holds);
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// Vorbis fixes the speaker order up to eight channels: the front pair is 0 and 2 with the
// centre between them, except for quadraphonic streams, where it is 0 and 1 with no centre.
struct FrontLayout {
    int left;
    int right;
    int centre;
};

FrontLayout frontLayout(int channels) {
    if (channels == 3 || (channels >= 5 && channels <= 8))
        return {0, 2, 1};
    return {0, 1, -1};
}

std::int16_t readSample(const char* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(p[0])) |
                                     static_cast<std::uint16_t>(static_cast<unsigned char>(p[1])) << 8);
}

void writeSample(char* p, int value) {
    const auto clamped =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(value, -32768, 32767)));
    p[0] = static_cast<char>(clamped & 0xFF);
    p[1] = static_cast<char>(clamped >> 8);
}

void releaseNames(unsigned source, unsigned buffer) {
    if (source != 0)
        alDeleteSources(1, &source);
    if (buffer != 0)
        alDeleteBuffers(1, &buffer);
}

} // namespace

namespace SoundLoad {

// OpenAL has no format for more than two channels here, and handing it the interleaved frames as
// if they were stereo would play them slower and scrambled; the front pair (with half the centre)
// keeps what the listener hears in place.
void foldToStereo(std::vector<char>& data, int channels) {
    const FrontLayout layout = frontLayout(channels);
    const std::size_t inFrame = static_cast<std::size_t>(channels) * 2;
    const std::size_t frames = data.size() / inFrame;
    for (std::size_t i = 0; i < frames; ++i) {
        const char* in = data.data() + i * inFrame;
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

void loadSound(const char* fileName, unsigned* buffer, unsigned* source) {
    const std::string name = fileName;
    unsigned newBuffer = 0;
    unsigned newSource = 0;
    if (StreamDecoder::isOggName(name))
        loadOgg(name, newSource, newBuffer);
    else
        loadWav(name, newSource, newBuffer);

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
    std::vector<char> data;
    int format = 0;
    int frequency = 0;
    // Decoded before any OpenAL name exists, so a refused file leaves none behind.
    loadWavPrivate(fileName, data, format, frequency);
    alGenSources(1, &source);
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, data.data(), static_cast<ALsizei>(data.size()), frequency);
}

void loadWavPrivate(const std::string& fileName, std::vector<char>& data, int& format, int& frequency) {
    const std::string refusal = "Loading sound: ";
    if (const std::optional<std::string> claim = wavClaimBeyondFile(fileName))
        Utils::dieErrorMessageToUser(refusal + fileName + ": " + *claim);
    // The stream's own decoder: whatever plays as music (8 to 32-bit, float, extensible headers)
    // loads here too, turned into the 16-bit samples OpenAL takes.
    const std::unique_ptr<StreamDecoder> decoder = StreamDecoder::openSndfile(fileName, refusal, false);
    format = decoder->getChannels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    frequency = decoder->getRate();

    // The buffer grows with what is really decoded, never with what a header announces.
    char chunk[OGG_CHUNK_BYTES];
    for (;;) {
        const long n = decoder->read(chunk, OGG_CHUNK_BYTES);
        if (n < 0)
            Utils::dieErrorMessageToUser(refusal + fileName + ": its samples are damaged");
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > MAX_IN_MEMORY_BYTES)
            Utils::dieErrorMessageToUser(refusal + fileName +
                                         ": it is too long to hold in memory; load it as a stream");
        data.insert(data.end(), chunk, chunk + n);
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
        releaseNames(source, buffer);
        source = 0;
        buffer = 0;
        throw;
    }
    alBufferData(buffer, format, data.data(), static_cast<ALsizei>(data.size()), frequency);
}

void loadOggPrivate(const std::string& fileName, std::vector<char>& data, int& format, int& frequency) {
    const std::unique_ptr<StreamDecoder> decoder = StreamDecoder::openOgg(fileName);
    format = decoder->getChannels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    frequency = decoder->getRate();

    char chunk[OGG_CHUNK_BYTES];
    for (;;) {
        const long n = decoder->read(chunk, OGG_CHUNK_BYTES);
        if (n < 0) {
            std::cerr << "Error decoding " << fileName << std::endl;
            Utils::dieErrorMessageToUser("error decoding ogg file");
        }
        if (n == 0)
            break;
        data.insert(data.end(), chunk, chunk + n);
    }
}

} // namespace SoundLoad
