// The real game as a player meets it: started in the X server with OpenAL Soft recording into a
// WAV file, clicked with XTest, its window's pixels read back, its log and recording checked.
#include "DiceTables.h"
#include "GamePlay.h"
#include "support/AppProcess.h"
#include "TurnRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <sndfile.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using GamePlay::bestMatch;
using GamePlay::decimatedSamples;
using GamePlay::fromEnvironment;
using GamePlay::GameFolder;
using GamePlay::waitForTheNextSecond;

namespace {

const char* TITLE = "Pipspire - A Vellumjam entry by Orlenwick";
constexpr unsigned LEFT_BUTTON = 1, RIGHT_BUTTON = 3;

using Rgb = AppProcess::Rgb;

std::unique_ptr<AppProcess> startGame(const GameFolder& folder) {
    const std::string binary =
        fromEnvironment("PIPSPIRE_BINARY_DIR", PIPSPIRE_BINARY_DIR_AT_BUILD) + "/pipspire";
    AppProcess::Options options;
    options.environment = folder.environment();
    options.errorsInLog = true;
    auto game = std::make_unique<AppProcess>(binary, TITLE, folder.dir.string(), options);
    EXPECT_TRUE(game->waitForWindow(0s));
    return game;
}

bool isGrey(const Rgb& c) {
    return std::abs(c.r - 128) <= 4 && std::abs(c.g - 128) <= 4 && std::abs(c.b - 128) <= 4;
}

bool isBlack(const Rgb& c) {
    return c.r < 8 && c.g < 8 && c.b < 8;
}

// Window pixels are half of the game's virtual points at the start-up size.
constexpr int toWindow(int virtualPoint) {
    return virtualPoint / 2;
}

// The game is drawing: the black frame behind the die to find and the tower panel are there.
bool gameIsDrawn(AppProcess& game) {
    const auto panel = game.pixel(toWindow(1400), toWindow(600));
    return isBlack(game.pixel(toWindow(556), toWindow(556))) && !isBlack(panel) && panel.r >= 0;
}

// Manual mode is the one with the time bar along the top of the play area.
bool isManualMode(AppProcess& game) {
    return isGrey(game.pixel(toWindow(40), toWindow(14)));
}

// Restarts the game until it opens in the wanted mode (the first meta level's mode is random).
std::unique_ptr<AppProcess> startGameInMode(const GameFolder& folder, bool manual) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto game = startGame(folder);
        if (!game->waitUntil([&] { return gameIsDrawn(*game); }, 20s)) {
            ADD_FAILURE() << "the game never drew its first frame\n" << game->describe();
            return nullptr;
        }
        if (isManualMode(*game) == manual) {
            return game;
        }
        game.reset();
        waitForTheNextSecond();
    }
    ADD_FAILURE() << "the game never opened in " << (manual ? "manual" : "automatic") << " mode";
    return nullptr;
}

// Read from the second column: the window manager-less X server puts the window's first column
// just off the screen, where it cannot be read back.
int timeBarWidth(AppProcess& game) {
    const auto row = game.pixels(1, toWindow(14), toWindow(1224) - 1, 1);
    int width = 0;
    while (width < static_cast<int>(row.size()) && isGrey(row[width])) {
        ++width;
    }
    return width + 1;
}

// How many of the four sides of the selector's gold frame are seen around this window point.
int selectorSidesAt(AppProcess& game, int cx, int cy) {
    const int offsets[4][2] = {{-60, 0}, {60, 0}, {0, -60}, {0, 60}};
    int sides = 0;
    for (const auto& o : offsets) {
        const auto patch = game.pixels(cx + o[0] - 1, cy + o[1] - 1, 3, 3);
        if (std::any_of(patch.begin(), patch.end(),
                        [](const auto& c) { return c.r > 220 && c.g > 170 && c.b < 170; })) {
            ++sides;
        }
    }
    return sides;
}

