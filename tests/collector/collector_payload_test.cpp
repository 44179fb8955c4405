// Payload archives posted for a report: stored when they belong to a known report and are sound
// zip archives, refused otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "collector_fixture.h"

namespace nvse::test {
namespace {

class CollectorPayloadTest : public CollectorTest {
  protected:
    // Three entries; the 200000 copies of 'M' compress to far less than that, so the posted
    // archive is much smaller than its unpacked contents.
    std::string Archive() {
        return ZipArchive(std::filesystem::path(folder_.Path()),
                          {{"Report.xml", "<Report/>"},
                           {"MemDump.dmp", std::string(200000, 'M')},
                           {"ReportHeader.xml", ReportXml()}});
    }
    // Lists every file in the payloads folder, partial or temporary ones included, which is how
    // the tests see leftovers; directory_iterator throws when the folder is missing, so the tests
    // rely on it existing after Start.
    std::vector<std::filesystem::path> PayloadFiles() {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(DataPath() / "payloads")) {
            files.push_back(entry.path());
        }
        return files;
    }
};

// The stored copy must be byte for byte the posted archive, named after the report id, readable
// and writable by its owner only (0600), and the report's JSON must show its size.
TEST_F(CollectorPayloadTest, StoresThePayloadOfAKnownReport) {
    Start();
    const auto id = PostReport();
    ASSERT_GT(id, 0);
    const std::string archive = Archive();
    const auto result = Post(PayloadUrl(id), kFatalErrorType, archive);
    ASSERT_EQ(result.curlCode, 0);
    ASSERT_EQ(result.status, 200) << result.body;
    EXPECT_EQ(ElementText(result.body, "ReportID"), std::to_string(id));
    EXPECT_EQ(ElementText(result.body, "PayloadSize"), std::to_string(archive.size()));

    const auto stored = DataPath() / "payloads" / (std::to_string(id) + ".zip");
    EXPECT_EQ(ReadWholeFile(stored), archive);
    struct stat info {};
    ASSERT_EQ(stat(stored.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(PayloadFiles().size(), 1u);

    const auto shown = Get(collector().Origin() + "/reports/" + std::to_string(id));
    EXPECT_NE(shown.body.find("\"payload_size\": " + std::to_string(archive.size())),
              std::string::npos)
        << shown.body;
}

// Bytes that do not compress, so that a damaged byte lands inside an entry's data.
std::string Noise(std::size_t size) {
    // A linear congruential generator with a fixed seed, so every run builds the same bytes; it
    // keeps the top 8 bits of the state, because the low bits of such a generator repeat with
    // short periods.
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// XOR with 0x55 flips four bits, so the byte always changes.
std::string Corrupted(std::string archive, std::size_t offset) {
    archive[offset] = static_cast<char>(archive[offset] ^ 0x55);
    return archive;
}

struct RefusedPayload {
    const char* name;
    std::string query;  // after the collection URL; "@" stands for the known report's ID
    std::string contentType;
    int body;  // 0: sound archive, 1: plain text, 2: cut short, 3: damaged entry data,
               // 4: no entries, 5: over the size limit
    long status;
};

// Names the case in test output.
void PrintTo(const RefusedPayload& c, std::ostream* out) {
    *out << c.name;
}

class CollectorRefusedPayloadTest : public CollectorPayloadTest,
                                    public ::testing::WithParamInterface<RefusedPayload> {};

TEST_P(CollectorRefusedPayloadTest, IsRefusedAndNothingIsKept) {
    const auto& c = GetParam();
    // The 100000-byte payload limit makes the body of case 5, 4 + 100001 = 100005 bytes, one byte
    // too many at least five times over.
    Start({"--max-payload-bytes", "100000"});
    const auto id = PostReport();
    ASSERT_GT(id, 0);
    // One entry of 5000 noise bytes: offset 60 is past the 30-byte fixed local header and the
    // 10-byte name "Report.xml", so Corrupted hits stored data, while dropping the last 30 bytes
    // cuts off the end of the archive; case 4 is 22 bytes in all.
    const std::string sound =
        ZipArchive(std::filesystem::path(folder_.Path()), {{"Report.xml", Noise(5000)}});
    const std::vector<std::string> bodies{
        sound,
        "just text, not an archive",
        sound.substr(0, sound.size() - 30),
        Corrupted(sound, 60),
        std::string("PK\x05\x06", 4) + std::string(18, '\0'),
        std::string("PK\x03\x04", 4) + std::string(100001, 'z'),
    };
    // Every '@' becomes the report id, so "IdTwice" sends reportid twice with the same valid value
    // and must still be refused.
    std::string query = c.query;
    for (auto at = query.find('@'); at != std::string::npos; at = query.find('@')) {
        query.replace(at, 1, std::to_string(id));
    }
    const auto result = Post(collector().url() + query, c.contentType, bodies[c.body]);
    ASSERT_EQ(result.curlCode, 0);
    EXPECT_EQ(result.status, c.status) << result.body;
    // Not even a partial file may remain after a refusal, and the report must still show no
    // payload.
    EXPECT_TRUE(PayloadFiles().empty()) << "no payload or partial file is left";
    const auto shown = Get(collector().Origin() + "/reports/" + std::to_string(id));
    EXPECT_NE(shown.body.find("\"payload_size\": null"), std::string::npos);
}

// Only UnknownReport gets 404, a well-formed id naming no report; zero, negative, lettered, empty
// or repeated ids get 400, as does 99999999999, which is larger than 2147483647, the largest
// 32-bit signed int.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectorRefusedPayloadTest,
    ::testing::Values(RefusedPayload{"UnknownReport", "?reportid=999", kFatalErrorType, 0, 404},
                      RefusedPayload{"IdZero", "?reportid=0", kFatalErrorType, 0, 400},
                      RefusedPayload{"IdNegative", "?reportid=-1", kFatalErrorType, 0, 400},
                      RefusedPayload{"IdWithLetters", "?reportid=1x", kFatalErrorType, 0, 400},
                      RefusedPayload{"IdEmpty", "?reportid=", kFatalErrorType, 0, 400},
                      RefusedPayload{"IdTooLarge", "?reportid=99999999999", kFatalErrorType, 0,
                                     400},
                      RefusedPayload{"IdTwice", "?reportid=@&reportid=@", kFatalErrorType, 0, 400},
                      RefusedPayload{"WrongContentType", "?reportid=@", "application/zip", 0, 415},
                      RefusedPayload{"NotAZip", "?reportid=@", kFatalErrorType, 1, 400},
                      RefusedPayload{"CutShort", "?reportid=@", kFatalErrorType, 2, 400},
                      RefusedPayload{"DamagedEntry", "?reportid=@", kFatalErrorType, 3, 400},
                      RefusedPayload{"NoEntries", "?reportid=@", kFatalErrorType, 4, 400},
                      RefusedPayload{"OverTheLimit", "?reportid=@", kFatalErrorType, 5, 413}),
    [](const auto& info) { return std::string(info.param.name); });

// Both posts succeed; the file then equals the second archive exactly and stays the only one.
TEST_F(CollectorPayloadTest, ASecondPayloadReplacesTheFirst) {
    Start();
    const auto id = PostReport();
    const auto first = ZipArchive(std::filesystem::path(folder_.Path()), {{"a.txt", "first"}});
    const auto second =
        ZipArchive(std::filesystem::path(folder_.Path()), {{"b.txt", "second, longer"}});
    ASSERT_EQ(Post(PayloadUrl(id), kFatalErrorType, first).status, 200);
    ASSERT_EQ(Post(PayloadUrl(id), kFatalErrorType, second).status, 200);
    EXPECT_EQ(ReadWholeFile(DataPath() / "payloads" / (std::to_string(id) + ".zip")), second);
    EXPECT_EQ(PayloadFiles().size(), 1u);
}

// The ASSERT_LT keeps the posted archive small, so the 400 comes from its 2000000 unpacked bytes
// exceeding --max-unpacked-bytes 1000000, not from its posted size.
TEST_F(CollectorPayloadTest, AnArchiveThatUnpacksBeyondTheLimitIsRefused) {
    Start({"--max-unpacked-bytes", "1000000"});
    const auto id = PostReport();
    const auto bomb = ZipArchive(std::filesystem::path(folder_.Path()),
                                 {{"zeros.bin", std::string(2000000, '\0')}});
    ASSERT_LT(bomb.size(), 100000u);
    const auto result = Post(PayloadUrl(id), kFatalErrorType, bomb);
    EXPECT_EQ(result.status, 400) << result.body;
    EXPECT_TRUE(PayloadFiles().empty());
}

}  // namespace
}  // namespace nvse::test
