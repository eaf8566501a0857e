/*
 * Replays a recording in a child process and compares the pictures it took with reference
 * pictures. The replay's output and frame counts come back through temporary files, which are read
 * once the child has ended and then deleted. The comparison finds both pictures of a frame by the
 * same file name, so a replay that takes screenshots has to finish before its folder is compared.
 */
#include "PipspireTestKit.h"

#include "Image.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace PipspireTestKit {

namespace {

// A file that cannot be opened gives an empty string, which comparePng reports as an unreadable
// picture and readReport takes as a report without counts.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Frames 3, 10 and 25 become "3,10,25", with no comma at either end.
std::string frameList(const std::vector<int64_t>& frames) {
    std::string list;
    for (int64_t frame : frames) {
        list += (list.empty() ? "" : ",") + std::to_string(frame);
    }
    return list;
}

Outcome fail(const std::string& message) {
    return {false, message};
}

// A private file or folder under the temporary folder, named after what it holds.
std::string temporaryFile(const char* what) {
    std::string name = (fs::temp_directory_path() / (std::string("pipspire-") + what + "-XXXXXX")).string();
    // mkstemp writes the unique ending over the X's in place, so it needs a writable string, and
    // it creates the file, which reserves the name.
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return "";
    }
    close(fd);
    return name;
}

std::string temporaryFolder(const char* what) {
    std::string name = (fs::temp_directory_path() / (std::string("pipspire-") + what + "-XXXXXX")).string();
    return mkdtemp(name.data()) != nullptr ? name : "";
}

// The frame counts the engine writes at the end of a replay: "frames N" and "drawn M" lines.
void readReport(const std::string& path, ReplayRun& run) {
    std::istringstream report(readWhole(path));
    std::string key;
    int64_t value = 0;
    // Reads word and number pairs until one does not parse. An unknown key is skipped along with
    // its number, and a missing line leaves that count in run unchanged.
    while (report >> key >> value) {
        if (key == "frames") {
            run.framesReplayed = value;
        } else if (key == "drawn") {
            run.framesDrawn = value;
        }
    }
}

std::string summary(const ReplayRun& run) {
    std::ostringstream line;
    line << "replayed " << run.framesReplayed << " frames, drew " << run.framesDrawn << ", in "
         << run.duration.count() << " ms";
    return line.str();
}

