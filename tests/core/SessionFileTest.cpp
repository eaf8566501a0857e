// A recorded session written to a real file and read back, and every way a file can fail to fit.
#include "SessionFile.h"
#include "EngineError.h"
#include "MainThread.h"
#include "Session.h"

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;
using SessionFile::InputEvent;
using SessionFile::ReadingKind;

namespace {

// Reads a recording from its first frame to its last. The same Frame object is handed to next each
// time, so a copy of it is kept. The count is checked with EXPECT because the ASSERT macros return
// without a value and cannot be used in a function that returns one.
std::vector<SessionFile::Frame> framesOf(const SessionFile::Recording& recording) {
    std::vector<SessionFile::Frame> frames;
    SessionFile::FrameReader reader(recording);
    SessionFile::Frame frame;
    while (reader.next(frame)) {
        frames.push_back(frame);
    }
    EXPECT_EQ(frames.size(), recording.frameCount);
    return frames;
}

// Gives each test a file name of its own process, so test programs can run side by side. The name
// is only a name at first: a test that needs a file writes one, and removing a file that is not
// there is no error.
struct SessionFileTest : testing::Test {
    fs::path path = fs::temp_directory_path() / ("session-" + std::to_string(getpid()) + ".psr");
    void TearDown() override { fs::remove(path); }

    // Returns an empty string when the file cannot be opened.
    std::string bytes() const {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Replaces the whole content. The stream is a temporary that closes at the end of the
    // statement, so the bytes are in the file before the next line reads it.
    void write(const std::string& content) const { std::ofstream(path, std::ios::binary) << content; }

    // Two frames with a bit of everything, the second with events in two event passes.
    void writeSample() const {
        // The writer begins inside the first frame, so the single beginFrame below makes two
        // frames. The first frame moves on to event pass 1, yet the events after beginFrame read
        // back as pass 0: passes are counted anew in each frame.
        SessionFile::Writer writer(path.string(), "My game", 1234567);
        writer.reading(ReadingKind::Millisecond, 40);
        writer.soundStarted("data/sounds/0.wav");
        writer.beginEventPass();
        writer.beginFrame();
        writer.reading(ReadingKind::Millisecond, 56);
        writer.reading(ReadingKind::Microsecond, -3);
        writer.reading(ReadingKind::SoundPlaying, 1);
        writer.event({InputEvent::Resize, 800, 600, 0});
        writer.event({InputEvent::KeyDown, 267, 4, 0});
        writer.beginEventPass();
        writer.event({InputEvent::PointerMoved, 1, -5, 70000});
        writer.event({InputEvent::Wheel, -120, 3, 4});
        writer.soundStarted("data/sounds/success.wav");
        writer.soundStarted("data/sounds/0.wav");
        writer.reading(ReadingKind::Millisecond, 50); // clocks are written as differences, backwards too
        // A failed ASSERT leaves only this helper, not the test that called it; the test then
        // fails on what it reads.
        ASSERT_TRUE(writer.finish());
    }
};

// Follows the sample through the file: readings of all kinds share one list in the order they were
// made, across event passes, while events and started sounds have lists of their own.
TEST_F(SessionFileTest, WhatIsWrittenReadsBackFrameByFrame) {
    writeSample();
    const SessionFile::Recording recording = SessionFile::read(path.string(), "My game");
    EXPECT_EQ(recording.program, "My game");
    EXPECT_EQ(recording.seed, 1234567u);
    EXPECT_FALSE(recording.cutShort);
    const std::vector<SessionFile::Frame> frames = framesOf(recording);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].readings.size(), 1u);
    EXPECT_EQ(frames[0].readings[0].value, 40);
    ASSERT_EQ(frames[1].readings.size(), 4u);
    EXPECT_EQ(frames[1].readings[0].value, 56);
    EXPECT_EQ(frames[1].readings[1].kind, ReadingKind::Microsecond);
    EXPECT_EQ(frames[1].readings[1].value, -3);
    EXPECT_EQ(frames[1].readings[2].kind, ReadingKind::SoundPlaying);
    EXPECT_EQ(frames[1].readings[2].value, 1);
    // The last clock value was taken in the second event pass and comes back as 50, which the file
    // holds as a step of -6 from 56.
    EXPECT_EQ(frames[1].readings[3].value, 50);
    // The first number of each pair is the event pass within the frame: the resize and the key
    // came before beginEventPass, the pointer and the wheel after it.
    const std::vector<std::pair<uint32_t, InputEvent>> events = {
        {0, {InputEvent::Resize, 800, 600, 0}},
        {0, {InputEvent::KeyDown, 267, 4, 0}},
        {1, {InputEvent::PointerMoved, 1, -5, 70000}},
        {1, {InputEvent::Wheel, -120, 3, 4}}};
    EXPECT_EQ(frames[1].events, events);
    // Each name is kept once, in the order of first use, and the frames refer to it by index. The
    // second start of 0.wav therefore adds no name: frame 1 lists 1 for success.wav and then 0.
    ASSERT_EQ(recording.soundNames,
              (std::vector<std::string>{"data/sounds/0.wav", "data/sounds/success.wav"}));
    EXPECT_EQ(frames[0].soundsStarted, (std::vector<uint32_t>{0}));
    EXPECT_EQ(frames[1].soundsStarted, (std::vector<uint32_t>{1, 0}));
}

