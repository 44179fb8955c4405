// UTF-8 <-> UTF-16 by hand, so that the result never depends on the user's locale and
// malformed input turns into U+FFFD instead of failing the conversion.
#include "platform/text/text_codec.h"

#include <cstddef>
#include <cstdint>

namespace nvse::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the sequence that a lead byte announces and the smallest code point it may carry
// (anything smaller is an overlong form); 0 for a byte that cannot start a sequence.
struct LeadInfo {
    int length;
    char32_t minimum;
    char32_t bits;
};

LeadInfo ReadLead(unsigned char byte) {
    if (byte < 0x80) {
        return {1, 0, byte};
    }
    if ((byte & 0xE0) == 0xC0) {
        return {2, 0x80, static_cast<char32_t>(byte & 0x1F)};
    }
    if ((byte & 0xF0) == 0xE0) {
        return {3, 0x800, static_cast<char32_t>(byte & 0x0F)};
    }
    if ((byte & 0xF8) == 0xF0) {
        return {4, 0x10000, static_cast<char32_t>(byte & 0x07)};
    }
    return {0, 0, 0};
}

// Decodes one code point at text[*pos] and advances *pos. A malformed sequence consumes its
// lead byte and the continuation bytes that belong to it, and decodes to U+FFFD.
char32_t DecodeOne(std::string_view text, std::size_t* pos) {
    const auto lead = static_cast<unsigned char>(text[*pos]);
    const LeadInfo info = ReadLead(lead);
    ++*pos;
    if (info.length == 0) {
        return kReplacement;
    }
    char32_t value = info.bits;
    for (int i = 1; i < info.length; ++i) {
        if (*pos >= text.size() || !IsContinuation(static_cast<unsigned char>(text[*pos]))) {
            return kReplacement;
        }
        value = (value << 6) | (static_cast<unsigned char>(text[*pos]) & 0x3F);
        ++*pos;
    }
    const bool overlong = value < info.minimum;
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (overlong || surrogate || value > 0x10FFFF) {
        return kReplacement;
    }
    return value;
}

void AppendUtf16(std::u16string* out, char32_t value) {
    if (value < 0x10000) {
        out->push_back(static_cast<char16_t>(value));
        return;
    }
    value -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
}

void AppendUtf8(std::string* out, char32_t value) {
    if (value < 0x80) {
        out->push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (value >> 6)));
        out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (value >> 12)));
        out->push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (value >> 18)));
        out->push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

// Char of XML 1.0, for a code point that is already a scalar value.
bool IsXmlCharacter(char32_t value) {
    if (value < 0x20) {
        return value == 0x09 || value == 0x0A || value == 0x0D;
    }
    return value != 0xFFFE && value != 0xFFFF;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        AppendUtf16(&out, DecodeOne(text, &pos));
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            const char32_t value =
                0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendUtf8(&out, value);
            ++i;
            continue;
        }
        const bool lone = IsHighSurrogate(unit) || IsLowSurrogate(unit);
        AppendUtf8(&out, lone ? kReplacement : unit);
    }
    return out;
}

std::string XmlCharactersOnly(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t value = DecodeOne(text, &pos);
        AppendUtf8(&out, IsXmlCharacter(value) ? value : kReplacement);
    }
    return out;
}

}  // namespace nvse::platform
