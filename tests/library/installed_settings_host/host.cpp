// A host that uses only the settings library, known through its installed package: it writes a
// value into an INI file named on its command line and reads it back.
#include <OrvaneUtilities/OrvaneUtilities.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    if (!UtilWritePrivateProfileString("Host", "Name", "Settings Host", argv[1])) {
        return 1;
    }
    char value[64] = {};
    UtilGetPrivateProfileString("Host", "Name", "none", value, sizeof value, argv[1]);
    std::printf("%s %d\n", value, UtilGetPrivateProfileInt("Host", "Missing", 7, argv[1]));
    return 0;
}
