// A small program on the engine for the replay tests: it draws shapes whose edges fall between
// pixels (the edges where multisampling shows), text and a moving circle for 90 frames, then quits.
// With --picks it also asks the 3D scene what lies under a pixel every frame, and reads the clock
// once more when that is not the far plane it cleared to: a program whose drawing changes what it
// does, which a replay that leaves frames undrawn cannot follow.
#include "AbstractMainClass.h"
#include "AppSetupInfos.h"
#include "Engine.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Utils.h"

#include <GL/gl.h>
#include <string>

namespace {

constexpr int FRAMES = 90;

class Probe : public AbstractMainClass {
public:
    Probe(const char* program, const AppSetupInfos& infos, bool picks)
        : AbstractMainClass(program, infos), m_picks(picks) {}

    void init() override {
        if (m_picks) {
            Engine::instance()->getScene3DMgr()->enableGet3DPosFrom2D(true);
        }
    }
    void deinit() override {}

    bool update() override {
        Utils::getMillisecond();
        if (++m_frame == FRAMES) {
            quit();
        }
        return true;
    }

    void render() override {
        Engine* engine = Engine::instance();
        Scene2D* scene = engine->getScene2DMgr();
        engine->startRender();
        engine->clearScreen({20, 30, 90, 255});
        // Odd virtual points are half window pixels.
        scene->drawRectangle({11 + m_frame % 7, 7}, {203, 101}, {240, 200, 40, 255}, true);
        scene->drawCircle({320 + 3 * m_frame, 180}, 57.3f, {200, 40, 60, 255}, 1.0f, true);
        scene->drawLine({5, 350}, {633, 211}, {255, 255, 255, 255}, 1.5f);
        scene->drawText(nullptr, ("frame " + std::to_string(m_frame)).c_str(), {21, 251}, 31.0f,
                        {255, 255, 255, 255}, false, false, false, -1);
        if (m_picks) {
            glClearDepth(1.0);
            glClear(GL_DEPTH_BUFFER_BIT);
            const auto p = engine->getScene3DMgr()->get3DPosFrom2D({40, 40}, nullptr);
            if (p.x() * p.x() + p.y() * p.y() + p.z() * p.z() < 100.0f * 100.0f) {
                Utils::getMillisecond();
            }
        }
    }

private:
    bool m_picks;
    int m_frame = 0;
};

} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "Pipspire replay probe";
    infos.windowSize = {320, 180};
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = {640, 360};
    infos.defaultFontFile = "default_font.png";
    bool picks = false;
    for (const std::string& arg : args) {
        picks = picks || arg == "--picks";
    }
    return new Probe(args.at(0).c_str(), infos, picks);
}
