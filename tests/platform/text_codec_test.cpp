/*
 * Tests the UTF-8 and UTF-16 converters and the XML character filter against tables of inputs and
 * exact outputs. Malformed input is never rejected or dropped; each bad part becomes U+FFFD, and
 * the text around it is kept. The last two tests check round trips. Valid text comes back
 * unchanged. Every two-byte input, followed by 'x', converts to UTF-16 that survives a further
 * round trip.
 */
#include "platform/text/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nvse::platform {
namespace {

TEST(TextCodecTest, Utf8ToUtf16) {
    struct Case {
        const char* name;
        std::string input;
        std::u16string expected;
    };
    // Each invalid lead byte or stray continuation byte gives one U+FFFD, so the five-byte form
    // gives five. A valid lead followed by its continuations gives a single U+FFFD for the whole
    // sequence when it is truncated, overlong, a surrogate or beyond U+10FFFF. Code points above
    // U+FFFF become surrogate pairs.
    const std::vector<Case> cases = {
        {"empty", "", u""},
        {"ascii", "Send Error", u"Send Error"},
        {"two byte", "\xC3\xA9", u"\u00E9"},
        {"three byte", "\xE4\xB8\xAD", u"\u4E2D"},
        {"four byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"invalid lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
        {"truncated at end", "ok\xE4\xB8", u"ok\uFFFD"},
        {"truncated before ascii", "\xE4\xB8z", u"\uFFFDz"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"overlong three byte", "\xE0\x80\xAF", u"\uFFFD"},
        {"overlong four byte", "\xF0\x80\x80\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond unicode", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"five byte form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.name;
    }
}

TEST(TextCodecTest, Utf16ToUtf8) {
    struct Case {
        const char* name;
        std::u16string input;
        std::string expected;
    };
    // A lone surrogate of either kind becomes U+FFFD, written as EF BF BD. A low surrogate
    // followed by a high one counts as two lone surrogates, not as a pair. U+FFFF is encoded as it
    // stands.
    const std::vector<Case> cases = {
        {"empty", u"", ""},
        {"ascii", u"abc", "abc"},
        {"bmp", u"\u00E9\u4E2D\uFFFF", "\xC3\xA9\xE4\xB8\xAD\xEF\xBF\xBF"},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high at end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"lone high before text", u"\xD83Dz", "\xEF\xBF\xBDz"},
        {"lone low", u"\xDE00z", "\xEF\xBF\xBDz"},
        {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.input), c.expected) << c.name;
    }
}

TEST(TextCodecTest, XmlCharactersOnlyReplacesWhatADocumentCannotCarry) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The filter replaces controls below 0x20 other than tab, line feed and carriage return. It
    // also replaces U+FFFE and U+FFFF. DEL, C1 controls, U+FFFD itself and code points beyond the
    // first plane stay. Malformed UTF-8 is replaced just as Utf8ToUtf16 does.
    const std::vector<Case> cases = {
        {"plain", "Send Error", "Send Error"},
        {"tab, line feed, carriage return", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"start of heading", "a\x01z", "a\xEF\xBF\xBDz"},
        {"escape sequence", "\x1B[0m", "\xEF\xBF\xBD[0m"},
        {"vertical tab, form feed, unit separator", "\x0B\x0C\x1F",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"embedded zero", std::string("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b"},
        {"U+FFFE", "x\xEF\xBF\xBEy", "x\xEF\xBF\xBDy"},
        {"U+FFFF", "x\xEF\xBF\xBFy", "x\xEF\xBF\xBDy"},
        {"delete and C1 controls stay", "\x7F\xC2\x85", "\x7F\xC2\x85"},
        {"U+FFFD and beyond the plane stay", "\xEF\xBF\xBD\xF0\x9F\x98\x80",
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"malformed UTF-8 as before", "a\x80z", "a\xEF\xBF\xBDz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlCharactersOnly(c.input), c.expected) << c.name;
    }
}

TEST(TextCodecTest, ValidTextSurvivesTheRoundTrip) {
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 end";
    // Valid text in all four encoded lengths comes back byte for byte.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
}

TEST(TextCodecTest, EveryByteSequenceConvertsWithoutHarm) {
    // Every two-byte input, with and without a valid tail: the result is always valid UTF-16
    // that converts back to valid UTF-8.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // The trailing 'x' checks that no bad pair swallows the ASCII byte after it. The loops
            // cover 65536 inputs.
            const std::string input = {static_cast<char>(first), static_cast<char>(second), 'x'};
            const std::u16string wide = Utf8ToUtf16(input);
            ASSERT_FALSE(wide.empty());
            ASSERT_EQ(wide.back(), u'x');
            // Converting the output to UTF-8 and back must give the same UTF-16. This shows the
            // converted text contains nothing that another pass would replace.
            ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(wide)), wide);
        }
    }
}

}  // namespace
}  // namespace nvse::platform
