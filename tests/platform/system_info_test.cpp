// The system figures of this machine, checked against what the system itself says.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/scratch_dir.h"
#include "platform/system/system_info.h"

namespace nvse::platform {
namespace {

// A temporary file holding the given contents, deleted when the object is destroyed. mkstemp
// creates the file and fills in the XXXXXX of the pattern in place. The descriptor is then closed
// and the contents written through an ofstream. If mkstemp fails, path_ stays empty.
class TempFile {
  public:
    explicit TempFile(const std::string& contents) {
        std::string pattern = (std::filesystem::temp_directory_path() / "nvse-os-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
            std::ofstream(path_) << contents;
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

TEST(OperatingSystem, KernelNumbersAreThoseOfUname) {
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    unsigned major = 0, minor = 0, patch = 0;
    // Some release strings carry only two numbers, so at least two fields must parse; patch then
    // stays 0. The build field is compared with the third number.
    ASSERT_GE(std::sscanf(names.release, "%u.%u.%u", &major, &minor, &patch), 2);
    const KernelVersion version = GetKernelVersion();
    EXPECT_EQ(version.major, major);
    EXPECT_EQ(version.minor, minor);
    EXPECT_EQ(version.build, patch);
    EXPECT_GE(version.major, 3u);
}

TEST(OperatingSystem, DistributionNameFromOsRelease) {
    // Each pair is the os-release contents and the name expected from it. Only PRETTY_NAME counts.
    // Single or double quotes are removed, and escaped quotes inside double quotes are undone. A
    // missing key, a commented line or an empty file gives "".
    const std::pair<const char*, const char*> cases[] = {
        {"NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single quoted'\n", "Single quoted"},
        {"PRETTY_NAME=Plain\n", "Plain"},
        {"PRETTY_NAME=\"With \\\"escaped\\\" quotes\"\n", "With \"escaped\" quotes"},
        {"NAME=Only a name\n", ""},
        {"# PRETTY_NAME=commented\n", ""},
        {"", ""},
    };
    for (const auto& [contents, expected] : cases) {
        TempFile file(contents);
        EXPECT_EQ(DistributionNameFrom(file.Path()), expected) << contents;
    }
    // An unreadable path gives "" instead of an error.
    EXPECT_EQ(DistributionNameFrom("/no/such/os-release"), "");
}

TEST(OperatingSystem, DistributionNameOfThisSystem) {
    const std::string name = DistributionName();
    if (std::filesystem::exists("/etc/os-release")) {
        EXPECT_EQ(name, DistributionNameFrom("/etc/os-release"));
        EXPECT_FALSE(name.empty());
    }
    // BrowserVersion is expected to be empty here.
    EXPECT_EQ(BrowserVersion(), "");
}

TEST(Memory, FiguresAreSane) {
    const MemoryFigures figures = GetMemoryFigures();
    EXPECT_GT(figures.totalRamKiB, 0u);
    EXPECT_GT(figures.freeRamKiB, 0u);
    EXPECT_LE(figures.freeRamKiB, figures.totalRamKiB);
    EXPECT_LE(figures.freeSwapKiB, figures.totalSwapKiB);
    // The 47-bit user address space, more than 32 bits of KiB can hold.
    EXPECT_GT(figures.totalVirtualKiB, std::uint64_t{UINT32_MAX});
    EXPECT_GT(figures.freeVirtualKiB, 0u);
    EXPECT_LT(figures.freeVirtualKiB, figures.totalVirtualKiB);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // totalRamKiB must match exactly. For example, 4,000,000 pages of 4096 bytes give 16,000,000
    // KiB.
    EXPECT_EQ(figures.totalRamKiB, static_cast<std::uint64_t>(pages) * pageSize / 1024);
}

TEST(Disk, FreeSpaceOfTheSystemFolderVolume) {
    struct statvfs volume;
    ASSERT_EQ(statvfs(kSystemFolder, &volume), 0);
    const std::uint64_t expected =
        static_cast<std::uint64_t>(volume.f_bfree) * volume.f_frsize / 1024;
    const std::uint64_t measured = FreeDiskSpaceKiB(kSystemFolder);
    // Other programs write to the disk meanwhile: allow a few MiB of difference.
    EXPECT_LT(measured > expected ? measured - expected : expected - measured, 64u * 1024);
    // A missing folder and a null pointer both give 0 rather than failing.
    EXPECT_EQ(FreeDiskSpaceKiB("/no/such/folder"), 0u);
    EXPECT_EQ(FreeDiskSpaceKiB(nullptr), 0u);
}

TEST(Screen, UnknownWithoutADisplay) {
    // With DISPLAY unset, every screen figure is 0.
    test::ScopedEnv noDisplay("DISPLAY", nullptr);
    const ScreenFigures screen = GetScreenFigures();
    EXPECT_EQ(screen.width, 0u);
    EXPECT_EQ(screen.height, 0u);
    EXPECT_EQ(screen.depth, 0u);
}

TEST(Processor, VendorAndFigures) {
    const std::string vendor = CpuVendorString();
#if defined(__x86_64__)
    ASSERT_EQ(vendor.size(), 12u);
    // The vendor letter must be the first character of the 12-character vendor string.
    EXPECT_EQ(CpuVendorLetter(), vendor[0]);
    // The first letters of the known x86 vendor strings (GenuineIntel, AuthenticAMD,
    // CentaurHauls, CyrixInstead, HygonGenuine, "  Shanghai  ", VIA VIA VIA, ...).
    EXPECT_NE(std::string("GACHVSNRTUZ ").find(CpuVendorLetter()), std::string::npos) << vendor;
    const ProcessorFigures x86 = GetProcessorFigures();
    EXPECT_EQ(x86.architecture, kArchitectureAmd64);
    EXPECT_GE(x86.level, 6);  // every x86-64 processor is family 6 or later
    // type is the fixed value 586 on x86-64.
    EXPECT_EQ(x86.type, 586u);
#endif
    const ProcessorFigures figures = GetProcessorFigures();
    EXPECT_GE(figures.count, 1u);
    // count must equal the number of online processors.
    EXPECT_EQ(figures.count, static_cast<std::uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(Counters, PerformanceCounterIsTenMegahertzAndMonotonic) {
    EXPECT_EQ(kPerformanceCounterFrequency, 10'000'000u);
    std::uint64_t previous = ReadPerformanceCounter();
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The counter value taken from the monotonic clock: seconds × 10,000,000 plus nanoseconds /
    // 100. For example, 5 s and 250 ns give 50,000,002. It is read after the counter, so the
    // counter must not exceed it.
    const std::uint64_t expected = static_cast<std::uint64_t>(now.tv_sec) * 10'000'000 +
                                   static_cast<std::uint64_t>(now.tv_nsec) / 100;
    EXPECT_LE(previous, expected);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t value = ReadPerformanceCounter();
        // Successive readings may repeat a value but never go back.
        EXPECT_GE(value, previous);
        previous = value;
    }
    // One tick is 100 ns: sleeping 2 ms moves it by at least 20000.
    const std::uint64_t before = ReadPerformanceCounter();
    usleep(2000);
    // 2 ms divided by 100 ns per tick gives 20000 ticks.
    EXPECT_GE(ReadPerformanceCounter() - before, 20000u);
}

TEST(Counters, TimeStampCounterAdvances) {
#if defined(__x86_64__)
    const std::uint64_t first = ReadTimeStampCounter();
    usleep(1000);
    // The time stamp counter must be strictly larger after 1 ms.
    EXPECT_GT(ReadTimeStampCounter(), first);
#endif
}

TEST(Priority, TimeCriticalAndBackAgain) {
    const std::optional<ThreadPriority> saved = GetThreadPriority();
    ASSERT_TRUE(saved.has_value());
    // Only root can be expected to get SCHED_FIFO, so the policy is checked for root alone. Any
    // caller must still be able to read a priority afterwards.
    SetTimeCriticalPriority();
    const std::optional<ThreadPriority> raised = GetThreadPriority();
    ASSERT_TRUE(raised.has_value());
    if (geteuid() == 0) {
        EXPECT_EQ(raised->policy, SCHED_FIFO);
    }
    // Restoring the saved priority must bring back all three fields: policy, real-time priority
    // and nice value.
    SetThreadPriority(*saved);
    const std::optional<ThreadPriority> restored = GetThreadPriority();
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->policy, saved->policy);
    EXPECT_EQ(restored->realtimePriority, saved->realtimePriority);
    EXPECT_EQ(restored->nice, saved->nice);
}

}  // namespace
}  // namespace nvse::platform
