// What the progress dialog adds to an upload of 100 MB: the library hands one position to the
// dialogs program after every 4096-byte write (25,600 positions) and looks for Cancel each time.
// This times those positions against the running program (offscreen) and prints them next to
// the time of the same 100 MB pushed through a loopback socket in the same run, the floor of
// any upload on this machine. Prints the figures; not a test.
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

#include "platform/dialog_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kUploadBytes = 100ull * 1000 * 1000;
constexpr std::uint64_t kPiece = 4096;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// 100 MB through a socket pair in 4096-byte writes, read on another thread.
double LoopbackUploadMs() {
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
    }
    ::close(ends[0]);
    reader.join();
    ::close(ends[1]);
    return Ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char* argv[]) {
    nvse::platform::DialogLaunch launch;
    launch.program = argc > 1 ? argv[1] : NVSE_DIALOGS_PROGRAM_PATH;
    launch.environment = {"QT_QPA_PLATFORM=offscreen"};
    nvse::platform::DialogProcess dialogs;
    if (!dialogs.Start(launch) || !dialogs.OpenProgress(0, kUploadBytes)) {
        std::fprintf(stderr, "the dialogs program did not start\n");
        return 1;
    }
    std::vector<double> positions;
    std::vector<double> uploads;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (std::uint64_t position = kPiece; position <= kUploadBytes; position += kPiece) {
            dialogs.SetProgressPosition(position);
        }
        positions.push_back(Ms(Clock::now() - start));
        uploads.push_back(LoopbackUploadMs());
    }
    dialogs.CloseProgress();
    std::sort(positions.begin(), positions.end());
    std::sort(uploads.begin(), uploads.end());
    const double position = positions[positions.size() / 2];
    const double upload = uploads[uploads.size() / 2];
    std::printf("progress positions for 100 MB (25,600 steps): median %.1f ms\n", position);
    std::printf("100 MB through a loopback socket in 4096-byte writes: median %.1f ms\n", upload);
    std::printf("the progress dialog adds %.1f %% to that fastest possible upload\n",
                100.0 * position / upload);
    return 0;
}
