// A whole session of the real game played through XTest and recorded with --record, then replayed
// three times: every replay draws the same frames, writes the same log and starts the same sounds
// in the same frames as the session did.
#include "DiceTables.h"
#include "GamePlay.h"
#include "GameSimulation.h"
#include "PipspireTestKit.h"
#include "SessionFile.h"
#include "TurnRules.h"
#include "support/AppProcess.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using GamePlay::fromEnvironment;
using GamePlay::GameFolder;
using GamePlay::seedOf;
using GamePlay::Simulation;
namespace fs = std::filesystem;

namespace {

const char* TITLE = "Pipspire - A Vellumjam entry by Orlenwick";

std::string gameBinary() {
    return fromEnvironment("PIPSPIRE_BINARY_DIR", PIPSPIRE_BINARY_DIR_AT_BUILD) + "/pipspire";
}

// Every 30th frame of the first few minutes: the session ends long before.
std::vector<int64_t> screenshotFrames() {
    std::vector<int64_t> frames;
    for (int64_t frame = 30; frame <= 12000; frame += 30) {
        frames.push_back(frame);
    }
    return frames;
}

std::string joined(const std::vector<int64_t>& frames) {
    std::string list;
    for (int64_t frame : frames) {
        list += (list.empty() ? "" : ",") + std::to_string(frame);
    }
    return list;
}

// Manual mode's time bar along the top of the play area, in window pixels, read from the second
// column: the first lies just off the screen of a server without a window manager. -1 when the
// window could not be read.
int timeBarWidth(AppProcess& game) {
    const auto row = game.pixels(1, 7, 611, 1);
    if (row.empty()) {
        return -1;
    }
    int width = 0;
    while (width < static_cast<int>(row.size()) && std::abs(row[width].r - 128) <= 4 &&
           std::abs(row[width].g - 128) <= 4 && std::abs(row[width].b - 128) <= 4) {
        ++width;
    }
    return width;
}

struct Session {
    fs::path recording, shots;
    std::string log;
    int successes = 0, failures = 0, modeChanges = 0;
};

// Plays manual mode: one choice missed on purpose, then seven right ones, which build a storey of
// the tower and change the mode. A click turns the ring by one position, and the die in the frame
// is taken when the time bar runs out, so the ring's position is known without looking.
testing::AssertionResult play(AppProcess& game, Simulation& sim, Session& session) {
    int position = TurnRules::ringPositionOfAngle(0);
    while (session.modeChanges == 0) {
        if (session.successes + session.failures > 12) {
            return testing::AssertionFailure() << "too many choices without a storey";
        }
        const bool missOnPurpose = session.failures == 0;
        int target = -1;
        for (int step = 0; step < 16 && target < 0; ++step) {
            // The nearest position either way round, so the turns are over long before the bar.
            for (int p : {(position + step) % 16, (position + 16 - step) % 16}) {
                const auto choice = TurnRules::judgeChoice(p, sim.die, sim.from, sim.to);
                if (target < 0 &&
                    (missOnPurpose ? !choice.success && !choice.forgotPermutation : choice.success)) {
                    target = p;
                }
            }
        }
        if (target < 0) {
            return testing::AssertionFailure() << "no ring position to choose for die " << sim.die;
        }
        const int right = (target - position + 16) % 16;
        for (int turn = 0; turn < std::min(right, 16 - right); ++turn) {
            game.click(306, 450, right <= 8 ? 3 : 1);
        }
        position = target;
        // The judgement starts a new period: the bar is full again, or gone for good when the
        // storey is built and an automatic mode follows.
        int last = timeBarWidth(game);
        std::optional<std::chrono::steady_clock::time_point> emptySince;
        if (!game.waitUntil(
                [&] {
                    const int now = timeBarWidth(game);
                    if (now < 0) {
                        return false;
                    }
                    if (now > 0) {
                        emptySince.reset();
                    } else if (!emptySince) {
                        emptySince = std::chrono::steady_clock::now();
                    }
                    const bool refilled = last >= 0 && now > last + 200;
                    last = now;
                    return refilled || std::chrono::steady_clock::now() -
                                               emptySince.value_or(std::chrono::steady_clock::now()) >
                                           2s;
                },
                20s, [&] { return "a time bar " + std::to_string(last) + " pixels wide"; })) {
            return testing::AssertionFailure() << "the time bar never ran out\n" << game.describe();
        }
        const auto choice = TurnRules::judgeChoice(position, sim.die, sim.from, sim.to);
        if (choice.success) {
            ++session.successes;
            const int mode = sim.mode;
            sim.judged(true);
            session.modeChanges += sim.mode != mode;
        } else {
            ++session.failures;
            sim.level = 0;
        }
    }
    return testing::AssertionSuccess();
}

// Starts recording sessions until one opens in manual mode, where every choice can be made sure of.
// A third of the seeds open in manual mode.
std::unique_ptr<AppProcess> startRecording(const GameFolder& folder, Session& session,
                                           std::optional<Simulation>& sim) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        // A refused attempt's files would otherwise give the next one its seed and its pictures.
        std::error_code ignored;
        fs::remove(session.recording, ignored);
        fs::remove_all(session.shots, ignored);
        AppProcess::Options options;
        options.environment = folder.environment();
        options.errorsInLog = true;
        options.arguments = {"--record",         session.recording.string(),
                             "--screenshot-at",  joined(screenshotFrames()),
                             "--screenshot-dir", session.shots.string()};
        auto game = std::make_unique<AppProcess>(gameBinary(), TITLE, folder.dir.string(), options);
        const auto seed = seedOf(session.recording, *game);
        if (seed && Simulation(*seed).mode == 0) {
            sim.emplace(*seed);
            return game;
        }
        game.reset();
        GamePlay::waitForTheNextSecond();
    }
    return nullptr;
}

