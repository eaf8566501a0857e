// The 3D scene inside a running engine over a virtual screen that is not 1:1: picking in virtual
// points, rays, the horizontal field of view, culling and models loaded from files.

#include "Scene3DEngineFixture.h"

namespace {

using namespace scene3dengine;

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
