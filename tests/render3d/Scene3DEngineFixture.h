/*
 * Suite setup builds a scratch folder, makes it the working directory and starts the engine there;
 * suite teardown stops the engine and then removes the folder. SetUp puts camera, fog, lights and
 * culling back to known values before each test, since the tests change one shared scene. The
 * static helpers draw a square and read window pixels, so a test draws first and then checks what
 * arrived.
 */
#pragma once

// The running engine the 3D scene tests share: one 400 x 240 window over a 640 x 480 virtual
// screen (two points a pixel, bars left and right), made once per test program.

#include "AppSetup.h"
#include "BasicQuad.h"
#include "Engine.h"
#include "EngineError.h"
#include "GroupOfQuads.h"
#include "Material.h"
#include "Obj3D.h"
#include "ObjModel.h"
#include "RenderGroup.h"
#include "Scene3D.h"
#include "Shader.h"
#include "Texture.h"
#include "TextureReal.h"
#include "VBOGroup.h"
#include "support/GLWindow.h"
#include "support/PngFile.h"
#include "support/XDisplay.h"
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace scene3dengine {

namespace fs = std::filesystem;
using Vec3 = CoreUtils::BasicVector<3, float>;
using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;
using RGB = std::array<int, 3>;

// At 240 pixels high the 4:3 virtual screen is 320 wide, which leaves a bar of 40 pixels on each
// side.
Int2 const WINDOW(400, 240);
Int2 const VIRTUAL(640, 480);

class Scene3DEngine : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char const* source = std::getenv("PIPSPIRE_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        s_source = source;
        s_previous = fs::current_path();
        // The process id keeps test programs running at the same time out of each other's folder.
        s_folder = fs::temp_directory_path() / ("pipspire-scene3d-engine-" + std::to_string(::getpid()));
        fs::create_directories(s_folder);
        // The working directory must change before the links and the engine are made, because
        // shaders, font and pictures are named by relative paths.
        fs::current_path(s_folder);
        fs::create_directory_symlink(s_source / "shaders", "shaders");
        fs::create_symlink(s_source / "default_font.png", "default_font.png");
        unsigned char const white[4] = {255, 255, 255, 255};
        writeSolidPngFile("white.png", 4, white);

        testsupport::initGlut("render3d_engine_tests");
        AppSetupInfos infos;
        infos.windowTitle = "render3d engine tests";
        infos.windowSize = WINDOW;
        infos.useVirtualScreen = true;
        infos.virtualScreenSize = VIRTUAL;
        infos.defaultFontFile = "default_font.png";
        testing::internal::CaptureStdout();
        s_engine = new Engine("render3d_engine_tests", infos);
        s_engine->initLowLevel();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(s_engine->getScene3DMgr(), nullptr);
        ASSERT_TRUE(AppSetup::instance()->isVirtualScreenActive());
    }

    static void TearDownTestSuite() {
        // The engine is still null when an assertion ended the suite setup before it was created.
        if (s_engine != nullptr) {
            s_engine->deinitLowLevel();
            delete s_engine;
            s_engine = nullptr;
        }
        // The working directory moves out of the scratch folder before that folder is deleted.
        fs::current_path(s_previous);
        fs::remove_all(s_folder);
    }

    void SetUp() override {
        Scene3D& s = scene();
        s.getCamera().setRotation(Vec3(0, 0, 0));
        s.getCamera().setPosition(Vec3(0, 0, 0));
        s.getCamera().setFieldOfView(60.0f);
        s.setFogColor(Colour(0, 255, 0, 255));
        s.adjustFog(0.0f, 1000.0f);
        s.setAmbientLight(0.5f, Vec3(1, 1, 1));
        s.setDirectionalLight(false, Vec3(0, -1, 0), Vec3(1, 1, 1));
        // Both kinds of light are switched off in each of the eight slots, so a light left on by
        // an earlier test cannot brighten this one.
        for (int i = 0; i < 8; ++i) {
            s.configureLight(i, false, Vec3(0, 0, 0), 1.0f);
            s.configurePointLight(i, false, Vec3(0, 0, 0), Vec3(1, 1, 1), 0.0f);
        }
        s.setCullingEnabled(true);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    static Scene3D& scene() { return *s_engine->getScene3DMgr(); }

    // A window pixel, y from the top.
    static RGB pixel(int x, int yFromTop) {
        unsigned char rgba[4] = {0, 0, 0, 0};
        // OpenGL counts rows from the bottom, so row 0 from the top is read at y = 239.
        GLWindow::read(x, WINDOW.y() - 1 - yFromTop, 1, 1, GL_RGBA, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    static RGB centre() { return pixel(WINDOW.x() / 2, WINDOW.y() / 2); }

    // A square facing the camera (normal +z) at depth z, white, texture coordinates 0..tex.
    static void facingSquare(float z, float half, float tex = 1.0f) {
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        // Colour, normal and texture coordinate are latched by each glVertex call, so they must be
        // set before it. The corners run counter-clockwise as seen from +z.
        glNormal3f(0, 0, 1);
        glTexCoord2f(0, tex);
        glVertex3f(-half, -half, z);
        glTexCoord2f(tex, tex);
        glVertex3f(half, -half, z);
        glTexCoord2f(tex, 0);
        glVertex3f(half, half, z);
        glTexCoord2f(0, 0);
        glVertex3f(-half, half, z);
        glEnd();
    }

    // GoogleTest makes a new fixture object for each test, so what outlives a single test has to
    // be static.
    static inline Engine* s_engine = nullptr;
    static inline fs::path s_source;
    static inline fs::path s_folder;
    static inline fs::path s_previous;
};

} // namespace scene3dengine
