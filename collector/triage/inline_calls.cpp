/*
 * Lists the calls inlined at an address, innermost first, from a module's DWARF. The compilation
 * unit holding the address is found, and its scopes at that address are walked outward. Each
 * inlined_subroutine scope becomes an InlineCall until the enclosing subprogram is reached. Each
 * call's name is a demangled linkage name if one exists, otherwise a name qualified by the
 * namespaces and classes around its declaration. Its file and line are taken from DW_AT_call_file
 * and DW_AT_call_line.
 */
#include "inline_calls.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <memory>

#include "frame_namer.h"

namespace nvse::triage {
namespace {

// The declaration a function's name belongs to: through the abstract instance an inlined copy
// refers to, and the declaration a definition specifies.
Dwarf_Die Declaration(Dwarf_Die* die) {
    Dwarf_Die target = *die;
    // At most four hops, so a looping chain of references ends; inlined copy to abstract instance
    // to in-class declaration takes two.
    for (int hop = 0; hop < 4; ++hop) {
        Dwarf_Attribute attribute;
        Dwarf_Die next;
        if ((dwarf_attr(&target, DW_AT_abstract_origin, &attribute) == nullptr &&
             dwarf_attr(&target, DW_AT_specification, &attribute) == nullptr) ||
            dwarf_formref_die(&attribute, &next) == nullptr) {
            break;
        }
        target = next;
    }
    return target;
}

// The name with the namespaces and classes around its declaration ("a::B::name").
std::string QualifiedName(Dwarf_Die* die) {
    Dwarf_Die declaration = Declaration(die);
    const char* name = dwarf_diename(&declaration);
    if (name == nullptr) {
        return {};
    }
    Dwarf_Die* scopes = nullptr;
    const int count = dwarf_getscopes_die(&declaration, &scopes);
    const std::unique_ptr<Dwarf_Die, decltype(&std::free)> owned(scopes, &std::free);
    std::string qualified;
    // Scopes come innermost first with the declaration itself at index 0, so walking from count-1
    // down to 1 puts outer names first: [name, B, a, unit] gives "a::B::name". A failed lookup
    // returns -1 and leaves only the plain name.
    for (int i = count - 1; i >= 1; --i) {
        const int tag = dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type ||
            tag == DW_TAG_union_type) {
            const char* scope = dwarf_diename(&scopes[i]);
            qualified += scope != nullptr
                             ? scope
                             : (tag == DW_TAG_namespace ? "(anonymous namespace)" : "(anonymous)");
            qualified += "::";
        }
    }
    return qualified + name;
}

// The linkage name (demangled) where there is one, else the qualified plain name.
std::string FunctionName(Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    for (const unsigned name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        // dwarf_attr_integrate follows abstract origin and specification, so a linkage name kept
        // on the declaration is found from the inlined copy.
        if (dwarf_attr_integrate(die, name, &attribute) != nullptr) {
            if (const char* text = dwarf_formstring(&attribute)) {
                return Demangle(text);
            }
        }
    }
    return QualifiedName(die);
}

void CallSite(Dwarf_Die* unit, Dwarf_Die* die, InlineCall& call) {
    Dwarf_Attribute attribute;
    Dwarf_Word value = 0;
    if (dwarf_attr(die, DW_AT_call_line, &attribute) != nullptr &&
        dwarf_formudata(&attribute, &value) == 0) {
        // callLine stays 0 when the attribute is absent.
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
    // The module bias is subtracted so the address is in the DWARF's own address space.
    const int count = dwarf_getscopes(unit, address - bias, &scopes);
    const std::unique_ptr<Dwarf_Die, decltype(&std::free)> owned(scopes, &std::free);
    for (int i = 0; i < count; ++i) {
        const int tag = dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_subprogram) {
            break;  // the function that holds the inlined calls
        }
        // Lexical blocks and other scopes between inlined calls are skipped.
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
