#pragma once

#include <cstdint>
#include <map>

/// Packs many variable-sized blocks into one area taken once from the heap, first fit in address
/// order, so that a render group's buffers sit together and go away together. A request that does
/// not fit is served by malloc instead, transparently. Not thread-safe.
class MemoryPool {
public:
    MemoryPool() = default;
    /// Releases the area if the owner has not; blocks still placed in it die with it.
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void allocateGlobal(unsigned size);
    void unallocateGlobal();

    bool isOkToAllocateHere_(void* start, unsigned size) const;
    void* allocate(unsigned size);
    void unallocate(void* p);
    void* reallocate(void* p, unsigned size);

    bool isEmpty() const;
    void getInfos(unsigned* nbChunks, unsigned* sizeAllocated, unsigned* nbAlloc) const;

private:
    using Address = std::uintptr_t;

    bool fits(Address start, unsigned size, Address nextBlockStart) const;

    std::map<Address, std::uint32_t> m_blocks;
    unsigned char* m_area = nullptr;
    std::uint32_t m_areaSize = 0;
    int m_nbAlloc = 0;
};