int selectorSidesForAngle(AppProcess& game, double angle) {
    const auto centre = TurnRules::selectorCentre(angle);
    return selectorSidesAt(game, toWindow(centre.x()), toWindow(centre.y()));
}

// Every picture and sound the game loaded is unloaded again, by name.
void expectEverythingUnloaded(const std::string& log) {
    std::map<std::string, int> balance;
    int bitmaps = 0, sounds = 0;
    const std::regex loading(R"(^\s*Loading (bitmap|sound):\s+(\S+))");
    const std::regex unloading(R"(^\s*Unloading (bitmap|sound)[^:]*:\s+(\S+))");
    std::istringstream lines(log);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, loading)) {
            ++balance[m[1].str() + " " + m[2].str()];
            (m[1] == "bitmap" ? bitmaps : sounds) += 1;
        } else if (std::regex_search(line, m, unloading)) {
            --balance[m[1].str() + " " + m[2].str()];
        }
    }
    EXPECT_EQ(bitmaps, 28) << log;
    EXPECT_EQ(sounds, DiceTables::SOUND_COUNT) << log;
    for (const auto& [name, count] : balance) {
        EXPECT_EQ(count, 0) << name << " is not unloaded exactly once";
    }
}

TEST(PipspireAsAPlayer, ManualClicksTurnTheRingWhileTheTimeBarShrinks) {
    GameFolder folder;
    auto game = startGameInMode(folder, true);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->windowWidth(), 1088);
    EXPECT_EQ(game->windowHeight(), 612);

    const int startWidth = timeBarWidth(*game);
    EXPECT_GT(startWidth, toWindow(1224) * 3 / 4);
    // A new game stands at angle 0.
    EXPECT_EQ(selectorSidesForAngle(*game, 0), 4);

    const double turnedLeft = TurnRules::TWO_PI - TurnRules::PI / 8;
    game->click(toWindow(612), toWindow(900), LEFT_BUTTON);
    const auto sides = [&](double angle) {
        return [&game, angle] { return std::to_string(selectorSidesForAngle(*game, angle)) + " sides of the frame"; };
    };
    EXPECT_TRUE(game->waitUntil([&] { return selectorSidesForAngle(*game, turnedLeft) == 4; }, 10s,
                                sides(turnedLeft)));
    EXPECT_EQ(selectorSidesForAngle(*game, 0), 0);

    game->click(toWindow(612), toWindow(900), RIGHT_BUTTON);
    EXPECT_TRUE(game->waitUntil([&] { return selectorSidesForAngle(*game, 0) == 4; }, 10s, sides(0)));
    EXPECT_EQ(selectorSidesForAngle(*game, turnedLeft), 0);

    EXPECT_TRUE(game->waitUntil([&] { return timeBarWidth(*game) < startWidth - 20; }, 10s))
        << "the time bar stays at " << timeBarWidth(*game);

    game->pressAltF4();
    EXPECT_EQ(game->waitForExit(10s), std::optional<int>(0)) << game->log();
    expectEverythingUnloaded(game->log());
}

// What the die to find showed around a judgement, sampled as often as the window can be read.
struct Judgement {
    bool green = false;
    bool red = false;
    size_t samples = 0;
    std::chrono::steady_clock::time_point firstChange;
};

