// The stream writers on their own, each writing into a scratch file that is read back byte by
// byte: strings, the header and directory, the exception stream and the module list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <string>
#include <vector>

#include "platform/dump/dump_file.h"
#include "platform/dump/exception_writer.h"
#include "platform/dump/module_list_writer.h"
#include "platform/dump/stream_directory.h"
#include "test_support.h"

namespace nvse::test {
namespace {

using platform::DumpFile;
using platform::StreamDirectory;

// A dump file being written, and its bytes once written.
class ScratchDump {
  public:
    // Members are built in declaration order: folder_, then fd_ opened inside it, then buffer_,
    // then file_ over that fd and buffer. Reordering the fields would hand DumpFile an unopened fd
    // or an empty buffer.
    ScratchDump()
        : fd_(open(folder_.Path("scratch.dmp").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)),
          buffer_(4096),
          file_(fd_, buffer_.data(), buffer_.size()) {}
    // The body closes the fd before the members are destroyed. folder_, declared first, is removed
    // last.
    ~ScratchDump() { close(fd_); }
    ScratchDump(const ScratchDump&) = delete;
    ScratchDump& operator=(const ScratchDump&) = delete;

    DumpFile& File() { return file_; }
    // Flush pushes DumpFile's buffered bytes to the file first. Otherwise the read-back could miss
    // the tail of what was written.
    std::string Bytes() {
        file_.Flush();
        std::ifstream in(folder_.Path("scratch.dmp"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    TempFolder folder_;
    int fd_;
    std::vector<char> buffer_;
    DumpFile file_;
};

// Copies sizeof(T) bytes at offset in host byte order. If the read would run past the end it
// returns a zero T instead. For example, 10 bytes with a uint32_t at offset 8 gives 0.
template <typename T>
T At(const std::string& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof value <= bytes.size()) {
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    }
    return value;
}

// A minidump string is a 4-byte byte length followed by UTF-16 units. The length is halved to
// count units, so 8 bytes means 4 units.
std::u16string StringAt(const std::string& bytes, std::uint32_t rva) {
    const std::uint32_t length = At<std::uint32_t>(bytes, rva);
    std::u16string text(length / 2, u'\0');
    std::memcpy(text.data(), bytes.data() + rva + 4, length);
    return text;
}

TEST(MinidumpString, Utf16FromUtf8AtAFourByteBoundary) {
    // Each invalid sequence becomes U+FFFD. "\xC0\x80" gives two, one per byte. The four-byte
    // emoji becomes two UTF-16 units.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"/usr/lib/libc.so.6", u"/usr/lib/libc.so.6"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
        {"a\xC3", u"a\uFFFD"},                // cut short
        {"\xE0\x80\x80", u"\uFFFD"},          // overlong
        {"\xC0\x80", u"\uFFFD\uFFFD"},        // never valid leads
        {"\xED\xA0\x80", u"\uFFFD"},          // a lone surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},      // past U+10FFFF
    };
    for (const auto& [utf8, expected] : cases) {
        ScratchDump dump;
        // One leading byte makes the writer pad, so the string must start at offset 4.
        dump.File().U8(7);
        const std::uint32_t rva = platform::WriteMinidumpString(&dump.File(), utf8);
        const std::string bytes = dump.Bytes();
        EXPECT_EQ(rva, 4u);
        EXPECT_EQ(StringAt(bytes, rva), expected) << utf8;
        // A zero UTF-16 unit must follow the text, outside the counted length.
        EXPECT_EQ(At<std::uint16_t>(bytes, rva + 4 + expected.size() * 2), 0) << utf8;
    }
}

TEST(StreamDirectory, HeaderListsAtMostSixteenStreams) {
    ScratchDump dump;
    StreamDirectory directory(&dump.File());
    directory.ReserveHeader();
    // Seventeen streams (100 to 116) are written between ReserveHeader and WriteHeader, but the
    // header keeps only the first sixteen.
    for (std::uint32_t type = 100; type < 117; ++type) {
        directory.Begin();
        dump.File().U8(static_cast<std::uint8_t>(type));
        directory.End(type);
    }
    directory.WriteHeader(0x42, 1234);
    const std::string bytes = dump.Bytes();
    // The header: the minidump signature at 0, stream count at 8, directory offset at 12,
    // timestamp at 20 and 64-bit flags at 24. The directory starts right after the 32-byte header.
    EXPECT_EQ(At<std::uint32_t>(bytes, 0), 0x504D444Du);
    EXPECT_EQ(At<std::uint32_t>(bytes, 8), 16u);
    EXPECT_EQ(At<std::uint32_t>(bytes, 12), 32u);
    EXPECT_EQ(At<std::uint32_t>(bytes, 20), 1234u);
    EXPECT_EQ(At<std::uint64_t>(bytes, 24), 0x42u);
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Each directory entry is 12 bytes: type, size, offset. Each stream here is one byte long
        // and starts on an 8-byte boundary.
        const std::size_t entry = 32 + i * 12;
        const std::uint32_t rva = At<std::uint32_t>(bytes, entry + 8);
        EXPECT_EQ(At<std::uint32_t>(bytes, entry), 100 + i);
        EXPECT_EQ(At<std::uint32_t>(bytes, entry + 4), 1u);
        EXPECT_EQ(rva % 8, 0u);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[rva]), 100 + i);
    }
}

