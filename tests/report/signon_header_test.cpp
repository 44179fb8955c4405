/*
 * Tests SignonHeader, the record behind the SignonUserRq element. A new record takes defaults,
 * with the login and password read from the settings file the fixture writes. Each text setter
 * falls back to its default for null, empty or overlong input. SetSignonHeader draws a fresh
 * transaction ID. When one typed-value DOM call fails, AddInfo2Xml keeps the outer element but
 * leaves it empty.
 */
#include <string>

#include "report/report_test_support.h"
#include "report/signon_header.h"

namespace nvse::testing {
namespace {

class SignonHeaderTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        WriteSettings("SignonLogin=configured-login\nSignonPassword=configured-secret\n");
    }
};

// Same rule as in the report tests: 36 characters, hyphens at 8, 13, 18 and 23, and upper-case
// hexadecimal elsewhere.
bool IsUpperCaseTransactionId(const std::string& id) {
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (hyphen ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

TEST_F(SignonHeaderTest, NewRecordHasTheDefaultsAndTheConfiguredCredentials) {
    const SignonHeader header;
    EXPECT_EQ(header.GetVersion(), 1);
    EXPECT_TRUE(IsUpperCaseTransactionId(header.GetTransactionId())) << header.GetTransactionId();
    EXPECT_STREQ(header.GetUserLogin(), "configured-login");
    EXPECT_STREQ(header.GetUserPassword(), "configured-secret");
    EXPECT_EQ(header.GetParentId(), 0u);
    EXPECT_STREQ(header.GetLanguage(), "English");
    EXPECT_STREQ(header.GetAppId(), "Norvik Error Report");
    EXPECT_STREQ(header.GetAppVersion(), "1.0");
    // Every new record draws its own ID.
    EXPECT_NE(std::string(SignonHeader().GetTransactionId()), header.GetTransactionId());
}

// Each text field takes its default for null, empty, or a text that does not fit whole.
TEST_F(SignonHeaderTest, SettersFallBackToTheDefaultForTextsThatDoNotFit) {
    struct Case {
        // Each setter returns the text it stored. size is the buffer size including the
        // terminator, so size - 1 characters are the most that fit.
        const char* (SignonHeader::*set)(const char*);
        std::size_t size;
        const char* fallback;
    };
    const Case cases[] = {
        {&SignonHeader::SetUserLogin, 1024, "configured-login"},
        {&SignonHeader::SetUserPassword, 1024, "configured-secret"},
        {&SignonHeader::SetLanguage, 28, "English"},
        {&SignonHeader::SetAppId, 32, "Norvik Error Report"},
        {&SignonHeader::SetAppVersion, 10, "1.0"},
    };
    for (const Case& c : cases) {
        SignonHeader header;
        // For SetAppVersion, size 10: nine characters are kept, while ten give back "1.0".
        const std::string fits(c.size - 1, 'v');
        const std::string tooLong(c.size, 'v');
        EXPECT_EQ((header.*c.set)(fits.c_str()), fits);
        EXPECT_STREQ((header.*c.set)(tooLong.c_str()), c.fallback) << c.size;
        // After falling back, a short text is accepted again.
        EXPECT_STREQ((header.*c.set)("x"), "x");
        EXPECT_STREQ((header.*c.set)(""), c.fallback);
        EXPECT_STREQ((header.*c.set)(nullptr), c.fallback);
    }
}

TEST_F(SignonHeaderTest, SettingEverythingMakesAFreshTransactionId) {
    SignonHeader header;
    const std::string before = header.GetTransactionId();
    header.SetSignonHeader(3, 42, "me", "pw", 7, "Deutsch", "App", "2.0");
    EXPECT_NE(header.GetTransactionId(), before);
    EXPECT_EQ(header.GetVersion(), 3);
    EXPECT_EQ(header.GetClientTime(), 42);
    EXPECT_STREQ(header.GetUserLogin(), "me");
    EXPECT_STREQ(header.GetUserPassword(), "pw");
    EXPECT_EQ(header.GetParentId(), 7u);
    EXPECT_STREQ(header.GetLanguage(), "Deutsch");
    EXPECT_STREQ(header.GetAppId(), "App");
    EXPECT_STREQ(header.GetAppVersion(), "2.0");
}

TEST_F(SignonHeaderTest, ElementFailureKeepsTheOuterElement) {
    SignonHeader header;
    // The null texts take their defaults, and the client time is fixed so the formatted
    // ClientDateTime is known.
    header.SetSignonHeader(1, 1600000000, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    platform::XmlNode full = header.AddInfo2Xml(*document_);
    ASSERT_TRUE(full);
    const std::vector<std::string> expected = {
        "SignonUserRq=2020-09-13T12:26:40configured-loginconfigured-secret0EnglishNorvik Error "
        "Report1.0"};
    // ChildTexts gives the element name followed by the concatenated texts of its children.
    EXPECT_EQ(ChildTexts(full), expected);

    // ParentID is the fourth child of SignonUserRq.
    platform::InjectXmlFault(platform::XmlCall::kSetTypedValue, 0);
    platform::XmlNode partial = header.AddInfo2Xml(*document_);
    ASSERT_TRUE(partial);
    // One failing typed value leaves SignonUserRq with no children at all, not just one missing,
    // and shows one COM error box.
    EXPECT_FALSE(partial.HasChildNodes());
    EXPECT_EQ(notifier_.ComErrors(), 1);
}

}  // namespace
}  // namespace nvse::testing
