/*
 * Checks what Scene3D does to OpenGL by drawing into a 256 x 256 window and reading pixels,
 * matrices, light values and state back. The tests share one window, while the fixture builds a
 * new scene, textures and start-up log for its tests, so GL state that one test leaves behind can
 * reach the next. A drawing test typically clears, sets up camera or lights, calls set3DMode,
 * places an object with setPosition, draws, and compares pixels. The tests of flat shapes use GL's
 * feedback mode instead and compare the corners that come back. Many expected numbers follow from
 * a 110 degree field of view, a face 5 units away and fog that fades over 1000 units.
 */
#include "Scene3D.h"
#include "AppSetup.h"
#include "BasicVertex.h"
#include "BoundingBoxes.h"
#include "EngineError.h"
#include "ImprovedVBO.h"
#include "Scene3DPrivate.h"
#include "Shader.h"
#include "Texture.h"
#include "TextureReal.h"
#include "Utils.h"

#include "support/GLWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;
using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;
using Pixel = std::array<int, 4>;

// The tests write the centre as a plain 128 and derive other pixels from that half width, so a new
// size means going through those numbers too.
int const SIZE = 256;

// One engine window for the process, 256 x 256 without a virtual screen, so window pixels and
// drawing points coincide. The scene itself is made fresh for every test.
AppSetup& window() {
    // Being a function static, the window opens at the first call and stays until the process
    // ends. Call window() before making a Scene3D or a Texture, since both need a GL context.
    static GLWindow::EngineWindow const setup =
        GLWindow::openEngineWindow("render3d_scene_tests", Int2(SIZE, SIZE));
    return *setup;
}

// Pixel of the back buffer with y from the top, as window positions count.
Pixel pixelAt(int x, int yFromTop) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    // GL counts rows from the bottom, hence the flip: row 5 from the top is read as row 256 - 1 -
    // 5 = 250.
    GLWindow::read(x, SIZE - 1 - yFromTop, 1, 1, GL_RGBA, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void expectPixelNear(Pixel const& actual, Pixel const& expected, int tolerance) {
    // Stops after red, green and blue; the fourth number of the expected pixel is not compared.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
    }
}

// One texture of its own colour for each box face, in face order.
struct FaceTextures {
    // The index is the face number that drawCube and drawCubeFace use. The six colours are pure
    // and distinct, so a single pixel tells which face was drawn.
    static inline Colour const COLOURS[6] = {Colour(255, 0, 0, 255),   Colour(0, 255, 0, 255),
                                             Colour(0, 0, 255, 255),   Colour(255, 255, 0, 255),
                                             Colour(0, 255, 255, 255), Colour(255, 0, 255, 255)};
    // Owns the textures. The names below are bare GL numbers and stay valid just as long as these
    // objects live.
    std::vector<std::unique_ptr<Texture>> textures;
    unsigned names[6];

    FaceTextures() {
        for (int f = 0; f < 6; ++f) {
            textures.push_back(std::make_unique<Texture>(COLOURS[f], false));
            names[f] = textures.back()->getTextureReal()->getTextureId();
        }
    }
};

// Gives each test a fresh scene with black fog plus a red and a white texture. The drawing helpers
// below rely on the test having called set3DMode first.
class Scene3DTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come first: the scene and the textures below need the GL context it opens.
        window();
        // The scene reports while it is being constructed, so the capture has to surround the
        // constructor; the start-up test reads the text from m_log.
        testing::internal::CaptureStdout();
        m_scene = std::make_unique<Scene3D>();
        m_log = testing::internal::GetCapturedStdout();
        m_red = std::make_unique<Texture>(Colour(220, 30, 30, 255), false);
        m_white = std::make_unique<Texture>(Colour(255, 255, 255, 255), false);
        // Black like the clear colour, so distance just darkens: at 5 units the red of 220 becomes
        // 220 * 0.995, about 219.
        m_scene->setFogColor(Colour(0, 0, 0, 255));
    }
    void TearDown() override {
        // The GL objects go while the context still exists, which the static window guarantees.
        // The window is then put back into 2D mode for the next test.
        m_red.reset();
        m_white.reset();
        m_scene.reset();
        window().set2DMode();
    }
    unsigned textureOf(Texture const& texture) const { return texture.getTextureReal()->getTextureId(); }
    // Clears depth along with colour; with old depth values left in place, a second frame in the
    // same test could be hidden behind the first.
    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // A cube of side 2 centred on a world point, every face with the same texture.
    void drawCubeAt(Vec3 const& centre, Texture const& texture) {
        unsigned const names[6] = {textureOf(texture), textureOf(texture), textureOf(texture),
                                   textureOf(texture), textureOf(texture), textureOf(texture)};
        // setPosition starts from the camera's view and not from the last object, so several cubes
        // in one frame do not add up their offsets. The near face lies 1 unit in front of the
        // centre: a cube at z = -6 shows its face at z = -5.
        m_scene->setPosition(centre);
        m_scene->drawCube(Vec3(2, 2, 2), names, Vec3(1, 1, 1), false);
    }

    std::unique_ptr<Scene3D> m_scene;
    std::unique_ptr<Texture> m_red;
    std::unique_ptr<Texture> m_white;
    std::string m_log;
};

TEST_F(Scene3DTest, StartUpLogsTheDriverAndBuildsTheShader) {
    // A search from the end that may start no later than position 0 can match just there, which
    // makes this a test for a prefix.
    EXPECT_EQ(m_log.rfind("Initializing Scene3DMgr...\n", 0), 0u) << m_log;
    EXPECT_NE(m_log.find("  Vendor/renderer: "), std::string::npos) << m_log;
    EXPECT_NE(m_log.find("  OpenGL version: "), std::string::npos) << m_log;
    EXPECT_NE(m_log.find("  GLSL: 4.50"), std::string::npos) << m_log;
    EXPECT_NE(m_log.find("GL_EXT_multi_draw_arrays"), std::string::npos) << m_log;
    EXPECT_NE(m_log.find("  Initializing shaders ..."), std::string::npos) << m_log;
    // The log of a successful start must hold no warning at all; the test with the broken fragment
    // shader checks the opposite case.
    EXPECT_EQ(m_log.find("WARNING"), std::string::npos) << m_log;
    EXPECT_NE(m_log.find("Initializing Scene3DMgr done.\n"), std::string::npos) << m_log;
    EXPECT_TRUE(m_scene->getShader()->areShadersSupported());
    EXPECT_EQ(Shader::instance(), m_scene->getShader());
    EXPECT_EQ(m_scene->getFogMinDistance(), 0.0f);
    EXPECT_EQ(m_scene->getFogMaxDistance(), 1000.0f);
    EXPECT_TRUE(m_scene->isFogEnabled());
}

