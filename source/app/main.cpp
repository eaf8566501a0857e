#include "AbstractMainClass.h"
#include "AppSetup.h"
#include "EngineError.h"
#include "OpenGLApp.h"
#include "Session.h"
#include "Utils.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// A failure before the game runs: what a recording wrote goes, and an older one stays.
int failedToStart() {
    Session::reset();
    return 1;
}

void logFailure(const std::string& what) {
    Utils::print("ERROR: " + what + "\n");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) {
        args.emplace_back();
    }
    OpenGLApp* openGLApp = nullptr;
    try {
        // The engine's own flags (recording, replay, screenshots) never reach the game.
        const Session::Options session = Session::takeOptions(args);
        // The game object, and the engine it made, are given back here when the window fails to
        // open; once it is open, the OpenGLApp owns them.
        std::unique_ptr<AbstractMainClass> app(createAbstractMainClass(args));
        if (session.any()) {
            Session::start(session, AppSetup::instance()->getWindowTitle());
        }
        openGLApp = new OpenGLApp(app.get(), args[0].c_str());
        app.release();
    } catch (const EngineError&) {
        // Raised while the engine starts, before any window can show it; already logged.
        return failedToStart();
    } catch (const std::exception& error) {
        logFailure(error.what());
        return failedToStart();
    } catch (...) {
        logFailure("an exception of unknown type while the engine started");
        return failedToStart();
    }
    // run() keeps whatever the game throws on screen; the teardown runs the game's deinit however
    // the game ended, and the recording is finished after it.
    int status = openGLApp->run();
    delete openGLApp;
    if (!Session::finish()) {
        status = 1;
    }
    return status;
}
