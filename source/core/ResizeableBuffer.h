#pragma once

#include "MemoryPool.h"
#include "Utils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace BufferUtils {

/// A growable array of plain records, grown in size-dependent chunks so that even the huge quad
/// arrays of merged render groups are rarely reallocated. Storage comes from a MemoryPool when one
/// is given, otherwise from the C heap. Elements are moved as raw bytes.
template <typename T> class ResizeableBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied as raw bytes");

public:
    explicit ResizeableBuffer(MemoryPool* pool) : m_pool(pool) {}
    ~ResizeableBuffer() { resize(0); }

    ResizeableBuffer(const ResizeableBuffer&) = delete;

    ResizeableBuffer& operator=(const ResizeableBuffer& other) {
        if (this != &other) {
            resize(other.m_size);
            copyBytes(m_elements, other.m_elements, other.m_size);
        }
        return *this;
    }

    /// The capacity that n elements get: the next multiple of their chunk strictly above n.
    static std::uint32_t capacityFor(std::uint32_t n) {
        if (n == 0)
            return 0;
        const std::uint64_t chunk = n > 1000000 ? 2621440 : n > 100000 ? 262144 : n <= 1000 ? 256 : 32768;
        const std::uint64_t capacity = chunk + (n - n % chunk);
        // Past the top chunk of the 32-bit range there is no capacity left to give.
        Utils::assertion(capacity <= UINT32_MAX);
        return static_cast<std::uint32_t>(capacity);
    }

    void resize(std::uint32_t n) {
        if (n == m_size)
            return;
        m_size = n;
        const std::uint32_t capacity = capacityFor(n);
        Utils::assertion(n <= capacity);
        if (capacity == m_capacity)
            return;
        m_capacity = capacity;
        if (capacity == 0) {
            if (m_pool != nullptr)
                m_pool->unallocate(m_elements);
            else
                std::free(m_elements);
            m_elements = nullptr;
            return;
        }
        const std::size_t bytes = std::size_t{capacity} * sizeof(T);
        Utils::assertion(m_pool == nullptr || bytes <= UINT32_MAX);
        void* storage;
        if (m_elements == nullptr)
            storage = m_pool != nullptr ? m_pool->allocate(static_cast<unsigned>(bytes)) : std::malloc(bytes);
        else
            storage = m_pool != nullptr ? m_pool->reallocate(m_elements, static_cast<unsigned>(bytes))
                                        : std::realloc(m_elements, bytes);
        Utils::assertion(storage != nullptr);
        m_elements = static_cast<T*>(storage);
    }

    std::uint32_t size() const { return m_size; }
    std::uint32_t capacity() const { return m_capacity; }
    T* data() { return m_elements; }
    const T* data() const { return m_elements; }
    T* getPtr(std::uint32_t i) { return m_elements + i; }
    const T* getPtr(std::uint32_t i) const { return m_elements + i; }

    void mergeWith(const ResizeableBuffer& other) {
        const std::uint32_t oldSize = m_size;
        const std::uint32_t added = other.m_size;
        Utils::assertion(added <= UINT32_MAX - oldSize);
        const std::uint32_t newSize = oldSize + added;
        if (newSize > m_capacity)
            resize(newSize);
        else
            m_size = newSize;
        // Read from other only now: merging a buffer with itself may just have moved the storage.
        copyBytes(m_elements + oldSize, other.m_elements, added);
    }

private:
    static void copyBytes(T* destination, const T* source, std::uint32_t count) {
        if (count != 0)
            std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), count * sizeof(T));
    }

    T* m_elements = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    MemoryPool* m_pool = nullptr;
};

} // namespace BufferUtils
