// Conversions between the library's 8-bit text (UTF-8) and UTF-16. Invalid input never
// crashes a conversion: a malformed UTF-8 sequence becomes U+FFFD, an unpaired surrogate too.
#ifndef NVSE_PLATFORM_TEXT_TEXT_CODEC_H_
#define NVSE_PLATFORM_TEXT_TEXT_CODEC_H_

#include <string>
#include <string_view>

namespace nvse::platform {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The text with every character that an XML 1.0 document cannot carry replaced by U+FFFD,
// the same character that stands for malformed UTF-8: the C0 controls other than tab, line
// feed and carriage return, and U+FFFE and U+FFFF.
std::string XmlCharactersOnly(std::string_view text);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_TEXT_TEXT_CODEC_H_
