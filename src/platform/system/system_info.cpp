/*
 * Collects the figures that system_info.h declares straight from the kernel: uname, sysinfo,
 * statvfs, sysconf, getrlimit and clock_gettime calls, cpuid on x86, and small /proc and
 * os-release texts that SmallFileText reads whole and the line scanners pick apart. No function
 * keeps state between calls. A failing source mostly leaves a default zero or an empty string;
 * only GetThreadPriority reports failure, as an empty optional. Memory figures are layered:
 * sysinfo fills them first and /proc/meminfo overrides each field it has. The priority functions
 * act only on the calling thread, through its kernel thread id, so a value from GetThreadPriority
 * can be handed back to SetThreadPriority after SetTimeCriticalPriority.
 */
#include "platform/system/system_info.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace nvse::platform {
namespace {

// The x86-64 user address space: 2^47 bytes less the guard page at its top.
constexpr std::uint64_t kUserAddressSpaceBytes = (std::uint64_t{1} << 47) - 4096;

// Reads the leading decimal number of text and moves text past it and one separator.
std::uint32_t TakeNumber(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t used = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[used] - '0');
        // Saturates instead of wrapping: too many digits yield UINT32_MAX. Because value is capped
        // at each step, the 64-bit product never overflows.
        value = value > UINT32_MAX ? UINT32_MAX : value;
        ++used;
    }
    // Only a '.' lets the next call continue; any other stop empties text, so later calls return
    // 0. With "6.1.0-18-amd64" the calls give 6, 1 and 0, and the "-18-amd64" tail is dropped.
    if (used == 0 || used == text.size() || text[used] != '.') {
        text = {};
    } else {
        text.remove_prefix(used + 1);
    }
    return static_cast<std::uint32_t>(value);
}

// A small text file's content (empty when it cannot be read). Plain reads into one buffer: a
// file stream would set up its locale machinery for a few hundred bytes.
std::string SmallFileText(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        // A read interrupted by a signal is retried. End of file ends the loop normally; any other
        // error also ends it and keeps the bytes read so far.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

// A "Key: <number> kB" line of a /proc status-style text, in KiB.
std::optional<std::uint64_t> ProcKiBField(std::string_view text, std::string_view key) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        // The key must be followed at once by ':', so "MemTotal" does not match a longer key that
        // merely starts with it.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == ':') {
            // strtoull skips the blanks after the colon and stops at " kB", so "MemTotal:
            // 16318252 kB" gives 16318252. A value with no digits gives 0, not nullopt.
            return std::strtoull(std::string(line.substr(key.size() + 1)).c_str(), nullptr, 10);
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::string Unquote(std::string value) {
    // Quotes are stripped only when both ends carry the same quote character; a lone or mismatched
    // quote stays in the text.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // os-release allows backslash escapes of ", $, ` and \ inside double quotes.
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Every backslash that has a character after it is dropped and that character kept, so
        // "A\"B" becomes A"B. A trailing backslash stays.
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        plain += value[i];
    }
    return plain;
}

std::uint64_t AddressSpaceBytes() {
    struct rlimit limit;
    // The soft limit is used only when it is finite and below the architectural space. An
    // RLIMIT_AS above it still reports 140737488351232 bytes.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < kUserAddressSpaceBytes) {
        return limit.rlim_cur;
    }
    return kUserAddressSpaceBytes;
}

pid_t CallingThreadId() {
    // This is the kernel thread id, not the process id: the scheduling and nice calls below, given
    // this id, act on the calling thread alone.
    return static_cast<pid_t>(syscall(SYS_gettid));
}

}  // namespace

KernelVersion GetKernelVersion() {
    KernelVersion version;
    struct utsname names;
    // If uname fails, all three numbers stay 0.
    if (uname(&names) != 0) {
        return version;
    }
    std::string_view release = names.release;
    version.major = TakeNumber(release);
    version.minor = TakeNumber(release);
    version.build = TakeNumber(release);
    return version;
}

