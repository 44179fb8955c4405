// A host of the settings library, for tests that need whole processes:
//   orvane_settings_driver set <file> <section> <key prefix> <count>
//       writes <prefix><i> = value-<i> for i below count; exit status 0 when every write worked
//   orvane_settings_driver get <file> <section> <key>
//       prints the value, or "<default>" when there is none
// With ORVANE_DRIVER_EDITION and ORVANE_DRIVER_MAJOR set, the program tells the library its
// edition and major version through AppKnowsAboutFileRedirection.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OrvaneUtilities/OrvaneUtilities.h"

extern "C" __attribute__((visibility("default"))) int AppKnowsAboutFileRedirection(
    int* edition, int* majorVersion) {
    const char* editionText = std::getenv("ORVANE_DRIVER_EDITION");
    const char* majorText = std::getenv("ORVANE_DRIVER_MAJOR");
    if (editionText == nullptr || majorText == nullptr) {
        return 0;
    }
    *edition = std::atoi(editionText);
    *majorVersion = std::atoi(majorText);
    return 1;
}

namespace {

int Set(const char* file, const char* section, const char* prefix, int count) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        const std::string value = "value-" + std::to_string(i);
        if (UtilWritePrivateProfileString(section, key.c_str(), value.c_str(), file) == 0) {
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int Get(const char* file, const char* section, const char* key) {
    char buffer[4096] = {};
    UtilGetPrivateProfileString(section, key, "<default>", buffer, sizeof buffer, file);
    std::printf("%s\n", buffer);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "set") == 0) {
        return Set(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    }
    if (argc == 5 && std::strcmp(argv[1], "get") == 0) {
        return Get(argv[2], argv[3], argv[4]);
    }
    std::fprintf(stderr,
                 "usage: %s set <file> <section> <key prefix> <count> | get <file> "
                 "<section> <key>\n",
                 argv[0]);
    return 2;
}
