/*
 * Tests PersistentKeyValueMapManager and the rerouted profile functions against the private folder
 * tree that ProfileFixture builds. CopyValue and FileTableKey are checked on their own with tables
 * of cases. ManagerTest reads through GetValue into a buffer filled with '#', so any byte written
 * past the given size shows up. It also covers SetValue and UtilProfileLoad/Unload.
 * ReroutedFunctionsTest calls the profile:: functions directly. The fixture resets the singleton's
 * data location and state before and after each test, so no test sees another's leftovers.
 */
#include "profile/persistent_key_value_map_manager.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "profile/profile_fixture.h"
#include "profile/rerouted_ini_functions.h"

namespace nvse::testing {
namespace {

namespace fs = std::filesystem;
using Orvane::Utilities::PersistentKeyValueMapManager;

// Every test shares this one instance, so only what ProfileFixture resets is fresh per test.
PersistentKeyValueMapManager& Manager() {
    return PersistentKeyValueMapManager::Instance();
}

// One row: the value, whether it is a zero-separated list, the buffer size passed, the expected
// return and the exact bytes expected at the front of the buffer.
struct CopyCase {
    std::string value;
    bool list;
    std::uint32_t size;
    std::uint32_t result;
    std::string written;  // the bytes written at the start of the buffer
};

TEST(CopyValueTest, CopiesWholeOrCutWithTerminators) {
    using namespace std::string_literals;
    // A plain value keeps one byte for its terminator: "abc" into 3 gives "ab\0" and returns 2. A
    // list keeps two: "a\0b\0" into 5 gives "a\0b\0\0" and returns 3. Sizes 0 and 1 write nothing
    // for plain values, and a list into 2 is just "\0\0".
    const std::vector<CopyCase> cases = {
        {"abc", false, 0, 0, ""},
        {"abc", false, 1, 0, ""},
        {"abc", false, 2, 1, "a\0"s},
        {"abc", false, 3, 2, "ab\0"s},
        {"abc", false, 4, 3, "abc\0"s},
        {"abc", false, 10, 3, "abc\0"s},
        {"", false, 2, 0, "\0"s},
        {"a\0b\0"s, true, 6, 4, "a\0b\0\0\0"s},
        {"a\0b\0"s, true, 5, 3, "a\0b\0\0"s},
        {"a\0b\0"s, true, 2, 0, "\0\0"s},
        {"", true, 2, 0, "\0\0"s},
    };
    for (const CopyCase& c : cases) {
        // Sixteen '#' bytes, more than any case writes, so the check below can see an overrun.
        std::string buffer(16, '#');
        const std::uint32_t result =
            PersistentKeyValueMapManager::CopyValue(c.value, c.list, buffer.data(), c.size);
        EXPECT_EQ(result, c.result) << c.value << " into " << c.size;
        EXPECT_EQ(buffer.substr(0, c.written.size()), c.written) << c.value << " into " << c.size;
        EXPECT_EQ(buffer.substr(c.written.size()), std::string(16 - c.written.size(), '#'))
            << "nothing written past the copy: " << c.value << " into " << c.size;
    }
    // A null buffer returns 0 whatever size is passed.
    EXPECT_EQ(PersistentKeyValueMapManager::CopyValue("abc", false, nullptr, 10), 0u);
}

// The key is the last path component in upper case; only ASCII letters change, as the UTF-8 bytes
// of "é" show, and a path ending in a slash or an empty path gives an empty key.
TEST(FileTableKeyTest, NameAndExtensionInUpperCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/x/y/sendError.ini", "SENDERROR.INI"},
        {"sendERROR.INI", "SENDERROR.INI"},
        {"relative/dir/a.bid", "A.BID"},
        {"Win.ini", "WIN.INI"},
        {"/dir/", ""},
        {"", ""},
        {"caf\xc3\xa9.ini", "CAF\xc3\xa9.INI"},
    };
    for (const auto& [file, key] : cases) {
        EXPECT_EQ(PersistentKeyValueMapManager::FileTableKey(file), key) << file;
    }
}

// Get refills buffer_ with size+16 '#' bytes before each read, so bytes past size reveal overruns;
// Text stops at the first zero.
class ManagerTest : public ProfileFixture {
  protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        file_ = Ini("store.ini");
    }
    std::uint32_t Get(const char* section, const char* key, const char* defaultValue,
                      std::uint32_t size) {
        buffer_.assign(size + 16, '#');
        return Manager().GetValue(section, key, defaultValue, buffer_.data(), size, file_.c_str());
    }
    std::string Text() const { return buffer_.data(); }

