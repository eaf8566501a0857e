/*
 * Checks that CompressUtil packs memory blocks into zlib streams and unpacks them to the same
 * bytes. Two generators supply input, one that compresses well and one that hardly compresses.
 * compressData fills a CompressedBuffer, which the expanding functions then read and which
 * dropData releases at the end. The last test damages such a buffer in a child process, since a
 * bad stream ends the process instead of returning an error.
 */
#include "CompressUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <vector>
#include <zlib.h>

using namespace CompressUtil;

namespace {

// Vertex-like floats: smooth coordinates and repeated normals, as merged meshes hold them.
std::vector<unsigned char> meshLike(size_t bytes) {
    std::vector<float> values(bytes / sizeof(float));
    // Every eight floats form one vertex: three equal coordinates, three zeros and two ones. Index
    // 17 is 17 % 8 = 1 in vertex 2, so it holds 2.0; the pattern repeats after 64 vertices.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (i % 8 < 3) ? static_cast<float>(i / 8 % 64) : (i % 8 < 6 ? 0.0f : 1.0f);
    std::vector<unsigned char> out(bytes);
    std::memcpy(out.data(), values.data(), values.size() * sizeof(float));
    return out;
}

std::vector<unsigned char> noise(size_t bytes) {
    std::mt19937 generator(42);
    std::vector<unsigned char> out(bytes);
    for (auto& byte : out)
        byte = static_cast<unsigned char>(generator());
    return out;
}

} // namespace

TEST(CompressUtil, FirstOutputIsATenthMoreThanTheInputPlusThirteen) {
    const struct {
        unsigned long size, reserved;
    } cases[] = {
        {0, 13},
        {1, 14},
        {1000, 1113},
        {10, 24},
        // Single precision: the double product here would truncate to one byte less.
        {1572869, 1730169},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstOutputSize(c.size), c.reserved) << "size " << c.size;
    // Never below what zlib may need, or compress would fail on incompressible data.
    for (unsigned long size : {0ul, 1ul, 13ul, 4096ul, 65537ul, 1ul << 24, (1ul << 24) + 1, 4000000000ul})
        EXPECT_GE(firstOutputSize(size), compressBound(size)) << "size " << size;
}

TEST(CompressUtil, RoundTripGivesBackTheSameBytes) {
    const std::vector<unsigned char> blocks[] = {
        {}, {0x5a}, meshLike(1 << 20), noise(70000), std::vector<unsigned char>(100000, 0),
    };
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.size());
        CompressedBuffer buffer = compressData(block.data(), block.size());
        EXPECT_EQ(buffer.uncompressedSize, block.size());
        ASSERT_NE(buffer.data, nullptr);

        // A plain zlib stream: zlib itself reads it back.
        std::vector<unsigned char> direct(block.size() + 1);
        // length goes in as the room available and comes out as the bytes written. The one spare
        // byte in direct keeps the target non-empty for the empty block.
        uLongf length = direct.size();
        ASSERT_EQ(uncompress(direct.data(), &length, buffer.data, buffer.compressedSize), Z_OK);
        direct.resize(length);
        EXPECT_EQ(direct, block);

        auto* expanded = static_cast<unsigned char*>(uncompressData(buffer));
        EXPECT_EQ(std::vector<unsigned char>(expanded, expanded + block.size()), block);
        // The expanded block belongs to the caller and is released with free, not delete.
        std::free(expanded);

        std::vector<unsigned char> into(block.size());
        uncompressDataInto(buffer, into.data());
        EXPECT_EQ(into, block);
        buffer.dropData();
    }
}

TEST(CompressUtil, CompressedCopyIsTrimmedToItsSize) {
    const auto block = meshLike(1 << 20);
    CompressedBuffer buffer = compressData(block.data(), block.size());
    EXPECT_LT(buffer.compressedSize, block.size() / 20);
    // Untrimmed, the allocation would still span the 1.1 MiB reserved for the output.
    EXPECT_LT(malloc_usable_size(buffer.data), buffer.compressedSize + 4096);
    buffer.dropData();
}

TEST(CompressUtilDeathTest, DamagedStreamEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto block = meshLike(4096);
    // Never returns: if the damage goes unnoticed the child exits with 0, which fails the expected
    // code 1.
    auto expand = [&](auto damage) {
        CompressedBuffer buffer = compressData(block.data(), block.size());
        damage(buffer);
        // The 16 extra bytes keep the case that announces 16 bytes too many inside this vector.
        std::vector<unsigned char> out(block.size() + 16);
        uncompressDataInto(buffer, out.data());
        std::exit(0);
    };
    EXPECT_EXIT(expand([](CompressedBuffer& b) { b.data[b.compressedSize / 2] ^= 0xff; }),
                testing::ExitedWithCode(1), "");
    EXPECT_EXIT(expand([](CompressedBuffer& b) { b.compressedSize /= 2; }), testing::ExitedWithCode(1), "");
    // The stream still yields 4096 bytes while the buffer announces 4112, and then 4080 in the
    // case below; either mismatch must be fatal.
    EXPECT_EXIT(expand([](CompressedBuffer& b) { b.uncompressedSize += 16; }), testing::ExitedWithCode(1),
                "");
    EXPECT_EXIT(expand([](CompressedBuffer& b) { b.uncompressedSize -= 16; }), testing::ExitedWithCode(1),
                "");
}
