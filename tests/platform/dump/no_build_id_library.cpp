/*
 * Gives the test library one exported C function returning a fixed value.
 */
#include "no_build_id_library.h"

extern "C" __attribute__((visibility("default"))) int NvseNoBuildIdLibraryValue() {
    return 42;
}
