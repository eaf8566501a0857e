/*
 * Loads small generated sound files and compares what reaches OpenAL, or the error raised, with
 * what each file should give. The tests write their input through the fixtures, call the loader,
 * read the buffer's properties back and release both names by hand. One test calls the Ogg decoder
 * directly, because the samples themselves can then be examined. OpenAL calls need the context
 * that the fixture's SoundManager opens before a test and closes after it, so names have to be
 * checked while that manager is still alive.
 */
#include "SoundLoad.h"
#include "EngineError.h"
#include "SoundFixtures.h"
#include "SoundManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <memory>
#include <optional>

using namespace SoundFixtures;

namespace {

constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int OGG = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

// Each test gets a fresh device and context, so any OpenAL name still alive after a failure
// was leaked by the loader.
class SoundLoadTest : public testing::Test {
protected:
    void SetUp() override { m_manager = std::make_unique<SoundManager>("sound_tests"); }
    void TearDown() override { m_manager.reset(); }

    // OpenAL has no call that lists the names in use, so the low numbers are tried one by one. A
    // leaked name above 256 would not be noticed. The check needs a current context and must come
    // after the test has released its own names.
    static void expectNoOpenALNames() {
        for (ALuint name = 1; name <= 256; ++name) {
            EXPECT_FALSE(alIsSource(name)) << "source " << name << " leaked";
            EXPECT_FALSE(alIsBuffer(name)) << "buffer " << name << " leaked";
        }
    }

    static ALint bufferValue(unsigned buffer, ALenum what) {
        // A query that fails leaves the value untouched, and -1 matches no size, rate, channel
        // count or bit depth that the tests expect.
        ALint value = -1;
        alGetBufferi(buffer, what, &value);
        return value;
    }

    static void release(unsigned buffer, unsigned source) {
        // A buffer cannot be deleted while a source still uses it, so the source lets go of it and
        // is deleted first.
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
    }

    std::unique_ptr<SoundManager> m_manager;
};

// Turns a raised EngineError into its message, and returns nothing if the file loads. The names of
// a successful load are not handed back, so use this only where a failure is expected.
std::optional<std::string> loadError(const std::string& path) {
    unsigned buffer = 0;
    unsigned source = 0;
    try {
        SoundLoad::loadSound(path.c_str(), &buffer, &source);
    } catch (const EngineError& error) {
        return error.getMessage();
    }
    return std::nullopt;
}

std::string alutText(ALenum error) {
    return alutGetErrorString(error);
}

// Messages in the tables write % where the file's path goes.
std::string withPath(std::string message, const std::string& path) {
    // Only the first % is replaced. A message without one, such as the one for a corrupt Ogg page,
    // comes back unchanged.
    if (const auto at = message.find('%'); at != std::string::npos)
        message.replace(at, 1, path);
    return message;
}

} // namespace

TEST_F(SoundLoadTest, NameEndingDecidesBetweenVorbisAndLibsndfile) {
    struct Case {
        const char* name;
        int content;
        std::string error; // empty: the file loads
    };
    const Case cases[] = {
        {"tone.ogg", OGG, ""},
        {"tone.OGG", OGG, ""},
        {"tone.Ogg", OGG, ""},
        {"tone.ogg.wav", WAV16, ""},
        // The decoder is chosen by name alone: libvorbisfile reads nothing but Ogg Vorbis, while
        // libsndfile reads Vorbis too, whatever the name.
        {"wave.OGG", WAV16, "Error opening ogg file % for decoding"},
        {"vorbis.ogg.wav", OGG, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = pathFor(c.name);
        writeTone(path, c.content, 1, 32000, 3200, 500);
        unsigned buffer = 0;
        unsigned source = 0;
        // A file that loads is released within its own round, so the check for leaked names after
        // the loop sees only what failed loads left behind. The size expected below is 3200 mono
        // frames of 2 bytes, 6400 in all, for Vorbis as well as for WAV.
        if (c.error.empty()) {
            SoundLoad::loadSound(path.c_str(), &buffer, &source);
            ALint attached = 0;
            alGetSourcei(source, AL_BUFFER, &attached);
            EXPECT_EQ(static_cast<unsigned>(attached), buffer);
            EXPECT_EQ(bufferValue(buffer, AL_FREQUENCY), 32000);
            EXPECT_EQ(bufferValue(buffer, AL_SIZE), 3200 * 2);
            release(buffer, source);
            continue;
        }
        // The loader's log is captured only to keep it out of the test output; its text is not
        // examined here.
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadError(path), withPath(c.error, path));
        testing::internal::GetCapturedStdout();
    }
    expectNoOpenALNames();
}

