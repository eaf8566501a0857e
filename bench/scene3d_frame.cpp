// Frame time for 100 000 textured quads drawn from vertex buffer groups, beside the same quads
// sent in immediate mode, in a real GLUT window (Xvfb and Mesa on the test machines). Each frame
// clears, draws everything and waits for the driver to finish.
#include "BasicQuad.h"
#include "Material.h"
#include "VBO.h"
#include "VBOGroup.h"

#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include "support/XDisplay.h"

namespace {

int const GRID = 317; // 317 x 317 is just over 100 000 quads.
int const NB_QUADS = 100000;

struct Fixture {
    std::vector<Meshes3D::BasicQuad> quads;
    std::unique_ptr<Material> material;
    std::unique_ptr<VBOGroup> group;
};

// A wall of small quads facing the camera, filling the view.
std::vector<Meshes3D::BasicQuad> wallOfQuads() {
    std::vector<Meshes3D::BasicQuad> quads(NB_QUADS);
    float const corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float const cell = 2.0f / GRID;
    for (int i = 0; i < NB_QUADS; ++i) {
        float const x = -1.0f + cell * static_cast<float>(i % GRID);
        float const y = -1.0f + cell * static_cast<float>(i / GRID);
        for (int v = 0; v < 4; ++v) {
            Meshes3D::BasicVertex& vertex = quads[i].vertices[v];
            vertex.position = float3(x + cell * corners[v][0], y + cell * corners[v][1], -0.5f);
            vertex.normal = float3(0, 0, 1);
            vertex.texCoord[0] = corners[v][0];
            vertex.texCoord[1] = corners[v][1];
            vertex.color = float4(1, 1, 1, 1);
        }
    }
    return quads;
}

Fixture& fixture() {
    static Fixture* made = nullptr;
    if (made == nullptr) {
        testsupport::initGlut("bench_scene3d_frame");
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(512, 512);
        glutCreateWindow("bench_scene3d_frame");
        glutDisplayFunc([] {});
        VBO::checkAndInit();
        made = new Fixture;
        made->quads = wallOfQuads();
        made->material = std::make_unique<Material>();
        made->material->loadTextureFromMaterialColor(false);
        made->group = std::make_unique<VBOGroup>();
        made->group->insert(made->material.get(), NB_QUADS, made->quads.data());
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
    }
    return *made;
}

// Argument 0: the whole 512 x 512 window, where a software renderer spends the frame filling
// pixels. Argument 1: the quads face away and are culled, leaving what the two ways of sending
// vertices cost.
void prepare(benchmark::State const& state) {
    glCullFace(state.range(0) == 0 ? GL_BACK : GL_FRONT);
}

void BM_FrameFromVertexBuffers(benchmark::State& state) {
    Fixture& f = fixture();
    prepare(state);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        f.group->draw(CoreUtils::BasicVector<3, float>(0, 0, 0), false);
        glFinish();
    }
    state.counters["quads"] = NB_QUADS;
}

void BM_FrameInImmediateMode(benchmark::State& state) {
    Fixture& f = fixture();
    prepare(state);
    // Immediate mode draws the quads' own counter-clockwise fronts.
    glFrontFace(GL_CCW);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        f.material->setAsCurrentMaterial(false);
        glBegin(GL_QUADS);
        for (Meshes3D::BasicQuad const& quad : f.quads) {
            for (Meshes3D::BasicVertex const& v : quad.vertices) {
                glTexCoord2fv(v.texCoord);
                glNormal3f(v.normal.x, v.normal.y, v.normal.z);
                glColor4f(v.color.x, v.color.y, v.color.z, v.color.w);
                glVertex3f(v.position.x, v.position.y, v.position.z);
            }
        }
        glEnd();
        glFinish();
    }
    state.counters["quads"] = NB_QUADS;
}

} // namespace

BENCHMARK(BM_FrameFromVertexBuffers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameInImmediateMode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
