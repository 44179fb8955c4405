#ifndef NVSE_PLATFORM_UUID_UUID_TEXT_H_
#define NVSE_PLATFORM_UUID_UUID_TEXT_H_

#include <string>

namespace nvse::platform {

// A new random UUID in its canonical text form (lower case, 36 characters); empty on failure.
std::string NewUuidText();

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_UUID_UUID_TEXT_H_
