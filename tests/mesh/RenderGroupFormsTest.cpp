// The quad and compressed forms of render groups, which need no graphics context.
#include "RenderGroup.h"

#include "GroupOfQuadsByTexture.h"
#include "Material.h"
#include "MemoryPool.h"
#include "MeshTestQuads.h"

#include <gtest/gtest.h>

#include <regex>

using MeshTestQuads::row;
using MeshTestQuads::sameQuads;

// Each form is dropped as soon as the other has been made from it, so the quads compared at the
// end can only have come through the compressed form.
TEST(RenderGroupForms, ParkedQuadsComeBackUnchanged) {
    Material material;
    RenderGroup group(nullptr, true);
    group.setGroupOfQuadsForMaterial(material, row(6, 0));
    // The first row is handed to the group, so the comparison needs a second one built from the
    // same arguments. It stays with the test, which deletes it at the end.
    Meshes3D::GroupOfQuads* reference = row(6, 0);

    ASSERT_NE(group.createCompressedFromUncompressed(), nullptr);
    group.dropUncompressed();
    EXPECT_EQ(group.getUncompressed(), nullptr);
    GroupsOfQuadsByTexture* back = group.createUncompressedFromCompressed();
    ASSERT_EQ(back, group.getUncompressed());
    group.dropCompressed();
    EXPECT_EQ(group.getCompressed(), nullptr);

    // The map is keyed by the address of the material, so the lookup needs the very object used
    // when the quads were set; `at` throws if that key is missing.
    const auto& groups = back->getData().at(&material);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0]->getNbQuads(), 6u);
    EXPECT_TRUE(sameQuads(*groups[0], 0, *reference));
    delete reference;
}

// The number of groups under one material goes 1, 2, 1: a repeated get returns the existing group,
// add appends a second beside it, and set replaces both with the new row of 3 quads.
TEST(RenderGroupForms, MaterialOperationsKeyOnTheMaterial) {
    Material material;
    RenderGroup group(nullptr, true);
    Meshes3D::GroupOfQuads* built = group.getGroupOfQuadsFromMaterial(material);
    EXPECT_EQ(group.getGroupOfQuadsFromMaterial(material), built);
    group.addGroupOfQuadsForMaterial(material, row(2, 0));
    EXPECT_EQ(group.getUncompressed()->getData().at(&material).size(), 2u);
    group.setGroupOfQuadsForMaterial(material, row(3, 0));
    ASSERT_EQ(group.getUncompressed()->getData().at(&material).size(), 1u);
    EXPECT_EQ(group.getUncompressed()->getData().at(&material)[0]->getNbQuads(), 3u);
}

TEST(RenderGroupForms, MergeReportsThePoolOnlyWhenThereIsOne) {
    Material material;
    RenderGroup source(nullptr, true);
    source.addGroupOfQuadsForMaterial(material, row(4, 0));

    RenderGroup plain(nullptr, true);
    testing::internal::CaptureStdout();
    plain.mergeWith(source);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(plain.getUncompressed()->getData().at(&material)[0]->getNbQuads(), 4u);

    // Declared outside the inner block so that it outlives the pooled group: the group's
    // destructor has to run before the pool is checked for emptiness and its global memory
    // released.
    MemoryPool pool;
    pool.allocateGlobal(1 << 20);
    {
        RenderGroup pooled(&pool, true);
        testing::internal::CaptureStdout();
        pooled.mergeWith(source);
        pooled.mergeWith(source);
        const std::string log = testing::internal::GetCapturedStdout();
        // Before the first merge the pool is empty; the second merge reuses the same group.
        const std::regex expected(
            "RenderGroup::mergeWith: nbChunks: 0;sizeAllocated: 0;nbAlloc: 0\n"
            "GroupsOfQuadsByTexture::mergeWith: nbChunks: 1;sizeAllocated: [1-9][0-9]*;nbAlloc: 1\n"
            "RenderGroup::mergeWith: nbChunks: 1;sizeAllocated: [1-9][0-9]*;nbAlloc: 1\n"
            "GroupsOfQuadsByTexture::mergeWith: nbChunks: 1;sizeAllocated: [1-9][0-9]*;nbAlloc: 1\n");
        // `regex_match` must consume the whole log, so an extra or missing line fails. Chunk and
        // allocation counts are fixed, while the allocated size may be any positive number.
        EXPECT_TRUE(std::regex_match(log, expected)) << log;
        // Both merges append to the same group: 4 + 4 = 8 quads.
        EXPECT_EQ(pooled.getUncompressed()->getData().at(&material)[0]->getNbQuads(), 8u);
    }
    EXPECT_TRUE(pool.isEmpty());
    pool.unallocateGlobal();
}

// `EXPECT_EXIT` runs each block in a child process, so the expected exit with code 1 does not end
// the test run.
TEST(RenderGroupFormsDeathTest, CreatingAFormTwiceStops) {
    EXPECT_EXIT(
        {
            RenderGroup group(nullptr, true);
            group.createCompressedFromUncompressed();
            group.createCompressedFromUncompressed();
        },
        testing::ExitedWithCode(1), "");
    // A group constructed with `true` already holds an uncompressed form, so a single create call
    // is enough to stop here.
    EXPECT_EXIT(
        {
            RenderGroup group(nullptr, true);
            group.createEmptyUncompressed();
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            RenderGroup group(nullptr, false);
            group.removeFromPicking();
        },
        testing::ExitedWithCode(1), "");
}
