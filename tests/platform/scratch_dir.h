// Helpers of the platform tests: a temporary folder removed with everything in it afterwards,
// whole-file reads and writes, and an environment variable set for one scope.
#ifndef NVSE_TESTS_PLATFORM_SCRATCH_DIR_H_
#define NVSE_TESTS_PLATFORM_SCRATCH_DIR_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace nvse::test {

// Sets (or, with null, unsets) an environment variable and restores it at the end of the scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) {
            old_ = old;
            hadOld_ = true;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (hadOld_) {
            ::setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_PLATFORM_SCRATCH_DIR_H_
