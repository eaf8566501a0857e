// What the engine's keyboard and mouse managers know, shown on screen and written to the log: the
// keys held, the pointer's position and the one before it, the wheel steps. The window maps one
// pixel to one point. Escape or Alt+F4 quits.

#include <pipspire/AbstractMainClass.h>
#include <pipspire/CoreUtils.h>
#include <pipspire/Engine.h>
#include <pipspire/KeyboardManager.h>
#include <pipspire/MouseManager.h>
#include <pipspire/Scene2D.h>
#include <pipspire/Utils.h>

#include <sstream>

namespace {
class InputExample : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override { Utils::print("input: init\n"); }
    void deinit() override { Utils::print("input: deinit\n"); }
    bool update() override { return true; }

    void render() override {
        Engine* engine = Engine::instance();
        Scene2D* scene = engine->getScene2DMgr();
        const MouseManager* mouse = engine->getMouseMgr();
        engine->startRender();
        engine->clearScreen(CoreUtils::colorBlack);
        scene->drawText(nullptr, ("held: " + heldKeys()).c_str(), {10, 10}, 24.0f, CoreUtils::colorWhite,
                        false, false, false, -1);
        std::ostringstream pointer;
        const CoreUtils::BasicVector<2, int>& now = mouse->getPosition();
        const CoreUtils::BasicVector<2, int>& before = mouse->getPreviousPosition();
        pointer << "pointer " << now.x() << "," << now.y() << " before " << before.x() << "," << before.y();
        scene->drawText(nullptr, pointer.str().c_str(), {10, 40}, 24.0f, CoreUtils::colorWhite, false, false,
                        false, -1);
        scene->drawText(nullptr, ("wheel " + std::to_string(m_wheel)).c_str(), {10, 70}, 24.0f,
                        CoreUtils::colorWhite, false, false, false, -1);
    }

    void onPointerMoved(bool, int x, int y) override {
        const MouseManager* mouse = Engine::instance()->getMouseMgr();
        const CoreUtils::BasicVector<2, int>& before = mouse->getPreviousPosition();
        std::ostringstream line;
        line << "pointer moved to " << x << " " << y << " from " << before.x() << " " << before.y();
        logLine(line.str());
    }
    void onPointerWheelChanged(int delta, int, int) override {
        m_wheel += delta;
        logLine("wheel " + std::to_string(delta) + " total " + std::to_string(m_wheel));
    }
    void onKeyPressed(int key) override {
        logLine("key pressed " + KeyboardManager::convertFromKeyToStr(key) + " held " + heldKeys());
        if (key == KeyboardManager::KEY_ESCAPE) {
            quit();
        }
    }
    void onKeyReleased(int key) override {
        logLine("key released " + KeyboardManager::convertFromKeyToStr(key) + " held " + heldKeys());
    }

private:
    // The keys the keyboard manager's table marks as held, by name; "none" when it marks none.
    static std::string heldKeys() {
        KeyboardManager* keyboard = Engine::instance()->getKeyboardMgr();
        std::string names;
        for (int code = 0; code <= KeyboardManager::KEY_F12; ++code) {
            if (keyboard->getKey(code)) {
                names += (names.empty() ? "" : ",") + KeyboardManager::convertFromKeyToStr(code);
            }
        }
        return names.empty() ? "none" : names;
    }

    // One whole line per event, handed to the log in one call.
    static void logLine(const std::string& text) { Utils::print((text + "\n").c_str()); }

    long m_wheel = 0;
};
} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "input";
    infos.windowSize = {480, 120};
    return new InputExample(args.at(0).c_str(), infos);
}
