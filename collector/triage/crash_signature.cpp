/*
 * Builds the crash-grouping signature from a CrashAnalysis. The crashed thread is picked and its
 * frames are filtered to those outside runtime modules and not found by scanning. FramePart
 * reduces each survivor to its function name without parameters, or to a module marker.
 * CrashSignature joins the exception name with up to kSignatureFrames such parts using " | ", and
 * CrashingFunction takes only the first part.
 */
#include "crash_signature.h"

#include <array>
#include <string_view>
#include <vector>

namespace nvse::triage {
namespace {

// Matched as prefixes of the module's file name, so versioned names such as libc.so.6 match too.
constexpr std::array<std::string_view, 10> kRuntimePrefixes{
    "libc.so",    "libc-",   "ld-linux", "libstdc++.so",        "libgcc_s.so",
    "libpthread", "libm.so", "libdl.so", "libNVSendError20.so", "linux-vdso"};

const ThreadStack* CrashedThread(const CrashAnalysis& analysis) {
    for (const ThreadStack& thread : analysis.threads) {
        if (thread.crashed) {
            return &thread;
        }
    }
    // Without a thread marked crashed, the first thread stands in; an analysis with no threads
    // gives null and hence no parts.
    return analysis.threads.empty() ? nullptr : &analysis.threads.front();
}

std::string FramePart(const NamedFrame& frame) {
    if (!frame.function.empty()) {
        return WithoutParameters(frame.function);
    }
    // A frame without a function becomes "module!?", or "?" when no module holds its pc either.
    return frame.module.empty() ? std::string("?") : frame.module + "!?";
}

std::vector<std::string> HostParts(const CrashAnalysis& analysis, std::size_t count) {
    std::vector<std::string> parts;
    const ThreadStack* thread = CrashedThread(analysis);
    if (thread == nullptr) {
        return parts;
    }
    for (const NamedFrame& frame : thread->frames) {
        if (parts.size() == count) {
            break;
        }
        // Scanned frames are left out so that a guessed return address does not change the
        // signature.
        if (!IsRuntimeModule(frame.module) && frame.trust != "scan") {
            parts.push_back(FramePart(frame));
        }
    }
    return parts;
}

}  // namespace

bool IsRuntimeModule(const std::string& module) {
    for (const std::string_view prefix : kRuntimePrefixes) {
        // For a module name shorter than the prefix, substr returns the whole name and the
        // comparison simply fails.
        if (std::string_view(module).substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return false;
}

std::string WithoutParameters(const std::string& function) {
    std::string name = function;
    constexpr std::string_view kConst = " const";
    // " const" is cut first so a const member still ends in ')': "A::g() const" becomes "A::g".
    if (name.size() > kConst.size() && name.ends_with(kConst)) {
        name.resize(name.size() - kConst.size());
    }
    if (name.empty() || name.back() != ')') {
        return name;
    }
    // The parameter list is the last balanced parenthesis group.
    int depth = 0;
    // For "a::f(int (*)(char))", walking back, depth goes 1, 2, 1, 2, 1 and reaches 0 at the '('
    // after f, giving "a::f".
    for (std::size_t i = name.size(); i-- > 0;) {
        depth += name[i] == ')' ? 1 : (name[i] == '(' ? -1 : 0);
        if (depth == 0) {
            // When the whole name is one group (i is 0), the name is kept rather than emptied.
            return i == 0 ? name : name.substr(0, i);
        }
    }
    // Unbalanced parentheses never bring depth to 0, and the name is returned without the cut.
    return name;
}

std::string CrashSignature(const CrashAnalysis& analysis) {
    // The result reads e.g. "SIGSEGV | A::run | B::step | libx.so!?".
    std::string signature = analysis.exception.empty() ? "no exception" : analysis.exception;
    for (const std::string& part : HostParts(analysis, kSignatureFrames)) {
        signature += " | " + part;
    }
    return signature;
}

std::string CrashingFunction(const CrashAnalysis& analysis) {
    const auto parts = HostParts(analysis, 1);
    return parts.empty() ? std::string() : parts.front();
}

}  // namespace nvse::triage
