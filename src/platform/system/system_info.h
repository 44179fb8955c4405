// Figures about the machine, the system and the calling process, as plain numbers and texts.
// Each figure names its source beside it. Sizes are in kilobytes of 1024 bytes, rounded down.
#ifndef NVSE_PLATFORM_SYSTEM_SYSTEM_INFO_H_
#define NVSE_PLATFORM_SYSTEM_SYSTEM_INFO_H_

#include <cstdint>
#include <optional>
#include <string>

namespace nvse::platform {

// ---- Operating system

struct KernelVersion {
    std::uint32_t major = 0;  // uname().release "6.1.0-18-amd64": 6
    std::uint32_t minor = 0;  // 1
    std::uint32_t build = 0;  // the patch level: 0
};
KernelVersion GetKernelVersion();

// The platform id reported for this system: 0x8201, the number the minidump format uses for
// Linux (the other platform's ids are 0 to 2), so that reports and dumps agree.
inline constexpr std::uint32_t kLinuxPlatformId = 0x8201;

// PRETTY_NAME of /etc/os-release (else /usr/lib/os-release), without its quotes, e.g.
// "Debian GNU/Linux 12 (bookworm)"; empty when neither file names it. It stands for the
// service-pack text.
std::string DistributionName();
// The same, read from the given os-release file.
std::string DistributionNameFrom(const std::string& osReleasePath);

// The version of the system's web browser component. Linux has no system-wide browser
// component whose version applications could read, so this is always empty (and the
// browser version number 0).
std::string BrowserVersion();

// ---- Memory, disk and screen

struct MemoryFigures {
    std::uint64_t totalRamKiB = 0;   // /proc/meminfo MemTotal (sysinfo totalram)
    std::uint64_t freeRamKiB = 0;    // /proc/meminfo MemAvailable (sysinfo freeram without it)
    std::uint64_t totalSwapKiB = 0;  // /proc/meminfo SwapTotal (sysinfo totalswap)
    std::uint64_t freeSwapKiB = 0;   // /proc/meminfo SwapFree (sysinfo freeswap)
    // The process's address space: total is RLIMIT_AS when it is set, else the user address
    // space of this architecture (47 bits on x86-64, 128 TiB less one page); free is total
    // less the process's VmSize (/proc/self/status), 0 when VmSize exceeds it.
    std::uint64_t totalVirtualKiB = 0;
    std::uint64_t freeVirtualKiB = 0;
};
MemoryFigures GetMemoryFigures();

// Free bytes of the volume that holds path (statvfs f_bfree * f_frsize: all free blocks, not
// only those free to unprivileged users), in KiB; 0 when the volume cannot be read.
std::uint64_t FreeDiskSpaceKiB(const char* path);
// The folder whose volume stands for the system directory's.
inline constexpr char kSystemFolder[] = "/usr/bin";

struct ScreenFigures {
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
    std::uint32_t depth = 0;   // colour depth in bits (the root window's)
};
// The screen of the X server that DISPLAY names, asked through libxcb, which is loaded (dlopen)
// only then: the library needs no display library to load or to work. All three are 0 without
// DISPLAY, without libxcb or when the server cannot be reached.
ScreenFigures GetScreenFigures();

// ---- Processor

// cpuid leaf 0 vendor identification, e.g. "GenuineIntel", "AuthenticAMD"; empty when the
// processor has no cpuid instruction (never on x86-64) or is not an x86 processor.
std::string CpuVendorString();
// First letter of the vendor string; '-' when there is none.
char CpuVendorLetter();

struct ProcessorFigures {
    // The processor type number: 386 for family 3, 486 for family 4, 586 for family 5 and
    // above (the number the classic system information gives for every Pentium-class and
    // later x86 processor); 0 off x86.
    std::uint32_t type = 0;
    // The family (cpuid leaf 1: base family, plus the extended family when that is 15).
    std::uint16_t level = 0;
    // Model and stepping as (model << 8) | stepping (cpuid leaf 1, extended model included).
    std::uint16_t revision = 0;
    // 0 for 32-bit x86, 9 for x86-64 (the AMD64 architecture number), 0xFFFF otherwise.
    std::uint16_t architecture = 0;
    // sysconf(_SC_NPROCESSORS_ONLN), at least 1.
    std::uint32_t count = 0;
};
ProcessorFigures GetProcessorFigures();

inline constexpr std::uint16_t kArchitectureX86 = 0;
inline constexpr std::uint16_t kArchitectureAmd64 = 9;

// The processor's time-stamp counter (rdtsc); 0 off x86.
std::uint64_t ReadTimeStampCounter();

// A performance counter of 10 MHz made from CLOCK_MONOTONIC: the value is nanoseconds / 100.
inline constexpr std::uint64_t kPerformanceCounterFrequency = 10'000'000;
std::uint64_t ReadPerformanceCounter();

// ---- Calling thread's priority

// The calling thread's scheduling state (policy, real-time priority and nice value).
struct ThreadPriority {
    int policy = 0;
    int realtimePriority = 0;
    int nice = 0;
};
// The calling thread's current priority; empty when it cannot be read.
std::optional<ThreadPriority> GetThreadPriority();
// "Time-critical": the calling thread gets SCHED_FIFO at the highest real-time priority when
// that is permitted (root, CAP_SYS_NICE or RLIMIT_RTPRIO), else the lowest nice value it may
// take; silently nothing when neither is permitted.
void SetTimeCriticalPriority();
// Puts a priority read by GetThreadPriority back (silently nothing when refused).
void SetThreadPriority(const ThreadPriority& priority);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_SYSTEM_SYSTEM_INFO_H_
