// A block world on the engine: 64 x 64 columns of grass, dirt and stone kept in 16 chunks, merged
// so every block face keeps its own sharp 16 x 16 tile, lit by a sun, faded into the sky by fog,
// culled to what the camera sees, with a beacon model loaded from an OBJ file. The left button
// removes the block under the pointer, the right button places a stone block against the face
// under it; O starts or stops the camera's orbit; Escape quits. Run it from the folder that holds
// data/ and shaders/. What happens is written to the log ("blocks: removed x y z", ...).

#include "BlockWorld.h"

#include <pipspire/AbstractMainClass.h>
#include <pipspire/Engine.h>
#include <pipspire/KeyboardManager.h>
#include <pipspire/MouseManager.h>
#include <pipspire/ObjModel.h>
#include <pipspire/Scene3D.h>
#include <pipspire/Utils.h>

#include <memory>
#include <sstream>

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;

class BlocksExample : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override {
        Scene3D& scene = *Engine::instance()->getScene3DMgr();
        m_world = std::make_unique<BlockWorld>();
        m_beacon = std::make_unique<Obj3D::ObjModel>("data/blocks/beacon.obj", TextureSampling::pixelArt());
        int const middle = BlockWorld::SIDE / 2;
        m_beacon->m_position =
            Vec3(middle + 0.5f, static_cast<float>(BlockWorld::heightAt(middle, middle)), middle + 0.5f);
        m_beacon->m_scale = Vec3(2, 2, 2);

        scene.setDirectionalLight(true, Vec3(-0.4f, -1.0f, -0.3f), Vec3(1.0f, 0.95f, 0.85f));
        scene.setAmbientLight(0.9f, Vec3(0.85f, 0.9f, 1.0f));
        scene.setFogColor(SKY);
        scene.adjustFog(45.0f, 95.0f);
        Camera& camera = scene.getCamera();
        camera.setFieldOfView(70.0f);
        camera.setLookAtTarget(Vec3(middle, 4, middle));
        camera.setPositionToLookAt(30.0f, -40.0f, 48.0f);

        std::ostringstream line;
        line << "blocks: init " << m_world->getNbChunks() << " chunks, " << m_world->getTriangleCount()
             << " triangles\n";
        Utils::print(line.str());
    }

    void deinit() override {
        m_beacon.reset();
        m_world.reset();
        Utils::print("blocks: deinit\n");
    }

    void onKeyPressed(int key) override {
        if (key == KeyboardManager::KEY_ESCAPE) {
            quit();
        } else if (key == 'o') {
            m_orbiting = !m_orbiting;
        }
    }

    void onPointerPressed(int button, int x, int y) override {
        // The ray needs only the camera and the window, so the click is handled right here.
        Vec3 origin, direction;
        Engine::instance()->getScene3DMgr()->get3DRayFrom2D(CoreUtils::BasicVector<2, int>(x, y), origin,
                                                            direction);
        bool const removing = button == MouseManager::MOUSE_LEFT_BUTTON;
        std::optional<BlockWorld::Cell> const cell =
            removing ? m_world->removeAlong(origin, direction) : m_world->placeAlong(origin, direction);
        std::ostringstream line;
        if (cell) {
            line << "blocks: " << (removing ? "removed " : "placed ") << cell->x() << " " << cell->y() << " "
                 << cell->z() << " (" << m_world->getLastRebuildCount() << " chunks rebuilt in "
                 << m_world->getLastRebuildMs() << " ms)\n";
        } else {
            line << "blocks: nothing under " << x << " " << y << "\n";
        }
        Utils::print(line.str());
    }

    bool update() override {
        if (m_orbiting) {
            Camera& camera = Engine::instance()->getScene3DMgr()->getCamera();
            m_yaw += 0.5f;
            camera.setPositionToLookAt(m_yaw, -40.0f, 48.0f);
        }
        return true;
    }

    void render() override {
        Engine* engine = Engine::instance();
        Scene3D& scene = *engine->getScene3DMgr();
        engine->startRender();
        engine->clearScreen(SKY);
        // The object switches to 3D itself; the world is drawn after it in the same frame.
        m_beacon->draw();
        scene.set3DMode(true);
        scene.setPosition(Vec3(0, 0, 0));
        m_world->draw(scene.getCamera().getPosition());
        if (!m_reported) {
            m_reported = true;
            std::ostringstream line;
            line << "blocks: first frame drew " << scene.getNbTrianglesDrawn() << " triangles\n";
            Utils::print(line.str());
        }
    }

private:
    static constexpr CoreUtils::BasicVector<4, unsigned char> SKY{160, 200, 235, 255};

    std::unique_ptr<BlockWorld> m_world;
    std::unique_ptr<Obj3D::ObjModel> m_beacon;
    bool m_orbiting = false;
    bool m_reported = false;
    float m_yaw = 30.0f;
};

} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "blocks";
    infos.windowSize = {800, 600};
    // Twice the window's pixels: the pointer gives virtual points, which picking takes as they are.
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = {1600, 1200};
    return new BlocksExample(args.at(0).c_str(), infos);
}
