/*
 * Parses one maps line field by field with small cursor helpers, each of which consumes what it
 * reads from the front of a string_view, so the view shrinks as parsing goes on. The hex and
 * decimal readers accept zero digits and give 0 then. Only the '-' and ':' separators and the
 * presence of four permission characters are checked. The path field is a view into the caller's
 * line, so it lives only as long as that buffer.
 */
#include "platform/modules/maps_entry.h"

#include "common/hex_digit.h"

namespace nvse::platform {
namespace {

// Consumes the longest run of hex digits, e.g. "7f3a-7f40 ..." gives 0x7f3a and leaves "-7f40
// ...". With no digit it gives 0 and leaves text unchanged.
std::uint64_t TakeHex(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t used = 0;
    for (; used < text.size() && common::HexDigitValue(text[used]) >= 0; ++used) {
        value = (value << 4) | static_cast<std::uint64_t>(common::HexDigitValue(text[used]));
    }
    text.remove_prefix(used);
    return value;
}

std::uint64_t TakeDecimal(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t used = 0;
    for (; used < text.size() && text[used] >= '0' && text[used] <= '9'; ++used) {
        value = value * 10 + static_cast<std::uint64_t>(text[used] - '0');
    }
    text.remove_prefix(used);
    return value;
}

// Consumes expected only when it is the next character; otherwise text is left as it was.
bool Take(std::string_view& text, char expected) {
    if (text.empty() || text.front() != expected) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
}

}  // namespace

bool ParseMapsEntry(std::string_view line, MapsEntry* entry) {
    // fgets keeps the '\n', and it must not become part of path.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    entry->start = TakeHex(line);
    if (!Take(line, '-')) {
        return false;
    }
    entry->end = TakeHex(line);
    SkipBlanks(line);
    // The four permission characters are read by position, so fewer than four means the line is
    // not a mapping.
    if (line.size() < 4) {
        return false;
    }
    entry->readable = line[0] == 'r';
    entry->writable = line[1] == 'w';
    entry->executable = line[2] == 'x';
    entry->isPrivate = line[3] == 'p';
    line.remove_prefix(4);
    SkipBlanks(line);
    entry->offset = TakeHex(line);
    SkipBlanks(line);
    entry->devMajor = static_cast<unsigned>(TakeHex(line));
    if (!Take(line, ':')) {
        return false;
    }
    entry->devMinor = static_cast<unsigned>(TakeHex(line));
    SkipBlanks(line);
    entry->inode = TakeDecimal(line);
    SkipBlanks(line);
    entry->path = line;
    // An empty range, or one whose end is below its start, is rejected even though every field was
    // read.
    return entry->start < entry->end;
}

}  // namespace nvse::platform
