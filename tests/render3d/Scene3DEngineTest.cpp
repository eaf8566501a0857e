// The 3D scene inside a running engine whose 400 x 240 window shows a 640 x 480 virtual screen
// (two points a pixel, bars left and right): lights, fog, texture sampling, picking in virtual
// points, rays and culling, all checked on the pixels drawn or the values read back.

#include "AppSetup.h"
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

#include "BasicQuad.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Vec3 = CoreUtils::BasicVector<3, float>;
using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;
using RGB = std::array<int, 3>;

Int2 const WINDOW(400, 240);
Int2 const VIRTUAL(640, 480);

class Scene3DEngine : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char const* source = std::getenv("PIPSPIRE_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        s_source = source;
        s_previous = fs::current_path();
        s_folder = fs::temp_directory_path() / ("pipspire-scene3d-engine-" + std::to_string(::getpid()));
        fs::create_directories(s_folder);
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
        if (s_engine != nullptr) {
            s_engine->deinitLowLevel();
            delete s_engine;
            s_engine = nullptr;
        }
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
        glReadBuffer(GL_BACK);
        glReadPixels(x, WINDOW.y() - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    static RGB centre() { return pixel(WINDOW.x() / 2, WINDOW.y() / 2); }

    // A square facing the camera (normal +z) at depth z, white, texture coordinates 0..tex.
    static void facingSquare(float z, float half, float tex = 1.0f) {
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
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

    static inline Engine* s_engine = nullptr;
    static inline fs::path s_source;
    static inline fs::path s_folder;
    static inline fs::path s_previous;
};

// ---------------------------------------------------------------------------------------------
// Lights

std::string readText(fs::path const& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program as it was, reading the fixed-function light state, for comparing looks.
GLuint fixedFunctionLightsProgram(fs::path const& source) {
    std::string const vertex = readText(source / "shaders/vertexshader.glsl");
    std::string const fragment =
        readText(source / "tests/render3d/fragmentshader_fixed_function_lights.glsl");
    auto compile = [](GLenum type, std::string const& text) {
        GLuint const shader = glCreateShader(type);
        char const* data = text.c_str();
        glShaderSource(shader, 1, &data, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint const program = glCreateProgram();
    GLuint const v = compile(GL_VERTEX_SHADER, vertex);
    GLuint const f = compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

std::vector<RGB> grid(RGB (*read)(int, int)) {
    std::vector<RGB> values;
    for (int y = 40; y < 240; y += 40) {
        for (int x = 120; x < 300; x += 30) {
            values.push_back(read(x, y));
        }
    }
    return values;
}

TEST_F(Scene3DEngine, DescribedPointLightsKeepTheLookOfTheFixedFunctionProgram) {
    struct Light {
        Vec3 position;
        float intensity;
    };
    struct Case {
        char const* name;
        std::vector<Light> lights;
    } const cases[] = {
        {"one light, intensity 3", {{Vec3(1, 2, 0), 3.0f}}},
        {"intensity 0: no attenuation", {{Vec3(-1, 1, -1), 0.0f}}},
        {"two lights", {{Vec3(2, 0, -2), 1.0f}, {Vec3(-2, -1, 0), 5.0f}}},
    };
    Texture white(Colour(255, 255, 255, 255), false);
    GLuint const before = fixedFunctionLightsProgram(s_source);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.lights.size(); ++i) {
            scene().configureLight(static_cast<int>(i), true, c.lights[i].position, c.lights[i].intensity);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene().set3DMode(true);
        white.setAsCurrentTexture();
        facingSquare(-4.0f, 4.0f);
        std::vector<RGB> const now = grid(&Scene3DEngine::pixel);

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene().set3DMode(true);
        glUseProgram(before);
        float camera[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, camera);
        glUniformMatrix4fv(glGetUniformLocation(before, "cameraMatrix"), 1, GL_FALSE, camera);
        glUniform1f(glGetUniformLocation(before, "fogStart"), 0.0f);
        glUniform1f(glGetUniformLocation(before, "fogEnd"), 1000.0f);
        glUniform4f(glGetUniformLocation(before, "fogColor"), 0, 1, 0, 1);
        glUniform1i(glGetUniformLocation(before, "usesLight"), 1);
        glUniform1i(glGetUniformLocation(before, "enabledLights"), (1 << c.lights.size()) - 1);
        white.setAsCurrentTexture();
        facingSquare(-4.0f, 4.0f);
        std::vector<RGB> const old = grid(&Scene3DEngine::pixel);
        AppSetup::instance()->set2DMode();

        int lit = 0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(now[i][k], old[i][k], 2) << "sample " << i << " channel " << k;
            }
            lit += now[i][0] > 70 ? 1 : 0;
        }
        EXPECT_GT(lit, 0) << "the lights must light something";
        for (std::size_t i = 0; i < c.lights.size(); ++i) {
            scene().configureLight(static_cast<int>(i), false, Vec3(0, 0, 0), 1.0f);
        }
    }
    glDeleteProgram(before);
}

TEST_F(Scene3DEngine, SunAmbientAndColouredPointLightsLightTheirOwnWay) {
    struct Case {
        char const* name;
        bool sun;
        Vec3 sunDirection;
        Vec3 sunColour;
        float ambientLevel;
        Vec3 ambientColour;
        bool point;
        Vec3 pointColour;
        float range;
        int lightCount;
        RGB expected;
        int tolerance;
    } const cases[] = {
        {"red sun straight at the face",
         true,
         Vec3(0, 0, -1),
         Vec3(1, 0, 0),
         0.0f,
         Vec3(1, 1, 1),
         false,
         {},
         0,
         1,
         {255, 0, 0},
         1},
        {"grazing sun leaves the ambient",
         true,
         Vec3(1, 0, 0),
         Vec3(1, 1, 1),
         0.4f,
         Vec3(1, 1, 1),
         false,
         {},
         0,
         1,
         {51, 51, 51},
         2},
        {"green ambient alone", false, {}, {}, 1.0f, Vec3(0, 1, 0), false, {}, 0, 0, {0, 128, 0}, 2},
        {"blue point light out of range",
         false,
         {},
         {},
         0.0f,
         Vec3(1, 1, 1),
         true,
         Vec3(0, 0, 1),
         1.5f,
         1,
         {0, 0, 0},
         1},
        {"blue point light in range",
         false,
         {},
         {},
         0.0f,
         Vec3(1, 1, 1),
         true,
         Vec3(0, 0, 1),
         50.0f,
         1,
         {0, 0, 255},
         1},
        {"blue point light at the edge of its range",
         false,
         {},
         {},
         0.0f,
         Vec3(1, 1, 1),
         true,
         Vec3(0, 0, 1),
         2.5f,
         1,
         {0, 0, 133},
         6},
    };
    Texture white(Colour(255, 255, 255, 255), false);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        scene().setDirectionalLight(c.sun, c.sunDirection, c.sunColour);
        scene().setAmbientLight(c.ambientLevel, c.ambientColour);
        // Two units in front of the face; intensity 0 keeps attenuation out, so only the range
        // and the colour decide, plus the light's own ambient part (a quarter of its colour).
        scene().configureLight(0, false, Vec3(0, 0, 0), 0.0f);
        scene().configurePointLight(0, c.point, Vec3(0, 0, -2), c.pointColour, c.range);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene().set3DMode(true);
        // The lights in use reach the program: directional ones lit per vertex, point lights per
        // pixel, in a program that has per-pixel code only when a point light is on.
        GLuint const program = scene().getShader()->getProgram();
        GLint directional = -1;
        glGetUniformiv(program, glGetUniformLocation(program, "directionalCount"), &directional);
        EXPECT_EQ(directional, c.sun ? 1 : 0);
        EXPECT_EQ(glGetUniformLocation(program, "lightRange") != -1, c.point);
        if (c.point) {
            GLint count = -1;
            glGetUniformiv(program, glGetUniformLocation(program, "lightCount"), &count);
            EXPECT_EQ(count, c.lightCount);
        }
        white.setAsCurrentTexture();
        facingSquare(-4.0f, 4.0f);
        RGB const p = centre();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], c.expected[k], c.tolerance) << "channel " << k;
        }
        // Without lighting the face keeps its own colour, whatever the lights.
        scene().set3DMode(false);
        white.setAsCurrentTexture();
        facingSquare(-3.9f, 4.0f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centre()[k], 255, 1) << "channel " << k;
        }
        AppSetup::instance()->set2DMode();
    }
}

