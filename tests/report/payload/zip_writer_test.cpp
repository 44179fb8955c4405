// The zip writer itself: DOS times, forced zip64 entries, exclusive creation.
#include <ctime>
#include <string>

#include "platform/zip/zip_writer.h"
#include "report/payload/payload_test_support.h"
#include "report/payload/zip_directory.h"

namespace nvse::testing {
namespace {

class ZipWriterTest : public PayloadTest {};

// timegm reads the fields as UTC whatever TZ says.
std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&fields));
}

TEST(DosDateTime, LocalTimeInTwoSecondStepsWithinTheYearsItCanHold) {
    // With TZ set to UTC, local time agrees with the UTC seconds from UtcSeconds, so the expected
    // fields can be written from UTC values.
    setenv("TZ", "UTC", 1);
    tzset();
    // The date half is (year - 1980) << 9 | month << 5 | day, above the time half hour << 11 |
    // minute << 5 | second / 2; so 2021 gives year field 41 and 31 seconds gives 15. Earlier times
    // clamp to the first DOS day, and later times clamp to the last two-second step, where 29
    // stands for 58 seconds.
    const struct {
        std::int64_t seconds;
        std::uint32_t packed;
    } cases[] = {
        {UtcSeconds(2021, 6, 15, 13, 45, 31),
         ((41u << 9 | 6u << 5 | 15u) << 16) | (13u << 11 | 45u << 5 | 15u)},
        {UtcSeconds(1980, 1, 1, 0, 0, 0), (0u << 9 | 1u << 5 | 1u) << 16},
        {0, (0u << 9 | 1u << 5 | 1u) << 16},  // 1970 becomes the first DOS day
        {UtcSeconds(2107, 12, 31, 23, 59, 59),
         ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u)},
        {UtcSeconds(2200, 1, 1, 0, 0, 0),
         ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u)},
    };
    for (const auto& c : cases) {
        const std::optional<std::uint32_t> packed = platform::DosDateTimeOf(c.seconds);
        ASSERT_TRUE(packed.has_value()) << c.seconds;
        EXPECT_EQ(*packed, c.packed) << c.seconds;
    }
    // A value too large to convert gives no result at all, not the clamped maximum.
    EXPECT_FALSE(platform::DosDateTimeOf(INT64_MAX).has_value());
}

TEST_F(ZipWriterTest, ForcedZip64EntryOfASmallFileIsValid) {
    const std::string archivePath = tree_.Path("forced.zip");
    platform::ZipWriter writer;
    ASSERT_TRUE(writer.Create(archivePath));
    // The second argument is the packed DOS date and time, with the date in the high half as the
    // checks below show; true forces a zip64 field on a file far below 4 GiB.
    ASSERT_TRUE(writer.OpenEntry("small.txt", 0x52CF6E3Eu, true));
    const std::string text(100000, 'z');
    ASSERT_TRUE(writer.Write(text.data(), text.size()));
    EXPECT_TRUE(writer.CloseEntry());
    ASSERT_TRUE(writer.OpenEntry("plain.txt", 0x52CF6E3Eu, false));
    EXPECT_TRUE(writer.CloseEntry());
    EXPECT_TRUE(writer.Close());

    ExpectArchiveTestsClean(archivePath);
    const ZipDirectory directory = ReadZipDirectory(archivePath);
    ASSERT_TRUE(directory.valid) << directory.error;
    ASSERT_EQ(directory.entries.size(), 2u);
    // 20 bytes is a 4-byte field head plus the two 8-byte sizes a local zip64 field carries.
    EXPECT_EQ(directory.entries[0].localExtraLength, 20u) << "the zip64 field is in place";
    EXPECT_EQ(directory.entries[0].uncompressedSize, 100000u);
    // The entry that was not forced gets no local extra field.
    EXPECT_EQ(directory.entries[1].localExtraLength, 0u);
    EXPECT_EQ(directory.entries[0].dosDate, 0x52CFu);
    EXPECT_EQ(directory.entries[0].dosTime, 0x6E3Eu);
    const std::string extracted = Extract(archivePath);
    EXPECT_EQ(ReadWholeFile(extracted + "/small.txt"), text);
}

TEST_F(ZipWriterTest, NonAsciiNamesAreMarkedAsUtf8) {
    const std::string archivePath = tree_.Path("names.zip");
    platform::ZipWriter writer;
    ASSERT_TRUE(writer.Create(archivePath));
    // Only the second name has bytes above 0x7F.
    for (const char* name : {"plain.txt", "gr\xC3\xBC\xC3\x9F.txt"}) {
        ASSERT_TRUE(writer.OpenEntry(name, 0, false));
        EXPECT_TRUE(writer.CloseEntry());
    }
    EXPECT_TRUE(writer.Close());
    const ZipDirectory directory = ReadZipDirectory(archivePath);
    ASSERT_EQ(directory.entries.size(), 2u);
    // Bit 0x800 is the zip flag for UTF-8 names. It is set only for the non-ASCII name, whose
    // bytes are stored unchanged.
    EXPECT_EQ(directory.entries[0].flags & 0x800, 0);
    EXPECT_EQ(directory.entries[1].flags & 0x800, 0x800);
    EXPECT_EQ(directory.entries[1].name, "gr\xC3\xBC\xC3\x9F.txt");
}

TEST_F(ZipWriterTest, CreationRefusesWhatCannotBeReplaced) {
    platform::ZipWriter inMissingFolder;
    // Create fails both when the parent folder is missing and when the path is an existing folder.
    EXPECT_FALSE(inMissingFolder.Create(tree_.Path("no/such/folder.zip")));
    platform::ZipWriter onFolder;
    EXPECT_FALSE(onFolder.Create(tree_.Folder("a-folder")));
    // Close after a failed Create gives the same result as Close on a writer that was never
    // created.
    EXPECT_EQ(onFolder.Close(), platform::ZipWriter().Close()) << "closing nothing is harmless";
}

}  // namespace
}  // namespace nvse::testing
