// A small block world drawn in a real window with a repeating texture, unmerged and merged: the
// look-keeping merge draws the same pixels, where simplify stretches the picture.
#include "MeshGLWindow.h"

#include "QuadFacing.h"

#include "BlockChunks.h"
#include "Cube3D.h"
#include "GroupOfQuads.h"
#include "Material.h"
#include "VBOGroup.h"
#include "support/PngFile.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using CoreUtils::BasicVector;
using Meshes3D::BasicQuad;
using Meshes3D::BlockChunks;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;
using Vec3 = BasicVector<3, float>;
using Vec3i = BasicVector<3, int>;

namespace {

const int WORLD = 8;

int heightAt(int x, int z) {
    return 1 + (x * 3 + z * 5 + x * z) % 4;
}

// A 16 x 16 picture in which every texel differs from its neighbours and no two rows or columns
// are alike, so a stretched, shifted or mirrored picture shows.
std::string writeBlockPicture() {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            rgba.push_back(static_cast<unsigned char>(16 * x + 8));
            rgba.push_back(static_cast<unsigned char>(16 * y + 8));
            rgba.push_back(static_cast<unsigned char>(((x * 7 + y * 3) % 16) * 16));
            rgba.push_back(255);
        }
    }
    writePngFile("mesh_block.png", 16, 16, rgba);
    return "mesh_block.png";
}

// Every exposed face of the terrain, whole picture per face, tops white and sides grey.
std::vector<BasicQuad> terrainFaces(Cube3D::TexLayout layout) {
    const int steps[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    const auto filled = [](int x, int y, int z) {
        return x >= 0 && z >= 0 && x < WORLD && z < WORLD && y >= 0 && y < heightAt(x, z);
    };
    std::vector<BasicQuad> quads;
    for (int x = 0; x < WORLD; ++x) {
        for (int z = 0; z < WORLD; ++z) {
            for (int y = 0; y < heightAt(x, z); ++y) {
                for (int face = 0; face < 6; ++face) {
                    if (filled(x + steps[face][0], y + steps[face][1], z + steps[face][2])) {
                        continue;
                    }
                    BasicQuad& quad = quads.emplace_back();
                    Cube3D::getVerticesAndTexCoordCubeFace(
                        static_cast<Cube3D::FaceId>(face), &quad, Vec3(0.0f), Vec3(1.0f), Vec3(0.0f),
                        Vec3(1.0f), Vec3(0.5f), Vec3(x + 0.5f, y + 0.5f, z + 0.5f), false, layout);
                    const float top[4] = {1, 1, 1, 1};
                    const float side[4] = {0.7f, 0.7f, 0.7f, 1};
                    quad.copyColorFrom(face == Cube3D::FACE_TOP ? top : side);
                }
            }
        }
    }
    return quads;
}

std::unique_ptr<GroupOfQuads> groupOf(const std::vector<BasicQuad>& quads) {
    auto group = std::make_unique<GroupOfQuads>(nullptr);
    group->allocateMoreQuads(static_cast<unsigned>(quads.size()));
    for (const BasicQuad& quad : quads) {
        *group->getLastAndNext() = quad;
    }
    return group;
}

// A colour per plane of the world: the face direction and the height or depth of the plane.
float4 planeColor(const BasicQuad& quad) {
    const int facing = Meshes3D::quadFacingOf(quad);
    const float3& p = quad.vertices[0].position;
    const float plane = std::abs(facing) == 1 ? p.x : std::abs(facing) == 2 ? p.y : p.z;
    return float4(static_cast<float>(facing + 3) * 40.0f / 255.0f, (plane + 1.0f) * 20.0f / 255.0f, 0.5f,
                  1.0f);
}

// The world seen from above one corner, in perspective, with its picture and colours; or, with
// `planes`, untextured, each face in the colour of its plane.
std::vector<unsigned char> drawn(const Material& material, const std::vector<const GroupOfQuads*>& groups,
                                 bool planes) {
    VBOGroup buffers;
    for (const GroupOfQuads* group : groups) {
        std::vector<BasicQuad> quads(group->getData(0), group->getData(0) + group->getNbQuads());
        if (planes) {
            for (BasicQuad& quad : quads) {
                const float4 color = planeColor(quad);
                quad.copyColorFrom(&color.x);
            }
        }
        buffers.insert(&material, static_cast<int>(quads.size()), quads.data());
    }
    glViewport(0, 0, MeshGLWindow::SIZE, MeshGLWindow::SIZE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    if (planes) {
        glDisable(GL_TEXTURE_2D);
    } else {
        glEnable(GL_TEXTURE_2D);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1.0, 0.5, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(-2.0, 9.0, -3.0, 4.0, 1.0, 4.0, 0.0, 1.0, 0.0);
    buffers.draw(Vec3(-2.0f, 9.0f, -3.0f), false);
    glFinish();
    return MeshGLWindow::readPixels();
}

// What a merged drawing changed against the unmerged one. Where both show the same plane of the
// world (the same face direction at the same height or depth), the pixels must be equal. Elsewhere
// a pixel lies on the outline of a face, whose triangles now end elsewhere, and the rasteriser may
// give it to the face on either side; such pixels must lie on an outline of the unmerged drawing,
// or the merge opened a crack.
struct Difference {
    int samePlane = 0;      // pixels showing the same plane in both drawings
    int textureChanged = 0; // of those, pixels whose colour changed
    int largest = 0;        // the largest channel change among them
    int outlineChanged = 0; // pixels given to another plane, on an outline of the unmerged drawing
    int cracks = 0;         // pixels given to another plane away from every outline
};

// Plane colours lie 20 levels apart or more; interpolating a constant colour may round it by one.
bool samePlane(const std::vector<unsigned char>& a, size_t p, const std::vector<unsigned char>& b, size_t q) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[p + c] - b[q + c]) > 2) {
            return false;
        }
    }
    return true;
}

