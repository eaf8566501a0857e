// A small 3D scene on the engine: die-faced cubes standing on a floor, a sphere, one light and
// fog, drawn from vertex buffer groups. Drag with the left button to look around, move with
// W A S D (or the arrow keys), click with the right button to pick the point under the pointer.
// Every pick is written to the log ("scene3d: picked x y z"). Escape quits. Run it from the folder
// that holds data/ and shaders/.

#include <pipspire/AbstractMainClass.h>
#include <pipspire/BasicQuad.h>
#include <pipspire/Cube3D.h>
#include <pipspire/Engine.h>
#include <pipspire/KeyboardManager.h>
#include <pipspire/Material.h>
#include <pipspire/MouseManager.h>
#include <pipspire/Scene3D.h>
#include <pipspire/Sphere3D.h>
#include <pipspire/Utils.h>
#include <pipspire/VBOGroup.h>

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;

float const WHITE[4] = {1, 1, 1, 1};

// The six faces of a box as quads, ready for a vertex buffer group.
void addBox(std::vector<Meshes3D::BasicQuad>& quads, Vec3 const& center, Vec3 const& halfSize) {
    Vec3 const zero(0, 0, 0), one(1, 1, 1);
    for (int face = Meshes3D::Cube3D::FACE_TOP; face <= Meshes3D::Cube3D::FACE_RIGHT; ++face) {
        Meshes3D::BasicQuad quad;
        Meshes3D::Cube3D::getVerticesAndTexCoordCubeFace(static_cast<Meshes3D::Cube3D::FaceId>(face), &quad,
                                                         zero, one, zero, one, halfSize, center, false);
        // The face call above is given no colour, so the quad gets its colour here before it is
        // copied into the vector.
        quad.copyColorFrom(WHITE);
        quads.push_back(quad);
    }
}

// init builds the geometry once, and the input callbacks and update then change only the camera
// and a few optionals that render reads. A pick crosses two callbacks: the press stores the
// pointer position, and render turns it into a 3D point after drawing.
class Scene3DExample : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override {
        Scene3D& scene = *Engine::instance()->getScene3DMgr();
        m_dieFace = std::make_unique<Material>("data/dice_twist/6_red.png", false);
        m_blue = std::make_unique<Material>();
        m_blue->loadTextureFromMaterialColor(false);

        std::vector<Meshes3D::BasicQuad> cubes;
        for (int i = 0; i < 5; ++i) {
            // 1.2566371 is a fifth of a turn in radians (72 degrees), so the five cubes form a
            // ring of radius 8 around x 0, z -4: cube 0 stands at (8, 1, -4), cube 1 at about
            // (2.5, 1, 3.6).
            float const angle = static_cast<float>(i) * 1.2566371f;
            addBox(cubes, Vec3(8 * std::cos(angle), 1, 8 * std::sin(angle) - 4), Vec3(1, 1, 1));
        }
        m_cubes = std::make_unique<VBOGroup>();
        m_cubes->insert(m_dieFace.get(), static_cast<int>(cubes.size()), cubes.data());

        std::vector<Meshes3D::BasicQuad> floor;
        // Centre -0.5 and half height 0.5 put the top of the floor at y 0, where the cubes (centre
        // 1, half height 1) have their underside.
        addBox(floor, Vec3(0, -0.5f, -4), Vec3(30, 0.5f, 30));
        m_floor = std::make_unique<VBOGroup>();
        m_floor->insert(m_blue.get(), static_cast<int>(floor.size()), floor.data());

        int count = 0;
        // The call writes the vertex count through the pointer and returns an array that this
        // method must release with delete[].
        Meshes3D::BasicVertex* sphere = Meshes3D::Sphere3D::getBasicVertices(32, 2, &count);
        for (int i = 0; i < count; ++i) {
            // With every vertex at the middle of the texture, the whole sphere samples one spot of
            // it.
            sphere[i].texCoord[0] = 0.5f;
            sphere[i].texCoord[1] = 0.5f;
        }
        m_sphere = std::make_unique<VBOGroup>();
        m_sphere->insert(m_blue.get(), count, sphere);
        delete[] sphere;

