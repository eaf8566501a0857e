#pragma once

#include <cstdint>

namespace CompressUtil {

/// A zlib stream (the format of zlib's compress) and the size it expands to. Copied by value; the
/// bytes belong to whoever holds the record and are released once, with dropData.
struct CompressedBuffer {
    unsigned char* data = nullptr;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;

    /// Frees the bytes; the fields keep their values, so copies must not drop them again.
    void dropData();
};

} // namespace CompressUtil
