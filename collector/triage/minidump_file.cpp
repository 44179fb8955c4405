/*
 * Parses a minidump held in memory. Parse checks the header, walks the stream directory and hands
 * each known stream to a reader, which fills the module, thread, exception and memory-range lists;
 * the ranges are then sorted by start address. Every field is read through Get, which yields zero
 * for bytes beyond the file, and every count and location is bounded by kMaxEntries or Has before
 * use. A damaged stream stops parsing, and its message moves from problem_ into the caller's
 * reason. ReadMemory and ModuleAt answer later queries by binary search, relying on the sorting
 * done in Parse and ReadModules.
 */
#include "minidump_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "hex_text.h"

namespace nvse::triage {
namespace {

constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kMemoryListStream = 5;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::uint32_t kMemory64ListStream = 9;
constexpr std::uint32_t kContextSize = 1232;
constexpr std::uint32_t kThreadSize = 48;
constexpr std::uint32_t kModuleSize = 108;
constexpr std::uint32_t kExceptionSize = 168;
constexpr std::uint32_t kCodeViewElf = 0x4270454C;  // "BpEL"
constexpr std::uint32_t kMaxNameBytes = 8192;
// Caps every count read from the file at 1u << 20 = 1048576, so a hostile count cannot make a loop
// or a vector run away.
constexpr std::uint32_t kMaxEntries = 1u << 20;

// Where each DWARF register sits in the AMD64 context record.
constexpr std::array<std::uint32_t, kRegisterCount> kContextOffsets{
    120, 136, 128, 144, 168, 176, 160, 152, 184, 192, 200, 208, 216, 224, 232, 240, 248};

}  // namespace

// Tests whether [offset, offset + size) lies in the file without computing offset + size, which
// could wrap: with 100 bytes, offset 96 and size 8 give 8 <= 4, so false.
bool MinidumpFile::Has(std::uint64_t offset, std::uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
}

template <typename T>
T MinidumpFile::Get(std::uint64_t offset) const {
    // A field that does not fit in the file reads as zero rather than failing, so callers must
    // still bound what they derive from it with Has.
    T value{};
    if (Has(offset, sizeof value)) {
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
    }
    return value;
}

bool MinidumpFile::Load(const std::string& path, std::string& reason) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = "the dump cannot be read";
        return false;
    }
    // The whole file is read into one string, which Parse then owns.
    return Parse(std::string(std::istreambuf_iterator<char>(file), {}), reason);
}

bool MinidumpFile::Parse(std::string bytes, std::string& reason) {
    bytes_ = std::move(bytes);
    // Only the low 16 bits of the version word are compared; the upper half may hold anything.
    if (bytes_.size() < 32 || Get<std::uint32_t>(0) != kSignature ||
        (Get<std::uint32_t>(4) & 0xFFFF) != kVersion) {
        reason = "not a minidump";
        return false;
    }
    const std::uint32_t count = Get<std::uint32_t>(8);
    const std::uint32_t directory = Get<std::uint32_t>(12);
    // The product is taken in 64 bits so count * 12 cannot wrap, and the kMaxEntries bound also
    // limits the loop below.
    if (count > kMaxEntries || !Has(directory, std::uint64_t{count} * 12)) {
        reason = "the stream directory lies outside the file";
        return false;
    }
    // Each 12-byte directory entry holds the type at 0, the size at 4 and the location at 8, hence
    // the swapped arguments. The first failing reader ends the parse, and later streams are not
    // read.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = directory + std::uint64_t{i} * 12;
        if (!ReadStream(Get<std::uint32_t>(at), Get<std::uint32_t>(at + 8),
                        Get<std::uint32_t>(at + 4))) {
            reason = problem_;
            return false;
        }
    }
    // Sorted once, after all streams, because thread stacks and both memory lists append in
    // directory order; ReadMemory's binary search depends on this order.
    std::sort(memory_.begin(), memory_.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
    // Threads are required, but the exception stream is optional and leaves exception_ empty when
    // absent.
    if (threads_.empty()) {
        reason = "the dump holds no threads";
        return false;
    }
    return true;
}

bool MinidumpFile::ReadStream(std::uint32_t type, std::uint32_t rva, std::uint32_t size) {
    if (!Has(rva, size)) {
        problem_ = "a stream lies outside the file";
        return false;
    }
    // Stream types not listed here are skipped and count as success.
    switch (type) {
        case kThreadListStream:
            return ReadThreads(rva, size);
        case kModuleListStream:
            return ReadModules(rva, size);
        case kMemoryListStream:
            return ReadMemoryList(rva, size);
        case kMemory64ListStream:
            return ReadMemory64List(rva, size);
        case kExceptionStream:
            return ReadException(rva, size);
        default:
            return true;
    }
}

