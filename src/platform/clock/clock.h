// Wall-clock time as 64-bit seconds since 1970 (UTC) and its local-time forms.
#ifndef NVSE_PLATFORM_CLOCK_CLOCK_H_
#define NVSE_PLATFORM_CLOCK_CLOCK_H_

#include <cstdint>
#include <string>

namespace nvse::platform {

std::int64_t NowSeconds();
// strftime of the time in local time with the C locale's (English) names; empty on error.
std::string FormatLocalTime(std::int64_t seconds, const char* format);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_CLOCK_CLOCK_H_
