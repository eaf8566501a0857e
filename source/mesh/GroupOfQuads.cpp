#include "GroupOfQuads.h"

#include "Cube3D.h"
#include "Utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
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

// Which way four corners face: the axis their winding normal runs along most and the sign, as
// 1..3 for +x, +y, +z and -1..-3 for the opposite ways; 0 for a quad without area.
int facingOf(const float3& p0, const float3& p1, const float3& p2, const float3& p3) {
    double diagonal1[3];
    double diagonal2[3];
    for (int c = 0; c < 3; ++c) {
        diagonal1[c] = static_cast<double>(component(p2, c)) - component(p0, c);
        diagonal2[c] = static_cast<double>(component(p3, c)) - component(p1, c);
    }
    int facing = 0;
    double largest = 0.0;
    for (int c = 0; c < 3; ++c) {
        const int a = (c + 1) % 3;
        const int b = (c + 2) % 3;
        const double n = diagonal1[a] * diagonal2[b] - diagonal1[b] * diagonal2[a];
        if (std::fabs(n) > largest) {
            largest = std::fabs(n);
            facing = n > 0 ? c + 1 : -(c + 1);
        }
    }
    return facing;
}

int facingOf(const BasicQuad& quad) {
    return facingOf(pos(quad, 0), pos(quad, 1), pos(quad, 2), pos(quad, 3));
}

// A face and its opposite on one cell meet edge to edge as a continuation would: the winding tells
// them apart. Asked last, once the cheap position tests have passed.
bool sameFacing(const BasicQuad& a, const BasicQuad& b) {
    return facingOf(a) == facingOf(b);
}

// Corners that lie in a coordinate plane with edges along the axes: at least two of the three
// axes keep the same value along the edges 0->1 and 3->2.
bool isAxisAligned(const float3* corners) {
    int aligned = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (component(corners[1], axis) == component(corners[0], axis) &&
            component(corners[2], axis) == component(corners[3], axis)) {
            ++aligned;
        }
    }
    return aligned >= 2;
}

constexpr std::uint32_t NONE = UINT32_MAX;
constexpr std::int32_t NOT_REGISTERED = 100;

// What a pass needs of a quad, in one cache line instead of the quad's three: its corners, the
// way it faces (NOT_REGISTERED when it does not lie along the axes), and the slots of the group's
// quads that its vertices come from. A join takes two of its vertices from one quad and two from
// the other (0 and 3 from B along the first direction, 2 and 3 from B along the second), so two
// slots say where all four come from; a quad no pass has joined comes whole from its own slot.
struct QuadRecord {
    float3 corners[4];
    std::int32_t facing;
    std::uint32_t firstSlot;  // vertices 0 and 3 along the first direction, 0 and 1 along the second
    std::uint32_t secondSlot; // vertices 1 and 2 along the first direction, 2 and 3 along the second
    std::uint32_t unused;
};

static_assert(sizeof(QuadRecord) == 64, "a record is one cache line");

void describe(QuadRecord& record) {
    record.facing = isAxisAligned(record.corners)
                        ? facingOf(record.corners[0], record.corners[1], record.corners[2], record.corners[3])
                        : NOT_REGISTERED;
}

// The four edge keys of a quad as pairs of its corners, oriented so that the touching edges of two
// neighbours of the same orientation give the same key.
constexpr int EDGE_ENDS[4][2] = {{0, 3}, {1, 0}, {1, 2}, {2, 3}};

// Keys are equal when their six components compare equal, so -0 and +0 hash alike and a NaN
// component matches nothing, not even itself.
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

// An edge's hash from those of its two ends, which the quad's four edges share. The facing is part
// of the key: it keeps apart the two faces of a double-sided wall, whose edges run the same way on
// one cell and, joined, would make a quad of no area.
std::uint64_t edgeHash(std::uint64_t first, std::uint64_t second, int facing) {
    return first * 0xC2B2AE3D27D4EB4Full ^ second ^
           static_cast<std::uint64_t>(facing + 3) * 0x165667B19E3779F9ull;
}

std::uint64_t edgeHash(const float3& a, const float3& b, int facing) {
    return edgeHash(positionHash(a), positionHash(b), facing);
}

// A quad has a handful of partners, four in a plane of neighbours: insertion sort beats a call.
void sortFew(std::uint32_t* begin, std::uint32_t* end) {
    for (std::uint32_t* i = begin + 1; i < end; ++i) {
        const std::uint32_t value = *i;
        std::uint32_t* j = i;
        for (; j > begin && *(j - 1) > value; --j) {
            *j = *(j - 1);
        }
        *j = value;
    }
}

