// The first storey of an automatic mode played as a player who reads the window does it: each
// click made while the selector's frame stands on the die meant, the words that answer it read
// from the window, and then the recording replayed frame by frame to see that every click judged
// the die that the frame showed when it was made.
#include "DiceTables.h"
#include "GamePlay.h"
#include "GameSimulation.h"
#include "Image.h"
#include "PipspireTestKit.h"
#include "SessionFile.h"
#include "TurnRules.h"
#include "support/AppProcess.h"

#include <cmath>
#include <functional>
#include <optional>

using namespace std::chrono_literals;
using GamePlay::fromEnvironment;
using GamePlay::GameFolder;
using GamePlay::seedOf;
using GamePlay::Simulation;
using Rgb = AppProcess::Rgb;
namespace fs = std::filesystem;

namespace {

const char* TITLE = "Pipspire - A Vellumjam entry by Orlenwick";

std::string gameBinary() {
    return fromEnvironment("PIPSPIRE_BINARY_DIR", PIPSPIRE_BINARY_DIR_AT_BUILD) + "/pipspire";
}

// Window pixels of the play area, whose centre is at (306, 306) at the start-up size.
using PixelAt = std::function<Rgb(int x, int y)>;
constexpr int CENTRE = 306;

// The selector's gold, not the amber of the words or the forgotten-swap card.
bool selectorGold(const Rgb& c) {
    return c.r > 220 && c.g > 196 && c.b < 170;
}

struct Framed {
    bool seen = false;
    int x = 0, y = 0;  // the frame's centre, window pixels
    double angle = 0;  // the ring angle it is drawn at
    int position = -1; // the ring position it frames
    double offset = 0; // degrees from that position's exact angle
};

// Where the selector's frame is drawn: the middle of its gold pixels, in the ring around the
// centre that it runs along. Only the frame is gold there.
Framed framedIn(const PixelAt& pixel) {
    double sx = 0, sy = 0;
    int count = 0;
    for (int y = 2; y < 2 * CENTRE - 2; ++y) {
        for (int x = 2; x < 2 * CENTRE - 2; ++x) {
            const double r = std::hypot(x - CENTRE, y - CENTRE);
            if (r > 115 && r < 305 && selectorGold(pixel(x, y))) {
                sx += x;
                sy += y;
                ++count;
            }
        }
    }
    Framed f;
    if (count < 200) {
        return f;
    }
    f.seen = true;
    f.x = static_cast<int>(std::lround(sx / count));
    f.y = static_cast<int>(std::lround(sy / count));
    // The selector sits opposite the ring's angle: at the centre minus 420 (cos, sin) points.
    f.angle = std::atan2(CENTRE - sy / count, CENTRE - sx / count);
    if (f.angle < 0) {
        f.angle += 2 * M_PI;
    }
    f.position = TurnRules::ringPositionOfAngle(f.angle);
    double exact = (90 + 22.5 * f.position) * M_PI / 180;
    double d = std::remainder(f.angle - exact, 2 * M_PI);
    f.offset = d * 180 / M_PI;
    return f;
}

struct Answer {
    int green = 0, red = 0, amber = 0, white = 0;
    bool verdictShown() const { return green > 40 || red > 40; }
};

// The ink of the words above the die to find (the verdict) and below it (the streak), leaving out
// the selector's frame where it passes over them.
Answer answerIn(const PixelAt& pixel, const Framed& framed) {
    Answer a;
    auto count = [&](int top, int bottom, const std::function<void(const Rgb&)>& add) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = 185; x <= 427; ++x) {
                if (!framed.seen || std::abs(x - framed.x) > 72 || std::abs(y - framed.y) > 72) {
                    add(pixel(x, y));
                }
            }
        }
    };
    count(229, 259, [&](const Rgb& c) {
        a.green += c.g > 150 && c.r < 170 && c.b < 170;
        a.red += c.r > 180 && c.g < 130 && c.b < 130;
    });
    count(383, 407, [&](const Rgb& c) {
        a.amber += c.r > 200 && c.g > 140 && c.g < 215 && c.b < 110;
        a.white +=
            c.r > 190 && c.g > 190 && c.b > 190 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 18;
    });
    return a;
}

