// What the progress dialog adds to an upload of 100 MB: the library hands one position to the
// dialogs program after every 4096-byte write (25,600 positions) and looks for Cancel each time.
// In one run, taking turns, this times
//   - the positions alone against the running program (offscreen),
//   - 100 MB pushed through a loopback socket in 4096-byte writes, the floor of any upload on
//     this machine, with and without a position after each write.
// Prints medians; not a test.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialog_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kUploadBytes = 100ull * 1000 * 1000;
constexpr std::uint64_t kPiece = 4096;
constexpr int kRuns = 7;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time the process's main thread has used so far (nanoseconds on a CPU, from
// /proc/<pid>/schedstat), where the program reads positions and paints.
double ProcessCpuMs(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
    if (file == nullptr) {
        return 0;
    }
    unsigned long long onCpuNs = 0;
    const bool read = std::fscanf(file, "%llu", &onCpuNs) == 1;
    std::fclose(file);
    return read ? static_cast<double>(onCpuNs) / 1e6 : 0;
}

double PositionsMs(nvse::DialogProcess& dialogs) {
    const auto start = Clock::now();
    for (std::uint64_t position = kPiece; position <= kUploadBytes; position += kPiece) {
        dialogs.SetProgressPosition(position);
    }
    dialogs.SetProgressPosition(kUploadBytes);
    return Ms(Clock::now() - start);
}

// 100 MB through a socket pair in 4096-byte writes, read on another thread; with dialogs, a
// position after every write as the network clients do.
double LoopbackUploadMs(nvse::DialogProcess* dialogs) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return 0;
    }
    std::thread reader([fd = ends[1]] {
        std::vector<char> buffer(65536);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
    });
    const std::vector<char> piece(kPiece, 'x');
    const auto start = Clock::now();
    for (std::uint64_t sent = 0; sent < kUploadBytes; sent += kPiece) {
        if (::write(ends[0], piece.data(), piece.size()) < 0) {
            break;
        }
        if (dialogs != nullptr) {
            dialogs->SetProgressPosition(std::min(sent + kPiece, kUploadBytes));
        }
    }
    ::close(ends[0]);
    reader.join();
    ::close(ends[1]);
    return Ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char* argv[]) {
    nvse::DialogLaunch launch;
    launch.program = argc > 1 ? argv[1] : NVSE_DIALOGS_PROGRAM_PATH;
    launch.environment = {"QT_QPA_PLATFORM=offscreen"};
    nvse::DialogProcess dialogs;
    if (!dialogs.Start(launch)) {
        std::fprintf(stderr, "the dialogs program did not start\n");
        return 1;
    }
    std::vector<double> positions;
    std::vector<double> plain;
    std::vector<double> withDialog;
    std::vector<double> programCpu;
    for (int run = 0; run < kRuns; ++run) {
        if (!dialogs.OpenProgress(0, kUploadBytes)) {
            std::fprintf(stderr, "the progress dialog did not open\n");
            return 1;
        }
        positions.push_back(PositionsMs(dialogs));
        dialogs.CloseProgress();
        plain.push_back(LoopbackUploadMs(nullptr));
        dialogs.OpenProgress(0, kUploadBytes);
        const double cpuBefore = ProcessCpuMs(dialogs.Pid());
        withDialog.push_back(LoopbackUploadMs(&dialogs));
        dialogs.CloseProgress();
        programCpu.push_back(ProcessCpuMs(dialogs.Pid()) - cpuBefore);
    }
    const double position = Median(positions);
    const double upload = Median(plain);
    const double uploadWithDialog = Median(withDialog);
    std::printf("progress positions for 100 MB (25,600 steps) alone: median %.1f ms\n", position);
    std::printf("100 MB through a loopback socket in 4096-byte writes: median %.1f ms\n", upload);
    std::printf("the same with the progress dialog: median %.1f ms (%+.1f %%)\n", uploadWithDialog,
                100.0 * (uploadWithDialog - upload) / upload);
    std::printf(
        "CPU time of the dialogs program's main thread during that upload: median %.1f ms\n",
        Median(programCpu));
    std::printf("positions alone as a share of that fastest possible upload: %.1f %%\n",
                100.0 * position / upload);
    return 0;
}
