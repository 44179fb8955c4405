#include "inline_calls.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <memory>

#include "frame_namer.h"

namespace nvse::triage {
namespace {

// The linkage name (demangled) where there is one, else the plain name; both may sit on the
// abstract instance the inlined copy refers to.
std::string FunctionName(Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    for (const unsigned name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        if (dwarf_attr_integrate(die, name, &attribute) != nullptr) {
            if (const char* text = dwarf_formstring(&attribute)) {
                return Demangle(text);
            }
        }
    }
    if (dwarf_attr_integrate(die, DW_AT_name, &attribute) != nullptr) {
        if (const char* text = dwarf_formstring(&attribute)) {
            return text;
        }
    }
    return {};
}

void CallSite(Dwarf_Die* unit, Dwarf_Die* die, InlineCall& call) {
    Dwarf_Attribute attribute;
    Dwarf_Word value = 0;
    if (dwarf_attr(die, DW_AT_call_line, &attribute) != nullptr &&
        dwarf_formudata(&attribute, &value) == 0) {
        call.callLine = static_cast<int>(value);
    }
    Dwarf_Files* files = nullptr;
    std::size_t count = 0;
    if (dwarf_attr(die, DW_AT_call_file, &attribute) != nullptr &&
        dwarf_formudata(&attribute, &value) == 0 && dwarf_getsrcfiles(unit, &files, &count) == 0 &&
        value < count) {
        if (const char* file = dwarf_filesrc(files, value, nullptr, nullptr)) {
            call.callFile = file;
        }
    }
}

}  // namespace

std::vector<InlineCall> InlineCallsAt(Dwfl_Module* module, std::uint64_t address) {
    std::vector<InlineCall> calls;
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
    if (unit == nullptr) {
        return calls;
    }
    Dwarf_Die* scopes = nullptr;
    const int count = dwarf_getscopes(unit, address - bias, &scopes);
    const std::unique_ptr<Dwarf_Die, decltype(&std::free)> owned(scopes, &std::free);
    for (int i = 0; i < count; ++i) {
        const int tag = dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_subprogram) {
            break;  // the function that holds the inlined calls
        }
        if (tag != DW_TAG_inlined_subroutine) {
            continue;
        }
        InlineCall call;
        call.function = FunctionName(&scopes[i]);
        CallSite(unit, &scopes[i], call);
        calls.push_back(call);
    }
    return calls;
}

}  // namespace nvse::triage
