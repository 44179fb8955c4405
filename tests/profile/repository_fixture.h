// A private world for the settings library's repositories: the host executable lies in
// <tree>/App/ with its file table beside it, the common data folder is <tree>/state/ (so the
// product's folder is <tree>/state/Orvane/), and every request goes through the public header.
#ifndef NVSE_TESTS_PROFILE_REPOSITORY_FIXTURE_H_
#define NVSE_TESTS_PROFILE_REPOSITORY_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "OrvaneUtilities/OrvaneUtilities.h"
#include "platform/files/host_executable_override.h"
#include "platform/text/text_codec.h"
#include "profile/profile_fixture.h"

namespace nvse::testing {

// The host's table: one file per repository and one that always stays an INI file.
inline constexpr const char* kHostTable =
    "[Files]\n"
    "Prefs.ini = ApplicationCommonDataDirectory, main\n"
    "USER.INI = ApplicationVersionIndependentCommonDataDirectory, profile\n"
    "TaxTables.ini = PayrollFormsCommonDataDirectory, payroll\n"
    "PLAIN.INI = ApplicationCommonDataDirectory, ini\n"
    "unknown.ini = NoSuchDirectory, main\n"
    "other.ini = ApplicationCommonDataDirectory, nowhere\n";

class RepositoryFixture : public ProfileFixture {
  protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        platform::SetHostExecutablePathForTesting(tree_.Path("App/host"));
        WriteTable(kHostTable);
    }
    void TearDown() override {
        platform::SetHostExecutablePathForTesting("");
        ProfileFixture::TearDown();
    }

    void WriteTable(const std::string& text) {
        WriteFile(tree_.Path("App/SettingsFileTable.ini"), text);
        UtilProfileUnload();
    }

    std::string AppFolder() const { return tree_.Path("state/Orvane/"); }
    std::string MainRepository() const { return AppFolder() + "MainRepository.xml"; }
    std::string ProfileRepository() const { return AppFolder() + "ProfileRepository.xml"; }
    std::string PayrollRepository() const {
        return AppFolder() + "components/payroll/PayrollRepository.xml";
    }

    // The value (or zero-separated list, with its zeros) and the count the call returned.
    static std::string Get(const char* file, const char* section, const char* key,
                           const char* defaultValue = "<default>") {
        char buffer[8192];
        const std::uint32_t count =
            UtilGetPrivateProfileString(section, key, defaultValue, buffer, sizeof buffer, file);
        return std::string(buffer, count);
    }
    static bool Set(const char* file, const char* section, const char* key, const char* value) {
        return UtilWritePrivateProfileString(section, key, value, file) != 0;
    }

    // A repository file's text (it is UTF-16) as UTF-8, without its byte order mark.
    static std::string RepositoryText(const std::string& path) {
        const std::string bytes = ReadFile(path);
        std::u16string text;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        if (!text.empty() && text.front() == u'\xFEFF') {
            text.erase(0, 1);
        }
        return platform::Utf16ToUtf8(text);
    }
    // Writes text as UTF-16 (little-endian, with a byte order mark).
    static void WriteRepository(const std::string& path, std::string_view text) {
        const std::u16string wide = platform::Utf8ToUtf16(text);
        std::string bytes = "\xFF\xFE";
        for (const char16_t c : wide) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        WriteFile(path, bytes);
    }
};

}  // namespace nvse::testing

#endif  // NVSE_TESTS_PROFILE_REPOSITORY_FIXTURE_H_
