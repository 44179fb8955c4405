// Wall-clock time and its local-time text forms.
#include "platform/clock/clock.h"

#include <locale.h>
#include <clocale>
#include <ctime>

#include <vector>

namespace nvse::platform {
namespace {

// The C locale as a locale object, so that month and weekday names come out in English
// whatever locale the host process runs in. Made once and kept for the life of the process.
locale_t EnglishLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::int64_t NowSeconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return static_cast<std::int64_t>(::time(nullptr));
    }
    return static_cast<std::int64_t>(now.tv_sec);
}

std::string FormatLocalTime(std::int64_t seconds, const char* format) {
    if (format == nullptr || format[0] == '\0') {
        return {};
    }
    const locale_t locale = EnglishLocale();
    if (locale == static_cast<locale_t>(nullptr)) {
        return {};
    }
    ::tzset();  // pick up a changed TZ
    const auto time = static_cast<time_t>(seconds);
    tm local{};
    if (::localtime_r(&time, &local) == nullptr) {
        return {};
    }
    // strftime gives 0 both for "too small" and for an empty result; grow a few times, then
    // take the result as empty.
    for (std::size_t size = 128; size <= 65536; size *= 8) {
        std::vector<char> buffer(size);
        const std::size_t length =
            ::strftime_l(buffer.data(), buffer.size(), format, &local, locale);
        if (length > 0) {
            return std::string(buffer.data(), length);
        }
    }
    return {};
}

}  // namespace nvse::platform
