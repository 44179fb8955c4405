// The payload archive: entry order and names, what is left out, entry times and fields,
// zip64, the messages of each failing step, and safe creation.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "report/payload/payload_test_support.h"
#include "report/payload/zip_directory.h"
#include "report/payload_archive.h"

namespace nvse::testing {
namespace {

// The tail of each notifier message: a blank line, then the quoted source name with two backslash
// characters in it, then the line number in parentheses.
std::string Location(int line) {
    return "\n\n\"Src\\\\UploadDataHandler\"(" + std::to_string(line) + ")";
}

class PayloadArchiveTest : public PayloadTest {
  protected:
    std::string ArchivePath() const { return TempFolder() + "nvhost.zip"; }
    // tree_.Folder returns the folder's path without a trailing slash, so callers add "/".
    std::string Files() { return tree_.Folder("files"); }

    // Builds the archive of a plain object listing paths; 1 on success.
    int Archive(const std::vector<std::string>& paths, const std::string& archive = "") {
        // The other tests also create this folder before placing anything at ArchivePath().
        tree_.Folder("run/NVSendError20");
        UploadData data;
        for (const std::string& path : paths) {
            // Every path is listed with an empty second argument; nothing here checks whether it
            // exists.
            data.AddFile(path, "");
        }
        return BuildPayloadArchive(data, archive.empty() ? ArchivePath() : archive);
    }
    // Names in central-directory order. An unreadable directory fails the test but still returns
    // whatever names were read.
    std::vector<std::string> EntryNames(const std::string& archive = "") {
        const ZipDirectory directory = ReadZipDirectory(archive.empty() ? ArchivePath() : archive);
        EXPECT_TRUE(directory.valid) << directory.error;
        std::vector<std::string> names;
        for (const ZipEntry& entry : directory.entries) {
            names.push_back(entry.name);
        }
        return names;
    }
};

TEST_F(PayloadArchiveTest, FullReportArchivesReportPayloadDumpAndHostFileLastAddedFirst) {
    const std::string hostFile = Files() + "/host.log";
    WriteWholeFile(hostFile, "host log\n");
    ProgErrorData data(1, 2, "a.src");
    data.AddFile(hostFile, "");
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    // BuildPayloadFiles reports success as 1 and BuildRepotXMLFile as 0.
    ASSERT_EQ(data.BuildRepotXMLFile(0), 0);
    ASSERT_EQ(BuildPayloadArchive(data, ArchivePath()), 1);

    // Files are archived last added first, so the host log added before the built files comes
    // last.
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"ReportHeader.xml", "MemDump.dmp",
                                                      "Report.xml", "host.log"}));
    // The archive is readable and writable by its owner only.
    EXPECT_EQ(Mode(ArchivePath()), 0600u);
    ExpectArchiveTestsClean(ArchivePath());
    const std::string extracted = Extract(ArchivePath());
    for (const std::string& path : data.GetFileList()) {
        const std::string name = std::filesystem::path(path).filename();
        EXPECT_EQ(ReadWholeFile(extracted + "/" + name), ReadWholeFile(path)) << name;
    }
    EXPECT_TRUE(notifier_.messages.empty());
    data.RemoveFiles();
}

TEST_F(PayloadArchiveTest, EntriesAreBaseNamesWithoutFoldersOrDuplicateChecks) {
    const std::string files = Files();
    for (const char* folder : {"one", "two", "x\\y"}) {
        std::filesystem::create_directories(files + "/" + folder);
    }
    WriteWholeFile(files + "/one/a.txt", "first");
    WriteWholeFile(files + "/two/a.txt", "second");
    WriteWholeFile(files + "/x\\y/back\\slash.txt", "third");
    ASSERT_EQ(
        Archive({files + "/one/a.txt", files + "//two/./a.txt", files + "/x\\y/back\\slash.txt"}),
        1);
    // An entry's name is the text after the last '/' or '\\', so "back\\slash.txt" becomes
    // slash.txt. The two a.txt files keep their folder-free names side by side, and the doubled
    // slash and "." in the second path do not change its base name.
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"slash.txt", "a.txt", "a.txt"}));
    ExpectArchiveTestsClean(ArchivePath());
    const ZipDirectory directory = ReadZipDirectory(ArchivePath());
    // "second" is 6 bytes and "first" 5, which shows the later-listed file comes first.
    EXPECT_EQ(directory.entries[1].uncompressedSize, 6u) << "the later file comes first";
    EXPECT_EQ(directory.entries[2].uncompressedSize, 5u);
}