std::string DistributionNameFrom(const std::string& osReleasePath) {
    const std::string text = SmallFileText(osReleasePath.c_str());
    constexpr std::string_view kKey = "PRETTY_NAME=";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = std::string_view(text).substr(at, end - at);
        // The first PRETTY_NAME= line wins. If its value is empty, the result is empty and
        // DistributionName tries the second file.
        if (line.substr(0, kKey.size()) == kKey) {
            return Unquote(std::string(line.substr(kKey.size())));
        }
        at = end + 1;
    }
    return {};
}

std::string DistributionName() {
    std::string name = DistributionNameFrom("/etc/os-release");
    // An empty result from the first file, whether it is missing, unreadable or has no name, falls
    // back to /usr/lib/os-release.
    return name.empty() ? DistributionNameFrom("/usr/lib/os-release") : name;
}

std::string BrowserVersion() {
    return {};
}

MemoryFigures GetMemoryFigures() {
    MemoryFigures figures;
    struct sysinfo info;
    if (sysinfo(&info) == 0) {
        // mem_unit scales sysinfo's counts to bytes, and 0 is taken as 1. A totalram of 8589934592
        // with unit 1 gives 8388608 KiB.
        const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
        figures.totalRamKiB = info.totalram * unit / 1024;
        figures.freeRamKiB = info.freeram * unit / 1024;
        figures.totalSwapKiB = info.totalswap * unit / 1024;
        figures.freeSwapKiB = info.freeswap * unit / 1024;
    }
    // An unreadable /proc/meminfo yields empty text, so every lookup comes back empty and the
    // sysinfo figures stay.
    const std::string memory = SmallFileText("/proc/meminfo");
    figures.totalRamKiB = ProcKiBField(memory, "MemTotal").value_or(figures.totalRamKiB);
    figures.freeRamKiB = ProcKiBField(memory, "MemAvailable").value_or(figures.freeRamKiB);
    figures.totalSwapKiB = ProcKiBField(memory, "SwapTotal").value_or(figures.totalSwapKiB);
    figures.freeSwapKiB = ProcKiBField(memory, "SwapFree").value_or(figures.freeSwapKiB);

    figures.totalVirtualKiB = AddressSpaceBytes() / 1024;
    // Without a VmSize line the used size counts as 0, and all of the address space is reported
    // free.
    const std::uint64_t usedKiB =
        ProcKiBField(SmallFileText("/proc/self/status"), "VmSize").value_or(0);
    // Clamped at 0 so the unsigned subtraction cannot wrap when VmSize exceeds a small RLIMIT_AS.
    figures.freeVirtualKiB =
        usedKiB < figures.totalVirtualKiB ? figures.totalVirtualKiB - usedKiB : 0;
    return figures;
}

std::uint64_t FreeDiskSpaceKiB(const char* path) {
    struct statvfs volume;
    // A null path and a statvfs failure both give 0, so 0 does not tell an empty volume from an
    // error.
    if (path == nullptr || statvfs(path, &volume) != 0) {
        return 0;
    }
    // f_frsize is the unit of f_bfree, and f_bsize serves when it is 0. For example, 1000 free
    // blocks of 4096 bytes give 4000 KiB.
    const std::uint64_t blockSize = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    return static_cast<std::uint64_t>(volume.f_bfree) * blockSize / 1024;
}

std::string CpuVendorString() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when the leaf lies beyond the processor's highest leaf or cpuid is
    // unavailable.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return {};
    }
    char vendor[12];
    // Leaf 0 returns the twelve vendor characters in ebx, edx, ecx, in that order. The buffer has
    // no NUL, so its length is passed explicitly.
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    return std::string(vendor, sizeof vendor);
#else
    return {};
#endif
}

char CpuVendorLetter() {
    const std::string vendor = CpuVendorString();
    return vendor.empty() ? '-' : vendor[0];
}

