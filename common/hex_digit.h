// The value of one hexadecimal digit, either case; -1 for any other character.
#ifndef NVSE_COMMON_HEX_DIGIT_H_
#define NVSE_COMMON_HEX_DIGIT_H_

namespace nvse::common {

constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace nvse::common

#endif  // NVSE_COMMON_HEX_DIGIT_H_
