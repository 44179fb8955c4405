// What identifies a loaded module apart from its place in memory: the build ID of its notes,
// its file's modification time (only while the file is still the one that is mapped) and the
// version numbers of its file name. Shared by the module list of this process and that of
// another process.
#ifndef NVSE_PLATFORM_MODULES_MODULE_FILE_FACTS_H_
#define NVSE_PLATFORM_MODULES_MODULE_FILE_FACTS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nvse::platform {

// The suffix the kernel gives the path of a mapped file that was deleted.
inline constexpr std::string_view kDeletedFileSuffix = " (deleted)";

// The NT_GNU_BUILD_ID note among the notes of one PT_NOTE segment (size bytes, aligned to
// alignment); false when there is none or the notes are malformed.
bool ParseBuildIdNote(const std::uint8_t* notes, std::uint64_t size, std::uint64_t alignment,
                      std::vector<std::uint8_t>* buildId);

// Identity of a mapped file as /proc/<pid>/maps gives it.
struct MappedFileId {
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    std::uint64_t inode = 0;
};

// The modification time of the file at path (seconds since 1970) when it is still the file
// that is mapped (same device and inode); 0 otherwise, also when the file is gone.
std::int64_t MappedFileTime(const std::string& path, const MappedFileId* mapped);

// SonameVersion of the file name, preferring the name the path resolves to
// (libstdc++.so.6 -> libstdc++.so.6.0.30).
std::array<std::uint16_t, 4> VersionOfFile(const std::string& path);

std::string_view FileBaseName(std::string_view path);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_MODULES_MODULE_FILE_FACTS_H_
