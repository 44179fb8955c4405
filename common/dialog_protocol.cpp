/*
 * Implements the field escaping and line framing described in the header, plus decimal numbers.
 * EncodeLine escapes each field and joins the fields with TABs, and DecodeLine splits on raw TABs
 * and unescapes each piece. Escaping never leaves a raw TAB, LF or other control byte, so decoding
 * an encoded line without its LF gives back the same fields.
 */
#include "common/dialog_protocol.h"

#include <charconv>

#include "common/hex_digit.h"

namespace nvse::common::dialog_protocol {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// These are the bytes that must never appear raw inside an escaped field.
bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\\':
            out += "\\\\";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    if (!IsControlByte(byte)) {
        out += static_cast<char>(byte);
        return;
    }
    // Any other control byte becomes four characters. For example, 0x1F gives "\x1f": the high
    // nibble 1 and the low nibble 15 are picked from kHexDigits.
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0f];
}

// Decodes the escape that starts at escaped[pos] (a backslash); returns the number of bytes
// it spans, 0 when it is malformed.
std::size_t DecodeEscape(std::string_view escaped, std::size_t pos, std::string& out) {
    // A lone backslash at the end of the text is a cut-off escape.
    if (pos + 1 >= escaped.size()) {
        return 0;
    }
    switch (escaped[pos + 1]) {
        case '\\':
            out += '\\';
            return 2;
        case 't':
            out += '\t';
            return 2;
        case 'n':
            out += '\n';
            return 2;
        case 'r':
            out += '\r';
            return 2;
        case 'x':
            break;
        default:
            return 0;
    }
    // A \x escape needs two more bytes after the 'x'. With the backslash at pos 0 the text must be
    // at least 4 bytes long, so "\x4" is refused.
    if (pos + 3 >= escaped.size()) {
        return 0;
    }
    const int high = HexDigitValue(escaped[pos + 2]);
    const int low = HexDigitValue(escaped[pos + 3]);
    if (high < 0 || low < 0) {
        return 0;
    }
    out += static_cast<char>((high << 4) | low);
    return 4;
}

}  // namespace

std::string EscapeField(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        AppendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::optional<std::string> UnescapeField(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    std::size_t pos = 0;
    while (pos < escaped.size()) {
        const char c = escaped[pos];
        if (c == '\\') {
            const std::size_t used = DecodeEscape(escaped, pos, out);
            if (used == 0) {
                return std::nullopt;
            }
            pos += used;
            continue;
        }
        // A raw control byte means the field was not escaped by this encoder, so the whole field
        // is refused rather than passed through.
        if (IsControlByte(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        out += c;
        ++pos;
    }
    return out;
}

// An empty list encodes to a lone LF, which DecodeLine reads back as one empty field rather than
// none.
std::string EncodeLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        line += EscapeField(fields[i]);
    }
    line += '\n';
    return line;
}

std::string EncodeLine(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) {
            line += '\t';
        }
        first = false;
        line += EscapeField(field);
    }
    line += '\n';
    return line;
}

std::optional<std::vector<std::string>> DecodeLine(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        // Every piece between TABs is a field, so "a\t" gives "a" and "", and an empty line gives
        // one empty field.
        const std::size_t tab = line.find('\t', start);
        const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
        auto field = UnescapeField(line.substr(start, end - start));
        if (!field) {
            return std::nullopt;
        }
        fields.push_back(std::move(*field));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

std::string FormatNumber(std::uint64_t value) {
    return std::to_string(value);
}

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    // The largest 64-bit value has 20 digits, so longer text is refused without parsing.
    // from_chars takes no sign or leading blank for an unsigned type and reports overflow as an
    // error. The ptr != end test catches trailing non-digits, while leading zeros such as "007"
    // still pass.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace nvse::common::dialog_protocol