TEST_F(Scene3DTest, SwitchingTo2DStopsTheShaderAnd3DStartsItAgain) {
    m_scene->set3DMode(false);
    EXPECT_TRUE(m_scene->getShader()->isUsing());
    GLint program = 0;
    // Asks GL itself, so that the shader's own record of being in use is checked against the
    // program really bound.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(static_cast<GLuint>(program), m_scene->getShader()->getProgram());
    window().set2DMode();
    EXPECT_FALSE(m_scene->getShader()->isUsing());
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
}

TEST_F(Scene3DTest, ACubeInFrontOfTheCameraIsDrawnAtTheCentre) {
    clear();
    m_scene->set3DMode(false);
    drawCubeAt(Vec3(0, 0, -6), *m_red);
    // Fog runs from 0 to 1000, so a face 5 units away keeps 99.5 % of its colour.
    expectPixelNear(pixelAt(128, 128), {219, 30, 30, 255}, 3);
    // At distance 5 the view reaches 5 * tan 55°, about 7.14 units, to each side. The half width
    // of 1 is thus about 18 pixels, and the corner stays untouched.
    expectPixelNear(pixelAt(5, 5), {0, 0, 0, 255}, 0);

    // Moving the camera right moves the cube left by what the projection says.
    clear();
    m_scene->getCamera().setPosition(Vec3(3, 0, 0));
    m_scene->set3DMode(false);
    drawCubeAt(Vec3(0, 0, -6), *m_red);
    // Takes the cube's offset out of the model-view matrix again, leaving the plain camera view,
    // so the next call can be given a world point.
    m_scene->setPosition(Vec3(0, 0, 0));
    Int2 const centre = m_scene->get2DPosFrom3D(Vec3(0, 0, -5));
    // 110 degrees of field both ways: 3 units across at distance 5 is about 54 pixels.
    EXPECT_NEAR(centre.x(), 128 - 3 / (5 * std::tan(55 * 3.14159265 / 180)) * 128, 1.5);
    EXPECT_NEAR(centre.y(), 128, 1);
    expectPixelNear(pixelAt(centre.x(), centre.y()), {219, 30, 30, 255}, 3);
    // The front face is centred near x = 74 and ends near 92; the cube's right side, now visible,
    // recedes to about 102. Pixel 138 is therefore background, though the cube covered it before
    // the camera moved.
    expectPixelNear(pixelAt(128 + 10, 128), {0, 0, 0, 255}, 0);
}

TEST_F(Scene3DTest, FogTurnsFarObjectsTowardTheFogColour) {
    m_scene->setFogColor(Colour(0, 255, 0, 255));
    m_scene->setFogMinDistance(2);
    m_scene->setFogMaxDistance(40);
    clear();
    m_scene->set3DMode(false);
    // The cubes stand on opposite sides of the view so that neither hides the other. Their near
    // faces are at z = -10 and z = -60, the depths looked up below.
    drawCubeAt(Vec3(-2, 0, -11), *m_red);
    drawCubeAt(Vec3(40, 0, -61), *m_red);
    m_scene->setPosition(Vec3(0, 0, 0));
    Int2 const nearPos = m_scene->get2DPosFrom3D(Vec3(-2, 0, -10));
    Int2 const farPos = m_scene->get2DPosFrom3D(Vec3(40, 0, -60));
    // The fog share here is (10 - 2) / (40 - 2) = 0.21, which leaves red near 174 and raises green
    // to about 77; the bounds below leave room on both sides.
    Pixel const nearPixel = pixelAt(nearPos.x(), nearPos.y());
    Pixel const farPixel = pixelAt(farPos.x(), farPos.y());
    // About 10 units away: a fifth of the way into the fog.
    EXPECT_GT(nearPixel[0], 150);
    EXPECT_GT(nearPixel[1], 30);
    EXPECT_LT(nearPixel[1], 90);
    // Beyond the end of the fog only its colour is left.
    expectPixelNear(farPixel, {0, 255, 0, 255}, 2);
}

TEST_F(Scene3DTest, ALightBrightensTheFaceItShinesOn) {
    auto frontFaceBrightness = [&](bool lightOn) {
        clear();
        // The light stands 3 units in front of the face at z = -5. It is configured before
        // set3DMode(true), and no separate updateLight call follows in this test.
        m_scene->configureLight(0, lightOn, Vec3(0, 0, -2), 10);
        m_scene->set3DMode(true);
        drawCubeAt(Vec3(0, 0, -6), *m_white);
        // One channel is enough, as a white cube under the light is compared by brightness alone.
        return pixelAt(128, 128)[0];
    };
    // The unlit frame doubles as the reference for the ambient share: 255 / 4 is about 64.
    int const unlit = frontFaceBrightness(false);
    int const lit = frontFaceBrightness(true);
    // Ambient alone leaves a quarter of the white; the light at 3 units adds most of the rest.
    EXPECT_NEAR(unlit, 64, 3);
    EXPECT_GT(lit, unlit + 100);

    // The same light behind the cube adds only its ambient share to the front face.
    clear();
    // The light is now beyond the back face at z = -7. The front face's normal points away from
    // it, so no diffuse light arrives there.
    m_scene->configureLight(0, true, Vec3(0, 0, -12), 10);
    m_scene->set3DMode(true);
    drawCubeAt(Vec3(0, 0, -6), *m_white);
    EXPECT_LT(pixelAt(128, 128)[0], lit - 80);
}

TEST_F(Scene3DTest, LightAttenuationFollowsTheIntensity) {
    struct Case {
        float intensity;
        float linear, quadratic;
    };
    // Linear attenuation is 1 / intensity: 2 gives 0.5 and 0.25 gives 4. The quadratic term stays
    // the same for both. Zero and negative intensities must give 0 for both terms, not a division
    // by zero or a negative attenuation.
    Case const cases[] = {{2, 0.5f, 0.00005f}, {0.25f, 4, 0.00005f}, {0, 0, 0}, {-3, 0, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.intensity);
        m_scene->configureLight(3, true, Vec3(1, 2, 3), c.intensity);
        // configureLight stores the values; this call hands them to GL, where the checks below
        // read them.
        m_scene->updateLight();
        float value = -1;
        glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, &value);
        EXPECT_FLOAT_EQ(value, c.linear);
        glGetLightfv(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, &value);
        EXPECT_FLOAT_EQ(value, c.quadratic);
        glGetLightfv(GL_LIGHT3, GL_CONSTANT_ATTENUATION, &value);
        EXPECT_FLOAT_EQ(value, 1.0f);
    }
    // The last case had an intensity of -3, so the slot is enabled by its on flag, whatever the
    // intensity.
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));

    // A switched-off slot keeps what it was given and sends nothing.
    m_scene->configureLight(5, false, Vec3(7, 8, 9), 4);
    // GL transforms a light's position by the model-view matrix current at the time of the call.
    // With the identity loaded, a position sent by mistake would read back plainly as 7, 8, 9.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_scene->updateLight();
    float position[4];
    glGetLightfv(GL_LIGHT5, GL_POSITION, position);
    // GL's initial light position is (0, 0, 1, 0). Finding x = 0 and z = 1 shows that nothing
    // reached this slot.
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(position[2], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT5));
    // The fourth component of 1 marks a light at a point; 0 would make it a direction.
    EXPECT_EQ(m_scene->getPrivate().getLightPosition(5), (CoreUtils::BasicVector<4, float>(7, 8, 9, 1)));
    EXPECT_EQ(m_scene->getPrivate().getLightIntensity(5), 4.0f);
}

