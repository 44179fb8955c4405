// One line of a /proc/<pid>/maps file, "start-end perms offset major:minor inode   path", read
// without allocating (the dump writer reads maps where the heap may not be used).
#ifndef NVSE_PLATFORM_MODULES_MAPS_ENTRY_H_
#define NVSE_PLATFORM_MODULES_MAPS_ENTRY_H_

#include <cstdint>
#include <string_view>

namespace nvse::platform {

struct MapsEntry {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    std::uint64_t inode = 0;  // 0 for memory that maps no file
    bool readable = false;
    bool writable = false;
    bool executable = false;
    bool isPrivate = false;
    std::string_view path;  // the rest of the line without its line end; empty when anonymous
};

// False when line is not a mapping (no range, or an empty one).
bool ParseMapsEntry(std::string_view line, MapsEntry* entry);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_MODULES_MAPS_ENTRY_H_
