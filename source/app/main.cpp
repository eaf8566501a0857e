#include "AbstractMainClass.h"
#include "EngineError.h"
#include "OpenGLApp.h"

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) {
        args.emplace_back();
    }
    try {
        // The game object, and the engine it made, are given back here when the window fails to
        // open; once it is open, the OpenGLApp owns them.
        std::unique_ptr<AbstractMainClass> app(createAbstractMainClass(args));
        OpenGLApp* openGLApp = new OpenGLApp(app.get(), args[0].c_str());
        app.release();
        openGLApp->run();
        delete openGLApp;
    } catch (const EngineError&) {
        // Raised while the engine starts, before any window can show it; already logged.
        return 1;
    }
    return 0;
}
