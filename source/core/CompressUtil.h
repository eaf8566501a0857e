#pragma once

#include "CompressedBuffer.h"

/// Packs blocks of memory with zlib and unpacks them; render groups keep their quads this way while
/// they are not drawn. Every failure is a broken invariant and ends the process.
namespace CompressUtil {

/// Bytes reserved for the compressed stream before it is trimmed to its real size: a tenth more
/// than the input plus zlib's fixed overhead, always at least zlib's own worst case.
unsigned long firstOutputSize(unsigned long size);

CompressedBuffer compressData(const void* source, unsigned long size);
/// destination must hold buffer.uncompressedSize bytes.
void uncompressDataInto(const CompressedBuffer& buffer, void* destination);
/// Returns malloc'd bytes that the caller frees.
void* uncompressData(const CompressedBuffer& buffer);

} // namespace CompressUtil