// An hour of frames that read the clock twice, look at the tune and move the pointer now and then.
TEST_F(SessionFileTest, AnHourOfPlayStaysSmall) {
    {
        SessionFile::Writer writer(path.string(), "My game", 1);
        int64_t now = 0;
        // 60 frames a second for 60 minutes of 60 seconds are 216000 frames.
        for (int frame = 0; frame < 60 * 60 * 60; ++frame) {
            writer.beginFrame();
            writer.reading(ReadingKind::Millisecond, now);
            writer.reading(ReadingKind::SoundPlaying, 1);
            // The step goes round 16, 17 and 18 ms, 17 on average, so the clock differences vary a
            // little instead of being one repeated value.
            now += 16 + frame % 3;
            writer.reading(ReadingKind::Millisecond, now);
            writer.beginEventPass();
            if (frame % 10 == 0) {
                writer.event({InputEvent::PointerMoved, 0, frame % 1000, frame % 600});
            }
        }
        ASSERT_TRUE(writer.finish());
    }
    // 409600 bytes over 216000 frames leave less than two bytes a frame, though each holds three
    // readings, an event pass and sometimes an event.
    EXPECT_LT(fs::file_size(path), 400u * 1024);
    // One more than the calls of beginFrame, as the writer is already in a frame before the first
    // call.
    EXPECT_EQ(SessionFile::read(path.string(), "My game").frameCount, 60u * 60 * 60 + 1);
}

// One way to damage a file: spoil gets the bytes of a good recording and returns the damaged ones,
// and message is a part of the reason that the refusal must give.
struct Misfit {
    const char* what;
    std::function<std::string(std::string)> spoil;
    const char* message;
};

TEST_F(SessionFileTest, AFileThatDoesNotFitIsRefusedWithItsReason) {
    writeSample();
    const std::string good = bytes();
    // The cuts follow the layout of the file: the header for "My game" is 23 bytes long, with the
    // name in bytes 16 to 22. So 12 bytes end before the name, 20 end four letters into it, and 23
    // + 1 leave a single byte of the compressed records.
    const Misfit cases[] = {
        {"empty", [](std::string) { return std::string(); }, "not a recorded session"},
        {"a picture", [](std::string) { return std::string("\x89PNG\r\n\x1a\n0000000000"); },
         "not a recorded session"},
        {"cut in the header", [](std::string b) { return b.substr(0, 12); }, "truncated"},
        {"cut in the name", [](std::string b) { return b.substr(0, 20); }, "truncated"},
        {"cut before the records", [](std::string b) { return b.substr(0, 23 + 1); },
         "truncated before its first whole frame"},
        {"another version",
         [](std::string b) {
             // Byte 8 is the low byte of the format version; 3 is the first number above the range
             // that the message names.
             b[8] = 3;
             return b;
         },
         "format version 3, this engine replays versions 1 to 2"},
        {"bytes after the end", [](std::string b) { return b + "x"; }, "corrupt"},
        {"a flipped byte",
         [](std::string b) {
             // Flips a single bit close to the end of the compressed records, leaving the header
             // and the length as they were.
             b[b.size() - 6] ^= 0x40;
             return b;
         },
         "corrupt"},
    };
    for (const Misfit& misfit : cases) {
        SCOPED_TRACE(misfit.what);
        // spoil takes its argument by value, so each case starts again from the undamaged bytes.
        write(misfit.spoil(good));
        try {
            SessionFile::read(path.string(), "My game");
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& error) {
            EXPECT_NE(error.getMessage().find("Cannot replay " + path.string() + ": "), std::string::npos)
                << error.getMessage();
            EXPECT_NE(error.getMessage().find(misfit.message), std::string::npos) << error.getMessage();
        }
    }
}