    std::string file_;
    std::vector<char> buffer_;
};

TEST_F(ManagerTest, ValueIsCopiedWholeWhenItFits) {
    // Spaces around the value are dropped: " some value " comes back as 10 characters.
    WriteFile(file_, "[S]\nk = some value \n");
    EXPECT_EQ(Get("S", "k", "d", 648), 10u);
    EXPECT_EQ(Text(), "some value");
}

TEST_F(ManagerTest, LongValueIsCutToTheBuffer) {
    const std::string value(700, 'v');
    WriteFile(file_, "[S]\nk=" + value + "\n");
    // 700 characters into 648 bytes leave 647 plus the terminator, and byte 648 must still be '#'.
    EXPECT_EQ(Get("S", "k", "d", 648), 647u);
    EXPECT_EQ(Text(), value.substr(0, 647));
    EXPECT_EQ(buffer_[648], '#');
}

TEST_F(ManagerTest, BufferOfOneByteIsLeftUntouched) {
    WriteFile(file_, "[S]\nk=value\n");
    // With a size of 1 or 0, nothing is written, not even a terminator, whether the key is found
    // or the default is used.
    EXPECT_EQ(Get("S", "k", "d", 1), 0u);
    EXPECT_EQ(buffer_[0], '#');
    EXPECT_EQ(Get("S", "missing", "d", 1), 0u);
    EXPECT_EQ(buffer_[0], '#');
    EXPECT_EQ(Get("S", "k", "d", 0), 0u);
    EXPECT_EQ(buffer_[0], '#');
}

struct DefaultCase {
    const char* what;
    std::string fileText;
    const char* defaultValue;
    std::uint32_t size;
    std::uint32_t result;
    std::string text;
};

// Each case deletes the file first, and an empty fileText leaves it absent. An empty or "" value
// counts as missing. A null default gives 0 and an empty string. "0123456789" into 5 gives "0123"
// and 4.
TEST_F(ManagerTest, DefaultStandsForMissingOrEmptyValues) {
    const std::vector<DefaultCase> cases = {
        {"missing file", "", "dflt", 648, 4, "dflt"},
        {"missing section", "[T]\nk=v\n", "dflt", 648, 4, "dflt"},
        {"missing key", "[S]\nother=v\n", "dflt", 648, 4, "dflt"},
        {"empty value", "[S]\nk=\n", "dflt", 648, 4, "dflt"},
        {"empty quoted value", "[S]\nk=\"\"\n", "dflt", 648, 4, "dflt"},
        {"no default", "[S]\nother=v\n", nullptr, 648, 0, ""},
        {"default longer than the buffer", "", "0123456789", 5, 4, "0123"},
    };
    for (const DefaultCase& c : cases) {
        fs::remove(file_);
        if (!c.fileText.empty()) {
            WriteFile(file_, c.fileText);
        }
        EXPECT_EQ(Get("S", "k", c.defaultValue, c.size), c.result) << c.what;
        EXPECT_EQ(Text(), c.text) << c.what;
    }
}

TEST_F(ManagerTest, ListsOfSectionsAndKeys) {
    WriteFile(file_, "[one]\na=1\nbb=2\n[two]\n");
    // Null section and key ask for the section names: "one\0two\0" is 8 bytes counted, then the
    // closing zero.
    EXPECT_EQ(Get(nullptr, nullptr, "", 648), 8u);
    EXPECT_EQ(std::string(buffer_.data(), 10), std::string("one\0two\0\0\0", 10));
    // A null key lists the keys of the section: "a\0bb\0" returns 5.
    EXPECT_EQ(Get("one", nullptr, "", 648), 5u);
    EXPECT_EQ(std::string(buffer_.data(), 7), std::string("a\0bb\0\0\0", 7));
    EXPECT_EQ(Get("one", "", "", 648), 5u) << "an empty key asks for the list too";
    // A section without keys: the default, which is empty, as a list.
    EXPECT_EQ(Get("two", nullptr, "", 648), 0u);
    EXPECT_EQ(std::string(buffer_.data(), 2), std::string("\0\0", 2));
}

