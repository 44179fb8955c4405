// The ELF objects loaded in this process: the main executable, every shared library and the
// kernel's vDSO, with what identifies each of them.
//
// What stands for the classic module description:
//   checksum        -> the ELF build ID (ModuleChecksum gives its first four bytes)
//   link time stamp -> the file's modification time (0 when the file is gone)
//   version block   -> the numbers of the file name's ".so.X.Y.Z" suffix (zeros when none)
#ifndef NVSE_PLATFORM_MODULES_MODULE_LIST_H_
#define NVSE_PLATFORM_MODULES_MODULE_LIST_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nvse::platform {

// A half-open address range [start, end).
struct AddressRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct LoadedModule {
    // Full path as the loader knows it; the main executable's comes from /proc/self/exe and
    // the vDSO is named "linux-vdso.so.1".
    std::string path;
    // Lowest mapped address of the image (where its ELF header lies) and the mapped extent of
    // all its load segments, in bytes.
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    // Contents of the NT_GNU_BUILD_ID note; empty when the image has none.
    std::vector<std::uint8_t> buildId;
    // Modification time of the file, seconds since 1970 (UTC); 0 when the file that was
    // loaded is gone (deleted or replaced by another file).
    std::int64_t fileTime = 0;
    // X, Y, Z, W of a ".so.X.Y.Z.W" file name suffix, taken from the file the path resolves
    // to (libstdc++.so.6 -> libstdc++.so.6.0.30); zeros when there is none.
    std::array<std::uint16_t, 4> version{};
    // Writable load segments (.data, .bss), page-aligned.
    std::vector<AddressRange> writableSegments;
};

// Every loaded ELF object, in the loader's order (the main executable first). Never throws
// for a module whose file is gone or that has no build ID: such a module still gets a record.
std::vector<LoadedModule> EnumerateModules();

// The module whose mapped extent holds address; null when none does.
const LoadedModule* FindModuleContaining(const std::vector<LoadedModule>& modules,
                                         std::uint64_t address);

// Among the modules whose base lies strictly below address, the one with the highest base;
// null when there is none (always for address 0). A module based exactly at address does not
// count. Any address value is safe: nothing is read from it.
const LoadedModule* FindModuleBelow(const std::vector<LoadedModule>& modules,
                                    std::uint64_t address);

// The version numbers of a file name's ".so.X.Y.Z.W" suffix (up to four numbers, each cut to
// 65535; the part after a non-numeric piece is ignored); zeros when there is no ".so." part.
std::array<std::uint16_t, 4> SonameVersion(std::string_view fileName);

// The four version numbers as the two 32-bit words of a version block (high: X.Y, low: Z.W).
inline std::uint32_t VersionHighWord(const LoadedModule& module) {
    return (static_cast<std::uint32_t>(module.version[0]) << 16) | module.version[1];
}
inline std::uint32_t VersionLowWord(const LoadedModule& module) {
    return (static_cast<std::uint32_t>(module.version[2]) << 16) | module.version[3];
}

// The build ID's first four bytes read as a little-endian number; 0 without a build ID.
std::uint32_t ModuleChecksum(const LoadedModule& module);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_MODULES_MODULE_LIST_H_
