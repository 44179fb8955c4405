// What the crash hook costs while no crash happens: installing it, starting a thread with and
// without it, and plain work with it installed (which must cost nothing).
#include <benchmark/benchmark.h>

#include <cstdint>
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

BENCHMARK_MAIN();