TEST_F(SoundLoadTest, DecodedVorbisIsMonoForOneChannelAndStereoOtherwise) {
    struct Case {
        int channels;
        int rate;
        ALint alChannels;
    };
    // Three and six channels both have to come out as stereo. With 4000 frames of 16-bit samples
    // the buffer then holds 4000 * 2 * 2 = 16000 bytes, against 8000 for mono.
    const Case cases[] = {{1, 22050, 1}, {2, 44100, 2}, {3, 48000, 2}, {6, 48000, 2}};
    const int frames = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        const std::string path = pathFor("channels" + std::to_string(c.channels) + ".ogg");
        writeTone(path, OGG, c.channels, c.rate, frames, 700);
        unsigned buffer = 0;
        unsigned source = 0;
        SoundLoad::loadSound(path.c_str(), &buffer, &source);
        EXPECT_EQ(bufferValue(buffer, AL_CHANNELS), c.alChannels);
        EXPECT_EQ(bufferValue(buffer, AL_BITS), 16);
        EXPECT_EQ(bufferValue(buffer, AL_FREQUENCY), c.rate);
        // Every frame of the stream arrives once, however many channels it had.
        EXPECT_EQ(bufferValue(buffer, AL_SIZE), frames * 2 * c.alChannels);
        release(buffer, source);
    }
}

TEST_F(SoundLoadTest, SixChannelStreamKeepsItsFrontPairAndLength) {
    // Vorbis order for six channels: front left, centre, front right, rear left, rear right, LFE.
    const std::string path = pathFor("surround.ogg");
    const int frames = 9600;
    // Only the two front channels carry a tone. Front right is third in the stream, so a decoder
    // that simply took the first two channels would return the silent centre as its right side.
    writeChannels(path, OGG, 48000, frames, {440, 0, 1000, 0, 0, 0});

    std::vector<char> data;
    int format = 0;
    int frequency = 0;
    SoundLoad::loadOggPrivate(path, data, format, frequency);
    EXPECT_EQ(format, AL_FORMAT_STEREO16);
    EXPECT_EQ(frequency, 48000);
    // A stereo frame takes 4 bytes, so 9600 frames make 38400. This must be an ASSERT, since the
    // loop below reads that far into the data.
    ASSERT_EQ(data.size(), static_cast<std::size_t>(frames) * 4);

    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (int i = 0; i < frames; ++i) {
        std::int16_t l;
        std::int16_t r;
        // The samples are copied out of the char array because it promises no alignment for 16-bit
        // values. The left sample of frame i starts at byte i * 4 and the right one 2 bytes later.
        std::memcpy(&l, &data[i * 4], 2);
        std::memcpy(&r, &data[i * 4 + 2], 2);
        left[i] = l / 32768.0f;
        right[i] = r / 32768.0f;
    }
    EXPECT_NEAR(toneFrequency(left, 0, frames, 48000), 440, 10);
    EXPECT_NEAR(toneFrequency(right, 0, frames, 48000), 1000, 10);
    // Pitch says nothing about loudness, so the peak is also held between 0.4 and 0.6 of full
    // scale.
    EXPECT_NEAR(findBurst(left).peak, 0.5, 0.1);
}

