// Render groups and material tables against real textures and vertex buffers in Xvfb.
#include "MeshGLWindow.h"

#include "Cube3D.h"
#include "GroupOfQuadsByTexture.h"
#include "Material.h"
#include "MeshTestQuads.h"
#include "RenderGroup.h"
#include "VBOGroup.h"

#include <gtest/gtest.h>

#include <memory>

using CoreUtils::BasicVector;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;
using MeshTestQuads::row;
using MeshTestQuads::sameQuads;
using Vec3 = BasicVector<3, float>;

namespace {

// The alpha byte is what tells the two pictures apart: 255 is opaque, and 128 makes
// containsTransparency() true for a material of the second. The first three bytes of OPAQUE_RGBA
// are also the colour that pixelsNear looks for, since blending at alpha 255 leaves the source
// colour unchanged.
const unsigned char OPAQUE_RGBA[4] = {200, 60, 30, 255};
const unsigned char CLEAR_RGBA[4] = {40, 90, 220, 128};

// The window and both pictures are made once for the suite and their paths kept in statics,
// because SetUpTestSuite is static and runs before the first test body. Each test builds its own
// materials from the paths, so counts kept per material never mix between tests.
class RenderGroupGL : public testing::Test {
protected:
    static void SetUpTestSuite() {
        MeshGLWindow::open();
        s_opaque = MeshGLWindow::writePicture("mesh_opaque.png", 8, OPAQUE_RGBA);
        s_clear = MeshGLWindow::writePicture("mesh_clear.png", 8, CLEAR_RGBA);
    }

