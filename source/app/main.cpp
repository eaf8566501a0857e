#include "AbstractMainClass.h"
#include "AppSetup.h"
#include "EngineError.h"
#include "OpenGLApp.h"
#include "Session.h"

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) {
        args.emplace_back();
    }
    try {
        // The engine's own flags (recording, replay, screenshots) never reach the game.
        const Session::Options session = Session::takeOptions(args);
        // The game object, and the engine it made, are given back here when the window fails to
        // open; once it is open, the OpenGLApp owns them.
        std::unique_ptr<AbstractMainClass> app(createAbstractMainClass(args));
        if (session.any()) {
            Session::start(session, AppSetup::instance()->getWindowTitle());
        }
        OpenGLApp* openGLApp = new OpenGLApp(app.get(), args[0].c_str());
        app.release();
        openGLApp->run();
        Session::finish();
        delete openGLApp;
    } catch (const EngineError&) {
        // Raised while the engine starts, before any window can show it; already logged.
        return 1;
    }
    return 0;
}
