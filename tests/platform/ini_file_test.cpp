/*
 * Tests IniGetString and IniWriteString on settings files written into temporary folders,
 * comparing results byte for byte. Reads go through ReadIni, which surrounds the caller's buffer
 * with a guard area and cuts the returned text at its terminator, so each case checks both the
 * bytes written and the count returned. The read table runs once per line break (LF, CRLF, CR) by
 * rewriting kSettings before each instantiation; other tests cover unreadable paths, odd and
 * random files, and rereading a changed file. The write tests check that edits keep every other
 * byte, that deletion reaches every matching section and key, and how modes, owners, links, bad
 * names and missing folders are handled.
 */
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/scratch_dir.h"

namespace nvse::platform {
namespace {

using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

// The settings text; "\n" stands for the line break under test.
const char kSettings[] =
    "; settings of the reporting library\n"
    "[CONFIG]\n"
    "DtdUrl = http://reports.example/nvn.dtd  \n"
    "Quoted=\"  spaced  \"\n"
    "Single='single'\n"
    "Mismatch=\"half'\n"
    "Empty=\n"
    "\t Indented \t=\t value = with equals \t\n"
    ";Commented=no\n"
    "NoEquals\n"
    "=nameless\n"
    "\n"
    "[config]\n"
    "DtdUrl=from the second section\n"
    "Late=only in the second section\n"
    "[Other]\n"
    "Key=other\n"
    "[Unclosed\n"
    "Trailing=after broken header\n";

// Replaces every '\n' in text with lineBreak, so one table of cases serves LF, CRLF and CR files.
std::string WithLineBreak(const std::string& text, const std::string& lineBreak) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += lineBreak;
        } else {
            out += c;
        }
    }
    return out;
}

// Reads through a buffer of `size` bytes (plus a guard area that must stay untouched).
struct Read {
    std::string text;  // the bytes up to and including the terminator(s)
    std::uint32_t result;
};

Read ReadIni(const char* section, const char* key, const char* fallback, std::uint32_t size,
             const std::string& file) {
    // Adds 8 guard bytes and fills everything with '#', so a write past size is caught; '#' also
    // marks where writing stopped, which works because the settings text holds no '#'.
    std::vector<char> buffer(size + 8, '#');
    const std::uint32_t result =
        IniGetString(section, key, fallback, buffer.data(), size, file.c_str());
    for (std::size_t i = size; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], '#') << "wrote past the end at " << i;
    }
    // A value ends at its terminator, a list at its double zero (or the buffer's end).
    std::size_t used = 0;
    // A null section or key asks for a list of names, whose entries are separated by single zeros
    // and ended by a second zero.
    const bool list = section == nullptr || key == nullptr;
    // For a single value the first zero ends the text; for a list it is a zero after another zero,
    // or a zero in the last byte. For example DtdUrl\0Q\0\0 in a 10-byte buffer stops after index
    // 9, giving 10 bytes. With size 0 nothing is scanned and the text is empty.
    while (used < size && buffer[used] != '#') {
        if (buffer[used] == '\0' &&
            (!list || (used > 0 && buffer[used - 1] == '\0') || used + 1 == size)) {
            ++used;
            break;
        }
        ++used;
    }
    return {std::string(buffer.data(), used), result};
}

// Builds a string of an exact length so embedded zeros in expected bytes survive; a plain literal
// would end at its first zero.
std::string Z(const char* text, std::size_t length) {
    return std::string(text, length);
}

// One read: section and key as passed (null asks for a list), the buffer size, the exact bytes
// expected and the count the call should return.
struct ReadCase {
    const char* name;
    const char* section;
    const char* key;
    const char* fallback;
    std::uint32_t size;
    std::string expected;  // including terminator(s)
    std::uint32_t result;
};