bool sameEdge(const float3& a, const float3& b, const float3& c, const float3& d) {
    return a.x == c.x && a.y == c.y && a.z == c.z && b.x == d.x && b.y == d.y && b.z == d.z;
}

// Which quads share an exact edge key with which, listed per quad in ascending order, so that the
// candidate pairs are walked in ascending (i, j) order. Only such pairs are ever compared. Edges
// are grouped by key in an open-addressing table of flat arrays, numbered in the order their keys
// first appear, so that neighbours built one after the other stay near in memory.
class EdgeTable {
public:
    void build(const QuadRecord* records, std::uint32_t count) {
        m_records = records;
        registerEdges(count);
        listMembers(count);
        listPartners(count);
    }

    std::uint64_t getNbPairs() const { return m_nbPairs; }
    const std::uint32_t* partnersBegin(std::uint32_t quad) const { return m_partners + m_partnerStart[quad]; }
    const std::uint32_t* partnersEnd(std::uint32_t quad) const {
        return m_partners + m_partnerStart[quad + 1];
    }

private:
    const float3& edgeEnd(std::uint32_t edge, int end) const {
        return m_records[edge >> 2].corners[EDGE_ENDS[edge & 3][end]];
    }

    bool hasKey(std::uint32_t edge, const float3& a, const float3& b, int facing) const {
        return m_records[edge >> 2].facing == facing && sameEdge(edgeEnd(edge, 0), edgeEnd(edge, 1), a, b);
    }

    // A slot is two words of the shared room: the high half of its key's hash and its group.
    std::uint32_t& slotTag(std::size_t s) { return m_shared[2 * s]; }
    std::uint32_t& slotGroup(std::size_t s) { return m_shared[2 * s + 1]; }

    void clearSlots(std::size_t capacity) {
        if (m_shared.size() < 2 * capacity) {
            m_shared.resize(2 * capacity);
        }
        for (std::size_t s = 0; s < capacity; ++s) {
            slotTag(s) = 0;
            slotGroup(s) = NONE;
        }
        m_capacity = capacity;
        m_mask = capacity - 1;
    }

    void place(std::uint64_t hash, std::uint32_t group) {
        std::size_t s = hash & m_mask;
        while (slotGroup(s) != NONE) {
            s = (s + 1) & m_mask;
        }
        slotTag(s) = static_cast<std::uint32_t>(hash >> 32);
        slotGroup(s) = group;
    }

    // Doubles the table and places every group again, hashing the key of its latest edge.
    void grow() {
        clearSlots(m_capacity * 2);
        for (std::uint32_t g = 0; g < m_groupLast.size(); ++g) {
            const std::uint32_t edge = m_groupLast[g];
            place(edgeHash(edgeEnd(edge, 0), edgeEnd(edge, 1), m_records[edge >> 2].facing), g);
        }
    }