// The first three fields are inputs and the written fields are what the stream must hold.
struct ExceptionCase {
    const char* name;
    std::uint32_t code;
    int signal;
    std::uint32_t parameterCount;
    std::uint32_t writtenCode;
    std::uint64_t writtenAddress;
    std::uint32_t writtenCount;
};

constexpr std::uint64_t kInstruction = 0x401234;
constexpr std::uint64_t kDataAddress = 0xdead0000;

class ExceptionStreamTest : public ::testing::TestWithParam<ExceptionCase> {};

TEST_P(ExceptionStreamTest, SignalAddressAndParameters) {
    const ExceptionCase& c = GetParam();
    platform::DumpException exception;
    exception.code = c.code;
    exception.signalNumber = c.signal;
    exception.signalCode = 2;
    exception.address = kInstruction;
    exception.parameterCount = c.parameterCount;
    for (std::uint64_t i = 0; i < 15; ++i) {
        // parameters[1] holds the data address and the rest hold i + 100. That makes it visible
        // which slot becomes the exception address.
        exception.parameters[i] = i == 1 ? kDataAddress : i + 100;
    }
    platform::minidump::ContextAmd64 context{};
    context.rip = kInstruction;
    ScratchDump dump;
    StreamDirectory directory(&dump.File());
    directory.ReserveHeader();
    platform::WriteExceptionStream(&dump.File(), &directory, exception, 4321, context);
    directory.WriteHeader(0, 0);
    const std::string bytes = dump.Bytes();
    // The single stream is type 6, 168 bytes long. It holds the thread id at 0, code at 8, flags
    // at 12, address at 24, count at 32, 15 parameters from 40, then the context size and offset
    // at 160 and 164.
    ASSERT_EQ(At<std::uint32_t>(bytes, 8), 1u);
    EXPECT_EQ(At<std::uint32_t>(bytes, 32), 6u);    // the exception stream
    EXPECT_EQ(At<std::uint32_t>(bytes, 36), 168u);  // its size
    const std::size_t stream = At<std::uint32_t>(bytes, 40);
    EXPECT_EQ(At<std::uint32_t>(bytes, stream), 4321u);
    EXPECT_EQ(At<std::uint32_t>(bytes, stream + 8), c.writtenCode);
    EXPECT_EQ(At<std::uint32_t>(bytes, stream + 12), 2u);
    EXPECT_EQ(At<std::uint64_t>(bytes, stream + 24), c.writtenAddress);
    EXPECT_EQ(At<std::uint32_t>(bytes, stream + 32), c.writtenCount);
    for (std::uint32_t i = 0; i < 15; ++i) {
        // Parameters past the written count must be zero even though the input holds values there.
        EXPECT_EQ(At<std::uint64_t>(bytes, stream + 40 + i * 8),
                  i < c.writtenCount ? exception.parameters[i] : 0u)
            << i;
    }
    EXPECT_EQ(At<std::uint32_t>(bytes, stream + 160), sizeof context);
    const std::uint32_t contextRva = At<std::uint32_t>(bytes, stream + 164);
    // The context must start on a 16-byte boundary.
    EXPECT_EQ(contextRva % 16, 0u);
    EXPECT_EQ(At<std::uint64_t>(bytes, contextRva + offsetof(decltype(context), rip)),
              kInstruction);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExceptionStreamTest,
    ::testing::Values(
        ExceptionCase{"SegvGivesTheDataAddress", 0xC0000005, SIGSEGV, 2, SIGSEGV, kDataAddress, 2},
        ExceptionCase{"SignalFromTheCode", 0xC0000005, 0, 2, SIGSEGV, kDataAddress, 2},
        ExceptionCase{"BusGivesTheDataAddress", 0xC0000006, 0, 3, SIGBUS, kDataAddress, 3},
        ExceptionCase{"SegvWithoutDataAddress", 0xC0000005, SIGSEGV, 1, SIGSEGV, kInstruction, 1},
        ExceptionCase{"IllegalInstruction", 0xC000001D, 0, 2, SIGILL, kInstruction, 2},
        ExceptionCase{"UnknownCodeWrittenAsIs", 0xE0434352, 0, 0, 0xE0434352, kInstruction, 0},
        ExceptionCase{"AtMostFifteenParameters", 0xC0000409, 0, 40, SIGABRT, kInstruction, 15}),
    [](const ::testing::TestParamInfo<ExceptionCase>& info) { return info.param.name; });