bool MinidumpFile::ReadRegisters(std::uint32_t rva, std::uint32_t size,
                                 Registers& registers) const {
    // Both the declared size and the file must cover kContextSize bytes; a short context fails the
    // whole thread or exception.
    if (size < kContextSize || !Has(rva, kContextSize)) {
        return false;
    }
    for (int i = 0; i < kRegisterCount; ++i) {
        registers[static_cast<std::size_t>(i)] =
            Get<std::uint64_t>(rva + kContextOffsets[static_cast<std::size_t>(i)]);
    }
    return true;
}

std::optional<std::string> MinidumpFile::ReadName(std::uint32_t rva) const {
    const std::uint32_t length = Get<std::uint32_t>(rva);
    // An odd length cannot hold whole UTF-16 units; the text follows a 4-byte length prefix.
    if (length > kMaxNameBytes || length % 2 != 0 || !Has(rva + 4ULL, length)) {
        return std::nullopt;
    }
    // UTF-16 to UTF-8 (paths are written from UTF-8, so no surrogate pairs beyond the BMP are
    // expected; they are shown as '?').
    std::string text;
    for (std::uint32_t i = 0; i < length; i += 2) {
        const unsigned unit = Get<std::uint16_t>(rva + 4ULL + i);
        // Each unit becomes one to three UTF-8 bytes: 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xC0 | (unit >> 6));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit >= 0xD800 && unit < 0xE000) {
            text += '?';
        } else {
            text += static_cast<char>(0xE0 | (unit >> 12));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return text;
}

std::string MinidumpFile::ReadBuildId(std::uint32_t rva, std::uint32_t size) const {
    // The record must begin with the signature and carry at least one byte after it; anything else
    // gives an empty build ID rather than an error.
    if (size <= 4 || !Has(rva, size) || Get<std::uint32_t>(rva) != kCodeViewElf) {
        return {};
    }
    return ToHex(reinterpret_cast<const unsigned char*>(bytes_.data()) + rva + 4, size - 4);
}

bool MinidumpFile::ReadThreads(std::uint32_t rva, std::uint32_t size) {
    const std::uint32_t count = Get<std::uint32_t>(rva);
    // The list is a 4-byte count followed by count fixed-size entries, and the declared stream
    // size must cover them all.
    if (count > kMaxEntries || size < 4 + std::uint64_t{count} * kThreadSize) {
        problem_ = "the thread list is damaged";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = rva + 4 + std::uint64_t{i} * kThreadSize;
        DumpThread thread;
        thread.tid = Get<std::uint32_t>(at);
        if (!ReadRegisters(Get<std::uint32_t>(at + 44), Get<std::uint32_t>(at + 40),
                           thread.registers)) {
            problem_ = "a thread's context lies outside the file";
            return false;
        }
        // The stack is also listed in the memory list; taking it from here as well costs
        // nothing when it is.
        const Range stack{Get<std::uint64_t>(at + 24), Get<std::uint32_t>(at + 32),
                          Get<std::uint32_t>(at + 36)};
        // An empty stack or one outside the file is skipped without failing, unlike a bad context.
        if (stack.size > 0 && Has(stack.fileOffset, stack.size)) {
            memory_.push_back(stack);
        }
        threads_.push_back(thread);
    }
    return true;
}

bool MinidumpFile::ReadModules(std::uint32_t rva, std::uint32_t size) {
    const std::uint32_t count = Get<std::uint32_t>(rva);
    if (count > kMaxEntries || size < 4 + std::uint64_t{count} * kModuleSize) {
        problem_ = "the module list is damaged";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = rva + 4 + std::uint64_t{i} * kModuleSize;
        DumpModule module;
        module.base = Get<std::uint64_t>(at);
        module.size = Get<std::uint32_t>(at + 8);
        // A missing or malformed name fails the whole module list, while a missing build ID only
        // leaves buildId empty.
        const auto name = ReadName(Get<std::uint32_t>(at + 20));
        if (!name) {
            problem_ = "a module's name lies outside the file";
            return false;
        }
        module.path = *name;
        module.buildId = ReadBuildId(Get<std::uint32_t>(at + 80), Get<std::uint32_t>(at + 76));
        modules_.push_back(module);
    }
    // ModuleAt checks only the nearest module starting at or below an address, so this order is
    // required.
    std::sort(modules_.begin(), modules_.end(),
              [](const DumpModule& a, const DumpModule& b) { return a.base < b.base; });
    return true;
}

bool MinidumpFile::ReadMemoryList(std::uint32_t rva, std::uint32_t size) {
    const std::uint32_t count = Get<std::uint32_t>(rva);
    // Each 16-byte entry holds a 64-bit start address, a 32-bit size and a 32-bit file offset.
    if (count > kMaxEntries || size < 4 + std::uint64_t{count} * 16) {
        problem_ = "the memory list is damaged";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = rva + 4 + std::uint64_t{i} * 16;
        const Range range{Get<std::uint64_t>(at), Get<std::uint32_t>(at + 8),
                          Get<std::uint32_t>(at + 12)};
        if (!Has(range.fileOffset, range.size)) {
            problem_ = "a memory range lies outside the file";
            return false;
        }
        memory_.push_back(range);
    }
    return true;
}

bool MinidumpFile::ReadMemory64List(std::uint32_t rva, std::uint32_t size) {
    const std::uint64_t count = Get<std::uint64_t>(rva);
    // This list stores a single base offset, and its ranges' bytes follow one another from there,
    // so each range's offset is the running sum: base 0x1000 with sizes 0x200 and 0x300 gives
    // offsets 0x1000 and 0x1200.
    std::uint64_t fileOffset = Get<std::uint64_t>(rva + 8ULL);
    // The count is tested first, so 16 + count * 16 is only computed for small counts and cannot
    // wrap.
    if (count > kMaxEntries || size < 16 + count * 16) {
        problem_ = "the memory list is damaged";
        return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = rva + 16 + i * 16;
        const Range range{Get<std::uint64_t>(at), Get<std::uint64_t>(at + 8), fileOffset};
        if (!Has(range.fileOffset, range.size)) {
            problem_ = "a memory range lies outside the file";
            return false;
        }
        fileOffset += range.size;
        memory_.push_back(range);
    }
    return true;
}

bool MinidumpFile::ReadException(std::uint32_t rva, std::uint32_t size) {
    // A shorter exception stream fails the parse; extra bytes in a longer one are ignored.
    if (size < kExceptionSize) {
        problem_ = "the exception stream is damaged";
        return false;
    }
    DumpException exception;
    exception.tid = Get<std::uint32_t>(rva);
    exception.code = Get<std::uint32_t>(rva + 8ULL);
    exception.flags = Get<std::uint32_t>(rva + 12ULL);
    exception.address = Get<std::uint64_t>(rva + 24ULL);
    if (!ReadRegisters(Get<std::uint32_t>(rva + 164ULL), Get<std::uint32_t>(rva + 160ULL),
                       exception.registers)) {
        problem_ = "the exception's context lies outside the file";
        return false;
    }
    // A second exception stream would replace the first.
    exception_ = exception;
    return true;
}

bool MinidumpFile::ReadMemory(std::uint64_t address, void* out, std::size_t size) const {
    // A stack may be listed twice (thread list and memory list), so a few ranges that start at
    // or before the address are tried.
    constexpr int kCandidates = 4;
    // upper_bound finds the first range starting above address, and stepping back visits ranges
    // starting at or below it, nearest first.
    auto after = std::upper_bound(memory_.begin(), memory_.end(), address,
                                  [](std::uint64_t a, const Range& r) { return a < r.start; });
    for (int tried = 0; tried < kCandidates && after != memory_.begin(); ++tried) {
        --after;
        const std::uint64_t into = address - after->start;
        // into must fall inside the range and size must fit in what remains of it, again without
        // adding. A request that spans two adjacent ranges is not joined and fails.
        if (into < after->size && size <= after->size - into) {
            std::memcpy(out, bytes_.data() + after->fileOffset + into, size);
            return true;
        }
    }
    return false;
}

const DumpModule* MinidumpFile::ModuleAt(std::uint64_t address) const {
    auto after = std::upper_bound(modules_.begin(), modules_.end(), address,
                                  [](std::uint64_t a, const DumpModule& m) { return a < m.base; });
    // No module starts at or below address.
    if (after == modules_.begin()) {
        return nullptr;
    }
    --after;
    // Here address >= base, so the unsigned difference is the offset into the module.
    return address - after->base < after->size ? &*after : nullptr;
}

}  // namespace nvse::triage