// The expected results encode the reading rules: blanks around names and values are trimmed, names
// ignore case, one matching pair of quotes is removed, only the first section of a name is read,
// and a header without ']' neither opens a section nor ends the one before. Values are cut to size
// - 1. A list's count leaves out its final zero, and a list cut short keeps two zeros: size 13
// gives Key\0Trailin\0\0 with count 11.
const std::vector<ReadCase>& ReadCases() {
    static const std::vector<ReadCase> cases = {
        {"plain value, blanks trimmed", "CONFIG", "DtdUrl", "d", 64,
         Z("http://reports.example/nvn.dtd\0", 31), 30},
        {"names ignore case", "config", "dtdurl", "d", 64,
         Z("http://reports.example/nvn.dtd\0", 31), 30},
        {"double quotes dropped, inner blanks kept", "CONFIG", "Quoted", "d", 64,
         Z("  spaced  \0", 11), 10},
        {"single quotes dropped", "CONFIG", "Single", "d", 64, Z("single\0", 7), 6},
        {"mismatched quotes kept", "CONFIG", "Mismatch", "d", 64, Z("\"half'\0", 7), 6},
        {"empty value is not the default", "CONFIG", "Empty", "d", 64, Z("\0", 1), 0},
        {"indented key, value with '='", "CONFIG", "Indented", "d", 64,
         Z("value = with equals\0", 20), 19},
        {"commented key", "CONFIG", "Commented", "dflt", 64, Z("dflt\0", 5), 4},
        {"line without '='", "CONFIG", "NoEquals", "dflt", 64, Z("dflt\0", 5), 4},
        {"empty key name", "CONFIG", "", "dflt", 64, Z("dflt\0", 5), 4},
        {"missing key", "CONFIG", "Nope", "dflt", 64, Z("dflt\0", 5), 4},
        {"second section of a name is not read", "CONFIG", "Late", "dflt", 64, Z("dflt\0", 5), 4},
        {"default loses trailing blanks", "CONFIG", "Nope", "  d f  \t", 64, Z("  d f\0", 6), 5},
        {"null default", "CONFIG", "Nope", nullptr, 64, Z("\0", 1), 0},
        {"missing section", "Absent", "Key", "dflt", 64, Z("dflt\0", 5), 4},
        {"other section", "other", "KEY", "d", 64, Z("other\0", 6), 5},
        {"key after a broken header stays in the section before", "Other", "Trailing", "d", 64,
         Z("after broken header\0", 20), 19},
        {"value cut to size - 1", "CONFIG", "DtdUrl", "d", 5, Z("http\0", 5), 4},
        {"value of exactly size - 1", "CONFIG", "Single", "d", 7, Z("single\0", 7), 6},
        {"value one too long", "CONFIG", "Single", "d", 6, Z("singl\0", 6), 5},
        {"default cut too", "CONFIG", "Nope", "default", 4, Z("def\0", 4), 3},
        {"size one", "CONFIG", "DtdUrl", "d", 1, Z("\0", 1), 0},
        {"size zero writes nothing", "CONFIG", "DtdUrl", "d", 0, "", 0},
        {"section list (a header without ']' is none)", nullptr, nullptr, "d", 64,
         Z("CONFIG\0config\0Other\0\0", 21), 20},
        {"key list", "CONFIG", nullptr, "d", 64,
         Z("DtdUrl\0Quoted\0Single\0Mismatch\0Empty\0Indented\0\0", 46), 45},
        {"key list cut to size - 2 with two zeros", "CONFIG", nullptr, "d", 10,
         Z("DtdUrl\0Q\0\0", 10), 8},
        {"key list that just fits", "Other", nullptr, "d", 14, Z("Key\0Trailing\0\0", 14), 13},
        {"key list one too small", "Other", nullptr, "d", 13, Z("Key\0Trailin\0\0", 13), 11},
        {"key list of a missing section is the default", "Absent", nullptr, "dflt", 64,
         Z("dflt\0", 5), 4},
        {"section list size two", nullptr, nullptr, "d", 2, Z("\0\0", 2), 0},
        {"section list size zero", nullptr, nullptr, "d", 0, "", 0},
    };
    return cases;
}

class IniReadTest : public ::testing::TestWithParam<const char*> {
  protected:
    // Rewrites the settings file with this instantiation's line break before each test.
    void SetUp() override {
        file_ = dir_ / "settings.ini";
        WriteWholeFile(file_, WithLineBreak(kSettings, GetParam()));
    }
    TempFolder dir_;
    std::string file_;
};

// Runs every table case in one test, labelling each failure with the case name.
TEST_P(IniReadTest, ReadsLikeTheProfileFunctions) {
    for (const ReadCase& c : ReadCases()) {
        const Read got = ReadIni(c.section, c.key, c.fallback, c.size, file_);
        EXPECT_EQ(got.text, c.expected) << c.name;
        EXPECT_EQ(got.result, c.result) << c.name;
    }
}

// The name generator maps each line break to LF, CRLF or CR so the instances have readable names.
INSTANTIATE_TEST_SUITE_P(LineBreaks, IniReadTest, ::testing::Values("\n", "\r\n", "\r"),
                         [](const auto& info) {
                             return std::string(info.param) == "\n"     ? "LF"
                                    : std::string(info.param) == "\r\n" ? "CRLF"
                                                                        : "CR";
                         });