// Records what reaches the exchange log while it is installed.
class RecordingLogSink final : public MessageLogSink {
  public:
    // Installs itself on construction and restores the earlier sink on destruction, so only lines
    // written inside its scope are recorded.
    RecordingLogSink() : previous_(SetMessageLogSink(this)) {}
    ~RecordingLogSink() override { SetMessageLogSink(previous_); }
    void LogMessage(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;

  private:
    MessageLogSink* previous_;
};

TEST_F(PayloadArchiveTest, FilesThatCannotBeOpenedAreLeftOutWithALineInTheLogOnly) {
    const std::string files = Files();
    WriteWholeFile(files + "/kept.txt", "kept");
    WriteWholeFile(files + "/empty.txt", "");
    WriteWholeFile(files + "/target.txt", "through the link");
    std::filesystem::create_symlink(files + "/target.txt", files + "/link.txt");
    std::filesystem::create_symlink(files + "/nowhere", files + "/dangling.txt");
    std::filesystem::create_directory(files + "/folder");
    std::filesystem::create_directory_symlink(files + "/folder", files + "/folder-link");
    ASSERT_EQ(mkfifo((files + "/fifo").c_str(), 0600), 0);
    // Binding creates a socket file at socketPath; it stays open until after the archive is built.
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = files + "/socket";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    WriteWholeFile(files + "/locked.txt", "locked");
    // Mode 0 makes the file unreadable except to the superuser.
    chmod((files + "/locked.txt").c_str(), 0);

    const std::vector<std::string> listed = {files + "/kept.txt",
                                             files + "/missing.txt",
                                             files + "/empty.txt",
                                             files + "/link.txt",
                                             files + "/dangling.txt",
                                             files + "/folder",
                                             files + "/folder-link",
                                             files + "/fifo",
                                             socketPath,
                                             "/dev/null",
                                             files + "/locked.txt",
                                             files + "/"};
    RecordingLogSink log;
    // Only kept, empty and link (read through the link) become entries. The missing file, the
    // dangling link, the folder and its link, the fifo, the socket, /dev/null, the locked file and
    // the path ending in '/' are all left out without a notifier message.
    EXPECT_EQ(Archive(listed), 1);
    close(socketFd);

    std::vector<std::string> expected = {"link.txt", "empty.txt", "kept.txt"};
    if (geteuid() == 0) {  // permissions do not keep the superuser out
        expected.insert(expected.begin(), "locked.txt");
    }
    EXPECT_EQ(EntryNames(), expected);
    ExpectArchiveTestsClean(ArchivePath());
    const std::string extracted = Extract(ArchivePath());
    EXPECT_EQ(ReadWholeFile(extracted + "/link.txt"), "through the link");
    EXPECT_EQ(ReadWholeFile(extracted + "/empty.txt"), "");
    EXPECT_TRUE(notifier_.messages.empty());
    // One line for every listed path that did not become an entry.
    EXPECT_EQ(log.lines.size(), listed.size() - expected.size());
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.rfind("Left out of the payload archive (cannot be read): ", 0), 0u) << line;
    }
}

TEST_F(PayloadArchiveTest, EmptyListGivesAnEmptyValidArchive) {
    // An empty list still gives a valid archive with no entries, and the call returns 1.
    EXPECT_EQ(Archive({}), 1);
    const ZipDirectory directory = ReadZipDirectory(ArchivePath());
    EXPECT_TRUE(directory.valid) << directory.error;
    EXPECT_TRUE(directory.entries.empty());
}