TEST_F(Scene3DTest, PositionsAreWorldPointsThroughTheCamera) {
    Camera& camera = m_scene->getCamera();
    camera.setPosition(Vec3(1, 2, 3));
    camera.setRotation(Vec3(20, 30, 0));
    m_scene->set3DMode(false);
    // set3DMode starts the triangle count again, so the number belongs to the current frame.
    EXPECT_EQ(m_scene->getNbTrianglesDrawn(), 0);
    // The matrix is column-major as GL stores it, so elements 12 to 14 are its translation.
    float const* view = m_scene->getPrivate().getCameraInfos();
    Vec3 const viewTranslation(view[12], view[13], view[14]);
    EXPECT_EQ(m_scene->getPosition(), viewTranslation);

    // Whatever was moved before, setPosition starts again from the camera's view.
    m_scene->pushPosition();
    // Deliberately disturbs the current matrix by a move and a turn, which the setPosition below
    // has to discard completely.
    m_scene->movePosition(Vec3(5, 5, 5));
    m_scene->rotatePosition(10, 20, 30);
    m_scene->setPosition(Vec3(0, 0, 0));
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(m[i], view[i]) << i;
    }
    // Balances the pushPosition above, so the matrix stack is back at its earlier depth for the
    // next test.
    m_scene->popPosition();

    // Placing, turning and scaling an object lands its local points where the camera sees them.
    m_scene->setPositionAndScaleAndAngle(Vec3(4, -1, -7), Vec3(2, 3, 4), Vec3(0, 90, 0));
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Brings the camera's rotation matrix up to date with its angles before the conversion below
    // is used as the reference.
    camera.updateRotationMatrix();
    // Local (1, 0, 0) is scaled to 2 along x, then turned 90 degrees about y: world (4, -1, -9).
    Vec3 const expected = camera.convertPositionInCameraCoordinates(Vec3(4, -1, -9));
    // Multiplying a column-major matrix by (1, 0, 0, 1) adds its first and last columns, so x is
    // m[0] + m[12], and y and z follow in the same way.
    EXPECT_NEAR(m[0] + m[12], expected.x(), 1e-4f);
    EXPECT_NEAR(m[1] + m[13], expected.y(), 1e-4f);
    EXPECT_NEAR(m[2] + m[14], expected.z(), 1e-4f);
}

TEST_F(Scene3DTest, LookAtModeOrbitsTheTargetAlongTheCurrentAngles) {
    Camera& camera = m_scene->getCamera();
    // A yaw of 90 degrees looks along -x. To see the target from 8 units away the camera must
    // stand on its +x side, at 5 + 8 = 13.
    camera.setRotation(Vec3(0, 90, 0));
    clear();
    m_scene->set3DModeLookAtMode(false, Vec3(5, 1, -2), 8);
    EXPECT_NEAR(camera.getPosition().x(), 13, 1e-4f);
    EXPECT_NEAR(camera.getPosition().y(), 1, 1e-4f);
    EXPECT_NEAR(camera.getPosition().z(), -2, 1e-4f);
    // The cube sits on the target itself, so it can appear in the centre only if the camera both
    // stands and looks as intended. Its near face is 7 units away, which costs 0.7 % to the fog
    // and stays within the tolerance.
    drawCubeAt(Vec3(5, 1, -2), *m_red);
    expectPixelNear(pixelAt(128, 128), {219, 30, 30, 255}, 3);
}

TEST_F(Scene3DTest, PickingReturnsThePointUnderTheWindowPosition) {
    // The throw is the expected path: returning normally reaches ADD_FAILURE. EXPECT_THROW would
    // not give access to the message.
    try {
        m_scene->get3DPosFrom2D(Int2(128, 128), nullptr);
        ADD_FAILURE() << "picking must be enabled first";
    } catch (EngineError const& error) {
        EXPECT_NE(error.getFullText().find(
                      "You must call enableGet3DPosFrom2D(true) before calling get3DPosFrom2D"),
                  std::string::npos);
    }

    // Enabled before the frame is drawn, since a pick uses the depth that the drawing leaves
    // behind.
    m_scene->enableGet3DPosFrom2D(true);
    clear();
    m_scene->set3DMode(false);
    drawCubeAt(Vec3(0, 0, -6), *m_red);
    Vec3 const onCube = m_scene->get3DPosFrom2D(Int2(128, 128), nullptr);
    EXPECT_NEAR(onCube.z(), -5.0f, 0.02f);
    EXPECT_NEAR(onCube.x(), 0.0f, 0.05f);
    EXPECT_NEAR(onCube.y(), 0.0f, 0.05f);
    // Picking leaves the scene in 2D mode.
    EXPECT_FALSE(m_scene->getShader()->isUsing());

    // Over the background the cleared depth un-projects onto the far plane.
    Vec3 const background = m_scene->get3DPosFrom2D(Int2(128, 20), nullptr);
    EXPECT_NEAR(background.z(), -1000.0f, 1.0f);
    // Window row 20 is 108 pixels above the centre, which at distance 1000 is about 1200 units up.
    // The loose bound mainly catches a flipped y. This second pick also runs after the first has
    // already left 3D mode.
    EXPECT_GT(background.y(), 100.0f);
}

TEST_F(Scene3DTest, WindowPositionsOfPointsAheadAndBehind) {
    struct Case {
        // The yaw turns the view from -z at 0 degrees to -x at 90, +z at 180 and +x at -90.
        float yaw;
        Vec3 point;
        bool ahead;
    };
    Case const cases[] = {
        {0, Vec3(0, 0, -10), true},    {0, Vec3(0, 0, 10), false},  {0, Vec3(3, 1, -10), true},
        {90, Vec3(-10, 0, 0), true},   {90, Vec3(10, 0, 0), false}, {180, Vec3(0, 0, 10), true},
        {180, Vec3(0, 0, -10), false}, {-90, Vec3(10, 0, 0), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " point " << c.point);
        m_scene->getCamera().setRotation(Vec3(0, c.yaw, 0));
        m_scene->set3DMode(false);
        Int2 const position = m_scene->get2DPosFrom3D(c.point);
        if (!c.ahead) {
            // A point behind the camera has no window position; this pair far outside the window
            // stands for that.
            EXPECT_EQ(position, Int2(-10000, -10000));
            continue;
        }
        // Straight ahead is the centre; the first case off the axis is right of it and above.
        if (c.point.x() == 3) {
            // The point (3, 1, -10) lands about 27 pixels right of the centre and 9 above it.
            // Window y counts downwards, so above means a smaller y.
            EXPECT_GT(position.x(), 128);
            EXPECT_LT(position.y(), 128);
        } else {
            EXPECT_NEAR(position.x(), 128, 1);
            EXPECT_NEAR(position.y(), 128, 1);
        }
    }
}

