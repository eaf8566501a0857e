// GroupOfQuads::mergeKeepingLook: joins quads into runs, a direction at a time, only where the
// joined quad draws the same pixels as the quads it replaces.
#include "GroupOfQuads.h"

#include "QuadFacing.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Meshes3D {

namespace {

constexpr std::uint32_t NONE = UINT32_MAX;

// The vertices of a quad seen along a run: the start side (s0, s1) and the end side (e0, e1),
// e0 across the quad from s0. Along 0->1 a quad's end side is its edge 1-2; along 0->3, 3-2.
struct Roles {
    int s0, s1, e0, e1;
};
constexpr Roles ALONG_FIRST = {0, 3, 1, 2};
constexpr Roles ALONG_SECOND = {0, 1, 3, 2};

const float* floats(const float3& p) {
    return &p.x;
}

double at(const float3& p, int axis) {
    return floats(p)[axis];
}

template <int N> bool equalValues(const float* a, const float* b) {
    for (int i = 0; i < N; ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

bool samePosition(const float3& a, const float3& b) {
    return equalValues<3>(floats(a), floats(b));
}

// Normal and colour: what shading reads of a vertex besides its position and texture coordinates.
bool sameShading(const BasicVertex& a, const BasicVertex& b) {
    return equalValues<3>(floats(a.normal), floats(b.normal)) && equalValues<4>(&a.color.x, &b.color.x);
}

int facingOf(const BasicQuad& q) {
    return quadFacingOf(q);
}

// A quad whose look a join can keep: finite, an axis-aligned parallelogram with area, and texture
// coordinates that are one affine mapping over both of its triangles. Sums of two floats are exact
// in double, so the parallelogram tests are exact.
bool isJoinable(const BasicQuad& q) {
    const BasicVertex* v = q.vertices;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 4; ++k) {
            if (!std::isfinite(at(v[k].position, c))) {
                return false;
            }
        }
        if (at(v[0].position, c) + at(v[2].position, c) != at(v[1].position, c) + at(v[3].position, c)) {
            return false;
        }
    }
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 4; ++k) {
            if (!std::isfinite(v[k].texCoord[c])) {
                return false;
            }
        }
        if (static_cast<double>(v[0].texCoord[c]) + v[2].texCoord[c] !=
            static_cast<double>(v[1].texCoord[c]) + v[3].texCoord[c]) {
            return false;
        }
    }
    int alongFirst = 0;
    int alongSecond = 0;
    for (int c = 0; c < 3; ++c) {
        alongFirst +=
            at(v[0].position, c) == at(v[1].position, c) && at(v[3].position, c) == at(v[2].position, c);
        alongSecond +=
            at(v[0].position, c) == at(v[3].position, c) && at(v[1].position, c) == at(v[2].position, c);
    }
    return alongFirst >= 2 && alongSecond >= 2 && facingOf(q) != 0;
}