// One read of the window's play area.
struct Snapshot {
    std::vector<Rgb> rows;
    bool empty() const { return rows.empty(); }
    Rgb at(int x, int y) const { return rows[static_cast<size_t>(y) * (2 * CENTRE) + x]; }
};

Snapshot snapshot(AppProcess& game) {
    // The first row and column lie just off the screen of a server without a window manager:
    // read from the second, and let them stand for the first.
    constexpr int side = 2 * CENTRE - 1;
    Snapshot s;
    const auto rows = game.pixels(1, 1, side, side);
    if (rows.size() != static_cast<size_t>(side) * side) {
        return s;
    }
    s.rows.reserve(static_cast<size_t>(2 * CENTRE) * 2 * CENTRE);
    for (int y = 0; y < 2 * CENTRE; ++y) {
        const auto row = rows.begin() + static_cast<long>(std::max(0, y - 1)) * side;
        s.rows.push_back(*row);
        s.rows.insert(s.rows.end(), row, row + side);
    }
    return s;
}

// What the player meant with a click and what the window answered.
struct Click {
    bool meantSuccess;
    int position;       // the ring position framed when the player clicked
    int streakBefore;   // the level marks before the click
    Answer answer;      // read from the window after it
    bool judgedSuccess; // as the verdict's colour said
};

// Clicks while the frame stands on a ring position whose judgement is the wanted one.
testing::AssertionResult clickOnFramed(AppProcess& game, const Simulation& sim, bool success, Click& click) {
    // The ring may turn on by a frame between reading the window and the click reaching it: the
    // click waits until the position framed would still be framed a frame later.
    const double direction = sim.mode == 1 ? 1 : -1;
    std::optional<double> previous;
    double step = 8;
    Framed last;
    size_t read = 0;
    if (!game.waitUntil(
            [&] {
                const Snapshot s = snapshot(game);
                read = s.rows.size();
                if (s.empty()) {
                    return false;
                }
                const PixelAt at = [&](int x, int y) { return s.at(x, y); };
                last = framedIn(at);
                if (!last.seen) {
                    return false;
                }
                if (previous && std::abs(last.angle - *previous) > 1e-3) {
                    step = std::abs(std::remainder(last.angle - *previous, 2 * M_PI)) * 180 / M_PI;
                }
                previous = last.angle;
                // The last click's verdict gone first, so the one read next is this click's.
                if (answerIn(at, last).verdictShown()) {
                    return false;
                }
                const auto judgement = sim.judge(last.position);
                const bool wanted =
                    success ? judgement.success : !judgement.success && !judgement.forgotPermutation;
                const double along = last.offset * direction;
                if (!wanted || along < -10 || along + std::min(step, 16.0) > 10) {
                    return false;
                }
                game.click(CENTRE, 500, 1);
                return true;
            },
            120s,
            [&] {
                return "the frame on position " + std::to_string(last.position) + " (" +
                       std::to_string(read) + " pixels read)";
            })) {
        return testing::AssertionFailure() << game.describe();
    }
    click.meantSuccess = success;
    click.position = last.position;
    click.streakBefore = sim.level;
    // The verdict shows for two seconds: read it once it is there.
    if (!game.waitUntil(
            [&] {
                const Snapshot s = snapshot(game);
                if (s.empty()) {
                    return false;
                }
                const PixelAt at = [&](int x, int y) { return s.at(x, y); };
                click.answer = answerIn(at, framedIn(at));
                return click.answer.verdictShown();
            },
            3s)) {
        return testing::AssertionFailure() << "no verdict after the click on position " << last.position;
    }
    return testing::AssertionSuccess();
}

