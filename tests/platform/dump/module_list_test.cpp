// The loaded-module list of this very process, the lookups over a list, and the version
// numbers of file names.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/modules/module_list.h"
#include "test_support.h"

namespace nvse::test {
namespace {

using platform::EnumerateModules;
using platform::FindModuleBelow;
using platform::FindModuleContaining;
using platform::LoadedModule;
using platform::SonameVersion;
using Version = std::array<std::uint16_t, 4>;

// Scans the list in order and compares only the last path component with name, so
// "/usr/lib/libc.so.6" matches "libc.so.6". A bare "linux-vdso.so.1" has no slash and is its own
// file name. It returns the first match or nullptr. The pointer points into the caller's vector
// and is valid only while that vector lives.
const LoadedModule* ModuleWithName(const std::vector<LoadedModule>& modules,
                                   const std::string& name) {
    for (const LoadedModule& module : modules) {
        if (std::filesystem::path(module.path).filename() == name) {
            return &module;
        }
    }
    return nullptr;
}

TEST(SonameVersion, NumbersOfTheSuffix) {
    // The cases show the rules. Up to four numbers are read after the last ".so.", so
    // "libso.so.2.so.5" gives 5. Reading stops at the first part that is not all digits, or is
    // empty: "1a.2" and "1..2" both give 1. A number above 65535 is clamped, so 70000 becomes
    // 65535. Names with no numbers give all zeros.
    const std::pair<const char*, Version> cases[] = {
        {"libfoo.so.1.2.3", {1, 2, 3, 0}},
        {"libc.so.6", {6, 0, 0, 0}},
        {"libstdc++.so.6.0.30", {6, 0, 30, 0}},
        {"libx.so.1.2.3.4.5", {1, 2, 3, 4}},
        {"libbig.so.70000.1", {65535, 1, 0, 0}},
        {"libfoo.so", {0, 0, 0, 0}},
        {"libfoo.so.", {0, 0, 0, 0}},
        {"libfoo.so.1a.2", {1, 0, 0, 0}},
        {"libfoo.so.1..2", {1, 0, 0, 0}},
        {"program", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"libso.so.2.so.5", {5, 0, 0, 0}},
    };
    for (const auto& [name, version] : cases) {
        EXPECT_EQ(SonameVersion(name), version) << name;
    }
}

// At least three records are expected: the program, the vDSO and libc.
TEST(EnumerateModules, ListsTheProgramTheVdsoAndTheLibraries) {
    const std::vector<LoadedModule> modules = EnumerateModules();
    ASSERT_GE(modules.size(), 3u);
    char self[PATH_MAX] = {};
    // readlink writes no terminator. The buffer is zero-filled and one byte is held back, so self
    // is always a terminated string.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(modules.front().path, self);
    EXPECT_EQ(modules.front().buildId, BuildIdOfFile(self));
    // A module backed by a file on disk has a nonzero time. The vDSO has no file, so its time is
    // zero.
    EXPECT_NE(modules.front().fileTime, 0);

    const LoadedModule* vdso = ModuleWithName(modules, "linux-vdso.so.1");
    ASSERT_NE(vdso, nullptr);
    // The vDSO record's base must be the address the kernel gives in the auxiliary vector.
    EXPECT_EQ(vdso->base, getauxval(AT_SYSINFO_EHDR));
    EXPECT_EQ(vdso->fileTime, 0);

    const LoadedModule* libc = ModuleWithName(modules, "libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(libc->buildId, BuildIdOfFile(libc->path));
    EXPECT_EQ(libc->version, (Version{6, 0, 0, 0}));
    // The checksum is the first four build-ID bytes read little-endian: AA BB CC DD gives
    // 0xDDCCBBAA. Byte 3 is cast before the shift by 24 so that a value of 0x80 or more does not
    // overflow the promoted int.
    EXPECT_EQ(platform::ModuleChecksum(*libc),
              libc->buildId[0] | libc->buildId[1] << 8 | libc->buildId[2] << 16 |
                  static_cast<std::uint32_t>(libc->buildId[3]) << 24);
    for (const LoadedModule& module : modules) {
        // Every record starts on a 4096-byte page, has a nonzero size and has a path.
        EXPECT_EQ(module.base % 4096, 0u) << module.path;
        EXPECT_GT(module.size, 0u) << module.path;
        EXPECT_FALSE(module.path.empty());
    }
}

TEST(EnumerateModules, ProgramCodeAndDataLieInTheProgramsRecord) {
    const std::vector<LoadedModule> modules = EnumerateModules();
    // A static int with a nonzero initialiser lives in the program's writable data, not on the
    // stack or heap.
    static int writable = 1;
    // The test expects EnumerateModules to be linked into the test executable, so its address lies
    // in the first record.
    const auto code = reinterpret_cast<std::uint64_t>(&EnumerateModules);
    const auto data = reinterpret_cast<std::uint64_t>(&writable);
    EXPECT_EQ(FindModuleContaining(modules, code), &modules.front());
    EXPECT_EQ(FindModuleBelow(modules, code), &modules.front());
    bool inWritableSegment = false;
    for (const platform::AddressRange& segment : modules.front().writableSegments) {
        // Segments are half-open: start is inside, end is not.
        inWritableSegment |= segment.start <= data && data < segment.end;
    }
    EXPECT_TRUE(inWritableSegment);
}

// A copy of the library without build ID, loaded and then deleted: it still has a record.
TEST(EnumerateModules, RecordForADeletedLibraryWithoutBuildId) {
    TempFolder folder;
    // The ".4.5" suffix is what the version check below reads back.
    const std::string copy = folder.Path("libnvse_gone.so.4.5");
    std::filesystem::copy_file(NVSE_NO_BUILD_ID_LIBRARY, copy);
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    {
        const std::vector<LoadedModule> modules = EnumerateModules();
        const LoadedModule* loaded = ModuleWithName(modules, "libnvse_gone.so.4.5");
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(loaded->fileTime, 0);
        // With no build ID the list is empty and the checksum falls back to 0.
        EXPECT_TRUE(loaded->buildId.empty());
        EXPECT_EQ(loaded->version, (Version{4, 5, 0, 0}));
        EXPECT_EQ(platform::ModuleChecksum(*loaded), 0u);
    }
    // The mapping outlives the unlink, so the module stays loaded while its file is gone.
    ASSERT_EQ(unlink(copy.c_str()), 0);
    const std::vector<LoadedModule> modules = EnumerateModules();
    const LoadedModule* gone = ModuleWithName(modules, "libnvse_gone.so.4.5");
    ASSERT_NE(gone, nullptr);
    // Once the file is gone, the time drops to zero. Size and version, which comes from the name,
    // survive.
    EXPECT_EQ(gone->fileTime, 0);
    EXPECT_TRUE(gone->buildId.empty());
    EXPECT_GT(gone->size, 0u);
    EXPECT_EQ(gone->version, (Version{4, 5, 0, 0}));
    // A file of the same name that is not the loaded one does not bring the time back.
    std::filesystem::copy_file(NVSE_NO_BUILD_ID_LIBRARY, copy);
    const std::vector<LoadedModule> again = EnumerateModules();
    const LoadedModule* replaced = ModuleWithName(again, "libnvse_gone.so.4.5");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->fileTime, 0);
    // The handle is closed only after the last enumeration, so the library stays mapped
    // throughout.
    dlclose(handle);
}

TEST(ModuleLookup, HighestBaseStrictlyBelowTheAddress) {
    // The bases are deliberately out of order, and every size is zero. Only bases matter to this
    // lookup.
    std::vector<LoadedModule> modules(3);
    modules[0].base = 0x5000;
    modules[1].base = 0x1000;
    modules[2].base = 0x9000;
    // "Strictly below" is the rule. 0x5000 finds 0x1000, not itself, and 0x1000 finds nothing.
    // 0x5001 finds 0x5000, and UINT64_MAX finds the top base 0x9000.
    const std::pair<std::uint64_t, int> cases[] = {
        {0, -1},     {0x0FFF, -1}, {0x1000, -1}, {0x1001, 1},     {0x5000, 1},
        {0x5001, 0}, {0x9000, 0},  {0x9001, 2},  {UINT64_MAX, 2},
    };
    for (const auto& [address, index] : cases) {
        const LoadedModule* found = FindModuleBelow(modules, address);
        // The comparison is of pointer identity: the result must point at the element in the given
        // vector.
        EXPECT_EQ(found, index < 0 ? nullptr : &modules[static_cast<std::size_t>(index)])
            << std::hex << address;
    }
    // An empty list yields nullptr.
    EXPECT_EQ(FindModuleBelow({}, 0x1234), nullptr);
}

TEST(ModuleLookup, ContainingUsesTheMappedExtent) {
    std::vector<LoadedModule> modules(2);
    modules[0].base = 0x1000;
    modules[0].size = 0x1000;
    modules[1].base = 0x8000;
    modules[1].size = 0x2000;
    // The extent is [base, base + size). 0x2000 = 0x1000 + 0x1000 falls outside record 0, and
    // 0xA000 = 0x8000 + 0x2000 falls outside record 1. Gaps and far addresses give nullptr.
    const std::pair<std::uint64_t, int> cases[] = {
        {0, -1},     {0x0FFF, -1}, {0x1000, 0},  {0x1FFF, 0},      {0x2000, -1},
        {0x8000, 1}, {0x9FFF, 1},  {0xA000, -1}, {UINT64_MAX, -1},
    };
    for (const auto& [address, index] : cases) {
        const LoadedModule* found = FindModuleContaining(modules, address);
        EXPECT_EQ(found, index < 0 ? nullptr : &modules[static_cast<std::size_t>(index)])
            << std::hex << address;
    }
}

}  // namespace
}  // namespace nvse::test