    static std::string s_opaque;
    static std::string s_clear;
};

std::string RenderGroupGL::s_opaque;
std::string RenderGroupGL::s_clear;

// The given faces of a box of half size 1 centred on the origin, white, whole texture.
GroupOfQuads* boxFaces(int firstFace, int lastFace) {
    auto* group = new GroupOfQuads(nullptr);
    // Both ends of the range are included, so faces 3 to 5 need 5 - 3 + 1 = 3 quads. The room has
    // to be there before getLast() hands out a quad to write into.
    group->allocateMoreQuads(static_cast<unsigned>(lastFace - firstFace + 1));
    const float white[4] = {1, 1, 1, 1};
    for (int face = firstFace; face <= lastFace; ++face) {
        Meshes3D::BasicQuad* quad = group->getLast();
        Cube3D::getVerticesAndTexCoordCubeFace(static_cast<Cube3D::FaceId>(face), quad, Vec3(0.0f),
                                               Vec3(1.0f), Vec3(0.0f), Vec3(1.0f), Vec3(1.0f), Vec3(0.0f),
                                               false);
        // White leaves the texture's own colour untouched where the two are multiplied, which is
        // what lets a test compare pixels with the picture's bytes.
        quad->copyColorFrom(white);
        // getLast() gives the quad being filled and next() moves past it, so next() comes after
        // the last write to the quad.
        group->next();
    }
    // The group is allocated here and the callers hand it straight to a RenderGroup without
    // deleting it, so each call must build a new one.
    return group;
}

// Gives 0 both for a material with no entry and for one whose entry has dropped to 0; a test that
// must tell them apart asks s_counts itself. On the way it checks that isUsedMaterial agrees with
// the table, where only a count above 0 means used.
int countOf(const Material& material) {
    const auto found = RenderGroup::s_counts.find(&material);
    EXPECT_EQ(RenderGroup::isUsedMaterial(&material),
              found != RenderGroup::s_counts.end() && found->second > 0);
    return found == RenderGroup::s_counts.end() ? 0 : found->second;
}

// Draws the group seen from above a corner, orthographic, and returns the window's pixels.
std::vector<unsigned char> drawn(const RenderGroup& group) {
    glViewport(0, 0, MeshGLWindow::SIZE, MeshGLWindow::SIZE);
    glClearColor(0, 0, 0, 1);
    // The depth buffer is cleared with the colour: depths left by one drawing would otherwise
    // reject fragments of the next, and two equal groups would give different pictures.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A corner of the box is sqrt(3), about 1.73, from the origin, so the box fits within 2.5 at
    // whatever angle it is turned.
    glOrtho(-2.5, 2.5, -2.5, 2.5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Each call multiplies on the right, so a vertex is first turned 40 degrees about y and then
    // tilted 30 degrees about x.
    glRotatef(30, 1, 0, 0);
    glRotatef(40, 0, 1, 0);
    group.draw(Vec3(0.0f, 0.0f, 5.0f), false);
    glFinish();
    return MeshGLWindow::readPixels();
}

// Steps through four bytes per pixel and ignores alpha. Each channel may be off by 2 for rounding:
// for a red of 200, 198 counts and 197 does not. The bytes are widened to int before the
// subtraction, so a negative difference is handled by std::abs.
int pixelsNear(const std::vector<unsigned char>& pixels, const unsigned char rgb[3]) {
    int count = 0;
    for (size_t p = 0; p < pixels.size(); p += 4) {
        if (std::abs(pixels[p] - rgb[0]) <= 2 && std::abs(pixels[p + 1] - rgb[1]) <= 2 &&
            std::abs(pixels[p + 2] - rgb[2]) <= 2) {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST_F(RenderGroupGL, TransparentMaterialsKeepAGroupPerObject) {
    Material clear(s_clear, false);
    ASSERT_TRUE(clear.containsTransparency());
    GroupsOfQuadsByTexture table;
    GroupOfQuads* first = table.getGroupOfQuadsFromTexture(&clear, nullptr);
    // The same key is asked for twice on purpose: for a transparent material the table appends a
    // second group instead of returning the first.
    GroupOfQuads* second = table.getGroupOfQuadsFromTexture(&clear, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(table.getData().at(&clear).size(), 2u);

    GroupsOfQuadsByTexture other;
    // The groups have different sizes, 3 and 4 quads, so the counts alone show that merging kept
    // both groups and their order.
    other.add(&clear, row(3, 0));
    other.add(&clear, row(4, 10));
    GroupsOfQuadsByTexture merged;
    merged.mergeWith(other, nullptr);
    const auto& groups = merged.getData().at(&clear);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->getNbQuads(), 3u);
    EXPECT_EQ(groups[1]->getNbQuads(), 4u);
    EXPECT_NE(groups[0], other.getData().at(&clear)[0]) << "merging copies, it does not take other's groups";
    EXPECT_TRUE(sameQuads(*groups[1], 0, *other.getData().at(&clear)[1]));
}

TEST_F(RenderGroupGL, FinalizeKeepsOnlyTheBuffersAndCountsTheirMaterial) {
    for (bool pickable : {true, false}) {
        SCOPED_TRACE(pickable ? "pickable" : "not pickable");
        Material material(s_opaque, false);
        // A second material of the same picture shares its texture but is counted on its own.
        Material twin(s_opaque, false);
        // Allocated with new so that the test can destroy one group while the other lives, and
        // watch the count follow each destruction.
        auto* first = new RenderGroup(nullptr, true);
        first->setGroupOfQuadsForMaterial(material, boxFaces(0, 5));
        first->finalize(pickable);
        EXPECT_EQ(first->getUncompressed(), nullptr);
        EXPECT_EQ(first->getCompressed(), nullptr);
        ASSERT_NE(first->getVBOGroup(), nullptr);
        EXPECT_EQ(first->getNbVBOs(), 1);
        // Six faces of four vertices each make 24.
        EXPECT_EQ(first->getVertexCountSoFar(), 24);
        EXPECT_EQ(countOf(material), 1);
        EXPECT_EQ(countOf(twin), 0);

        // This group has two faces and not six, yet raises the count by one as the first did: the
        // count goes by buffers, not by quads.
        auto* second = new RenderGroup(nullptr, true);
        second->setGroupOfQuadsForMaterial(material, boxFaces(0, 1));
        second->finalize(pickable);
        EXPECT_EQ(countOf(material), 2);

        delete first;
        EXPECT_EQ(countOf(material), 1);
        delete second;
        EXPECT_EQ(countOf(material), 0);
        EXPECT_EQ(RenderGroup::s_counts.count(&material), 1u) << "the entry stays, at 0";
        // The table is keyed by address and outlives this material, which ends with the loop body.
        // Without the erase a dangling key would stay behind, and the next round's material could
        // land on the same address and find it.
        RenderGroup::s_counts.erase(&material);
    }
}

TEST_F(RenderGroupGL, BuffersBuiltFromAnotherGroupAddUp) {
    Material material(s_opaque, false);
    Material clear(s_clear, false);
    RenderGroup source(nullptr, true);
    source.setGroupOfQuadsForMaterial(material, boxFaces(0, 2));
    source.addGroupOfQuadsForMaterial(clear, boxFaces(3, 5));
    source.addGroupOfQuadsForMaterial(clear, new GroupOfQuads(nullptr));

    RenderGroup target(nullptr, false);
    target.createVBOsFromOther(source);
    target.createVBOsFromOther(source);
    // One build uploads 3 opaque and 3 transparent quads, 6 * 4 = 24 vertices, and the second
    // build adds as many again instead of replacing them.
    EXPECT_EQ(target.getVertexCountSoFar(), 2 * 24);
    EXPECT_EQ(target.getNbVBOs(), 2) << "one opaque buffer per build; transparent ones are not counted";
    EXPECT_EQ(target.getVBOGroup()->getTransparentVBOs().size(), 2u) << "empty groups are not uploaded";
    // Transparent buffers are missing from getNbVBOs() but do count as uses of their material, one
    // for each build.
    EXPECT_EQ(countOf(material), 2);
    EXPECT_EQ(countOf(clear), 2);
    target.dropVBOs();
    EXPECT_EQ(target.getVBOGroup(), nullptr);
    EXPECT_EQ(countOf(material), 0);
    EXPECT_EQ(countOf(clear), 0);
    RenderGroup::s_counts.erase(&material);
    RenderGroup::s_counts.erase(&clear);
}

TEST_F(RenderGroupGL, ParkedGeometryDrawsExactlyAsFinalizedGeometry) {
    Material material(s_opaque, false);
    Material clear(s_clear, false);
    // Run once for each group, so both get equal quads in memory of their own and neither depends
    // on what happens to the other.
    auto build = [&](RenderGroup& group) {
        group.setGroupOfQuadsForMaterial(material, boxFaces(0, 2));
        group.addGroupOfQuadsForMaterial(clear, boxFaces(3, 5));
    };
    RenderGroup direct(nullptr, true);
    build(direct);
    direct.finalize(true);

    RenderGroup parked(nullptr, true);
    build(parked);
    // The order matters: each form is dropped only after the other has been made from it, so the
    // geometry exists at every step. finalize then finds uncompressed quads, as it does for the
    // direct group.
    parked.createCompressedFromUncompressed();
    parked.dropUncompressed();
    parked.createUncompressedFromCompressed();
    parked.dropCompressed();
    parked.finalize(true);

    EXPECT_EQ(parked.getVertexCountSoFar(), direct.getVertexCountSoFar());
    EXPECT_EQ(parked.getNbVBOs(), direct.getNbVBOs());
    const std::vector<unsigned char> expected = drawn(direct);
    const std::vector<unsigned char> got = drawn(parked);
    // Guards the comparison below, which two blank windows would also pass.
    EXPECT_GT(pixelsNear(expected, OPAQUE_RGBA), 200) << "the opaque faces must show their texture";
    EXPECT_TRUE(expected == got) << "the round trip changed what is drawn";
    RenderGroup::s_counts.erase(&material);
    RenderGroup::s_counts.erase(&clear);
}