// Watches the die to find from before a judgement until its flash has come and gone: the pixel
// first changes from before, and then stays the same for a while once the 512 ms of the flash are
// over. On a slow renderer only a few frames fall inside the flash; every one of them is seen. A
// failure caused by the swap covers the centre with the forgotten-swap card instead, whose amber
// top border shows above the die, where the selector's gold frame never passes.
Judgement watchJudgement(AppProcess& game, const Rgb& before, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    std::vector<Rgb> seen;
    bool card = false;
    Judgement judgement;
    Clock::time_point lastChange;
    const bool settled = game.waitUntil(
        [&] {
            const Rgb now = game.pixel(toWindow(612), toWindow(584));
            const auto border = game.pixel(toWindow(612), toWindow(494));
            card = card || (border.r > 220 && border.g > 140 && border.g < 210 && border.b < 90);
            if (seen.empty() ? !(now == before) : !(now == seen.back())) {
                lastChange = Clock::now();
                if (seen.empty()) {
                    judgement.firstChange = lastChange;
                }
            }
            if (!seen.empty() || !(now == before)) {
                seen.push_back(now);
            }
            return !seen.empty() && Clock::now() - judgement.firstChange > 1000ms &&
                   Clock::now() - lastChange > 300ms;
        },
        timeout, [&] { return std::to_string(seen.size()) + " samples since the die first changed"; });
    EXPECT_TRUE(settled);
    judgement.samples = seen.size();
    if (seen.empty()) {
        return judgement;
    }
    // The flash mixes its colour into the die drawn after the judgement, which the last sample shows.
    const Rgb die = seen.back();
    auto flashSeen = [&](const Rgb& flash) {
        const double fx = flash.r - die.r, fy = flash.g - die.g, fz = flash.b - die.b;
        for (const auto& c : seen) {
            const double dx = c.r - die.r, dy = c.g - die.g, dz = c.b - die.b;
            const double alpha = (dx * fx + dy * fy + dz * fz) / (fx * fx + fy * fy + fz * fz);
            if (alpha > 0.15 && std::hypot(dx - alpha * fx, dy - alpha * fy, dz - alpha * fz) < 25) {
                return true;
            }
        }
        return false;
    };
    judgement.green = flashSeen({0, 255, 0});
    judgement.red = flashSeen({255, 0, 0}) || card;
    return judgement;
}

// Ends the game as a player does and checks that the recording holds the sound of the judgement.
void expectJudgementHeard(AppProcess& game, const GameFolder& folder, bool success) {
    game.pressAltF4();
    ASSERT_EQ(game.waitForExit(10s), std::optional<int>(0)) << game.describe();
    expectEverythingUnloaded(game.log());

    const fs::path data =
        fs::path(fromEnvironment("PIPSPIRE_SOURCE_DIR", PIPSPIRE_SOURCE_DIR_AT_BUILD)) / "data/sounds";
    const auto recording = decimatedSamples((folder.dir / "recording.wav").string());
    const double successMatch = bestMatch(recording, decimatedSamples((data / "success.wav").string()));
    const double failureMatch = bestMatch(recording, decimatedSamples((data / "failure.wav").string()));
    if (success) {
        EXPECT_GT(successMatch, 0.6) << "failure match " << failureMatch;
        EXPECT_GT(successMatch, failureMatch + 0.2);
    } else {
        EXPECT_GT(failureMatch, 0.6) << "success match " << successMatch;
        EXPECT_GT(failureMatch, successMatch + 0.2);
    }
}

TEST(PipspireAsAPlayer, AClickIsJudgedWithAFlashAndItsSound) {
    GameFolder folder;
    auto game = startGameInMode(folder, false);
    ASSERT_TRUE(game);

    const Rgb before = game->pixel(toWindow(612), toWindow(584));
    game->click(toWindow(612), toWindow(900), LEFT_BUTTON);
    const Judgement judgement = watchJudgement(*game, before, 15s);
    ASSERT_NE(judgement.green, judgement.red)
        << "one flash, green or red, answers the click (" << judgement.samples << " samples)";
    expectJudgementHeard(*game, folder, judgement.green);
}