TEST_F(Scene3DTest, RenderToTextureCopiesTheSquareView) {
    GLuint texture = 0;
    // Creates just a name without storage. The width of 64 checked below must therefore come from
    // stopRenderToTexture.
    glGenTextures(1, &texture);
    m_scene->setMaxVisibleDistance(100);
    // Takes the place of clear and set3DMode here: the cube is drawn straight after it into a
    // square view of 64 pixels a side.
    m_scene->startRenderToTexture(0, false, 64);
    drawCubeAt(Vec3(0, 0, -6), *m_red);
    m_scene->stopRenderToTexture(texture);

    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // Must stop the test on failure: glGetTexImage writes the whole texture, and a larger one
    // would run past the end of the buffer below.
    ASSERT_EQ(width, 64);
    std::vector<unsigned char> pixels(64 * 64 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto texel = [&](int x, int y) {
        // Four bytes per texel in rows of 64, so texel (32, 32) starts at byte (32 * 64 + 32) * 4
        // = 8320.
        size_t const at = static_cast<size_t>((y * 64 + x) * 4);
        return Pixel{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    };
    // Fog reaching its end at 100 units would take 5 % here and leave about 209. Expecting 219
    // means the shorter visible distance must not shorten the fog.
    expectPixelNear(texel(32, 32), {219, 30, 30, 255}, 3);
    // Compared whole, alpha included, unlike expectPixelNear: the untouched part of the texture
    // has to be transparent and not opaque black.
    EXPECT_EQ(texel(1, 1), (Pixel{0, 0, 0, 0}));
    glDeleteTextures(1, &texture);
}

TEST_F(Scene3DTest, DisplayListsReplayWhatTheyRecorded) {
    clear();
    m_scene->set3DMode(false);
    // The placement is set before the recording begins, so it is not itself part of what is
    // recorded between the begin and end calls.
    m_scene->setPosition(Vec3(0, 0, -6));
    unsigned const list = m_scene->createAndBeginDrawList();
    unsigned const names[6] = {textureOf(*m_red), textureOf(*m_red), textureOf(*m_red),
                               textureOf(*m_red), textureOf(*m_red), textureOf(*m_red)};
    m_scene->drawCube(Vec3(2, 2, 2), names, Vec3(1, 1, 1), false);
    m_scene->endDrawList();
    EXPECT_TRUE(glIsList(list));

    // Wipes anything that recording may have put on the screen, so the red pixel below can come
    // from the replay alone.
    clear();
    expectPixelNear(pixelAt(128, 128), {0, 0, 0, 255}, 0);
    m_scene->callDrawList(list);
    expectPixelNear(pixelAt(128, 128), {219, 30, 30, 255}, 3);
    m_scene->removeDrawList(list);
    EXPECT_FALSE(glIsList(list));
}

TEST_F(Scene3DTest, ABoundTextureHandsTheShaderItsRegisteredNumber) {
    Shader& shader = *m_scene->getShader();
    m_scene->set3DMode(false);
    GLint const location = glGetUniformLocation(shader.getProgram(), "userDefinedTextureId");
    m_scene->setUserDefinedTextureId("marble.png", 9);
    // The number was registered under the bare file name and is asked for by a longer path, so the
    // folders must not count in the lookup.
    m_scene->useUserDefinedTextureIdIfAvailable("data/walls/marble.png");
    EXPECT_EQ(shader.getCurrentlySelectedUserDefinedTextureId(), 9);
    // GL gives -1 when the linked program has no active uniform of that name, for example because
    // the linker dropped it. Then the shader's own record is all there is to check.
    if (location != -1) {
        GLint sent = 0;
        glGetUniformiv(shader.getProgram(), location, &sent);
        EXPECT_EQ(sent, 9);
    }
    m_scene->useUserDefinedTextureIdIfAvailable("other.png");
    // A name without a registered number must select 0, or the 9 of the previous texture would
    // stay in force.
    EXPECT_EQ(shader.getCurrentlySelectedUserDefinedTextureId(), 0);

    // Out of 3D the new number waits for the next start of the program.
    window().set2DMode();
    m_scene->useUserDefinedTextureIdIfAvailable("marble.png");
    EXPECT_EQ(shader.getCurrentlySelectedUserDefinedTextureId(), 9);
    EXPECT_FALSE(shader.isUsing());
}

TEST_F(Scene3DTest, ACubeDrawnInsideShowsEachFaceFromWithin) {
    FaceTextures const faces;
    Colour const* colours = FaceTextures::COLOURS;
    unsigned const* names = faces.names;
    struct Case {
        float pitch, yaw;
        int face;
    };
    // Inside, each face lies on the opposite side: looking down shows the top's texture and
    // looking ahead (-z) shows the front's.
    Case const cases[] = {{-90, 0, 0}, {90, 0, 1}, {0, 0, 2}, {0, 180, 3}, {0, -90, 4}, {0, 90, 5}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.face);
        // The camera turns about the centre of a cube of side 10, so in each case the wall looked
        // at is 5 units away and fills the centre pixel.
        m_scene->getCamera().setRotation(Vec3(c.pitch, c.yaw, 0));
        clear();
        m_scene->set3DMode(false);
        m_scene->setPosition(Vec3(0, 0, 0));
        m_scene->drawCube(Vec3(10, 10, 10), names, Vec3(1, 1, 1), true);
        Colour const& expected = colours[c.face];
        // Fog takes half a percent at 5 units, turning 255 into about 254, which the tolerance of
        // 2 covers.
        expectPixelNear(pixelAt(128, 128), {expected.r(), expected.g(), expected.b(), 255}, 2);
    }
}

TEST_F(Scene3DTest, CubeFacesOutOfSightAreNotDrawn) {
    m_scene->set3DMode(false);
    struct Case {
        Vec3 position;
        bool drawn;
    };
    // The camera looks down -z; face 2 (front) of a unit box at each position.
    Case const cases[] = {
        {Vec3(0.3f, 0, -10), true}, // ahead
        {Vec3(0.3f, 0, 20), false}, // every corner far behind
        {Vec3(100, 0, -1), false},  // beside the view, not behind
        {Vec3(0, 0, 3), false},     // close behind: beside the view, not behind it
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position);
        // The count runs on through the frame, so each case compares against the value before it.
        // A drawn face adds two triangles, a rejected one adds nothing.
        int const before = m_scene->getNbTrianglesDrawn();
        EXPECT_EQ(
            m_scene->drawCubeFace(Vec3(1, 1, 1), textureOf(*m_red), Vec3(1, 1, 1), 2, c.position, false),
            c.drawn);
        EXPECT_EQ(m_scene->getNbTrianglesDrawn(), before + (c.drawn ? 2 : 0));
    }
    // A face spanning from beside the view to behind the camera may cross it.
    int const before = m_scene->getNbTrianglesDrawn();
    // The box runs from z = -20 to 20 with its face at x = 29.5 or beyond. At z = -20 the view
    // reaches 20 * tan 55°, about 28.6, so the front corners are beside it and the others behind.
    // No single side rules out all the corners, so the face has to be drawn.
    EXPECT_TRUE(
        m_scene->drawCubeFace(Vec3(1, 1, 40), textureOf(*m_red), Vec3(1, 1, 1), 4, Vec3(30, 0, 0), false));
    EXPECT_EQ(m_scene->getNbTrianglesDrawn(), before + 2);
    // Faces are numbered 0 to 5. The box is plainly in view here, so it is the number 6 that makes
    // the call return false.
    EXPECT_FALSE(
        m_scene->drawCubeFace(Vec3(1, 1, 1), textureOf(*m_red), Vec3(1, 1, 1), 6, Vec3(0, 0, -5), false));
}

