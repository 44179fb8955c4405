// The process that bench/minidump_bench.sh dumps: many threads and a large heap, then dumps
// of itself on request.
//
//   minidump_bench_target <threads> <heap MiB>
//
// Prints "ready pid=<pid>", then reads lines "dump <path> <type>" and answers each with
// "dumped ms=<milliseconds> written=<0|1> bytes=<file size>"; "quit" ends it.
//
//   minidump_bench_target --dump-process <pid> <path> <type>
//
// Writes the dump of another process from outside, as a crash reporter does, and prints the
// same "dumped ..." line.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dump/minidump_writer.h"

namespace {

// g_mutex guards g_quit. g_waiting counts the threads that have reached their wait; it is atomic
// because main polls it without the lock.
std::mutex g_mutex;
std::condition_variable g_done;
bool g_quit = false;
std::atomic<int> g_waiting{0};

// Recurses depth frames before waiting, and noinline keeps every frame real, so the threads show
// stacks of 0 to 7 extra frames (i % 8) in a dump.
__attribute__((noinline)) void WaitUntilQuit(int depth) {
    if (depth > 0) {
        WaitUntilQuit(depth - 1);
        return;
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    // Counted under the lock just before the wait; main prints ready only after every thread has
    // done this.
    ++g_waiting;
    g_done.wait(lock, [] { return g_quit; });
}

double MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, a start at 1 s 900,000,000 ns and an end at 2 s 100,000,000 ns give 1000 +
    // (-800) = 200 ms.
    return (now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6;
}

void PrintDumped(const std::string& path, double elapsed, bool written) {
    // If stat fails, the zeroed struct reports bytes=0.
    struct stat status = {};
    stat(path.c_str(), &status);
    std::cout << "dumped ms=" << elapsed << " written=" << written << " bytes=" << status.st_size
              << std::endl;
}

int DumpOtherProcess(char** argv) {
    nvse::platform::ProcessDumpOptions options;
    options.pid = static_cast<pid_t>(std::atol(argv[2]));
    // Base 0 lets strtoul accept the type in decimal or as "0x" hexadecimal.
    options.type = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0));
    const std::string path = argv[3];
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const auto result = nvse::platform::WriteMinidumpOfProcess(path, options);
    PrintDumped(path, MillisecondsSince(start), result.written);
    if (!result.written) {
        // When the dump was not written, result.missing goes to standard error, apart from the
        // "dumped" line on standard output.
        std::cerr << result.missing;
    }
    return result.written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--dump-process") {
        return DumpOtherProcess(argv);
    }
    const int threads = argc > 1 ? std::atoi(argv[1]) : 50;
    const long heapMiB = argc > 2 ? std::atol(argv[2]) : 500;
    std::vector<std::unique_ptr<char[]>> heap;
    for (long i = 0; i < heapMiB; ++i) {
        // Every byte of each MiB is set to (i & 0x7F) | 1, a value from 1 to 127 (i = 128 gives
        // 1), so each page is touched and the whole heap becomes resident.
        heap.emplace_back(new char[1 << 20]);
        std::memset(heap.back().get(), static_cast<int>(i & 0x7F) | 1, 1 << 20);
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back(WaitUntilQuit, i % 8);
    }
    while (g_waiting.load() < threads) {
        usleep(1000);
    }
    std::cout << "ready pid=" << getpid() << std::endl;
    std::string line;
    // A line without a type leaves it 0, lines that are not "dump" are skipped, and end of input
    // stops the loop just as "quit" does.
    while (std::getline(std::cin, line) && line != "quit") {
        std::istringstream words(line);
        std::string command, path;
        std::uint32_t type = 0;
        words >> command >> path >> type;
        if (command != "dump") {
            continue;
        }
        nvse::platform::DumpOptions options;
        options.type = type;
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        const auto result = nvse::platform::WriteMinidump(path, options);
        PrintDumped(path, MillisecondsSince(start), result.written);
    }
    {
        // g_quit is set under the lock before the notification, so no waiting thread can miss it.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_quit = true;
    }
    g_done.notify_all();
    for (auto& worker : workers) {
        worker.join();
    }
    return 0;
}
