/*
 * Checks reading sign-on and proxy credentials from the settings file beside the host executable.
 * Unset sign-on values fall back to a built-in default. Unset proxy values stay empty, and long
 * values are cut. The third test turns on the profile trace and checks that key names are logged
 * but no credential value ever is.
 */
#include "settings/credentials.h"

#include <string>

#include "settings/settings_fixture.h"

namespace nvse::testing {
namespace {

// Both the sign-on user and the sign-on password fall back to this value.
constexpr const char* kDefaultSignon = "ecopjbglcnv871821569";

class CredentialsTest : public SettingsFixture {
  protected:
    void WriteSettings(const std::string& text) { WriteFile(SettingsPath(), text); }
};

TEST_F(CredentialsTest, DefaultsWhenNotConfiguredOrEmpty) {
    for (const std::string& settings :
         {std::string(), std::string("[CONFIG]\nSignonLogin=\nSignonPassword=\nProxyUser=\n")}) {
        WriteSettings(settings);
        const Credentials signon = ReadSignonCredentials();
        EXPECT_STREQ(signon.user.c_str(), kDefaultSignon);
        EXPECT_STREQ(signon.password.c_str(), kDefaultSignon);
        const Credentials proxy = ReadProxyCredentials();
        EXPECT_STREQ(proxy.user.c_str(), "");
        EXPECT_STREQ(proxy.password.c_str(), "");
    }
}

TEST_F(CredentialsTest, ConfiguredValuesAreReadAndLongOnesCut) {
    const std::string longValue(5000, 'v');
    WriteSettings("[CONFIG]\nSignonLogin=login-x\nSignonPassword=" + longValue +
                  "\nProxyUser=proxy-user\nProxyPassword=proxy-secret\n");
    const Credentials signon = ReadSignonCredentials();
    EXPECT_STREQ(signon.user.c_str(), "login-x");
    // The 5000-character value comes back as its first 1023 characters.
    EXPECT_EQ(std::string(signon.password.c_str()), longValue.substr(0, 1023));
    const Credentials proxy = ReadProxyCredentials();
    EXPECT_STREQ(proxy.user.c_str(), "proxy-user");
    EXPECT_STREQ(proxy.password.c_str(), "proxy-secret");
}

TEST_F(CredentialsTest, CredentialsNeverReachTheProfileTrace) {
    WriteFile(tree_.Path("module/FileLocations.ini"), "[debugging]\nIsIniLogOn=1\n");
    // The reset makes the redirection switches be read again, so the IsIniLogOn setting just
    // written takes effect.
    Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    const std::string trace = tree_.Path("state/Orvane/SendError/IniShimLogger.txt");

    // The settings file does not exist yet, so this read yields the default.
    EXPECT_STREQ(ReadSignonCredentials().password.c_str(), kDefaultSignon);
    WriteSettings("[CONFIG]\nSignonPassword=file-secret\nProxyPassword=proxy-secret\n");
    EXPECT_STREQ(ReadProxyCredentials().password.c_str(), "proxy-secret");
    ReadSignonCredentials();

    const std::string text = ReadFile(trace);
    EXPECT_NE(text.find("\"SignonPassword\""), std::string::npos) << "the reads are traced";
    // Neither the default nor any configured secret may appear in the trace.
    EXPECT_EQ(text.find(kDefaultSignon), std::string::npos);
    EXPECT_EQ(text.find("file-secret"), std::string::npos);
    EXPECT_EQ(text.find("proxy-secret"), std::string::npos);
}

}  // namespace
}  // namespace nvse::testing
