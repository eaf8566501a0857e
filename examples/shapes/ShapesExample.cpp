// Shapes, the window and gamepads: filled and outlined circles, an ellipse and rounded rectangles
// on a virtual screen; the window's title, full screen and the mouse cursor changed while it runs;
// every gamepad plugged in shown with its buttons and sticks. What it does is written to the log.
// Keys: F full screen or back, C hides or shows the cursor, T changes the title, Escape quits.

#include <pipspire/AbstractMainClass.h>
#include <pipspire/AppSetup.h>
#include <pipspire/CoreUtils.h>
#include <pipspire/Engine.h>
#include <pipspire/JoystickManager.h>
#include <pipspire/Scene2D.h>
#include <pipspire/Utils.h>

#include <string>

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;

const Colour BACKGROUND(20, 24, 40, 255);
const Colour ORANGE(240, 140, 30, 255);
const Colour TEAL(40, 190, 170, 255);
const Colour PANEL(60, 66, 96, 255);
constexpr int ESCAPE = 27;

class ShapesExample : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override { log("init"); }
    void deinit() override { log("deinit"); }
    bool update() override { return true; }

    void render() override {
        Engine* engine = Engine::instance();
        Scene2D* scene = engine->getScene2DMgr();
        engine->startRender();
        engine->clearScreen(BACKGROUND);
        // The virtual screen is 800 x 450 points whatever the window's size.
        scene->drawCircle(Int2(400, 225), 100.0f, ORANGE, 1.0f, true);
        scene->drawCircle(Int2(400, 225), 130.0f, TEAL, 6.0f, false);
        scene->drawEllipse(Int2(120, 330), {90.0f, 40.0f}, TEAL, 1.0f, true);
        scene->drawRoundedRectangle(Int2(600, 280), Int2(760, 380), ORANGE, 24.0f, 1.0f, true);
        scene->drawRoundedRectangle(Int2(590, 270), Int2(770, 390), TEAL, 30.0f, 3.0f, false);
        drawPads(*scene);
        scene->drawText(nullptr, "F full screen   C cursor   T title   Esc quit", Int2(20, 410), 20.0f,
                        CoreUtils::colorWhite, false, false, false, -1);
    }

    void onKeyPressed(int key) override {
        AppSetup* window = AppSetup::instance();
        if (key == 'f' || key == 'F') {
            window->setFullscreen(!window->isWindowFullscreen());
            log(window->isWindowFullscreen() ? "full screen" : "windowed");
        } else if (key == 'c' || key == 'C') {
            window->setCursorVisible(!window->isCursorVisible());
            log(window->isCursorVisible() ? "cursor shown" : "cursor hidden");
        } else if (key == 't' || key == 'T') {
            window->setWindowTitle("shapes " + std::to_string(++m_titles));
            log("title " + window->getWindowTitle());
        } else if (key == ESCAPE) {
            Engine::instance()->quit();
        }
    }

    void onWindowResize() override {
        const Int2 size = Engine::instance()->getScene2DMgr()->getWindowRealSize();
        log("window " + std::to_string(size.x()) + "x" + std::to_string(size.y()));
    }

    void onJoystickConnected(int player) override {
        log("pad " + std::to_string(player + 1) +
            " connected: " + pads()->getName(JoystickManager::PlayerId(player)));
    }
    void onJoystickDisconnected(int player) override {
        log("pad " + std::to_string(player + 1) + " disconnected");
    }
    void onJoystickButtonPressed(int player, int button) override {
        log("pad " + std::to_string(player + 1) + " pressed " +
            JoystickManager::convertFromButtonToStr(JoystickManager::Button(button)));
    }

private:
    static JoystickManager* pads() { return Engine::instance()->getJoystickMgr(); }

    // One panel per player with a pad: the held buttons lit, each stick a dot in its circle.
    void drawPads(Scene2D& scene) {
        for (int player = 0; player < JoystickManager::PLAYER_COUNT; ++player) {
            const auto id = JoystickManager::PlayerId(player);
            const Int2 corner(20 + player * 190, 20);
            if (!pads()->isConnected(id)) {
                continue;
            }
            scene.drawRoundedRectangle(corner, corner + Int2(180, 90), PANEL, 12.0f, 1.0f, true);
            for (int button = 0; button < JoystickManager::BUTTON_COUNT; ++button) {
                const bool held = pads()->isPressed(id, JoystickManager::Button(button));
                scene.drawCircle(corner + Int2(14 + button * 13, 14), 5.0f, held ? ORANGE : BACKGROUND, 1.0f,
                                 true);
            }
            const auto stick = [&](JoystickManager::Stick x, JoystickManager::Stick y, int left) {
                const Int2 centre = corner + Int2(left, 55);
                scene.drawCircle(centre, 25.0f, BACKGROUND, 2.0f, false);
                const Int2 offset(static_cast<int>(pads()->getIntensityStick(id, x) * 25.0f),
                                  static_cast<int>(pads()->getIntensityStick(id, y) * 25.0f));
                scene.drawCircle(centre + offset, 6.0f, TEAL, 1.0f, true);
            };
            stick(JoystickManager::STICK_LEFT_X, JoystickManager::STICK_LEFT_Y, 45);
            stick(JoystickManager::STICK_RIGHT_X, JoystickManager::STICK_RIGHT_Y, 135);
        }
    }

    // One whole line per event, handed to the log in one call.
    static void log(const std::string& text) { Utils::print(("shapes: " + text + "\n").c_str()); }

    int m_titles = 0;
};

} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "shapes";
    infos.windowSize = {640, 360};
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = {800, 450};
    infos.multisamplingEnabled = true;
    return new ShapesExample(args.at(0).c_str(), infos);
}
