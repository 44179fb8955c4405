#include "analysis_text.h"

#include <sstream>
#include <vector>

#include "hex_text.h"

namespace nvse::triage {
namespace {

std::string Field(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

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

std::uint64_t Number(const std::string& text) {
    try {
        return std::stoull(text, nullptr, 0);
    } catch (...) {
        return 0;
    }
}

void ReadFrame(const std::vector<std::string>& f, CrashAnalysis& analysis) {
    if (analysis.threads.empty() || f.size() < 8) {
        return;
    }
    NamedFrame frame;
    frame.pc = Number(f[1]);
    frame.module = f[2];
    frame.moduleOffset = Number(f[3]);
    frame.function = f[4];
    frame.file = f[5];
    frame.line = static_cast<int>(Number(f[6]));
    frame.trust = f[7];
    analysis.threads.back().frames.push_back(frame);
}

}  // namespace

std::string AnalysisText(const CrashAnalysis& analysis) {
    std::ostringstream out;
    out << "walked\t" << (analysis.walked ? 1 : 0) << '\n';
    if (!analysis.reason.empty()) {
        out << "reason\t" << Field(analysis.reason) << '\n';
    }
    if (!analysis.exception.empty()) {
        out << "exception\t" << Field(analysis.exception) << "\naddress\t"
            << HexNumber(analysis.crashAddress) << '\n';
    }
    for (const ThreadStack& thread : analysis.threads) {
        out << "thread\t" << thread.tid << '\t' << (thread.crashed ? 1 : 0) << '\n';
        for (const NamedFrame& frame : thread.frames) {
            out << "frame\t" << HexNumber(frame.pc) << '\t' << Field(frame.module) << '\t'
                << HexNumber(frame.moduleOffset) << '\t' << Field(frame.function) << '\t'
                << Field(frame.file) << '\t' << frame.line << '\t' << frame.trust << '\n';
        }
    }
    return out.str();
}

CrashAnalysis ParseAnalysisText(const std::string& text) {
    CrashAnalysis analysis;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto f = Split(line);
        if (f[0] == "walked" && f.size() > 1) {
            analysis.walked = f[1] == "1";
        } else if (f[0] == "reason" && f.size() > 1) {
            analysis.reason = f[1];
        } else if (f[0] == "exception" && f.size() > 1) {
            analysis.exception = f[1];
        } else if (f[0] == "address" && f.size() > 1) {
            analysis.crashAddress = Number(f[1]);
        } else if (f[0] == "thread" && f.size() > 2) {
            analysis.threads.push_back({static_cast<std::uint32_t>(Number(f[1])), f[2] == "1", {}});
        } else if (f[0] == "frame") {
            ReadFrame(f, analysis);
        }
    }
    return analysis;
}

}  // namespace nvse::triage