TEST_F(SoundLoadTest, EveryFailureRaisesItsMessageAndLeaksNoName) {
    const std::string good = pathFor("good.ogg");
    // Noise compresses badly, so one second of it fills the several Ogg pages that the damaged and
    // shortened files below are cut from.
    writeNoise(good, OGG, 44100, 44100);
    const std::string goodBytes = readBytes(good);
    std::vector<std::size_t> pages;
    // Every Ogg page begins with the bytes OggS, so the places where they occur give the page
    // offsets.
    for (std::size_t at = goodBytes.find("OggS"); at != std::string::npos;
         at = goodBytes.find("OggS", at + 1))
        pages.push_back(at);
    ASSERT_GE(pages.size(), 5u);
    // A damaged page between two good audio pages breaks the sequence the decoder follows (a bad
    // first audio page is merely skipped, a bad last one merely shortens the sound).
    std::string corrupt = goodBytes;
    // XOR with a value other than zero changes the byte whatever it was. The page then no longer
    // matches its checksum and is dropped whole, which leaves a gap in the page sequence.
    corrupt[pages[pages.size() - 2] + 40] ^= 0x5A;

    const std::string wavPath = pathFor("good.wav");
    writeTone(wavPath, WAV16, 1, 44100, 4410, 440);
    const std::string wavBytes = readBytes(wavPath);
    // A hundred bytes whose data chunk claims nearly 4 GiB: refused before anything is allocated.
    std::string hugeClaim = wavBytes.substr(0, 100);
    const std::size_t dataAt = hugeClaim.find("data");
    ASSERT_NE(dataAt, std::string::npos);
    // The size follows the four letters of the chunk's name and is stored lowest byte first, so F0
    // FF FF FF reads as 0xFFFFFFF0, the 4294967280 quoted in the expected message.
    hugeClaim.replace(dataAt + 4, 4, std::string("\xF0\xFF\xFF\xFF", 4));
    const std::string sixPath = pathFor("six-channels.wav");
    writeTone(sixPath, WAV16, 6, 44100, 441, 440);
    const std::string sixBytes = readBytes(sixPath);

    struct Case {
        const char* name;
        std::optional<std::string> content; // none: the file does not exist
        std::string message;
        // Set when the loader also prints the message on a line of its own directly before the
        // ERROR line.
        bool loggedBefore;
        // Set when the error output must name the file that failed to decode.
        bool decodingError;
    };
    // The headers.ogg case ends where the second page would begin, so the stream starts properly
    // but lacks its remaining Vorbis headers. In huge-claim.wav the bytes really present are those
    // after the chunk's name and size: with data at offset 36, 100 - 36 - 8 = 56.
    const Case cases[] = {
        {"missing.ogg", std::nullopt, "Cannot open % for reading...", true, false},
        {"text.ogg", "just some words, not a sound", "Error opening ogg file % for decoding", true, false},
        {"empty.ogg", "", "Error opening ogg file % for decoding", true, false},
        {"headers.ogg", goodBytes.substr(0, pages[1]), "Error opening ogg file % for decoding", true, false},
        {"corrupt.ogg", corrupt, "error decoding ogg file", false, true},
        // A message ending in ": " goes on with libsndfile's own words.
        {"missing.wav", std::nullopt, "Loading sound: %: ", false, false},
        {"text.wav", "just some words, not a sound", "Loading sound: %: ", false, false},
        {"empty.wav", "", "Loading sound: %: ", false, false},
        {"truncated.wav", wavBytes.substr(0, 30), "Loading sound: %: ", false, false},
        {"huge-claim.wav", hugeClaim,
         "Loading sound: %: its header claims 4294967280 bytes of samples, and the file holds only " +
             std::to_string(100 - dataAt - 8),
         false, false},
        {"six.wav", sixBytes, "Loading sound: %: it has 6 channels, and only mono and stereo files play",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = pathFor(c.name);
        // This asks whether there is content at all, not whether it is empty: an empty string
        // still writes an empty file, while no value leaves the path without one.
        if (c.content)
            writeBytes(path, *c.content);
        const std::string message = withPath(c.message, path);

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::optional<std::string> raised = loadError(path);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();

        // The library's own wording may differ between its versions, so only our prefix is
        // compared, together with the fact that something follows it.
        if (message.ends_with(": ")) {
            ASSERT_TRUE(raised);
            EXPECT_GT(raised->size(), message.size()) << *raised;
            EXPECT_EQ(raised->substr(0, message.size()), message);
            EXPECT_NE(out.find("ERROR: " + *raised + "\n"), std::string::npos) << out;
        } else {
            // An empty optional equals no string, so a file that loads by mistake fails here too.
            EXPECT_EQ(raised, message);
            EXPECT_NE(out.find("ERROR: " + message + "\n"), std::string::npos) << out;
        }
        EXPECT_EQ(out.find(message + "\nERROR: ") != std::string::npos, c.loggedBefore) << out;
        EXPECT_EQ(err.find("Error decoding " + path + "\n") != std::string::npos, c.decodingError) << err;
    }
    expectNoOpenALNames();
}

TEST_F(SoundLoadTest, BufferThatCannotBeMadeIsRaisedWithTheName) {
    const std::string path = pathFor("nocontext.ogg");
    writeTone(path, OGG, 1, 22050, 2205, 440);
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    // The file itself is valid and decodes without OpenAL, so taking the context away moves the
    // failure to the point where the buffer is made.
    alcMakeContextCurrent(nullptr);
    testing::internal::CaptureStdout();
    const std::optional<std::string> raised = loadError(path);
    testing::internal::GetCapturedStdout();
    // The context has to be back before the names are checked, because alIsSource and alIsBuffer
    // cannot answer without one, and before the manager closes in TearDown.
    alcMakeContextCurrent(context);
    EXPECT_EQ(raised, path + ": " + alutText(ALUT_ERROR_NO_ERROR));
    expectNoOpenALNames();
}

TEST_F(SoundLoadTest, OggCutShortLoadsItsCompletePages) {
    const std::string full = pathFor("full.ogg");
    writeNoise(full, OGG, 44100, 44100);
    const std::string bytes = readBytes(full);
    const std::string cut = pathFor("cut.ogg");
    // Three quarters of the bytes will normally end in the middle of a page. That page is lost,
    // but unlike damage between two good pages it is not an error.
    writeBytes(cut, bytes.substr(0, bytes.size() * 3 / 4));

    unsigned buffer = 0;
    unsigned source = 0;
    SoundLoad::loadSound(cut.c_str(), &buffer, &source);
    const ALint size = bufferValue(buffer, AL_SIZE);
    EXPECT_GT(size, 0);
    // The whole second would be 44100 mono frames of 2 bytes, 88200 in all; the shortened file
    // must give some of that but not all.
    EXPECT_LT(size, 44100 * 2);
    release(buffer, source);
}
