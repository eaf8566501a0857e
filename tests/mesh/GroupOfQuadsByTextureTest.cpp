/*
 * Exercises a table that maps each material to a list of quad groups: filling it, merging one
 * table into another, replacing a material's groups, and going to a compressed copy and back. The
 * tests build small groups with known quads, hand them to a table without deleting them
 * afterwards, and compare the contents group by group. Standard output is captured around merging
 * and destruction, because both can print a line that is checked as text.
 */
#include "GroupOfQuadsByTexture.h"

#include "Material.h"
#include "MemoryPool.h"
#include "MeshTestQuads.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using Meshes3D::GroupOfQuads;
using MeshTestQuads::row;
using MeshTestQuads::sameQuads;

// Materials made without a texture are opaque and need no graphics context.

TEST(GroupsOfQuadsByTexture, OpaqueMaterialGivesItsOneGroupAgain) {
    Material material;
    GroupsOfQuadsByTexture table;
    GroupOfQuads* first = table.getGroupOfQuadsFromTexture(&material, nullptr);
    GroupOfQuads* second = table.getGroupOfQuadsFromTexture(&material, nullptr);
    EXPECT_EQ(first, second);
    // Has to hold before the next line, since at() throws for a missing key.
    ASSERT_EQ(table.getData().count(&material), 1u);
    EXPECT_EQ(table.getData().at(&material).size(), 1u);
}

TEST(GroupsOfQuadsByTexture, MergingGathersAnOpaqueMaterialIntoOneGroup) {
    Material material;
    GroupsOfQuadsByTexture other;
    // Each add appends a group of its own, so the source holds two groups for one material, with 3
    // and 4 quads.
    other.add(&material, row(3, 0));
    other.add(&material, row(4, 10));

    GroupsOfQuadsByTexture table;
    testing::internal::CaptureStdout();
    table.mergeWith(other, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no pool, nothing to report";

    // A reference into the table and not a copy, so it also shows the result of the second merge
    // further down.
    const auto& groups = table.getData().at(&material);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0]->getNbQuads(), 7u);
    const auto& source = other.getData().at(&material);
    EXPECT_TRUE(sameQuads(*groups[0], 0, *source[0]));
    // The second source group starts after the 3 quads of the first, and 3 + 4 gives the 7 counted
    // above.
    EXPECT_TRUE(sameQuads(*groups[0], 3, *source[1]));
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(source[0]->getNbQuads(), 3u);
    EXPECT_EQ(source[1]->getNbQuads(), 4u);

    // Merging the same source again appends its quads once more, 7 + 7 = 14, and still keeps one
    // group. Nothing is replaced or recognised as a duplicate.
    table.mergeWith(other, nullptr);
    ASSERT_EQ(table.getData().at(&material).size(), 1u);
    EXPECT_EQ(groups[0]->getNbQuads(), 14u);
}

