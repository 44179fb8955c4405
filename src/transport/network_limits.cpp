/*
 * Gives the network timeout, taken from an environment variable when that holds a valid value, and
 * the log text for an answer that was cut short.
 */
#include "transport/network_limits.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace nvse {
namespace {

constexpr int kLongestTimeoutMs = 60 * 60 * 1000;

}  // namespace

int NetworkTimeoutMs() {
    const char* setting = std::getenv("NVSE_NETWORK_TIMEOUT_MS");
    if (setting == nullptr) {
        return kDefaultNetworkTimeoutMs;
    }
    const std::string_view text(setting);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number from 1 to 3600000 (one hour); "abc", " 500", "0" and values
    // beyond int all fall back to 30000.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kLongestTimeoutMs) {
        return kDefaultNetworkTimeoutMs;
    }
    return value;
}

std::string AnswerCutText(std::uint64_t limit) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "The server's answer is longer than %llu bytes: only its first %llu bytes were "
                  "read.",
                  static_cast<unsigned long long>(limit), static_cast<unsigned long long>(limit));
    return text;
}

}  // namespace nvse
