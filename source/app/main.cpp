#include "AbstractMainClass.h"
#include "EngineError.h"
#include "OpenGLApp.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) {
        args.emplace_back();
    }
    try {
        AbstractMainClass* app = createAbstractMainClass(args);
        OpenGLApp* openGLApp = new OpenGLApp(app, args[0].c_str());
        openGLApp->run();
        delete openGLApp;
    } catch (const EngineError&) {
        // Raised while the engine starts, before any window can show it; already logged.
        return 1;
    }
    return 0;
}
