// How long a program built on the engine takes to show itself: from starting the hello2d example to
// the first frame it presents in the X server, seen from outside by reading the window's pixels.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// hello2d clears its virtual screen to this grey; the window is black until the first frame shows.
constexpr unsigned long BACKGROUND = 0x1e1e1e;

int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

Window findWindow(Display* display, Window parent, const char* title) {
    Window root = 0, parentOut = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, title) == 0) {
                found = children[i];
            }
            XFree(name);
        }
        if (found == 0) {
            found = findWindow(display, children[i], title);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

bool showsFirstFrame(Display* display, Window window) {
    XImage* image = XGetImage(display, window, 272, 280, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const bool shown = (XGetPixel(image, 0, 0) & 0xFFFFFFul) == BACKGROUND;
    XDestroyImage(image);
    return shown;
}

void BM_Hello2DStartUpToFirstFrame(benchmark::State& state) {
    const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path();
    const std::filesystem::path program =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "examples" /
        "example_hello2d";
    setenv("ALSOFT_DRIVERS", "null", 0);
    XSetErrorHandler(ignoreXError);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = -1;
        const auto start = Clock::now();
        const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            state.SkipWithError("could not start hello2d");
            break;
        }
        bool shown = false;
        while (!shown && Clock::now() - start < std::chrono::seconds(20)) {
            const Window window = findWindow(display, DefaultRootWindow(display), "hello2d");
            shown = window != 0 && showsFirstFrame(display, window);
            if (!shown) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        XSync(display, False);
        if (!shown) {
            state.SkipWithError("hello2d showed no frame");
            break;
        }
        // Let the server forget the killed window before the next one is looked for.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_Hello2DStartUpToFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace
