// Drawable objects inside a real engine (window, 3D scene, shaders) in Xvfb, read back as pixels.
#include "MeshGLWindow.h"

#include "Engine.h"
#include "EngineError.h"
#include "Material.h"
#include "Obj3D.h"
#include "RenderGroup.h"
#include "Scene3D.h"
#include "Texture.h"
#include "Utils.h"
#include "VBOGroup.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include "support/XDisplay.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using CoreUtils::BasicVector;
using Vec3 = BasicVector<3, float>;

namespace {

const int WINDOW = 256;
// No channel of either colour is zero, so a texel of these pictures cannot equal the black that
// isBackground looks for.
const unsigned char RED[4] = {200, 60, 30, 255};
const unsigned char BLUE[4] = {30, 60, 200, 255};

// The engine reads its shaders and pictures relative to the working directory, so the tests run
// in a folder of their own holding links to the engine's shaders and the pictures they write.
class Obj3DGL : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        s_previous = fs::current_path();
        // The process id keeps test processes running at the same time out of each other's folder.
        s_folder = fs::temp_directory_path() / ("pipspire-obj3d-" + std::to_string(::getpid()));
        fs::create_directories(s_folder);
        // The links and pictures below have relative names, so the working directory has to change
        // before they are made.
        fs::current_path(s_folder);
        fs::create_directory_symlink(fs::path(source) / "shaders", "shaders");
        fs::create_symlink(fs::path(source) / "default_font.png", "default_font.png");
        MeshGLWindow::writePicture("red.png", 8, RED);
        MeshGLWindow::writePicture("blue.png", 8, BLUE);

        testsupport::initGlut("mesh_obj3d_tests");
        AppSetupInfos infos;
        infos.windowTitle = "mesh obj3d tests";
        infos.windowSize = BasicVector<2, int>(WINDOW, WINDOW);
        infos.defaultFontFile = "default_font.png";
        s_engine = new Engine("mesh_obj3d_tests", infos);
        s_engine->initLowLevel();
        ASSERT_NE(s_engine->getScene3DMgr(), nullptr);
    }

    static void TearDownTestSuite() {
        // The engine is still null when set-up stopped at an assertion before creating it.
        if (s_engine != nullptr) {
            s_engine->deinitLowLevel();
            delete s_engine;
            s_engine = nullptr;
        }
        // Leave the folder before deleting it, so the process is not left in a directory that no
        // longer exists.
        fs::current_path(s_previous);
        // remove_all deletes symbolic links themselves and does not follow them, so the engine's
        // own shaders and font stay.
        fs::remove_all(s_folder);
    }

    // All tests share one engine, so the camera is put back at (0, 0, 9) without rotation before
    // each of them. Otherwise a test that moves it would change what the next one sees.
    void SetUp() override {
        Scene3D* scene3D = scene();
        scene3D->getCamera().setRotation(Vec3(0.0f, 0.0f, 0.0f));
        scene3D->getCamera().setPosition(Vec3(0.0f, 0.0f, 9.0f));
        clear();
    }

    static Scene3D* scene() { return s_engine->getScene3DMgr(); }

    static void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Alpha is dropped, so comparisons depend on the three colour channels alone.
    static std::array<int, 3> pixel(int x, int y) {
        unsigned char rgba[4] = {0, 0, 0, 0};
        GLWindow::read(x, y, 1, 1, GL_RGBA, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    // The match is exact, and holds only for the colour that clear() sets.
    static bool isBackground(int x, int y) { return pixel(x, y) == std::array<int, 3>{0, 0, 0}; }

    // Lives from SetUpTestSuite to TearDownTestSuite. Whatever a test changes in it stays for the
    // following tests unless SetUp resets it.
    static inline Engine* s_engine = nullptr;
    static inline fs::path s_folder;
    static inline fs::path s_previous;
};

// Where a point of the object's own space lands in the window, with the scene placed at the
// object's position (no turn, no scale).
BasicVector<2, float> project(Scene3D* scene3D, const Vec3& objectPosition, const Vec3& point) {
    // The matrices are read back from GL, so the position has to be set first. It is not put back
    // afterwards: callers draw before they project, or let the next draw place its own object.
    scene3D->setPosition(objectPosition);
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble x = 0, y = 0, z = 0;
    gluProject(point.x(), point.y(), point.z(), modelview, projection, viewport, &x, &y, &z);
    return BasicVector<2, float>(static_cast<float>(x), static_cast<float>(y));
}

// Splits at newlines. A last line without a newline is kept, and an empty log gives an empty list.
std::vector<std::string> loggedLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream stream(log);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Counts the leading spaces. An empty line, or one of spaces only, gives npos, which callers have
// to handle before using it as an offset.
size_t indentOf(const std::string& line) {
    return line.find_first_not_of(' ');
}

} // namespace

TEST_F(Obj3DGL, CuboidCoversThePixelsItsCornersProjectTo) {
    // The size is given in full edges, so the corners lie at plus and minus 1, 2 and 3 around the
    // position, as the loops below use them.
    Obj3D::ObjCuboid cuboid("red.png", Vec3(2.0f, 4.0f, 6.0f));
    cuboid.m_position = Vec3(1.0f, -1.0f, 0.0f);
    cuboid.m_noLighting = true;
    clear();
    cuboid.draw();
    glFinish();

    std::vector<BasicVector<2, float>> corners;
    float sumX = 0, sumY = 0;
    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-2.0f, 2.0f}) {
            for (float sz : {-3.0f, 3.0f}) {
                // The box is already drawn, so moving the scene here does not affect the pixels
                // under test.
                corners.push_back(project(scene(), cuboid.m_position, Vec3(sx, sy, sz)));
                sumX += corners.back().x();
                sumY += corners.back().y();
            }
        }
    }
    const float centerX = sumX / 8, centerY = sumY / 8;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& c : corners) {
        minX = std::min(minX, c.x());
        maxX = std::max(maxX, c.x());
        minY = std::min(minY, c.y());
        maxY = std::max(maxY, c.y());
        // A few pixels from the corner toward the middle lies on the box.
        const float dx = centerX - c.x(), dy = centerY - c.y();
        // Dividing by the length makes the step three pixels in any direction: for dx = 30 and dy
        // = 40 the length is 50 and the step is (1.8, 2.4).
        const float length = std::sqrt(dx * dx + dy * dy);
        const int x = static_cast<int>(c.x() + 3 * dx / length);
        const int y = static_cast<int>(c.y() + 3 * dy / length);
        // Reading outside the window would give no meaningful pixel, so a corner that projects
        // there ends the test.
        ASSERT_TRUE(x >= 0 && x < WINDOW && y >= 0 && y < WINDOW) << "corner out of the window";
        EXPECT_FALSE(isBackground(x, y)) << "nothing drawn near corner (" << c.x() << ", " << c.y() << ")";
    }
    // Guards against a degenerate projection, where all corners fall on nearly the same pixel and
    // the checks above prove little.
    EXPECT_GT(maxX - minX, 20.0f) << "the box should cover a fair part of the window";
    // Just outside the projected outline, nothing.
    const int midY = static_cast<int>(centerY), midX = static_cast<int>(centerX);
    // Four pixels of margin keep rounding at the outline from counting as something drawn outside
    // it.
    EXPECT_TRUE(isBackground(static_cast<int>(minX) - 4, midY));
    EXPECT_TRUE(isBackground(static_cast<int>(maxX) + 4, midY));
    EXPECT_TRUE(isBackground(midX, static_cast<int>(minY) - 4));
    EXPECT_TRUE(isBackground(midX, static_cast<int>(maxY) + 4));
}

TEST_F(Obj3DGL, DrawingRestoresTheScenePosition) {
    // A camera away from the origin and turned, so a translation-only restore would show.
    scene()->getCamera().setPosition(Vec3(1.0f, 2.0f, 9.0f));
    scene()->getCamera().setRotation(Vec3(10.0f, 20.0f, 0.0f));
    Obj3D::ObjFaceOrientedToTheTop face("blue.png");
    face.m_position = Vec3(3.0f, -2.0f, 1.0f);
    // Unequal scales and three different angles make any part of the object's transform left in
    // the matrix visible.
    face.m_scale = Vec3(2.0f, 1.0f, 0.5f);
    face.m_angle = Vec3(10.0f, 20.0f, 30.0f);
    // Both values of the lighting flag are tried, so each has to restore the scene on its own.
    for (bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        face.m_useLighting = lit;
        scene()->set3DMode(false);
        const Vec3 before = scene()->getPosition();
        // The position alone is not enough: it could be right while the GL matrix still held the
        // object's rotation or scale. Therefore all 16 elements are compared too.
        GLfloat matrixBefore[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, matrixBefore);
        face.draw();
        const Vec3 after = scene()->getPosition();
        EXPECT_FLOAT_EQ(after.x(), before.x());
        EXPECT_FLOAT_EQ(after.y(), before.y());
        EXPECT_FLOAT_EQ(after.z(), before.z());
        GLfloat matrixAfter[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, matrixAfter);
        for (int i = 0; i < 16; ++i) {
            EXPECT_FLOAT_EQ(matrixAfter[i], matrixBefore[i]) << "modelview element " << i;
        }
    }
}

TEST_F(Obj3DGL, EveryObjectUploadsOneGroupOfItsGeometry) {
    Obj3D::ObjCuboid cuboid("red.png", Vec3(1.0f));
    Obj3D::ObjSphere sphere("blue.png", 8);
    Obj3D::ObjFaceOrientedToTheTop face("red.png");
    const struct {
        const char* name;
        const Obj3D::Obj3DAbstract* object;
        int vertices;
        int buffers;
    } cases[] = {{"cuboid", &cuboid, 24, 1}, {"sphere", &sphere, 6 * 8 * 8, 1}, {"face", &face, 4, 1}};
    // The cuboid has 6 faces of 4 vertices, which makes 24. The sphere built with 8 is expected to
    // have 6 * 8 * 8 = 384.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<const VBOGroup*> groups = c.object->getVBOGroups();
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_NE(groups[0], nullptr);
        EXPECT_EQ(groups[0]->getVertexCount(), c.vertices);
        EXPECT_EQ(groups[0]->getNbVBOs(), c.buffers);
        EXPECT_TRUE(c.object->isVisibleByCamera());
        EXPECT_FALSE(c.object->containsTransparency());
    }
    // SetUp left the camera at (0, 0, 9), so only y differs and the distance is exactly 4.
    sphere.m_position = Vec3(0.0f, 4.0f, 9.0f);
    EXPECT_FLOAT_EQ(sphere.distanceToCamera(), 4.0f);
}

TEST_F(Obj3DGL, SixTexturesMakeSixMaterialsEvenWhenTheNamesAreEqual) {
    // Five equal names show that buffers are not joined by picture name: six are still expected.
    const char* names[6] = {"red.png", "red.png", "red.png", "red.png", "red.png", "blue.png"};
    Obj3D::ObjCuboid cuboid(names, Vec3(2.0f));
    const VBOGroup* group = cuboid.getVBOGroups()[0];
    EXPECT_EQ(group->getNbVBOs(), 6) << "one buffer per face, each with its own material";
    EXPECT_EQ(group->getVertexCount(), 24);

    Material first("red.png", false);
    Material second("blue.png", false);
    // Each material serves three faces, yet its count is expected to be 1, not 3.
    const Material* materials[6] = {&first, &second, &first, &second, &first, &second};
    {
        Obj3D::ObjCuboid shared(materials, Vec3(2.0f));
        EXPECT_EQ(shared.getVBOGroups()[0]->getNbVBOs(), 6);
        EXPECT_EQ(RenderGroup::s_counts[&first], 1) << "one build of the group counts each material once";
        EXPECT_TRUE(RenderGroup::isUsedMaterial(&second));
    }
    // The inner block has ended, so the cuboid is destroyed and must have given up its use, while
    // both materials are still alive.
    EXPECT_FALSE(RenderGroup::isUsedMaterial(&first))
        << "the caller's materials are released by the caller only";
    // The map is keyed by the addresses of these local materials. Without the erase, entries would
    // outlive them and a later material at the same address would find an old count.
    RenderGroup::s_counts.erase(&first);
    RenderGroup::s_counts.erase(&second);
}