std::vector<std::string> picturesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<int64_t> framesOf(const std::vector<std::string>& names) {
    std::vector<int64_t> frames;
    for (const std::string& name : names) {
        frames.push_back(std::stoll(name.substr(6, 6)));
    }
    return frames;
}

// The sound effects of a session, each found in the recorded sound.
void expectSoundsHeard(const fs::path& wav, const std::vector<const char*>& effects) {
    const fs::path data =
        fs::path(fromEnvironment("PIPSPIRE_SOURCE_DIR", PIPSPIRE_SOURCE_DIR_AT_BUILD)) / "data";
    const auto recording = GamePlay::decimatedSamples(wav.string());
    for (const char* effect : effects) {
        EXPECT_GT(GamePlay::bestMatch(recording, GamePlay::decimatedSamples((data / effect).string())), 0.6)
            << effect << " in " << wav;
    }
}

TEST(PipspireReplay, APlayedSessionReplaysToTheSameFramesLogAndSounds) {
    GameFolder folder;
    Session session{folder.dir / "session.psr", folder.dir / "recorded", {}};
    std::optional<Simulation> sim;
    auto game = startRecording(folder, session, sim);
    ASSERT_TRUE(game) << "the game never opened in manual mode";
    ASSERT_TRUE(game->waitUntil([&] { return timeBarWidth(*game) > 300; }, 30s)) << game->describe();
    ASSERT_TRUE(play(*game, *sim, session));
    std::this_thread::sleep_for(1s);
    game->pressAltF4();
    ASSERT_EQ(game->waitForExit(20s), std::optional<int>(0)) << game->describe();
    session.log = game->log();
    game.reset();
    EXPECT_GE(session.failures, 1);
    EXPECT_GE(session.successes, TurnRules::LEVELS_PER_META_LEVEL);
    expectSoundsHeard(folder.dir / "recording.wav", {"sounds/success.wav", "sounds/failure.wav"});

    const auto recorded = picturesIn(session.shots);
    ASSERT_GT(recorded.size(), 10u);
    const auto frames = framesOf(recorded);
    // The replays need no input and no pixels of the screen: they run side by side, each with its
    // own sound recording.
    unsetenv("ALSOFT_DRIVERS");
    std::vector<std::future<PipspireTestKit::ReplayRun>> replays;
    for (int run = 1; run <= 3; ++run) {
        const std::string name = "replay" + std::to_string(run);
        std::ofstream(folder.dir / (name + ".conf"))
            << "[general]\ndrivers=wave\n[wave]\nfile=" << (folder.dir / (name + ".wav")).string() << "\n";
        PipspireTestKit::ReplayOptions options;
        options.program = gameBinary();
        options.recording = session.recording.string();
        options.workingDirectory = folder.dir.string();
        options.frames = screenshotFrames();
        options.screenshotDir = (folder.dir / name).string();
        options.environment = {"ALSOFT_CONF=" + (folder.dir / (name + ".conf")).string()};
        replays.push_back(std::async(std::launch::async, PipspireTestKit::replay, options));
    }
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("replay " + std::to_string(run));
        const std::string name = "replay" + std::to_string(run);
        const auto replay = replays[run - 1].get();
        ASSERT_TRUE(replay) << replay;
        EXPECT_EQ(replay.log, session.log);
        EXPECT_EQ(picturesIn(folder.dir / name), recorded);
        const auto same =
            PipspireTestKit::compareScreenshots((folder.dir / name).string(), session.shots.string(), frames);
        EXPECT_TRUE(same) << same;
        expectSoundsHeard(folder.dir / (name + ".wav"), {"sounds/success.wav", "sounds/failure.wav"});
        std::cout << name << ": " << frames.size() << " pictures, " << replay.duration.count() << " ms\n";
    }
    if (const char* keep = std::getenv("PIPSPIRE_KEEP_SESSION")) {
        fs::create_directories(keep);
        fs::copy(session.recording, fs::path(keep) / "session.psr", fs::copy_options::overwrite_existing);
        fs::copy(session.shots, fs::path(keep) / "recorded",
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    }
}

} // namespace
