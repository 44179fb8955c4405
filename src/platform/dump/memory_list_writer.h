// The memory streams: the memory list (the planned small ranges, each copied before the list)
// and the Memory64 list (whole mappings, copied after it to the end of the file, with pages of
// zeros left as holes). Copies are sanitised on the way: the environment strings become zeros
// unless they are wanted, and a filtered dump zeroes stack words that point nowhere.
#ifndef NVSE_PLATFORM_DUMP_MEMORY_LIST_WRITER_H_
#define NVSE_PLATFORM_DUMP_MEMORY_LIST_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>

#include "platform/dump/dump_file.h"
#include "platform/dump/missing_list.h"
#include "platform/dump/process_memory.h"
#include "platform/dump/stream_directory.h"
#include "platform/modules/module_list.h"

namespace nvse::platform {

struct MemorySanitising {
    AddressRange environment;  // zeroed unless keepEnvironment
    bool keepEnvironment = false;
    // Zero the words of these ranges (the stacks) that do not point into a mapping of maps.
    bool filterStacks = false;
    std::span<const AddressRange> stacks;
    std::span<const Mapping> mappings;
};

// Copies the target's memory into the file through one buffer.
class MemoryCopier {
  public:
    MemoryCopier(DumpFile* file, const MemoryReader& memory, const MemorySanitising& sanitising,
                 char* buffer, std::size_t bufferSize)
        : file_(file),
          memory_(memory),
          sanitising_(sanitising),
          buffer_(buffer),
          bufferSize_(bufferSize) {}

    // Unreadable pages are written as zeros; sparse: pages of zeros become holes.
    void Copy(std::uint64_t start, std::uint64_t end, bool sparse);
    // Zeroes what must not leave the process in data, a copy of the memory at address.
    void Sanitise(std::uint64_t address, char* data, std::size_t size) const;

  private:
    DumpFile* file_;
    const MemoryReader& memory_;
    const MemorySanitising& sanitising_;
    char* buffer_;
    std::size_t bufferSize_;
};

// Where a range of the memory list was placed in the file.
struct PlacedRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t rva = 0;
};

// Copies each range and lists it; ranges that would lie past the first 4 GiB of the file are
// left out (and named in missing). Returns where each listed range was placed.
void WriteMemoryListStream(DumpFile* file, StreamDirectory* directory, MemoryCopier* copier,
                           std::span<const AddressRange> ranges,
                           std::pmr::vector<PlacedRange>* placed, MissingList* missing);

// Lists the ranges, then copies them to the end of the file. Nothing without ranges.
void WriteMemory64ListStream(DumpFile* file, StreamDirectory* directory, MemoryCopier* copier,
                             std::span<const AddressRange> ranges);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_MEMORY_LIST_WRITER_H_
