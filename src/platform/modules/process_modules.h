// The ELF objects loaded in another process (or in this one, read the same way from outside):
// found in /proc/<pid>/maps, identified by the ELF headers and build-ID notes read from the
// process's memory, or from the mapped file when the memory cannot be read.
#ifndef NVSE_PLATFORM_MODULES_PROCESS_MODULES_H_
#define NVSE_PLATFORM_MODULES_PROCESS_MODULES_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/modules/module_list.h"

namespace nvse::platform {

// Every ELF image mapped in process pid, with the fields and in the order of EnumerateModules
// run inside that process: the loader's order and names (read from its link map through the
// executable's DT_DEBUG entry), the executable first with its path from /proc/<pid>/exe, the
// vDSO as "linux-vdso.so.1". Images the loader does not list follow in address order, named
// by the mapped file; so do all of them when the process's memory cannot be read (then the
// headers and notes come from the mapped files). A mapping whose headers cannot be read is
// left out. Empty when the process's maps cannot be read.
std::vector<LoadedModule> EnumerateModulesOfProcess(pid_t pid);

// The path of the module of process pid whose mapped extent holds address; empty when none
// does (or the process cannot be read).
std::string ModulePathOfProcessAddress(pid_t pid, std::uint64_t address);

// The same, with the module's lowest mapped address in *base; false when no module holds
// address.
bool ModuleOfProcessAddress(pid_t pid, std::uint64_t address, std::string* path,
                            std::uint64_t* base);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_MODULES_PROCESS_MODULES_H_
