// The smallest program built on the engine: a virtual screen, the mouse and the keyboard.
// Every input it receives is written to the log, so it can also be driven and watched from outside.
// Keys: W waits for input between frames (toggle), E raises an engine error, Alt+F4 quits.

#include "AbstractMainClass.h"
#include "KeyboardManager.h"
#include "MouseManager.h"
#include "Utils.h"

#include <sstream>

namespace {
class Hello2D : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override { Utils::print("hello2d: init\n"); }
    void deinit() override { Utils::print("hello2d: deinit\n"); }

    bool update() override {
        ++m_frame;
        return !m_waitForInput;
    }

    void render() override {}

    void onPointerPressed(int button, int x, int y) override {
        log() << "pointer pressed " << MouseManager::convertFromButtonToStr(button) << " at " << x << " " << y;
    }
    void onPointerReleased(int button, int x, int y) override {
        log() << "pointer released " << MouseManager::convertFromButtonToStr(button) << " at " << x << " " << y;
    }
    void onPointerWheelChanged(int delta, int x, int y) override {
        log() << "wheel " << delta << " at " << x << " " << y;
    }
    void onPointerMoved(bool pressed, int x, int y) override {
        m_pointer = {x, y};
        (void)pressed;
    }
    void onKeyPressed(int key) override {
        log() << "key pressed " << KeyboardManager::convertFromKeyToStr(key) << " frame " << m_frame;
        if (key == 'w' || key == 'W') {
            m_waitForInput = !m_waitForInput;
        }
        if (key == 'e' || key == 'E') {
            Utils::dieErrorMessageToUser("hello2d was asked to fail");
        }
    }
    void onKeyReleased(int key) override { log() << "key released " << KeyboardManager::convertFromKeyToStr(key); }
    void onWindowResize() override { log() << "window resized"; }

private:
    // One log line per event, written when the statement ends.
    struct Line {
        std::ostringstream text;
        ~Line() {
            text << "\n";
            Utils::print(text.str().c_str());
        }
        template <typename T> Line& operator<<(const T& value) {
            text << value;
            return *this;
        }
    };
    static Line log() { return Line{}; }

    long m_frame = 0;
    bool m_waitForInput = false;
    CoreUtils::BasicVector<2, int> m_pointer{0, 0};
};
} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "hello2d";
    infos.windowSize = {544, 306};
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = {1088, 612};
    infos.borderColor = {40, 40, 160, 255};
    return new Hello2D(args.at(0).c_str(), infos);
}
