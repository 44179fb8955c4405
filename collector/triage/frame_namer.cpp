/*
 * Names walked frames. Name takes the module name and offset from the dump's own module list, then
 * the function, file and line from elfutils through the session. Names adds one frame per inlined
 * call found by InlineCallsAt, caching those calls by address in inlineCalls_. For frames other
 * than the first, both look up pc minus one.
 */
#include "frame_namer.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <memory>

namespace nvse::triage {
namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string Demangle(const char* name) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    // When demangling fails, e.g. for a plain C name, the input text comes back unchanged.
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

NamedFrame FrameNamer::Name(const WalkedFrame& frame, bool first) const {
    NamedFrame named;
    named.pc = frame.pc;
    named.trust = TrustName(frame.trust);
    if (const DumpModule* module = dump_.ModuleAt(frame.pc)) {
        named.module = BaseName(module->path);
        named.moduleOffset = frame.pc - module->base;
    }
    // A return address of 0x1005 is looked up at 0x1004, inside the call, so a call at a
    // function's end is not named after the next function or line.
    const std::uint64_t lookup = frame.pc - (first ? 0 : 1);
    Dwfl_Module* module = session_.ModuleAt(lookup);
    if (module == nullptr) {
        return named;
    }
    GElf_Off offset = 0;
    GElf_Sym symbol;
    if (const char* name =
            dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr)) {
        named.function = Demangle(name);
    }
    if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
        int number = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
            named.file = file;
            named.line = number;
        }
    }
    return named;
}

const std::vector<InlineCall>& FrameNamer::InlineCalls(std::uint64_t address) const {
    const auto found = inlineCalls_.find(address);
    if (found != inlineCalls_.end()) {
        return found->second;
    }
    Dwfl_Module* module = session_.ModuleAt(address);
    // Misses are cached too, as empty vectors, so each address is looked up once. The returned
    // reference stays valid because std::map does not move its elements.
    return inlineCalls_[address] =
               module != nullptr ? InlineCallsAt(module, address) : std::vector<InlineCall>();
}

std::vector<NamedFrame> FrameNamer::Names(const WalkedFrame& frame, bool first) const {
    const NamedFrame own = Name(frame, first);
    const std::vector<InlineCall>& calls = InlineCalls(frame.pc - (first ? 0 : 1));
    std::vector<NamedFrame> frames;
    // With calls [g, f] inside function h, g's frame keeps the line Name found at pc, f's frame
    // gets g's call site, and h's own frame gets f's call site.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        NamedFrame inlined = own;
        inlined.function = calls[i].function;
        inlined.inlined = true;
        if (i > 0) {
            inlined.file = calls[i - 1].callFile;
            inlined.line = calls[i - 1].callLine;
        }
        frames.push_back(inlined);
    }
    frames.push_back(own);
    if (!calls.empty()) {
        frames.back().file = calls.back().callFile;
        frames.back().line = calls.back().callLine;
    }
    return frames;
}

}  // namespace nvse::triage