TEST_F(ManagerTest, CutListStillEndsInTwoZeros) {
    WriteFile(file_, "[alpha]\n[beta]\n[gamma]\n");
    // "alpha\0beta\0gamma\0" into 9 keeps "alpha\0b" (7 counted) and ends with two zeros, without
    // touching byte 9.
    const std::uint32_t result = Get(nullptr, nullptr, "", 9);
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(std::string(buffer_.data(), 9), std::string("alpha\0b\0\0", 9));
    EXPECT_EQ(buffer_[9], '#');
}

TEST_F(ManagerTest, LargeFileValuesAreReadWhole) {
    // Files above 4096 bytes are read with a buffer of their own size.
    const std::string value(5000, 'w');
    // The 3000-byte filler pushes the file past 4096 bytes before the key is reached.
    WriteFile(file_, "[S]\nfiller=" + std::string(3000, 'f') + "\nk=" + value + "\n");
    EXPECT_EQ(Get("S", "k", "d", 6000), 5000u);
    EXPECT_EQ(Text(), value);
    const std::string huge(100000, 'h');
    // A 100000-character value must also come back whole when the buffer is large enough.
    WriteFile(file_, "[S]\nk=" + huge + "\n");
    EXPECT_EQ(Get("S", "k", "d", 200000), 100000u);
    EXPECT_EQ(Text(), huge);
}

// SetValue returns 0 on success and creates the file on the first write.
TEST_F(ManagerTest, SetValueWritesAndDeletes) {
    EXPECT_EQ(Manager().SetValue("S", "a", "1", file_.c_str()), 0);
    EXPECT_EQ(Manager().SetValue("S", "b", "2", file_.c_str()), 0);
    EXPECT_EQ(Manager().SetValue("T", "c", "3", file_.c_str()), 0);
    EXPECT_EQ(Get("S", "a", "", 16), 1u);
    EXPECT_EQ(Text(), "1");

    // A null value deletes just that key; the other keys in the section stay.
    EXPECT_EQ(Manager().SetValue("S", "a", nullptr, file_.c_str()), 0);
    EXPECT_EQ(Get("S", "a", "gone", 16), 4u);
    EXPECT_EQ(Text(), "gone");
    EXPECT_EQ(Get("S", "b", "", 16), 1u);

    // A null key deletes the whole section, leaving only "T\0", which returns 2.
    EXPECT_EQ(Manager().SetValue("S", nullptr, nullptr, file_.c_str()), 0);
    EXPECT_EQ(Get(nullptr, nullptr, "", 16), 2u);
    EXPECT_EQ(std::string(buffer_.data(), 4), std::string("T\0\0\0", 4));
}

// A write into a folder that does not exist, or to a path that is a directory, gives a negative
// status; the low-level write returns false.
TEST_F(ManagerTest, FailedWriteIsANegativeStatus) {
    EXPECT_LT(Manager().SetValue("S", "k", "v", Ini("missing/folder/x.ini").c_str()), 0);
    fs::create_directories(Ini("a-folder.ini"));
    EXPECT_LT(Manager().SetValue("S", "k", "v", Ini("a-folder.ini").c_str()), 0);
    EXPECT_FALSE(profile::_UtilWritePrivateProfileString("S", "k", "v",
                                                         Ini("missing/x.ini").c_str(), "t", 1));
}

// Both paths give the same FileTableKey, SENDERROR.INI, yet each read still returns its own file's
// value.
TEST_F(ManagerTest, FolderOfTheFileDoesNotMatterForTheValue) {
    WriteFile(Ini("sub/sendError.ini"), "[CONFIG]\nk=sub\n");
    WriteFile(Ini("sendERROR.INI"), "[CONFIG]\nk=top\n");
    char buffer[16];
    EXPECT_EQ(Manager().GetValue("CONFIG", "k", "", buffer, 16, Ini("sub/sendError.ini").c_str()),
              3u);
    EXPECT_STREQ(buffer, "sub");
    EXPECT_EQ(Manager().GetValue("CONFIG", "k", "", buffer, 16, Ini("sendERROR.INI").c_str()), 3u);
    EXPECT_STREQ(buffer, "top");
}