// Without a click, the manual mode judges the die in the selector's frame when the time bar runs
// out: ten seconds at the first level.
TEST(PipspireAsAPlayer, ManualModeJudgesTheFramedDieWhenTheTimeBarRunsOut) {
    GameFolder folder;
    auto game = startGameInMode(folder, true);
    ASSERT_TRUE(game);
    const Rgb before = game->pixel(toWindow(612), toWindow(584));
    // What the bar shows is what is left of the period: the judgement cannot come sooner.
    const auto read = std::chrono::steady_clock::now();
    const int width = timeBarWidth(*game);
    const auto left = std::chrono::milliseconds(width * 10000 / toWindow(1224));
    EXPECT_EQ(selectorSidesForAngle(*game, 0), 4);

    const Judgement judgement = watchJudgement(*game, before, 25s);
    ASSERT_NE(judgement.green, judgement.red)
        << "one flash, green or red, when the bar ran out (" << judgement.samples << " samples)";
    // The frame read may be a frame old, which is a little time more on the bar.
    EXPECT_GT(judgement.firstChange - read, left - 500ms) << "judged with " << width << " pixels of bar left";
    // A new period starts: the bar is full again, and the ring was not moved.
    EXPECT_TRUE(game->waitUntil([&] { return timeBarWidth(*game) > toWindow(1224) * 3 / 4; }, 5s,
                                [&] { return "a bar " + std::to_string(timeBarWidth(*game)) + " pixels wide"; }));
    EXPECT_EQ(selectorSidesForAngle(*game, 0), 4);
    expectJudgementHeard(*game, folder, judgement.green);
}

