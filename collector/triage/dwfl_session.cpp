/*
 * Reports each dump module that has a size and a path to elfutils, at its load range and with its
 * build ID, so addresses can later be mapped to modules. When elfutils needs a module's files, it
 * calls FindElf or FindDebuginfo, which ask the SymbolSources held in a thread-local pointer by
 * build ID. The constructor sets that pointer and the destructor clears it. A second session on
 * the same thread replaces the pointer, and destroying either session clears it.
 */
#include "dwfl_session.h"

#include <elfutils/libdwfl.h>
#include <fcntl.h>

#include <cstring>
#include <vector>

#include "hex_text.h"

namespace nvse::triage {
namespace {

// elfutils' look-up callbacks take no argument of ours: the sources of the session alive on
// this thread are used.
thread_local SymbolSources* current_sources = nullptr;

std::string BuildIdOf(Dwfl_Module* module) {
    const unsigned char* bits = nullptr;
    GElf_Addr vaddr = 0;
    const int length = dwfl_module_build_id(module, &bits, &vaddr);
    // Build IDs are passed as lowercase hex, the key the sources take; the result is empty when
    // the module reports none.
    return length > 0 ? ToHex(bits, static_cast<std::size_t>(length)) : std::string();
}

// An empty path means the sources have no file; -1 tells elfutils nothing was found.
int OpenFound(const std::string& path, char** name) {
    if (path.empty()) {
        return -1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        *name = strdup(path.c_str());
    }
    return fd;
}

int FindElf(Dwfl_Module* module, void**, const char*, Dwarf_Addr, char** fileName, Elf**) {
    if (current_sources == nullptr) {
        return -1;
    }
    return OpenFound(current_sources->Image(BuildIdOf(module)), fileName);
}

int FindDebuginfo(Dwfl_Module* module, void**, const char*, Dwarf_Addr, const char*, const char*,
                  GElf_Word, char** debuginfoFileName) {
    if (current_sources == nullptr) {
        return -1;
    }
    return OpenFound(current_sources->Debug(BuildIdOf(module)), debuginfoFileName);
}

const Dwfl_Callbacks kCallbacks = {
    FindElf,
    FindDebuginfo,
    dwfl_offline_section_address,
    nullptr,
};

}  // namespace

DwflSession::DwflSession(const MinidumpFile& dump, SymbolSources& sources)
    : dwfl_(dwfl_begin(&kCallbacks)) {
    // Set even when dwfl_begin failed; the destructor clears it in both cases.
    current_sources = &sources;
    if (dwfl_ == nullptr) {
        return;
    }
    dwfl_report_begin(dwfl_);
    for (const DumpModule& module : dump.modules()) {
        // Modules without a size or a path cannot be reported as a range, so their addresses
        // resolve to no module.
        if (module.size == 0 || module.path.empty()) {
            continue;
        }
        Dwfl_Module* reported =
            dwfl_report_module(dwfl_, module.path.c_str(), module.base, module.base + module.size);
        const auto bits = FromHex(module.buildId);
        // A build ID that FromHex rejects (odd length or non-hex) is simply not attached.
        if (reported != nullptr && !bits.empty()) {
            dwfl_module_report_build_id(reported, bits.data(), bits.size(), 0);
        }
    }
    dwfl_report_end(dwfl_, nullptr, nullptr);
}

DwflSession::~DwflSession() {
    if (dwfl_ != nullptr) {
        dwfl_end(dwfl_);
    }
    current_sources = nullptr;
}

Dwfl_Module* DwflSession::ModuleAt(std::uint64_t address) const {
    return dwfl_ != nullptr ? dwfl_addrmodule(dwfl_, address) : nullptr;
}

}  // namespace nvse::triage
