// Bytes as lowercase hexadecimal text and back.
#ifndef NVSE_COLLECTOR_TRIAGE_HEX_TEXT_H_
#define NVSE_COLLECTOR_TRIAGE_HEX_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nvse::triage {

std::string ToHex(const unsigned char* bytes, std::size_t count);
// The bytes of an even-length hex text; empty when it is not hex.
std::vector<unsigned char> FromHex(const std::string& hex);
// "0x" and the number in hex.
std::string HexNumber(std::uint64_t value);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_HEX_TEXT_H_
