/*
 * Checks that MaskSignonPassword replaces the text of every UserPass element in an XML string with
 * eight asterisks, whatever its length or content. The markup is left as it is, and so are
 * elements with other names and self-closing UserPass elements.
 */
#include "settings/password_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nvse {
namespace {

struct MaskCase {
    const char* what;
    std::string xml;
    std::string expected;
};

TEST(MaskSignonPasswordTest, HidesEveryPasswordText) {
    // Masking goes by the element name exactly: UserPassword is not touched, but blanks, a line
    // break or attributes after the name are.
    const std::vector<MaskCase> cases = {
        {"sign-on element",
         "<SignonUserRq trnUID=\"1\"><UserLogin>login</UserLogin><UserPass>s3cret</UserPass>"
         "<ParentID>0</ParentID></SignonUserRq>",
         "<SignonUserRq trnUID=\"1\"><UserLogin>login</UserLogin><UserPass>********</UserPass>"
         "<ParentID>0</ParentID></SignonUserRq>"},
        {"two elements", "<UserPass>a</UserPass>x<UserPass>bb</UserPass>",
         "<UserPass>********</UserPass>x<UserPass>********</UserPass>"},
        {"empty text", "<UserPass></UserPass>", "<UserPass>********</UserPass>"},
        {"attributes and blanks", "<UserPass kind=\"x\" >p w</UserPass >",
         "<UserPass kind=\"x\" >********</UserPass >"},
        {"line break after the name", "<UserPass\n>pw</UserPass>",
         "<UserPass\n>********</UserPass>"},
        {"entities and markup inside", "<UserPass>a&lt;b<![CDATA[c]]></UserPass>",
         "<UserPass>********</UserPass>"},
        {"empty element", "<UserPass/><UserPass />", "<UserPass/><UserPass />"},
        {"other elements", "<UserPassword>keep</UserPassword><UserLogin>keep</UserLogin>",
         "<UserPassword>keep</UserPassword><UserLogin>keep</UserLogin>"},
        {"never closed", "<UserPass>s3cret and the rest", "<UserPass>********"},
        {"start tag never ended", "<UserPass kind=", "<UserPass kind="},
        {"no password", "<RPN><A>1</A></RPN>", "<RPN><A>1</A></RPN>"},
        {"empty text", "", ""},
        {"text after the element", "<UserPass>x</UserPass>\r\n<End/>",
         "<UserPass>********</UserPass>\r\n<End/>"},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(MaskSignonPassword(c.xml), c.expected) << c.what;
    }
}

TEST(MaskSignonPasswordTest, PasswordNeverSurvives) {
    const std::string xml =
        "<?xml version=\"1.0\"?><RPN><SignonMsgsRq version=\"1\"><SignonUserRq>"
        "<UserPass>ecopjbglcnv871821569</UserPass></SignonUserRq></SignonMsgsRq></RPN>";
    // The default sign-on password must not survive in a full sign-on request either.
    EXPECT_EQ(MaskSignonPassword(xml).find("ecopjbglcnv871821569"), std::string::npos);
}

}  // namespace
}  // namespace nvse
