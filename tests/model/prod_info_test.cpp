/*
 * Checks the product record: its defaults and runtime class data, how SetProdInfo treats null,
 * empty and zero arguments, copying, cutting overlong texts at byte limits, the product-ID sum,
 * and the XML element with its failure handling. Each test runs under ModelTest, so a recording
 * notifier counts error boxes and injected XML faults are cleared afterwards.
 */
#include <cstring>
#include <memory>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "model/model_test_support.h"
#include "platform/files/paths.h"

namespace nvse::testing {
namespace {

class ProdInfoTest : public ModelTest {};

// Reaches the protected product-ID calculation.
class ProdIdProbe : public ProdInfo {
  public:
    using ProdInfo::BuildProdID;
};

// Both folders default to the process's current directory, so the expected value is read at run
// time rather than fixed.
void ExpectDefaults(const ProdInfo& info) {
    const std::string here = platform::CurrentDirectory();
    EXPECT_STREQ(info.GetProdName(), "Unknown");
    EXPECT_STREQ(info.GetSubProdName(), "");
    EXPECT_STREQ(info.GetProdVersion(), "1");
    EXPECT_STREQ(info.GetProdRelease(), "1");
    EXPECT_EQ(info.GetProgDir(), here);
    EXPECT_EQ(info.GetDataDir(), here);
}

TEST_F(ProdInfoTest, NewObjectHasTheDefaultsAndItsClassInformation) {
    ProdInfo info;
    ExpectDefaults(info);
    EXPECT_EQ(info.GetProdID(), 0u);
    EXPECT_STREQ(info.GetRuntimeClass()->className, "ProdInfo");
    EXPECT_EQ(info.GetRuntimeClass()->schema, 0xFFFFu);
    EXPECT_EQ(info.GetRuntimeClass(), ProdInfo::GetThisClass());
    // CreateObject returns a new object the test owns; it must start with the same defaults as one
    // built on the stack.
    std::unique_ptr<ProdInfo> created(ProdInfo::CreateObject());
    ASSERT_NE(created, nullptr);
    ExpectDefaults(*created);
}

TEST_F(ProdInfoTest, SetProdInfoDefaultsMissingTextsAndKeepsTheIdForZero) {
    // Null and empty are each tried on a fresh product: both put every text back to its default,
    // while the ID argument 0 leaves the earlier 7 in place.
    for (const char* missing : {static_cast<const char*>(nullptr), ""}) {
        ProdInfo info;
        info.SetProdInfo("Norvik", "Pro", "9", "R2", "/opt/a", "/var/a", 7);
        info.SetProdInfo(missing, missing, missing, missing, missing, missing, 0);
        ExpectDefaults(info);
        EXPECT_EQ(info.GetProdID(), 7u);
    }
    ProdInfo info;
    info.SetProdInfo("Norvik", "Pro", "9", "R2", "/opt/a", "/var/a", 7);
    // A nonzero ID replaces the old one.
    info.SetProdInfo("Norvik", "Pro", "9", "R2", "/opt/a", "/var/a", 8);
    EXPECT_EQ(info.GetProdID(), 8u);
    EXPECT_STREQ(info.GetSubProdName(), "Pro");
}

TEST_F(ProdInfoTest, CopiesCarryEveryFieldAndSelfAssignmentChangesNothing) {
    ProdInfo source;
    source.SetProdInfo("Norvik", "Pro", "9", "R2", "/opt/a", "/var/a", 7);
    ProdInfo copy(source);
    ProdInfo assigned;
    assigned = source;
    // SetProdInfo(source) called on itself returns the object, so the self-assigned case is
    // checked by the same loop.
    for (const ProdInfo* info : {&copy, &assigned, &source.SetProdInfo(source)}) {
        EXPECT_STREQ(info->GetProdName(), "Norvik");
        EXPECT_STREQ(info->GetSubProdName(), "Pro");
        EXPECT_STREQ(info->GetProdVersion(), "9");
        EXPECT_STREQ(info->GetProdRelease(), "R2");
        EXPECT_STREQ(info->GetProgDir(), "/opt/a");
        EXPECT_STREQ(info->GetDataDir(), "/var/a");
        EXPECT_EQ(info->GetProdID(), 7u);
    }
}

TEST_F(ProdInfoTest, OverlongTextIsCutWithoutSplittingACharacter) {
    ProdInfo info;
    // 126 bytes and a two-byte character: only the 126 fit in 127.
    const std::string name = std::string(126, 'a') + "\xC3\xA9" + "tail";
    // The setter returns the stored text, so strlen measures what was kept.
    EXPECT_EQ(std::strlen(info.SetProdName(name.c_str())), 126u);
    // 258 bytes and a three-byte character: 258 fit in 259.
    const std::string folder = std::string(258, 'd') + "\xE2\x82\xAC";
    EXPECT_EQ(std::strlen(info.SetProgDir(folder.c_str())), 258u);
    // Exactly 259 bytes is the limit itself and comes back whole.
    const std::string exact = std::string(259, 'd');
    EXPECT_EQ(info.SetDataDir(exact.c_str()), exact);
}

TEST_F(ProdInfoTest, ProductIdIsTheSumOfCharactersTimesPositions) {
    ProdIdProbe probe;
    // Positions count from 0: "AB" is 65*0 + 66*1 = 66 and "ABC" adds 67*2 for 200, so the first
    // character never counts.
    EXPECT_EQ(probe.BuildProdID("AB"), 66u);
    EXPECT_EQ(probe.BuildProdID("ABC"), 200u);
    EXPECT_EQ(probe.BuildProdID(""), 0u);
    // Bytes above 127 count as negative values.
    EXPECT_EQ(probe.BuildProdID("a\xFF"), 0xFFFFFFFFu);
    probe.SetProdName("AB");
    // A null argument falls back to the object's own product name, here "AB".
    EXPECT_EQ(probe.BuildProdID(nullptr), 66u);
}

TEST_F(ProdInfoTest, ElementHoldsTheSixTextsInOrderAndNotTheId) {
    ProdInfo info;
    info.SetProdInfo("Norvik \xC3\x9C", "", "9.1", "R2", "/opt/a", "/var/a", 7);
    platform::XmlNode element = info.AddInfo2Xml(*document_);
    ASSERT_TRUE(element);
    EXPECT_EQ(Utf8(element.Name()), "ProductInfo");
    // The children come in this order, version before sub-product name; an empty sub-product name
    // is still written as an empty child, and the ID is never written.
    const std::vector<std::string> expected = {
        "ProductName=Norvik \xC3\x9C", "ProductVersion=9.1", "SubProductName=",
        "ProductRelease=R2",           "ProductDir=/opt/a",  "ProductDataDir=/var/a"};
    EXPECT_EQ(ChildTexts(element), expected);
    EXPECT_EQ(notifier_.messages.size(), 0u);
}

TEST_F(ProdInfoTest, FailingChildShowsTheBoxAndStopsTheElement) {
    ProdInfo info;
    // The third SetText call (counting from 0) fails: the first two children stay, the element is
    // still returned, and one box is shown.
    platform::InjectXmlFault(platform::XmlCall::kSetText, 2);
    platform::XmlNode element = info.AddInfo2Xml(*document_);
    ASSERT_TRUE(element);
    EXPECT_EQ(ChildTexts(element).size(), 2u);
    EXPECT_EQ(notifier_.ComErrors(), 1);

    // A failing first element creation gives an empty node and a second box.
    platform::InjectXmlFault(platform::XmlCall::kCreateElement, 0);
    EXPECT_FALSE(info.AddInfo2Xml(*document_));
    EXPECT_EQ(notifier_.ComErrors(), 2);
}

}  // namespace
}  // namespace nvse::testing