    std::uint32_t groupOf(std::uint32_t edge, std::uint64_t hash, const float3& a, const float3& b,
                          int facing) {
        const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t s = hash & m_mask;; s = (s + 1) & m_mask) {
            const std::uint32_t group = slotGroup(s);
            if (group == NONE) {
                const auto created = static_cast<std::uint32_t>(m_groupLast.size());
                slotTag(s) = tag;
                slotGroup(s) = created;
                m_groupLast.push_back(edge);
                m_groupSize.push_back(1);
                if (m_groupLast.size() * 8 > m_capacity * 5) {
                    grow();
                }
                return created;
            }
            if (slotTag(s) == tag && hasKey(m_groupLast[group], a, b, facing)) {
                m_groupLast[group] = edge;
                ++m_groupSize[group];
                return group;
            }
        }
    }

    void registerEdges(std::uint32_t count) {
        m_edgeGroup.resize(std::size_t{count} * 4);
        m_groupLast.clear();
        m_groupSize.clear();
        // Room for the keys of a plane of neighbours (about two per quad), so that the lists are
        // not copied as they grow; pass after pass they keep this room.
        m_groupLast.reserve(std::size_t{count} * 2 + count / 8 + 64);
        m_groupSize.reserve(m_groupLast.capacity());
        std::size_t capacity = 64;
        while (capacity < std::size_t{count} * 3) {
            capacity *= 2;
        }
        clearSlots(capacity);
        // The table outgrows the caches: the slots of a block of edges are fetched together,
        // ahead of their look-ups.
        constexpr std::uint32_t BLOCK = 32;
        std::uint64_t hashes[BLOCK][4];
        for (std::uint32_t first = 0; first < count; first += BLOCK) {
            const std::uint32_t last = std::min(count, first + BLOCK);
            for (std::uint32_t q = first; q < last; ++q) {
                const QuadRecord& record = m_records[q];
                if (record.facing == NOT_REGISTERED) {
                    continue;
                }
                std::uint64_t corners[4];
                for (int v = 0; v < 4; ++v) {
                    corners[v] = positionHash(record.corners[v]);
                }
                for (int e = 0; e < 4; ++e) {
                    const std::uint64_t hash =
                        edgeHash(corners[EDGE_ENDS[e][0]], corners[EDGE_ENDS[e][1]], record.facing);
                    hashes[q - first][e] = hash;
                    __builtin_prefetch(&m_shared[2 * (hash & m_mask)]);
                }
            }
            for (std::uint32_t q = first; q < last; ++q) {
                std::uint32_t* groups = &m_edgeGroup[std::size_t{q} * 4];
                const QuadRecord& record = m_records[q];
                if (record.facing == NOT_REGISTERED) {
                    std::fill(groups, groups + 4, NONE);
                    continue;
                }
                for (std::uint32_t e = 0; e < 4; ++e) {
                    groups[e] = groupOf(q * 4 + e, hashes[q - first][e], record.corners[EDGE_ENDS[e][0]],
                                        record.corners[EDGE_ENDS[e][1]], record.facing);
                }
            }
        }
    }

    // The quads of each group in ascending order, each once (a degenerate quad may give one key
    // twice). The table is done with: the member lists, then the partner lists, take its room,
    // which they need about as much of, so a pass allocates nothing new.
    void listMembers(std::uint32_t count) {
        // Group sizes become where each group's members start; the latest edges, no longer
        // needed, become where they end.
        std::vector<std::uint32_t>& groupBegin = m_groupSize;
        std::vector<std::uint32_t>& groupEnd = m_groupLast;
        std::uint32_t nbMembers = 0;
        std::uint64_t nbPairsAtMost = 0;
        for (std::size_t g = 0; g < groupBegin.size(); ++g) {
            const std::uint32_t size = groupBegin[g];
            nbPairsAtMost += std::uint64_t{size} * (size - 1);
            groupBegin[g] = nbMembers;
            groupEnd[g] = nbMembers;
            nbMembers += size;
        }
        if (m_shared.size() < nbMembers + nbPairsAtMost) {
            m_shared.resize(nbMembers + nbPairsAtMost);
        }
        m_members = m_shared.data();
        m_partners = m_shared.data() + nbMembers;
        for (std::uint32_t q = 0; q < count; ++q) {
            for (std::uint32_t e = 0; e < 4; ++e) {
                const std::uint32_t g = m_edgeGroup[std::size_t{q} * 4 + e];
                if (g == NONE) {
                    break;
                }
                std::uint32_t& end = groupEnd[g];
                if (end == groupBegin[g] || m_members[end - 1] != q) {
                    m_members[end++] = q;
                }
            }
        }
    }

    // Every quad's partners: the other members of its four groups, in ascending order, each once.
    void listPartners(std::uint32_t count) {
        const std::vector<std::uint32_t>& groupBegin = m_groupSize;
        const std::vector<std::uint32_t>& groupEnd = m_groupLast;
        m_partnerStart.resize(std::size_t{count} + 1);
        std::uint32_t* const partners = m_partners;
        std::uint32_t end = 0;
        for (std::uint32_t q = 0; q < count; ++q) {
            m_partnerStart[q] = end;
            const std::uint32_t first = end;
            for (std::uint32_t e = 0; e < 4; ++e) {
                const std::uint32_t g = m_edgeGroup[std::size_t{q} * 4 + e];
                if (g == NONE) {
                    break;
                }
                for (std::uint32_t m = groupBegin[g]; m < groupEnd[g]; ++m) {
                    if (m_members[m] != q) {
                        partners[end++] = m_members[m];
                    }
                }
            }
            if (end - first > 1) {
                sortFew(partners + first, partners + end);
                end = static_cast<std::uint32_t>(std::unique(partners + first, partners + end) - partners);
            }
        }
        m_partnerStart[count] = end;
        m_nbPairs = end;
    }

    const QuadRecord* m_records = nullptr;
    std::vector<std::uint32_t> m_edgeGroup;
    // The hash table's slots while edges are registered, then the member and partner lists.
    std::vector<std::uint32_t> m_shared;
    std::size_t m_capacity = 0;
    std::size_t m_mask = 0;
    std::vector<std::uint32_t> m_groupLast;
    std::vector<std::uint32_t> m_groupSize;
    std::uint32_t* m_members = nullptr;
    std::uint32_t* m_partners = nullptr;
    std::vector<std::uint32_t> m_partnerStart;
    std::uint64_t m_nbPairs = 0;
};