TEST(PipspireAsAPlayer, AMissingPictureShowsTheFatalErrorAndKeepsRunning) {
    GameFolder folder(DiceTables::SELECTOR_PICTURE);
    auto game = startGame(folder);
    // The error text is white on black from (20, 40) of the game's drawing space.
    auto textPixels = [&] {
        const auto band = game->pixels(1, toWindow(40), toWindow(1600), toWindow(40));
        return std::count_if(band.begin(), band.end(),
                             [](const auto& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    };
    EXPECT_TRUE(game->waitUntil([&] { return textPixels() > 100; }, 20s,
                                [&] { return std::to_string(textPixels()) + " white pixels"; }))
        << game->describe();
    EXPECT_TRUE(isBlack(game->pixel(toWindow(1200), toWindow(800))));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(game->isRunning());
    const std::string log = game->log();
    EXPECT_NE(log.find("Caught EngineError"), std::string::npos) << log;
    EXPECT_NE(log.find(DiceTables::SELECTOR_PICTURE), std::string::npos) << log;
}

// The log with what depends on the graphics driver, or on the machine's gamepads, cut off after its
// label. Line by line: the extension list is too long a line for a regular expression's recursive
// matcher.
std::string withoutDriverDetails(const std::string& log) {
    const char* labels[] = {"Vendor/renderer:", "OpenGL version:", "GLSL:", "Supported extensions:",
                            "Gamepads:"};
    std::istringstream in(log);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const size_t text = line.find_first_not_of(' ');
        for (const char* label : labels) {
            if (text != std::string::npos && line.compare(text, std::strlen(label), label) == 0) {
                line.resize(text + std::strlen(label));
            }
        }
        out += line + "\n";
    }
    return out;
}

// The log of a start and an Alt+F4 taken while the game loaded one picture after the other and
// decoded each as it came to it: what is loaded, in which order, at which indentation.
std::vector<std::string> referenceLog() {
    const fs::path source = fromEnvironment("PIPSPIRE_SOURCE_DIR", PIPSPIRE_SOURCE_DIR_AT_BUILD);
    std::ifstream in(source / "tests/game/GameLog.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(PipspireAsAPlayer, TheLogOfAStartAndAnEndKeepsTheLoadOrder) {
    const std::vector<std::string> reference = referenceLog();
    ASSERT_GT(reference.size(), 100u);
    GameFolder folder;
    auto game = startGame(folder);
    ASSERT_TRUE(game->waitUntil([&] { return gameIsDrawn(*game); }, 10s)) << game->log();
    game->pressAltF4();
    ASSERT_EQ(game->waitForExit(10s), std::optional<int>(0)) << game->log();
    EXPECT_EQ(linesOf(withoutDriverDetails(game->log())), reference);
}

struct BrokenPicture {
    const char* file;
    bool missing;
    const char* message;
};

// A picture missing or corrupt, early and late in the load order: the error is raised at that
// picture's load, after exactly the loads before it, and the error screen shows it.
TEST(PipspireAsAPlayer, AMissingOrCorruptPictureStopsTheStartAtItsOwnLoad) {
    const std::vector<std::string> reference = referenceLog();
    const BrokenPicture cases[] = {
        {"default_font.png", false, "Could not decode default_font.png: "},
        {DiceTables::RING_PICTURE, false, "Could not decode data/circular_dices.png: "},
        {DiceTables::TOWER_PICTURES[3], true, "Could not open ./data/stackel/3.png"},
        {DiceTables::DIE_PICTURES[12], false, "Could not decode data/dice_twist/6_red.png: "},
        {DiceTables::FORGOT_PERMUTATION_PICTURE, true, "Could not open ./data/forgot_permutation.png"},
    };
    for (const BrokenPicture& broken : cases) {
        SCOPED_TRACE(std::string(broken.file) + (broken.missing ? " missing" : " corrupt"));
        const std::string file = broken.file;
        GameFolder folder(broken.missing ? file : "", broken.missing ? "" : file);
        if (file == "default_font.png") {
            // The font lies beside data/; replace its link by a copy cut short.
            fs::remove(folder.dir / file);
            const fs::path source = fromEnvironment("PIPSPIRE_SOURCE_DIR", PIPSPIRE_SOURCE_DIR_AT_BUILD);
            std::ifstream in(source / file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ofstream(folder.dir / file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        }
        const std::string loadLine = "Loading image: " + file;
        const auto load = std::find_if(reference.begin(), reference.end(), [&](const std::string& line) {
            return line.size() >= loadLine.size() &&
                   line.compare(line.size() - loadLine.size(), loadLine.size(), loadLine) == 0;
        });
        ASSERT_NE(load, reference.end());
        const std::string indent = load->substr(0, load->size() - loadLine.size());
        if (file == "default_font.png") {
            // Before the window can show anything: the process ends with the error in its log.
            AppProcess::Options options;
            options.environment = folder.environment();
            options.errorsInLog = true;
            auto game = std::make_unique<AppProcess>(
                fromEnvironment("PIPSPIRE_BINARY_DIR", PIPSPIRE_BINARY_DIR_AT_BUILD) + "/pipspire", "",
                folder.dir.string(), options);
            EXPECT_EQ(game->waitForExit(10s), std::optional<int>(1)) << game->log();
            const std::vector<std::string> log = linesOf(game->log());
            // The error is logged once, as its ERROR line.
            ASSERT_EQ(log.size(), 3u) << game->log();
            EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
                      std::vector<std::string>(reference.begin(), load + 1));
            EXPECT_EQ(log[2].rfind(indent + "ERROR:   " + broken.message, 0), 0u) << log[2];
            continue;
        }
        auto game = startGame(folder);
        const auto textPixels = [&] {
            const auto band = game->pixels(1, toWindow(40), toWindow(1600), toWindow(40));
            return std::count_if(band.begin(), band.end(),
                                 [](const auto& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
        };
        EXPECT_TRUE(game->waitUntil([&] { return textPixels() > 100; }, 10s)) << game->log();
        EXPECT_TRUE(game->isRunning());
        const std::vector<std::string> log = linesOf(withoutDriverDetails(game->log()));
        const size_t before = static_cast<size_t>(load - reference.begin()) + 1;
        ASSERT_EQ(log.size(), before + 2) << game->log();
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + before),
                  std::vector<std::string>(reference.begin(), load + 1));
        EXPECT_EQ(log[before].rfind(indent + "ERROR:   " + broken.message, 0), 0u) << log[before];
        EXPECT_EQ(log[before + 1], "Caught EngineError");
    }
}

} // namespace