// A missing file, a directory, a FIFO, an empty path and a path in a missing folder must each give
// the default for a value and an empty list (two zeros, count 0) for a section list. A null file
// name also gives the default, and a null buffer returns 0.
TEST(IniFileTest, UnreadableFilesGiveTheDefault) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string& file : {dir / "missing.ini", dir / "folder", dir / "fifo",
                                    std::string(), dir / "missing-folder/x.ini"}) {
        Read got = ReadIni("CONFIG", "Key", "dflt", 16, file);
        EXPECT_EQ(got.text, Z("dflt\0", 5)) << file;
        got = ReadIni(nullptr, nullptr, "dflt", 16, file);
        EXPECT_EQ(got.text, Z("\0\0", 2)) << file;
        EXPECT_EQ(got.result, 0u);
    }
    // The buffer starts filled with x so the check proves the default was written into it.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(IniGetString("S", "K", "dflt", buffer, sizeof(buffer), nullptr), 4u);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(IniGetString("S", "K", "dflt", nullptr, 8, (dir / "missing.ini").c_str()), 0u);
}

// Each case writes a file and reads a key of section S into a 32-byte buffer. Long lines before
// the key must not hide it, and a long value is cut to 31 bytes. A UTF-8 byte order mark before
// the first header is skipped, and a zero byte inside a value ends it.
TEST(IniFileTest, OddFilesReadSanely) {
    TempFolder dir;
    const std::string file = dir / "odd.ini";
    const std::string longValue(100000, 'v');
    struct Case {
        const char* name;
        std::string content;
        const char* key;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"long line", "[S]\nLong=" + longValue + "\nAfter=1\n", "After", "1"},
        {"long line cut", "[S]\nLong=" + longValue + "\n", "Long", std::string(31, 'v')},
        {"long key line before", "[S]\n" + std::string(100000, 'k') + "\nK=v\n", "K", "v"},
        {"long header before", "[" + std::string(100000, 'h') + "]\n[S]\nK=v\n", "K", "v"},
        {"no final line break", "[S]\nK=v", "K", "v"},
        {"byte order mark", "\xEF\xBB\xBF[S]\nK=v\n", "K", "v"},
        {"zero byte ends the value", std::string("[S]\nK=ab\0cd\n", 12), "K", "ab"},
        {"blank and tab lines", "[S]\n \t \n\t[S2]\n", "K", "dflt"},
        {"empty file", "", "K", "dflt"},
        {"only a header", "[S]", "K", "dflt"},
    };
    for (const Case& c : cases) {
        WriteWholeFile(file, c.content);
        const Read got = ReadIni("S", c.key, "dflt", 32, file);
        EXPECT_EQ(got.text, c.expected + std::string(1, '\0')) << c.name;
        EXPECT_EQ(got.result, c.expected.size()) << c.name;
    }
    // With a buffer bigger than the value, the whole 100000-byte line must come back and the count
    // must be its full length.
    WriteWholeFile(file, "[S]\nLong=" + longValue + "\n");
    std::vector<char> big(200000);
    EXPECT_EQ(IniGetString("S", "Long", "", big.data(), 200000, file.c_str()), 100000u);
}

// Random files of up to 1999 bytes, alternating fully random bytes with bytes drawn from INI
// syntax characters, must never make a read exceed its buffer; ReadIni also checks the guard area
// on each read. The fixed seed makes every run see the same files.
TEST(IniFileTest, BinaryGarbageNeverBreaksAReader) {
    TempFolder dir;
    const std::string file = dir / "garbage.ini";
    std::mt19937 random(20240601);
    // Zero bytes are part of the alphabet; the lengths are given explicitly so the strings keep
    // them.
    const std::string alphabet = std::string("[]=;'\"\r\n\t abcK", 15) + std::string(1, '\0');
    for (int round = 0; round < 100; ++round) {
        std::string bytes(static_cast<std::size_t>(random() % 2000), '\0');
        for (char& byte : bytes) {
            byte =
                round % 2 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        }
        WriteWholeFile(file, bytes);
        for (const char* section : {"a", "K", static_cast<const char*>(nullptr)}) {
            for (const char* key : {"K", "b", static_cast<const char*>(nullptr)}) {
                for (std::uint32_t size : {0u, 1u, 2u, 3u, 17u}) {
                    const Read got = ReadIni(section, key, "dflt", size, file);
                    // For size 0 the count must be 0; otherwise the count plus its terminator must
                    // fit, so size 3 allows a count of at most 2.
                    ASSERT_LE(got.result + (size > 0 ? 1u : 0u), size);
                }
            }
        }
    }
}

