// Sounds from WAV and Ogg Vorbis files, played and mixed from the keyboard. Give it the files to
// play (WAV or Ogg, up to nine); without any it plays the game's three short sounds. Run it from
// the folder that holds data/.
// Keys: 1-9 play a sound, S stops them all, - and + (or =) change the volume of the last one
// played, L loads that file again through the sound manager (shared: the same sound comes back),
// P loads a private copy of it (loadSound2: a sound of its own), Escape or Alt+F4 quits.

#include <pipspire/AbstractMainClass.h>
#include <pipspire/CoreUtils.h>
#include <pipspire/Engine.h>
#include <pipspire/KeyboardManager.h>
#include <pipspire/Scene2D.h>
#include <pipspire/Sound.h>
#include <pipspire/SoundManager.h>
#include <pipspire/Utils.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
class SoundExample : public AbstractMainClass {
public:
    SoundExample(const char* programName, const AppSetupInfos& infos, std::vector<std::string> files)
        : AbstractMainClass(programName, infos), m_files(std::move(files)) {}

    void init() override {
        SoundManager* manager = Engine::instance()->getSoundMgr();
        // The file's name decides the decoder: .ogg is Ogg Vorbis, anything else goes to ALUT as WAV.
        for (const std::string& file : m_files) {
            m_sounds.push_back(manager->loadSound(file.c_str(), true));
        }
        Utils::print("sound: " + std::to_string(m_sounds.size()) + " sounds loaded\n");
    }

    void deinit() override {
        SoundManager* manager = Engine::instance()->getSoundMgr();
        for (Sound* sound : m_sounds) {
            manager->removeSound(sound);
        }
        m_sounds.clear();
    }

    // Nothing moves on its own: draw again only when a key or a button arrives.
    bool update() override { return false; }

    void render() override {
        Engine* engine = Engine::instance();
        Scene2D* scene = engine->getScene2DMgr();
        engine->startRender();
        engine->clearScreen({25, 25, 45, 255});
        scene->drawText(nullptr, "1-9 play   S stop   - + volume   L shared   P private", {20, 20}, 28.0f,
                        CoreUtils::colorYellow, false, false, false, -1);
        for (std::size_t i = 0; i < m_sounds.size(); ++i) {
            const std::string line = std::to_string(i + 1) + "  " + m_files[i] + "  volume " +
                                     std::to_string(m_sounds[i]->getVolume()) + (i == m_selected ? "  <" : "");
            scene->drawText(nullptr, line.c_str(), {20, 80 + 40 * static_cast<int>(i)}, 28.0f,
                            CoreUtils::colorWhite, false, false, false, -1);
        }
    }

    void onKeyPressed(int key) override {
        if (key == KeyboardManager::KEY_ESCAPE) {
            quit();
        } else if (key >= '1' && key <= '9' && static_cast<std::size_t>(key - '1') < m_sounds.size()) {
            m_selected = static_cast<std::size_t>(key - '1');
            m_sounds[m_selected]->play(false);
            log("play " + name() + " at volume " + std::to_string(m_sounds[m_selected]->getVolume()));
        } else if (key == 's' || key == 'S') {
            for (Sound* sound : m_sounds) {
                sound->stop();
            }
            log("stopped");
        } else if (m_sounds.empty()) {
            return;
        } else if (key == '-' || key == '+' || key == '=') {
            Sound* sound = m_sounds[m_selected];
            const int step = key == '-' ? -32 : 32;
            sound->setVolume(static_cast<unsigned char>(std::clamp(sound->getVolume() + step, 0, 255)));
            log("volume " + name() + " " + std::to_string(sound->getVolume()));
        } else if (key == 'l' || key == 'L' || key == 'p' || key == 'P') {
            compareWithSecondLoad(key == 'l' || key == 'L');
        }
    }

private:
    // A second load of the selected file: through the registry it is the very same sound, volume
    // included; loadSound2 makes a sound of its own at full volume.
    void compareWithSecondLoad(bool shared) {
        SoundManager* manager = Engine::instance()->getSoundMgr();
        Sound* first = m_sounds[m_selected];
        const char* file = m_files[m_selected].c_str();
        Sound* second = shared ? manager->loadSound(file, true) : manager->loadSound2(file, true);
        log(std::string(shared ? "shared " : "private ") + name() + ": " +
            (second == first ? "same sound" : "another sound") + ", volume " + std::to_string(second->getVolume()));
        if (shared) {
            manager->removeSound(second);
        } else {
            manager->removeSound2(second);
        }
    }

    std::string name() const { return std::to_string(m_selected + 1); }
    static void log(const std::string& text) { Utils::print("sound: " + text + "\n"); }

    std::vector<std::string> m_files;
    std::vector<Sound*> m_sounds;
    std::size_t m_selected = 0;
};
} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    std::vector<std::string> files(args.begin() + 1, args.begin() + std::min<std::size_t>(args.size(), 10));
    if (files.empty()) {
        files = {"data/sounds/success.wav", "data/sounds/failure.wav", "data/sounds/new_level.wav"};
    }
    AppSetupInfos infos;
    infos.windowTitle = "sound";
    infos.windowSize = {800, 300};
    return new SoundExample(args.at(0).c_str(), infos, std::move(files));
}
