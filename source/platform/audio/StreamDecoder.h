#pragma once

#include <memory>
#include <string>

// Reads a sound file a piece at a time as interleaved signed 16-bit samples in the machine's byte
// order, mono or stereo, ready for an OpenAL buffer. Names ending in ".ogg" (any letter case) are
// Ogg Vorbis through libvorbisfile, folded to their front pair past two channels; anything else
// goes through libsndfile (WAV and the other formats it reads), mono or stereo.
class StreamDecoder {
public:
    // Raises EngineError when the file cannot be opened or is not a sound it can decode.
    static std::unique_ptr<StreamDecoder> open(const std::string& fileName);
    // Ogg Vorbis whatever the name.
    static std::unique_ptr<StreamDecoder> openOgg(const std::string& fileName);
    // Through libsndfile whatever the name. A file it cannot decode raises refusal + fileName + ": "
    // and the reason; streamed tells which of the two uses says it cannot take more than stereo.
    static std::unique_ptr<StreamDecoder> openSndfile(const std::string& fileName, const std::string& refusal,
                                                      bool streamed);
    static bool isOggName(const std::string& fileName);

    virtual ~StreamDecoder();
    int getChannels() const { return m_channels; }
    int getRate() const { return m_rate; }
    const std::string& getFileName() const { return m_fileName; }

    // Up to maxBytes (whole frames) into out: the count written, 0 at the end, below 0 when the
    // stream is damaged.
    virtual long read(char* out, long maxBytes) = 0;
    // Back to the first sample, exactly, so a loop joins without a gap. False if the file refuses.
    virtual bool rewind() = 0;

protected:
    explicit StreamDecoder(std::string fileName) : m_fileName(std::move(fileName)) {}

    std::string m_fileName;
    int m_channels = 0;
    int m_rate = 0;
};
