#include "CompressUtil.h"

#include "Utils.h"

#include <cstdint>
#include <cstdlib>
#include <zlib.h>

namespace CompressUtil {

unsigned long firstOutputSize(unsigned long size) {
    return static_cast<unsigned long>(static_cast<float>(size) * 1.1f) + 13;
}

CompressedBuffer compressData(const void* source, unsigned long size) {
    Utils::assertion(size <= UINT32_MAX);
    CompressedBuffer buffer;
    buffer.uncompressedSize = static_cast<std::uint32_t>(size);
    uLongf compressedSize = firstOutputSize(size);
    auto* output = static_cast<Bytef*>(std::malloc(compressedSize));
    Utils::assertion(output != nullptr);
    Utils::assertion(compress(output, &compressedSize, static_cast<const Bytef*>(source), size) == Z_OK);
    // realloc of zero bytes may hand back null after freeing, but a zlib stream is never empty.
    buffer.data = static_cast<unsigned char*>(std::realloc(output, compressedSize));
    Utils::assertion(buffer.data != nullptr);
    buffer.compressedSize = static_cast<std::uint32_t>(compressedSize);
    return buffer;
}

void uncompressDataInto(const CompressedBuffer& buffer, void* destination) {
    uLongf length = buffer.uncompressedSize;
    Utils::assertion(
        uncompress(static_cast<Bytef*>(destination), &length, buffer.data, buffer.compressedSize) == Z_OK);
    Utils::assertion(length == buffer.uncompressedSize);
}

void* uncompressData(const CompressedBuffer& buffer) {
    // One byte at least, so that an empty block still gets a pointer the caller can free.
    void* destination = std::malloc(buffer.uncompressedSize == 0 ? 1 : buffer.uncompressedSize);
    Utils::assertion(destination != nullptr);
    uncompressDataInto(buffer, destination);
    return destination;
}

} // namespace CompressUtil