TEST_F(Scene3DTest, TrianglesCountOnlyWholeTriangles) {
    m_scene->set3DMode(false);
    std::vector<Vec3> points;
    // Seven points make two triangles and leave one over, which must not be counted. They all lie
    // on one line, as the test is about counting and not about pixels.
    for (int i = 0; i < 7; ++i) {
        points.push_back(Vec3(static_cast<float>(i), 0, -5));
    }
    // A texture of -1 draws without texturing. The check after the count shows that texturing is
    // switched on again afterwards.
    m_scene->drawTriangles(points, -1, 1.0f);
    EXPECT_EQ(m_scene->getNbTrianglesDrawn(), 2);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // An empty list is allowed: it adds no triangles and raises no GL error.
    m_scene->drawTriangles({}, static_cast<int>(textureOf(*m_red)), 1.0f);
    EXPECT_EQ(m_scene->getNbTrianglesDrawn(), 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    m_scene->set3DMode(false);
    EXPECT_EQ(m_scene->getNbTrianglesDrawn(), 0);
}

TEST_F(Scene3DTest, CylindersTakeTwiceTheRadiusTheyAreGiven) {
    clear();
    m_scene->set3DMode(false);
    // Along +x through (-5, 0, -20) to (5, 0, -20): turn the z axis of the cylinder onto x.
    m_scene->setPosition(Vec3(-5, 0, -20));
    m_scene->rotatePosition(0, 90, 0);
    // setWireframeMode(false) switches culling on, so the glDisable below has to come after it.
    // Without culling, the test does not depend on which way the cylinder's surface faces.
    m_scene->setWireframeMode(false);
    glDisable(GL_CULL_FACE);
    // A given radius of 1 has to appear as 2. The heights 1.7 and 2.4 checked below lie on either
    // side of that, and 1.7 would be background if the radius were taken as it is.
    m_scene->drawCylinder(textureOf(*m_white), 1.0f, 10.0f, 32, 1);
    m_scene->setPosition(Vec3(0, 0, 0));
    Int2 const inside = m_scene->get2DPosFrom3D(Vec3(0, 1.7f, -20));
    Int2 const outside = m_scene->get2DPosFrom3D(Vec3(0, 2.4f, -20));
    EXPECT_GT(pixelAt(inside.x(), inside.y())[0], 0);
    expectPixelNear(pixelAt(outside.x(), outside.y()), {0, 0, 0, 255}, 0);
}

TEST_F(Scene3DTest, WireframeAndOppositeFacesSetTheGLState) {
    m_scene->setWireframeMode(true);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // GL returns two values for the polygon mode, front and back, so the array needs room for
    // both.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);
    m_scene->setWireframeMode(false);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint culled = 0;
    // To show the opposite faces, the front ones are culled; switching back culls the back faces
    // again.
    m_scene->setRenderOppositeFace(true);
    glGetIntegerv(GL_CULL_FACE_MODE, &culled);
    EXPECT_EQ(culled, GL_FRONT);
    m_scene->setRenderOppositeFace(false);
    glGetIntegerv(GL_CULL_FACE_MODE, &culled);
    EXPECT_EQ(culled, GL_BACK);
}

TEST(Scene3DDeathTest, DisabledOperationsEndTheProcess) {
    // In this style the child process runs the test program afresh instead of continuing from a
    // fork, so it does not inherit the GL connection of the parent. That is why the statement
    // below opens the window itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            window();
            Scene3D scene;
            scene.getAll3DPosFrom2D(Int2(1, 1));
        },
        testing::ExitedWithCode(1), "");
}

} // namespace

