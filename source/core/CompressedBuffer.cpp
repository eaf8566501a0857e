/*
 * Frees a compressed block's bytes; the record itself stays as is.
 */
#include "CompressedBuffer.h"

#include <cstdlib>

namespace CompressUtil {

void CompressedBuffer::dropData() {
    std::free(data);
}

} // namespace CompressUtil
