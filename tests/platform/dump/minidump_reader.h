// A small reader of minidump files for the tests: it checks the structure while it reads
// (every location inside the file) and gives the streams as plain values.
#ifndef NVSE_TESTS_PLATFORM_DUMP_MINIDUMP_READER_H_
#define NVSE_TESTS_PLATFORM_DUMP_MINIDUMP_READER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nvse::test {

struct DumpMemoryRange {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t fileOffset = 0;
};

struct DumpThread {
    std::uint32_t tid = 0;
    std::uint64_t threadPointer = 0;
    DumpMemoryRange stack;
    std::uint32_t contextFlags = 0;
    std::uint64_t rip = 0;
    std::uint64_t rsp = 0;
};

struct DumpModule {
    std::uint64_t base = 0;
    std::uint32_t size = 0;
    std::uint32_t checksum = 0;
    std::uint32_t timeStamp = 0;
    std::string name;
    std::uint32_t versionSignature = 0;
    std::uint32_t fileVersionHigh = 0;
    std::uint32_t fileVersionLow = 0;
    std::vector<std::uint8_t> codeView;  // the whole CodeView record; empty when none
};

struct DumpExceptionRecord {
    std::uint32_t tid = 0;
    std::uint32_t code = 0;
    std::uint32_t flags = 0;
    std::uint64_t address = 0;
    std::uint32_t parameterCount = 0;
    std::uint64_t parameters[15] = {};
    std::uint64_t rip = 0;
};

struct DumpSystem {
    std::uint16_t architecture = 0;
    std::uint8_t processorCount = 0;
    std::uint32_t platform = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::string csdVersion;
};

class MinidumpReader {
  public:
    // Reads and checks the file; false with the first problem in Error().
    bool Load(const std::string& path);
    const std::string& Error() const { return error_; }

    std::uint32_t Flags() const { return flags_; }
    bool HasStream(std::uint32_t type) const { return streams_.count(type) != 0; }
    // The raw bytes of a stream (the Linux text streams).
    std::string StreamBytes(std::uint32_t type) const;
    const std::vector<DumpThread>& Threads() const { return threads_; }
    const std::vector<DumpModule>& Modules() const { return modules_; }
    const std::vector<DumpMemoryRange>& MemoryList() const { return memory_; }
    const std::vector<DumpMemoryRange>& Memory64List() const { return memory64_; }
    const std::optional<DumpExceptionRecord>& Exception() const { return exception_; }
    const DumpSystem& System() const { return system_; }
    const std::string& Bytes() const { return bytes_; }

    // size bytes of the process's memory at address, from either memory list; empty when the
    // dump does not hold all of them.
    std::optional<std::string> ReadMemory(std::uint64_t address, std::uint64_t size) const;

  private:
    bool Fail(const std::string& why);
    bool Has(std::uint64_t offset, std::uint64_t size) const;
    template <typename T>
    T Get(std::uint64_t offset) const;
    bool ReadString(std::uint32_t rva, std::string* text);
    bool ReadThreads(std::uint64_t offset, std::uint32_t size);
    bool ReadModules(std::uint64_t offset, std::uint32_t size);
    bool ReadMemoryList(std::uint64_t offset, std::uint32_t size);
    bool ReadMemory64List(std::uint64_t offset, std::uint32_t size);
    bool ReadException(std::uint64_t offset, std::uint32_t size);
    bool ReadSystem(std::uint64_t offset, std::uint32_t size);

    std::string bytes_;
    std::string error_;
    std::uint32_t flags_ = 0;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> streams_;  // rva, size
    std::vector<DumpThread> threads_;
    std::vector<DumpModule> modules_;
    std::vector<DumpMemoryRange> memory_;
    std::vector<DumpMemoryRange> memory64_;
    std::optional<DumpExceptionRecord> exception_;
    DumpSystem system_;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_PLATFORM_DUMP_MINIDUMP_READER_H_
