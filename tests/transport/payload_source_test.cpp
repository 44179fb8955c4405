// How the clients take the payload archive from its file (read piece by piece, or mapped), and
// the time-out setting they share.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/mapped_file.h"
#include "platform/files/read_only_file.h"
#include "support/settings_test_support.h"
#include "transport/network_limits.h"

namespace nvse::test {
namespace {

using nvse::testing::ScopedEnv;
using nvse::testing::TempFolder;
using nvse::testing::WriteFile;

// Builds test content in which byte i is (i * 131 + i / 4096) & 0xFF, so the bytes change along
// the file and successive 4096-byte blocks differ: byte 0 is 0 and byte 4096 is 1. The tests write
// it into a TempFolder with WriteFile, read it back through ReadOnlyFile in 4096-byte pieces or
// through MappedFile, and check NetworkTimeoutMs against NVSE_NETWORK_TIMEOUT_MS values set with
// ScopedEnv.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    }
    return bytes;
}

TEST(ReadOnlyFileTest, ReadsInPiecesAndRewinds) {
    const TempFolder tree;
    const std::string content = Pattern(10000);
    WriteFile(tree.Path("archive.zip"), content);
    platform::ReadOnlyFile file;
    ASSERT_TRUE(file.Open(tree.Path("archive.zip")));
    EXPECT_EQ(file.Size(), content.size());
    // Two passes: after Rewind, the second pass must read the same bytes from the start.
    for (int pass = 0; pass < 2; ++pass) {
        std::string read;
        char piece[4096];
        // The loop stops at the first count that is not positive, whether at end of file or on
        // failure.
        for (std::int64_t n = file.Read(piece, sizeof piece); n > 0;
             n = file.Read(piece, sizeof piece)) {
            read.append(piece, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(read, content);
        ASSERT_TRUE(file.Rewind());
    }
}

// Opening a FIFO for reading would wait for a writer under POSIX, so the test would hang if either
// Open or Map opened it before refusing it.
TEST(ReadOnlyFileTest, RefusesLinksFoldersAndFifosWithoutBlocking) {
    const TempFolder tree;
    WriteFile(tree.Path("real.zip"), "zip");
    std::filesystem::create_symlink(tree.Path("real.zip"), tree.Path("link.zip"));
    tree.Folder("folder.zip");
    ASSERT_EQ(mkfifo(tree.Path("fifo.zip").c_str(), 0600), 0);
    for (const char* name : {"link.zip", "folder.zip", "fifo.zip", "missing.zip"}) {
        platform::ReadOnlyFile file;
        std::string why;
        EXPECT_FALSE(file.Open(tree.Path(name), &why)) << name;
        EXPECT_FALSE(why.empty()) << name;
        platform::MappedFile mapped;
        // A length of 1 fits the 3-byte real.zip, so the refusal comes from the kind of path and
        // not from its size.
        EXPECT_FALSE(mapped.Map(tree.Path(name), 1, &why)) << name;
    }
}

TEST(MappedFileTest, MapsTheGivenLengthAndRefusesAShorterFile) {
    const TempFolder tree;
    const std::string content = Pattern(5000);
    WriteFile(tree.Path("archive.zip"), content);
    platform::MappedFile mapped;
    ASSERT_TRUE(mapped.Map(tree.Path("archive.zip"), 4000));
    EXPECT_EQ(std::string(static_cast<const char*>(mapped.data()), mapped.size()),
              content.substr(0, 4000));
    std::string why;
    // 5001 is one byte past the end of the 5000-byte file.
    EXPECT_FALSE(mapped.Map(tree.Path("archive.zip"), 5001, &why));
    EXPECT_NE(why.find("shorter"), std::string::npos) << why;
    // A zero length is accepted and maps nothing.
    ASSERT_TRUE(mapped.Map(tree.Path("archive.zip"), 0));
    EXPECT_EQ(mapped.size(), 0u);
}

TEST(MappedFileTest, PagesGivenBackAreStillReadFromTheFile) {
    const TempFolder tree;
    const std::string content = Pattern(1 << 20);
    WriteFile(tree.Path("archive.zip"), content);
    platform::MappedFile mapped;
    ASSERT_TRUE(mapped.Map(tree.Path("archive.zip"), content.size()));
    const auto* bytes = static_cast<const char*>(mapped.data());
    EXPECT_EQ(std::string(bytes, content.size()), content);
    // The offsets rise, step back (299999 after 300000) and pass the 1 MiB end at 2000000;
    // afterwards the mapping must still read back the whole content.
    for (const std::uint64_t offset : {0ull, 100ull, 300000ull, 299999ull, 2000000ull}) {
        mapped.DropPagesBefore(offset);
    }
    EXPECT_EQ(std::string(bytes, content.size()), content);
}

TEST(NetworkTimeoutTest, SettingFromTheEnvironmentWithinItsRange) {
    // Only a plain decimal from 1 to 3600000 is taken; unset, zero, negative, over the limit, with
    // a unit, empty or with a leading space, the value falls back to 30000.
    const std::vector<std::pair<std::optional<std::string>, int>> cases = {
        {std::nullopt, 30000}, {"1500", 1500},  {"1", 1},           {"3600000", 3600000},
        {"0", 30000},          {"-5", 30000},   {"3600001", 30000}, {"15s", 30000},
        {"", 30000},           {" 100", 30000},
    };
    for (const auto& [value, expected] : cases) {
        const ScopedEnv env("NVSE_NETWORK_TIMEOUT_MS", value);
        EXPECT_EQ(NetworkTimeoutMs(), expected) << value.value_or("(unset)");
    }
}

}  // namespace
}  // namespace nvse::test
