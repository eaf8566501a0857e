// Merging a k x k grid of unit top-face quads down to one quad: simplify along the first
// direction, then the second. Reports the time per input quad and the process's peak resident
// memory (run one size per process, with --benchmark_filter, for a per-size peak).
#include "Cube3D.h"
#include "GroupOfQuads.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using CoreUtils::BasicVector;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;

namespace {

void fillGrid(GroupOfQuads& group, int k) {
    const BasicVector<3, float> zero(0.0f);
    const BasicVector<3, float> one(1.0f);
    const float white[4] = {1, 1, 1, 1};
    group.allocateMoreQuads(static_cast<unsigned>(k * k));
    for (int x = 0; x < k; ++x) {
        for (int z = 0; z < k; ++z) {
            Meshes3D::BasicQuad* quad = group.getLast();
            Cube3D::getVerticesAndTexCoordCubeFace(Cube3D::FACE_TOP, quad, zero, one, zero, one,
                                                   BasicVector<3, float>(0.5f),
                                                   BasicVector<3, float>(x + 0.5f, 0.5f, z + 0.5f), false);
            quad->copyColorFrom(white);
            group.next();
        }
    }
}

// The merge logs a few lines per pass; they would only garble the table.
class SilencedStdout {
public:
    SilencedStdout() : m_saved(dup(STDOUT_FILENO)) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~SilencedStdout() {
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

void BM_SimplifyGrid(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    unsigned remaining = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* group = new GroupOfQuads(nullptr);
        fillGrid(*group, k);
        state.ResumeTiming();
        {
            SilencedStdout silence;
            group->simplify(false);
            group->simplify(true);
        }
        remaining = group->getNbQuads();
        state.PauseTiming();
        delete group;
        state.ResumeTiming();
    }
    if (remaining != 1) {
        state.SkipWithError("the grid did not merge into one quad");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["quads"] = static_cast<double>(k) * k;
    state.counters["time_per_quad"] =
        benchmark::Counter(static_cast<double>(k) * k,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(BM_SimplifyGrid)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
