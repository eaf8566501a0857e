#include "Engine.h"

#include "AppSetup.h"
#include "FileUtil.h"
#include "ImagePreload.h"
#include "JoystickManager.h"
#include "KeyboardManager.h"
#include "MouseManager.h"
#include "Network.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Screenshot.h"
#include "SoundManager.h"
#include "Utils.h"

#include <algorithm>
#include <malloc.h>

Engine* Engine::m_instance = nullptr;

namespace {

// Every picture passes through two large blocks: the decoded pixels and the driver's copy of them.
// Fresh blocks cost a page fault per page, which dominates an upload; kept in one heap and not
// handed back to the system, the block freed after one upload is reused for the next one's copy.
void keepLargeBlocksForReuse() {
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

// The default font is loaded with the window, before any picture of the game.
ImagePreload* startPreload(const AppSetupInfos& infos) {
    keepLargeBlocksForReuse();
    std::vector<std::string> files{infos.defaultFontFile};
    files.insert(files.end(), infos.preloadFiles.begin(), infos.preloadFiles.end());
    return new ImagePreload(files);
}

} // namespace

Engine::Engine(const char* programName, const AppSetupInfos& infos)
    : m_frameDuration(0), m_programName(programName), m_isInit(false), m_isRunning(true),
      m_imagePreload(startPreload(infos)), m_appSetup(new AppSetup(infos)) {
    FileUtil::setAppDataFolderBasename(m_appSetup->getAppSetupInfos().appDataFolderBasename.c_str());
    m_instance = this;
}

void Engine::onFrameStarted(int64_t millisecond) {
    ++m_frameCount;
    if (m_secondStart < 0) {
        m_secondStart = millisecond;
        return;
    }
    ++m_framesThisSecond;
    const int64_t elapsed = millisecond - m_secondStart;
    if (elapsed >= 1000) {
        m_framesPerSecond = static_cast<float>(static_cast<double>(m_framesThisSecond) * 1000.0 /
                                               static_cast<double>(elapsed));
        m_framesThisSecond = 0;
        m_secondStart = millisecond;
    }
}

float Engine::getFrameSeconds() const {
    return std::min(static_cast<float>(m_frameDuration) / 1000.0f, MAX_FRAME_SECONDS);
}

Engine::~Engine() {
    delete m_appSetup;
    delete m_imagePreload;
    if (m_instance == this) {
        m_instance = nullptr;
    }
}

void Engine::initLowLevel() {
    Utils::print("Init Engine...\n");
    Utils::indentLog();
    Utils::initClock();
    Utils::initRandomSeed();
    m_appSetup->init();

    // Services start in dependency order: 2D scene, keyboard, mouse, gamepad, sound, 3D scene.
    m_scene2DMgr = new Scene2D();
    m_keyboardMgr = new KeyboardManager();
    m_mouseMgr = new MouseManager();
    m_joystickMgr = new JoystickManager();
    m_soundMgr = new SoundManager(m_programName.c_str());
    m_scene3DMgr = new Scene3D();

    m_isInit = true;
    Utils::unindentLog();
    Utils::print("Init Engine done.\n");
    onWindowResizeInternals();
}

void Engine::deinitLowLevel() {
    // No background fetch may outlive the services its game's callbacks could reach.
    Network::endFetches();
    delete m_scene3DMgr;
    m_scene3DMgr = nullptr;
    if (m_soundMgr != nullptr)
        m_soundMgr->unloadAll();
    delete m_soundMgr;
    m_soundMgr = nullptr;
    delete m_joystickMgr;
    m_joystickMgr = nullptr;
    delete m_keyboardMgr;
    m_keyboardMgr = nullptr;
    delete m_mouseMgr;
    m_mouseMgr = nullptr;
    delete m_scene2DMgr;
    m_scene2DMgr = nullptr;
    m_appSetup->deinit();
}

void Engine::resetSoundSystem() {
    delete m_soundMgr;
    // Cleared first so that a sound system that fails to start again leaves no freed pointer.
    m_soundMgr = nullptr;
    m_soundMgr = new SoundManager(m_programName.c_str());
}

CoreUtils::BasicVector<4, unsigned char> Engine::getDefaultBackgroundColor() {
    return AppSetup::instance()->getDefaultBackgroundColor();
}

CoreUtils::BasicVector<4, unsigned char> Engine::getDefaultForegroundColor() {
    return AppSetup::instance()->getDefaultForegroundColor();
}

void Engine::clearScreen(const CoreUtils::BasicVector<4, unsigned char>& colour) {
    m_scene2DMgr->clearScreen(colour);
}

void Engine::saveScreenshot(const std::string& path) {
    Screenshot::request(path);
}

void Engine::startRender() {
    m_scene2DMgr->set2DMode();
}

void Engine::endRender() {
    AppSetup::instance()->manageRender();
}

void Engine::onPointerPressedInternals(int button, int x, int y) {
    m_mouseMgr->onPointerPressed(button, x, y);
}

void Engine::onPointerReleasedInternals(int button, int x, int y) {
    m_mouseMgr->onPointerReleased(button, x, y);
}

void Engine::onPointerMovedInternals(bool pressed, int x, int y) {
    m_mouseMgr->onPointerMoving(pressed, x, y);
}

void Engine::onPointerWheelChangedInternals(int delta, int x, int y) {
    m_mouseMgr->onPointerWheelChanged(delta, x, y);
}

void Engine::onKeyPressedInternals(int key) {
    m_keyboardMgr->onKeyPressed(key);
}

void Engine::onKeyReleasedInternals(int key) {
    m_keyboardMgr->onKeyReleased(key);
}