TEST(ModuleListStream, NamesCodeViewAndVersion) {
    std::vector<platform::LoadedModule> modules(2);
    modules[0].path = "/opt/app/bin/app";
    modules[0].base = 0x400000;
    // A 2^33 size does not fit the 32-bit field, so it is written as 0xFFFFFFFF.
    modules[0].size = std::uint64_t{1} << 33;  // more than the record holds
    modules[0].buildId = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    modules[0].fileTime = 1700000000;
    modules[1].path = "/usr/lib/libz.so.1.2.13";
    modules[1].base = 0x7f0000000000;
    modules[1].size = 0x20000;
    modules[1].version = {1, 2, 13, 0};
    // With filterPaths, only the file name of each path is written.
    for (const bool filterPaths : {false, true}) {
        ScratchDump dump;
        StreamDirectory directory(&dump.File());
        directory.ReserveHeader();
        platform::WriteModuleListStream(&dump.File(), &directory, modules, filterPaths,
                                        std::pmr::new_delete_resource());
        directory.WriteHeader(0, 0);
        const std::string bytes = dump.Bytes();
        ASSERT_EQ(At<std::uint32_t>(bytes, 32), 4u);  // the module list
        const std::size_t stream = At<std::uint32_t>(bytes, 40);
        ASSERT_EQ(At<std::uint32_t>(bytes, stream), 2u);
        const std::size_t first = stream + 4;
        // Module records are 108 bytes each and follow the 4-byte count.
        const std::size_t second = first + 108;
        EXPECT_EQ(At<std::uint64_t>(bytes, first), 0x400000u);
        EXPECT_EQ(At<std::uint32_t>(bytes, first + 8), 0xFFFFFFFFu);
        // The checksum is the first four build-ID bytes, little-endian.
        EXPECT_EQ(At<std::uint32_t>(bytes, first + 12), 0xDDCCBBAAu);  // the checksum
        EXPECT_EQ(At<std::uint32_t>(bytes, first + 16), 1700000000u);
        EXPECT_EQ(StringAt(bytes, At<std::uint32_t>(bytes, first + 20)),
                  filterPaths ? u"app" : u"/opt/app/bin/app");
        // An all-zero version writes no fixed-version block, so its signature field stays 0.
        EXPECT_EQ(At<std::uint32_t>(bytes, first + 24), 0u);  // no version block
        const std::uint32_t codeViewSize = At<std::uint32_t>(bytes, first + 76);
        const std::uint32_t codeViewRva = At<std::uint32_t>(bytes, first + 80);
        // The size is the 4-byte signature plus the 5 build-ID bytes.
        ASSERT_EQ(codeViewSize, 9u);
        EXPECT_EQ(bytes.substr(codeViewRva, 9), std::string("LEpB\xAA\xBB\xCC\xDD\xEE"));

        EXPECT_EQ(StringAt(bytes, At<std::uint32_t>(bytes, second + 20)),
                  filterPaths ? u"libz.so.1.2.13" : u"/usr/lib/libz.so.1.2.13");
        EXPECT_EQ(At<std::uint32_t>(bytes, second + 24), 0xFEEF04BDu);
        EXPECT_EQ(At<std::uint32_t>(bytes, second + 32), 0x00010002u);  // 1.2
        EXPECT_EQ(At<std::uint32_t>(bytes, second + 36), 0x000D0000u);  // 13.0
        // An empty build ID writes no CodeView record: both its size and offset are 0.
        EXPECT_EQ(At<std::uint32_t>(bytes, second + 76), 0u);           // no CodeView record
        EXPECT_EQ(At<std::uint32_t>(bytes, second + 80), 0u);
    }
}

}  // namespace
}  // namespace nvse::test