// The program name in the header has to match the one passed to read, and the message gives both.
// A file that is missing altogether ends in the same type of exception.
TEST_F(SessionFileTest, ARecordingOfAnotherProgramOrNoneAtAllIsRefused) {
    writeSample();
    try {
        SessionFile::read(path.string(), "Another game");
        ADD_FAILURE() << "accepted";
    } catch (const EngineError& error) {
        EXPECT_NE(error.getMessage().find("recorded by \"My game\", not by \"Another game\""),
                  std::string::npos);
    }
    fs::remove(path);
    EXPECT_THROW(SessionFile::read(path.string(), "My game"), EngineError);
}

// A program killed while it records: frames are written as the run goes, PATH.part holds all but
// the last tenth of a second, and the recording under the target's name stays the older one.
TEST_F(SessionFileTest, AKilledRunLeavesAPartThatReplaysUpToItsLastWholeFrame) {
    write("an older recording");
    const fs::path part = path.string() + ".part";
    constexpr int FRAMES = 4;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // The child does nothing but write. It makes no checks of its own, since their results would
    // stay in its copy of the process.
    if (child == 0) {
        SessionFile::Writer writer(path.string(), "My game", 99);
        // Each round fills the open frame with one reading and one event, and beginFrame then
        // closes it. The pause of 120 ms is longer than the tenth of a second that the part may
        // lag behind, so each of the four frames reaches the file. The fifth frame, opened by the
        // last round, does not.
        for (int frame = 0; frame < FRAMES; ++frame) {
            writer.reading(ReadingKind::Millisecond, 1000 * frame);
            writer.event({InputEvent::PointerDown, 0, frame, frame});
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            writer.beginFrame();
        }
        writer.reading(ReadingKind::Millisecond, 99999); // the last moments, never on the disk
        _exit(0);                                        // as killed: no destructor, no end
    }
    int status = 0;
    // Waits until the child is gone, so nothing is still being written when the files are looked
    // at.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(bytes(), "an older recording");
    ASSERT_TRUE(fs::exists(part));

    // Reading a recording that was cut short succeeds but logs a warning, which is compared below.
    testing::internal::CaptureStdout();
    const SessionFile::Recording cut = SessionFile::read(part.string(), "My game");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(cut.cutShort);
    EXPECT_EQ(cut.seed, 99u);
    const std::vector<SessionFile::Frame> frames = framesOf(cut);
    ASSERT_EQ(frames.size(), size_t(FRAMES));
    for (int frame = 0; frame < FRAMES; ++frame) {
        ASSERT_EQ(frames[frame].readings.size(), 1u);
        EXPECT_EQ(frames[frame].readings[0].value, 1000 * frame);
        ASSERT_EQ(frames[frame].events.size(), 1u);
        EXPECT_EQ(frames[frame].events[0].second, (InputEvent{InputEvent::PointerDown, 0, frame, frame}));
    }
    EXPECT_EQ(log, "WARNING: The recording " + part.string() +
                       " was cut short (its program ended before it was finished): replaying its 4 whole "
                       "frames\n");

    // Cut anywhere, it replays a beginning of the same run, or nothing at all.
    std::ifstream in(part, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being taken for the
    // declaration of a function.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Tries every length from 8 bytes to one short of the whole part, so cuts fall inside the
    // header, the name and the records alike.
    for (size_t size = 8; size < whole.size(); ++size) { // shorter is no recording at all
        SCOPED_TRACE(size);
        try {
            const SessionFile::Recording shorter = SessionFile::parse(
                reinterpret_cast<const unsigned char*>(whole.data()), size, "My game", "cut");
            const std::vector<SessionFile::Frame> some = framesOf(shorter);
            // Has to hold before the loop, which uses the index of the shorter run on the frames
            // of the longer one.
            ASSERT_LE(some.size(), frames.size());
            for (size_t i = 0; i < some.size(); ++i) {
                EXPECT_EQ(some[i].readings[0].value, frames[i].readings[0].value);
                EXPECT_EQ(some[i].events, frames[i].events);
            }
        } catch (const EngineError& error) {
            // A cut may be refused only for being truncated; a message that calls the file corrupt
            // would fail here.
            EXPECT_NE(error.getMessage().find("truncated"), std::string::npos) << error.getMessage();
        }
    }
    // TearDown removes only the target, not the part beside it.
    fs::remove(part);
}

// The recording goes under the target's name only when it is whole; until then, and when the run
// never gets going, an older one stays.
TEST_F(SessionFileTest, TheTargetIsReplacedOnlyByAFinishedRecording) {
    write("an older recording");
    {
        // Destroyed without finish, the writer has to take its part away and leave the target
        // alone. The first check is made while it is still open, the others after the end of its
        // scope.
        SessionFile::Writer abandoned(path.string(), "My game", 1);
        abandoned.beginFrame();
        EXPECT_EQ(bytes(), "an older recording");
    }
    EXPECT_EQ(bytes(), "an older recording");
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
    writeSample();
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
    EXPECT_EQ(SessionFile::read(path.string(), "My game").frameCount, 2u);
}

// A recording that cannot be written is known before the run starts, with the reason.
TEST_F(SessionFileTest, AFileThatCannotBeWrittenIsRefusedAtOnce) {
    const fs::path folder = fs::temp_directory_path() / ("session-folder-" + std::to_string(getpid()));
    fs::create_directories(folder);
    struct Case {
        std::string target;
        const char* reason;
    };
    // Each target fails for a different reason of the system: /dev/full refuses every write for
    // want of space, the second lies in a folder that does not exist, and the third is itself a
    // folder.
    std::vector<Case> cases = {
        {"/dev/full", "No space left on device"},
        {(folder / "missing" / "x.psr").string(), "No such file or directory"},
        {folder.string(), "Is a directory"},
    };
    const fs::path readOnly = folder / "read-only";
    fs::create_directories(readOnly);
    // Mode 0555 lets the folder be read and entered, but no file can be created in it.
    chmod(readOnly.c_str(), 0555);
    if (geteuid() != 0) { // permissions do not hold the superuser back
        cases.push_back({(readOnly / "x.psr").string(), "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        try {
            // The constructor itself has to throw. For /dev/full that means it must already try to
            // write, because opening that device succeeds.
            SessionFile::Writer writer(c.target, "My game", 1);
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& error) {
            EXPECT_NE(error.getMessage().find("Cannot record into " + c.target + ": "), std::string::npos)
                << error.getMessage();
            EXPECT_NE(error.getMessage().find(c.reason), std::string::npos) << error.getMessage();
        }
    }
    // Gives back the right to write, without which remove_all could not delete anything inside the
    // folder.
    chmod(readOnly.c_str(), 0755);
    fs::remove_all(folder);
}

// A file whose records are made up: a header for "My game" and the records, compressed.
std::string crafted(const std::string& records) {
    // The length is given because the header holds zero bytes, at the first of which a plain C
    // string would end. It is marked as version 1 and matches the 23 bytes that the cuts above
    // rely on.
    std::string file("PSPSESS\x1a\x01\x00\x01\x00\x00\x00\x07\x00My game", 23);
    // compressBound gives the largest size the result can have, to make room for it. compress2
    // then sets size to the bytes really used, and the rest of the buffer is cut off when the file
    // is put together.
    uLongf size = compressBound(records.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(records.data()),
              records.size(), 9);
    return file + packed.substr(0, size);
}

// Builds the record that closes a recording: its mark, then the number of frames in groups of
// seven bits, lowest first, with the top bit set on every byte but the last. For 300 the bytes are
// AC 02: the low seven bits 2C with 80 added, then 300 >> 7 = 2. The cast drops all bits above the
// eighth.
std::string endMark(uint64_t frames) {
    std::string mark(1, '\x7f');
    while (frames >= 0x80) {
        mark.push_back(static_cast<char>(frames | 0x80));
        frames >>= 7;
    }
    mark.push_back(static_cast<char>(frames));
    return mark;
}

// Small files that hold a great deal: each costs what it holds (a frame mark a byte), or is refused
// with its reason before it grows further; never more.
TEST_F(SessionFileTest, HostileFilesCostWhatTheyHoldOrAreRefused) {
    // Each frame mark is one byte, and deflate packs a long run of the same byte about a thousand
    // to one, so 60 million of them take roughly 58 KB.
    constexpr size_t MANY = 60'000'000;
    write(crafted(std::string(MANY, '\x01') + endMark(MANY + 1)));
    EXPECT_LT(fs::file_size(path), 100u * 1024);
    const SessionFile::Recording many = SessionFile::read(path.string(), "My game");
    EXPECT_EQ(many.frameCount, MANY + 1);

    struct Case {
        const char* what;
        std::string records;
        const char* reason;
    };
    // The first case holds 314572800 one-byte records. The second never marks a new frame, so all
    // 5242880 bytes fall into one. The long sound name claims FFFFFFFF, or 4294967295 bytes, and
    // must be refused for lack of data. In the count that runs on, all 12 bytes say that another
    // follows, while 64 bits need ten at most. The last case claims 7 frames but marks none.
    const Case cases[] = {
        {"more records than any recording", std::string(size_t(300) << 20, '\x01'), "too large"},
        {"a frame of endless readings", std::string(size_t(5) << 20, '\x12') + endMark(1),
         "a frame holds more"},
        {"endless sound names",
         [] {
             std::string names;
             // Each round adds a name record with length 1 and one letter. There are only 26
             // different letters, so the limit has to hold for names as they come, repeats
             // included.
             for (int i = 0; i < 70000; ++i) {
                 names += std::string("\x30\x01") + char('a' + i % 26);
             }
             return names + endMark(1);
         }(),
         "names more than"},
        {"a sound name longer than the file", "\x30\xff\xff\xff\xff\x0f" + endMark(1), "truncated"},
        {"a frame count that runs on", std::string("\x7f") + std::string(12, '\xff'), "runs on"},
        {"a frame count that does not match", endMark(7), "frame count does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(crafted(c.records));
        try {
            SessionFile::read(path.string(), "My game");
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& error) {
            // The reason matters as much as the refusal: another one would mean that the reader
            // stopped at a different check than the case is made for.
            EXPECT_NE(error.getMessage().find(c.reason), std::string::npos) << error.getMessage();
        }
    }
}

// What version 2 added reads back in its frame and pass: streams' isPlaying, pads and their sticks, the
// background results handed over; and a version 1 recording (the committed session of the game) still reads.
TEST_F(SessionFileTest, StreamsPadsAndHandOversReadBackAndVersionOneStillReads) {
    {
        SessionFile::Writer writer(path.string(), "My game", 5);
        // There is no beginFrame in this recording, so everything lands in the first frame: the
        // first reading and the handover of 2 in pass 0, the rest in pass 1.
        writer.reading(ReadingKind::StreamPlaying, 1);
        writer.handover(2);
        writer.beginEventPass();
        writer.event({InputEvent::PadConnected, 1, 0, 0});
        writer.event({InputEvent::PadButtonDown, 1, 11, 0});
        // The stick's position is stored as the bits of the float, not as a rounded number, so it
        // can be compared exactly when it comes back.
        writer.reading(ReadingKind::PadStick, std::bit_cast<int32_t>(-0.73f));
        writer.reading(ReadingKind::StreamPlaying, 0);
        writer.handover(1);
        ASSERT_TRUE(writer.finish());
    }
    const std::vector<SessionFile::Frame> frames = framesOf(SessionFile::read(path.string(), "My game"));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].readings.size(), 3u);
    EXPECT_EQ(frames[0].readings[0].kind, ReadingKind::StreamPlaying);
    EXPECT_EQ(frames[0].readings[0].value, 1);
    EXPECT_EQ(frames[0].readings[1].kind, ReadingKind::PadStick);
    // The value is cut back to 32 bits first, because bit_cast needs both types to have the same
    // size.
    EXPECT_EQ(std::bit_cast<float>(static_cast<int32_t>(frames[0].readings[1].value)), -0.73f);
    EXPECT_EQ(frames[0].readings[2].value, 0);
    const std::vector<std::pair<uint32_t, InputEvent>> events = {{1, {InputEvent::PadConnected, 1, 0, 0}},
                                                                 {1, {InputEvent::PadButtonDown, 1, 11, 0}}};
    EXPECT_EQ(frames[0].events, events);
    // Each pair is an event pass and the number of results handed over in it: two in pass 0, one
    // in pass 1.
    EXPECT_EQ(frames[0].handovers, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 1}}));

    const fs::path committed = fs::path(PIPSPIRE_SOURCE_DIR_AT_BUILD) / "tests/game/session/pipspire.psr";
    // The name has to be the one in the recording's own header, as read refuses a recording made
    // by another program.
    const SessionFile::Recording old =
        SessionFile::read(committed.string(), "Pipspire - A Vellumjam entry by Orlenwick");
    EXPECT_FALSE(old.cutShort);
    EXPECT_GT(old.frameCount, 100u);
}

