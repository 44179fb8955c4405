// The exported functions with the inputs a careless host passes: null pointers, empty and
// over-long strings, out-of-range values.
#include <gtest/gtest.h>

#include <string>

#include "NVSendError20/NVSendError20.h"
#include "support/exchange_environment.h"

namespace nvse::test {
namespace {

using ExportedApiTest = ExchangeEnvironment;

TEST_F(ExportedApiTest, NullPointersAreHarmless) {
    // Each call gets a null UploadData and must return without touching anything; those with a
    // result give 0.
    UDSetProdInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    UDSetErrorCode(nullptr, 1);
    UDSetErrorMsg(nullptr, "x");
    UDSetMemDump(nullptr, 1);
    UDSetNonUIMode(nullptr, 1);
    EXPECT_EQ(UDAddFile(nullptr, "a", "b"), 0);
    EXPECT_EQ(UDIsValidData(nullptr), 0);
    EXPECT_EQ(UDSendDataReport(nullptr, 1, 0), 0);
    EXPECT_EQ(AddObjList2CustomFieldList(nullptr), 0);
    EXPECT_EQ(AddObject2CustomFieldList(nullptr), 0);
    InstallSendErrorCallback(nullptr);
    UninstallSendErrorCallback(nullptr);

    UploadData data;
    // A null message leaves the message empty, while UDAddFile with null names still adds one
    // entry and returns 1.
    UDSetErrorMsg(&data, nullptr);
    EXPECT_EQ(data.GetErrorMsg(), "");
    EXPECT_EQ(UDAddFile(&data, nullptr, nullptr), 1);
    EXPECT_EQ(data.GetFileList().size(), 1u);
}

TEST_F(ExportedApiTest, DefaultsAfterNullProductStrings) {
    // Product name and version given as null, and sub-product name and release given as empty.
    // Name falls back to "Unknown", version and release to "1", and the empty sub-product name
    // stays empty.
    UDSetProdInfo(nullptr, "", nullptr, "", nullptr, "", 0);
    const ProdInfo& info = UploadData::m_ProdInfo;
    EXPECT_STREQ(info.GetProdName(), "Unknown");
    EXPECT_STREQ(info.GetSubProdName(), "");
    EXPECT_STREQ(info.GetProdVersion(), "1");
    EXPECT_STREQ(info.GetProdRelease(), "1");
    EXPECT_EQ(info.GetProdID(), 0u);
}

TEST_F(ExportedApiTest, OverLongStringsAreCutAtACharacterBoundary) {
    std::string name;
    // 200 copies of a two-byte character give 400 bytes, so any byte limit below that cuts the
    // string.
    while (name.size() < 400) {
        name += "\xC3\xA9";  // é, two bytes
    }
    UDSetProdInfo(name.c_str(), name.c_str(), name.c_str(), name.c_str(), name.c_str(),
                  name.c_str(), 1);
    const ProdInfo& info = UploadData::m_ProdInfo;
    // An odd cut such as 127 bytes would split a character, so the name keeps 63 characters (126
    // bytes); the program folder, held to a longer limit, likewise lands on an even 258.
    EXPECT_EQ(std::string(info.GetProdName()).size(), 126u) << "127 bytes fit; é is cut whole";
    EXPECT_EQ(std::string(info.GetProgDir()).size(), 258u);
    EXPECT_EQ(AddCustomStrObject(name.c_str(), name.c_str()), 1);
    EXPECT_EQ(std::string(UploadData::m_GlobalCustomDataFieldList.back().GetDescr()).size(), 126u);
}

TEST_F(ExportedApiTest, OutOfRangeValuesGiveTheDocumentedResults) {
    const auto sizeBefore = UploadData::m_GlobalCustomDataFieldList.size();
    // Each of these type values is refused with 0, and the global list must not grow.
    for (int type : {2, 4, -1, 1000}) {
        EXPECT_EQ(AddCustomNumObject(type, 5, "refused"), 0) << "type " << type;
    }
    EXPECT_EQ(UploadData::m_GlobalCustomDataFieldList.size(), sizeBefore);

    // 0x20 is the lowest value with a bit outside 0x1f.
    EXPECT_EQ(UDSendReport(0, 0x20, 0), 0) << "flags above 0x1f make the report invalid";
    EXPECT_EQ(UDSendReport(0, 0xFFFFFFFFu, 0), 0);
    EXPECT_EQ(GenerateErrorReport(), 0);
    // Nothing was sent, so the environment's notifier recorded no message.
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(ExportedApiTest, CustomFieldListsAreAppendedAndCompared) {
    const auto sizeBefore = UploadData::m_GlobalCustomDataFieldList.size();
    CustomFieldList list;
    list.push_back(CustomStrObject("v1", "d1"));
    list.push_back(CustomDWORDObject(31, "d2"));
    // A filled list returns 1 and appends both entries; an empty list returns 0 and appends none.
    EXPECT_EQ(AddObjList2CustomFieldList(&list), 1);
    CustomFieldList empty;
    EXPECT_EQ(AddObjList2CustomFieldList(&empty), 0);
    EXPECT_EQ(UploadData::m_GlobalCustomDataFieldList.size(), sizeBefore + 2);
    // The DWORD entry's value 31 reads back as the text "31".
    EXPECT_STREQ(UploadData::m_GlobalCustomDataFieldList.back().GetStrData(), "31");
}

}  // namespace
}  // namespace nvse::test
