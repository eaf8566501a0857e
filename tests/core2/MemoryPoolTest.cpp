/*
 * Checks a pool that hands out blocks from one fixed area and falls back to the heap when no gap
 * in the area fits. The fixture reserves 1000 bytes, finds where they start, and requires that
 * each test gives back its blocks before the area is released. Tests compare addresses with that
 * start and read the counters: chunks and bytes cover only blocks in the area, while allocs counts
 * heap blocks too. The last test checks that broken preconditions end the process.
 */
#include "MemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Infos {
    unsigned chunks, bytes, allocs;
    bool operator==(const Infos&) const = default;
};

Infos infosOf(const MemoryPool& pool) {
    Infos infos{};
    pool.getInfos(&infos.chunks, &infos.bytes, &infos.allocs);
    return infos;
}

std::ostream& operator<<(std::ostream& out, const Infos& infos) {
    return out << infos.chunks << " chunks, " << infos.bytes << " bytes, " << infos.allocs << " allocs";
}

// A pool of 1000 bytes; the first block placed in an empty pool tells where its area starts.
class MemoryPoolTest : public testing::Test {
protected:
    void SetUp() override {
        m_pool.allocateGlobal(1000);
        // The probe block is given back at once, so each test starts with an empty pool and m_area
        // keeps only the address.
        void* first = m_pool.allocate(1);
        m_area = static_cast<unsigned char*>(first);
        m_pool.unallocate(first);
    }
    void TearDown() override {
        EXPECT_TRUE(m_pool.isEmpty());
        m_pool.unallocateGlobal();
    }
    // The bound must match the size given to allocateGlobal; the end is excluded.
    bool inArea(const void* p) const { return p >= m_area && p < m_area + 1000; }

    MemoryPool m_pool;
    unsigned char* m_area = nullptr;
};

} // namespace

TEST(MemoryPool, NewPoolIsEmptyAndServesEverythingFromTheHeap) {
    MemoryPool pool;
    EXPECT_TRUE(pool.isEmpty());
    EXPECT_EQ(infosOf(pool), (Infos{0, 0, 0}));
    void* p = pool.allocate(64);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xab, 64);
    EXPECT_EQ(infosOf(pool), (Infos{0, 0, 1}));
    EXPECT_FALSE(pool.isOkToAllocateHere_(p, 1));
    pool.unallocate(p);
    EXPECT_TRUE(pool.isEmpty());
}

TEST_F(MemoryPoolTest, FirstFitInAddressOrderThenHeap) {
    void* a = m_pool.allocate(400);
    void* b = m_pool.allocate(400);
    // Only bytes 800 to 1000 are free, so this request for 400 goes to the heap. It raises allocs
    // to 3 but leaves chunks at 2 and bytes at 800.
    void* c = m_pool.allocate(400);
    EXPECT_EQ(a, m_area);
    EXPECT_EQ(b, m_area + 400);
    EXPECT_FALSE(inArea(c));
    EXPECT_EQ(infosOf(m_pool), (Infos{2, 800, 3}));

    m_pool.unallocate(a);
    void* d = m_pool.allocate(300);
    EXPECT_EQ(d, m_area);
    // 100 bytes left before b, 200 after it: a block of 150 goes after b.
    void* e = m_pool.allocate(150);
    EXPECT_EQ(e, m_area + 800);
    void* f = m_pool.allocate(100);
    EXPECT_EQ(f, m_area + 300);
    // In the area 300 + 100 + 400 + 150 = 950 bytes are in use; the fifth block is c on the heap.
    EXPECT_EQ(infosOf(m_pool), (Infos{4, 950, 5}));

    for (void* p : {b, c, d, e, f})
        m_pool.unallocate(p);
}

TEST_F(MemoryPoolTest, OversizedRequestComesFromTheHeap) {
    void* p = m_pool.allocate(2000);
    EXPECT_FALSE(inArea(p));
    std::memset(p, 1, 2000);
    EXPECT_EQ(infosOf(m_pool), (Infos{0, 0, 1}));
    // The table is empty, yet a block is still out.
    EXPECT_FALSE(m_pool.isEmpty());
    m_pool.unallocate(p);
}

