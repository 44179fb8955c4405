// The frame of a minidump file: the header and the stream directory, reserved first and
// filled in last, and the records that several streams share (strings, processor contexts).
#ifndef NVSE_PLATFORM_DUMP_STREAM_DIRECTORY_H_
#define NVSE_PLATFORM_DUMP_STREAM_DIRECTORY_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dump/dump_file.h"
#include "platform/dump/minidump_format.h"

namespace nvse::platform {

class StreamDirectory {
  public:
    static constexpr std::size_t kMaxStreams = 16;

    explicit StreamDirectory(DumpFile* file) : file_(file) {}
    StreamDirectory(const StreamDirectory&) = delete;
    StreamDirectory& operator=(const StreamDirectory&) = delete;

    // Writes zeros where the header and the directory will go (at the file's start).
    void ReserveHeader();
    // A stream starts at the next 8-byte boundary and ends where the file is when End is
    // called. Streams past the 17th or past the first 4 GiB are not listed.
    void Begin();
    void End(std::uint32_t type);
    std::size_t Count() const { return count_; }
    // Flushes the file and writes the header and the directory (flags: the dump type).
    void WriteHeader(std::uint32_t flags, std::uint32_t timeStamp);

  private:
    struct Entry {
        std::uint32_t type;
        std::uint32_t size;
        std::uint32_t rva;
    };

    DumpFile* file_;
    Entry entries_[kMaxStreams] = {};
    std::size_t count_ = 0;
    std::uint64_t streamStart_ = 0;
};

// Writes a string record (byte length, UTF-16 text from utf8, a terminating zero) at the next
// 4-byte boundary and returns where it starts. Malformed UTF-8 becomes U+FFFD.
std::uint32_t WriteMinidumpString(DumpFile* file, std::string_view utf8);

// Writes a processor context at the next 16-byte boundary and returns where it starts.
std::uint32_t WriteContext(DumpFile* file, const minidump::ContextAmd64& context);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_STREAM_DIRECTORY_H_