// Whether B lies just before A along A's vertex 0->1 direction (or just after it along 0->3), and
// whether the two then lie on one straight band: at least two axes keep their value along the
// outer edges.
struct Contact {
    bool matched;
    bool joinable;
};

Contact contactFirstDirection(const float3* a, const float3* b) {
    if (!(float3ApproxEquals(a[0], b[1]) && float3ApproxEquals(a[3], b[2]))) {
        return {false, false};
    }
    int straight = 0;
    for (int c = 0; c < 3; ++c) {
        if (component(b[0], c) == component(a[1], c) && component(a[0], c) == component(a[1], c) &&
            component(b[3], c) == component(a[2], c) && component(a[3], c) == component(a[2], c)) {
            ++straight;
        }
    }
    return {true, straight >= 2};
}

Contact contactSecondDirection(const float3* a, const float3* b) {
    if (!(float3ApproxEquals(a[2], b[1]) && float3ApproxEquals(a[3], b[0]))) {
        return {false, false};
    }
    int straight = 0;
    for (int c = 0; c < 3; ++c) {
        if (component(b[2], c) == component(a[1], c) && component(a[2], c) == component(a[1], c) &&
            component(b[3], c) == component(a[0], c) && component(a[3], c) == component(a[0], c)) {
            ++straight;
        }
    }
    return {true, straight >= 2};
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

void logStage(const void* group, int stage) {
    std::ostringstream line;
    line << "=> " << group << " " << stage << " " << Utils::getMicrosecondTime() << "\n";
    Utils::print(line.str());
}

void logStage(const void* group, int stage, std::uint64_t value) {
    std::ostringstream line;
    line << "=> " << group << " " << stage << " " << Utils::getMicrosecondTime() << " " << value << "\n";
    Utils::print(line.str());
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

// The records of a group's quads, each coming whole from its own slot.
void describeQuads(const BasicQuad* quads, std::uint32_t count, std::vector<QuadRecord>& records) {
    records.resize(count);
    for (std::uint32_t q = 0; q < count; ++q) {
        QuadRecord& record = records[q];
        for (int v = 0; v < 4; ++v) {
            record.corners[v] = pos(quads[q], v);
        }
        record.firstSlot = q;
        record.secondSlot = q;
        record.unused = 0;
        describe(record);
    }
}

// Makes the quads the records stand for. The records no pass joined come first, in the order of
// their slots, each from its own slot; every vertex of the input goes into at most one joined
// record. So the joined quads are gathered aside, the others move down in order, and the joined
// quads follow them.
void gatherQuads(BufferUtils::ResizeableBuffer<BasicQuad>& quads, const std::vector<QuadRecord>& records,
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
    std::vector<QuadRecord> records;
    describeQuads(m_quads.data(), initialCount, records);
    std::vector<unsigned char> marks(initialCount);
    EdgeTable table;
    std::vector<std::uint32_t> joined;
    joined.reserve(initialCount / 2);
    std::vector<QuadRecord> early;
    std::uint32_t count = initialCount;
    std::uint32_t nbMarked;
    do {
        std::fill(marks.begin(), marks.begin() + count, 0);
        logStage(this, 1, count);

        table.build(records.data(), count);
        logStage(this, 2);
        logStage(this, 3, table.getNbPairs());
        logStage(this, 4);

        // A joined pair is never read again in this pass, so the joined record is written straight
        // into its first record's slot.
        joined.clear();
        std::uint64_t matches = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            for (const std::uint32_t* j = table.partnersBegin(i); j != table.partnersEnd(i) && !marks[i];
                 ++j) {
                if (marks[*j]) {
                    continue;
                }
                QuadRecord& a = records[i];
                const QuadRecord& b = records[*j];
                const Contact contact = secondDirection ? contactSecondDirection(a.corners, b.corners)
                                                        : contactFirstDirection(a.corners, b.corners);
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
                    describe(a);
                    joined.push_back(i);
                    marks[i] = 1;
                    marks[*j] = 1;
                }
            }
        }
        logStage(this, 5, joined.size());

        nbMarked = 2 * static_cast<std::uint32_t>(joined.size());
        logStage(this, 6, matches);

        if (nbMarked > 0) {
            // Survivors keep their order and the joined quads go to the end, where the next pass
            // meets them.
            const std::uint32_t newCount = compactAfterPass(records.data(), count, marks, joined, early);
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

    std::ostringstream summary;
    summary << "Removed for " << static_cast<const void*>(this) << ": " << initialCount - m_nbQuads << " / "
            << initialCount << " (looped " << passes << " times, took "
            << (Utils::getMicrosecondTime() - startTime) / 1000 << " ms)\n";
    Utils::print(summary.str());
}

} // namespace Meshes3D
