#include "OpenGLApp.h"

#include "AbstractMainClass.h"
#include "AppSetup.h"
#include "CoreUtils.h"
#include "EndRequests.h"
#include "Engine.h"
#include "EngineError.h"
#include "HeadlessContext.h"
#include "MainThread.h"
#include "ReplayDrawing.h"
#include "Scene2D.h"
#include "Session.h"
#include "TextWrap.h"
#include "Utils.h"

#include <GL/freeglut.h>
#include <cstring>

using CoreUtils::BasicVector;

namespace {
constexpr int ERROR_TEXT_LEFT = 20;
constexpr float ERROR_TEXT_SIZE = 18.0f;
} // namespace

OpenGLApp::OpenGLApp(AbstractMainClass* app, const char* programName)
    : m_mainClass(app), m_glutProgramName(programName, programName + std::strlen(programName) + 1),
      m_glutArgc(1), m_glutArgv{m_glutProgramName.data(), nullptr} {
    // The real command line is the game's, not GLUT's. Off-screen GLUT stays out: it needs a display.
    if (!HeadlessContext::wanted()) {
        glutInit(&m_glutArgc, m_glutArgv);
    }
    MainThread::open();
    Utils::assertion(!Engine::instance()->isInit());
    Engine::instance()->initLowLevel();
    AppSetup::instance()->onResizeWindow(AppSetup::instance()->getWindowRealSize());
    initControls(app);
    EndRequests::install();
}

OpenGLApp::~OpenGLApp() {
    // Results that arrive from now on have no frame to run in.
    MainThread::close();
    // However the game ended, its deinit saves what it keeps; a failure there is logged and the
    // engine still closes down.
    try {
        m_mainClass->deinit();
    } catch (const EngineError&) {
        // already logged
    } catch (const std::exception& error) {
        Utils::print("ERROR: " + std::string(error.what()) + "\n");
    } catch (...) {
        Utils::print("ERROR: an exception of unknown type left the game's deinit\n");
    }
    Engine::instance()->deinitLowLevel();
    delete m_mainClass;
}

bool OpenGLApp::endRequested() {
    return hasPressedAltF4() || EndRequests::requested();
}

void OpenGLApp::onResizeWindow(int width, int height) {
    // A minimised or squeezed window reports a zero size, which the virtual screen cannot map.
    if (width > 0 && height > 0) {
        AppSetup::instance()->onResizeWindow(BasicVector<2, int>(width, height));
    }
    Engine::instance()->onWindowResizeInternals();
    m_mainClass->onWindowResize();
    resetEventHappenedToken(true);
}

void OpenGLApp::checkResize() {
    if (Session::isActive() && replayResize()) {
        return;
    }
    const BasicVector<2, int> reported = AppSetup::instance()->getWindowRealSize();
    if (reported != AppSetup::instance()->getWindowCurrentRealSize()) {
        if (Session::isActive()) {
            Session::recordEvent({SessionFile::InputEvent::Resize, reported.x(), reported.y(), 0});
        }
        onResizeWindow(reported.x(), reported.y());
    }
}

bool OpenGLApp::replayResize() {
    if (!Session::isReplaying()) {
        return false;
    }
    // The window follows the recorded size, so that the replayed frames are drawn at it.
    if (const auto resize = Session::takeResize()) {
        if (HeadlessContext::isOpen()) {
            HeadlessContext::resize({resize->a, resize->b});
        } else {
            glutReshapeWindow(resize->a, resize->b);
        }
        onResizeWindow(resize->a, resize->b);
    }
    return true;
}

void OpenGLApp::endFrame() {
    if (!Session::endFrame()) {
        return;
    }
    Session::writeReplayReport();
    ReplayDrawing::drawIntoWindow(true);
    if (Session::options().playAfterReplay) {
        initControls(m_mainClass);
    } else {
        Engine::instance()->quit();
    }
}

