/*
 * Checks the helpers that add one child element to an XML parent and the helpers that append nodes
 * and save documents. Each value builder writes the value as the new child's text and returns 0,
 * or kXmlFailed after one COM error box. The append and create helpers show no box. The save
 * helper releases the document even when the save fails. Each test takes a fresh document and a
 * detached Parent element from the fixture, and injects faults into single XML calls through the
 * platform layer.
 */
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "report/report_test_support.h"
#include "xml/xml_builders.h"

namespace nvse::testing {
namespace {

class XmlBuildersTest : public ReportTest {
  protected:
    // The Parent element is only created here, not appended to the document; the save test appends
    // it itself before saving.
    void SetUp() override {
        ReportTest::SetUp();
        parent_ = document_->CreateElement(u"Parent", nullptr);
        ASSERT_TRUE(parent_);
    }
    platform::XmlNode parent_;
};

TEST_F(XmlBuildersTest, ValueBuildersWriteTheirForms) {
    // The unsigned constant wraps into a negative int32: 0x80004005 is 2147500037, and less 2^32
    // that gives -2147467259, the text expected below.
    ASSERT_EQ(AddXmlNumElement("Num", static_cast<std::int32_t>(0x80004005u), parent_, *document_),
              0);
    // Only the first number reaches the text, as eight lowercase hex digits; the second argument
    // never shows, whether it is 0xDEADBEEF or 0.
    ASSERT_EQ(AddXmlHexElement("Hex", 0x1F, 0xDEADBEEF, parent_, *document_), 0);
    ASSERT_EQ(AddXmlHexElement("HexTop", 0xC0000005u, 0, parent_, *document_), 0);
    // Pointers are written as sixteen uppercase hex digits, and null as sixteen zeros.
    ASSERT_EQ(AddXmlPtrElement("Null", nullptr, parent_, *document_), 0);
    ASSERT_EQ(
        AddXmlPtrElement("Ptr", reinterpret_cast<const void*>(0xABCDEF12u), parent_, *document_),
        0);
    ASSERT_EQ(AddXmlFloatElement("Float", 9.11f, parent_, *document_), 0);
    // UTF-8 text and '<' go into the text unchanged, and a null string gives an element with empty
    // text.
    ASSERT_EQ(AddXmlTextElement("Text", "a\xC3\xBC<", parent_, *document_), 0);
    ASSERT_EQ(AddXmlTextElement("NullText", nullptr, parent_, *document_), 0);
    // The UTF-16 input comes out as UTF-8 bytes.
    ASSERT_EQ(AddXmlWideTextElement("Wide", u"\u20AC1", parent_, *document_), 0);
    const std::vector<std::string> expected = {"Num=-2147467259",
                                               "Hex=0x0000001f",
                                               "HexTop=0xc0000005",
                                               "Null=0x0000000000000000",
                                               "Ptr=0x00000000ABCDEF12",
                                               "Float=9.11",
                                               "Text=a\xC3\xBC<",
                                               "NullText=",
                                               "Wide=\xE2\x82\xAC"
                                               "1"};
    EXPECT_EQ(ChildTexts(parent_), expected);
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(XmlBuildersTest, FailingValueBuilderShowsTheBoxAndLeavesTheParentAlone) {
    using platform::XmlCall;
    // A fault in any of the three steps must give kXmlFailed and exactly one COM error, and must
    // leave no half-built child under the parent.
    for (XmlCall call : {XmlCall::kCreateElement, XmlCall::kSetText, XmlCall::kAppendChild}) {
        notifier_.messages.clear();
        platform::InjectXmlFault(call, 0);
        EXPECT_EQ(AddXmlTextElement("Text", "x", parent_, *document_), platform::kXmlFailed);
        EXPECT_EQ(notifier_.ComErrors(), 1);
        EXPECT_FALSE(parent_.HasChildNodes());
    }
    platform::InjectXmlFault(XmlCall::kSetTypedValue, 0);
    // A fault in setting the typed value of a number also fails the whole builder without adding a
    // child.
    EXPECT_EQ(AddXmlNumElement("Num", 1, parent_, *document_), platform::kXmlFailed);
    EXPECT_FALSE(parent_.HasChildNodes());
    platform::XmlNode none;
    // A default XmlNode is empty, and passing it as the parent gives a negative status.
    EXPECT_LT(AddXmlTextElement("Text", "x", none, *document_), 0);
}

TEST_F(XmlBuildersTest, AppendWithNothingToDoGivesOneAndShowsNothing) {
    platform::XmlNode none;
    platform::XmlNode child = CreateXmlNode(*document_, platform::XmlNodeType::kElement, "Child");
    ASSERT_TRUE(child);
    // An empty parent or an empty child counts as nothing to do: the result is 1 and neither node
    // is touched.
    EXPECT_EQ(AppendXmlChild(parent_, none), 1);
    EXPECT_EQ(AppendXmlChild(none, child), 1);
    EXPECT_TRUE(child);
    EXPECT_FALSE(parent_.HasChildNodes());
    EXPECT_EQ(AppendXmlChild(parent_, child), 0);
    // A successful append empties the caller's child handle, since the parent now holds the node.
    EXPECT_FALSE(child);
    EXPECT_TRUE(parent_.HasChildNodes());

    platform::XmlStatus status = 0;
    // A text-type node cannot be made with a name, so creation fails and the negative status goes
    // out through the pointer.
    EXPECT_FALSE(CreateXmlNode(*document_, platform::XmlNodeType::kText, "Text", &status));
    EXPECT_LT(status, 0);
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(XmlBuildersTest, SaveReleasesTheDocumentWhetherOrNotItWorked) {
    const std::string path = tree_.Path("saved.xml");
    std::unique_ptr<platform::XmlDocument> none;
    // A null document is not an error: 0 is returned and no file is written.
    EXPECT_EQ(SaveXmlDocument(none, path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    document_->AppendDeclaration();
    ASSERT_EQ(document_->AppendChild(parent_), 0);
    EXPECT_EQ(SaveXmlDocument(document_, path), 0);
    // The document pointer is reset after a save, whether or not the save worked.
    EXPECT_EQ(document_, nullptr);
    // The saved file holds the declaration and the childless Parent written as a self-closing
    // element, each on its own line.
    EXPECT_EQ(ReadWholeFile(path), "<?xml version=\"1.0\"?>\n<Parent/>\n");

    auto failing = platform::XmlDocument::Create(nullptr);
    platform::InjectXmlFault(platform::XmlCall::kSave, 0);
    EXPECT_EQ(SaveXmlDocument(failing, tree_.Path("failed.xml")), platform::kXmlFailed);
    EXPECT_EQ(failing, nullptr);
    EXPECT_FALSE(std::filesystem::exists(tree_.Path("failed.xml")));
    // Saving shows nothing itself: the caller decides what a failed save means.
    EXPECT_TRUE(notifier_.messages.empty());
}

}  // namespace
}  // namespace nvse::testing
