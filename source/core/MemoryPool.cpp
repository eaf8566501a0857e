#include "MemoryPool.h"

#include "Utils.h"

#include <cstdlib>
#include <cstring>

MemoryPool::~MemoryPool() {
    unallocateGlobal();
}

void MemoryPool::allocateGlobal(unsigned size) {
    Utils::assertion(m_area == nullptr);
    m_area = static_cast<unsigned char*>(std::malloc(size));
    Utils::assertion(m_area != nullptr);
    m_areaSize = size;
}

void MemoryPool::unallocateGlobal() {
    std::free(m_area);
    m_area = nullptr;
    m_areaSize = 0;
}

// Blocks never overlap, so the only block that can get in the way of a candidate is the first one
// at or after it; with none there, the area's end is the limit. Addresses are compared as integers
// so that a candidate running past the area is never formed as a pointer.
bool MemoryPool::fits(Address start, unsigned size, Address nextBlockStart) const {
    if (nextBlockStart != 0)
        return nextBlockStart != start && nextBlockStart - start >= size;
    const Address areaEnd = reinterpret_cast<Address>(m_area) + m_areaSize;
    return start + size <= areaEnd;
}

bool MemoryPool::isOkToAllocateHere_(void* start, unsigned size) const {
    if (m_area == nullptr)
        return false;
    const Address candidate = reinterpret_cast<Address>(start);
    const auto next = m_blocks.lower_bound(candidate);
    return fits(candidate, size, next == m_blocks.end() ? 0 : next->first);
}

void* MemoryPool::allocate(unsigned size) {
    Utils::assertion(size != 0);
    ++m_nbAlloc;
    if (m_area != nullptr) {
        const Address areaStart = reinterpret_cast<Address>(m_area);
        auto next = m_blocks.begin();
        Address candidate = areaStart;
        // Candidates in address order: the area start, then the end of each block in turn.
        while (true) {
            if (fits(candidate, size, next == m_blocks.end() ? 0 : next->first)) {
                m_blocks.emplace(candidate, size);
                return reinterpret_cast<void*>(candidate);
            }
            if (next == m_blocks.end())
                break;
            candidate = next->first + next->second;
            Utils::assertion(candidate > next->first);
            ++next;
        }
    }
    return std::malloc(size);
}

void MemoryPool::unallocate(void* p) {
    // Like free(), releasing nothing is harmless and must not upset the allocation count.
    if (p == nullptr)
        return;
    --m_nbAlloc;
    if (m_blocks.erase(reinterpret_cast<Address>(p)) == 0)
        std::free(p);
}

void* MemoryPool::reallocate(void* p, unsigned size) {
    const auto block = m_blocks.find(reinterpret_cast<Address>(p));
    if (block == m_blocks.end())
        return std::realloc(p, size);
    Utils::assertion(size != 0);
    if (size <= block->second) {
        block->second = size;
        return p;
    }
    const auto next = std::next(block);
    if (fits(block->first, size, next == m_blocks.end() ? 0 : next->first)) {
        block->second = size;
        return p;
    }
    const std::uint32_t oldSize = block->second;
    void* moved = allocate(size);
    Utils::assertion(moved != nullptr);
    std::memcpy(moved, p, oldSize);
    unallocate(p);
    return moved;
}

bool MemoryPool::isEmpty() const {
    return m_blocks.empty() && m_nbAlloc == 0;
}

void MemoryPool::getInfos(unsigned* nbChunks, unsigned* sizeAllocated, unsigned* nbAlloc) const {
    unsigned total = 0;
    for (const auto& [start, size] : m_blocks)
        total += size;
    *nbChunks = static_cast<unsigned>(m_blocks.size());
    *sizeAllocated = total;
    *nbAlloc = static_cast<unsigned>(m_nbAlloc);
}
