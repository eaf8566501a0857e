// The 3D scene inside a running engine over a virtual screen: lights, fog and texture sampling,
// checked on the pixels drawn or the values read back.

#include "Scene3DEngineFixture.h"

namespace {

using namespace scene3dengine;

// ---------------------------------------------------------------------------------------------
// Lights

std::string readText(fs::path const& path) {
    // A file that cannot be opened gives an empty string here, not an error.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program as it was, reading the fixed-function light state, for comparing looks.
GLuint fixedFunctionLightsProgram(fs::path const& source) {
    // The vertex shader comes from the same folder the fixture links for the engine, so the
    // fragment shader is the part that is swapped for the comparison.
    std::string const vertex = readText(source / "shaders/vertexshader.glsl");
    std::string const fragment =
        readText(source / "tests/render3d/fragmentshader_fixed_function_lights.glsl");
    // The compile status is not read here: a shader that failed to compile also makes the link
    // fail, and the link status is checked below.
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
    // Deleting an attached shader only marks it. It is freed when the caller deletes the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

// Samples 5 rows by 6 columns, 30 points in all, with x from 120 to 270 and so clear of the side
// bars. The reader is a plain function pointer, which a static member function such as pixel()
// fits.
std::vector<RGB> grid(RGB (*read)(int, int)) {
    std::vector<RGB> values;
    for (int y = 40; y < 240; y += 40) {
        for (int x = 120; x < 300; x += 30) {
            values.push_back(read(x, y));
        }
    }
    return values;
}

// Draws the same square twice for each case, first with the engine's program and then with the
// reference program, and compares the two sample grids. The square reaches 4 units each way at
// depth 4, where the view shows about 3.1 by 2.3, so every sample falls on it.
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
        // The reference program is made current after set3DMode, so that it is the one the square
        // is drawn with. glUniform calls act on the current program, so the uniforms have to
        // follow this line.
        glUseProgram(before);
        float camera[16];
        // The matrix is read back after set3DMode has set up the view. Both OpenGL calls use
        // column-major order, hence GL_FALSE for the transpose argument.
        glGetFloatv(GL_MODELVIEW_MATRIX, camera);
        glUniformMatrix4fv(glGetUniformLocation(before, "cameraMatrix"), 1, GL_FALSE, camera);
        // The fog values repeat those of the fixture's SetUp, 0 to 1000 in green. If they change
        // there, they must change here too.
        glUniform1f(glGetUniformLocation(before, "fogStart"), 0.0f);
        glUniform1f(glGetUniformLocation(before, "fogEnd"), 1000.0f);
        glUniform4f(glGetUniformLocation(before, "fogColor"), 0, 1, 0, 1);
        glUniform1i(glGetUniformLocation(before, "usesLight"), 1);
        // One bit for each light from bit 0 up: two lights give (1 << 2) - 1 = 3.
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
            // The fixture's ambient level of 0.5 alone gives about 64, going by the 128 that level
            // 1 gives in the next test. A red value above 70 therefore needs light from a lamp,
            // which keeps two equally dark pictures from passing.
            lit += now[i][0] > 70 ? 1 : 0;
        }
        EXPECT_GT(lit, 0) << "the lights must light something";
        for (std::size_t i = 0; i < c.lights.size(); ++i) {
            // Switches this case's lights off again, or a following case with fewer lights would
            // still be lit by the extra ones.
            scene().configureLight(static_cast<int>(i), false, Vec3(0, 0, 0), 1.0f);
        }
    }
    glDeleteProgram(before);
}