ProcessorFigures GetProcessorFigures() {
    ProcessorFigures figures;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; both that and 0 become 1.
    figures.count = online > 0 ? static_cast<std::uint32_t>(online) : 1;
#if defined(__x86_64__) || defined(__i386__)
#if defined(__x86_64__)
    figures.architecture = kArchitectureAmd64;
#else
    figures.architecture = kArchitectureX86;
#endif
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        const unsigned baseFamily = (eax >> 8) & 0xF;
        // Example: eax 0x000906EA has stepping 0xA, model 0xE, base family 6 and extended model 9.
        // The extended model is added only for base family 6 or 15, so level is 6, model 0x9E and
        // revision 0x9E0A.
        const unsigned family = baseFamily == 0xF ? baseFamily + ((eax >> 20) & 0xFF) : baseFamily;
        unsigned model = (eax >> 4) & 0xF;
        if (baseFamily == 0x6 || baseFamily == 0xF) {
            model |= ((eax >> 16) & 0xF) << 4;
        }
        figures.level = static_cast<std::uint16_t>(family);
        figures.revision = static_cast<std::uint16_t>((model << 8) | (eax & 0xF));
        figures.type = family <= 3 ? 386 : family == 4 ? 486 : 586;
    }
#else
    figures.architecture = 0xFFFF;
#endif
    return figures;
}

std::uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

std::uint64_t ReadPerformanceCounter() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds times 10^7 plus nanoseconds / 100: 2 s and 500 ns give 20000005 ticks.
    return static_cast<std::uint64_t>(now.tv_sec) * 10'000'000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

std::optional<ThreadPriority> GetThreadPriority() {
    const pid_t thread = CallingThreadId();
    ThreadPriority priority;
    priority.policy = sched_getscheduler(thread);
    struct sched_param parameters;
    if (priority.policy < 0 || sched_getparam(thread, &parameters) != 0) {
        return std::nullopt;
    }
    priority.realtimePriority = parameters.sched_priority;
    // errno is cleared first because -1 is a valid nice value; only a set errno marks failure.
    errno = 0;
    priority.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (priority.nice == -1 && errno != 0) {
        return std::nullopt;
    }
    return priority;
}

void SetTimeCriticalPriority() {
    const pid_t thread = CallingThreadId();
    struct sched_param parameters;
    parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
    // This succeeds only with the privilege for real-time scheduling; otherwise the function falls
    // through to nice values.
    if (sched_setscheduler(thread, SCHED_FIFO, &parameters) == 0) {
        return;
    }
    // Not permitted: the best nice value this process may take (RLIMIT_NICE allows
    // 20 - limit), or nothing at all.
    struct rlimit limit;
    int lowest = -20;
    // The lowest nice value is tried first; only when that is refused is the RLIMIT_NICE ceiling
    // worked out.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), lowest) == 0) {
        return;
    }
    // A limit outside 1 to 40 gives no usable ceiling, so nothing changes.
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur < 1 || limit.rlim_cur > 40) {
        return;
    }
    // An RLIMIT_NICE of 25 allows nice 20 - 25 = -5.
    lowest = 20 - static_cast<int>(limit.rlim_cur);
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    // The nice value is only lowered, never raised: a thread already at or below the ceiling is
    // left alone, and a failed getpriority leaves errno set, so nothing changes.
    if (errno == 0 && lowest < current) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(thread), lowest);
    }
}

void SetThreadPriority(const ThreadPriority& priority) {
    const pid_t thread = CallingThreadId();
    struct sched_param parameters;
    parameters.sched_priority = priority.realtimePriority;
    // Both results are ignored, so a refused policy change still lets the nice value be applied.
    sched_setscheduler(thread, priority.policy, &parameters);
    setpriority(PRIO_PROCESS, static_cast<id_t>(thread), priority.nice);
}

}  // namespace nvse::platform
