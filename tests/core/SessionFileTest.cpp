// A recorded session written to a real file and read back, and every way a file can fail to fit.
#include "SessionFile.h"
#include "EngineError.h"
#include "Session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;
using SessionFile::InputEvent;
using SessionFile::ReadingKind;

namespace {

struct SessionFileTest : testing::Test {
    fs::path path = fs::temp_directory_path() / ("session-" + std::to_string(getpid()) + ".psr");
    void TearDown() override { fs::remove(path); }

    std::string bytes() const {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void write(const std::string& content) const { std::ofstream(path, std::ios::binary) << content; }

    // Two frames with a bit of everything, the second with events in two event passes.
    void writeSample() const {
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
        ASSERT_TRUE(writer.finish());
    }
};

TEST_F(SessionFileTest, WhatIsWrittenReadsBackFrameByFrame) {
    writeSample();
    const SessionFile::Recording r = SessionFile::read(path.string(), "My game");
    EXPECT_EQ(r.program, "My game");
    EXPECT_EQ(r.seed, 1234567u);
    ASSERT_EQ(r.frames.size(), 2u);
    ASSERT_EQ(r.frames[0].readings.size(), 1u);
    EXPECT_EQ(r.frames[0].readings[0].value, 40);
    ASSERT_EQ(r.frames[1].readings.size(), 4u);
    EXPECT_EQ(r.frames[1].readings[0].value, 56);
    EXPECT_EQ(r.frames[1].readings[1].kind, ReadingKind::Microsecond);
    EXPECT_EQ(r.frames[1].readings[1].value, -3);
    EXPECT_EQ(r.frames[1].readings[2].kind, ReadingKind::SoundPlaying);
    EXPECT_EQ(r.frames[1].readings[2].value, 1);
    EXPECT_EQ(r.frames[1].readings[3].value, 50);
    const std::vector<std::pair<uint32_t, InputEvent>> events = {
        {0, {InputEvent::Resize, 800, 600, 0}},
        {0, {InputEvent::KeyDown, 267, 4, 0}},
        {1, {InputEvent::PointerMoved, 1, -5, 70000}},
        {1, {InputEvent::Wheel, -120, 3, 4}}};
    EXPECT_EQ(r.frames[1].events, events);
    ASSERT_EQ(r.soundNames, (std::vector<std::string>{"data/sounds/0.wav", "data/sounds/success.wav"}));
    EXPECT_EQ(r.frames[0].soundsStarted, (std::vector<uint32_t>{0}));
    EXPECT_EQ(r.frames[1].soundsStarted, (std::vector<uint32_t>{1, 0}));
}

// An hour of frames that read the clock twice, look at the tune and move the pointer now and then.
TEST_F(SessionFileTest, AnHourOfPlayStaysSmall) {
    {
        SessionFile::Writer writer(path.string(), "My game", 1);
        int64_t now = 0;
        for (int frame = 0; frame < 60 * 60 * 60; ++frame) {
            writer.beginFrame();
            writer.reading(ReadingKind::Millisecond, now);
            writer.reading(ReadingKind::SoundPlaying, 1);
            now += 16 + frame % 3;
            writer.reading(ReadingKind::Millisecond, now);
            writer.beginEventPass();
            if (frame % 10 == 0) {
                writer.event({InputEvent::PointerMoved, 0, frame % 1000, frame % 600});
            }
        }
        ASSERT_TRUE(writer.finish());
    }
    EXPECT_LT(fs::file_size(path), 400u * 1024);
    EXPECT_EQ(SessionFile::read(path.string(), "My game").frames.size(), 60u * 60 * 60 + 1);
}

struct Misfit {
    const char* what;
    std::function<std::string(std::string)> spoil;
    const char* message;
};

TEST_F(SessionFileTest, AFileThatDoesNotFitIsRefusedWithItsReason) {
    writeSample();
    const std::string good = bytes();
    const Misfit cases[] = {
        {"empty", [](std::string) { return std::string(); }, "not a recorded session"},
        {"a picture", [](std::string) { return std::string("\x89PNG\r\n\x1a\n0000000000"); },
         "not a recorded session"},
        {"cut in the header", [](std::string b) { return b.substr(0, 12); }, "truncated"},
        {"cut in the name", [](std::string b) { return b.substr(0, 20); }, "truncated"},
        {"cut in the records", [](std::string b) { return b.substr(0, b.size() - 9); }, "truncated"},
        {"a byte short", [](std::string b) { return b.substr(0, b.size() - 1); }, "truncated"},
        {"another version",
         [](std::string b) {
             b[8] = 2;
             return b;
         },
         "format version 2, this engine replays version 1"},
        {"bytes after the end", [](std::string b) { return b + "x"; }, "corrupt"},
        {"a flipped byte",
         [](std::string b) {
             b[b.size() - 6] ^= 0x40;
             return b;
         },
         "corrupt"},
    };
    for (const Misfit& misfit : cases) {
        SCOPED_TRACE(misfit.what);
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
    const Session::Options flagWins = Session::takeOptions(args);
    std::vector<std::string> bare{"game"};
    const Session::Options fromEnvironment = Session::takeOptions(bare);
    unsetenv("PIPSPIRE_RECORD");
    unsetenv("PIPSPIRE_SCREENSHOT_AT");
    EXPECT_EQ(flagWins.recordFile, "from-flag.psr");
    EXPECT_EQ(fromEnvironment.recordFile, "from-env.psr");
    EXPECT_EQ(fromEnvironment.screenshotFrames, (std::vector<int64_t>{5}));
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
    EXPECT_FALSE(Session::drawingOptions().headless);
    EXPECT_TRUE(Session::drawingOptions().drawEveryFrame);
    std::vector<std::string> args{"game", "--headless", "--level", "--draw-every-frame", "3"};
    Session::takeOptions(args);
    EXPECT_EQ(args, (std::vector<std::string>{"game", "--level", "3"}));
    EXPECT_TRUE(Session::drawingOptions().headless);
}

TEST(SessionOptions, MalformedFlagsAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"game", "--record"},
        {"game", "--screenshot-at", "1,x"},
        {"game", "--screenshot-at", "-4"},
        {"game", "--screenshot-at", "1,,2"},
        {"game", "--record", "a", "--replay", "b"},
        {"game", "--replay-then-play"},
    };
    for (std::vector<std::string> args : cases) {
        SCOPED_TRACE(args.back());
        EXPECT_THROW(Session::takeOptions(args), EngineError);
    }
}

} // namespace
