/*
 * Converts bytes to lowercase hex text and back, as used for build IDs, and formats numbers as
 * 0x-prefixed hex.
 */
#include "hex_text.h"

#include <cstdio>

#include "common/hex_digit.h"

namespace nvse::triage {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

std::string ToHex(const unsigned char* bytes, std::size_t count) {
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High nibble first: byte 0xA5 becomes "a5".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    // An odd length cannot split into whole bytes and gives an empty result, the same as a non-hex
    // digit.
    if (hex.size() % 2 != 0) {
        return bytes;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = common::HexDigitValue(hex[i]);
        const int low = common::HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

std::string HexNumber(std::uint64_t value) {
    char text[24];
    // 24 characters hold "0x", up to 16 digits and the terminator.
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace nvse::triage
