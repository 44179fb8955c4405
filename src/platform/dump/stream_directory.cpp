/*
 * Lays out a minidump file. ReserveHeader zero-fills the header and a directory sized for
 * kMaxStreams entries, and each stream is bracketed by Begin and End, which record its type, size
 * and offset. WriteHeader then writes the header and directory at offset 0. The calls must
 * therefore come in the order ReserveHeader, Begin/End pairs, WriteHeader. Strings and contexts
 * are written at their required alignment and return their offset so that streams can refer to
 * them.
 */
#include "platform/dump/stream_directory.h"

#include <cstring>

namespace nvse::platform {
namespace {

// RVAs in the format are 32-bit, so a stream that starts past this offset cannot be listed.
constexpr std::uint64_t kMaxRva = 0xFFFFFFFFu;
// The directory always takes room for kMaxStreams entries, whatever number are used, so stream
// data begins after the largest possible directory.
constexpr std::size_t kHeaderAndDirectorySize =
    minidump::kHeaderSize + StreamDirectory::kMaxStreams * minidump::kDirectoryEntrySize;

// Decodes one UTF-8 character at text[*at]; malformed input gives U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t* at) {
    // Precondition: *at < text.size().
    const auto lead = static_cast<unsigned char>(text[(*at)++]);
    if (lead < 0x80) {
        return lead;
    }
    // extra is the count of continuation bytes. Leads 0x80-0xC1 give -1, and leads at or above
    // 0xF5 take the 2 branch, so the check below rejects them too.
    int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || lead >= 0xF5) {
        return 0xFFFD;
    }
    // Keeps the lead's payload bits: the mask is 0x1F for one continuation byte, 0x0F for two and
    // 0x07 for three.
    char32_t value = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // On a missing or non-continuation byte, *at stays on that byte, so it is decoded next as
        // a character of its own.
        if (*at >= text.size() || (static_cast<unsigned char>(text[*at]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        value = (value << 6) | (static_cast<unsigned char>(text[(*at)++]) & 0x3F);
    }
    // Two-byte overlongs are already excluded by the 0xC2 lower bound. For example, E0 80 80
    // decodes to 0, which is below 0x800 and so gives U+FFFD.
    const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0xFFFD;
    }
    return value;
}

}  // namespace

void StreamDirectory::ReserveHeader() {
    file_->Zeros(kHeaderAndDirectorySize);
}

void StreamDirectory::Begin() {
    file_->AlignTo(8);
    streamStart_ = file_->Position();
}

void StreamDirectory::End(std::uint32_t type) {
    // Streams beyond the directory's capacity, or starting past the RVA limit, are silently left
    // unlisted, but their bytes stay in the file.
    if (count_ >= kMaxStreams || streamStart_ > kMaxRva) {
        return;
    }
    entries_[count_++] = {type, static_cast<std::uint32_t>(file_->Position() - streamStart_),
                          static_cast<std::uint32_t>(streamStart_)};
}

void StreamDirectory::WriteHeader(std::uint32_t flags, std::uint32_t timeStamp) {
    file_->Flush();
    char header[kHeaderAndDirectorySize] = {};
    // The six fields are signature, version, stream count, directory RVA (right after the header),
    // a zero and the time stamp, 24 bytes in all; the flags follow as 64 bits at offset 24. Unused
    // directory slots stay zero.
    const std::uint32_t fields[] = {minidump::kSignature,
                                    minidump::kVersion,
                                    static_cast<std::uint32_t>(count_),
                                    minidump::kHeaderSize,
                                    0,
                                    timeStamp};
    std::memcpy(header, fields, sizeof fields);
    const std::uint64_t wideFlags = flags;
    std::memcpy(header + 24, &wideFlags, sizeof wideFlags);
    for (std::size_t i = 0; i < count_; ++i) {
        std::memcpy(header + minidump::kHeaderSize + i * minidump::kDirectoryEntrySize,
                    &entries_[i], sizeof entries_[i]);
    }
    file_->WriteAt(0, header, sizeof header);
}

std::uint32_t WriteMinidumpString(DumpFile* file, std::string_view utf8) {
    std::uint32_t units = 0;
    // A first pass counts the UTF-16 units so the byte length can come before the text; code
    // points at or above 0x10000 take two units. "é€😀" gives 4 units and a length of 8; the
    // terminating zero is not counted.
    for (std::size_t at = 0; at < utf8.size();) {
        units += NextCodePoint(utf8, &at) >= 0x10000 ? 2 : 1;
    }
    file->AlignTo(4);
    const std::uint64_t rva = file->Position();
    file->U32(units * 2);
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, &at);
        if (c >= 0x10000) {
            // Surrogate pair: for U+1F600 the offset is 0xF600, giving high 0xD83D (0xD800 + 0x3D)
            // and low 0xDE00 (0xDC00 + 0x200).
            file->U16(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            file->U16(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            file->U16(static_cast<std::uint16_t>(c));
        }
    }
    file->U16(0);
    return static_cast<std::uint32_t>(rva);
}

std::uint32_t WriteContext(DumpFile* file, const minidump::ContextAmd64& context) {
    file->AlignTo(16);
    // The offset is returned cut to 32 bits, like every RVA the format holds.
    const std::uint64_t rva = file->Position();
    file->Write(&context, sizeof context);
    return static_cast<std::uint32_t>(rva);
}

}  // namespace nvse::platform
