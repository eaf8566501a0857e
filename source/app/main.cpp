#include "AbstractMainClass.h"
#include "AppSetup.h"
#include "EngineError.h"
#include "OpenGLApp.h"
#include "Session.h"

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
        AbstractMainClass* app = createAbstractMainClass(args);
        if (session.any()) {
            Session::start(session, AppSetup::instance()->getWindowTitle());
        }
        OpenGLApp* openGLApp = new OpenGLApp(app, args[0].c_str());
        openGLApp->run();
        Session::finish();
        delete openGLApp;
    } catch (const EngineError&) {
        // Raised while the engine starts, before any window can show it; already logged.
        return 1;
    }
    return 0;
}
