// crash_timing --target PROGRAM --folder DIR [--runs N] [--threads N] [--heap-mib N]
//               [--mode zero|report]
//
// Runs the crash benchmark host (in DIR, with XDG_RUNTIME_DIR=DIR/runtime) N times and prints,
// per run and as medians, the milliseconds from the fault to: the memory dump closed on disk,
// the payload document closed on disk (both seen through inotify in the reporter's working
// folder), and the process's end (its wait status). "-" where a file never appeared.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string target;
    std::string folder;
    int runs = 5;
    int threads = 50;
    int heapMib = 500;
    std::string mode = "report";
};

// Each time is in milliseconds after the fault, or -1 when the event was never seen; status is the
// wait status that waitpid stored.
struct Timing {
    double dump = -1;
    double payload = -1;
    double end = -1;
    int status = 0;
};

// Real-time nanoseconds, the clock the crash host prints its fault time with, so times taken here
// can be subtracted from the host's across the two processes.
long long Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Arguments are read as name and value pairs; the loop stops once fewer than two remain, so a
// trailing name without a value is dropped. Any unknown name fails the parse. atoi turns
// non-numbers into 0: "--runs x" gives no runs, and only the median row is printed, all "-".
bool Parse(int argc, char** argv, Options* options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--target") {
            options->target = value;
        } else if (name == "--folder") {
            options->folder = value;
        } else if (name == "--runs") {
            options->runs = std::atoi(value.c_str());
        } else if (name == "--threads") {
            options->threads = std::atoi(value.c_str());
        } else if (name == "--heap-mib") {
            options->heapMib = std::atoi(value.c_str());
        } else if (name == "--mode") {
            options->mode = value;
        } else {
            return false;
        }
    }
    return !options->target.empty() && !options->folder.empty();
}

// The fault time the host printed, from its output file.
long long FaultTime(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    long long fault = 0;
    if (file != nullptr) {
        // fscanf returns 1 only when the whole "fault <number>" prefix matched; on any other
        // result the time is set back to 0.
        if (std::fscanf(file, "fault %lld", &fault) != 1) {
            fault = 0;
        }
        std::fclose(file);
    }
    return fault;
}

Timing RunOnce(const Options& options) {
    const std::string runtime = options.folder + "/runtime";
    const std::string temp = runtime + "/NVSendError20";
    // Failing mkdir calls are ignored; from the second run on, the same folders already exist.
    mkdir(runtime.c_str(), 0700);
    mkdir(temp.c_str(), 0700);
    // Non-blocking, so a read with no events queued returns at once and the loop goes on to check
    // the process.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::string output = options.folder + "/target-output.txt";
    const std::string threads = std::to_string(options.threads);
    const std::string heap = std::to_string(options.heapMib);
    // The child alone gets the new XDG_RUNTIME_DIR, and its standard output goes to the output
    // file so that the printed fault time can be read back afterwards. If exec fails, it exits
    // with 127 and no file ever appears.
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        execl(options.target.c_str(), options.target.c_str(), threads.c_str(), heap.c_str(),
              options.mode.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The reporter works in a folder of the crash's own; made here (as it would make it) so
    // that it can be watched from the start.
    const std::string working = temp + "/crash-" + std::to_string(pid);
    // The folder name holds the child's pid, which is known only after fork.
    mkdir(working.c_str(), 0700);
    inotify_add_watch(watch, working.c_str(), IN_CLOSE_WRITE);
    Timing timing;
    long long dumpAt = 0;
    long long payloadAt = 0;
    long long endAt = 0;
    for (;;) {
        pollfd wait{watch, POLLIN, 0};
        // poll waits at most 1 ms, so each event is stamped within about a millisecond of its
        // arrival, and the process is checked after every pass.
        poll(&wait, 1, 1);
        // Aligned so that the cast of the buffer to inotify_event below is properly aligned.
        alignas(inotify_event) char events[4096];
        const ssize_t count = read(watch, events, sizeof events);
        // Each record is the fixed header followed by len bytes of padded name; stepping by both
        // reaches the next record. A failed or empty read skips the walk.
        for (ssize_t at = 0; count > 0 && at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            const std::string name = event->len > 0 ? event->name : "";
            // Only the first close after writing counts for each file; later rewrites keep the
            // earlier time.
            if (name == "MemDump.dmp" && dumpAt == 0) {
                dumpAt = Now();
            } else if (name == "Report.xml" && payloadAt == 0) {
                payloadAt = Now();
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // The run ends once the child is reaped; events queued after that are not read.
        if (waitpid(pid, &timing.status, WNOHANG) == pid) {
            endAt = Now();
            break;
        }
    }
    close(watch);
    const long long fault = FaultTime(output);
    // A time of 0 means never seen and gives -1. Otherwise nanoseconds become milliseconds: a
    // fault at 1,000,000,000 ns and a dump at 1,012,500,000 ns give 12.5.
    const auto since = [fault](long long at) { return at == 0 ? -1.0 : (at - fault) / 1e6; };
    timing.dump = since(dumpAt);
    timing.payload = since(payloadAt);
    timing.end = since(endAt);
    return timing;
}

std::string Milliseconds(double value) {
    if (value < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Runs that never saw the event (-1) are dropped before sorting; with an even count the upper
// middle value is taken, so {3,1,4,2} sorts to {1,2,3,4} and yields 3. The vector is taken by
// value, so the caller's copy keeps its order.
double Median(std::vector<double> values) {
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: crash_timing --target PROGRAM --folder DIR [--runs N] [--threads N] "
                     "[--heap-mib N] [--mode zero|report]\n");
        return 2;
    }
    std::printf("%d threads, %d MiB heap, callback %s; milliseconds from the fault\n",
                options.threads, options.heapMib,
                options.mode == "zero" ? "returns 0 (no report)" : "none (report)");
    std::printf("%-4s %12s %14s %12s %8s\n", "run", "dump-closed", "payload-closed", "process-end",
                "signal");
    std::vector<double> dumps, payloads, ends;
    for (int run = 1; run <= options.runs; ++run) {
        const Timing timing = RunOnce(options);
        // The last column is the signal that ended the host, or 0 when it exited normally, which
        // includes the exit status 127 of a failed exec.
        std::printf("%-4d %12s %14s %12s %8d\n", run, Milliseconds(timing.dump).c_str(),
                    Milliseconds(timing.payload).c_str(), Milliseconds(timing.end).c_str(),
                    WIFSIGNALED(timing.status) ? WTERMSIG(timing.status) : 0);
        dumps.push_back(timing.dump);
        payloads.push_back(timing.payload);
        ends.push_back(timing.end);
    }
    std::printf("%-4s %12s %14s %12s\n", "med", Milliseconds(Median(dumps)).c_str(),
                Milliseconds(Median(payloads)).c_str(), Milliseconds(Median(ends)).c_str());
    return 0;
}
