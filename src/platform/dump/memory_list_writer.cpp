/*
 * Copies the target's memory into the dump through one fixed buffer, sanitising each piece before
 * it is written. The memory list places each range at an 8-aligned offset and writes the list
 * after all the data. The Memory64 list writes its descriptors first and then appends every
 * range's bytes back to back, starting at the base offset it recorded.
 */
#include "platform/dump/memory_list_writer.h"

#include <algorithm>
#include <cstring>

namespace nvse::platform {
namespace {

// Memory-list descriptors hold 32-bit RVAs, so no range may end past this offset.
constexpr std::uint64_t kMaxRva = 0xFFFFFFFFu;

std::uint64_t ReadU64(const char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void ZeroOverlap(std::uint64_t address, char* data, std::size_t size, const AddressRange& range) {
    const std::uint64_t from = std::max(address, range.start);
    const std::uint64_t to = std::min(address + size, range.end);
    if (from < to) {
        std::memset(data + (from - address), 0, static_cast<std::size_t>(to - from));
    }
}

}  // namespace

void MemoryCopier::Sanitise(std::uint64_t address, char* data, std::size_t size) const {
    const MemorySanitising& rules = sanitising_;
    if (!rules.keepEnvironment && rules.environment.start < rules.environment.end) {
        ZeroOverlap(address, data, size, rules.environment);
    }
    if (!rules.filterStacks) {
        return;
    }
    const std::uint64_t end = address + size;
    for (const AddressRange& stack : rules.stacks) {
        // Rounds up to the next 8-byte address so only whole aligned words are tested; address
        // 0x1003 with stack start 0x1000 starts at 0x1008.
        std::uint64_t from = (std::max(address, stack.start) + 7) & ~std::uint64_t{7};
        const std::uint64_t to = std::min(end, stack.end);
        // A partial word at the end of the piece is left as it is.
        for (; from + 8 <= to; from += 8) {
            char* word = data + (from - address);
            // A word whose value lies in no known mapping is zeroed; words that look like pointers
            // into mappings are kept.
            if (FindMapping(rules.mappings, ReadU64(word)) == nullptr) {
                std::memset(word, 0, 8);
            }
        }
    }
}

void MemoryCopier::Copy(std::uint64_t start, std::uint64_t end, bool sparse) {
    // Stops as soon as the file reports an error, so a failed write does not go on reading target
    // memory.
    for (std::uint64_t at = start; at < end && file_->Ok();) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - at, bufferSize_));
        memory_.ReadFilling(at, buffer_, piece);
        Sanitise(at, buffer_, piece);
        if (sparse) {
            file_->WriteSkippingZeroPages(buffer_, piece);
        } else {
            file_->Write(buffer_, piece);
        }
        at += piece;
    }
}

void WriteMemoryListStream(DumpFile* file, StreamDirectory* directory, MemoryCopier* copier,
                           std::span<const AddressRange> ranges,
                           std::pmr::vector<PlacedRange>* placed, MissingList* missing) {
    placed->reserve(ranges.size());
    bool dropped = false;
    for (const AddressRange& range : ranges) {
        // Every range's data begins on an 8-byte boundary, and the RVA is taken after padding.
        file->AlignTo(8);
        const std::uint64_t rva = file->Position();
        // A range that would end beyond the 32-bit limit is skipped, and later, smaller ranges may
        // still fit.
        if (rva + (range.end - range.start) > kMaxRva) {
            dropped = true;
            continue;
        }
        copier->Copy(range.start, range.end, false);
        placed->push_back({range.start, range.end, rva});
    }
    if (dropped) {
        missing->Add("memory ranges past the first 4 GiB of the file");
    }
    // The list is written after all the data, so the descriptors can carry the RVAs just recorded.
    directory->Begin();
    file->U32(static_cast<std::uint32_t>(placed->size()));
    for (const PlacedRange& range : *placed) {
        file->U64(range.start);
        file->U32(static_cast<std::uint32_t>(range.end - range.start));
        file->U32(static_cast<std::uint32_t>(range.rva));
    }
    directory->End(minidump::kMemoryListStream);
}

void WriteMemory64ListStream(DumpFile* file, StreamDirectory* directory, MemoryCopier* copier,
                             std::span<const AddressRange> ranges) {
    if (ranges.empty()) {
        return;
    }
    directory->Begin();
    // The data starts right after the stream: 16 bytes for the count and base, plus one 16-byte
    // descriptor per range; 3 ranges give a base of Position() + 64.
    const std::uint64_t base =
        file->Position() + 16 + ranges.size() * minidump::kMemory64DescriptorSize;
    file->U64(ranges.size());
    file->U64(base);
    for (const AddressRange& range : ranges) {
        file->U64(range.start);
        file->U64(range.end - range.start);
    }
    directory->End(minidump::kMemory64ListStream);
    // Most of a large dump can be untouched memory (thread stacks, reserved heap): its zero
    // pages become holes of the file instead of written blocks.
    for (const AddressRange& range : ranges) {
        // The copies are written back to back with no alignment, so each range's data follows the
        // previous one exactly as base and the sizes imply.
        copier->Copy(range.start, range.end, true);
    }
}

}  // namespace nvse::platform
