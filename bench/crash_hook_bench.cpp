// What the crash hook costs while no crash happens: installing it, starting a thread with and
// without it, and plain work with it installed (which must cost nothing).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "NVSendError20/NVSendError20.h"

namespace {

void BM_InstallUEHandler(benchmark::State& state) {
    for (auto _ : state) {
        InstallUEHandler(nullptr);
    }
    UninstallUEHahdler();
}
BENCHMARK(BM_InstallUEHandler);

void BM_UninstallUEHahdler(benchmark::State& state) {
    InstallUEHandler(nullptr);
    for (auto _ : state) {
        UninstallUEHahdler();
    }
}
BENCHMARK(BM_UninstallUEHahdler);

// Thread start and join; argument 1: the hook installed (each thread gets an alternate stack).
void BM_ThreadStart(benchmark::State& state) {
    if (state.range(0) != 0) {
        InstallUEHandler(nullptr);
    }
    for (auto _ : state) {
        std::thread([] { benchmark::DoNotOptimize(0); }).join();
    }
    UninstallUEHahdler();
}
BENCHMARK(BM_ThreadStart)->Arg(0)->Arg(1);

// Work that never crashes; argument 1: the hook installed.
void BM_Work(benchmark::State& state) {
    if (state.range(0) != 0) {
        InstallUEHandler(nullptr);
    }
    std::uint64_t value = 1;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            value = value * 6364136223846793005ULL + 1442695040888963407ULL;
        }
        benchmark::DoNotOptimize(value);
    }
    UninstallUEHahdler();
}
BENCHMARK(BM_Work)->Arg(0)->Arg(1);

}  // namespace

// The first install of the process prepares everything a crash will need (the hand-over region,
// the reporter's command line, the error data); it is timed once, before the benchmarks.
// The page faults it takes are counted too: most of a first call's time is the first touch of
// code and data pages, which a repeated call never pays again.
static long MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

int main(int argc, char** argv) {
    const long faultsBefore = MinorPageFaults();
    const auto start = std::chrono::steady_clock::now();
    InstallUEHandler(nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    const long faults = MinorPageFaults() - faultsBefore;
    UninstallUEHahdler();
    std::printf("first InstallUEHandler of the process: %.1f us, %ld page faults\n",
                std::chrono::duration<double, std::micro>(took).count(), faults);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