double lengthOf(const float3& from, const float3& to) {
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double d = at(to, c) - at(from, c);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Whether q, which starts where p ends, can join p without changing a pixel; if so, `repeats` gets
// the whole number of texture repeats by which q's coordinates run ahead of p's mapping.
bool canJoin(const BasicQuad& p, const BasicQuad& q, const Roles& r, double repeats[2]) {
    const BasicVertex* a = p.vertices;
    const BasicVertex* b = q.vertices;
    // Forward along one straight band: two axes keep their value along both long sides.
    double dot = 0.0;
    int straight = 0;
    for (int c = 0; c < 3; ++c) {
        dot += (at(a[r.e0].position, c) - at(a[r.s0].position, c)) *
               (at(b[r.e0].position, c) - at(b[r.s0].position, c));
        straight += at(a[r.s0].position, c) == at(a[r.e0].position, c) &&
                    at(a[r.e0].position, c) == at(b[r.e0].position, c) &&
                    at(a[r.s1].position, c) == at(a[r.e1].position, c) &&
                    at(a[r.e1].position, c) == at(b[r.e1].position, c);
    }
    if (!(dot > 0.0) || straight < 2) {
        return false;
    }
    // Shading constant along the run and equal where the two meet; it may change across the run.
    if (!sameShading(a[r.s0], a[r.e0]) || !sameShading(a[r.s1], a[r.e1]) || !sameShading(b[r.s0], b[r.e0]) ||
        !sameShading(b[r.s1], b[r.e1]) || !sameShading(a[r.e0], b[r.s0]) || !sameShading(a[r.e1], b[r.s1])) {
        return false;
    }
    // One texture mapping up to whole repeats: the same step per unit of length along the run, and
    // the same whole offset at both shared corners.
    const double lengthP = lengthOf(a[r.s0].position, a[r.e0].position);
    const double lengthQ = lengthOf(b[r.s0].position, b[r.e0].position);
    for (int c = 0; c < 2; ++c) {
        const double offset = static_cast<double>(b[r.s0].texCoord[c]) - a[r.e0].texCoord[c];
        if (offset != std::floor(offset) ||
            static_cast<double>(b[r.s1].texCoord[c]) - a[r.e1].texCoord[c] != offset) {
            return false;
        }
        const double stepP = (static_cast<double>(a[r.e0].texCoord[c]) - a[r.s0].texCoord[c]) * lengthQ;
        const double stepQ = (static_cast<double>(b[r.e0].texCoord[c]) - b[r.s0].texCoord[c]) * lengthP;
        if (std::fabs(stepP - stepQ) > 1e-7 * (std::fabs(stepP) + std::fabs(stepQ))) {
            return false;
        }
        repeats[c] = offset;
    }
    return true;
}

void extend(BasicQuad& run, const BasicQuad& q, const Roles& r, const double repeats[2]) {
    for (const int v : {r.e0, r.e1}) {
        run.vertices[v] = q.vertices[v];
        for (int c = 0; c < 2; ++c) {
            run.vertices[v].texCoord[c] = static_cast<float>(q.vertices[v].texCoord[c] - repeats[c]);
        }
    }
}

std::uint64_t mixBits(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return h;
}

std::uint64_t hashEdge(const float3& first, const float3& second, int facing) {
    std::uint64_t h = static_cast<std::uint64_t>(facing + 3);
    for (const float3* p : {&first, &second}) {
        for (int c = 0; c < 3; ++c) {
            // -0 and +0 are one position.
            const float value = floats(*p)[c] == 0.0f ? 0.0f : floats(*p)[c];
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            h = mixBits(h ^ bits);
        }
    }
    return h;
}

// Links every quad to the one that continues it along the run, then writes the runs. One pass
// suffices: a link never depends on another.
std::vector<BasicQuad> joinRuns(const BasicQuad* quads, std::uint32_t count, const Roles& r) {
    std::vector<int> facing(count);
    std::vector<unsigned char> joinable(count);
    for (std::uint32_t q = 0; q < count; ++q) {
        joinable[q] = isJoinable(quads[q]);
        facing[q] = joinable[q] ? facingOf(quads[q]) : 0;
    }
    // Open addressing on the end sides of the joinable quads; the first quad with a given end side
    // keeps it.
    std::size_t capacity = 16;
    while (capacity < 2 * std::size_t{count}) {
        capacity *= 2;
    }
    const std::size_t mask = capacity - 1;
    std::vector<std::uint32_t> slots(capacity, NONE);
    for (std::uint32_t q = 0; q < count; ++q) {
        if (!joinable[q]) {
            continue;
        }
        const float3& e0 = quads[q].vertices[r.e0].position;
        const float3& e1 = quads[q].vertices[r.e1].position;
        for (std::size_t s = hashEdge(e0, e1, facing[q]) & mask;; s = (s + 1) & mask) {
            const std::uint32_t held = slots[s];
            if (held == NONE) {
                slots[s] = q;
                break;
            }
            if (facing[held] == facing[q] && samePosition(quads[held].vertices[r.e0].position, e0) &&
                samePosition(quads[held].vertices[r.e1].position, e1)) {
                break;
            }
        }
    }
    std::vector<std::uint32_t> next(count, NONE);
    std::vector<unsigned char> continues(count, 0);
    double repeats[2];
    for (std::uint32_t q = 0; q < count; ++q) {
        if (!joinable[q]) {
            continue;
        }
        const float3& s0 = quads[q].vertices[r.s0].position;
        const float3& s1 = quads[q].vertices[r.s1].position;
        for (std::size_t s = hashEdge(s0, s1, facing[q]) & mask; slots[s] != NONE; s = (s + 1) & mask) {
            const std::uint32_t p = slots[s];
            if (facing[p] == facing[q] && samePosition(quads[p].vertices[r.e0].position, s0) &&
                samePosition(quads[p].vertices[r.e1].position, s1)) {
                if (p != q && next[p] == NONE && canJoin(quads[p], quads[q], r, repeats)) {
                    next[p] = q;
                    continues[q] = 1;
                }
                break;
            }
        }
    }
    // Each run starts at a quad that continues nothing. Every link goes forward along its band, so
    // links make no loop and every quad is reached once.
    std::vector<BasicQuad> runs;
    runs.reserve(count);
    for (std::uint32_t q = 0; q < count; ++q) {
        if (continues[q]) {
            continue;
        }
        BasicQuad run = quads[q];
        for (std::uint32_t n = next[q]; n != NONE; n = next[n]) {
            // The run has grown since the link was checked against its last quad: check again.
            if (canJoin(run, quads[n], r, repeats)) {
                extend(run, quads[n], r, repeats);
            } else {
                runs.push_back(run);
                run = quads[n];
            }
        }
        runs.push_back(run);
    }
    return runs;
}

} // namespace

unsigned GroupOfQuads::mergeKeepingLook() {
    const std::uint32_t initialCount = m_nbQuads;
    for (const Roles& roles : {ALONG_FIRST, ALONG_SECOND}) {
        if (m_nbQuads < 2) {
            break;
        }
        const std::vector<BasicQuad> runs = joinRuns(m_quads.data(), m_nbQuads, roles);
        if (runs.size() == m_nbQuads) {
            continue;
        }
        m_nbQuads = static_cast<std::uint32_t>(runs.size());
        std::memcpy(static_cast<void*>(m_quads.data()), runs.data(), runs.size() * sizeof(BasicQuad));
    }
    m_quads.resize(m_nbQuads);
    return initialCount - m_nbQuads;
}

} // namespace Meshes3D
