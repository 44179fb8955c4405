// The address space of a process as the dump writer sees it: its mappings (/proc/<pid>/maps)
// and fault-free reads of its memory. Everything here works without the heap (storage comes
// from the given memory resource) so that the dump writer's helper process can use it.
#ifndef NVSE_PLATFORM_DUMP_PROCESS_MEMORY_H_
#define NVSE_PLATFORM_DUMP_PROCESS_MEMORY_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "platform/modules/maps_entry.h"

namespace nvse::platform {

// One line of the maps text; its path points into that text.
using Mapping = MapsEntry;

// The mapping that holds address among mappings sorted by address; null when none does.
const Mapping* FindMapping(std::span<const Mapping> mappings, std::uint64_t address);

class ProcessMaps {
  public:
    explicit ProcessMaps(std::pmr::memory_resource* arena) : text_(arena), mappings_(arena) {}

    // Reads and parses a maps file (e.g. /proc/1234/maps); false when it cannot be read.
    bool Load(const char* mapsPath);

    std::string_view Text() const { return {text_.data(), text_.size()}; }
    const std::pmr::vector<Mapping>& Mappings() const { return mappings_; }
    // The mapping that holds address; null when none does.
    const Mapping* Find(std::uint64_t address) const;

  private:
    std::pmr::vector<char> text_;
    std::pmr::vector<Mapping> mappings_;
};

// Reads the memory of process pid (this process or one this process may trace). A read never
// faults: unreadable memory only makes it shorter.
class MemoryReader {
  public:
    explicit MemoryReader(pid_t pid) : pid_(pid) {}

    pid_t Pid() const { return pid_; }
    // Copies up to size bytes from address; returns how many were copied before the first
    // byte that cannot be read.
    std::size_t Read(std::uint64_t address, void* buffer, std::size_t size) const;
    // Copies size bytes, filling the pages that cannot be read with zeros; returns how many
    // bytes were really read.
    std::size_t ReadFilling(std::uint64_t address, void* buffer, std::size_t size) const;

  private:
    pid_t pid_;
};

// Appends the whole contents of a file (also /proc files, whose size is not known beforehand)
// to out, at most limit bytes; false when the file cannot be opened.
bool AppendFileContents(const char* path, std::pmr::vector<char>* out, std::size_t limit);

// Writes "<prefix><number><suffix>" into buffer (NUL-terminated, cut to fit), without
// the C library's formatting functions.
void FormatWithNumber(char* buffer, std::size_t size, const char* prefix, std::uint64_t number,
                      const char* suffix);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_PROCESS_MEMORY_H_