TEST_F(MemoryPoolTest, PlacementTest) {
    void* a = m_pool.allocate(100);
    void* b = m_pool.allocate(100);
    m_pool.unallocate(a);
    // b now sits at 100..200 with a gap of 100 before it.
    const struct {
        int offset;
        unsigned size;
        bool ok;
    } cases[] = {
        {0, 100, true},   {0, 101, false},   {50, 50, true}, {50, 51, false}, {100, 1, false},
        {200, 800, true}, {200, 801, false}, {999, 1, true}, {999, 2, false},
    };
    // Ranges exclude their end: 200 + 800 reaches the end of the area and fits, 999 + 2 passes it,
    // and offset 100 is already the first byte of b.
    for (const auto& c : cases)
        EXPECT_EQ(m_pool.isOkToAllocateHere_(m_area + c.offset, c.size), c.ok)
            << "offset " << c.offset << " size " << c.size;
    // With b gone the whole area is one gap, so exactly 1000 bytes fit.
    m_pool.unallocate(b);
    EXPECT_TRUE(m_pool.isOkToAllocateHere_(m_area, 1000));
    EXPECT_FALSE(m_pool.isOkToAllocateHere_(m_area, 1001));
}

TEST_F(MemoryPoolTest, ReallocateShrinksAndGrowsInPlaceWhenThereIsRoom) {
    auto* a = static_cast<unsigned char*>(m_pool.allocate(100));
    auto* b = static_cast<unsigned char*>(m_pool.allocate(100));
    EXPECT_EQ(m_pool.reallocate(a, 40), a);
    EXPECT_EQ(infosOf(m_pool), (Infos{2, 140, 2}));
    // Freed by the shrink: 60 bytes before b.
    EXPECT_EQ(m_pool.reallocate(a, 100), a);
    EXPECT_EQ(m_pool.reallocate(b, 900), b);
    EXPECT_EQ(infosOf(m_pool), (Infos{2, 1000, 2}));
    m_pool.unallocate(a);
    m_pool.unallocate(b);
}

TEST_F(MemoryPoolTest, ReallocateMovesBlockAndKeepsItsBytes) {
    auto* a = static_cast<unsigned char*>(m_pool.allocate(100));
    auto* b = static_cast<unsigned char*>(m_pool.allocate(100));
    for (int i = 0; i < 100; ++i)
        a[i] = static_cast<unsigned char>(i);

    // Blocked by b: moves to the first place that fits, after b.
    auto* moved = static_cast<unsigned char*>(m_pool.reallocate(a, 300));
    EXPECT_EQ(moved, m_area + 200);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], i);
    // The old place of a was released by the move: 100 bytes for b and 300 for the moved block
    // remain. From here on only the returned pointer is valid.
    EXPECT_EQ(infosOf(m_pool), (Infos{2, 400, 2}));

    // Past the area's end with no room elsewhere: the heap takes it, bytes and all.
    auto* onHeap = static_cast<unsigned char*>(m_pool.reallocate(moved, 5000));
    EXPECT_FALSE(inArea(onHeap));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(onHeap[i], i);
    EXPECT_EQ(infosOf(m_pool), (Infos{1, 100, 2}));

    // A heap block stays a heap block.
    onHeap = static_cast<unsigned char*>(m_pool.reallocate(onHeap, 10000));
    EXPECT_FALSE(inArea(onHeap));
    EXPECT_EQ(onHeap[99], 99);
    EXPECT_EQ(infosOf(m_pool), (Infos{1, 100, 2}));

    m_pool.unallocate(onHeap);
    m_pool.unallocate(b);
}

TEST(MemoryPool, HeapBlocksOutliveTheArea) {
    MemoryPool pool;
    pool.allocateGlobal(16);
    // 32 bytes do not fit the 16-byte area, so this block is on the heap and stays usable after
    // the area is released.
    auto* p = static_cast<char*>(pool.allocate(32));
    pool.unallocateGlobal();
    std::memset(p, 7, 32);
    EXPECT_EQ(p[31], 7);
    pool.unallocate(p);
    EXPECT_TRUE(pool.isEmpty());
    // Releasing nothing, as free() allows, leaves the count alone.
    pool.unallocate(nullptr);
    EXPECT_TRUE(pool.isEmpty());
}

TEST(MemoryPoolDeathTest, BrokenPreconditionsEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A second area may not be reserved while the first is still held.
    EXPECT_EXIT(
        {
            MemoryPool pool;
            pool.allocateGlobal(10);
            pool.allocateGlobal(10);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            MemoryPool pool;
            pool.allocateGlobal(10);
            pool.allocate(0);
        },
        testing::ExitedWithCode(1), "");
}
