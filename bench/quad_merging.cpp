// Merging a k x k grid of unit top-face quads down to one quad: simplify along the first
// direction, then the second, with the engine's GroupOfQuads and, side by side in the same run,
// with the reference it replaced (tests/mesh/ReferenceGroupOfQuads); then the look-keeping merge
// (mergeKeepingLook) of the same grid. Reports the time per input
// quad, then the ratio of the two times per size, over the mean and over the best of the
// repetitions (this machine's speed wanders by up to half from one run to the next). CPU time is
// the whole process's, so it counts the engine's second thread. Then, for each implementation at
// each size, a fresh process that only builds and merges one grid gives the time of that first
// merge, which also pays for fresh memory, and its peak resident memory.
#include "Cube3D.h"
#include "GroupOfQuads.h"
#include "mesh/ReferenceGroupOfQuads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using CoreUtils::BasicVector;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;
using MeshReference::ReferenceGroupOfQuads;

extern char** environ;

namespace {

const int SIZES[] = {64, 256, 512};
const char* const CHILD_FLAG = "--merge-one-grid";
const int REPETITIONS = 5;

template <typename Group> void fillGrid(Group& group, int k) {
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

template <typename Group> unsigned mergeGrid(Group& group) {
    SilencedStdout silence;
    group.simplify(false);
    group.simplify(true);
    return group.getNbQuads();
}

// Times `merge` on fresh k x k grids; it must leave one quad.
template <typename Group, typename Merge> void timeGridMerges(benchmark::State& state, Merge merge) {
    const int k = static_cast<int>(state.range(0));
    unsigned remaining = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* group = new Group(nullptr);
        fillGrid(*group, k);
        state.ResumeTiming();
        remaining = merge(*group);
        state.PauseTiming();
        delete group;
        state.ResumeTiming();
    }
    if (remaining != 1) {
        state.SkipWithError("the grid did not merge into one quad");
    }
    state.counters["quads"] = static_cast<double>(k) * k;
    state.counters["time_per_quad"] =
        benchmark::Counter(static_cast<double>(k) * k,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Group> void BM_SimplifyGrid(benchmark::State& state) {
    timeGridMerges<Group>(state, [](Group& group) { return mergeGrid(group); });
}

// The look-keeping merge on the same grid: one call joins both directions.
void BM_MergeKeepingLookGrid(benchmark::State& state) {
    timeGridMerges<GroupOfQuads>(state, [](GroupOfQuads& group) {
        group.mergeKeepingLook();
        return group.getNbQuads();
    });
}

// Peak resident memory, in MB, of a fresh run of this program that builds one grid and merges it.
// The run reports its own high-water mark: the rusage of a child started from this process would
// also hold this process's peak, which the kernel carries over into the child's exec.
struct OneMerge {
    double peakMB = -1;
    double milliseconds = -1;
};

OneMerge measureOneMerge(const std::string& implementation, int k) {
    const std::string size = std::to_string(k);
    char* const argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(CHILD_FLAG),
                          const_cast<char*>(implementation.c_str()), const_cast<char*>(size.c_str()),
                          nullptr};
    int output[2];
    if (pipe(output) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t child;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(output[0], buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(output[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    OneMerge merge;
    long peakKB = 0;
    if (std::sscanf(text.c_str(), "%ld %lf", &peakKB, &merge.milliseconds) != 2) {
        return {};
    }
    merge.peakMB = static_cast<double>(peakKB) / 1024.0;
    return merge;
}

void BM_PeakMemory(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    OneMerge reference;
    OneMerge engine;
    for (auto _ : state) {
        reference = measureOneMerge("reference", k);
        engine = measureOneMerge("engine", k);
    }
    if (reference.peakMB <= 0 || engine.peakMB <= 0) {
        state.SkipWithError("a merging run failed");
        return;
    }
    state.counters["reference_peak_MB"] = reference.peakMB;
    state.counters["engine_peak_MB"] = engine.peakMB;
    state.counters["engine_share"] = engine.peakMB / reference.peakMB;
    state.counters["reference_first_ms"] = reference.milliseconds;
    state.counters["engine_first_ms"] = engine.milliseconds;
}

template <typename Group> double timedMerge(Group& group, unsigned& remaining) {
    const auto start = std::chrono::steady_clock::now();
    remaining = mergeGrid(group);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Builds and merges one grid, then prints the process's peak resident memory in kB (VmHWM) and the
// merge's wall-clock time in ms.
int mergeOneGrid(const std::string& implementation, int k) {
    unsigned remaining = 0;
    double milliseconds = 0;
    if (implementation == "reference") {
        ReferenceGroupOfQuads group(nullptr);
        fillGrid(group, k);
        milliseconds = timedMerge(group, remaining);
    } else {
        GroupOfQuads group(nullptr);
        fillGrid(group, k);
        milliseconds = timedMerge(group, remaining);
    }
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            std::printf("%ld %.3f\n", std::strtol(line + 6, nullptr, 10), milliseconds);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return remaining == 1 ? 0 : 1;
}

// Collects the merging times while the console shows the usual table, then prints how many times
// faster the engine merges than the reference at each size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            // The name without what repetitions and the clock add to it.
            Times& times = m_times[run.run_name.function_name + "/" + run.run_name.args];
            if (run.run_type == Run::RT_Iteration) {
                times.real += run.GetAdjustedRealTime();
                times.cpu += run.GetAdjustedCPUTime();
                times.bestReal = std::min(times.bestReal, run.GetAdjustedRealTime());
                times.bestCpu = std::min(times.bestCpu, run.GetAdjustedCPUTime());
                ++times.runs;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        printRatios(
            "mean", [](const Times& times) { return times.meanReal(); },
            [](const Times& times) { return times.meanCpu(); });
        printRatios(
            "best", [](const Times& times) { return times.bestReal; },
            [](const Times& times) { return times.bestCpu; });
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
        double bestReal = 1e300;
        double bestCpu = 1e300;
        int runs = 0;
        double meanReal() const { return real / runs; }
        double meanCpu() const { return cpu / runs; }
    };

    template <typename Real, typename Cpu> void printRatios(const char* over, Real real, Cpu cpu) const {
        std::printf("\nreference / engine, %s of the repetitions (wall clock, CPU):\n", over);
        for (int k : SIZES) {
            const auto reference =
                m_times.find("BM_SimplifyGrid<ReferenceGroupOfQuads>/" + std::to_string(k));
            const auto engine = m_times.find("BM_SimplifyGrid<GroupOfQuads>/" + std::to_string(k));
            if (reference == m_times.end() || engine == m_times.end()) {
                continue;
            }
            std::printf("  %3d x %-3d  %8.2f ms / %7.2f ms = %5.1fx   %8.2f ms / %7.2f ms = %5.1fx\n", k, k,
                        real(reference->second), real(engine->second),
                        real(reference->second) / real(engine->second), cpu(reference->second),
                        cpu(engine->second), cpu(reference->second) / cpu(engine->second));
        }
    }
    std::map<std::string, Times> m_times;
};

} // namespace

// Each size runs the reference right before the engine, so both meet the same machine load.
static void mergingRuns(benchmark::internal::Benchmark* runs) {
    runs->MeasureProcessCPUTime()->Repetitions(REPETITIONS)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SimplifyGrid<ReferenceGroupOfQuads>)->Arg(64)->Apply(mergingRuns);
BENCHMARK(BM_SimplifyGrid<GroupOfQuads>)->Arg(64)->Apply(mergingRuns);
BENCHMARK(BM_SimplifyGrid<ReferenceGroupOfQuads>)->Arg(256)->Apply(mergingRuns);
BENCHMARK(BM_SimplifyGrid<GroupOfQuads>)->Arg(256)->Apply(mergingRuns);
BENCHMARK(BM_SimplifyGrid<ReferenceGroupOfQuads>)->Arg(512)->Apply(mergingRuns);
BENCHMARK(BM_SimplifyGrid<GroupOfQuads>)->Arg(512)->Apply(mergingRuns);
BENCHMARK(BM_MergeKeepingLookGrid)->Arg(64)->Arg(256)->Arg(512)->Apply(mergingRuns);
BENCHMARK(BM_PeakMemory)->Arg(64)->Arg(256)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], CHILD_FLAG) == 0) {
        return mergeOneGrid(argv[2], std::atoi(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
