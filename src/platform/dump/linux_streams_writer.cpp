/*
 * Copies files from /proc and /etc, byte for byte, into their own streams. Each file is read whole
 * into an arena vector and then written between Begin and End of the directory. A file that cannot
 * be read is added to the missing list. The maps stream is written from text the snapshot already
 * holds, not from a fresh read.
 */
#include "platform/dump/linux_streams_writer.h"

namespace nvse::platform {
namespace {

// 64 MiB (64 << 20 = 67,108,864 bytes) is the most read from any one file.
constexpr std::size_t kFileStreamLimit = std::size_t{64} << 20;

// "<directory><leaf>" into buffer, cut to fit.
const char* JoinPath(char* buffer, std::size_t size, const char* directory, const char* leaf) {
    std::size_t at = 0;
    for (const char* part : {directory, leaf}) {
        // The at + 1 < size test keeps one byte for the terminator, so the result is cut rather
        // than overrun; size must be at least 1.
        for (; *part != '\0' && at + 1 < size; ++part) {
            buffer[at++] = *part;
        }
    }
    buffer[at] = '\0';
    return buffer;
}

}  // namespace

void WriteFileStream(DumpFile* file, StreamDirectory* directory, std::uint32_t type,
                     const char* path, const char* fallback, std::pmr::memory_resource* arena,
                     MissingList* missing) {
    std::pmr::vector<char> contents(arena);
    // The fallback is tried only when the main path fails, and it goes into the same vector.
    if (!AppendFileContents(path, &contents, kFileStreamLimit) &&
        (fallback == nullptr || !AppendFileContents(fallback, &contents, kFileStreamLimit))) {
        // Only the main path is named as missing, even when a fallback was also tried.
        missing->Add(path, 0);
        return;
    }
    directory->Begin();
    file->Write(contents.data(), contents.size());
    directory->End(type);
}

void WriteLinuxStreams(DumpFile* file, StreamDirectory* directory, const ProcessSnapshot& snapshot,
                       bool includeEnvironment, std::pmr::memory_resource* arena,
                       MissingList* missing) {
    // One buffer serves every built path, and each call finishes with it before the next JoinPath
    // or FormatWithNumber overwrites it.
    char path[96];
    WriteFileStream(file, directory, minidump::kLinuxCpuInfo, "/proc/cpuinfo", nullptr, arena,
                    missing);
    // The status path is built from the pid, while cmdline, environ and auxv are built from the
    // snapshot's procDir.
    FormatWithNumber(path, sizeof path, "/proc/", static_cast<std::uint64_t>(snapshot.pid),
                     "/status");
    WriteFileStream(file, directory, minidump::kLinuxProcStatus, path, nullptr, arena, missing);
    WriteFileStream(file, directory, minidump::kLinuxLsbRelease, "/etc/lsb-release",
                    "/etc/os-release", arena, missing);
    WriteFileStream(file, directory, minidump::kLinuxCmdLine,
                    JoinPath(path, sizeof path, snapshot.procDir, "/cmdline"), nullptr, arena,
                    missing);
    if (includeEnvironment) {
        WriteFileStream(file, directory, minidump::kLinuxEnviron,
                        JoinPath(path, sizeof path, snapshot.procDir, "/environ"), nullptr, arena,
                        missing);
    }
    WriteFileStream(file, directory, minidump::kLinuxAuxv,
                    JoinPath(path, sizeof path, snapshot.procDir, "/auxv"), nullptr, arena,
                    missing);
    const std::string_view maps = snapshot.maps.Text();
    if (!maps.empty()) {
        directory->Begin();
        file->Write(maps.data(), maps.size());
        directory->End(minidump::kLinuxMaps);
    }
}

}  // namespace nvse::platform