        scene.configureLight(0, true, Vec3(0, 10, 2), 40);
        scene.setFogMinDistance(10);
        scene.setFogMaxDistance(70);
        // The same colour clears the screen in render, so distant geometry fades into the
        // background instead of standing out against it.
        scene.setFogColor(BACKGROUND);
        scene.enableGet3DPosFrom2D(true);
        scene.getCamera().setPosition(Vec3(0, 3, 10));
        Utils::print("scene3d: init\n");
    }

    void deinit() override {
        // Buffers and textures go while the window's GL context is still there, the groups
        // before the materials they draw with.
        m_cubes.reset();
        m_floor.reset();
        m_sphere.reset();
        m_dieFace.reset();
        m_blue.reset();
        Utils::print("scene3d: deinit\n");
    }

    void onKeyPressed(int key) override {
        if (key == KeyboardManager::KEY_ESCAPE) {
            quit();
        }
    }

    bool update() override {
        Camera& camera = Engine::instance()->getScene3DMgr()->getCamera();
        KeyboardManager& keys = *Engine::instance()->getKeyboardMgr();
        // The camera's angle is in degrees; 0.017453292 is pi / 180.
        float const yaw = camera.getAngleY() * 0.017453292f;
        // At yaw 0 this is (0, 0, -0.2), at 90 degrees (-0.2, 0, 0). Y stays 0, so walking keeps
        // the eye height however far the view is tilted. The step is per update call, not per
        // second.
        Vec3 const forward(-std::sin(yaw) * 0.2f, 0, -std::cos(yaw) * 0.2f);
        Vec3 const right(std::cos(yaw) * 0.2f, 0, -std::sin(yaw) * 0.2f);
        if (keys.getKey('w') || keys.getKey(KeyboardManager::KEY_UP)) {
            camera.move(forward);
        }
        if (keys.getKey('s') || keys.getKey(KeyboardManager::KEY_DOWN)) {
            camera.move(forward * -1.0f);
        }
        if (keys.getKey('d') || keys.getKey(KeyboardManager::KEY_RIGHT)) {
            camera.move(right);
        }
        if (keys.getKey('a') || keys.getKey(KeyboardManager::KEY_LEFT)) {
            camera.move(right * -1.0f);
        }
        return true;
    }

    void render() override {
        Engine* engine = Engine::instance();
        Scene3D& scene = *engine->getScene3DMgr();
        engine->startRender();
        engine->clearScreen(BACKGROUND);
        scene.set3DMode(true);
        Vec3 const eye = scene.getCamera().getPosition();
        scene.setPosition(Vec3(0, 0, 0));
        VBOGroup::drawBunchOfVBOGroups(eye, {m_floor.get(), m_cubes.get()});
        // The sphere's vertices carry no place in the scene, so the position set here puts it in
        // the middle of the ring of cubes.
        scene.setPosition(Vec3(0, 2, -4));
        m_sphere->draw(eye, false);
        // The marker shows the last pick. As picking comes later in this method, a new point first
        // appears in the next frame.
        if (m_marker) {
            scene.setPosition(*m_marker);
            scene.drawCube(Vec3(0.3f, 0.3f, 0.3f), nullptr, Vec3(1, 1, 1), false);
        }
        // Picking reads the depth of this frame, so it runs once everything is drawn.
        if (m_pendingPick) {
            Vec3 const point = scene.get3DPosFrom2D(*m_pendingPick, nullptr);
            // Emptied so that one click gives one pick rather than one per frame.
            m_pendingPick.reset();
            m_marker = point;
            std::ostringstream line;
            line << "scene3d: picked " << point.x() << " " << point.y() << " " << point.z() << "\n";
            Utils::print(line.str());
        }
    }

    void onPointerPressed(int button, int x, int y) override {
        if (button == MouseManager::MOUSE_LEFT_BUTTON) {
            m_dragFrom = CoreUtils::BasicVector<2, int>(x, y);
        } else {
            // Any button but the left one asks for a pick. Only the position is kept, and a second
            // press before the next frame replaces it.
            m_pendingPick = CoreUtils::BasicVector<2, int>(x, y);
        }
    }
    void onPointerReleased(int button, int, int) override {
        if (button == MouseManager::MOUSE_LEFT_BUTTON) {
            m_dragFrom.reset();
        }
    }
    void onPointerMoved(bool, int x, int y) override {
        if (!m_dragFrom) {
            return;
        }
        Camera& camera = Engine::instance()->getScene3DMgr()->getCamera();
        // 0.3 degrees per unit of pointer travel: 10 to the right gives -3 degrees, which turns
        // the view right.
        camera.rotateY(-0.3f * static_cast<float>(x - m_dragFrom->x()));
        float const pitch = camera.getAngleX() - 0.3f * static_cast<float>(y - m_dragFrom->y());
        // Pitch stops at 80 degrees either way, short of straight up or down: 75 with y falling by
        // 30 would be 84 and becomes 80.
        camera.setAngleX(std::fmax(-80.0f, std::fmin(80.0f, pitch)));
        // The next event must measure from here, or the travel already applied would be added
        // again.
        m_dragFrom = CoreUtils::BasicVector<2, int>(x, y);
    }

private:
    static constexpr CoreUtils::BasicVector<4, unsigned char> BACKGROUND{150, 170, 200, 255};

    // The groups are given raw pointers to the materials, so the materials are declared first:
    // members are destroyed in reverse order, groups before materials, as in deinit.
    std::unique_ptr<Material> m_dieFace;
    std::unique_ptr<Material> m_blue;
    std::unique_ptr<VBOGroup> m_cubes;
    std::unique_ptr<VBOGroup> m_floor;
    std::unique_ptr<VBOGroup> m_sphere;
    std::optional<Vec3> m_marker;
    std::optional<CoreUtils::BasicVector<2, int>> m_pendingPick;
    // Holds a value only while the left button is down, and so doubles as the dragging flag.
    std::optional<CoreUtils::BasicVector<2, int>> m_dragFrom;
};

} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "scene3d";
    infos.windowSize = {640, 480};
    // at(0) throws std::out_of_range if args is empty.
    return new Scene3DExample(args.at(0).c_str(), infos);
}
