// Builds the payload archive of the given files exactly as a send does, and prints whether it
// succeeded and how long it took. bench/archive_vs_zip.sh runs it next to zip -9.
//
//   payload_archive_driver <archive> <file>...
#include <chrono>
#include <cstdio>

#include "NVSendError20/NVSendError20.h"
#include "report/payload_archive.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <archive> <file>...\n", argv[0]);
        return 2;
    }
    UploadData data;
    data.SetDataInitFlags(0);
    for (int i = 2; i < argc; ++i) {
        data.AddFile(argv[i], "");
    }
    const auto start = std::chrono::steady_clock::now();
    const int built = nvse::BuildPayloadArchive(data, argv[1]);
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    std::printf("built=%d ms=%.1f\n", built, elapsed.count());
    return built == 1 ? 0 : 1;
}