// Background results reach the program in the frames they reached it when recorded: sooner ones
// wait for their frame, late ones are waited for, and one the recording never had stops the replay.
struct HandOverTest : SessionFileTest {
    // The session ends first, because during a replay runPosted holds results back for their
    // recorded frames. What is still queued is then run here and does not reach the next test.
    void TearDown() override {
        Session::reset();
        MainThread::runPosted();
        SessionFileTest::TearDown();
    }
    // Frame 1 hands over one result, frame 3 two.
    void record() {
        // The sequence of frames, passes and posts below is the pattern that the replaying tests
        // are measured against; changing a count here changes what they must expect. runPosted
        // returns how many results it ran, so the checks also prove that the recording holds what
        // it should.
        Session::Options options;
        options.recordFile = path.string();
        Session::start(options, "My game");
        Session::beginFrame();
        MainThread::post([] {});
        EXPECT_EQ(MainThread::runPosted(), 1);
        Session::endEventPass();
        Session::beginFrame();
        EXPECT_EQ(MainThread::runPosted(), 0);
        Session::beginFrame();
        MainThread::post([] {});
        MainThread::post([] {});
        EXPECT_EQ(MainThread::runPosted(), 2);
        ASSERT_TRUE(Session::finish());
        // A session is one state for the whole process, so the recording one is cleared before a
        // replay starts.
        Session::reset();
    }
    // Needs the file that record leaves behind, and the same program name.
    void replay() {
        Session::Options options;
        options.replayFile = path.string();
        Session::start(options, "My game");
    }
};

