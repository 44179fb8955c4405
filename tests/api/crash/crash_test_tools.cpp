/*
 * Shares the dump tests' helpers: one zip entry is copied out with minizip, Breakpad's programs
 * are found below NVSE_DUMP_TOOLS_DIR, and a binary's dump_syms output is stored under the module
 * name and id that its first line gives, where minidump_stackwalk looks for symbols.
 */
#include "crash_test_tools.h"

#include <minizip/unzip.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace nvse::test {

bool ExtractEntry(const std::filesystem::path& archive, const char* name,
                  const std::filesystem::path& to) {
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr) {
        return false;
    }
    bool found = false;
    // found becomes true once the entry is opened, even when a read error stops the copy early.
    if (unzLocateFile(zip, name, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        std::ofstream out(to, std::ios::binary);
        char buffer[16384];
        int count = 0;
        while ((count = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            out.write(buffer, count);
        }
        unzCloseCurrentFile(zip);
        found = true;
    }
    unzClose(zip);
    return found;
}

std::string ToolPath(const std::string& name) {
    return std::string(NVSE_DUMP_TOOLS_DIR) + "/node_modules/minidump/bin/linux-x64/" + name;
}

bool AddBreakpadSymbols(const std::filesystem::path& binary, const std::filesystem::path& folder) {
    const std::string text = CommandOutput(Quoted(ToolPath("dump_syms")) + " " +
                                           Quoted(binary.string()) + " 2>/dev/null");
    // "MODULE Linux x86_64 <id> <name>"
    const std::string first = text.substr(0, text.find('\n'));
    // Example: for "MODULE Linux x86_64 ABC123 nvhost", nameAt is the last space and idAt the one
    // before it, giving name "nvhost" and id "ABC123"; nameAt == 0 is excluded so that nameAt - 1
    // never wraps around.
    const std::size_t nameAt = first.rfind(' ');
    const std::size_t idAt = nameAt == std::string::npos || nameAt == 0
                                 ? std::string::npos
                                 : first.rfind(' ', nameAt - 1);
    if (first.rfind("MODULE ", 0) != 0 || idAt == std::string::npos) {
        return false;
    }
    const std::string name = first.substr(nameAt + 1);
    const std::string id = first.substr(idAt + 1, nameAt - idAt - 1);
    std::filesystem::create_directories(folder / name / id);
    std::ofstream(folder / name / id / (name + ".sym")) << text;
    return true;
}

}  // namespace nvse::test
