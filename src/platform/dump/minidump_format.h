// The parts of the minidump file format that the dump writer produces: stream numbers, the
// AMD64 processor context and the fixed sizes of the records. Records are written field by
// field in little-endian order (see DumpFile), so no structure packing is relied on except for
// the processor context, whose natural layout is the file layout (checked below).
#ifndef NVSE_PLATFORM_DUMP_MINIDUMP_FORMAT_H_
#define NVSE_PLATFORM_DUMP_MINIDUMP_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace nvse::platform::minidump {

inline constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
inline constexpr std::uint32_t kVersion = 0xA793;

enum StreamType : std::uint32_t {
    kThreadListStream = 3,
    kModuleListStream = 4,
    kMemoryListStream = 5,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
    kMemory64ListStream = 9,
    kMiscInfoStream = 15,
    // The Linux streams that crash tools read (raw copies of the files named).
    kLinuxCpuInfo = 0x47670003,     // /proc/cpuinfo
    kLinuxProcStatus = 0x47670004,  // /proc/<pid>/status
    kLinuxLsbRelease = 0x47670005,  // /etc/lsb-release, else /etc/os-release
    kLinuxCmdLine = 0x47670006,     // /proc/<pid>/cmdline
    kLinuxEnviron = 0x47670007,     // /proc/<pid>/environ
    kLinuxAuxv = 0x47670008,        // /proc/<pid>/auxv
    kLinuxMaps = 0x47670009,        // /proc/<pid>/maps
};

inline constexpr std::uint32_t kHeaderSize = 32;
inline constexpr std::uint32_t kDirectoryEntrySize = 12;
inline constexpr std::uint32_t kThreadSize = 48;
inline constexpr std::uint32_t kModuleSize = 108;
inline constexpr std::uint32_t kMemoryDescriptorSize = 16;
inline constexpr std::uint32_t kMemory64DescriptorSize = 16;
inline constexpr std::uint32_t kExceptionStreamSize = 168;
inline constexpr std::uint32_t kSystemInfoSize = 56;
inline constexpr std::uint32_t kMiscInfoSize = 24;

inline constexpr std::uint16_t kArchitectureAmd64 = 9;
inline constexpr std::uint32_t kPlatformLinux = 0x8201;
inline constexpr std::uint32_t kCodeViewElfSignature = 0x4270454C;  // "BpEL"
inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr std::uint32_t kMiscInfoProcessId = 0x1;
inline constexpr std::uint32_t kMiscInfoProcessTimes = 0x2;

// Context flags: the AMD64 context with control, integer and floating-point registers.
inline constexpr std::uint32_t kContextAmd64 = 0x00100000;
inline constexpr std::uint32_t kContextAmd64Full = kContextAmd64 | 0x1 | 0x2 | 0x8;

struct ContextAmd64 {
    std::uint64_t homes[6];
    std::uint32_t contextFlags;
    std::uint32_t mxCsr;
    std::uint16_t cs, ds, es, fs, gs, ss;
    std::uint32_t eflags;
    std::uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    std::uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    std::uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    std::uint64_t rip;
    // The FXSAVE image: x87, MXCSR and XMM0-15.
    std::uint8_t floatSave[512];
    std::uint8_t vectorRegisters[26 * 16];
    std::uint64_t vectorControl;
    std::uint64_t debugControl;
    std::uint64_t lastBranchToRip, lastBranchFromRip;
    std::uint64_t lastExceptionToRip, lastExceptionFromRip;
};
static_assert(sizeof(ContextAmd64) == 1232);
static_assert(offsetof(ContextAmd64, contextFlags) == 48);
static_assert(offsetof(ContextAmd64, eflags) == 68);
static_assert(offsetof(ContextAmd64, rax) == 120);
static_assert(offsetof(ContextAmd64, rip) == 248);
static_assert(offsetof(ContextAmd64, floatSave) == 256);
static_assert(offsetof(ContextAmd64, vectorControl) == 1184);

}  // namespace nvse::platform::minidump

#endif  // NVSE_PLATFORM_DUMP_MINIDUMP_FORMAT_H_
