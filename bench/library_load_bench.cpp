// Time of the first load of the library into a process that already has its dependencies:
// mapping, relocation and the library's own static initialisation (the product information
// and empty lists) — an upper bound for the static initialisation alone. A library that cannot
// be unloaded makes repeated loads meaningless, so each run measures one first load;
// bench/library_load.sh runs it repeatedly and reports the median.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

int main() {
    const auto start = std::chrono::steady_clock::now();
    void* library = ::dlopen(NVSE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    const auto end = std::chrono::steady_clock::now();
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load: %s\n", ::dlerror());
        return 1;
    }
    std::printf("%.1f\n", std::chrono::duration<double, std::micro>(end - start).count());
    return 0;
}
