// Loads the library and checks that loading it started no thread and opened no file beyond the
// shared objects the loader maps.
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

int CountEntries(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }
    // Markers for a system-call trace of the load (see check_load_syscalls.sh).
    std::fputs("nvse-load-begin\n", stderr);
    const int threadsBefore = CountEntries("/proc/self/task");
    const int descriptorsBefore = CountEntries("/proc/self/fd");
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load: %s\n", ::dlerror());
        return 1;
    }
    std::fputs("nvse-load-end\n", stderr);
    const int threadsAfter = CountEntries("/proc/self/task");
    const int descriptorsAfter = CountEntries("/proc/self/fd");
    std::printf("threads %d -> %d, open files %d -> %d\n", threadsBefore, threadsAfter,
                descriptorsBefore, descriptorsAfter);
    if (threadsAfter != threadsBefore || descriptorsAfter != descriptorsBefore) {
        std::fprintf(stderr, "loading the library started a thread or left a file open\n");
        return 1;
    }
    ::dlclose(library);
    return 0;
}
