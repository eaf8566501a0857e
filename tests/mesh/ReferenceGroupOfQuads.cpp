#include "ReferenceGroupOfQuads.h"

#include "Cube3D.h"
#include "Utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace MeshReference {

using Meshes3D::BasicQuad;
using Meshes3D::Cube3D;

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

// Which way a quad faces: the axis its winding normal runs along most and the sign, as 1..3 for
// +x, +y, +z and -1..-3 for the opposite ways; 0 for a quad without area.
int facingOf(const BasicQuad& quad) {
    double diagonal1[3];
    double diagonal2[3];
    for (int c = 0; c < 3; ++c) {
        diagonal1[c] = static_cast<double>(component(pos(quad, 2), c)) - component(pos(quad, 0), c);
        diagonal2[c] = static_cast<double>(component(pos(quad, 3), c)) - component(pos(quad, 1), c);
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

// Two positions in the order a quad lists them, and the way the quad faces. Keys are equal when
// their six components compare equal, so -0 and +0 make the same key and a NaN component matches
// nothing. The facing keeps apart the two faces of a double-sided wall, whose edges run the same
// way on one cell: joined, they would make a quad of no area.
struct EdgeKey {
    float c[6];
    int facing;

    EdgeKey() = default;
    EdgeKey(const float3& a, const float3& b, int quadFacing)
        : c{plain(a.x), plain(a.y), plain(a.z), plain(b.x), plain(b.y), plain(b.z)}, facing(quadFacing) {}

    bool operator==(const EdgeKey& other) const {
        for (int i = 0; i < 6; ++i) {
            if (!(c[i] == other.c[i])) {
                return false;
            }
        }
        return facing == other.facing;
    }

    std::uint64_t hash() const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (float value : c) {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            h = (h ^ bits) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        h = (h ^ static_cast<std::uint32_t>(facing + 3)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
        return h;
    }

private:
    static float plain(float v) { return v == 0.0f ? 0.0f : v; }
};

// Stable least-significant-digit radix sort of records on the low `bits` bits of their sort key,
// 11 bits per pass. Every pass streams through memory, which keeps the cost per quad flat as
// meshes outgrow the caches.
template <typename Record, typename KeyOf>
void radixSort(std::vector<Record>& records, std::vector<Record>& scratch, int bits, KeyOf keyOf) {
    constexpr int DIGIT = 11;
    constexpr std::size_t BUCKETS = std::size_t{1} << DIGIT;
    scratch.resize(records.size());
    std::vector<std::size_t> start(BUCKETS);
    for (int shift = 0; shift < bits; shift += DIGIT) {
        std::fill(start.begin(), start.end(), 0);
        for (const Record& r : records) {
            ++start[(keyOf(r) >> shift) & (BUCKETS - 1)];
        }
        if (std::find(start.begin(), start.end(), records.size()) != start.end()) {
            continue; // every record has the same digit: nothing moves
        }
        std::size_t sum = 0;
        for (std::size_t& s : start) {
            const std::size_t count = s;
            s = sum;
            sum += count;
        }
        for (const Record& r : records) {
            scratch[start[(keyOf(r) >> shift) & (BUCKETS - 1)]++] = r;
        }
        records.swap(scratch);
    }
}

int bitsFor(std::uint64_t maxValue) {
    int bits = 0;
    while (bits < 64 && (maxValue >> bits) != 0) {
        ++bits;
    }
    return bits;
}

// Which quads share an exact edge key with which, listed per quad in ascending order, so that the
// candidate pairs are walked in ascending (i, j) order. Only such pairs are ever compared. Keys are
// grouped by sorting their hashes, then split by exact comparison, so a hash collision never makes
// two quads partners.
class EdgeTable {
public:
    void build(const BasicQuad* quads, std::uint32_t count) {
        collectEdges(quads, count);
        // Two more prefix bits than edges need keeps runs of equal prefix short; a run may still
        // mix keys, which pairQuadsSharingKeys separates.
        const int prefixBits = std::min(32, bitsFor(m_edges.size()) + 2);
        radixSort(m_edges, m_edgeScratch, prefixBits,
                  [prefixBits](const Edge& e) { return e.hash >> (32 - prefixBits); });
        m_prefixBits = prefixBits;
        pairQuadsSharingKeys();
        listPartners(count);
    }

    std::uint64_t getNbPairs() const { return m_partners.size(); }
    const std::uint32_t* partnersBegin(std::uint32_t quad) const {
        return m_partners.data() + m_partnerStart[quad];
    }
    const std::uint32_t* partnersEnd(std::uint32_t quad) const {
        return m_partners.data() + m_partnerStart[quad + 1];
    }

private:
    struct Edge {
        std::uint32_t hash;
        std::uint32_t quad;
        EdgeKey key;
    };

    // Quads that lie in a coordinate plane with edges along the axes: at least two of the three
    // axes keep the same value along the edges 0->1 and 3->2.
    static bool isAxisAligned(const BasicQuad& quad) {
        int aligned = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (component(pos(quad, 1), axis) == component(pos(quad, 0), axis) &&
                component(pos(quad, 2), axis) == component(pos(quad, 3), axis)) {
                ++aligned;
            }
        }
        return aligned >= 2;
    }

    void addEdge(std::uint32_t quad, const float3& a, const float3& b, int facing) {
        const EdgeKey key(a, b, facing);
        m_edges.push_back(Edge{static_cast<std::uint32_t>(key.hash() >> 32), quad, key});
    }

    void collectEdges(const BasicQuad* quads, std::uint32_t count) {
        m_edges.clear();
        for (std::uint32_t q = 0; q < count; ++q) {
            const BasicQuad& quad = quads[q];
            if (!isAxisAligned(quad)) {
                continue;
            }
            // Oriented so that the touching edges of two neighbours of the same orientation give
            // the same key.
            const int facing = facingOf(quad);
            addEdge(q, pos(quad, 0), pos(quad, 3), facing);
            addEdge(q, pos(quad, 1), pos(quad, 0), facing);
            addEdge(q, pos(quad, 1), pos(quad, 2), facing);
            addEdge(q, pos(quad, 2), pos(quad, 3), facing);
        }
    }

    void pairMembers(const std::vector<std::uint32_t>& members) {
        for (std::uint32_t i : members) {
            for (std::uint32_t j : members) {
                if (i != j) {
                    m_pairs.push_back(std::uint64_t{i} << 32 | j);
                }
            }
        }
    }

    bool samePrefix(const Edge& a, const Edge& b) const {
        return (a.hash >> (32 - m_prefixBits)) == (b.hash >> (32 - m_prefixBits));
    }

    // Runs of equal hash prefix are split into groups of equal key; the sort is stable, so members come
    // in ascending quad order.
    void pairQuadsSharingKeys() {
        m_pairs.clear();
        std::vector<std::uint32_t> members;
        std::vector<bool> taken;
        for (std::size_t runStart = 0; runStart < m_edges.size();) {
            std::size_t runEnd = runStart + 1;
            while (runEnd < m_edges.size() && samePrefix(m_edges[runEnd], m_edges[runStart])) {
                ++runEnd;
            }
            if (runEnd - runStart > 1) {
                taken.assign(runEnd - runStart, false);
                for (std::size_t first = runStart; first < runEnd; ++first) {
                    if (taken[first - runStart]) {
                        continue;
                    }
                    members.clear();
                    for (std::size_t e = first; e < runEnd; ++e) {
                        if (!taken[e - runStart] && m_edges[e].key == m_edges[first].key) {
                            taken[e - runStart] = true;
                            members.push_back(m_edges[e].quad);
                        }
                    }
                    if (members.size() > 1) {
                        pairMembers(members);
                    }
                }
            }
            runStart = runEnd;
        }
    }

    // Buckets the pairs by their first quad, then sorts and deduplicates each quad's few partners.
    void listPartners(std::uint32_t count) {
        m_partnerStart.assign(std::size_t{count} + 1, 0);
        for (std::uint64_t pair : m_pairs) {
            ++m_partnerStart[(pair >> 32) + 1];
        }
        for (std::size_t q = 1; q < m_partnerStart.size(); ++q) {
            m_partnerStart[q] += m_partnerStart[q - 1];
        }
        m_partners.resize(m_pairs.size());
        m_fill.assign(m_partnerStart.begin(), m_partnerStart.end() - 1);
        for (std::uint64_t pair : m_pairs) {
            m_partners[m_fill[pair >> 32]++] = static_cast<std::uint32_t>(pair);
        }
        std::size_t kept = 0;
        for (std::uint32_t q = 0; q < count; ++q) {
            const auto first = m_partners.begin() + m_partnerStart[q];
            const auto last = m_partners.begin() + m_partnerStart[q + 1];
            std::sort(first, last);
            m_partnerStart[q] = static_cast<std::uint32_t>(kept);
            for (auto it = first; it != last; ++it) {
                if (it == first || *it != *(it - 1)) {
                    m_partners[kept++] = *it;
                }
            }
        }
        m_partnerStart[count] = static_cast<std::uint32_t>(kept);
        m_partners.resize(kept);
    }

    std::vector<Edge> m_edges;
    std::vector<Edge> m_edgeScratch;
    std::vector<std::uint64_t> m_pairs;
    std::vector<std::uint32_t> m_fill;
    int m_prefixBits = 32;
    std::vector<std::uint32_t> m_partnerStart;
    std::vector<std::uint32_t> m_partners;
};

// When B lies just before A along A's vertex 0->1 direction (or just after it along 0->3), the
// rectangle they form, provided both lie on one straight band: at least two axes keep their value
// along the outer edges.
bool mergeFirstDirection(const BasicQuad& a, const BasicQuad& b, bool* matched, BasicQuad* merged) {
    *matched = float3ApproxEquals(pos(a, 0), pos(b, 1)) && float3ApproxEquals(pos(a, 3), pos(b, 2));
    if (!*matched) {
        return false;
    }
    int straight = 0;
    for (int c = 0; c < 3; ++c) {
        if (component(pos(b, 0), c) == component(pos(a, 1), c) &&
            component(pos(a, 0), c) == component(pos(a, 1), c) &&
            component(pos(b, 3), c) == component(pos(a, 2), c) &&
            component(pos(a, 3), c) == component(pos(a, 2), c)) {
            ++straight;
        }
    }
    if (straight < 2) {
        return false;
    }
    merged->vertices[0] = b.vertices[0];
    merged->vertices[1] = a.vertices[1];
    merged->vertices[2] = a.vertices[2];
    merged->vertices[3] = b.vertices[3];
    return true;
}

bool mergeSecondDirection(const BasicQuad& a, const BasicQuad& b, bool* matched, BasicQuad* merged) {
    *matched = float3ApproxEquals(pos(a, 2), pos(b, 1)) && float3ApproxEquals(pos(a, 3), pos(b, 0));
    if (!*matched) {
        return false;
    }
    int straight = 0;
    for (int c = 0; c < 3; ++c) {
        if (component(pos(b, 2), c) == component(pos(a, 1), c) &&
            component(pos(a, 2), c) == component(pos(a, 1), c) &&
            component(pos(b, 3), c) == component(pos(a, 0), c) &&
            component(pos(a, 3), c) == component(pos(a, 0), c)) {
            ++straight;
        }
    }
    if (straight < 2) {
        return false;
    }
    merged->vertices[0] = a.vertices[0];
    merged->vertices[1] = a.vertices[1];
    merged->vertices[2] = b.vertices[2];
    merged->vertices[3] = b.vertices[3];
    return true;
}

} // namespace

ReferenceGroupOfQuads::ReferenceGroupOfQuads(MemoryPool* pool) : m_quads(pool) {}

void ReferenceGroupOfQuads::allocateMoreQuads(unsigned count) {
    if (count != 0) {
        m_quads.resize(m_quads.size() + count);
    }
}

BasicQuad* ReferenceGroupOfQuads::getLast() {
    Utils::assertion(m_quads.size() >= m_nbQuads + 1);
    return m_quads.getPtr(m_nbQuads);
}

void ReferenceGroupOfQuads::mergeTwoPreviousQuadsIfPossible(int face) {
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
    // A face and its opposite on one cell meet edge to edge as a continuation would.
    if (facingOf(a) != facingOf(b)) {
        return;
    }
    const auto k = [axis](const float3& p) { return component(p, axis); };
    if (beyondEdge12) {
        if (!(sameBytes(pos(a, 2), pos(b, 3)) && sameBytes(pos(a, 1), pos(b, 0)) &&
              k(pos(b, 1)) == k(pos(a, 0)) && k(pos(a, 1)) == k(pos(a, 0)) && k(pos(b, 2)) == k(pos(a, 3)) &&
              k(pos(a, 2)) == k(pos(a, 3)))) {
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

void ReferenceGroupOfQuads::simplify(bool secondDirection) {
    if (m_nbQuads == 0) {
        return;
    }
    const std::uint32_t initialCount = m_nbQuads;
    const std::int64_t startTime = Utils::getMicrosecondTime();
    int passes = 0;
    logStage(this, 0);

    std::vector<unsigned char> marks(initialCount);
    EdgeTable table;
    std::vector<BasicQuad> newQuads;
    std::uint32_t nbMarked;
    do {
        const std::uint32_t count = m_nbQuads;
        std::fill(marks.begin(), marks.begin() + count, 0);
        logStage(this, 1, count);

        const BasicQuad* quads = m_quads.data();
        table.build(quads, count);
        logStage(this, 2);
        logStage(this, 3, table.getNbPairs());
        logStage(this, 4);

        newQuads.clear();
        std::uint64_t matches = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            for (const std::uint32_t* j = table.partnersBegin(i); j != table.partnersEnd(i) && !marks[i];
                 ++j) {
                if (marks[*j]) {
                    continue;
                }
                bool matched;
                BasicQuad merged;
                const bool joined = secondDirection
                                        ? mergeSecondDirection(quads[i], quads[*j], &matched, &merged)
                                        : mergeFirstDirection(quads[i], quads[*j], &matched, &merged);
                matches += matched ? 1 : 0;
                if (joined) {
                    newQuads.push_back(merged);
                    marks[i] = 1;
                    marks[*j] = 1;
                }
            }
        }
        logStage(this, 5, newQuads.size());

        nbMarked = static_cast<std::uint32_t>(std::count(marks.begin(), marks.begin() + count, 1));
        logStage(this, 6, matches);

        if (nbMarked > 0 || !newQuads.empty()) {
            // Survivors keep their order and the merged quads go to the end, where the next pass
            // meets them. Compacting in place is safe: a survivor never moves up.
            std::uint32_t kept = 0;
            for (std::uint32_t q = 0; q < count; ++q) {
                if (!marks[q]) {
                    if (kept != q) {
                        m_quads.getPtr(kept)->copyFrom(m_quads.getPtr(q));
                    }
                    ++kept;
                }
            }
            const std::uint32_t newCount = kept + static_cast<std::uint32_t>(newQuads.size());
            Utils::assertion(count >= newCount);
            if (!newQuads.empty()) {
                std::memcpy(static_cast<void*>(m_quads.getPtr(kept)), newQuads.data(),
                            newQuads.size() * sizeof(BasicQuad));
            }
            m_quads.resize(newCount);
            m_nbQuads = newCount;
        }
        logStage(this, 7);
        ++passes;
    } while (nbMarked > 0);

    std::ostringstream summary;
    summary << "Removed for " << static_cast<const void*>(this) << ": " << initialCount - m_nbQuads << " / "
            << initialCount << " (looped " << passes << " times, took "
            << (Utils::getMicrosecondTime() - startTime) / 1000 << " ms)\n";
    Utils::print(summary.str());
}

} // namespace MeshReference
