// Merging a k x k grid of unit top-face quads down to one quad: simplify along the first
// direction, then the second, with the engine's GroupOfQuads and, side by side in the same run,
// with the reference it replaced (tests/mesh/ReferenceGroupOfQuads). Reports the time per input
// quad, then the ratio of the two times per size, and the peak resident memory of each
// implementation at each size, measured in a fresh process that only builds and merges one grid.
#include "Cube3D.h"
#include "GroupOfQuads.h"
#include "mesh/ReferenceGroupOfQuads.h"

#include <benchmark/benchmark.h>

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

template <typename Group> void BM_SimplifyGrid(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    unsigned remaining = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* group = new Group(nullptr);
        fillGrid(*group, k);
        state.ResumeTiming();
        remaining = mergeGrid(*group);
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

// Peak resident memory, in MB, of a fresh run of this program that builds one grid and merges it.
// The run reports its own high-water mark: the rusage of a child started from this process would
// also hold this process's peak, which the kernel carries over into the child's exec.
double peakMemoryOfOneMerge(const std::string& implementation, int k) {
    const std::string size = std::to_string(k);
    char* const argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(CHILD_FLAG),
                          const_cast<char*>(implementation.c_str()), const_cast<char*>(size.c_str()),
                          nullptr};
    int output[2];
    if (pipe(output) != 0) {
        return -1;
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
        return -1;
    }
    return std::atof(text.c_str()) / 1024.0;
}

void BM_PeakMemory(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    double reference = 0;
    double engine = 0;
    for (auto _ : state) {
        reference = peakMemoryOfOneMerge("reference", k);
        engine = peakMemoryOfOneMerge("engine", k);
    }
    if (reference <= 0 || engine <= 0) {
        state.SkipWithError("a merging run failed");
        return;
    }
    state.counters["reference_peak_MB"] = reference;
    state.counters["engine_peak_MB"] = engine;
    state.counters["engine_share"] = engine / reference;
}

// Builds and merges one grid, then prints the process's peak resident memory in kB (VmHWM).
int mergeOneGrid(const std::string& implementation, int k) {
    unsigned remaining = 0;
    if (implementation == "reference") {
        ReferenceGroupOfQuads group(nullptr);
        fillGrid(group, k);
        remaining = mergeGrid(group);
    } else {
        GroupOfQuads group(nullptr);
        fillGrid(group, k);
        remaining = mergeGrid(group);
    }
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            std::printf("%ld\n", std::strtol(line + 6, nullptr, 10));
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
            Times& times = m_times[run.run_name.str()];
            if (run.run_type == Run::RT_Iteration) {
                times.real += run.GetAdjustedRealTime();
                times.cpu += run.GetAdjustedCPUTime();
                ++times.runs;
            } else if (run.aggregate_name == "mean") {
                times.real = run.GetAdjustedRealTime();
                times.cpu = run.GetAdjustedCPUTime();
                times.runs = 1;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nreference / engine, mean over the repetitions (wall clock, CPU):\n");
        for (int k : SIZES) {
            const auto reference =
                m_times.find("BM_SimplifyGrid<ReferenceGroupOfQuads>/" + std::to_string(k));
            const auto engine = m_times.find("BM_SimplifyGrid<GroupOfQuads>/" + std::to_string(k));
            if (reference == m_times.end() || engine == m_times.end()) {
                continue;
            }
            std::printf("  %3d x %-3d  %8.2f ms / %7.2f ms = %5.1fx   %8.2f ms / %7.2f ms = %5.1fx\n", k, k,
                        reference->second.meanReal(), engine->second.meanReal(),
                        reference->second.meanReal() / engine->second.meanReal(), reference->second.meanCpu(),
                        engine->second.meanCpu(), reference->second.meanCpu() / engine->second.meanCpu());
        }
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
        int runs = 0;
        double meanReal() const { return real / runs; }
        double meanCpu() const { return cpu / runs; }
    };
    std::map<std::string, Times> m_times;
};

} // namespace

// Each size runs the reference right before the engine, so both meet the same machine load.
BENCHMARK(BM_SimplifyGrid<ReferenceGroupOfQuads>)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyGrid<GroupOfQuads>)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyGrid<ReferenceGroupOfQuads>)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyGrid<GroupOfQuads>)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyGrid<ReferenceGroupOfQuads>)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyGrid<GroupOfQuads>)->Arg(512)->Unit(benchmark::kMillisecond);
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