OpenGLApp::FramePacing OpenGLApp::paceFrame(int64_t measuredDuration) {
    const long double rate = 1.0L / (static_cast<long double>(measuredDuration) / 1000.0L);
    if (rate > 60.0L) {
        constexpr float FRAME_MS = 16.666666f;
        return {static_cast<unsigned int>(FRAME_MS - static_cast<float>(measuredDuration)), 16};
    }
    return {0, measuredDuration};
}

int OpenGLApp::run() {
    Engine* engine = Engine::instance();
    AppSetup* setup = AppSetup::instance();
    try {
        if (Session::isActive()) {
            ReplayDrawing::drawIntoWindow(Session::drawsNow());
        }
        m_mainClass->init();
        setup->manageRender();
        while (engine->isRunning() && !endRequested()) {
            if (Session::isActive()) {
                Session::beginFrame();
            }
            const int64_t start = Utils::getMillisecond();
            engine->onFrameStarted(start);
            MainThread::runPosted();
            checkResize();
            pollGamepads();
            const bool keepGoing = m_mainClass->update();
            setup->manageRender();
            m_mainClass->render();
            // A game that quit in this frame has nothing left to wait for.
            if (!keepGoing && engine->isRunning()) {
                resetEventHappenedToken(false);
                // Work handed over from other threads (a fetch's result) ends the wait as input does.
                while (!hasEventHappenedSinceReset() && MainThread::runPosted() == 0 && !endRequested()) {
                    Utils::sleepMs(20);
                    checkResize();
                    pollGamepads();
                    setup->manageRender();
                }
            }
            const FramePacing pacing = paceFrame(Utils::getMillisecond() - start);
            if (pacing.sleepMs > 0) {
                Utils::sleepMs(pacing.sleepMs);
            }
            engine->setFrameDuration(pacing.reportedDuration);
            if (Session::isActive()) {
                endFrame();
            }
        }
    } catch (const EngineError& error) {
        showErrorScreen(error);
        return 1;
    } catch (const std::exception& error) {
        // Any other failure of the game ends it the same way, with its own words.
        Utils::print("ERROR: " + std::string(error.what()) + "\n");
        showErrorScreen(EngineError(error.what()));
        return 1;
    } catch (...) {
        const std::string what = "an exception of unknown type left the game";
        Utils::print("ERROR: " + what + "\n");
        showErrorScreen(EngineError(what));
        return 1;
    }
    return 0;
}

void OpenGLApp::showErrorScreen(const EngineError& error) {
    const EngineError kept(error);
    Utils::print("Caught EngineError\n");
    // The recording ends with the frame that failed, so that its replay fails there too.
    Session::finish();
    detachControls();
    Engine* engine = Engine::instance();
    Scene2D* scene = engine->getScene2DMgr();
    // Wrapped once to the virtual screen's width, with the left margin kept on the right too.
    const std::string text =
        TextWrap::wrap(kept.getFullText(), scene->getWindowSize().x() - 2 * ERROR_TEXT_LEFT,
                       [scene](const std::string& line) {
                           return scene->getDrawnSizeText(nullptr, line.c_str(), ERROR_TEXT_SIZE).x();
                       });
    // Until the player closes the window or the process is asked to end.
    while (!EndRequests::requested()) {
        const int64_t start = Utils::getMillisecond();
        AppSetup::instance()->manageRender();
        // The game may have failed in the middle of a 3D frame: text needs the 2D projection back.
        engine->startRender();
        engine->clearScreen(CoreUtils::colorBlack);
        scene->drawText(nullptr, text.c_str(), BasicVector<2, int>(ERROR_TEXT_LEFT, 40), ERROR_TEXT_SIZE,
                        CoreUtils::colorWhite, false, false, false, -1);
        // Redrawn at about the frame rate rather than as fast as the core allows.
        Utils::sleepMs(16);
        engine->setFrameDuration(Utils::getMillisecond() - start);
    }
}