TEST_F(PayloadArchiveTest, EntriesAreDeflatedAtLevelNineWithTheFileTimeAndNothingElse) {
    const std::string files = Files();
    struct {
        const char* name;
        int year, month, day, hour, minute, second;
        // Expected DOS fields: date is (year - 1980) << 9 | month << 5 | day, and time is hour <<
        // 11 | minute << 5 | second / 2. For June the year field is 41, and 31 seconds become 15.
        std::uint16_t dosDate, dosTime;
    } cases[] = {
        {"june.txt", 2021, 6, 15, 13, 45, 31, 41 << 9 | 6 << 5 | 15, 13 << 11 | 45 << 5 | 15},
        {"old.txt", 1975, 3, 1, 8, 0, 0, 0 << 9 | 1 << 5 | 1, 0},
        {"far.txt", 2200, 1, 1, 0, 0, 0, 127 << 9 | 12 << 5 | 31, 23 << 11 | 59 << 5 | 29},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        const std::string path = files + "/" + c.name;
        WriteWholeFile(path, std::string(5000, 'x') + c.name);
        struct tm fields {};
        fields.tm_year = c.year - 1900;
        fields.tm_mon = c.month - 1;
        fields.tm_mday = c.day;
        fields.tm_hour = c.hour;
        fields.tm_min = c.minute;
        fields.tm_sec = c.second;
        // Access and modification times are set to the same instant.
        const struct timespec times[2] = {{timegm(&fields), 0}, {timegm(&fields), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        // Inserting at the front undoes the archive's reversal, so the entries come out in the
        // order of cases.
        paths.insert(paths.begin(), path);  // archived in reverse: the table's order
    }
    ASSERT_EQ(Archive(paths), 1);
    const ZipDirectory directory = ReadZipDirectory(ArchivePath());
    ASSERT_EQ(directory.entries.size(), 3u);
    EXPECT_EQ(directory.commentLength, 0u);
    for (std::size_t i = 0; i < 3; ++i) {
        const ZipEntry& entry = directory.entries[i];
        EXPECT_EQ(entry.name, cases[i].name);
        // Method 8 is deflate. The 5000 repeated bytes squeeze to under 100, and no extra fields,
        // comments or attributes are written.
        EXPECT_EQ(entry.method, 8u);
        EXPECT_EQ(entry.flags, 2u) << "maximum compression, no other flag";
        EXPECT_EQ(entry.dosDate, cases[i].dosDate) << entry.name;
        EXPECT_EQ(entry.dosTime, cases[i].dosTime) << entry.name;
        EXPECT_TRUE(entry.extra.empty());
        EXPECT_EQ(entry.localExtraLength, 0u);
        EXPECT_EQ(entry.commentLength, 0u);
        EXPECT_EQ(entry.externalAttributes, 0u);
        EXPECT_EQ(entry.internalAttributes, 0u) << "not marked as text";
        EXPECT_LT(entry.compressedSize, 100u) << "deflated";
    }
    ExpectArchiveTestsClean(ArchivePath());
}

TEST_F(PayloadArchiveTest, FileOfFourGibibytesAndMoreGetsAZip64Entry) {
    const std::string big = Files() + "/big.bin";
    // 4 GiB plus 100 bytes does not fit a 32-bit size field.
    const std::uint64_t size = (4ull << 30) + 100;
    { std::ofstream(big, std::ios::binary).put('b'); }
    std::filesystem::resize_file(big, size);  // sparse: takes no disk space
    WriteWholeFile(Files() + "/after.txt", "after");
    ASSERT_EQ(Archive({big, Files() + "/after.txt"}), 1);

    const ZipDirectory directory = ReadZipDirectory(ArchivePath());
    ASSERT_TRUE(directory.valid) << directory.error;
    ASSERT_EQ(directory.entries.size(), 2u);
    // after.txt was listed last, so it comes first and needs no zip64 fields.
    EXPECT_EQ(directory.entries[0].name, "after.txt");
    EXPECT_FALSE(directory.entries[0].zip64);
    EXPECT_EQ(directory.entries[1].name, "big.bin");
    EXPECT_TRUE(directory.entries[1].zip64);
    EXPECT_EQ(directory.entries[1].uncompressedSize, size);
    EXPECT_EQ(directory.entries[1].versionNeeded, 45u);
    ExpectArchiveTestsClean(ArchivePath());
}

TEST_F(PayloadArchiveTest, ArchiveThatCannotBeCreatedIsReportedWithItsPath) {
    const std::string inMissingFolder = tree_.Path("no/such/folder/nvhost.zip");
    const std::string onFolder = tree_.Folder("in-the-way");
    // A missing parent folder and a folder in the way both make the archive uncreatable: the
    // result is 0 and one error message names the path.
    for (const std::string& path : {inMissingFolder, onFolder}) {
        notifier_.messages.clear();
        EXPECT_EQ(Archive({}, path), 0);
        ASSERT_EQ(notifier_.messages.size(), 1u);
        EXPECT_EQ(notifier_.messages[0].first,
                  "Error opening file '" + path + "'." + Location(391));
        EXPECT_EQ(notifier_.messages[0].second, MessageIcon::kError);
    }
}

TEST_F(PayloadArchiveTest, NothingIsWrittenThroughALinkOrIntoAnOldArchive) {
    const std::string victim = Files() + "/victim.txt";
    WriteWholeFile(victim, "precious");
    tree_.Folder("run/NVSendError20");
    // A link to another file sits where the archive goes; the archive must replace it, not write
    // through it.
    std::filesystem::create_symlink(victim, ArchivePath());
    WriteWholeFile(Files() + "/a.txt", "a");
    ASSERT_EQ(Archive({Files() + "/a.txt"}), 1);
    EXPECT_EQ(ReadWholeFile(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(ArchivePath()));
    EXPECT_EQ(Mode(ArchivePath()), 0600u);

    // An old archive is replaced, never appended to.
    ASSERT_EQ(Archive({Files() + "/a.txt"}), 1);
    EXPECT_EQ(EntryNames(), std::vector<std::string>{"a.txt"});
}

TEST_F(PayloadArchiveTest, ArchiveListedInItsOwnFileListIsLeftOut) {
    WriteWholeFile(Files() + "/a.txt", "a");
    // The archive's own path in the list is skipped, so it never archives itself.
    ASSERT_EQ(Archive({ArchivePath(), Files() + "/a.txt"}), 1);
    EXPECT_EQ(EntryNames(), std::vector<std::string>{"a.txt"});
}

TEST_F(PayloadArchiveTest, ReadErrorEndsTheFileEarlyAndTheArchiveStillCounts) {
    // Reading this process's memory from offset 0 fails: nothing is mapped there.
    WriteWholeFile(Files() + "/a.txt", "a");
    // The read failure is notified once, the file's entry "mem" is kept after a.txt, and the
    // archive still returns 1.
    EXPECT_EQ(Archive({"/proc/self/mem", Files() + "/a.txt"}), 1);
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_EQ(notifier_.messages[0].first,
              "Error reading from file '/proc/self/mem'." + Location(461));
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.txt", "mem"}));
    ExpectArchiveTestsClean(ArchivePath());
}

// Writes every message to stderr, for a child process to show its parent.
class StderrNotifier : public Notifier {
  public:
    // Brackets mark where each message starts and ends, so the death test's expected text can
    // match them.
    void ShowMessage(const std::string& text, MessageIcon) override {
        std::cerr << "[" << text << "]" << std::endl;
    }
    // Gives back the default answer without asking.
    bool AskYesNo(const std::string&, bool answer) override { return answer; }
};

TEST_F(PayloadArchiveTest, WriteErrorsAreReportedAndFailTheArchive) {
    // The archive may not grow beyond 64 KiB: the small last file goes in, the big one's entry
    // cannot be written, the next entry cannot be begun, and the archive cannot be finished.
    const std::string files = Files();
    // 1 MiB of bytes from a fixed-seed linear congruential sequence, taking the high byte of each
    // step, so the first file cannot be compressed under the 64 KiB limit.
    std::string noise(1 << 20, '\0');
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    WriteWholeFile(files + "/first.bin", noise);
    WriteWholeFile(files + "/second.txt", "second");
    WriteWholeFile(files + "/third.txt", "third");
    const std::string archive = ArchivePath();
    tree_.Folder("run/NVSendError20");
    // EXPECT_EXIT matches stderr as a regular expression, so brackets, dots, parentheses and
    // backslashes are escaped. Eight backslashes in the source match the two in the message.
    const auto message = [](const std::string& text, const std::string& path, int line) {
        return "\\[" + text + " '" + path + "'\\.\n\n\"Src\\\\\\\\UploadDataHandler\"\\(" +
               std::to_string(line) + "\\)\\]\n";
    };
    // Files go in reversed: second.txt fits, first.bin's entry fails at 476, the entry for
    // third.txt cannot be begun at 444, and finishing the archive fails at 476 on the archive
    // path, so the result is 0.
    const std::string expected = message("Error writing to file", files + "/first.bin", 476) +
                                 message("Error opening file", files + "/third.txt", 444) +
                                 message("Error writing to file", archive, 476) + "result 0\n";
    ::testing::FLAGS_gtest_death_test_style = "fast";
    const auto archiveWithSmallFileLimit = [&] {
        StderrNotifier notifier;
        SetNotifier(&notifier);
        // With SIGXFSZ ignored, passing the size limit makes the write fail instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {64 * 1024, 64 * 1024};
        // The limit applies only to the forked child, so the parent's files are not affected.
        setrlimit(RLIMIT_FSIZE, &limit);
        UploadData data;
        data.AddFile(files + "/third.txt", "");
        data.AddFile(files + "/first.bin", "");
        data.AddFile(files + "/second.txt", "");
        const int result = BuildPayloadArchive(data, archive);
        std::cerr << "result " << result << std::endl;
        // _Exit ends the child with code 0 at once, without destructors or exit handlers that
        // could write more to stderr.
        std::_Exit(0);
    };
    EXPECT_EXIT(archiveWithSmallFileLimit(), ::testing::ExitedWithCode(0), expected);
}

}  // namespace
}  // namespace nvse::testing