TEST(GroupsOfQuadsByTexture, MergingIntoAPoolReportsItsUse) {
    Material material;
    GroupsOfQuadsByTexture other;
    other.add(&material, row(3, 0));
    MemoryPool pool;
    pool.allocateGlobal(1 << 20);
    {
        // The inner scope destroys the table before the pool is checked for emptiness and
        // released.
        GroupsOfQuadsByTexture table;
        testing::internal::CaptureStdout();
        table.mergeWith(other, &pool);
        const std::string log = testing::internal::GetCapturedStdout();

        unsigned chunks = 0, bytes = 0, allocations = 0;
        // The expected line is built from the pool's own figures, so only the number of chunks is
        // fixed by the test.
        pool.getInfos(&chunks, &bytes, &allocations);
        EXPECT_EQ(chunks, 1u) << "the merged group's slots live in the pool";
        std::ostringstream expected;
        expected << "GroupsOfQuadsByTexture::mergeWith: nbChunks: " << chunks << ";sizeAllocated: " << bytes
                 << ";nbAlloc: " << allocations << "\n";
        EXPECT_EQ(log, expected.str());
        // Capturing starts as the last step of the scope, so that it catches what the table prints
        // when destroyed at the closing brace. The earlier capture has to be finished by then, as
        // only one can be active.
        testing::internal::CaptureStdout();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Delete GroupsOfQuadsByTexture (1)\n");
    EXPECT_TRUE(pool.isEmpty());
    pool.unallocateGlobal();
}

TEST(GroupsOfQuadsByTexture, CompressedCopyKeepsMaterialsOrderAndBytes) {
    Material materials[2];
    // Keys iterate in address order; the array gives a known order.
    Material* low = &materials[0];
    Material* high = &materials[1];
    GroupsOfQuadsByTexture table;
    // Added before the lower key, so the order checked below cannot come from the order of
    // insertion.
    table.add(high, row(5, 100));
    table.add(low, row(3, 0));
    // An empty group between two filled ones: the groups at 0 and 2 must come back as 0 and 1.
    table.add(low, new GroupOfQuads(nullptr));
    table.add(low, row(2, 50));

    // The caller owns the returned copy, and likewise the expanded table below.
    std::unique_ptr<CompressedGroupsOfQuadsByTexture> compressed(table.getCompressed());
    ASSERT_EQ(compressed->getData().size(), 2u);
    EXPECT_EQ(compressed->getData().begin()->first, low);
    EXPECT_EQ(compressed->getData().at(low).size(), 2u) << "the empty group is not carried over";
    EXPECT_EQ(compressed->getData().at(high).size(), 1u);

    std::unique_ptr<GroupsOfQuadsByTexture> expanded(compressed->getUncompressed());
    const auto& lowGroups = expanded->getData().at(low);
    const auto& original = table.getData().at(low);
    ASSERT_EQ(lowGroups.size(), 2u);
    ASSERT_EQ(lowGroups[0]->getNbQuads(), 3u);
    ASSERT_EQ(lowGroups[1]->getNbQuads(), 2u);
    EXPECT_TRUE(sameQuads(*lowGroups[0], 0, *original[0]));
    EXPECT_TRUE(sameQuads(*lowGroups[1], 0, *original[2]));
    const auto& highGroups = expanded->getData().at(high);
    ASSERT_EQ(highGroups.size(), 1u);
    ASSERT_EQ(highGroups[0]->getNbQuads(), 5u);
    EXPECT_TRUE(sameQuads(*highGroups[0], 0, *table.getData().at(high)[0]));
}

TEST(GroupsOfQuadsByTexture, OnlyEmptyGroupsCompressToNothing) {
    Material material;
    GroupsOfQuadsByTexture table;
    // Asking for a group creates an empty one, so the material is in the table. The compressed
    // copy drops even the key when no quads are left.
    table.getGroupOfQuadsFromTexture(&material, nullptr);
    std::unique_ptr<CompressedGroupsOfQuadsByTexture> compressed(table.getCompressed());
    EXPECT_TRUE(compressed->getData().empty());
    std::unique_ptr<GroupsOfQuadsByTexture> expanded(compressed->getUncompressed());
    EXPECT_TRUE(expanded->getData().empty());
}

TEST(GroupsOfQuadsByTexture, SetReplacesTheGroupsAndDeletionCountsMaterials) {
    Material first;
    Material second;
    auto* table = new GroupsOfQuadsByTexture();
    table->add(&first, row(2, 0));
    table->add(&first, row(3, 0));
    GroupOfQuads* replacement = row(1, 0);
    // The two groups added before give way to this one, and the table keeps the very pointer it
    // was given. Below, set also works for a material that had no entry yet.
    table->set(&first, replacement);
    ASSERT_EQ(table->getData().at(&first).size(), 1u);
    EXPECT_EQ(table->getData().at(&first)[0], replacement);
    table->set(&second, row(4, 0));
    EXPECT_EQ(table->getData().at(&second).size(), 1u);

    // The table is on the heap so that its destruction falls exactly between the start and end of
    // the capture.
    testing::internal::CaptureStdout();
    delete table;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Delete GroupsOfQuadsByTexture (2)\n");
}