TEST_F(HandOverTest, AReplayHandsResultsOverInTheirRecordedFrames) {
    record();
    replay();
    std::vector<int> ran;
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value, as the loop is over by the time the result runs.
        MainThread::post([&ran, i] { ran.push_back(i); });
    }
    // Two results are ready in frame 1, where the recording has one, so the other stays queued
    // through frame 2, where it has none.
    Session::beginFrame();
    EXPECT_EQ(MainThread::runPosted(), 1) << "the second result waits for frame 3";
    Session::endEventPass();
    Session::beginFrame();
    EXPECT_EQ(MainThread::runPosted(), 0);
    Session::beginFrame();
    // Frame 3 needs two results but only one is queued. The thread posts the other 200 ms later,
    // so runPosted has to block until it arrives; returning at once would give 1. The thread only
    // posts: the result itself runs inside runPosted.
    std::thread late([&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        MainThread::post([&ran] { ran.push_back(2); });
    });
    EXPECT_EQ(MainThread::runPosted(), 2) << "the late result is waited for";
    late.join();
    // Results run in the order they were posted, the one held back before the late one.
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(Session::endFrame());
}

TEST_F(HandOverTest, AResultTheRecordingNeverHadStopsTheReplay) {
    record();
    // The recording has three results in all, one and then two, and four are posted: the fourth
    // can belong to no frame. The replay has to end the process with status 1; the exit with 0 is
    // reached only if runPosted returns.
    EXPECT_EXIT(
        {
            replay();
            for (int i = 0; i < 4; ++i) {
                MainThread::post([] {});
            }
            Session::beginFrame();
            MainThread::runPosted();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

TEST(SessionOptions, TheEngineFlagsAreTakenOutOfTheGameArguments) {
    std::vector<std::string> args{"game",
                                  "--level",
                                  "3",
                                  "--replay",
                                  "a.psr",
                                  "--screenshot-at",
                                  "1,20,300",
                                  "--replay-then-play",
                                  "--screenshot-dir",
                                  "shots",
                                  "last"};
    // Takes the engine's flags out of args together with their values, in place. What is left
    // keeps its order, including "--level" and its "3", which the engine does not know, and
    // "last", which follows a flag's value.
    const Session::Options options = Session::takeOptions(args);
    EXPECT_EQ(args, (std::vector<std::string>{"game", "--level", "3", "last"}));
    EXPECT_EQ(options.replayFile, "a.psr");
    EXPECT_TRUE(options.playAfterReplay);
    EXPECT_EQ(options.screenshotFrames, (std::vector<int64_t>{1, 20, 300}));
    EXPECT_EQ(options.screenshotDir, "shots");
    EXPECT_TRUE(options.recordFile.empty());
}

TEST(SessionOptions, TheEnvironmentServesProgramsThatParseTheirOwnArguments) {
    setenv("PIPSPIRE_RECORD", "from-env.psr", 1);
    setenv("PIPSPIRE_SCREENSHOT_AT", "5", 1);
    std::vector<std::string> args{"game", "--record", "from-flag.psr"};
    // Both calls are made while the variables are set: the first has a flag for the recording file
    // as well, which wins, and the second has only the environment to go by.
    const Session::Options flagWins = Session::takeOptions(args);
    std::vector<std::string> bare{"game"};
    const Session::Options fromEnvironment = Session::takeOptions(bare);
    // The environment belongs to the process, so variables left set would change the options of
    // later tests.
    unsetenv("PIPSPIRE_RECORD");
    unsetenv("PIPSPIRE_SCREENSHOT_AT");
    EXPECT_EQ(flagWins.recordFile, "from-flag.psr");
    EXPECT_EQ(fromEnvironment.recordFile, "from-env.psr");
    EXPECT_EQ(fromEnvironment.screenshotFrames, (std::vector<int64_t>{5}));
    // Set by neither a flag nor a variable here, so this is the default.
    EXPECT_EQ(fromEnvironment.screenshotDir, ".");
}

// The drawing flags hold for the whole process: the environment's "0" leaves one off.
TEST(SessionOptions, TheDrawingFlagsAreTakenOutOfTheGameArgumentsToo) {
    setenv("PIPSPIRE_HEADLESS", "0", 1);
    setenv("PIPSPIRE_DRAW_EVERY_FRAME", "1", 1);
    std::vector<std::string> bare{"game"};
    Session::takeOptions(bare);
    unsetenv("PIPSPIRE_HEADLESS");
    unsetenv("PIPSPIRE_DRAW_EVERY_FRAME");
    // These two are not part of the Options that takeOptions returns; they are asked for through
    // drawingOptions, which gives the outcome of the latest call.
    EXPECT_FALSE(Session::drawingOptions().headless);
    EXPECT_TRUE(Session::drawingOptions().drawEveryFrame);
    // The drawing flags take no value, so the argument after each of them must stay with the game.
    std::vector<std::string> args{"game", "--headless", "--level", "--draw-every-frame", "3"};
    Session::takeOptions(args);
    EXPECT_EQ(args, (std::vector<std::string>{"game", "--level", "3"}));
    EXPECT_TRUE(Session::drawingOptions().headless);
}

TEST(SessionOptions, MalformedFlagsAreRefused) {
    // In order: a flag without its value, a frame that is no number, a negative one, an empty item
    // between commas, recording and replaying at once, and playing on after a replay when no
    // replay is given.
    const std::vector<std::vector<std::string>> cases = {
        {"game", "--record"},
        {"game", "--screenshot-at", "1,x"},
        {"game", "--screenshot-at", "-4"},
        {"game", "--screenshot-at", "1,,2"},
        {"game", "--record", "a", "--replay", "b"},
        {"game", "--replay-then-play"},
    };
    // A copy, because takeOptions changes the list it is given and the cases are const.
    for (std::vector<std::string> args : cases) {
        SCOPED_TRACE(args.back());
        EXPECT_THROW(Session::takeOptions(args), EngineError);
    }
}

} // namespace