TEST_F(Obj3DGL, CuboidLogsItsLifeAtTheRightDepth) {
    // The cuboid is built and destroyed within the capture, so the log holds both its Init and its
    // Uninit lines.
    testing::internal::CaptureStdout();
    { Obj3D::ObjCuboid cuboid("red.png", Vec3(1.0f)); }
    const std::vector<std::string> lines = loggedLines(testing::internal::GetCapturedStdout());
    const char* expected[] = {"Init ObjCuboid...",        "RenderGroup::setGroupOfQuadsForMaterial...",
                              "RenderGroup::finalize...", "Init ObjCuboid done.",
                              "Uninit ObjCuboid...",      "Uninit ObjCuboid done."};
    std::vector<size_t> at;
    size_t from = 0;
    for (const char* text : expected) {
        // The search resumes after the previous match. Other lines may stand in between, but the
        // expected ones have to come in this order.
        size_t i = from;
        // Compares the text without its indentation. The min turns npos for a blank line into the
        // line's length, so substr returns an empty string instead of throwing.
        while (i < lines.size() && lines[i].substr(std::min(indentOf(lines[i]), lines[i].size())) != text) {
            ++i;
        }
        ASSERT_LT(i, lines.size()) << "missing, or out of order: " << text;
        at.push_back(i);
        from = i + 1;
    }
    // Depths are measured from the first line found, so the indentation in force before the test
    // does not matter.
    const size_t base = indentOf(lines[at[0]]);
    EXPECT_EQ(indentOf(lines[at[1]]), base + 2);
    EXPECT_EQ(indentOf(lines[at[2]]), base + 2);
    EXPECT_EQ(indentOf(lines[at[3]]), base);
    EXPECT_EQ(indentOf(lines[at[4]]), base);
    EXPECT_EQ(indentOf(lines[at[5]]), base);
}

TEST_F(Obj3DGL, DrawingABunchDrawsEachObjectOnce) {
    Obj3D::Drawable3DObject::drawBunchOfDrawable3DObjects({});
    glFinish();
    // Nothing but SetUp's clear has touched the window so far in this test.
    EXPECT_TRUE(isBackground(WINDOW / 2, WINDOW / 2)) << "an empty bunch draws nothing";

    Obj3D::ObjCuboid left("red.png", Vec3(2.0f));
    Obj3D::ObjCuboid right("blue.png", Vec3(2.0f));
    // The boxes have a half width of 1, so they span x from -4 to -2 and from 2 to 4. That leaves
    // the middle of the window free for the last check.
    left.m_position = Vec3(-3.0f, 0.0f, 0.0f);
    right.m_position = Vec3(3.0f, 0.0f, 0.0f);
    left.m_noLighting = right.m_noLighting = true;
    clear();
    Obj3D::Drawable3DObject::drawBunchOfDrawable3DObjects({&left, &right});
    glFinish();
    for (const Obj3D::ObjCuboid* cuboid : {&left, &right}) {
        const BasicVector<2, float> at = project(scene(), cuboid->m_position, Vec3(0.0f));
        EXPECT_FALSE(isBackground(static_cast<int>(at.x()), static_cast<int>(at.y())));
    }
    EXPECT_TRUE(isBackground(WINDOW / 2, WINDOW / 2)) << "nothing between the two boxes";
}