// ---------------------------------------------------------------------------------------------
// Fog

TEST_F(Scene3DEngine, FogTurnsOffAndChangesWithItsDistances) {
    Texture white(Colour(255, 255, 255, 255), false);
    struct Step {
        char const* name;
        void (*apply)(Scene3D&);
        bool enabled;
        float min, max;
        RGB expected;
    } const steps[] = {
        {"as started: from 0 to 1000", [](Scene3D&) {}, true, 0, 1000, {254, 255, 254}},
        {"thick fog from 1 to 3", [](Scene3D& s) { s.adjustFog(1.0f, 3.0f); }, true, 1, 3, {0, 254, 0}},
        {"switched off keeps the distances",
         [](Scene3D& s) { s.setFogDisable(); },
         false,
         1,
         3,
         {255, 255, 255}},
        {"halfway at 5 of 0..10", [](Scene3D& s) { s.adjustFog(0.0f, 10.0f); }, true, 0, 10, {127, 255, 127}},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(scene());
        EXPECT_EQ(scene().isFogEnabled(), step.enabled);
        EXPECT_EQ(scene().getFogMinDistance(), step.min);
        EXPECT_EQ(scene().getFogMaxDistance(), step.max);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene().set3DMode(false);
        white.setAsCurrentTexture();
        facingSquare(-5.0f, 3.0f);
        RGB const p = centre();
        AppSetup::instance()->set2DMode();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], step.expected[k], 2) << "channel " << k;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Texture sampling

