/*
 * Reads answer switches from name and value pairs. ApplySwitchParameters sends each pair to
 * ApplyOne, which parses its value into a copy of the switches. The copy replaces the caller's
 * switches only when every pair passed. DescribeSwitches writes them back out as lines.
 */
#include "answer_switches.h"

#include <charconv>

namespace nvse::collector {
namespace {

constexpr int kMaxDelayMs = 10 * 60 * 1000;

// Only these exact lowercase words count; "TRUE" or " 1" is refused and leaves value as it was.
bool ParseFlag(const std::string& text, bool& value) {
    if (text == "1" || text == "true" || text == "yes" || text == "on") {
        value = true;
        return true;
    }
    if (text == "0" || text == "false" || text == "no" || text == "off") {
        value = false;
        return true;
    }
    return false;
}

bool ParseNumber(const std::string& text, int low, int high, int& value) {
    int parsed = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || parsed < low ||
        parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

bool ApplyOne(const std::string& name, const std::string& value, AnswerSwitches& switches) {
    if (name == "sendpayload") {
        return ParseFlag(value, switches.sendPayload);
    }
    if (name == "details") {
        switches.details = value;
        return true;
    }
    if (name == "status") {
        // An empty value or 0 turns the status override off; any other value must be a code from
        // 100 to 599.
        if (value.empty() || value == "0") {
            switches.httpStatus = 0;
            return true;
        }
        return ParseNumber(value, 100, 599, switches.httpStatus);
    }
    if (name == "delay_ms") {
        return ParseNumber(value, 0, kMaxDelayMs, switches.delayMs);
    }
    if (name == "malformed") {
        return ParseFlag(value, switches.malformed);
    }
    if (name == "hang") {
        return ParseFlag(value, switches.hang);
    }
    // Names that are no switch are accepted and change nothing, so other query parameters pass
    // through.
    return true;
}

}  // namespace

bool ApplySwitchParameters(const SwitchParameters& parameters, AnswerSwitches& switches,
                           std::string& reason) {
    AnswerSwitches updated = switches;
    // A multimap iterates by name. With delay_ms=50 and status=abc, the delay is parsed first,
    // then status fails, and the delay is dropped with the copy. A repeated name keeps its last
    // value.
    for (const auto& [name, value] : parameters) {
        if (!ApplyOne(name, value, updated)) {
            reason = "bad value for " + name + ": " + value;
            return false;
        }
    }
    switches = updated;
    return true;
}

std::string DescribeSwitches(const AnswerSwitches& switches) {
    return "sendpayload=" + std::string(switches.sendPayload ? "true" : "false") +
           "\ndetails=" + switches.details + "\nstatus=" + std::to_string(switches.httpStatus) +
           "\ndelay_ms=" + std::to_string(switches.delayMs) +
           "\nmalformed=" + (switches.malformed ? "1" : "0") +
           "\nhang=" + (switches.hang ? "1" : "0") + "\n";
}

}  // namespace nvse::collector
