// A host for the crash benchmarks: crash_bench_target THREADS HEAP_MIB zero|report
// It allocates and touches HEAP_MIB MiB of heap, starts THREADS threads that wait, installs the
// crash hook (a callback that refuses the report, or none), prints "fault <CLOCK_REALTIME ns>"
// and writes through a null pointer.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "NVSendError20/NVSendError20.h"

namespace {

int Refuse(ErrorData* /*data*/) {
    return 0;
}

long long RealtimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

volatile int* g_nothing = nullptr;

__attribute__((noinline)) void Fault() {
    *g_nothing = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: crash_bench_target THREADS HEAP_MIB zero|report\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const std::size_t heapBytes = static_cast<std::size_t>(std::atoi(argv[2])) << 20;
    const bool refuse = std::strcmp(argv[3], "zero") == 0;
    std::unique_ptr<char[]> heap(new char[heapBytes]);
    std::memset(heap.get(), 0x5A, heapBytes);
    std::mutex lock;
    std::condition_variable never;
    std::vector<std::thread> waiting;
    for (int i = 0; i < threads; ++i) {
        waiting.emplace_back([&] {
            std::unique_lock<std::mutex> held(lock);
            never.wait(held, [] { return false; });
        });
    }
    InstallUEHandler(refuse ? &Refuse : nullptr);
    std::printf("fault %lld\n", RealtimeNanoseconds());
    std::fflush(stdout);
    Fault();
    return 0;
}