// Each case has known light reaching a white face with normal +z. The sun direction is the way the
// light travels: (0, 0, -1) hits the face squarely, while (1, 0, 0) is at right angles to the
// normal and adds nothing. An ambient level counts by half, so 0.4 gives 0.4 * 0.5 * 255 = 51 and
// 1.0 gives 128.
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
        // The light is 2 units from the face at z = -4. A range of 1.5 does not reach it, and even
        // the light's own ambient part is gone; at 2.5 the light has partly faded, to 133; at 50
        // it gives the full 255.
        scene().configurePointLight(0, c.point, Vec3(0, 0, -2), c.pointColour, c.range);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene().set3DMode(true);
        // The lights in use reach the program: directional ones lit per vertex, point lights per
        // pixel, in a program that has per-pixel code only when a point light is on.
        GLuint const program = scene().getShader()->getProgram();
        // Starting from -1 tells a query that wrote nothing apart from a real count of 0.
        GLint directional = -1;
        glGetUniformiv(program, glGetUniformLocation(program, "directionalCount"), &directional);
        EXPECT_EQ(directional, c.sun ? 1 : 0);
        // glGetUniformLocation returns -1 for a name that is not an active uniform, which shows
        // whether the per-pixel code is in this program.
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
        // Drawn slightly nearer than the lit square at -4, so it passes the depth test without
        // another clear.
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
    // The steps build on each other and must stay in this order: switching off is expected to keep
    // the 1 and 3 set one step earlier, and the last step shows that adjustFog turns the fog on
    // again.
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
        // At depth 5 the fog from 0 to 1000 takes 5/1000 of the white, so red is 255 * 0.995 =
        // 254. From 0 to 10 it takes half, giving 127, and from 1 to 3 the square is beyond the
        // end and wholly fog. Green stays full because both the square and the fog have it.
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
    std::vector<unsigned char> rgba(static_cast<size_t>(WINDOW.x()) * 4);
    // The row is counted from the bottom here, unlike in pixel().
    GLWindow::read(0, WINDOW.y() / 2, WINDOW.x(), 1, GL_RGBA, rgba.data());
    std::vector<int> row;
    for (int x = 0; x < WINDOW.x(); ++x) {
        // Takes the green byte of each pixel; the texels are grey, so one channel is enough.
        row.push_back(rgba[static_cast<size_t>(x) * 4 + 1]);
    }
    return row;
}

// Counts how often neighbouring pixels lie on different sides of mid grey. The row 0, 0, 255, 255,
// 0 gives 2.
int transitions(std::vector<int> const& row) {
    int count = 0;
    for (std::size_t i = 1; i < row.size(); ++i) {
        count += (row[i] > 127) != (row[i - 1] > 127) ? 1 : 0;
    }
    return count;
}

// Allows 3 levels of rounding at either end, so 3 and 252 still count as pure.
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
    // The background is black like the first texel, so one black and white pair changes twice:
    // into white and back to the background. Two pairs change 4 times. With clamping, coordinates
    // 0 to 2 are black up to 0.5 and white from there on, so 1.5 of 2, or 0.75, is white. At 512
    // repeats over about 156 pixels each pixel spans more than 6 texels: nearest sampling picks
    // one of them, mipmaps give the average.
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
        // The same texture object takes each sampling in turn, so this also checks that a sampling
        // can be changed after the texture has been used.
        texture.setSampling(c.sampling);
        EXPECT_EQ(texture.getSampling(), c.sampling);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene().set3DMode(false);
        texture.setAsCurrentTexture();
        // 1.5 units at depth 4 spans window columns 122 to 278 of 400.
        facingSquare(-4.0f, 1.5f, c.tex);
        std::vector<int> const row = centreRow();
        AppSetup::instance()->set2DMode();
        // Leaves out about two pixels at each side of the square, so that its edges and the
        // background do not count. The 152 pixels left make the 0.03 tolerance below worth about 4
        // of them.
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
    // The database is shared by the whole program and may already hold entries, so the checks
    // compare with this starting size.
    std::size_t const entries = Texture::m_database.size();
    testing::internal::CaptureStdout();
    {
        // These objects live in an inner block, so they are destroyed before the last check, which
        // expects their entries to be gone with them.
        Texture plain("white.png", nullptr, true);
        Texture sharp("white.png", nullptr, true, TextureSampling::pixelArt());
        Texture sharpAgain("white.png", nullptr, true, TextureSampling::pixelArt());
        // Three textures but two entries: the second pixel-art one shares the entry of the first.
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
            // glGetTexParameteriv reads from the texture bound at the time, so each one is bound
            // before its values are asked for.
            glBindTexture(GL_TEXTURE_2D, e.texture->getTextureReal()->getTextureId());
            GLint value = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
            EXPECT_EQ(value, e.minFilter);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
            EXPECT_EQ(value, e.magFilter);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
            EXPECT_EQ(value, e.wrap);
        }
        // The pixel-art entry for this picture already exists, so the material adds just one more,
        // for the shadowed copy.
        Material blocky("white.png", true, TextureSampling::pixelArt());
        EXPECT_EQ(Texture::m_database.size(), entries + 3) << "the shadowed copy is sampled the same way";
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Texture::m_database.size(), entries);
}

} // namespace