Difference compare(const std::vector<unsigned char>& expected,
                   const std::vector<unsigned char>& expectedPlanes, const std::vector<unsigned char>& got,
                   const std::vector<unsigned char>& gotPlanes) {
    Difference d;
    const int size = MeshGLWindow::SIZE;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t p = 4 * static_cast<size_t>(y * size + x);
            if (samePlane(expectedPlanes, p, gotPlanes, p)) {
                ++d.samePlane;
                int largest = 0;
                for (int c = 0; c < 3; ++c) {
                    largest = std::max(largest, std::abs(expected[p + c] - got[p + c]));
                }
                d.textureChanged += largest > 0;
                d.largest = std::max(d.largest, largest);
                continue;
            }
            bool onOutline = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < size && ny < size) {
                        const size_t q = 4 * static_cast<size_t>(ny * size + nx);
                        onOutline = onOutline || !samePlane(expectedPlanes, p, expectedPlanes, q);
                    }
                }
            }
            (onOutline ? d.outlineChanged : d.cracks) += 1;
        }
    }
    return d;
}

void expectSameLook(const Difference& d, size_t faces, unsigned merged) {
    SCOPED_TRACE(testing::Message() << faces << " faces, " << merged << " after merging");
    EXPECT_GT(d.samePlane, MeshGLWindow::SIZE * MeshGLWindow::SIZE * 9 / 10);
    EXPECT_LE(d.largest, 1) << d.textureChanged << " pixels changed";
    std::printf(
        "%d pixels show the same plane, %d of them changed by %d; %d went to another plane on an outline, "
        "%d elsewhere\n",
        d.samePlane, d.textureChanged, d.largest, d.outlineChanged, d.cracks);
    EXPECT_EQ(d.cracks, 0);
    EXPECT_LT(d.outlineChanged, MeshGLWindow::SIZE * MeshGLWindow::SIZE / 40);
}

Difference compareDrawings(const Material& material, const std::vector<const GroupOfQuads*>& unmerged,
                           const std::vector<const GroupOfQuads*>& merged) {
    return compare(drawn(material, unmerged, false), drawn(material, unmerged, true),
                   drawn(material, merged, false), drawn(material, merged, true));
}

} // namespace

TEST(LookKeepingMergeGL, AMergedWorldDrawsTheSamePixelsAsTheUnmergedOne) {
    MeshGLWindow::open();
    Material material(writeBlockPicture(), false);
    for (Cube3D::TexLayout layout : {Cube3D::TEX_CLASSIC, Cube3D::TEX_SAME_WAY}) {
        SCOPED_TRACE(layout == Cube3D::TEX_SAME_WAY ? "same way" : "classic");
        const std::vector<BasicQuad> faces = terrainFaces(layout);
        const auto unmerged = groupOf(faces);
        const auto merged = groupOf(faces);
        merged->mergeKeepingLook();
        ASSERT_LT(merged->getNbQuads() * 2, unmerged->getNbQuads()) << "the merge should join most faces";
        const Difference keeping = compareDrawings(material, {unmerged.get()}, {merged.get()});
        expectSameLook(keeping, faces.size(), merged->getNbQuads());

        // The control: simplify joins the same faces but keeps each quad's 0..1 coordinates, which
        // stretches the picture.
        const auto simplified = groupOf(faces);
        testing::internal::CaptureStdout();
        simplified->simplify(false);
        simplified->simplify(true);
        testing::internal::GetCapturedStdout();
        const Difference stretched = compareDrawings(material, {unmerged.get()}, {simplified.get()});
        EXPECT_GT(stretched.textureChanged, 5 * keeping.textureChanged);
        EXPECT_GT(stretched.largest, 64);
    }
}

TEST(LookKeepingMergeGL, ChunkedWorldDrawsAsTheUnmergedFaces) {
    MeshGLWindow::open();
    Material material(writeBlockPicture(), false);
    // The same world in four chunks, one material and one colour for every face.
    BlockChunks chunks(Vec3i(WORLD, 4, WORLD), Vec3i(4, 4, 4));
    chunks.setLook(1, BlockChunks::Look(&material, float4(0.7f, 0.7f, 0.7f, 1.0f)));
    for (int x = 0; x < WORLD; ++x) {
        for (int z = 0; z < WORLD; ++z) {
            for (int y = 0; y < heightAt(x, z); ++y) {
                chunks.setBlock(x, y, z, 1);
            }
        }
    }
    chunks.rebuild();
    std::vector<BasicQuad> faces = terrainFaces(Cube3D::TEX_SAME_WAY);
    const float grey[4] = {0.7f, 0.7f, 0.7f, 1};
    for (BasicQuad& quad : faces) {
        quad.copyColorFrom(grey);
    }
    const auto unmerged = groupOf(faces);
    std::vector<const GroupOfQuads*> parts;
    unsigned merged = 0;
    for (int c = 0; c < chunks.getNbChunks(); ++c) {
        for (const BlockChunks::Part& part : chunks.getParts(c)) {
            parts.push_back(part.quads.get());
            merged += part.quads->getNbQuads();
        }
    }
    ASSERT_EQ(parts.size(), 4u);
    expectSameLook(compareDrawings(material, {unmerged.get()}, parts), faces.size(), merged);
}