// The second read must see the rewritten value, which rules out a copy of the file kept from the
// first read.
TEST(IniFileTest, AChangedFileTakesEffectAtTheNextRead) {
    TempFolder dir;
    const std::string file = dir / "s.ini";
    WriteWholeFile(file, "[S]\nK=old\n");
    EXPECT_EQ(ReadIni("S", "K", "", 16, file).text, Z("old\0", 4));
    WriteWholeFile(file, "[S]\nK=new\n");
    EXPECT_EQ(ReadIni("S", "K", "", 16, file).text, Z("new\0", 4));
}

// ---- writing

class IniWriteTest : public ::testing::Test {
  protected:
    // Writes before as the whole file, applies one IniWriteString that must succeed, and returns
    // the file's new bytes.
    std::string Write(const std::string& before, const char* section, const char* key,
                      const char* value) {
        WriteWholeFile(file_, before);
        EXPECT_TRUE(IniWriteString(section, key, value, file_.c_str()));
        return ReadWholeFile(file_);
    }
    // Sorted names in the folder, used to check that a write leaves no extra files behind.
    std::vector<std::string> FolderEntries() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    TempFolder dir_;
    // The file's path in the fixture's folder; the file exists only once a test writes it.
    std::string file_ = dir_ / "settings.ini";
};

// Each case starts again from the same CRLF text. A replaced line becomes key=value, losing its
// indentation, blanks and trailing ';' text, while every other byte stays. A new key goes after
// the section's last non-blank line, a file without a final break gets one before an appended
// line, and added lines use the file's CRLF.
TEST_F(IniWriteTest, EditsKeepEveryOtherByte) {
    const std::string original =
        "; comment kept\r\n"
        "[CONFIG]\r\n"
        "  DtdUrl =  old value ; not a comment\r\n"
        "Other = keep   me\r\n"
        "\r\n"
        "[Second]\r\n"
        "A=1";
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"replace a value", "config", "DTDURL", "new",
         "; comment kept\r\n[CONFIG]\r\nDtdUrl=new\r\nOther = keep   me\r\n\r\n[Second]\r\nA=1"},
        {"add a key after the section's last line", "CONFIG", "Added", "x",
         "; comment kept\r\n[CONFIG]\r\n  DtdUrl =  old value ; not a comment\r\n"
         "Other = keep   me\r\nAdded=x\r\n\r\n[Second]\r\nA=1"},
        {"add a key to the last section without a final break", "Second", "B", "2",
         "; comment kept\r\n[CONFIG]\r\n  DtdUrl =  old value ; not a comment\r\n"
         "Other = keep   me\r\n\r\n[Second]\r\nA=1\r\nB=2\r\n"},
        {"add a section", "New", "K", "v",
         "; comment kept\r\n[CONFIG]\r\n  DtdUrl =  old value ; not a comment\r\n"
         "Other = keep   me\r\n\r\n[Second]\r\nA=1\r\n[New]\r\nK=v\r\n"},
        {"delete a key", "CONFIG", "Other", nullptr,
         "; comment kept\r\n[CONFIG]\r\n  DtdUrl =  old value ; not a comment\r\n"
         "\r\n[Second]\r\nA=1"},
        {"delete a section", "config", nullptr, nullptr, "; comment kept\r\n[Second]\r\nA=1"},
        {"delete a missing key changes nothing", "CONFIG", "Nope", nullptr, original},
        {"empty value", "Second", "A", "",
         "; comment kept\r\n[CONFIG]\r\n  DtdUrl =  old value ; not a comment\r\n"
         "Other = keep   me\r\n\r\n[Second]\r\nA="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Write(original, c.section, c.key, c.value), c.expected) << c.name;
    }
    // After all cases, only settings.ini must remain in the folder.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
}

// Deletion removes both K lines of [S] and, ignoring case, k in [s], leaving [T] alone; deleting
// the section drops both [S] and [s] with their keys.
TEST_F(IniWriteTest, DeletingReachesEveryCopyOfTheSectionAndKey) {
    const std::string before = "[S]\nK=1\nK=2\n[T]\nK=t\n[s]\nk=3\nx=4\n";
    EXPECT_EQ(Write(before, "S", "K", nullptr), "[S]\n[T]\nK=t\n[s]\nx=4\n");
    EXPECT_EQ(Write(before, "S", nullptr, nullptr), "[T]\nK=t\n");
}

