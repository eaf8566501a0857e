// A whole game on the installed engine: a window, a die that follows the mouse, a line of text, a
// sound on every click and a click count kept from one run to the next; Escape quits. The engine
// supplies main(); the game supplies createAbstractMainClass. One include brings the whole engine.
#include <pipspire/pipspire.h>

#include <memory>
#include <string>

class MyGame : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override {
        // File names are relative to the working directory: run the game from its build folder.
        m_die = std::make_unique<Sprite>("data/die.png");
        m_die->setHotSpotPointCenter();
        m_click = Engine::instance()->getSoundMgr()->loadSound("data/click.wav", true);
        // Saves belong in the per-user folder ($HOME/MyGame, named below); on a first run there is
        // no file yet (false: not an error) and the first save makes the folder.
        m_saved.loadFile(m_savedFile.c_str(), false);
        Utils::print("mygame: ready\n");
    }

    void deinit() override {
        m_saved.saveFile(m_savedFile.c_str());
        Engine::instance()->getSoundMgr()->removeSound(m_click);
        m_die.reset();
    }

    // true: draw the next frame straight away (false would wait for input).
    bool update() override { return true; }

    void render() override {
        Engine* engine = Engine::instance();
        engine->startRender();
        engine->clearScreen({20, 60, 20, 255});
        // The default font, 48 points high, white, centred horizontally.
        engine->getScene2DMgr()->drawText("Click anywhere", {0, 40}, {.size = 48.0f, .centerX = true});
        m_die->setPosition(m_pointer);
        m_die->draw();
    }

    // Positions arrive in virtual points: the 1280 x 720 space asked for below.
    void onPointerMoved(bool, int x, int y) override { m_pointer = {x, y}; }

    void onKeyPressed(int key) override {
        if (key == KeyboardManager::KEY_ESCAPE) {
            quit(); // this frame ends, then deinit runs and the process exits with status 0
        }
    }

    void onPointerPressed(int, int x, int y) override {
        m_click->play(false);
        m_saved.setInt("clicks", m_saved.getInt("clicks") + 1);
        Utils::print("mygame: click at " + std::to_string(x) + " " + std::to_string(y) + "\n");
    }

private:
    std::unique_ptr<Sprite> m_die;
    Sound* m_click = nullptr; // shared through the sound manager, so given back, not deleted
    const std::string m_savedFile = FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, "mygame.cfg");
    SimpleConfig m_saved;
    CoreUtils::BasicVector<2, int> m_pointer{640, 360};
};

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "My first Pipspire game";
    infos.windowSize = {640, 360};
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = {1280, 720};
    // The per-user folder, $HOME/MyGame: a name of the game's own, not the engine's default.
    infos.appDataFolderBasename = L"MyGame";
    return new MyGame(args.at(0).c_str(), infos);
}
