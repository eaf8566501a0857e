// A game that fails when asked: E raises an EngineError, X throws a plain standard exception, Q
// quits. It logs its init and deinit, so a test sees which ran.
#include "AbstractMainClass.h"
#include "Engine.h"
#include "Utils.h"

#include <stdexcept>

namespace {

class FailingGame : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;
    void init() override { Utils::print("failing: init\n"); }
    void deinit() override { Utils::print("failing: deinit\n"); }
    bool update() override { return true; }
    void render() override {
        Engine::instance()->startRender();
        Engine::instance()->clearScreen({40, 80, 160, 255});
    }
    void onKeyPressed(int key) override {
        if (key == 'e') {
            Utils::dieErrorMessageToUser("failing: asked to fail");
        } else if (key == 'x') {
            throw std::runtime_error("failing: a plain exception");
        } else if (key == 'q') {
            quit();
        }
    }
};

} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "Failing game";
    infos.windowSize = {320, 200};
    return new FailingGame(args.at(0).c_str(), infos);
}
