#include "GroupOfQuads.h"

#include "Cube3D.h"
#include "QuadFacing.h"
#include "Utils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace Meshes3D {

namespace {

bool float3ApproxEquals(const float3& a, const float3& b) {
    const double tolerance = 0.01f;
    return std::fabs(static_cast<double>(a.x) - b.x) < tolerance &&
           std::fabs(static_cast<double>(a.y) - b.y) < tolerance &&
           std::fabs(static_cast<double>(a.z) - b.z) < tolerance;
}

bool sameBytes(const float3& a, const float3& b) {
    return std::memcmp(&a, &b, sizeof(float3)) == 0;
}

float component(const float3& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

const float3& pos(const BasicQuad& quad, int vertex) {
    return quad.vertices[vertex].position;
}

int facingOf(const float3& p0, const float3& p1, const float3& p2, const float3& p3) {
    return quadFacing(p0, p1, p2, p3);
}

int facingOf(const BasicQuad& quad) {
    return facingOf(pos(quad, 0), pos(quad, 1), pos(quad, 2), pos(quad, 3));
}

// A face and its opposite on one cell meet edge to edge as a continuation would: the winding tells
// them apart. Asked last, once the cheap position tests have passed.
bool sameFacing(const BasicQuad& a, const BasicQuad& b) {
    return facingOf(a) == facingOf(b);
}

constexpr std::uint32_t NONE = UINT32_MAX;
constexpr std::int32_t NOT_REGISTERED = 100;

// Corners are numbered once per call, equal positions alike, so that a pass compares and groups
// edges as pairs of numbers. A corner with a NaN component equals nothing, not even itself: it
// gets a number of its own, flagged so that no edge through it is ever registered.
constexpr std::uint32_t LONE_CORNER = 0x80000000u;
// A key in a corner's list packs the edge's second corner and the facing into 32 bits, and edges
// are numbered quad * 4 + edge below the flag bits of a note.
constexpr std::uint32_t MAX_CORNERS = 1u << 29;

// What a pass needs of a quad, in half a cache line: its corners' numbers, the way it faces
// (NOT_REGISTERED when it does not lie along the axes), and the slots of the group's quads that
// its vertices come from. A join takes two of its vertices from one quad and two from the other
// (0 and 3 from B along the first direction, 2 and 3 from B along the second), so two slots say
// where all four come from; a quad no pass has joined comes whole from its own slot.
struct QuadRecord {
    std::uint32_t corners[4];
    std::int32_t facing;
    std::uint32_t firstSlot;  // vertices 0 and 3 along the first direction, 0 and 1 along the second
    std::uint32_t secondSlot; // vertices 1 and 2 along the first direction, 2 and 3 along the second
    std::uint32_t unused;
};

static_assert(sizeof(QuadRecord) == 32, "two records to a cache line");

// Corners that lie in a coordinate plane with edges along the axes: at least two of the three
// axes keep the same value along the edges 0->1 and 3->2.
bool isAxisAligned(const float3& p0, const float3& p1, const float3& p2, const float3& p3) {
    int aligned = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (component(p1, axis) == component(p0, axis) && component(p2, axis) == component(p3, axis)) {
            ++aligned;
        }
    }
    return aligned >= 2;
}

std::int32_t facingOrUnregistered(const float3& p0, const float3& p1, const float3& p2, const float3& p3) {
    return isAxisAligned(p0, p1, p2, p3) ? facingOf(p0, p1, p2, p3) : NOT_REGISTERED;
}

// The four edge keys of a quad as pairs of its corners, oriented so that the touching edges of two
// neighbours of the same orientation give the same key.
constexpr int EDGE_ENDS[4][2] = {{0, 3}, {1, 0}, {1, 2}, {2, 3}};

// Positions are equal when their three components compare equal, so -0 and +0 hash alike.
std::uint64_t plainBits(float v) {
    const float plain = v == 0.0f ? 0.0f : v;
    std::uint32_t bits;
    std::memcpy(&bits, &plain, sizeof(bits));
    return bits;
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

std::uint64_t positionHash(const float3& p) {
    return mix((plainBits(p.x) | plainBits(p.y) << 32) ^ plainBits(p.z) * 0x9E3779B97F4A7C15ull);
}

bool samePosition(const float3& a, const float3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool hasNaN(const float3& p) {
    return p.x != p.x || p.y != p.y || p.z != p.z;
}

// A quad has a handful of partners, four in a plane of neighbours: insertion sort beats a call.
template <typename T> void sortFew(T* begin, T* end) {
    for (T* i = begin + 1; i < end; ++i) {
        const T value = *i;
        T* j = i;
        for (; j > begin && *(j - 1) > value; --j) {
            *j = *(j - 1);
        }
        *j = value;
    }
}

template <typename T> void sortAny(T* begin, T* end) {
    if (end - begin <= 16) {
        sortFew(begin, end);
    } else {
        std::sort(begin, end);
    }
}

// Below this many quads a second thread costs more than it saves.
constexpr std::uint32_t PARALLEL_MIN = 1u << 15;

// Waits, briefly busy and then asleep, for another thread to bring `progress` to `target`; the other
// thread notifies each step.
void waitFor(const std::atomic<std::uint32_t>& progress, std::uint32_t target) {
    for (int spin = 0; spin < 256; ++spin) {
        if (progress.load(std::memory_order_acquire) >= target) {
            return;
        }
    }
    for (std::uint32_t seen = progress.load(std::memory_order_acquire); seen < target;
         seen = progress.load(std::memory_order_acquire)) {
        progress.wait(seen, std::memory_order_acquire);
    }
}

void advance(std::atomic<std::uint32_t>& progress, std::uint32_t to) {
    progress.store(to, std::memory_order_release);
    progress.notify_one();
}

// Working memory that keeps its pages from one use to the next and, unlike a vector, leaves what it
// hands out uninitialised.
template <typename T> class ScratchArray {
public:
    T* ensure(std::size_t size) {
        if (size > m_capacity) {
            m_data.reset(new T[size]);
            m_capacity = size;
        }
        return m_data.get();
    }
    T* data() const { return m_data.get(); }
    std::size_t getMemoryUse() const { return m_capacity * sizeof(T); }

private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_capacity = 0;
};

// The distinct corner positions of a group's quads, numbered in the order they first appear, so
// that the corners of quads built one after the other stay near in memory.
class CornerTable {
public:
    const float3& position(std::uint32_t corner) const { return m_positions[corner & ~LONE_CORNER]; }
    std::uint32_t getNbCorners() const { return static_cast<std::uint32_t>(m_positions.size()); }

    // Fills the records of the quads: corner numbers, facing, and their own slots. For a large
    // group a second thread runs ahead, reading the quads, hashing their corners and finding their
    // facing, and this one follows a few blocks behind, numbering the corners.
    void describe(const BasicQuad* quads, std::uint32_t count, QuadRecord* records) {
        Utils::assertion(std::uint64_t{count} * 4 < MAX_CORNERS);
        reset(count);
        if (count < PARALLEL_MIN) {
            numberAlone(quads, count, records);
            return;
        }
        const std::uint32_t nbBlocks = (count + BLOCK - 1) / BLOCK;
        m_ring.resize(std::size_t{RING_BLOCKS} * BLOCK);
        Corners* const ring = m_ring.data();
        std::atomic<std::uint32_t> read{0};
        std::atomic<std::uint32_t> numbered{0};
        std::thread ahead;
        try {
            ahead = std::thread([quads, count, nbBlocks, ring, &read, &numbered] {
                for (std::uint32_t b = 0; b < nbBlocks; ++b) {
                    // The block's slots held the block a ring before.
                    if (b >= RING_BLOCKS) {
                        waitFor(numbered, b + 1 - RING_BLOCKS);
                    }
                    readBlock(quads, count, b, ring + std::size_t{b % RING_BLOCKS} * BLOCK);
                    advance(read, b + 1);
                }
            });
        } catch (const std::system_error&) {
            numberAlone(quads, count, records);
            return;
        }
        // Should numbering fail, the thread ahead must not wait for it forever.
        struct Finish {
            std::thread& thread;
            std::atomic<std::uint32_t>& numbered;
            ~Finish() {
                advance(numbered, UINT32_MAX);
                thread.join();
            }
        } finish{ahead, numbered};
        for (std::uint32_t b = 0; b < nbBlocks; ++b) {
            waitFor(read, b + 1);
            numberBlock(count, b, ring + std::size_t{b % RING_BLOCKS} * BLOCK, records);
            advance(numbered, b + 1);
        }
    }

    std::size_t getMemoryUse() const {
        return m_positions.capacity() * sizeof(float3) + m_slots.capacity() * sizeof(std::uint32_t) +
               m_recent.capacity() * sizeof(Recent) + m_ring.capacity() * sizeof(Corners);
    }

private:
    void reset(std::uint32_t count) {
        m_positions.clear();
        m_positions.reserve(std::size_t{count} + count / 4 + 64);
        std::size_t capacity = 64;
        while (capacity < std::size_t{count} + count / 2) {
            capacity *= 2;
        }
        clearSlots(capacity);
        m_recent.assign(RECENT_SIZE, Recent{0, NONE});
    }

    // Corners are looked up a block at a time: the slots of a block's corners are fetched
    // together, ahead of their look-ups, unless a recent corner will answer.
    static constexpr std::uint32_t BLOCK = 32;
    static constexpr std::uint32_t RING_BLOCKS = 128;
    // What numbering needs of a quad, in under half of the quad's bytes.
    struct Corners {
        std::uint64_t hashes[4];
        float3 positions[4];
        std::int32_t facing;
    };

    void numberAlone(const BasicQuad* quads, std::uint32_t count, QuadRecord* records) {
        Corners corners[BLOCK];
        for (std::uint32_t b = 0; b * BLOCK < count; ++b) {
            readBlock(quads, count, b, corners);
            numberBlock(count, b, corners, records);
        }
    }

    static void readBlock(const BasicQuad* quads, std::uint32_t count, std::uint32_t block,
                          Corners* corners) {
        const std::uint32_t first = block * BLOCK;
        const std::uint32_t last = std::min(count, first + BLOCK);
        for (std::uint32_t q = first; q < last; ++q) {
            Corners& quad = corners[q - first];
            for (int v = 0; v < 4; ++v) {
                quad.positions[v] = pos(quads[q], v);
                quad.hashes[v] = positionHash(quad.positions[v]);
            }
            quad.facing = facingOrUnregistered(quad.positions[0], quad.positions[1], quad.positions[2],
                                               quad.positions[3]);
        }
    }

    void numberBlock(std::uint32_t count, std::uint32_t block, const Corners* corners, QuadRecord* records) {
        const std::uint32_t first = block * BLOCK;
        const std::uint32_t last = std::min(count, first + BLOCK);
        for (std::uint32_t q = first; q < last; ++q) {
            for (const std::uint64_t hash : corners[q - first].hashes) {
                if (m_recent[hash & RECENT_MASK].tag != static_cast<std::uint32_t>(hash >> 32)) {
                    __builtin_prefetch(&m_slots[2 * (hash & m_mask)]);
                }
            }
        }
        for (std::uint32_t q = first; q < last; ++q) {
            const Corners& quad = corners[q - first];
            QuadRecord& record = records[q];
            for (int v = 0; v < 4; ++v) {
                record.corners[v] = numberOf(quad.positions[v], quad.hashes[v]);
            }
            record.facing = quad.facing;
            record.firstSlot = q;
            record.secondSlot = q;
            record.unused = 0;
        }
    }

    // Neighbours share corners: most corners were met a few hundred corners before, and a small
    // table of the latest ones, which stays in cache, answers them.
    struct Recent {
        std::uint32_t tag;
        std::uint32_t corner;
    };
    static constexpr std::size_t RECENT_SIZE = 8192;
    static constexpr std::size_t RECENT_MASK = RECENT_SIZE - 1;

    // A slot is two words: the high half of its position's hash and its corner's number.
    void clearSlots(std::size_t capacity) {
        m_slots.assign(2 * capacity, NONE);
        m_capacity = capacity;
        m_mask = capacity - 1;
    }

    void place(std::uint64_t hash, std::uint32_t corner) {
        std::size_t s = hash & m_mask;
        while (m_slots[2 * s + 1] != NONE) {
            s = (s + 1) & m_mask;
        }
        m_slots[2 * s] = static_cast<std::uint32_t>(hash >> 32);
        m_slots[2 * s + 1] = corner;
    }

    void grow() {
        clearSlots(m_capacity * 2);
        for (std::uint32_t c = 0; c < m_positions.size(); ++c) {
            if (!hasNaN(m_positions[c])) {
                place(positionHash(m_positions[c]), c);
            }
        }
    }

    std::uint32_t numberOf(const float3& p, std::uint64_t hash) {
        if (hasNaN(p)) {
            const auto created = static_cast<std::uint32_t>(m_positions.size());
            m_positions.push_back(p);
            return created | LONE_CORNER;
        }
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        Recent& recent = m_recent[hash & RECENT_MASK];
        if (recent.tag == tag && recent.corner != NONE && samePosition(m_positions[recent.corner], p)) {
            return recent.corner;
        }
        recent = Recent{tag, lookUp(p, hash, tag)};
        return recent.corner;
    }

    std::uint32_t lookUp(const float3& p, std::uint64_t hash, std::uint32_t tag) {
        for (std::size_t s = hash & m_mask;; s = (s + 1) & m_mask) {
            const std::uint32_t corner = m_slots[2 * s + 1];
            if (corner == NONE) {
                const auto created = static_cast<std::uint32_t>(m_positions.size());
                m_slots[2 * s] = tag;
                m_slots[2 * s + 1] = created;
                m_positions.push_back(p);
                if (m_positions.size() * 10 > m_capacity * 7) {
                    grow();
                }
                return created;
            }
            if (m_slots[2 * s] == tag && samePosition(m_positions[corner], p)) {
                return corner;
            }
        }
    }

    std::vector<float3> m_positions;
    std::vector<std::uint32_t> m_slots;
    std::vector<Recent> m_recent;
    std::vector<Corners> m_ring;
    std::size_t m_capacity = 0;
    std::size_t m_mask = 0;
};

// Which quads share an exact edge key (an edge's first corner, its second corner and its quad's
// facing) with which. Only such pairs are ever compared. The keys of a pass are listed per first
// corner, in nodes made in the order the quads are met; neighbours' corners were numbered
// together, so a pass walks its nodes about as it walks its quads, mostly in cache. Nearly every
// key is the one edge two neighbours share: each of the two edges then notes the other's quad, and
// the scan reads a quad's partners from its own four notes.
class EdgeTable {
public:
    void prepare(std::uint32_t nbCorners, std::uint32_t count) {
        m_heads.assign(nbCorners, NONE);
        m_touched.clear();
        m_touched.reserve(nbCorners);
        // A quad brings at most four keys; the pages of the nodes no pass makes are never touched.
        m_nodes.ensure(std::size_t{count} * 4);
        m_partnerOf.ensure(std::size_t{count} * 4);
    }

    // Lists the keys of the edges of the pass's quads, forgetting the previous pass's.
    void build(const QuadRecord* records, std::uint32_t count) {
        for (const std::uint32_t corner : m_touched) {
            m_heads[corner] = NONE;
        }
        m_touched.clear();
        m_nbNodes = 0;
        m_more.clear();
        for (std::uint32_t q = 0; q < count; ++q) {
            const QuadRecord& record = records[q];
            for (std::uint32_t e = 0; e < 4; ++e) {
                const std::uint32_t first = record.corners[EDGE_ENDS[e][0]];
                const std::uint32_t second = record.corners[EDGE_ENDS[e][1]];
                if (record.facing == NOT_REGISTERED || ((first | second) & LONE_CORNER) != 0) {
                    m_partnerOf.data()[q * 4 + e] = NONE;
                } else {
                    add(first, second << 3 | static_cast<std::uint32_t>(record.facing + 3), q * 4 + e);
                }
            }
        }
    }

    std::size_t getMemoryUse() const {
        return (m_heads.capacity() + m_touched.capacity()) * sizeof(std::uint32_t) +
               m_partnerOf.getMemoryUse() + m_nodes.getMemoryUse() + m_more.capacity() * sizeof(MoreQuad);
    }

    // Puts into `partners` the quads that share a key with quad q, other than q, each once and in
    // ascending order, and returns how many there are.
    std::uint32_t listPartners(std::uint32_t q, std::vector<std::uint32_t>& partners) const {
        partners.resize(4);
        std::uint32_t* list = partners.data();
        std::uint32_t nbPartners = 0;
        bool many = false;
        const std::uint32_t* notes = m_partnerOf.data() + std::size_t{q} * 4;
        for (std::uint32_t e = 0; e < 4; ++e) {
            const std::uint32_t partner = notes[e];
            if (partner == NONE || partner == q) {
                continue;
            }
            if ((partner & MANY) != 0) {
                many = true;
            } else {
                list[nbPartners++] = partner;
            }
        }
        if (many) {
            partners.resize(nbPartners);
            for (std::uint32_t e = 0; e < 4; ++e) {
                if (notes[e] != NONE && (notes[e] & MANY) != 0) {
                    appendQuadsOf(m_nodes.data()[notes[e] & ~MANY], q, partners);
                }
            }
            list = partners.data();
            nbPartners = static_cast<std::uint32_t>(partners.size());
        }
        sortAny(list, list + nbPartners);
        return static_cast<std::uint32_t>(std::unique(list, list + nbPartners) - list);
    }

private:
    // A note of an edge: the quad of the other edge with its key, NONE when it has the key alone,
    // or (flagged MANY, which NONE is not) the key's node, for the rare key of three or more edges
    // (quads laid over each other).
    static constexpr std::uint32_t MANY = 0x80000000u;
    struct Node {
        std::uint32_t key; // the second corner and the facing
        std::uint32_t next;
        std::uint32_t firstEdge; // quad * 4 + edge
        std::uint32_t secondEdge;
        std::uint32_t more; // the rest of the key's quads, from the third edge on
    };
    struct MoreQuad {
        std::uint32_t quad;
        std::uint32_t next;
    };

    void add(std::uint32_t first, std::uint32_t key, std::uint32_t edge) {
        std::uint32_t& head = m_heads[first];
        if (head == NONE) {
            m_touched.push_back(first);
        }
        Node* nodes = m_nodes.data();
        for (std::uint32_t n = head; n != NONE; n = nodes[n].next) {
            if (nodes[n].key == key) {
                join(n, edge);
                return;
            }
        }
        const std::uint32_t created = m_nbNodes++;
        nodes[created] = Node{key, head, edge, NONE, NONE};
        m_partnerOf.data()[edge] = NONE;
        head = created;
    }

    void join(std::uint32_t n, std::uint32_t edge) {
        Node& node = m_nodes.data()[n];
        std::uint32_t* partnerOf = m_partnerOf.data();
        if (node.secondEdge == NONE) {
            node.secondEdge = edge;
            partnerOf[edge] = node.firstEdge / 4;
            partnerOf[node.firstEdge] = edge / 4;
            return;
        }
        partnerOf[node.firstEdge] = n | MANY;
        partnerOf[node.secondEdge] = n | MANY;
        partnerOf[edge] = n | MANY;
        const auto created = static_cast<std::uint32_t>(m_more.size());
        m_more.push_back(MoreQuad{edge / 4, NONE});
        if (node.more == NONE) {
            node.more = created;
            return;
        }
        std::uint32_t m = node.more;
        while (m_more[m].next != NONE) {
            m = m_more[m].next;
        }
        m_more[m].next = created;
    }

    void appendQuadsOf(const Node& node, std::uint32_t q, std::vector<std::uint32_t>& quads) const {
        for (const std::uint32_t edge : {node.firstEdge, node.secondEdge}) {
            if (edge / 4 != q) {
                quads.push_back(edge / 4);
            }
        }
        for (std::uint32_t m = node.more; m != NONE; m = m_more[m].next) {
            if (m_more[m].quad != q) {
                quads.push_back(m_more[m].quad);
            }
        }
    }

    std::vector<std::uint32_t> m_heads;
    std::vector<std::uint32_t> m_touched;
    ScratchArray<Node> m_nodes;
    std::uint32_t m_nbNodes = 0;
    std::vector<MoreQuad> m_more;
    ScratchArray<std::uint32_t> m_partnerOf;
};

// Corners with one number are one position; others may still lie within the tolerance.
bool cornersApproxEqual(const CornerTable& corners, std::uint32_t a, std::uint32_t b) {
    return (a == b && (a & LONE_CORNER) == 0) || float3ApproxEquals(corners.position(a), corners.position(b));
}

// Whether B lies just before A along A's vertex 0->1 direction (or just after it along 0->3), and
// whether the two then lie on one straight band: at least two axes keep their value along the
// outer edges.
struct Contact {
    bool matched;
    bool joinable;
};

// The line test on the four corners, named for the first direction: b0 continues a1, a1 a0, b3
// a2, a2 a3.
bool straightBand(const float3& b0, const float3& a1, const float3& a0, const float3& b3, const float3& a2,
                  const float3& a3) {
    int straight = 0;
    for (int c = 0; c < 3; ++c) {
        if (component(b0, c) == component(a1, c) && component(a0, c) == component(a1, c) &&
            component(b3, c) == component(a2, c) && component(a3, c) == component(a2, c)) {
            ++straight;
        }
    }
    return straight >= 2;
}

Contact contactFirstDirection(const CornerTable& corners, const std::uint32_t* a, const std::uint32_t* b) {
    if (!(cornersApproxEqual(corners, a[0], b[1]) && cornersApproxEqual(corners, a[3], b[2]))) {
        return {false, false};
    }
    const auto p = [&corners](std::uint32_t corner) -> const float3& { return corners.position(corner); };
    return {true, straightBand(p(b[0]), p(a[1]), p(a[0]), p(b[3]), p(a[2]), p(a[3]))};
}

Contact contactSecondDirection(const CornerTable& corners, const std::uint32_t* a, const std::uint32_t* b) {
    if (!(cornersApproxEqual(corners, a[2], b[1]) && cornersApproxEqual(corners, a[3], b[0]))) {
        return {false, false};
    }
    const auto p = [&corners](std::uint32_t corner) -> const float3& { return corners.position(corner); };
    return {true, straightBand(p(b[2]), p(a[1]), p(a[2]), p(b[3]), p(a[0]), p(a[3]))};
}

} // namespace

GroupOfQuads::GroupOfQuads(MemoryPool* pool) : m_quads(pool) {}

GroupOfQuads::GroupOfQuads(const CompressUtil::CompressedBuffer& buffer) : m_quads(nullptr) {
    // Anything but whole quads would overrun the slots it is expanded into.
    Utils::assertion(buffer.uncompressedSize % sizeof(BasicQuad) == 0);
    m_nbQuads = static_cast<std::uint32_t>(buffer.uncompressedSize / sizeof(BasicQuad));
    m_quads.resize(m_nbQuads);
    if (m_nbQuads != 0) {
        CompressUtil::uncompressDataInto(buffer, m_quads.data());
    }
}

GroupOfQuads::~GroupOfQuads() {
    m_quads.resize(0);
}

CompressUtil::CompressedBuffer GroupOfQuads::getCompressedBuffer() const {
    return CompressUtil::compressData(m_quads.data(),
                                      static_cast<unsigned long>(m_nbQuads) * sizeof(BasicQuad));
}

void GroupOfQuads::allocateMoreQuads(unsigned count) {
    if (count != 0) {
        m_quads.resize(m_quads.size() + count);
    }
}

BasicQuad* GroupOfQuads::getLast() {
    Utils::assertion(m_quads.size() >= m_nbQuads + 1);
    return m_quads.getPtr(m_nbQuads);
}

BasicQuad* GroupOfQuads::getLastAndNext() {
    BasicQuad* slot = getLast();
    next();
    return slot;
}

void GroupOfQuads::mergeWith(const GroupOfQuads& other) {
    // Slots left unused (by a merge while building) are dropped first, so that they are not
    // counted as quads and none of other's quads is lost past the count.
    m_quads.resize(m_nbQuads);
    const std::uint32_t added = other.m_nbQuads;
    m_nbQuads += added;
    m_quads.resize(m_nbQuads);
    if (added != 0) {
        std::memcpy(static_cast<void*>(m_quads.getPtr(m_nbQuads - added)), other.m_quads.data(),
                    std::size_t{added} * sizeof(BasicQuad));
    }
}

void GroupOfQuads::replaceBy(const GroupOfQuads& other) {
    m_nbQuads = other.m_nbQuads;
    m_quads = other.m_quads;
}

void GroupOfQuads::mergeTwoPreviousQuadsIfPossible(int face) {
    if (m_nbQuads <= 1) {
        return;
    }
    BasicQuad& a = *m_quads.getPtr(m_nbQuads - 2);
    const BasicQuad& b = *m_quads.getPtr(m_nbQuads - 1);
    int axis;
    bool beyondEdge12;
    switch (face) {
    case Cube3D::FACE_TOP:
        axis = 1, beyondEdge12 = true;
        break;
    case Cube3D::FACE_BACK:
        axis = 2, beyondEdge12 = true;
        break;
    case Cube3D::FACE_RIGHT:
        axis = 0, beyondEdge12 = true;
        break;
    case Cube3D::FACE_BOTTOM:
        axis = 1, beyondEdge12 = false;
        break;
    case Cube3D::FACE_FRONT:
        axis = 2, beyondEdge12 = false;
        break;
    case Cube3D::FACE_LEFT:
        axis = 0, beyondEdge12 = false;
        break;
    default:
        return;
    }
    const auto k = [axis](const float3& p) { return component(p, axis); };
    if (beyondEdge12) {
        if (!(sameBytes(pos(a, 2), pos(b, 3)) && sameBytes(pos(a, 1), pos(b, 0)) &&
              k(pos(b, 1)) == k(pos(a, 0)) && k(pos(a, 1)) == k(pos(a, 0)) && k(pos(b, 2)) == k(pos(a, 3)) &&
              k(pos(a, 2)) == k(pos(a, 3)))) {
            return;
        }
        if (!sameFacing(a, b)) {
            return;
        }
        a.vertices[1] = b.vertices[1];
        a.vertices[2] = b.vertices[2];
    } else {
        if (!(sameBytes(pos(a, 3), pos(b, 0)) && sameBytes(pos(a, 2), pos(b, 1)) &&
              k(pos(b, 3)) == k(pos(a, 0)) && k(pos(a, 3)) == k(pos(a, 0)) && k(pos(b, 2)) == k(pos(a, 1)) &&
              k(pos(a, 2)) == k(pos(a, 1)))) {
            return;
        }
        if (!sameFacing(a, b)) {
            return;
        }
        a.vertices[2] = b.vertices[2];
        a.vertices[3] = b.vertices[3];
    }
    --m_nbQuads;
}

namespace {

// A line per stage of every pass is for following a merge, not for the everyday log.
void logStage(const void* group, int stage) {
    std::ostringstream line;
    line << "=> " << group << " " << stage << " " << Utils::getMicrosecondTime() << "\n";
    Utils::print(Utils::LogLevel::DEBUG, line.str());
}

void logStage(const void* group, int stage, std::uint64_t value) {
    std::ostringstream line;
    line << "=> " << group << " " << stage << " " << Utils::getMicrosecondTime() << " " << value << "\n";
    Utils::print(Utils::LogLevel::DEBUG, line.str());
}

} // namespace

namespace {

// Puts the records left unmarked by a pass first, in index order, and after them the records that
// the pass joined, in the order it made them, using no room but that of the early joined records.
// Each joined record already sits in the slot of its first record (`joined`, ascending); the slots
// of its second records are free. Returns the new count.
std::uint32_t compactAfterPass(QuadRecord* records, std::uint32_t count,
                               const std::vector<unsigned char>& marks,
                               const std::vector<std::uint32_t>& joined, std::vector<QuadRecord>& early) {
    const auto nbJoined = static_cast<std::uint32_t>(joined.size());
    const std::uint32_t kept = count - 2 * nbJoined;
    // Joined records below `kept` would be overwritten by the records that stay.
    const auto nbEarly =
        static_cast<std::uint32_t>(std::lower_bound(joined.begin(), joined.end(), kept) - joined.begin());
    early.resize(nbEarly);
    for (std::uint32_t k = 0; k < nbEarly; ++k) {
        early[k] = records[joined[k]];
    }
    std::uint32_t to = 0;
    for (std::uint32_t q = 0; q < count; ++q) {
        if (!marks[q]) {
            if (to != q) {
                records[to] = records[q];
            }
            ++to;
        }
    }
    // The others move to kept + k: the later ones down, in increasing order, then the earlier ones
    // up, in decreasing order, so that none lands on one still to move.
    std::uint32_t firstDown = nbJoined;
    while (firstDown > nbEarly && kept + (firstDown - 1) < joined[firstDown - 1]) {
        --firstDown;
    }
    for (std::uint32_t k = firstDown; k < nbJoined; ++k) {
        records[kept + k] = records[joined[k]];
    }
    for (std::uint32_t k = firstDown; k-- > nbEarly;) {
        if (kept + k != joined[k]) {
            records[kept + k] = records[joined[k]];
        }
    }
    for (std::uint32_t k = 0; k < nbEarly; ++k) {
        records[kept + k] = early[k];
    }
    return kept + nbJoined;
}

// Makes the quads the records stand for. The records no pass joined come first, in the order of
// their slots, each from its own slot; every vertex of the input goes into at most one joined
// record. So the joined quads are gathered aside, the others move down in order, and the joined
// quads follow them.
void gatherQuads(BufferUtils::ResizeableBuffer<BasicQuad>& quads, const QuadRecord* records,
                 std::uint32_t count, bool secondDirection) {
    std::uint32_t nbWhole = 0;
    while (nbWhole < count && records[nbWhole].firstSlot == records[nbWhole].secondSlot) {
        ++nbWhole;
    }
    // Vertices 0 and 3 come from the first slot along the first direction, 0 and 1 along the second.
    const int fromFirst[2] = {0, secondDirection ? 1 : 3};
    const int fromSecond[2] = {secondDirection ? 2 : 1, secondDirection ? 3 : 2};
    std::vector<BasicQuad> joined(count - nbWhole);
    for (std::uint32_t k = nbWhole; k < count; ++k) {
        const BasicQuad& a = *quads.getPtr(records[k].firstSlot);
        const BasicQuad& b = *quads.getPtr(records[k].secondSlot);
        BasicQuad& quad = joined[k - nbWhole];
        for (int v : fromFirst) {
            quad.vertices[v] = a.vertices[v];
        }
        for (int v : fromSecond) {
            quad.vertices[v] = b.vertices[v];
        }
    }
    for (std::uint32_t k = 0; k < nbWhole; ++k) {
        if (records[k].firstSlot != k) {
            *quads.getPtr(k) = *quads.getPtr(records[k].firstSlot);
        }
    }
    if (!joined.empty()) {
        std::memcpy(static_cast<void*>(quads.getPtr(nbWhole)), joined.data(),
                    joined.size() * sizeof(BasicQuad));
    }
}

} // namespace

namespace {

// What simplify works in. Faulting in fresh pages took a quarter of a large merge, so a thread
// keeps its working memory for the next call, unless a very large group made it outgrow
// MAX_KEPT_SCRATCH. It carries nothing from one call to the next but its capacity.
struct Scratch {
    ScratchArray<QuadRecord> records;
    CornerTable corners;
    std::vector<unsigned char> marks;
    EdgeTable table;
    std::vector<std::uint32_t> partners;
    std::vector<std::uint32_t> joined;
    std::vector<QuadRecord> early;

    std::size_t getMemoryUse() const {
        return records.getMemoryUse() + corners.getMemoryUse() + marks.capacity() + table.getMemoryUse() +
               (partners.capacity() + joined.capacity()) * sizeof(std::uint32_t) +
               early.capacity() * sizeof(QuadRecord);
    }
};

constexpr std::size_t MAX_KEPT_SCRATCH = std::size_t{64} << 20;

std::unique_ptr<Scratch>& scratchSlot() {
    thread_local std::unique_ptr<Scratch> scratch;
    return scratch;
}

Scratch& scratchOfThisThread() {
    std::unique_ptr<Scratch>& scratch = scratchSlot();
    if (!scratch) {
        scratch = std::make_unique<Scratch>();
    }
    return *scratch;
}

void releaseLargeScratch() {
    std::unique_ptr<Scratch>& scratch = scratchSlot();
    if (scratch && scratch->getMemoryUse() > MAX_KEPT_SCRATCH) {
        scratch.reset();
    }
}

} // namespace

void GroupOfQuads::simplify(bool secondDirection) {
    if (m_nbQuads == 0) {
        return;
    }
    const std::uint32_t initialCount = m_nbQuads;
    const std::int64_t startTime = Utils::getMicrosecondTime();
    int passes = 0;
    logStage(this, 0);

    // The passes work on records; the quads themselves are read once here and written once at the
    // end.
    Scratch& scratch = scratchOfThisThread();
    QuadRecord* const records = scratch.records.ensure(initialCount);
    CornerTable& corners = scratch.corners;
    corners.describe(m_quads.data(), initialCount, records);
    std::vector<unsigned char>& marks = scratch.marks;
    marks.resize(initialCount); // each pass clears the marks it uses
    EdgeTable& table = scratch.table;
    table.prepare(corners.getNbCorners(), initialCount);
    std::vector<std::uint32_t>& partners = scratch.partners;
    std::vector<std::uint32_t>& joined = scratch.joined;
    joined.reserve(initialCount / 2);
    std::vector<QuadRecord>& early = scratch.early;
    std::uint32_t count = initialCount;
    std::uint32_t nbMarked;
    do {
        std::fill(marks.begin(), marks.begin() + count, 0);
        logStage(this, 1, count);

        table.build(records, count);
        logStage(this, 2);

        // Pairs are walked in ascending (i, j) order: every quad's partners in turn. A joined pair
        // is never read again in this pass, so the joined record is written straight into its first
        // record's slot.
        joined.clear();
        std::uint64_t nbPairs = 0;
        std::uint64_t matches = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t nbPartners = table.listPartners(i, partners);
            nbPairs += nbPartners;
            if (marks[i]) {
                continue;
            }
            for (std::uint32_t k = 0; k < nbPartners; ++k) {
                const std::uint32_t j = partners[k];
                if (marks[j]) {
                    continue;
                }
                QuadRecord& a = records[i];
                const QuadRecord& b = records[j];
                const Contact contact = secondDirection
                                            ? contactSecondDirection(corners, a.corners, b.corners)
                                            : contactFirstDirection(corners, a.corners, b.corners);
                matches += contact.matched ? 1 : 0;
                if (contact.joinable) {
                    if (secondDirection) {
                        a.corners[2] = b.corners[2];
                        a.corners[3] = b.corners[3];
                        a.secondSlot = b.secondSlot;
                    } else {
                        a.corners[0] = b.corners[0];
                        a.corners[3] = b.corners[3];
                        a.firstSlot = b.firstSlot;
                    }
                    a.facing =
                        facingOrUnregistered(corners.position(a.corners[0]), corners.position(a.corners[1]),
                                             corners.position(a.corners[2]), corners.position(a.corners[3]));
                    joined.push_back(i);
                    marks[i] = 1;
                    marks[j] = 1;
                    break;
                }
            }
        }
        logStage(this, 3, nbPairs);
        logStage(this, 4);
        logStage(this, 5, joined.size());

        nbMarked = 2 * static_cast<std::uint32_t>(joined.size());
        logStage(this, 6, matches);

        if (nbMarked > 0) {
            // Survivors keep their order and the joined quads go to the end, where the next pass
            // meets them.
            const std::uint32_t newCount = compactAfterPass(records, count, marks, joined, early);
            Utils::assertion(count >= newCount);
            count = newCount;
        }
        logStage(this, 7);
        ++passes;
    } while (nbMarked > 0);

    if (count != initialCount) {
        gatherQuads(m_quads, records, count, secondDirection);
        m_quads.resize(count);
        m_nbQuads = count;
    }

    releaseLargeScratch();

    std::ostringstream summary;
    summary << "Removed for " << static_cast<const void*>(this) << ": " << initialCount - m_nbQuads << " / "
            << initialCount << " (looped " << passes << " times, took "
            << (Utils::getMicrosecondTime() - startTime) / 1000 << " ms)\n";
    Utils::print(summary.str());
}

} // namespace Meshes3D
