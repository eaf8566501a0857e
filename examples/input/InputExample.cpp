// What the engine's keyboard, mouse and gamepad managers know, shown on screen and written to the
// log: the keys held, the pointer's position and the one before it, the wheel steps, and each pad
// plugged in or out, its buttons and its sticks. The window maps one pixel to one point. Escape or
// Alt+F4 quits.

#include <pipspire/AbstractMainClass.h>
#include <pipspire/CoreUtils.h>
#include <pipspire/Engine.h>
#include <pipspire/JoystickManager.h>
#include <pipspire/KeyboardManager.h>
#include <pipspire/MouseManager.h>
#include <pipspire/Scene2D.h>
#include <pipspire/Utils.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {
class InputExample : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override { Utils::print("input: init\n"); }
    void deinit() override { Utils::print("input: deinit\n"); }
    bool update() override {
        logStickChanges();
        return true;
    }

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
        scene->drawText(nullptr, padsText().c_str(), {10, 96}, 20.0f, CoreUtils::colorWhite, false, false,
                        false, -1);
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

    void onJoystickConnected(int player) override {
        const std::string name = Engine::instance()->getJoystickMgr()->getName(PlayerId(player));
        logLine(padPrefix(player) + "connected " + name);
    }
    void onJoystickDisconnected(int player) override {
        logLine(padPrefix(player) + "disconnected");
        for (float& value : m_loggedSticks[player]) {
            value = 0.0f;
        }
    }
    void onJoystickButtonPressed(int player, int button) override {
        logLine(padPrefix(player) + "button " + JoystickManager::convertFromButtonToStr(Button(button)) +
                " down");
    }
    void onJoystickButtonReleased(int player, int button) override {
        logLine(padPrefix(player) + "button " + JoystickManager::convertFromButtonToStr(Button(button)) +
                " up");
    }

private:
    using PlayerId = JoystickManager::PlayerId;
    using Button = JoystickManager::Button;
    static constexpr const char* STICK_NAMES[JoystickManager::STICK_COUNT] = {
        "LEFT_X", "LEFT_Y", "RIGHT_X", "RIGHT_Y", "LEFT_TRIGGER", "RIGHT_TRIGGER"};

    static std::string padPrefix(int player) { return "input: pad " + std::to_string(player) + " "; }

    static std::string twoDecimals(float value) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
        return text;
    }

    // Sticks have no event of their own: their positions are compared with the last ones logged,
    // a hundredth apart at least, so a resting stick's noise does not flood the log.
    void logStickChanges() {
        const JoystickManager* pads = Engine::instance()->getJoystickMgr();
        for (int player = 0; player < JoystickManager::PLAYER_COUNT; ++player) {
            for (int stick = 0; stick < JoystickManager::STICK_COUNT; ++stick) {
                const float value = pads->getIntensityStick(PlayerId(player), JoystickManager::Stick(stick));
                if (std::fabs(value - m_loggedSticks[player][stick]) >= 0.01f) {
                    m_loggedSticks[player][stick] = value;
                    logLine(padPrefix(player) + "stick " + STICK_NAMES[stick] + " " + twoDecimals(value));
                }
            }
        }
    }

    // The first connected pad: its number, the buttons it holds and its sticks away from rest, as
    // last logged (the sticks are read once a frame, in update).
    std::string padsText() const {
        const JoystickManager* pads = Engine::instance()->getJoystickMgr();
        for (int player = 0; player < JoystickManager::PLAYER_COUNT; ++player) {
            if (!pads->isConnected(PlayerId(player))) {
                continue;
            }
            std::string text = "pad " + std::to_string(player) + " held:";
            bool any = false;
            for (int button = 0; button < JoystickManager::BUTTON_COUNT; ++button) {
                if (pads->isPressed(PlayerId(player), Button(button))) {
                    text += (any ? "," : " ") + JoystickManager::convertFromButtonToStr(Button(button));
                    any = true;
                }
            }
            text += any ? "" : " none";
            for (int stick = 0; stick < JoystickManager::STICK_COUNT; ++stick) {
                if (m_loggedSticks[player][stick] != 0.0f) {
                    text += std::string(" ") + STICK_NAMES[stick] + " " +
                            twoDecimals(m_loggedSticks[player][stick]);
                }
            }
            return text;
        }
        return "pads: none";
    }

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
    float m_loggedSticks[JoystickManager::PLAYER_COUNT][JoystickManager::STICK_COUNT] = {};
};
} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "input";
    infos.windowSize = {480, 120};
    return new InputExample(args.at(0).c_str(), infos);
}