namespace {

// What GL's feedback mode reports for each polygon vertex: window position and texture
// coordinates, in drawing order.
struct FeedbackVertex {
    // Window x and y, z turned back into drawing units, and the first two texture coordinates.
    float x, y, z, s, t;
};
using Polygon = std::vector<FeedbackVertex>;

// Unit-for-pixel orthographic view, no culling, no shader: what the shapes emit is what comes back.
template <typename Draw> std::vector<Polygon> feedbackOf(Scene3D& scene, Draw draw) {
    // The shader program would replace the fixed-function transformation that the projection below
    // sets up.
    scene.getShader()->stopUsing();
    // Culled polygons never reach the feedback buffer, so shapes facing away would otherwise be
    // missing.
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, SIZE, 0, SIZE, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, SIZE, SIZE);
    // A quad takes 2 + 4 * 11 = 46 values, so there is room for 89 of them. If a shape needs more,
    // GL reports a negative count, the loop below does not run and the result is empty.
    std::vector<GLfloat> buffer(4096);
    // GL wants the buffer to be set before feedback mode is entered.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Going back to render mode is what yields the number of values written, and it also lets
    // later tests draw to the screen again.
    GLint const used = glRenderMode(GL_RENDER);
    std::vector<Polygon> polygons;
    for (GLint i = 0; i < used;) {
        GLint const token = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
        // The loop knows just the layout of a polygon: token, vertex count, vertices. It cannot
        // step over anything else, so it stops there with a failure.
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        int const count = static_cast<int>(buffer[static_cast<size_t>(i++)]);
        Polygon polygon;
        // Each vertex is 11 floats: x, y, z, four of colour and four of texture coordinates. That
        // puts s and t at 7 and 8. A window z of 0.55 becomes -(110 - 100) = -10.
        for (int v = 0; v < count; ++v, i += 11) {
            GLfloat const* f = &buffer[static_cast<size_t>(i)];
            // Window z runs 0..1 over the -100..100 depth range; report it as the drawn z.
            polygon.push_back({f[0], f[1], -(f[2] * 200.0f - 100.0f), f[7], f[8]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// The driver may split a quad into triangles, so corners are found by where they land.
void expectVertex(std::vector<Polygon> const& polygons, float x, float y, float s, float t) {
    // A corner shared by two triangles is found twice, and its texture coordinates are checked
    // both times. Finding none is a failure as well.
    int found = 0;
    for (Polygon const& polygon : polygons) {
        for (FeedbackVertex const& v : polygon) {
            if (std::fabs(v.x - x) < 1e-3f && std::fabs(v.y - y) < 1e-3f) {
                ++found;
                EXPECT_NEAR(v.s, s, 1e-5f) << "at " << x << " " << y;
                EXPECT_NEAR(v.t, t, 1e-5f) << "at " << x << " " << y;
            }
        }
    }
    EXPECT_GT(found, 0) << "no vertex at " << x << " " << y;
}

size_t vertexCount(std::vector<Polygon> const& polygons) {
    size_t count = 0;
    for (Polygon const& polygon : polygons) {
        count += polygon.size();
    }
    return count;
}

TEST_F(Scene3DTest, FlatShapesEmitTheirCornersAndTextureCoordinates) {
    BoundingBoxes::AdvancedBox box;
    box.calculate(Int2(40, 30), Int2(60, 20), Int2(0, 0), 0.0f, 0, 0);
    // The corners are taken from the box itself, so the test compares drawShape calls with the
    // box's own geometry and repeats none of its arithmetic.
    BoundingBoxes::Point const lb = box.getLeftBottomPoint(), rb = box.getRightBottomPoint();
    BoundingBoxes::Point const rt = box.getRightTopPoint(), lt = box.getLeftTopPoint();
    unsigned const texture = textureOf(*m_red);

    struct Case {
        bool flipX, flipY;
        // Texture coordinates expected at the left bottom corner. The other three follow by taking
        // 1 - s across and 1 - t upwards; a flip in x or y swaps the matching coordinate.
        float lbS, lbT;
    };
    for (Case const& c : {Case{false, false, 0, 1}, Case{true, false, 1, 1}, Case{false, true, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.flipX << c.flipY);
        auto const polygons =
            feedbackOf(*m_scene, [&] { m_scene->drawFaceWithIntPos(texture, box, c.flipX, c.flipY); });
        // Stops here on an empty result, which would otherwise repeat as a failure for every
        // corner.
        ASSERT_FALSE(polygons.empty());
        expectVertex(polygons, lb.x(), lb.y(), c.lbS, c.lbT);
        expectVertex(polygons, rb.x(), rb.y(), 1 - c.lbS, c.lbT);
        expectVertex(polygons, rt.x(), rt.y(), 1 - c.lbS, 1 - c.lbT);
        expectVertex(polygons, lt.x(), lt.y(), c.lbS, 1 - c.lbT);
    }

    // Five faces (as quads or as two triangles each), none of them at the back (z = -depth).
    auto const extruded = feedbackOf(
        *m_scene, [&] { m_scene->drawCube5FacesWithIntPos(texture, texture, texture, box, 5, true); });
    EXPECT_TRUE(extruded.size() == 5u || extruded.size() == 10u) << extruded.size();
    // Five quads have 5 * 4 = 20 vertices; split into ten triangles they have 10 * 3 = 30.
    EXPECT_EQ(vertexCount(extruded), extruded.size() == 5u ? 20u : 30u);
    for (Polygon const& face : extruded) {
        // The extrusion is 5 deep, so a back face would have all its vertices at z = -5. Side
        // faces have some there too, which is why all of them must match.
        bool const allAtBack =
            std::all_of(face.begin(), face.end(), [](auto const& v) { return v.z < -4.9f; });
        EXPECT_FALSE(allAtBack);
    }
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    Vec3 const corners[4] = {Vec3(10, 10, 0), Vec3(50, 10, 0), Vec3(50, 40, 0), Vec3(10, 40, 0)};
    auto const quad = feedbackOf(*m_scene, [&] {
        m_scene->drawQuad(CoreUtils::BasicVector<2, float>(0, 0), corners, texture,
                          CoreUtils::BasicVector<2, float>(3, 2));
    });
    // The first corner gets the full repeat of (3, 2) and the opposite, third corner gets (0, 0),
    // so the coordinates run down from the first corner.
    expectVertex(quad, 10, 10, 3, 2);
    expectVertex(quad, 50, 10, 3, 0);
    expectVertex(quad, 50, 40, 0, 0);
    expectVertex(quad, 10, 40, 0, 2);

    // A plane turned a quarter about x lies in the window's plane: its corner (-x, 0, -z) shows at
    // (-x, +z).
    auto const plane = feedbackOf(*m_scene, [&] {
        // Moves the origin to the middle of the window. The plane of 40 by 20 then covers x from
        // 108 to 148 and y from 118 to 138.
        glTranslatef(128, 128, 0);
        m_scene->drawPlane(CoreUtils::BasicVector<2, float>(40, 20), static_cast<int>(texture),
                           CoreUtils::BasicVector<2, float>(2, 4), Vec3(90, 0, 0), false);
    });
    expectVertex(plane, 108, 138, 2, 4);
    expectVertex(plane, 108, 118, 2, 0);
    expectVertex(plane, 148, 118, 0, 0);
    expectVertex(plane, 148, 138, 0, 4);
}

} // namespace

namespace {

TEST(Scene3DWithoutShaders, AShaderThatDoesNotBuildLeavesTheSceneDrawing) {
    // Opened before the folder changes, so the engine window starts from the normal working
    // directory even if this test runs first.
    window();
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("render3d-noshader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "shaders");
    // The vertex shader is the real one, so the fragment shader is the part that fails to build.
    std::filesystem::copy_file(previous / "shaders" / "vertexshader.glsl",
                               folder / "shaders" / "vertexshader.glsl");
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the scene reads it.
    std::ofstream(folder / "shaders" / "fragmentshader.glsl") << "#version 130\nvoid main() { broken }\n";
    // The scene takes its shaders from the folder named shaders below the current directory, so
    // changing directory is enough to swap them.
    std::filesystem::current_path(folder);

    testing::internal::CaptureStdout();
    auto scene = std::make_unique<Scene3D>();
    std::string const log = testing::internal::GetCapturedStdout();
    // Changes back before the folder is deleted and before anything is checked, so tests that
    // follow find the real shaders again.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    EXPECT_NE(log.find("Fragment shader: "), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING: Shaders not supported.\n"), std::string::npos) << log;
    EXPECT_FALSE(scene->getShader()->areShadersSupported());

    // The fixed-function pipeline draws the same cube, unfogged and unlit.
    Texture red(Colour(220, 30, 30, 255), false);
    unsigned const name = red.getTextureReal()->getTextureId();
    unsigned const names[6] = {name, name, name, name, name, name};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->set3DMode(false);
    scene->setPosition(Vec3(0, 0, -6));
    scene->drawCube(Vec3(2, 2, 2), names, Vec3(1, 1, 1), false);
    // Starts at -1 so that the 0 compared below has to come from GL.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    // The full 220 is expected here, not the 219 of the shader tests, because no fog is applied.
    expectPixelNear(pixelAt(128, 128), {220, 30, 30, 255}, 2);
    scene.reset();
    window().set2DMode();
}

} // namespace

namespace {

using Image = std::vector<Pixel>;

// The whole back buffer, row by row from the top.
Image readWindow() {
    std::vector<unsigned char> rgba(static_cast<size_t>(SIZE) * SIZE * 4);
    GLWindow::read(0, 0, SIZE, SIZE, GL_RGBA, rgba.data());
    Image image;
    // GL delivers the bottom row first, so reading from row 255 down puts the top row first. Pixel
    // i of the image is then at column i % SIZE and row i / SIZE.
    for (int y = SIZE - 1; y >= 0; --y) {
        for (int x = 0; x < SIZE; ++x) {
            unsigned char const* p = &rgba[(static_cast<size_t>(y) * SIZE + x) * 4];
            image.push_back({p[0], p[1], p[2], p[3]});
        }
    }
    return image;
}

TEST_F(Scene3DTest, ABoxDrawnAfterAVertexBufferLooksAsDrawnAlone) {
    // Every face its own colour, so a box shown inside out (its far faces) looks different.
    FaceTextures const faces;
    // A white quad, counter-clockwise towards the camera, at the window's left edge; the box
    // stands turned to the right of it, showing its front, top and left faces.
    Meshes3D::BasicVertex quad[4];
    float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int v = 0; v < 4; ++v) {
        quad[v].position = float3(corners[v][0], corners[v][1], 0.0f);
        quad[v].normal = float3(0.0f, 0.0f, 1.0f);
        // All four corners use the middle of the texture, so the quad takes one even colour from
        // the white texture.
        quad[v].texCoord[0] = 0.5f;
        quad[v].texCoord[1] = 0.5f;
        quad[v].color = float4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    ImprovedVBO buffer(4, quad, true);
    // Draws one frame with either shape or both. The buffer goes first, so any state it leaves
    // behind would show in the box that follows.
    auto frame = [&](bool withBuffer, bool withBox) {
        clear();
        m_scene->set3DMode(false);
        if (withBuffer) {
            m_scene->setPosition(Vec3(-5, 0, -8));
            m_white->setAsCurrentTexture();
            buffer.draw();
        }
        if (withBox) {
            m_scene->setPosition(Vec3(1, 0, -6));
            m_scene->rotatePosition(25, 35, 0);
            m_scene->drawCube(Vec3(2, 2, 2), faces.names, Vec3(1, 1, 1), false);
        }
        return readWindow();
    };
    // The box alone is drawn before the buffer has been used at all, so this reference picture
    // cannot be affected by it.
    Image const box = frame(false, true);
    Image const quadOnly = frame(true, false);
    Image const both = frame(true, true);
    Pixel const background{0, 0, 0, 255};
    int boxPixels = 0;
    int quadPixels = 0;
    int wrong = 0;
    for (size_t i = 0; i < box.size(); ++i) {
        // The comparison works pixel by pixel from the two single pictures, which is possible just
        // where at most one of them has drawn something.
        ASSERT_TRUE(box[i] == background || quadOnly[i] == background) << "the two shapes overlap";
        boxPixels += box[i] != background ? 1 : 0;
        quadPixels += quadOnly[i] != background ? 1 : 0;
        Pixel const& expected = quadOnly[i] != background ? quadOnly[i] : box[i];
        // The count goes up for each wrong pixel, but just the first five are reported, to keep
        // the log readable.
        if (both[i] != expected && wrong++ < 5) {
            ADD_FAILURE() << "pixel " << i % SIZE << "," << i / SIZE << " is " << both[i][0] << " "
                          << both[i][1] << " " << both[i][2] << ", drawn alone " << expected[0] << " "
                          << expected[1] << " " << expected[2];
        }
    }
    EXPECT_EQ(wrong, 0);
    // The minimum sizes keep the test from passing on frames in which a shape is missing.
    EXPECT_GT(boxPixels, 1000);
    EXPECT_GT(quadPixels, 100);
}

// The brightest green of the frame, and whether anything drawn has red or blue in it.
struct GreenCheck {
    Pixel brightest{0, 0, 0, 0};
    // Set when red or blue exceeds 3 in any pixel, a margin for rounding.
    bool tinted = false;
};

GreenCheck greenOf(Image const& image) {
    GreenCheck check;
    for (Pixel const& p : image) {
        // Judged by green alone. Picking the brightest pixel saves the test from having to know
        // where each thin line falls.
        if (p[1] > check.brightest[1]) {
            check.brightest = p;
        }
        check.tinted = check.tinted || p[0] > 3 || p[2] > 3;
    }
    return check;
}

TEST_F(Scene3DTest, UntexturedDrawingKeepsItsColourWithATextureBound) {
    struct Case {
        char const* name;
        Vec3 at;
        std::function<void(Scene3D&)> draw;
    };
    std::vector<Vec3> const triangle = {Vec3(-2, -2, -5), Vec3(2, -2, -5), Vec3(0, 2, -5)};
    // The segment's height of 0.03 at 5 units is about half a pixel, so it runs through the middle
    // of a pixel row and not along the edge between two. The last two cases pass no texture, as a
    // null list and as 0, and must come out as coloured lines.
    Case const cases[] = {
        {"segment", Vec3(0, 0, 0),
         [](Scene3D& s) { s.draw3DSegment(Vec3(-1, 0.03f, -5), Vec3(1, 0.03f, -5)); }},
        {"triangles", Vec3(0, 0, 0), [&](Scene3D& s) { s.drawTriangles(triangle, -1, 1.0f); }},
        {"triangles started by hand", Vec3(0, 0, 0),
         [&](Scene3D& s) {
             s.startDrawingTriangles(-1);
             s.drawTriangles_requireStartDrawing(triangle, 1.0f);
             s.stopDrawingTriangles();
         }},
        {"wireframe box", Vec3(0, 0, -5),
         [](Scene3D& s) { s.drawCube(Vec3(2, 2, 2), nullptr, Vec3(1, 1, 1), false); }},
        {"wireframe face", Vec3(0, 0, 0),
         [](Scene3D& s) { s.drawCubeFace(Vec3(2, 2, 2), 0, Vec3(1, 1, 1), 2, Vec3(0, 0, -5), false); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        m_scene->set3DMode(false);
        m_scene->setPosition(c.at);
        // The red texture is bound on purpose. If it were applied, the green would shrink to about
        // 30 of 255 and fail the brightness check; if it replaced the colour, red would show up as
        // a tint.
        m_red->setAsCurrentTexture();
        glColor3ub(0, 255, 0);
        c.draw(*m_scene);
        // The current colour is GL state that outlasts the call, so white is restored before the
        // checks and the next case.
        glColor3ub(255, 255, 255);
        GreenCheck const check = greenOf(readWindow());
        // Fog from 0 to 1000 takes half a percent off at 5 units.
        expectPixelNear(check.brightest, {0, 254, 0, 255}, 3);
        EXPECT_FALSE(check.tinted);
        // The caller's texture is bound again afterwards, as it was.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), textureOf(*m_red));
    }
}

} // namespace

namespace {

TEST_F(Scene3DTest, TheCameraKeepsItsProjectionUnlessToldAndRefusesImpossibleOnes) {
    Camera& camera = m_scene->getCamera();
    EXPECT_EQ(camera.getFieldOfView(), 110.0f);
    EXPECT_EQ(camera.getMinViewDistance(), 1.0f);
    EXPECT_EQ(camera.getMaxViewDistance(), 1000.0f);
    camera.setFieldOfView(60.0f);
    camera.setViewDistances(0.5f, 50.0f);
    camera.setMaxViewDistance(80.0f);
    // The single setters each change one plane and must keep the other: after 0.5 and 50, then a
    // far plane of 80 and a near plane of 2, the pair is 2 and 80.
    camera.setMinViewDistance(2.0f);
    EXPECT_EQ(camera.getFieldOfView(), 60.0f);
    EXPECT_EQ(camera.getMinViewDistance(), 2.0f);
    EXPECT_EQ(camera.getMaxViewDistance(), 80.0f);

    testing::internal::CaptureStdout();
    // The angle has to lie strictly between 0 and 180 degrees; both ends, a negative angle and a
    // non-number are refused.
    for (float fov : {0.0f, 180.0f, -30.0f, NAN}) {
        camera.setFieldOfView(fov);
    }
    // The near plane must be above 0 and below the far plane, and both finite. Against the kept
    // pair of 2 and 80, a near plane of 90 and a far plane of 1 would cross over.
    camera.setViewDistances(0.0f, 10.0f);
    camera.setViewDistances(5.0f, 5.0f);
    camera.setMinViewDistance(90.0f);
    camera.setMaxViewDistance(1.0f);
    camera.setMaxViewDistance(INFINITY);
    camera.setMinViewDistance(NAN);
    std::string const log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(camera.getFieldOfView(), 60.0f);
    EXPECT_EQ(camera.getMinViewDistance(), 2.0f);
    EXPECT_EQ(camera.getMaxViewDistance(), 80.0f);
    size_t warnings = 0;
    for (size_t at = log.find("WARNING: camera "); at != std::string::npos;
         at = log.find("WARNING: camera ", at + 1)) {
        ++warnings;
    }
    // Four refused angles and six refused distances give one warning each.
    EXPECT_EQ(warnings, 10u) << log;
}

TEST_F(Scene3DTest, PickingFollowsTheFieldOfViewAndThePlanes) {
    Camera& camera = m_scene->getCamera();
    camera.setFieldOfView(60.0f);
    camera.setViewDistances(0.5f, 50.0f);
    m_scene->enableGet3DPosFrom2D(true);
    clear();
    m_scene->set3DMode(false);
    // A cube from x = 1 to 3, its face at z = -5: x = 2 is 2 / (5 tan 30°) of the half width
    // right of the centre; at 110 degrees that pixel would look past the cube.
    drawCubeAt(Vec3(2, 0, -6), *m_red);
    // 2 / (5 * tan 30°) * 128 is about 88.7, so x becomes 216 after truncation.
    int const x = static_cast<int>(128 + 2 / (5 * std::tan(30 * M_PI / 180)) * 128);
    expectPixelNear(pixelAt(x, 128), {219, 30, 30, 255}, 3);
    Vec3 const onCube = m_scene->get3DPosFrom2D(Int2(x, 128), nullptr);
    EXPECT_NEAR(onCube.x(), 2.0f, 0.05f);
    EXPECT_NEAR(onCube.z(), -5.0f, 0.02f);
    // The cleared depth lies on the new far plane.
    EXPECT_NEAR(m_scene->get3DPosFrom2D(Int2(128, 20), nullptr).z(), -50.0f, 0.1f);

    // Planes past the face, or a near plane behind it, leave nothing of the cube.
    for (auto [nearPlane, farPlane] : {std::pair{0.5f, 4.0f}, {7.5f, 100.0f}}) {
        // A far plane at 4 ends before the face at z = -5, and a near plane at 7.5 starts behind
        // the back face at z = -7, so either way the whole cube is clipped.
        camera.setViewDistances(nearPlane, farPlane);
        clear();
        m_scene->set3DMode(false);
        drawCubeAt(Vec3(2, 0, -6), *m_red);
        expectPixelNear(pixelAt(x, 128), {0, 0, 0, 255}, 0);
    }
}

TEST_F(Scene3DTest, FogStaysAtItsWorldDistancesWhateverTheProjection) {
    m_scene->setFogColor(Colour(0, 255, 0, 255));
    m_scene->setFogMinDistance(2);
    m_scene->setFogMaxDistance(40);
    auto const fogged = [&] {
        clear();
        m_scene->set3DMode(false);
        drawCubeAt(Vec3(0, 0, -21), *m_red);
        m_scene->setPosition(Vec3(0, 0, 0));
        // The point on the near face is looked up again in each frame, so the test reads the same
        // spot of the cube under both projections.
        Int2 const at = m_scene->get2DPosFrom3D(Vec3(0, 0, -20));
        return pixelAt(at.x(), at.y());
    };
    Pixel const withDefaults = fogged();
    // 20 units away: (40 - 20) / 38 of the cube's red is left.
    EXPECT_NEAR(withDefaults[0], 219 * 20 / 38.0, 4);
    // The new angle and planes change the depth values stored for the same point. The colour must
    // stay the same, so the fog has to follow the distance in the world and not the stored depth.
    m_scene->getCamera().setFieldOfView(40.0f);
    m_scene->getCamera().setViewDistances(0.1f, 100.0f);
    expectPixelNear(fogged(), withDefaults, 2);
}

} // namespace
