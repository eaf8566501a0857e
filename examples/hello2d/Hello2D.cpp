// The smallest program built on the engine: a virtual screen, a sprite that follows the mouse, a
// block that slides at a steady speed whatever the frame rate, text in the default font, the mouse
// and the keyboard. Every input it receives is written to the log, so it can also be driven and
// watched from outside. Run it from the folder that holds data/.
// Keys: W waits for input between frames (toggle), E raises an engine error, F loads a picture that
// is not there (the error names the folder it was looked for in), Escape quits.

#include <pipspire/AbstractMainClass.h>
#include <pipspire/CoreUtils.h>
#include <pipspire/Engine.h>
#include <pipspire/KeyboardManager.h>
#include <pipspire/MouseManager.h>
#include <pipspire/Scene2D.h>
#include <pipspire/Sprite.h>
#include <pipspire/Utils.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace {
class Hello2D : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override {
        m_die = std::make_unique<Sprite>("data/dice_twist/6_red.png");
        m_die->setHotSpotPointCenter();
        Utils::print("hello2d: init\n");
    }
    void deinit() override {
        m_die.reset();
        Utils::print("hello2d: deinit\n");
    }

    bool update() override {
        ++m_frame;
        // Points per second times the last frame's seconds: the same speed at 60 or 20 frames a
        // second, and no leap after a stall (the engine caps the seconds of a long frame).
        Engine* engine = Engine::instance();
        m_slider += m_sliderDirection * SLIDER_SPEED * engine->getFrameSeconds();
        const float end = static_cast<float>(engine->getScene2DMgr()->getWindowSize().x() - SLIDER_SIZE);
        if (m_slider < 0 || m_slider > end) {
            m_sliderDirection = -m_sliderDirection;
            m_slider = std::clamp(m_slider, 0.0f, end);
        }
        return !m_waitForInput;
    }

    void render() override {
        Engine* engine = Engine::instance();
        Scene2D* scene = engine->getScene2DMgr();
        engine->startRender();
        engine->clearScreen(BACKGROUND);
        scene->drawText(nullptr, "hello2d", {0, 40}, 64.0f, CoreUtils::colorWhite, true, false, false, -1);
        scene->drawText(nullptr, m_waitForInput ? "waiting for input (W)" : "W: wait for input   E: fail",
                        {24, 560}, 32.0f, CoreUtils::colorYellow, false, false, false, -1);
        const int slider = static_cast<int>(m_slider);
        scene->drawRectangle({slider, SLIDER_TOP}, {slider + SLIDER_SIZE, SLIDER_TOP + SLIDER_SIZE},
                             CoreUtils::colorYellow, true);
        m_die->setPosition(m_pointer);
        m_die->draw();
    }

    void onPointerPressed(int button, int x, int y) override {
        log() << "pointer pressed " << MouseManager::convertFromButtonToStr(button) << " at " << x << " "
              << y << " frame " << m_frame;
    }
    void onPointerReleased(int button, int x, int y) override {
        log() << "pointer released " << MouseManager::convertFromButtonToStr(button) << " at " << x << " "
              << y;
    }
    void onPointerWheelChanged(int delta, int x, int y) override {
        log() << "wheel " << delta << " at " << x << " " << y;
    }
    void onPointerMoved(bool, int x, int y) override { m_pointer = {x, y}; }
    void onKeyPressed(int key) override {
        log() << "key pressed " << KeyboardManager::convertFromKeyToStr(key) << " frame " << m_frame;
        if (key == KeyboardManager::KEY_ESCAPE) {
            quit();
        }
        if (key == 'w' || key == 'W') {
            m_waitForInput = !m_waitForInput;
        }
        if (key == 'e' || key == 'E') {
            Utils::dieErrorMessageToUser("hello2d was asked to fail");
        }
        if (key == 'f' || key == 'F') {
            Sprite missing("data/no_such_picture.png");
        }
    }
    void onKeyReleased(int key) override {
        log() << "key released " << KeyboardManager::convertFromKeyToStr(key) << " frame " << m_frame;
    }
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

    static constexpr CoreUtils::BasicVector<4, unsigned char> BACKGROUND{30, 30, 30, 255};
    static constexpr int SLIDER_TOP = 480;
    static constexpr int SLIDER_SIZE = 40;
    static constexpr float SLIDER_SPEED = 240.0f; // points per second

    std::unique_ptr<Sprite> m_die;
    long m_frame = 0;
    bool m_waitForInput = false;
    float m_slider = 0;
    float m_sliderDirection = 1;
    CoreUtils::BasicVector<2, int> m_pointer{544, 306};
};
} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "hello2d";
    infos.windowSize = {544, 306};
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = {1088, 612};
    infos.borderColor = {40, 40, 160, 255};
    // Decoded on a worker while the window opens, so init only uploads it.
    infos.preloadFiles = {"data/dice_twist/6_red.png"};
    return new Hello2D(args.at(0).c_str(), infos);
}