TEST_F(ManagerTest, LoadKeepsTheDataLocation) {
    // "<NA>" is stored as an empty version, and the other two strings are kept as given.
    EXPECT_EQ(profile::UtilProfileLoad("Norvik", "<NA>", "third"), 0);
    EXPECT_TRUE(Manager().DataLocation().isSet);
    EXPECT_EQ(Manager().DataLocation().productName, "Norvik");
    EXPECT_EQ(Manager().DataLocation().version, "");
    EXPECT_EQ(Manager().DataLocation().third, "third");
    // A later load replaces every field, and a null product becomes empty.
    EXPECT_EQ(profile::UtilProfileLoad(nullptr, "21", nullptr), 0);
    EXPECT_EQ(Manager().DataLocation().productName, "");
    EXPECT_EQ(Manager().DataLocation().version, "21");
    // Reads go on after a reset.
    WriteFile(file_, "[S]\nk=v\n");
    // After an unload, GetValue still reads the file.
    EXPECT_EQ(profile::UtilProfileUnload(), 0);
    EXPECT_EQ(Get("S", "k", "", 16), 1u);
}

class ReroutedFunctionsTest : public ProfileFixture {
  protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        file_ = Ini("r.ini");
    }
    std::string file_;
};

// Leading spaces and a sign are allowed, and digits are read up to the first other character.
// "0x1F" and "- 3" give 0. Values out of range clamp to INT_MAX or INT_MIN.
TEST_F(ReroutedFunctionsTest, IntegerValues) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"7", 7},
        {"abc", 0},
        {"-12", -12},
        {"12abc", 12},
        {" 42 ", 42},
        {"0x1F", 0},
        {"+3", 3},
        {"- 3", 0},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
        {std::string(100, '1'), 2147483647},
    };
    for (const auto& [text, expected] : cases) {
        WriteFile(file_, "[CONFIG]\nInetSession=" + text + "\n");
        EXPECT_EQ(
            profile::_UtilGetPrivateProfileInt("CONFIG", "InetSession", 5, file_.c_str(), "t", 1),
            expected)
            << text;
    }
    // A missing key returns the default unchanged, even at INT_MAX.
    WriteFile(file_, "[CONFIG]\n");
    EXPECT_EQ(profile::_UtilGetPrivateProfileInt("CONFIG", "InetSession", 0, file_.c_str(), "t", 1),
              0);
    EXPECT_EQ(
        profile::_UtilGetPrivateProfileInt("CONFIG", "InetSession", -77, file_.c_str(), "t", 1),
        -77);
    EXPECT_EQ(profile::_UtilGetPrivateProfileInt("CONFIG", "InetSession", 2147483647, file_.c_str(),
                                                 "t", 1),
              2147483647);
}

TEST_F(ReroutedFunctionsTest, SectionWriteWritesEveryEntry) {
    // Entries are zero-separated "key=value" strings, and the array's own terminator supplies the
    // closing second zero.
    const char entries[] = "a=1\0b=2\0";
    EXPECT_TRUE(profile::_UtilWritePrivateProfileSection("S", entries, file_.c_str(), "t", 1));
    char buffer[64] = {};
    EXPECT_EQ(profile::_UtilGetPrivateProfileSection("S", buffer, 64, file_.c_str(), "t", 2), 4u);
    // The section read gives "a\0b\0" followed by two zeros, with 4 counted.
    EXPECT_EQ(std::string(buffer, 6), std::string("a\0b\0\0\0", 6));
    EXPECT_EQ(profile::_UtilGetPrivateProfileInt("S", "b", 0, file_.c_str(), "t", 3), 2);
}

TEST_F(ReroutedFunctionsTest, EmptySectionWriteDeletesTheSection) {
    // Both a null list and an empty list remove section S and leave T alone.
    for (const char* entries : {static_cast<const char*>(nullptr), "\0\0"}) {
        WriteFile(file_, "[S]\na=1\n[T]\nb=2\n");
        EXPECT_TRUE(profile::_UtilWritePrivateProfileSection("S", entries, file_.c_str(), "t", 1));
        char buffer[64] = {};
        EXPECT_EQ(profile::_UtilGetPrivateProfileSectionNames(buffer, 64, file_.c_str(), "t", 2),
                  2u);
        EXPECT_EQ(std::string(buffer, 3), std::string("T\0\0", 3));
    }
}