// OpenAL Soft takes its device from ALSOFT_DRIVERS or from the file ALSOFT_CONF names.
bool choosesSoundDevice(const std::vector<std::string>& environment) {
    // The child inherits this process's environment, so a choice made here counts as much as one
    // in the replay's own variables.
    if (std::getenv("ALSOFT_DRIVERS") != nullptr || std::getenv("ALSOFT_CONF") != nullptr) {
        return true;
    }
    for (const std::string& variable : environment) {
        if (variable.rfind("ALSOFT_DRIVERS=", 0) == 0 || variable.rfind("ALSOFT_CONF=", 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Pads the number to six digits: frame 42 is frame-000042.png.
std::string screenshotPath(const std::string& dir, int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    return (fs::path(dir) / name).string();
}

ReplayRun replay(const ReplayOptions& options) {
    ReplayRun run;
    // The recording's path is made absolute because the child may change its working directory
    // before it opens the file.
    std::vector<std::string> args{options.program, "--replay", fs::absolute(options.recording).string()};
    if (!options.frames.empty()) {
        fs::create_directories(options.screenshotDir);
        args.insert(args.end(), {"--screenshot-at", frameList(options.frames), "--screenshot-dir",
                                 fs::absolute(options.screenshotDir).string()});
    }
    if (options.headless) {
        args.push_back("--headless");
    }
    if (options.drawEveryFrame) {
        args.push_back("--draw-every-frame");
    }
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    char logName[] = "/tmp/pipspire-replay-XXXXXX";
    const int log = mkstemp(logName);
    if (log < 0) {
        run.message = std::string("cannot create the replay's log: ") + std::strerror(errno);
        return run;
    }
    const std::string report = temporaryFile("report");
    const std::string home = options.freshHome ? temporaryFolder("home") : "";
    // putenv keeps the pointer it is given instead of copying the text, so these strings are named
    // variables that live until execv.
    const std::string reportVariable = "PIPSPIRE_REPLAY_REPORT=" + report;
    const std::string homeVariable = "HOME=" + home;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(log, 1);
        dup2(log, 2);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            // _exit, not exit: the child is a copy of this process and must not run its exit
            // handlers or flush its buffered output a second time.
            _exit(126);
        }
        putenv(const_cast<char*>(reportVariable.c_str()));
        if (!home.empty()) {
            putenv(const_cast<char*>(homeVariable.c_str()));
        }
        // With no device chosen by anyone, sound goes to OpenAL Soft's null driver, so the replay
        // needs no sound hardware.
        if (!choosesSoundDevice(options.environment)) {
            putenv(const_cast<char*>("ALSOFT_DRIVERS=null"));
        }
        // Set last, so a variable from the caller replaces one set above, HOME included.
        for (const std::string& variable : options.environment) {
            putenv(const_cast<char*>(variable.c_str()));
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        // execv does not search PATH and returns only when it fails. The lines after it then put
        // the reason into the log, as stderr already leads there.
        execv(argv[0], argv.data());
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    close(log);
    int status = 0;
    bool ended = false;
    while (pid > 0 && !ended) {
        // WNOHANG returns at once while the child still runs, which leaves the loop free to check
        // the time limit between short sleeps.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        ended = done == pid || done < 0;
        if (!ended && std::chrono::steady_clock::now() - started > options.timeout) {
            kill(pid, SIGKILL);
            // Waits for the killed child to be reaped, so no zombie remains and the log is no
            // longer being written by it when it is read.
            waitpid(pid, &status, 0);
            run.message =
                "the replay did not end within " + std::to_string(options.timeout.count()) + " ms; ";
            status = -1;
            break;
        }
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    run.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    run.log = readWhole(logName);
    unlink(logName);
    if (!report.empty()) {
        readReport(report, run);
        unlink(report.c_str());
    }
    if (!home.empty()) {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    // A child that exits with 3 gives 3; one ended by a signal, or stopped at the time limit with
    // status set to -1, gives -1.
    run.exitStatus = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // When fork fails the wait loop never runs and status is still 0, which reads as a clean exit;
    // testing pid keeps that from passing.
    run.passed = pid > 0 && run.exitStatus == 0;
    if (!run.passed) {
        run.message += "the replay of " + options.recording + " by " + options.program +
                       " ended with status " + std::to_string(run.exitStatus) + " (" + summary(run) +
                       "); its log:\n" + run.log;
    } else {
        run.message = summary(run);
    }
    return run;
}

// Two pictures match when no channel of any pixel, alpha included, differs by more than tolerance.
// With a tolerance of 2, a difference of 2 passes and 3 counts the pixel as differing.
Outcome comparePng(const std::string& actual, const std::string& reference, int tolerance,
                   const std::string& differencePath) {
    const std::string actualBytes = readWhole(actual);
    const std::string referenceBytes = readWhole(reference);
    const Image::Decoded a =
        Image::decode(reinterpret_cast<const unsigned char*>(actualBytes.data()), actualBytes.size());
    const Image::Decoded r =
        Image::decode(reinterpret_cast<const unsigned char*>(referenceBytes.data()), referenceBytes.size());
    if (actualBytes.empty() || a.error != 0) {
        return fail("cannot read the picture " + actual);
    }
    if (referenceBytes.empty() || r.error != 0) {
        return fail("cannot read the reference picture " + reference);
    }
    std::ostringstream size;
    size << a.size.x() << "x" << a.size.y() << " against " << r.size.x() << "x" << r.size.y();
    if (a.size != r.size) {
        return fail(actual + " is " + size.str() + " in " + reference);
    }
    const size_t pixels = static_cast<size_t>(a.size.x()) * a.size.y();
    std::vector<unsigned char> difference(pixels * 4);
    size_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int largest = 0;
        for (int c = 0; c < 4; ++c) {
            largest = std::max(largest, std::abs(a.pixels[i * 4 + c] - r.pixels[i * 4 + c]));
        }
        worst = std::max(worst, largest);
        const bool differs = largest > tolerance;
        differing += differs;
        for (int c = 0; c < 3; ++c) {
            // The reference at a quarter of its brightness is the backdrop, 200 becoming 50, so
            // that the pixels marked with full red stand out.
            difference[i * 4 + c] = static_cast<unsigned char>(r.pixels[i * 4 + c] / 4);
        }
        if (differs) {
            difference[i * 4] = 255;
        }
        // Opaque whatever the reference's alpha, so that marks on transparent areas can be seen.
        difference[i * 4 + 3] = 255;
    }
    if (differing == 0) {
        return {true, ""};
    }
    std::ostringstream message;
    message << actual << " differs from " << reference << " in " << differing << " of " << pixels
            << " pixels (largest channel difference " << worst << ", tolerance " << tolerance << ")";
    // The file is named in the message only if it was written; failing to write it does not change
    // the verdict.
    if (!differencePath.empty() &&
        Image::writePng(differencePath, difference.data(), a.size.x(), a.size.y(), 4)) {
        message << "; the differences are shown in " << differencePath;
    }
    return fail(message.str());
}

// Goes through every frame even after a failure, so the message gathers one line for each frame
// that differs or cannot be read.
Outcome compareScreenshots(const std::string& actualDir, const std::string& referenceDir,
                           const std::vector<int64_t>& frames, int tolerance) {
    Outcome all{true, ""};
    // A passing run must not leave an earlier failure's pictures behind to be taken for its own.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(actualDir, ignored)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first because size() - 9 would wrap around for a shorter name.
        if (name.size() > 9 && name.compare(name.size() - 9, 9, ".diff.png") == 0) {
            fs::remove(entry.path(), ignored);
        }
    }
    for (int64_t frame : frames) {
        const std::string actual = screenshotPath(actualDir, frame);
        std::string diff = actual;
        // Swaps the final ".png", so frame-000042.png gives frame-000042.diff.png, the ending the
        // sweep above looks for.
        diff.replace(diff.size() - 4, 4, ".diff.png");
        const Outcome one = comparePng(actual, screenshotPath(referenceDir, frame), tolerance, diff);
        if (!one) {
            all.passed = false;
            all.message += "frame " + std::to_string(frame) + ": " + one.message + "\n";
        }
    }
    return all;
}

} // namespace PipspireTestKit
