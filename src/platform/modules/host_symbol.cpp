#include "platform/modules/host_symbol.h"

#include <dlfcn.h>

namespace nvse::platform {

void* FindHostSymbol(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    // The main program's handle searches the executable first, then the global scope.
    void* program = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (program == nullptr) {
        return nullptr;
    }
    void* symbol = ::dlsym(program, name);
    ::dlclose(program);
    return symbol;
}

}  // namespace nvse::platform
