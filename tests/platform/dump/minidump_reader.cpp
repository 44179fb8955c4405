/*
 * Parses a minidump file read whole into memory. Load checks the header and records each directory
 * entry by stream type, then hands the thread, module, memory-list, exception and system-info
 * streams to their readers in ascending type order. Every read goes through Has and Get, which
 * check a location against the file size. A reader stops at the first size or location that does
 * not fit, and Fail keeps only the first message. After Load, the parsed values sit in the member
 * containers, and ReadMemory looks up process memory by address in the two memory lists.
 */
#include "minidump_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace nvse::test {
namespace {

// The only context size accepted, for thread and exception contexts alike; registers are then read
// at fixed offsets inside it.
constexpr std::uint32_t kContextSize = 1232;

// Joins byte pairs into little-endian 16-bit units. Any unit at or above 0x80 becomes '?', and an
// odd trailing byte is dropped: the bytes 'L',0,'i',0,'x' give "Li".
std::string Utf16ToAscii(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned unit =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

}  // namespace

// Keeps the first error only, so later failures in the same Load do not hide the first cause. It
// always returns false, so callers can return its result.
bool MinidumpReader::Fail(const std::string& why) {
    if (error_.empty()) {
        error_ = why;
    }
    return false;
}

// Subtracts rather than adding offset and size, so a huge size cannot wrap around and pass. In a
// 100-byte file, Has(90, 20) fails since 20 > 10, while Has(100, 0) passes.
bool MinidumpReader::Has(std::uint64_t offset, std::uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
}

// A read that does not fit gives a zero value instead of failing; locations whose contents matter
// are checked with Has first.
template <typename T>
T MinidumpReader::Get(std::uint64_t offset) const {
    T value{};
    if (Has(offset, sizeof value)) {
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
    }
    return value;
}

// An absent stream gives an empty string, the same as a stream of size zero; Load has already
// checked that the location lies in the file.
std::string MinidumpReader::StreamBytes(std::uint32_t type) const {
    auto found = streams_.find(type);
    if (found == streams_.end()) {
        return {};
    }
    return bytes_.substr(found->second.first, found->second.second);
}

// A 32-bit byte length, then UTF-16 text and two terminating bytes; all must lie in the file, and
// the length must be even. A length of 6 at rva 100 needs bytes 100 through 111.
bool MinidumpReader::ReadString(std::uint32_t rva, std::string* text) {
    const std::uint32_t length = Get<std::uint32_t>(rva);
    if (!Has(rva, 4 + std::uint64_t{length} + 2) || length % 2 != 0) {
        return Fail("string outside the file");
    }
    *text = Utf16ToAscii(bytes_.substr(rva + 4, length));
    return true;
}

bool MinidumpReader::ReadThreads(std::uint64_t offset, std::uint32_t size) {
    const std::uint32_t count = Get<std::uint32_t>(offset);
    // A count followed by count 48-byte entries, and the stream size must match exactly; the
    // 64-bit product keeps a large count from wrapping the check.
    if (size != 4 + std::uint64_t{count} * 48) {
        return Fail("thread list size");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + 4 + i * 48;
        DumpThread thread;
        thread.tid = Get<std::uint32_t>(at);
        thread.threadPointer = Get<std::uint64_t>(at + 16);
        thread.stack.start = Get<std::uint64_t>(at + 24);
        thread.stack.size = Get<std::uint32_t>(at + 32);
        thread.stack.fileOffset = Get<std::uint32_t>(at + 36);
        const std::uint32_t contextSize = Get<std::uint32_t>(at + 40);
        const std::uint32_t contextRva = Get<std::uint32_t>(at + 44);
        // Both the context and the stack bytes must lie in the file before anything is read from
        // the context.
        if (contextSize != kContextSize || !Has(contextRva, contextSize)) {
            return Fail("thread context");
        }
        if (!Has(thread.stack.fileOffset, thread.stack.size)) {
            return Fail("thread stack outside the file");
        }
        // Context flags, stack pointer and instruction pointer are read at their fixed offsets
        // inside the context.
        thread.contextFlags = Get<std::uint32_t>(contextRva + 48);
        thread.rsp = Get<std::uint64_t>(contextRva + 152);
        thread.rip = Get<std::uint64_t>(contextRva + 248);
        threads_.push_back(thread);
    }
    return true;
}

bool MinidumpReader::ReadModules(std::uint64_t offset, std::uint32_t size) {
    const std::uint32_t count = Get<std::uint32_t>(offset);
    // Entries are 108 bytes each. A name whose location fails returns at once, keeping the
    // string's own message.
    if (size != 4 + std::uint64_t{count} * 108) {
        return Fail("module list size");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + 4 + i * 108;
        DumpModule module;
        module.base = Get<std::uint64_t>(at);
        module.size = Get<std::uint32_t>(at + 8);
        module.checksum = Get<std::uint32_t>(at + 12);
        module.timeStamp = Get<std::uint32_t>(at + 16);
        if (!ReadString(Get<std::uint32_t>(at + 20), &module.name)) {
            return false;
        }
        module.versionSignature = Get<std::uint32_t>(at + 24);
        module.fileVersionHigh = Get<std::uint32_t>(at + 32);
        module.fileVersionLow = Get<std::uint32_t>(at + 36);
        const std::uint32_t cvSize = Get<std::uint32_t>(at + 76);
        const std::uint32_t cvRva = Get<std::uint32_t>(at + 80);
        // A size of zero passes whenever cvRva lies in the file and leaves codeView empty, as for
        // a library without a build id.
        if (!Has(cvRva, cvSize)) {
            return Fail("CodeView record outside the file");
        }
        module.codeView.assign(bytes_.begin() + cvRva, bytes_.begin() + cvRva + cvSize);
        modules_.push_back(module);
    }
    return true;
}

bool MinidumpReader::ReadMemoryList(std::uint64_t offset, std::uint32_t size) {
    const std::uint32_t count = Get<std::uint32_t>(offset);
    // Descriptors are 16 bytes: a 64-bit start, a 32-bit size and a 32-bit file location.
    if (size != 4 + std::uint64_t{count} * 16) {
        return Fail("memory list size");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + 4 + i * 16;
        DumpMemoryRange range{Get<std::uint64_t>(at), Get<std::uint32_t>(at + 8),
                              Get<std::uint32_t>(at + 12)};
        if (!Has(range.fileOffset, range.size)) {
            return Fail("memory range outside the file");
        }
        // Ranges must ascend without overlap: after a range [0x1000, 0x1100), a start of 0x10FF is
        // refused and 0x1100 is accepted.
        if (!memory_.empty() && range.start < memory_.back().start + memory_.back().size) {
            return Fail("memory ranges overlap or are out of order");
        }
        memory_.push_back(range);
    }
    return true;
}

bool MinidumpReader::ReadMemory64List(std::uint64_t offset, std::uint32_t size) {
    const std::uint64_t count = Get<std::uint64_t>(offset);
    // One file location is shared by all ranges, and their bytes follow one another from there.
    // With a base of 0x2000 and sizes 0x100 and 0x200, the ranges sit at 0x2000 and 0x2100.
    std::uint64_t fileOffset = Get<std::uint64_t>(offset + 8);
    if (size != 16 + count * 16) {
        return Fail("memory64 list size");
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + 16 + i * 16;
        DumpMemoryRange range{Get<std::uint64_t>(at), Get<std::uint64_t>(at + 8), fileOffset};
        if (!Has(range.fileOffset, range.size)) {
            return Fail("memory64 range outside the file");
        }
        if (!memory64_.empty() && range.start < memory64_.back().start + memory64_.back().size) {
            return Fail("memory64 ranges overlap or are out of order");
        }
        fileOffset += range.size;
        memory64_.push_back(range);
    }
    return true;
}

bool MinidumpReader::ReadException(std::uint64_t offset, std::uint32_t size) {
    // The exception stream has a fixed size. All 15 parameters are read whatever parameterCount
    // says, and only the instruction pointer is taken from the context.
    if (size != 168) {
        return Fail("exception stream size");
    }
    DumpExceptionRecord record;
    record.tid = Get<std::uint32_t>(offset);
    record.code = Get<std::uint32_t>(offset + 8);
    record.flags = Get<std::uint32_t>(offset + 12);
    record.address = Get<std::uint64_t>(offset + 24);
    record.parameterCount = Get<std::uint32_t>(offset + 32);
    for (int i = 0; i < 15; ++i) {
        record.parameters[i] = Get<std::uint64_t>(offset + 40 + 8 * i);
    }
    const std::uint32_t contextSize = Get<std::uint32_t>(offset + 160);
    const std::uint32_t contextRva = Get<std::uint32_t>(offset + 164);
    if (contextSize != kContextSize || !Has(contextRva, contextSize)) {
        return Fail("exception context");
    }
    record.rip = Get<std::uint64_t>(contextRva + 248);
    exception_ = record;
    return true;
}

bool MinidumpReader::ReadSystem(std::uint64_t offset, std::uint32_t size) {
    if (size != 56) {
        return Fail("system info size");
    }
    system_.architecture = Get<std::uint16_t>(offset);
    system_.processorCount = Get<std::uint8_t>(offset + 6);
    system_.major = Get<std::uint32_t>(offset + 8);
    system_.minor = Get<std::uint32_t>(offset + 12);
    system_.build = Get<std::uint32_t>(offset + 16);
    system_.platform = Get<std::uint32_t>(offset + 20);
    // The CSD version string comes last, and whether it reads decides the result.
    return ReadString(Get<std::uint32_t>(offset + 24), &system_.csdVersion);
}

bool MinidumpReader::Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened leaves bytes_ empty, which then fails the 32-byte header check.
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Checks the signature and only the low 16 bits of the version field.
    if (bytes_.size() < 32 || Get<std::uint32_t>(0) != 0x504D444D ||
        (Get<std::uint32_t>(4) & 0xFFFF) != 0xA793) {
        return Fail("not a minidump");
    }
    const std::uint32_t count = Get<std::uint32_t>(8);
    const std::uint32_t directory = Get<std::uint32_t>(12);
    // The flags field is 64 bits in the file; only its low 32 bits are kept.
    flags_ = static_cast<std::uint32_t>(Get<std::uint64_t>(24));
    // The directory holds count 12-byte entries, each with a type, a size and an rva.
    if (!Has(directory, std::uint64_t{count} * 12)) {
        return Fail("directory outside the file");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t type = Get<std::uint32_t>(directory + i * 12);
        const std::uint32_t size = Get<std::uint32_t>(directory + i * 12 + 4);
        const std::uint32_t rva = Get<std::uint32_t>(directory + i * 12 + 8);
        // A type may appear only once, so StreamBytes and the readers see a single location per
        // type.
        if (!Has(rva, size) || streams_.count(type) != 0) {
            return Fail("stream outside the file or twice: " + std::to_string(type));
        }
        streams_[type] = {rva, size};
    }
    bool ok = true;
    // streams_ is ordered by type, so the readers run in ascending type order whatever the
    // directory order. Once ok is false, && skips every later reader.
    for (const auto& [type, location] : streams_) {
        const auto [rva, size] = location;
        switch (type) {
            case 3:
                ok = ok && ReadThreads(rva, size);
                break;
            case 4:
                ok = ok && ReadModules(rva, size);
                break;
            case 5:
                ok = ok && ReadMemoryList(rva, size);
                break;
            case 6:
                ok = ok && ReadException(rva, size);
                break;
            case 7:
                ok = ok && ReadSystem(rva, size);
                break;
            case 9:
                ok = ok && ReadMemory64List(rva, size);
                break;
            // Other types, such as the Linux text streams, are kept only as locations for
            // StreamBytes.
            default:
                break;
        }
    }
    return ok;
}

std::optional<std::string> MinidumpReader::ReadMemory(std::uint64_t address,
                                                      std::uint64_t size) const {
    // Searches the 32-bit list first and returns the first range that holds the whole request. A
    // request spanning two adjacent ranges gives nullopt even when both are present.
    for (const auto* list : {&memory_, &memory64_}) {
        for (const DumpMemoryRange& range : *list) {
            if (range.start <= address && address + size <= range.start + range.size) {
                return bytes_.substr(range.fileOffset + (address - range.start), size);
            }
        }
    }
    return std::nullopt;
}

}  // namespace nvse::test
