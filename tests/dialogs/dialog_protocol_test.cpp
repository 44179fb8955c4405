/*
 * Checks the dialog protocol's text encoding. Escaping one field must leave no control byte and
 * must reverse exactly. A line joins escaped fields with tabs and ends in a single newline.
 * Numbers parse only from plain decimal digits that fit in 64 bits. Each test encodes input and
 * checks that decoding returns it, or that malformed text decodes to an empty optional.
 */
#include "common/dialog_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace nvse::common::dialog_protocol {
namespace {

// Holds each byte value from 0 to 255 once, in order, so the tests cover NUL, every control byte,
// DEL and all bytes above 0x7f.
std::string AllBytes() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

TEST(DialogProtocol, EveryByteSurvivesAFieldRoundTrip) {
    // Two copies make the escaped text hold repeated and adjacent escapes, and the loop checks
    // that no byte below 0x20 and no 0x7f remains.
    const std::string raw = AllBytes() + AllBytes();
    const std::string escaped = EscapeField(raw);
    for (const char c : escaped) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7f)
            << "raw control byte " << int(byte) << " in field";
    }
    EXPECT_EQ(UnescapeField(escaped), raw);
}

TEST(DialogProtocol, EscapesAreTheDocumentedOnes) {
    const struct {
        std::string raw;
        std::string escaped;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\\b", "a\\\\b"},
        {"tab\there", "tab\\there"},
        {"line\nbreak", "line\\nbreak"},
        {"cr\r", "cr\\r"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x1b[31m", "\\x1b[31m"},
        {"\x7f", "\\x7f"},
        {"\xff\xfe invalid utf-8", "\xff\xfe invalid utf-8"},
        {"", ""},
    };
    // The table fixes the exact forms: a backslash doubles, and tab, newline and CR get letter
    // escapes. NUL, ESC, DEL and other control bytes become two lowercase hex digits, while bytes
    // above 0x7f pass through even when they are invalid UTF-8.
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeField(c.raw), c.escaped) << c.escaped;
        EXPECT_EQ(UnescapeField(c.escaped), c.raw) << c.escaped;
    }
}

TEST(DialogProtocol, MalformedFieldsAreRefused) {
    // These are a lone trailing backslash, an unknown escape letter, \x with fewer than two hex
    // digits or a non-hex digit, and raw control bytes, which escaping never produces.
    const std::vector<std::string> malformed{"ends with \\", "\\q",      "\\x",     "\\x4",
                                             "\\xg0",        "raw\ttab", "raw\x01", "raw\nline"};
    for (const std::string& bad : malformed) {
        EXPECT_FALSE(UnescapeField(bad).has_value()) << bad;
    }
}

TEST(DialogProtocol, LinesKeepTheirFieldsWhateverTheyHold) {
    // An empty field sits in the middle and another at the end, so decoding must keep trailing
    // empty fields; "a\\tb" is a literal backslash that must not turn into a tab.
    const std::vector<std::string> fields{"report", "0", "Nor\tvik\n", "", "a\\tb", AllBytes(), ""};
    const std::string line = EncodeLine(fields);
    ASSERT_EQ(line.back(), '\n');
    // The terminator is the only newline, because the newline inside "Nor\tvik\n" was escaped.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(DecodeLine(std::string_view(line).substr(0, line.size() - 1)), fields);
    EXPECT_EQ(EncodeLine({"a", "b\tc"}), "a\tb\\tc\n");
    // An empty line decodes to one empty field, not to zero fields.
    EXPECT_EQ(DecodeLine(""), std::vector<std::string>{""});
    EXPECT_FALSE(DecodeLine("ok\tbad\\").has_value());
}

TEST(DialogProtocol, NumbersAreDigitsOnlyAndFit64Bits) {
    EXPECT_EQ(ParseNumber("0"), 0u);
    EXPECT_EQ(ParseNumber("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(FormatNumber(4294967296u), "4294967296");
    // Signs, spaces, a hex prefix, an exponent and 2^64 (one past UINT64_MAX) are all refused.
    for (const char* bad : {"", "-1", "+1", " 1", "1 ", "0x10", "18446744073709551616", "1e3"}) {
        EXPECT_FALSE(ParseNumber(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace nvse::common::dialog_protocol