std::unique_ptr<AppProcess> startRecordingInAutomaticMode(const GameFolder& folder, const fs::path& recording,
                                                          std::optional<Simulation>& sim) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code ignored;
        fs::remove(recording, ignored);
        AppProcess::Options options;
        options.environment = folder.environment();
        options.errorsInLog = true;
        options.arguments = {"--record", recording.string()};
        auto game = std::make_unique<AppProcess>(gameBinary(), TITLE, folder.dir.string(), options);
        const auto seed = seedOf(recording, *game);
        if (seed && Simulation(*seed).mode != 0) {
            sim.emplace(*seed);
            return game;
        }
        game.reset();
        GamePlay::waitForTheNextSecond();
    }
    return nullptr;
}

// A picture of a replayed frame, as the window showed it.
struct Picture {
    Image::Decoded decoded;
    Rgb at(int x, int y) const {
        const unsigned char* p = &decoded.pixels[(static_cast<size_t>(y) * decoded.size.x() + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

Picture pictureOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {Image::decode(reinterpret_cast<const unsigned char*>(png.data()), png.size())};
}

// The three kinds of answer a storey's clicks need to have shown, besides the storey built.
struct Seen {
    bool missWithoutStreak = false, success = false, missEndingStreak = false;
    bool all() const { return missWithoutStreak && success && missEndingStreak; }
};

TEST(PipspireAsAPlayer, EveryClickJudgesTheFramedDieAndIsAnsweredInWords) {
    GameFolder folder;
    const fs::path recording = folder.dir / "session.psr";
    std::optional<Simulation> sim;
    auto game = startRecordingInAutomaticMode(folder, recording, sim);
    ASSERT_TRUE(game) << "the game never opened in an automatic mode";

    // A miss with no streak, a success, a miss that ends a streak, then successes for the storey.
    // The ring turns on while the window is read, so a click may take another die than the one
    // meant: the verdict read back says which way it went. Seven successes in a row, which a slow
    // renderer can deny this player for long, are not waited for past a dozen clicks that showed
    // every kind of answer.
    Seen seen;
    std::vector<Click> clicks;
    while (sim->metaLevel == 0 && !(seen.all() && clicks.size() >= 12)) {
        ASSERT_LT(clicks.size(), 60u) << "too many clicks without every kind of answer";
        const bool wantMiss = sim->level == 0 ? !seen.missWithoutStreak : !seen.missEndingStreak;
        Click click{};
        ASSERT_TRUE(clickOnFramed(*game, *sim, !wantMiss, click)) << "click " << clicks.size() + 1;
        const Answer& a = click.answer;
        SCOPED_TRACE("click " + std::to_string(clicks.size() + 1) + " on position " +
                     std::to_string(click.position));
        const bool success = a.green > a.red;
        // Under the die the streak: white as the level marks count it, amber when a miss ended a
        // streak or the storey was built.
        const bool amber = success ? sim->level == TurnRules::LEVELS_PER_META_LEVEL - 1 : sim->level > 0;
        EXPECT_EQ(a.amber > a.white, amber) << a.amber << " amber, " << a.white << " white";
        EXPECT_GT(std::max(a.amber, a.white), 40);
        (success ? seen.success : sim->level == 0 ? seen.missWithoutStreak : seen.missEndingStreak) = true;
        click.judgedSuccess = success;
        std::cout << "click " << clicks.size() + 1 << " meant for position " << click.position << ": "
                  << (success ? "right" : "miss") << std::endl;
        sim->judged(success);
        clicks.push_back(click);
    }
    EXPECT_TRUE(seen.all()) << seen.missWithoutStreak << seen.success << seen.missEndingStreak;
    std::this_thread::sleep_for(500ms);
    game->pressAltF4();
    ASSERT_EQ(game->waitForExit(20s), std::optional<int>(0)) << game->describe();
    game.reset();

    // The recording: the frames the clicks came in and the sound each one started.
    const SessionFile::Recording recorded = SessionFile::read(recording.string(), TITLE);
    std::vector<int64_t> clickFrames;
    std::vector<std::string> sounds;
    SessionFile::FrameReader reader(recorded);
    SessionFile::Frame current;
    for (int64_t frame = 0; reader.next(current); ++frame) {
        for (const auto& [pass, event] : current.events) {
            if (event.type == SessionFile::InputEvent::PointerDown) {
                clickFrames.push_back(frame);
                std::string heard;
                for (uint32_t id : current.soundsStarted) {
                    heard += recorded.soundNames.at(id) + " ";
                }
                sounds.push_back(heard);
            }
        }
    }
    ASSERT_EQ(clickFrames.size(), clicks.size());

    // The replay's pictures around each click's frame N: picture N-1 was on the screen while the
    // click was made, picture N reached it as frame N began, picture N+1 shows the answer.
    std::vector<int64_t> frames;
    for (int64_t f : clickFrames) {
        frames.insert(frames.end(), {f - 1, f, f + 1});
    }
    PipspireTestKit::ReplayOptions options;
    options.program = gameBinary();
    options.recording = recording.string();
    options.workingDirectory = folder.dir.string();
    options.frames = frames;
    options.screenshotDir = (folder.dir / "replayed").string();
    const auto run = PipspireTestKit::replay(options);
    ASSERT_TRUE(run) << run;

    // Started again from the seed: the simulation draws from the C library's one generator.
    Simulation replayed(recorded.seed);
    int meantOther = 0;
    for (size_t i = 0; i < clicks.size(); ++i) {
        SCOPED_TRACE("click " + std::to_string(i + 1) + " in frame " + std::to_string(clickFrames[i]));
        std::vector<Framed> framed;
        Picture answer;
        for (int64_t f = clickFrames[i] - 1; f <= clickFrames[i] + 1; ++f) {
            answer = pictureOf(PipspireTestKit::screenshotPath(options.screenshotDir, f));
            ASSERT_EQ(answer.decoded.error, 0);
            framed.push_back(framedIn([&](int x, int y) { return answer.at(x, y); }));
            ASSERT_TRUE(framed.back().seen);
        }
        // The die judged, by the sound it started and the verdict's colour, is the one framed on
        // the screen the click was made at.
        const Framed& clickedAt = framed[0];
        const bool success = replayed.judge(clickedAt.position).success;
        EXPECT_EQ(success, clicks[i].judgedSuccess);
        EXPECT_NE(sounds[i].find(success ? "success.wav" : "failure.wav"), std::string::npos) << sounds[i];
        const Answer a = answerIn([&](int x, int y) { return answer.at(x, y); }, framed[2]);
        EXPECT_EQ(a.green > a.red, success);
        meantOther += clickedAt.position != clicks[i].position;
        std::cout << "click " << i + 1 << " in frame " << clickFrames[i] << ": meant position "
                  << clicks[i].position << ", on screen position " << clickedAt.position << " ("
                  << TurnRules::dieName(TurnRules::ringDie(clickedAt.position)) << ", " << clickedAt.offset
                  << " degrees off), then "
                  << framed[1].offset + 22.5 * (framed[1].position - clickedAt.position) << " and "
                  << framed[2].offset + 22.5 * (framed[2].position - clickedAt.position) << "; " << sounds[i]
                  << "\n";
        replayed.judged(success);
    }
    std::cout << meantOther << " of " << clicks.size()
              << " clicks came when the ring had turned on to another die\n";
    if (const char* keep = std::getenv("PIPSPIRE_KEEP_ANSWERS")) {
        fs::create_directories(keep);
        fs::copy(recording, fs::path(keep) / "session.psr", fs::copy_options::overwrite_existing);
        fs::copy(options.screenshotDir, keep,
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    }
}

} // namespace