// Grey levels along the window row through the centre, over the square's width.
std::vector<int> centreRow() {
    std::vector<int> row;
    for (int x = 0; x < WINDOW.x(); ++x) {
        RGB const p = [&] {
            unsigned char rgba[4] = {0, 0, 0, 0};
            glReadPixels(x, WINDOW.y() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return RGB{rgba[0], rgba[1], rgba[2]};
        }();
        row.push_back(p[1]);
    }
    return row;
}

int transitions(std::vector<int> const& row) {
    int count = 0;
    for (std::size_t i = 1; i < row.size(); ++i) {
        count += (row[i] > 127) != (row[i - 1] > 127) ? 1 : 0;
    }
    return count;
}

bool onlyPure(std::vector<int> const& row) {
    for (int v : row) {
        if (v > 3 && v < 252) {
            return false;
        }
    }
    return true;
}

TEST_F(Scene3DEngine, EachTextureSamplesAsItsSamplingSays) {
    // Two columns of texels, black then white; fog is off so the texels show as they are.
    unsigned char const pixels[] = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    TextureReal texture(2, 2, pixels, true, false, false, true);
    scene().setFogDisable();
    struct Case {
        char const* name;
        TextureSampling sampling;
        float tex;
        int transitions;     // along the row, background included; -1: not checked
        float whiteFraction; // of the square's inner part; -1: not checked
        bool pure;           // only black and white
        bool grey;           // only mid greys
    } const cases[] = {
        {"nearest: sharp texels", TextureSampling{true, false, false}, 1.0f, 2, 0.5f, true, false},
        {"linear: blended between texels", TextureSampling{false, false, false}, 1.0f, 2, -1, false, false},
        {"repeat: the pair twice", TextureSampling{true, false, false}, 2.0f, 4, 0.5f, true, false},
        {"clamp: the edge texel stretched", TextureSampling{true, false, true}, 2.0f, 2, 0.75f, true, false},
        {"minified without mipmaps: aliased texels", TextureSampling{true, false, false}, 512.0f, -1, -1,
         true, false},
        {"minified with mipmaps: the average", TextureSampling{false, true, false}, 512.0f, -1, -1, false,
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        texture.setSampling(c.sampling);
        EXPECT_EQ(texture.getSampling(), c.sampling);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene().set3DMode(false);
        texture.setAsCurrentTexture();
        // 1.5 units at depth 4 spans window columns 122 to 278 of 400.
        facingSquare(-4.0f, 1.5f, c.tex);
        glReadBuffer(GL_BACK);
        std::vector<int> const row = centreRow();
        AppSetup::instance()->set2DMode();
        std::vector<int> const inner(row.begin() + 124, row.begin() + 276);
        if (c.transitions >= 0) {
            EXPECT_EQ(transitions(row), c.transitions);
        }
        if (c.whiteFraction >= 0) {
            int white = 0;
            for (int v : inner) {
                white += v > 127 ? 1 : 0;
            }
            EXPECT_NEAR(static_cast<float>(white) / inner.size(), c.whiteFraction, 0.03f);
        }
        EXPECT_EQ(onlyPure(inner), c.pure);
        if (c.grey) {
            for (int v : inner) {
                EXPECT_NEAR(v, 128, 20);
            }
        }
    }
}

TEST_F(Scene3DEngine, SharedTexturesOfOneFileWithTwoSamplingsAreTwoEntries) {
    std::size_t const entries = Texture::m_database.size();
    testing::internal::CaptureStdout();
    {
        Texture plain("white.png", nullptr, true);
        Texture sharp("white.png", nullptr, true, TextureSampling::pixelArt());
        Texture sharpAgain("white.png", nullptr, true, TextureSampling::pixelArt());
        EXPECT_EQ(Texture::m_database.size(), entries + 2);
        EXPECT_NE(plain.getTextureReal(), sharp.getTextureReal());
        EXPECT_EQ(sharp.getTextureReal(), sharpAgain.getTextureReal());
        EXPECT_EQ(Texture::m_database.count("white.png"), 1u) << "the default sampling keeps the plain key";
        EXPECT_EQ(Texture::m_database.count("white.png/ SAMPLING: nearest,no mipmaps,repeat"), 1u);
        EXPECT_EQ(plain.getTextureReal()->getSampling(), TextureSampling());

        struct Expect {
            Texture const* texture;
            GLint minFilter, magFilter, wrap;
        } const expects[] = {{&plain, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
                             {&sharp, GL_NEAREST, GL_NEAREST, GL_REPEAT}};
        for (Expect const& e : expects) {
            glBindTexture(GL_TEXTURE_2D, e.texture->getTextureReal()->getTextureId());
            GLint value = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
            EXPECT_EQ(value, e.minFilter);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
            EXPECT_EQ(value, e.magFilter);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
            EXPECT_EQ(value, e.wrap);
        }
        Material blocky("white.png", true, TextureSampling::pixelArt());
        EXPECT_EQ(Texture::m_database.size(), entries + 3) << "the shadowed copy is sampled the same way";
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Texture::m_database.size(), entries);
}

// ---------------------------------------------------------------------------------------------
// Picking in virtual points

// A plane tilted both ways, in front of the camera: z = -6 - 0.3 x - 0.2 y.
float planeError(Vec3 const& p) {
    return std::fabs(p.z() + 6.0f + 0.3f * p.x() + 0.2f * p.y());
}

void drawTiltedPlane(float half) {
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    float const xs[4] = {-half, half, half, -half};
    float const ys[4] = {-half, -half, half, half};
    for (int i = 0; i < 4; ++i) {
        glVertex3f(xs[i], ys[i], -6.0f - 0.3f * xs[i] - 0.2f * ys[i]);
    }
    glEnd();
}

Meshes3D::BasicQuad tiltedQuad(float half) {
    Meshes3D::BasicQuad quad{};
    float const xs[4] = {-half, half, half, -half};
    float const ys[4] = {-half, -half, half, half};
    for (int i = 0; i < 4; ++i) {
        quad.vertices[i].position = float3(xs[i], ys[i], -6.0f - 0.3f * xs[i] - 0.2f * ys[i]);
        quad.vertices[i].color = float4(1, 1, 1, 1);
    }
    return quad;
}

TEST_F(Scene3DEngine, PickingTakesVirtualPointsAndLandsOnTheFaceUnderThem) {
    Texture white(Colour(255, 255, 255, 255), false);
    Material material("white.png", false);
    testing::internal::CaptureStdout();
    VBOGroup group;
    Meshes3D::BasicQuad const quad = tiltedQuad(6.0f);
    group.insert(&material, 1, &quad);
    testing::internal::GetCapturedStdout();

    scene().enableGet3DPosFrom2D(true);
    int checked = 0;
    // The virtual screen is drawn in the middle 320 window pixels; 5 x 5 points over it.
    for (int vy = 60; vy < 480; vy += 90) {
        for (int vx = 70; vx < 640; vx += 120) {
            SCOPED_TRACE(testing::Message() << "virtual point " << vx << "," << vy);
            Int2 const v(vx, vy);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene().set3DMode(false);
            white.setAsCurrentTexture();
            drawTiltedPlane(6.0f);
            Vec3 const p = scene().get3DPosFrom2D(v, nullptr);
            ASSERT_LT(planeError(p), 2e-3f) << p.x() << "," << p.y() << "," << p.z();
            ++checked;

            // The pixel's centre projects back into the same window pixel (two virtual points
            // wide), give or take the float rounding of a point right on the centre.
            scene().set3DMode(false);
            Int2 const back = scene().get2DPosFrom3D(p);
            AppSetup::instance()->set2DMode();
            EXPECT_NEAR(back.x(), vx, 2);
            EXPECT_NEAR(back.y(), vy, 2);

            // The ray from the same point passes through it.
            Vec3 origin, direction;
            scene().get3DRayFrom2D(v, origin, direction);
            EXPECT_EQ(origin, scene().getCamera().getPosition());
            EXPECT_NEAR(std::sqrt(CoreUtils::dotProduct(direction, direction)), 1.0f, 1e-5f);
            float const along = p.distanceTo(origin);
            EXPECT_LT((origin + direction * along).distanceTo(p), 2e-3f);

            // The vertex buffers of the same plane are picked without any depth read.
            Vec3 hit;
            ASSERT_TRUE(group.pick(v, hit));
            EXPECT_LT(hit.distanceTo(p), 3e-3f);
            EXPECT_LT(group.get3DPosFrom2D(v).distanceTo(p), 3e-3f);
        }
    }
    EXPECT_EQ(checked, 25);

    // Off the geometry: nothing met, and the described answer (0, 0, 0).
    scene().getCamera().setRotation(Vec3(0, 180, 0));
    Vec3 hit;
    EXPECT_FALSE(group.pick(Int2(320, 240), hit));
    EXPECT_EQ(group.get3DPosFrom2D(Int2(320, 240)), Vec3(0, 0, 0));
    scene().getCamera().setRotation(Vec3(0, 0, 0));
    ASSERT_TRUE(group.pick(Int2(320, 240), hit));
    group.removeFromPicking();
    EXPECT_FALSE(group.isPickable());
    EXPECT_FALSE(group.pick(Int2(320, 240), hit));
}

TEST_F(Scene3DEngine, HorizontalFieldOfViewFollowsTheTangents) {
    struct Case {
        float vertical;
        float expected;
    } const cases[] = {
        // 640 x 480: aspect 4/3.
        {70.0f, 86.07f},
        {60.0f, 75.18f},
        {90.0f, 106.26f},
    };
    for (Case const& c : cases) {
        scene().getCamera().setFieldOfView(c.vertical);
        EXPECT_NEAR(scene().getHorizontalFOV(), c.expected, 0.02f) << c.vertical;
    }
}

// ---------------------------------------------------------------------------------------------
// Culling

TEST_F(Scene3DEngine, GroupsOutOfViewAreSkippedAndOnlyDrawnTrianglesCount) {
    Material material("white.png", false);
    testing::internal::CaptureStdout();
    VBOGroup group;
    Meshes3D::BasicQuad const quad = tiltedQuad(1.0f);
    group.insert(&material, 1, &quad);
    testing::internal::GetCapturedStdout();
    Vec3 min, max;
    ASSERT_TRUE(group.getBounds(min, max));
    EXPECT_EQ(min, Vec3(-1, -1, -6.5f));
    EXPECT_EQ(max, Vec3(1, 1, -5.5f));
    // A render group's bounds are those of its buffers.
    testing::internal::CaptureStdout();
    RenderGroup render(nullptr, true);
    Vec3 renderMin, renderMax;
    EXPECT_FALSE(render.getBounds(renderMin, renderMax));
    auto* quads = new Meshes3D::GroupOfQuads(nullptr);
    quads->allocateMoreQuads(1);
    *quads->getLast() = quad;
    quads->next();
    render.setGroupOfQuadsForMaterial(material, quads);
    render.finalize(true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(render.getBounds(renderMin, renderMax));
    EXPECT_EQ(renderMin, min);
    EXPECT_EQ(renderMax, max);

    struct Case {
        char const* name;
        float yaw;
        bool culling;
        int triangles;
    } const cases[] = {
        {"in view", 0, true, 2},
        {"behind the camera", 180, true, 0},
        {"beside the view", 70, true, 0},
        {"behind, culling off: drawn for nothing", 180, false, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        scene().getCamera().setRotation(Vec3(0, c.yaw, 0));
        scene().setCullingEnabled(c.culling);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene().set3DMode(false);
        group.draw(scene().getCamera().getPosition(), false);
        EXPECT_EQ(scene().getNbTrianglesDrawn(), c.triangles);
        EXPECT_EQ(scene().isBoxVisible(min, max), c.triangles > 0 && c.culling);
        VBOGroup::drawBunchOfVBOGroups(scene().getCamera().getPosition(), {&group});
        EXPECT_EQ(scene().getNbTrianglesDrawn(), 2 * c.triangles);
        AppSetup::instance()->set2DMode();
    }
    // Drawn in view: the quad covers the centre.
    scene().getCamera().setRotation(Vec3(0, 0, 0));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene().set3DMode(false);
    group.draw(scene().getCamera().getPosition(), false);
    EXPECT_GT(centre()[0], 250);
    AppSetup::instance()->set2DMode();
}

TEST_F(Scene3DEngine, ObjectsAnswerWhetherTheCameraSeesThem) {
    testing::internal::CaptureStdout();
    Obj3D::ObjCuboid cuboid("white.png", Vec3(1, 1, 1));
    testing::internal::GetCapturedStdout();
    struct Case {
        char const* name;
        Vec3 position;
        Vec3 scale;
        bool visible;
    } const cases[] = {
        {"ahead", Vec3(0, 0, -5), Vec3(1, 1, 1), true},
        {"behind", Vec3(0, 0, 5), Vec3(1, 1, 1), false},
        {"far to the side", Vec3(30, 0, -5), Vec3(1, 1, 1), false},
        {"to the side but scaled into view", Vec3(30, 0, -5), Vec3(58, 1, 1), true},
        {"past the far distance", Vec3(0, 0, -2000), Vec3(1, 1, 1), false},
    };
    scene().set3DMode(false);
    AppSetup::instance()->set2DMode();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        cuboid.m_position = c.position;
        cuboid.m_scale = c.scale;
        EXPECT_EQ(cuboid.isVisibleByCamera(), c.visible);
    }
}

// ---------------------------------------------------------------------------------------------
// Models from files

TEST_F(Scene3DEngine, ALoadedModelDrawsItsTexturesAndColours) {
    // A 2 x 2 square in z = 0 with a blue picture, and a red triangle above it without one.
    std::ofstream("model.obj") << "mtllib model.mtl\n"
                                  "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv -1 1.2 0\nv 1 1.2 0\nv 0 2.2 0\n"
                                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                  "usemtl picture\nf 1/1 2/2 3/3 4/4\nusemtl red\nf 5 6 7\n";
    std::ofstream("model.mtl") << "newmtl picture\nKd 1 1 1\nmap_Kd blue.png\nnewmtl red\nKd 1 0 0\n";
    unsigned char const blue[4] = {0, 0, 255, 255};
    writeSolidPngFile("blue.png", 2, blue);
    testing::internal::CaptureStdout();
    {
        Obj3D::ObjModel model("model.obj", TextureSampling::pixelArt());
        EXPECT_EQ(model.getTriangleCount(), 3);
        EXPECT_EQ(model.getNbMaterials(), 2);
        model.m_position = Vec3(0, -0.5f, -6);
        model.m_noLighting = true;
        scene().setFogDisable();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model.draw();
        // The square's centre is at y = -0.5, the triangle's at about 1.2: in the window, at
        // depth 6 with 60 degrees of view, a unit is 120 / (6 tan 30) = 34.6 pixels.
        EXPECT_EQ(pixel(200, 120 + 17), (RGB{0, 0, 255}));
        EXPECT_EQ(pixel(200, 120 - 41), (RGB{255, 0, 0}));
        EXPECT_EQ(pixel(200, 20), (RGB{0, 0, 0}));
        EXPECT_EQ(scene().getNbTrianglesDrawn(), 3);
        AppSetup::instance()->set2DMode();
    }
    testing::internal::GetCapturedStdout();

    testing::internal::CaptureStdout();
    try {
        Obj3D::ObjModel missing("nowhere.obj");
        ADD_FAILURE() << "a missing model must not load";
    } catch (EngineError const& e) {
        EXPECT_NE(std::string(e.what()).find("Could not open model nowhere.obj"), std::string::npos)
            << e.what();
    }
    std::string const log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERROR: Could not open model nowhere.obj"), std::string::npos) << log;
}

} // namespace