// A new file gets mode 0600 and LF breaks, and a value written with quotes reads back without
// them, because reading drops one pair of quotes.
TEST_F(IniWriteTest, CreatesAPrivateFileAndReadsBack) {
    ASSERT_TRUE(IniWriteString("CONFIG", "DtdUrl", "http://x/y.dtd", file_.c_str()));
    ASSERT_TRUE(IniWriteString("CONFIG", "Url", "\"quoted\"", file_.c_str()));
    EXPECT_EQ(ReadWholeFile(file_), "[CONFIG]\nDtdUrl=http://x/y.dtd\nUrl=\"quoted\"\n");
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadIni("config", "url", "", 32, file_).text, Z("quoted\0", 7));
}

// Mode 0644 must survive a rewrite; the change of owner to the IDs 4242 and 4343 is only possible,
// and only checked, when running as root.
TEST_F(IniWriteTest, KeepsTheModeAndOwnerOfAnExistingFile) {
    WriteWholeFile(file_, "[S]\nK=1\n");
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file_.c_str(), 4242, 4343), 0);
    }
    ASSERT_TRUE(IniWriteString("S", "K", "2", file_.c_str()));
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    if (root) {
        EXPECT_EQ(info.st_uid, 4242u);
        EXPECT_EQ(info.st_gid, 4343u);
    }
}

// Runs the write as an ordinary user: root itself may write any file, so under root the
// write happens in a child process that has given up root first.
bool WriteAsOrdinaryUser(const std::string& file) {
    if (::geteuid() != 0) {
        return IniWriteString("S", "K", "2", file.c_str());
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed before the user, since after giving up root the child could no
        // longer change its group. Exit code 2 means the drop failed, 0 a successful write and 1 a
        // refused one.
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(!dropped ? 2 : IniWriteString("S", "K", "2", file.c_str()) ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "could not give up root";
    // True only when the child wrote; a failed drop is reported as a test failure and counts as
    // not written.
    return WEXITSTATUS(status) == 0;
}

// A read-only file in a folder that anyone may write must still be refused and left unchanged,
// with no other file left behind; the open folder means a write that replaced the file could get
// past the folder's permissions.
TEST_F(IniWriteTest, RefusesAFileItMayNotWriteEvenInAWritableFolder) {
    WriteWholeFile(file_, "[S]\nK=1\n");
    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
    EXPECT_FALSE(WriteAsOrdinaryUser(file_));
    EXPECT_EQ(ReadWholeFile(file_), "[S]\nK=1\n");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
}

// A symlink is refused and neither it nor its target changes. Line breaks in a name or value, ']'
// in a section, '=' in a key, a blank key, a null section or a null file name are refused without
// touching the file; so are a path in a missing folder and a directory.
TEST_F(IniWriteTest, RefusesLinksBadNamesAndMissingFolders) {
    const std::string target = dir_ / "target.ini";
    WriteWholeFile(target, "[S]\nK=1\n");
    const std::string link = dir_ / "link.ini";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(IniWriteString("S", "K", "2", link.c_str()));
    EXPECT_EQ(ReadWholeFile(target), "[S]\nK=1\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    WriteWholeFile(file_, "[S]\nK=1\n");
    // A line break in a name or value would change other entries of the file.
    EXPECT_FALSE(IniWriteString("S", "K", "2\n[Evil]\nK=3", file_.c_str()));
    EXPECT_FALSE(IniWriteString("S\n", "K", "2", file_.c_str()));
    EXPECT_FALSE(IniWriteString("S]x", "K", "2", file_.c_str()));
    EXPECT_FALSE(IniWriteString("S", "K=J", "2", file_.c_str()));
    EXPECT_FALSE(IniWriteString("S", " ", "2", file_.c_str()));
    EXPECT_FALSE(IniWriteString(nullptr, "K", "2", file_.c_str()));
    EXPECT_FALSE(IniWriteString("S", "K", "2", nullptr));
    EXPECT_EQ(ReadWholeFile(file_), "[S]\nK=1\n");

    EXPECT_FALSE(IniWriteString("S", "K", "2", (dir_ / "missing/x.ini").c_str()));
    std::filesystem::create_directory(dir_ / "folder");
    EXPECT_FALSE(IniWriteString("S", "K", "2", (dir_ / "folder").c_str()));
}

// Deleting a key or a section in a file that does not exist succeeds and creates no file.
TEST_F(IniWriteTest, DeletingInAMissingFileCreatesNothing) {
    EXPECT_TRUE(IniWriteString("S", "K", nullptr, file_.c_str()));
    EXPECT_TRUE(IniWriteString("S", nullptr, nullptr, file_.c_str()));
    EXPECT_FALSE(std::filesystem::exists(file_));
}

}  // namespace
}  // namespace nvse::platform
