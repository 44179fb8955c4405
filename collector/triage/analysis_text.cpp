/*
 * Turns a CrashAnalysis into line-based text and back, for passing the analysis process's result
 * to the server. Each line is a keyword followed by tab-separated fields: walked, reason,
 * exception with address, then each thread followed by its frames. AnalysisResult adds a closing
 * end line; ReadAnalysisResult accepts only text ending with it whose every line reads, while
 * ParseAnalysisText keeps whatever the lines supply.
 */
#include "analysis_text.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <sstream>
#include <vector>

#include "hex_text.h"

namespace nvse::triage {
namespace {

constexpr char kEnd[] = "end";

// Tabs and line breaks inside a value become spaces, so a value can never add fields or lines.
std::string Field(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// Always gives at least one field, so f[0] is always present; 'a\tb\t' gives 'a', 'b' and an empty
// third field.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// A '0x' prefix selects base 16, otherwise base 10; the whole text must be read and be non-empty,
// so '0x', '', '12 ' and '-1' all fail.
bool Number(const std::string& text, std::uint64_t& value) {
    const int base = text.rfind("0x", 0) == 0 ? 16 : 10;
    const char* begin = text.data() + (base == 16 ? 2 : 0);
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(begin, end, value, base);
    return begin != end && result.ec == std::errc() && result.ptr == end;
}

std::uint64_t NumberOr0(const std::string& text) {
    std::uint64_t value = 0;
    return Number(text, value) ? value : 0;
}

// A frame belongs to the last thread read, so one before any thread line is refused. The frame is
// appended even when a number fails to read; the return value still reports the failure.
bool ReadFrame(const std::vector<std::string>& f, CrashAnalysis& analysis) {
    if (analysis.threads.empty() || f.size() < 8 || f.size() > 9) {
        return false;
    }
    NamedFrame frame;
    std::uint64_t line = 0;
    frame.module = f[2];
    frame.function = f[4];
    frame.file = f[5];
    frame.trust = f[7];
    // The ninth field, when present, may only be 'inline'; a line number above INT32_MAX is
    // refused.
    frame.inlined = f.size() > 8 && f[8] == "inline";
    const bool numbers =
        Number(f[1], frame.pc) && Number(f[3], frame.moduleOffset) && Number(f[6], line);
    frame.line = static_cast<int>(line);
    analysis.threads.back().frames.push_back(frame);
    return numbers && line <= INT32_MAX && (f.size() == 8 || f[8] == "inline");
}

// One line into the analysis; false when it is not a complete line of a known kind.
bool ReadLine(const std::string& line, CrashAnalysis& analysis) {
    const auto f = Split(line);
    if (f[0] == "frame") {
        return ReadFrame(f, analysis);
    }
    std::uint64_t number = 0;
    // The thread is appended even when its fields do not read, so following frame lines still
    // attach to it; the crashed flag must be '0' or '1'.
    if (f[0] == "thread" && f.size() == 3) {
        analysis.threads.push_back({static_cast<std::uint32_t>(NumberOr0(f[1])), f[2] == "1", {}});
        return Number(f[1], number) && number <= UINT32_MAX && (f[2] == "0" || f[2] == "1");
    }
    // Every keyword handled below takes exactly one value after it.
    if (f.size() != 2) {
        return false;
    }
    if (f[0] == "walked") {
        analysis.walked = f[1] == "1";
        return f[1] == "0" || f[1] == "1";
    }
    if (f[0] == "reason") {
        // reason and exception accept any text, including an empty one.
        analysis.reason = f[1];
    } else if (f[0] == "exception") {
        analysis.exception = f[1];
    } else if (f[0] == "address") {
        analysis.crashAddress = NumberOr0(f[1]);
        return Number(f[1], number);
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string AnalysisText(const CrashAnalysis& analysis) {
    std::ostringstream out;
    out << "walked\t" << (analysis.walked ? 1 : 0) << '\n';
    if (!analysis.reason.empty()) {
        out << "reason\t" << Field(analysis.reason) << '\n';
    }
    if (!analysis.exception.empty()) {
        // An address line is written only together with an exception line.
        out << "exception\t" << Field(analysis.exception) << "\naddress\t"
            << HexNumber(analysis.crashAddress) << '\n';
    }
    for (const ThreadStack& thread : analysis.threads) {
        out << "thread\t" << thread.tid << '\t' << (thread.crashed ? 1 : 0) << '\n';
        for (const NamedFrame& frame : thread.frames) {
            out << "frame\t" << HexNumber(frame.pc) << '\t' << Field(frame.module) << '\t'
                << HexNumber(frame.moduleOffset) << '\t' << Field(frame.function) << '\t'
                << Field(frame.file) << '\t' << frame.line << '\t' << frame.trust
                << (frame.inlined ? "\tinline" : "") << '\n';
        }
    }
    return out.str();
}

CrashAnalysis ParseAnalysisText(const std::string& text) {
    CrashAnalysis analysis;
    std::istringstream in(text);
    std::string line;
    // Unreadable lines are skipped, but whatever they already changed, such as an appended thread
    // or frame, stays in the result.
    while (std::getline(in, line)) {
        ReadLine(line, analysis);
    }
    return analysis;
}

std::string AnalysisResult(const CrashAnalysis& analysis) {
    return AnalysisText(analysis) + kEnd + "\n";
}

bool ReadAnalysisResult(const std::string& text, CrashAnalysis& analysis, std::string& problem) {
    analysis = {};
    // The text must end in '\nend\n'; e.g. 'walked\t1\nend\n' has 13 bytes, and the 9-byte
    // substring below keeps 'walked\t1\n' with its own newline.
    const std::string last = std::string("\n") + kEnd + "\n";
    if (text.size() < last.size() || text.compare(text.size() - last.size(), last.size(), last)) {
        problem = "the analysis process gave no complete result";
        return false;
    }
    std::istringstream in(text.substr(0, text.size() - last.size() + 1));
    std::string line;
    // Lines count from 1 in the problem text; the first unreadable line clears the partly filled
    // analysis.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!ReadLine(line, analysis)) {
            problem = "line " + std::to_string(number) + " of the analysis result is not readable";
            analysis = {};
            return false;
        }
    }
    return true;
}

}  // namespace nvse::triage
