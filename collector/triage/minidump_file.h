// Reads the parts of a minidump that a stack walk needs: modules with their build IDs, threads
// with their register contexts and stacks, the exception, and the memory ranges. Every location
// is checked against the file: a damaged or hostile dump gives a reason, never a bad read.
#ifndef NVSE_COLLECTOR_TRIAGE_MINIDUMP_FILE_H_
#define NVSE_COLLECTOR_TRIAGE_MINIDUMP_FILE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nvse::triage {

// The integer registers of an x86-64 thread, in DWARF register order (0 rax, 1 rdx, 2 rcx,
// 3 rbx, 4 rsi, 5 rdi, 6 rbp, 7 rsp, 8-15 r8-r15, 16 rip).
inline constexpr int kRegisterCount = 17;
inline constexpr int kRbp = 6;
inline constexpr int kRsp = 7;
inline constexpr int kRip = 16;
using Registers = std::array<std::uint64_t, kRegisterCount>;

struct DumpModule {
    std::string path;
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    std::string buildId;  // lowercase hex; empty when the dump names none
};

struct DumpThread {
    std::uint32_t tid = 0;
    Registers registers{};
};

struct DumpException {
    std::uint32_t tid = 0;
    std::uint32_t code = 0;   // the signal number
    std::uint32_t flags = 0;  // the signal's code
    std::uint64_t address = 0;
    Registers registers{};  // the thread at the fault
};

class MinidumpFile {
  public:
    // Takes the file's bytes; false with a reason when it is not a usable dump.
    bool Parse(std::string bytes, std::string& reason);
    bool Load(const std::string& path, std::string& reason);

    const std::vector<DumpModule>& modules() const { return modules_; }
    const std::vector<DumpThread>& threads() const { return threads_; }
    const std::optional<DumpException>& exception() const { return exception_; }

    // Reads size bytes of the process's memory at address; false when the dump lacks any.
    bool ReadMemory(std::uint64_t address, void* out, std::size_t size) const;
    // The module that holds address, or null.
    const DumpModule* ModuleAt(std::uint64_t address) const;

  private:
    struct Range {
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        std::uint64_t fileOffset = 0;
    };

    bool Has(std::uint64_t offset, std::uint64_t size) const;
    template <typename T>
    T Get(std::uint64_t offset) const;
    bool ReadRegisters(std::uint32_t rva, std::uint32_t size, Registers& registers) const;
    std::optional<std::string> ReadName(std::uint32_t rva) const;
    std::string ReadBuildId(std::uint32_t rva, std::uint32_t size) const;
    bool ReadThreads(std::uint32_t rva, std::uint32_t size);
    bool ReadModules(std::uint32_t rva, std::uint32_t size);
    bool ReadMemoryList(std::uint32_t rva, std::uint32_t size);
    bool ReadMemory64List(std::uint32_t rva, std::uint32_t size);
    bool ReadException(std::uint32_t rva, std::uint32_t size);
    bool ReadStream(std::uint32_t type, std::uint32_t rva, std::uint32_t size);

    std::string bytes_;
    std::string problem_;
    std::vector<DumpModule> modules_;
    std::vector<DumpThread> threads_;
    std::optional<DumpException> exception_;
    std::vector<Range> memory_;  // sorted by start
};

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_MINIDUMP_FILE_H_
