// A shared library linked without a build ID, for the module-list tests.
#ifndef NVSE_TESTS_PLATFORM_DUMP_NO_BUILD_ID_LIBRARY_H_
#define NVSE_TESTS_PLATFORM_DUMP_NO_BUILD_ID_LIBRARY_H_

extern "C" int NvseNoBuildIdLibraryValue();

#endif  // NVSE_TESTS_PLATFORM_DUMP_NO_BUILD_ID_LIBRARY_H_