TEST_F(Obj3DGL, AMissingPictureFailsWithoutLeavingAnythingBehind) {
    // The missing picture stands fourth, between valid ones, so the failure can come when some
    // pictures are already loaded.
    const char* names[6] = {"red.png", "blue.png", "red.png", "missing.png", "red.png", "blue.png"};
    const struct {
        const char* name;
        std::function<void()> build;
    } cases[] = {
        {"cuboid", [] { Obj3D::ObjCuboid cuboid("missing.png", Vec3(1.0f)); }},
        {"cuboid of six pictures", [&names] { Obj3D::ObjCuboid cuboid(names, Vec3(1.0f)); }},
        {"sphere", [] { Obj3D::ObjSphere sphere("missing.png", 4); }},
        {"upward square", [] { Obj3D::ObjFaceOrientedToTheTop face("missing.png"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are taken anew for each case, so one case's leftovers are not counted
        // against the next.
        const int indentation = Utils::getLogIndentation();
        const size_t textures = Texture::m_database.size();
        // A constructor that throws never gets its destructor run. The indentation and the texture
        // entries therefore have to be undone while the exception unwinds.
        EXPECT_THROW(c.build(), EngineError);
        EXPECT_EQ(Utils::getLogIndentation(), indentation);
        EXPECT_EQ(Texture::m_database.size(), textures)
            << "pictures loaded before the failure must be released";
    }
}

TEST_F(Obj3DGL, SphereShowsEachQuarterOfItsPictureWhereItsLongitudeAndLatitudeSay) {
    // Four stripes across the picture's top half (the northern hemisphere) and four others across
    // its bottom half (the southern one), each a quarter of the longitudes.
    const unsigned char stripes[2][4][3] = {
        {{220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {220, 220, 40}},
        {{200, 40, 200}, {40, 200, 200}, {230, 230, 230}, {230, 130, 30}}};
    const int width = 64, height = 32;
    std::vector<unsigned char> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A stripe is 64 / 4 = 16 pixels wide: x = 40 falls in stripe 2, and rows 0 to 15 take
            // the northern colours.
            const unsigned char* color = stripes[y < height / 2 ? 0 : 1][x / (width / 4)];
            rgba.insert(rgba.end(), {color[0], color[1], color[2], 255});
        }
    }
    writePngFile("globe.png", width, height, rgba);
    Obj3D::ObjSphere sphere("globe.png", 24);
    sphere.m_scale = Vec3(3.0f);
    // Without lighting the pixels read back stay near the picture's colours, which the
    // nearest-colour match relies on.
    sphere.m_noLighting = true;
    const auto nearestStripe = [&stripes](const std::array<int, 3>& color) {
        // A colour has to lie within a distance of 60 of a stripe, kept squared as 3600. Anything
        // farther from all of them, such as the black background, gives -1 and matches no quarter.
        int best = -1, bestDistance = 60 * 60;
        for (int half = 0; half < 2; ++half) {
            for (int s = 0; s < 4; ++s) {
                int distance = 0;
                for (int c = 0; c < 3; ++c) {
                    distance += (color[c] - stripes[half][s][c]) * (color[c] - stripes[half][s][c]);
                }
                if (distance < bestDistance) {
                    bestDistance = distance;
                    // Numbers the stripes 0 to 3 in the north and 4 to 7 in the south: half 1 with
                    // s 2 gives 6.
                    best = 4 * half + s;
                }
            }
        }
        return best;
    };
    // Seen from above the north pole, then turned half a turn about x to show the south pole:
    // (x, y, z) goes to (x, -y, -z).
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half == 0 ? "north" : "south");
        sphere.m_angle = Vec3(half == 0 ? 0.0f : 180.0f, 0.0f, 0.0f);
        clear();
        sphere.draw();
        glFinish();
        const double pi = 3.14159265358979;
        for (int quarter = 0; quarter < 4; ++quarter) {
            // The middle of the quarter's longitudes, halfway down the hemisphere.
            const double phi = (quarter + 0.5) * pi / 2;
            // theta is measured from the +z pole. For quarter 0 in the north both angles are pi /
            // 4, so the point is about (1.5, 1.5, 2.12) on a sphere of radius 3, the scale set
            // above. The middle of a quarter is also farthest from the stripe borders.
            const double theta = half == 0 ? pi / 4 : 3 * pi / 4;
            Vec3 point(static_cast<float>(3 * std::cos(phi) * std::sin(theta)),
                       static_cast<float>(3 * std::sin(phi) * std::sin(theta)),
                       static_cast<float>(3 * std::cos(theta)));
            if (half == 1) {
                // project applies no rotation, so the half turn is done by hand here: (1.5, 1.5,
                // -2.12) becomes (1.5, -1.5, 2.12), on the side facing the camera.
                point = Vec3(point.x(), -point.y(), -point.z());
            }
            const BasicVector<2, float> at = project(scene(), sphere.m_position, point);
            const std::array<int, 3> color = pixel(static_cast<int>(at.x()), static_cast<int>(at.y()));
            EXPECT_EQ(nearestStripe(color), 4 * half + quarter)
                << "quarter " << quarter << " drawn as " << color[0] << "," << color[1] << "," << color[2];
        }
    }
}
