// Runs the crashing host program in a folder of its own and tells how it ended.
#ifndef NVSE_TESTS_CRASH_CRASH_CHILD_PROCESS_H_
#define NVSE_TESTS_CRASH_CRASH_CHILD_PROCESS_H_

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nvse::test {

struct ChildEnd {
    bool ended = false;                  // false: it was still running at the bound and was killed
    int status = 0;                      // wait status
    std::string output;                  // its standard output
    std::vector<std::string> coreFiles;  // core files in its folder
};

struct ChildRun {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path folder;  // its current directory
    // Variables set (a value) or removed (nullopt) for it.
    std::map<std::string, std::optional<std::string>> environment;
    int boundSeconds = 30;
};

ChildEnd RunCrashingChild(const ChildRun& run);

// Crash kinds a sanitized build cannot show as they are, with the reason; null for the others.
// A heap overrun and a division by zero are the sanitizers' own reports (and exit), and threads
// do not get the crash hook's alternate stack there (the sanitizer must see every thread start
// itself).
inline const char* SanitizerSkipReason(const std::string& kind) {
#if defined(__SANITIZE_ADDRESS__)
    if (kind == "malloc-corruption") {
        return "AddressSanitizer reports the heap overrun itself and exits";
    }
    if (kind == "stack-overflow-thread") {
        return "under AddressSanitizer new threads get no alternate signal stack";
    }
    if (kind == "integer-divide") {
        return "UndefinedBehaviorSanitizer reports the division by zero itself and exits";
    }
#else
    (void)kind;
#endif
    return nullptr;
}

// "name value" lines of a record written by the child's callback; every block starts with
// "code". One map per block.
std::vector<std::map<std::string, std::string>> ReadRecords(const std::filesystem::path& file);

}  // namespace nvse::test

#endif  // NVSE_TESTS_CRASH_CRASH_CHILD_PROCESS_H_