TEST_F(ReroutedFunctionsTest, SectionWriteEntryForms) {
    // An entry without '=' is skipped and makes the call return false, but the other entries are
    // still written. Each entry splits at its first '=', so k holds "v=w".
    const char entries[] = "plain\0k=v=w\0e=\0";
    EXPECT_FALSE(profile::_UtilWritePrivateProfileSection("S", entries, file_.c_str(), "t", 1))
        << "an entry without '=' is not written, and the call says so";
    char buffer[64] = {};
    profile::_UtilGetPrivateProfileString("S", "k", "", buffer, 64, file_.c_str(), "t", 2);
    EXPECT_STREQ(buffer, "v=w");
    EXPECT_EQ(profile::_UtilGetPrivateProfileString("S", "plain", "none", buffer, 64, file_.c_str(),
                                                    "t", 3),
              4u);
    EXPECT_STREQ(buffer, "none");
}

// A 10002-character entry comes back as an 8189-character value, and the entry after it is still
// written.
TEST_F(ReroutedFunctionsTest, LongSectionEntryIsCutToTheWorkBuffer) {
    std::string entries = "k=" + std::string(10000, 'x');
    entries.push_back('\0');
    entries += "next=1";
    entries.push_back('\0');
    EXPECT_TRUE(
        profile::_UtilWritePrivateProfileSection("S", entries.c_str(), file_.c_str(), "t", 1));
    std::vector<char> buffer(20000);
    EXPECT_EQ(profile::_UtilGetPrivateProfileString("S", "k", "", buffer.data(), 20000,
                                                    file_.c_str(), "t", 2),
              8189u);
    EXPECT_EQ(profile::_UtilGetPrivateProfileInt("S", "next", 0, file_.c_str(), "t", 3), 1);
}

// The Win.ini functions use Win.ini in the current directory, created on the first write.
TEST_F(ReroutedFunctionsTest, WinIniIsAFileOfTheCurrentFolder) {
    EXPECT_TRUE(profile::_UtilWriteProfileString("S", "k", "v", "t", 1));
    EXPECT_TRUE(fs::exists(tree_.Path("cwd/Win.ini")));
    char buffer[16] = {};
    EXPECT_EQ(profile::_UtilGetProfileString("S", "k", "", buffer, 16, "t", 2), 1u);
    EXPECT_STREQ(buffer, "v");
    // A null or empty file name for the private functions reaches that same Win.ini.
    EXPECT_EQ(profile::_UtilGetPrivateProfileString("S", "k", "", buffer, 16, nullptr, "t", 3), 1u);
    EXPECT_EQ(profile::_UtilGetPrivateProfileString("S", "k", "", buffer, 16, "", "t", 4), 1u);
    // "v" has no digits, so the integer read gives 0; a missing key gives the default.
    EXPECT_EQ(profile::_UtilGetProfileInt("S", "k", 9, "t", 5), 0);
    EXPECT_EQ(profile::_UtilGetProfileInt("S", "none", 9, "t", 6), 9);
}

TEST_F(ReroutedFunctionsTest, DamagedFilesGiveDefaults) {
    // A 70000-byte pattern computed from each byte's index, so the file has no usable structure.
    std::string garbage(70000, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>((i * 7919u) >> 3);
    }
    // Each shape must give the defaults: pattern bytes, one long line with no header, a line of
    // only '=', and a header that never closes.
    const std::vector<std::string> files = {
        garbage,
        std::string(100000, 'x'),
        "[S]\n" + std::string(100000, '=') + "\n",
        "[" + std::string(100000, 'S'),
    };
    for (const std::string& bytes : files) {
        WriteFile(file_, bytes);
        char buffer[32] = {};
        EXPECT_EQ(profile::_UtilGetPrivateProfileString("S", "k", "dflt", buffer, 32, file_.c_str(),
                                                        "t", 1),
                  4u);
        EXPECT_STREQ(buffer, "dflt");
        EXPECT_EQ(profile::_UtilGetPrivateProfileInt("S", "k", 3, file_.c_str(), "t", 2), 3);
    }
}

}  // namespace
}  // namespace nvse::testing
