/*
 * Checks a growable array of plain elements whose capacity moves in chunks, with storage from a
 * MemoryPool or, when the pool pointer is null, without one. The tests number the elements through
 * their material with fill, then resize, merge or assign, and check with expectMaterials that the
 * numbers survived. Comparing data() before and after shows whether storage moved. Tests with a
 * pool destroy the buffers in an inner scope, because the pool must be empty before its area is
 * released.
 */
#include "ResizeableBuffer.h"
#include "MemoryPool.h"

#include <gtest/gtest.h>

using BufferUtils::ResizeableBuffer;

namespace {

// Shaped like a mesh quad: four corners and a material.
struct Quad {
    float corners[12];
    int material;
};

void fill(ResizeableBuffer<Quad>& buffer, int firstMaterial) {
    for (unsigned i = 0; i < buffer.size(); ++i)
        buffer.getPtr(i)->material = firstMaterial + static_cast<int>(i);
}

// The ASSERT leaves only this helper on the first mismatch; the calling test goes on.
void expectMaterials(const ResizeableBuffer<Quad>& buffer, unsigned from, unsigned count, int firstMaterial) {
    for (unsigned i = 0; i < count; ++i)
        ASSERT_EQ(buffer.getPtr(from + i)->material, firstMaterial + static_cast<int>(i))
            << "element " << from + i;
}

} // namespace

// In the table the chunk grows with the size: 256 up to 1000 elements, 32768 up to 100000, 262144
// up to 1000000 and 2621440 beyond. The capacity is (size / chunk + 1) * chunk, so 256 gives 512
// and 1001 gives 32768; size 0 gives 0.
TEST(ResizeableBuffer, CapacityIsTheNextChunkMultipleAboveTheSize) {
    const struct {
        std::uint32_t size, capacity;
    } cases[] = {
        {0, 0},           {1, 256},           {255, 256},         {256, 512},
        {1000, 1024},     {1001, 32768},      {32768, 65536},     {100000, 131072},
        {100001, 262144}, {1000000, 1048576}, {1000001, 2621440}, {2621440, 5242880},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResizeableBuffer<Quad>::capacityFor(c.size), c.capacity) << "size " << c.size;
}

TEST(ResizeableBuffer, GrowsByChunksKeepingElements) {
    ResizeableBuffer<Quad> buffer(nullptr);
    EXPECT_EQ(buffer.data(), nullptr);
    buffer.resize(1);
    EXPECT_EQ(buffer.capacity(), 256u);
    fill(buffer, 7);

    buffer.resize(256);
    EXPECT_EQ(buffer.capacity(), 512u);
    expectMaterials(buffer, 0, 1, 7);
    fill(buffer, 100);

    const Quad* before = buffer.data();
    buffer.resize(300);
    EXPECT_EQ(buffer.capacity(), 512u);
    EXPECT_EQ(buffer.data(), before);
    // Shrinking gives capacity back too, and the elements that still fit keep their values.
    buffer.resize(20);
    EXPECT_EQ(buffer.capacity(), 256u);
    EXPECT_EQ(buffer.size(), 20u);
    expectMaterials(buffer, 0, 20, 100);

    buffer.resize(0);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 0u);
    buffer.resize(5);
    EXPECT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 256u);
}

TEST(ResizeableBuffer, StorageLivesInThePoolAndLeavesItEmpty) {
    MemoryPool pool;
    pool.allocateGlobal(1024 * sizeof(Quad));
    unsigned chunks, bytes, allocs;
    {
        ResizeableBuffer<Quad> buffer(&pool);
        buffer.resize(10);
        fill(buffer, 3);
        pool.getInfos(&chunks, &bytes, &allocs);
        EXPECT_EQ(chunks, 1u);
        // The pool block covers the whole capacity, not only the 10 elements in use.
        EXPECT_EQ(bytes, 256 * sizeof(Quad));

        buffer.resize(600);
        pool.getInfos(&chunks, &bytes, &allocs);
        EXPECT_EQ(bytes, 768 * sizeof(Quad));
        expectMaterials(buffer, 0, 10, 3);

        // Beyond the area: the pool hands the storage over to the heap, elements intact.
        buffer.resize(5000);
        pool.getInfos(&chunks, &bytes, &allocs);
        // Capacity 32768 exceeds the 1024 elements of the area, so no chunk is left there, but the
        // heap block still counts as one alloc.
        EXPECT_EQ(chunks, 0u);
        EXPECT_EQ(allocs, 1u);
        expectMaterials(buffer, 0, 10, 3);
    }
    EXPECT_TRUE(pool.isEmpty());
    pool.unallocateGlobal();
}

TEST(ResizeableBuffer, MergeAppendsWithoutMovingWhenItFits) {
    ResizeableBuffer<Quad> first(nullptr), second(nullptr);
    first.resize(10);
    second.resize(10);
    fill(first, 0);
    fill(second, 50);
    const Quad* storage = first.data();

    first.mergeWith(second);
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(first.capacity(), 256u);
    EXPECT_EQ(first.data(), storage);
    expectMaterials(first, 0, 10, 0);
    expectMaterials(first, 10, 10, 50);
    expectMaterials(second, 0, 10, 50);

    ResizeableBuffer<Quad> big(nullptr);
    big.resize(250);
    fill(big, 1000);
    // 20 + 250 = 270 elements pass the capacity of 256, so this merge has to grow to 512.
    first.mergeWith(big);
    EXPECT_EQ(first.size(), 270u);
    EXPECT_EQ(first.capacity(), 512u);
    expectMaterials(first, 10, 10, 50);
    expectMaterials(first, 20, 250, 1000);

    // Merging with itself reads the elements from where they are after growing.
    big.mergeWith(big);
    EXPECT_EQ(big.size(), 500u);
    expectMaterials(big, 0, 250, 1000);
    expectMaterials(big, 250, 250, 1000);

    ResizeableBuffer<Quad> empty(nullptr);
    first.mergeWith(empty);
    EXPECT_EQ(first.size(), 270u);
}

TEST(ResizeableBuffer, AssignmentCopiesElementsIntoItsOwnPool) {
    MemoryPool pool;
    pool.allocateGlobal(512 * sizeof(Quad));
    {
        ResizeableBuffer<Quad> source(nullptr);
        source.resize(40);
        fill(source, 9);

        ResizeableBuffer<Quad> copy(&pool);
        copy = source;
        EXPECT_EQ(copy.size(), 40u);
        EXPECT_NE(copy.data(), source.data());
        expectMaterials(copy, 0, 40, 9);
        unsigned chunks, bytes, allocs;
        pool.getInfos(&chunks, &bytes, &allocs);
        // The one chunk shows that the copy kept its own pool and did not take over the null pool
        // of the source.
        EXPECT_EQ(chunks, 1u);

        copy = copy;
        expectMaterials(copy, 0, 40, 9);
        source.resize(0);
        // Assigning an empty buffer releases the storage, just like resize(0).
        copy = source;
        EXPECT_EQ(copy.size(), 0u);
        EXPECT_EQ(copy.data(), nullptr);
    }
    EXPECT_TRUE(pool.isEmpty());
    pool.unallocateGlobal();
}
