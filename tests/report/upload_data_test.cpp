/*
 * Tests the state UploadData keeps outside the XML build: the constructor's defaults, how the init
 * flags make and drop the info records and set the module switch, validity, the two file lists,
 * error time, what the copy constructor and assignment carry, custom fields, the minidump
 * callback, report info, the vtable order of the virtual members, and the public XML writers.
 * m_Need2AddModules, m_GlobalCustomDataFieldList and m_ProdInfo are static and shared by every
 * object, so tests that depend on them set them first.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "platform/clock/clock.h"
#include "report/module_record.h"
#include "report/report_test_support.h"

namespace nvse::testing {
namespace {

class UploadDataTest : public ReportTest {};

// Reaches the protected report type.
class TypedUploadData : public UploadData {
  public:
    using UploadData::SetReportType;
};

TEST_F(UploadDataTest, NewObjectHasTheDocumentedDefaults) {
    // Cleared first so the check below proves that the constructor turns the switch on.
    UploadData::m_Need2AddModules = 0;
    UploadData data;
    EXPECT_EQ(data.GetDataInitFlags(), 0x1Fu);
    EXPECT_EQ(data.GetReportType(), REPORT_TYPE_DATA);
    EXPECT_NE(data.GetOsInfo(), nullptr);
    EXPECT_NE(data.GetEnvInfo(), nullptr);
    EXPECT_NE(data.GetProcessorInfo(), nullptr);
    EXPECT_EQ(data.IsValid(), 1);
    EXPECT_EQ(UploadData::Need2AddModules(), 1);
    EXPECT_EQ(data.GetMemDump(), 1);
    EXPECT_EQ(data.IsNonUIMode(), 0);
    EXPECT_EQ(data.GetReportInfo(), nullptr);
    EXPECT_EQ(data.GetReportXmlString(), nullptr);
    EXPECT_EQ(data.GetErrorCode(), 0u);
    EXPECT_EQ(data.GetPayloadSize(), 0u);
    EXPECT_TRUE(data.GetFileList().empty());
    EXPECT_TRUE(data.GetModuleList().empty());
    // The default error time is taken from the clock at construction, so it lies between 0 and
    // now.
    EXPECT_LE(data.GetErrorTime(), platform::NowSeconds());
    EXPECT_GT(data.GetErrorTime(), 0);
    // GetProdInfo hands out the single static record, not a copy per object.
    EXPECT_EQ(&data.GetProdInfo(), &UploadData::m_ProdInfo);
}

TEST_F(UploadDataTest, FlagsMakeAndDropTheRecordsAndSetTheModuleSwitch) {
    UploadData data;
    // Flags 0 delete all three records and turn the module switch off, and the object is still
    // valid.
    data.SetDataInitFlags(0);
    EXPECT_EQ(data.GetOsInfo(), nullptr);
    EXPECT_EQ(data.GetEnvInfo(), nullptr);
    EXPECT_EQ(data.GetProcessorInfo(), nullptr);
    EXPECT_EQ(UploadData::m_Need2AddModules, 0);
    EXPECT_EQ(data.IsValid(), 1);

    // Only the record whose flag is set exists afterwards, and the module-list flag turns the
    // switch on.
    data.SetDataInitFlags(UD_FLAG_ENV_INFO | UD_FLAG_MODULE_LIST);
    EXPECT_EQ(data.GetOsInfo(), nullptr);
    EXPECT_NE(data.GetEnvInfo(), nullptr);
    EXPECT_EQ(UploadData::m_Need2AddModules, 1);

    // A record that is kept is not made again.
    EnvInfo* const env = data.GetEnvInfo();
    data.SetDataInitFlags(0x1F);
    EXPECT_EQ(data.GetEnvInfo(), env);
    EXPECT_NE(data.GetOsInfo(), nullptr);
}

TEST_F(UploadDataTest, ValidityNeedsKnownFlagsAndAKnownType) {
    TypedUploadData data;
    // 0x20 is outside the accepted flag bits, so the object is invalid until the flags are back
    // inside them.
    data.SetDataInitFlags(0x20);
    EXPECT_EQ(data.IsValid(), 0);
    data.SetDataInitFlags(0x1F);
    EXPECT_EQ(data.IsValid(), 1);
    data.SetReportType(REPORT_TYPE_UNKNOWN);
    EXPECT_EQ(data.IsValid(), 0);
}

TEST_F(UploadDataTest, AddFileKeepsBothListsParallel) {
    UploadData data;
    // AddFile accepts duplicates and returns 1 each time. An empty description is replaced by the
    // path.
    EXPECT_EQ(data.AddFile("/a/one.txt", ""), 1);
    EXPECT_EQ(data.AddFile("/a/two.txt", "second file"), 1);
    EXPECT_EQ(data.AddFile("/a/one.txt", ""), 1);
    EXPECT_EQ(data.GetFileList(),
              (std::vector<std::string>{"/a/one.txt", "/a/two.txt", "/a/one.txt"}));
    EXPECT_EQ(data.GetFileDescriptionList(),
              (std::vector<std::string>{"/a/one.txt", "second file", "/a/one.txt"}));
    // SetFileList replaces only the file list, so the two lists can differ in length.
    data.SetFileList({"/b"});
    EXPECT_EQ(data.GetFileDescriptionList().size(), 3u);
    // This overload of GetFileDescriptionList replaces the description list.
    data.GetFileDescriptionList(std::vector<std::string>{"d"});
    EXPECT_EQ(data.GetFileList(), std::vector<std::string>{"/b"});
    EXPECT_EQ(data.GetFileDescriptionList(), std::vector<std::string>{"d"});
}

TEST_F(UploadDataTest, NullErrorTimeMeansNow) {
    UploadData data;
    const std::int64_t given = 5;
    // The value overload returns what it stored. The pointer overload uses the pointed value, or
    // the current time for null.
    EXPECT_EQ(data.SetErrorTime(given), 5);
    const std::int64_t before = platform::NowSeconds();
    EXPECT_GE(data.SetErrorTime(nullptr), before);
    EXPECT_EQ(data.SetErrorTime(&given), 5);
}

// A source with every value that a copy may or may not carry.
struct FilledSource {
    FilledSource() {
        data.SetDataInitFlags(UD_FLAG_OS_INFO | UD_FLAG_PROCESSOR_INFO | UD_FLAG_MEMORY_DUMP);
        data.SetReportType(REPORT_TYPE_MESSAGE);
        data.SetErrorTime(kTime);
        data.SetErrorMsg("message");
        data.SetErrorCodeVal(9);
        data.SetPayloadSize(77);
        data.SetExceptionPointers(&pointers);
        data.SetMdpFileName("/t/MemDump.dmp");
        data.SetPayloadXmlFileName("/t/Report.xml");
        data.SetReportXmlFileName("/t/ReportHeader.xml");
        data.AddFile("/h/a.log", "the log");
        data.AddCustomStrObject("v", "own");
        int zero = 0;
        int one = 1;
        data.SetMemDump(zero);
        data.SetNonUIMode(one);
        // The report text is given as UTF-16 and read back through GetReportXmlString as a narrow
        // string.
        data.SetReportXmlString(u"<?xml version=\"1.0\"?>\n<RPN/>\n");
    }
    static constexpr std::int64_t kTime = 1234;
    ExceptionPointers pointers{};
    TypedUploadData data;
};

void ExpectCarriedValues(const UploadData& copy, const FilledSource& source) {
    EXPECT_EQ(copy.GetDataInitFlags(), source.data.GetDataInitFlags());
    EXPECT_EQ(copy.GetMdpFileName(), "/t/MemDump.dmp");
    EXPECT_EQ(copy.GetPayloadXmlFileName(), "/t/Report.xml");
    EXPECT_EQ(copy.GetReportXmlFileName(), "/t/ReportHeader.xml");
    // GetFileList and the list-returning GetFileDescriptionList are non-const, so the const copy
    // has to be cast to call them.
    auto& mutableCopy = const_cast<UploadData&>(copy);
    EXPECT_EQ(mutableCopy.GetFileList(), std::vector<std::string>{"/h/a.log"});
    EXPECT_EQ(mutableCopy.GetFileDescriptionList(), std::vector<std::string>{"the log"});
    // The exception pointers are carried as the same address, not as a copied record.
    EXPECT_EQ(copy.GetExceptionPointers(), &source.pointers);
}

TEST_F(UploadDataTest, CopyConstructorCarriesTheDocumentedValuesAndOwnsItsState) {
    FilledSource source;
    // The copy takes the type, payload size, memory-dump and non-UI settings. It starts with an
    // empty message, time 0 and code value 0.
    UploadData copy(source.data);
    ExpectCarriedValues(copy, source);
    EXPECT_EQ(copy.GetReportType(), REPORT_TYPE_MESSAGE);
    EXPECT_EQ(copy.GetPayloadSize(), 77u);
    EXPECT_EQ(copy.GetErrorMsg(), "");
    EXPECT_EQ(copy.GetErrorTime(), 0);
    EXPECT_EQ(copy.GetErrorCodeVal(), 0u);
    EXPECT_EQ(copy.GetMemDump(), 0);
    EXPECT_EQ(copy.IsNonUIMode(), 1);
    // Records of its own, as the copied flags ask.
    EXPECT_NE(copy.GetOsInfo(), nullptr);
    // The records are made afresh from the copied flags: the OS and processor records are new
    // objects, and no environment record is made because its flag is off.
    EXPECT_NE(copy.GetOsInfo(), source.data.GetOsInfo());
    EXPECT_NE(copy.GetProcessorInfo(), source.data.GetProcessorInfo());
    EXPECT_EQ(copy.GetEnvInfo(), nullptr);
    // Its own report text, and no share in the source's custom fields.
    ASSERT_NE(copy.GetReportXmlString(), nullptr);
    // The report text is a separate buffer with equal contents.
    EXPECT_NE(copy.GetReportXmlString(), source.data.GetReportXmlString());
    EXPECT_STREQ(copy.GetReportXmlString(), source.data.GetReportXmlString());
    EXPECT_TRUE(copy.GetCustomFieldLinkList().empty());
    EXPECT_NE(&copy.GetCustomFieldLinkList(), &source.data.GetCustomFieldLinkList());
}

TEST_F(UploadDataTest, AssignmentCarriesOnlyTheDocumentedValues) {
    FilledSource source;
    UploadData target;
    target.SetDataInitFlags(0);
    target.SetErrorTime(99);
    target.SetErrorMsg("kept");
    UploadData::m_Need2AddModules = 1;
    // Assignment takes only the values in ExpectCarriedValues. It makes no records even though the
    // flags are copied, and it keeps the target's time, message, type and empty report text.
    target = source.data;
    ExpectCarriedValues(target, source);
    // A plain value: no record is made and the module switch stays.
    EXPECT_EQ(target.GetOsInfo(), nullptr);
    EXPECT_EQ(UploadData::m_Need2AddModules, 1);
    EXPECT_EQ(target.GetErrorTime(), 99);
    EXPECT_EQ(target.GetErrorMsg(), "kept");
    EXPECT_EQ(target.GetReportType(), REPORT_TYPE_DATA);
    EXPECT_EQ(target.GetReportXmlString(), nullptr);
}

TEST_F(UploadDataTest, SelfAssignmentChangesNothing) {
    FilledSource source;
    UploadData& same = source.data;
    // Both self-assignment and SetUploadData on itself must leave every value, the message
    // included, unchanged.
    same = same;
    same.SetUploadData(same);
    ExpectCarriedValues(source.data, source);
    EXPECT_EQ(source.data.GetErrorMsg(), "message");
}

TEST_F(UploadDataTest, CustomFieldOperationsWorkOnTheOwnList) {
    UploadData data;
    // A DWORD field is written as a signed number, so 4294967295 shows as -1. HEX gives 31 as
    // 0x1f, and HEX_VALUE gives 0 as "0".
    EXPECT_EQ(data.AddCustomNumObject(CUSTOM_OBJECT_TYPE_DWORD, 4294967295u, "d"), 1);
    EXPECT_EQ(data.AddCustomNumObject(CUSTOM_OBJECT_TYPE_HEX, 31, "h"), 1);
    EXPECT_EQ(data.AddCustomNumObject(CUSTOM_OBJECT_TYPE_HEX_VALUE, 0, "z"), 1);
    // The string type is refused by the numeric adder, which returns 0.
    EXPECT_EQ(data.AddCustomNumObject(CUSTOM_OBJECT_TYPE_STRING, 5, "refused"), 0);
    EXPECT_EQ(data.AddCustomStrObject("text", "s"), 1);
    CustomDWORDObject object(16, "o");
    EXPECT_EQ(data.AddObject2CustomFieldList(object), 1);
    CustomFieldList empty;
    // An empty list or a null pointer adds nothing and returns 0.
    EXPECT_EQ(data.AddObjList2CustomFieldList(empty), 0);
    EXPECT_EQ(data.AddObjList2CustomFieldList(nullptr), 0);
    CustomFieldList two{CustomStrObject("1", "a"), CustomStrObject("2", "b")};
    EXPECT_EQ(data.AddObjList2CustomFieldList(&two), 1);

    std::string fields;
    for (const CustomObject& field : data.GetCustomFieldLinkList()) {
        fields += std::string(field.GetDescr()) + "=" + field.GetStrData() + ";";
    }
    // Fields keep insertion order, and the whole lists are appended in their own order.
    EXPECT_EQ(fields, "d=-1;h=0x1f;z=0;s=text;o=16;a=1;b=2;");
    // Adding to the object never touches the process-wide list.
    EXPECT_TRUE(UploadData::m_GlobalCustomDataFieldList.empty());
}

TEST_F(UploadDataTest, DumpCallbackCollectsModulesOnlyWhileTheSwitchIsOn) {
    UploadData data;
    ModuleRecord module;
    module.fullPath = u"/usr/lib/libnorvik.so";
    UploadData::m_Need2AddModules = 0;
    // With the switch off, the callback still returns 1 but records nothing.
    EXPECT_EQ(UploadData::MiniDumpCallback(&data, module), 1);
    EXPECT_TRUE(data.GetModuleList().empty());
    UploadData::m_Need2AddModules = 1;
    EXPECT_EQ(UploadData::MiniDumpCallback(&data, module), 1);
    // A null object is accepted with 1 and nothing is recorded, so the list holds only the single
    // earlier module.
    EXPECT_EQ(UploadData::MiniDumpCallback(nullptr, module), 1);
    ASSERT_EQ(data.GetModuleList().size(), 1u);
    EXPECT_EQ(data.GetModuleList().front().fullPath, u"/usr/lib/libnorvik.so");
}

TEST_F(UploadDataTest, ReportInfoExistsOnlyWhenSetOrDuringABuild) {
    UploadData data;
    ReportInfo info;
    info.SetInfo(REPORT_TYPE_ERROR, 0, 3, 10, "m", nullptr);
    // SetReportInfo returns the record now held, so its error code 3 can be read straight away.
    EXPECT_EQ(data.SetReportInfo(info).GetErrorCode(), 3u);
    ASSERT_NE(data.GetReportInfo(), nullptr);
    EXPECT_STREQ(data.GetReportInfo()->GetMessageText(), "m");
}

// Makes the protected virtual members nameable from outside, for their vtable entries.
class SlotProbe : public UploadData {
  public:
    using UploadData::AddDocType;
    using UploadData::AfterWriteReportXMLData;
    using UploadData::CreateRootNode;
    using UploadData::CreateXMLFile;
    using UploadData::ProcessRespond;
    using UploadData::SaveReportXML;
};

// The vtable index of a virtual member function (Itanium C++ ABI: a pointer to a virtual member
// holds one plus the entry's byte offset in the vtable).
template <typename Member>
std::ptrdiff_t VtableIndex(Member member) {
    // An Itanium member-function pointer is two words: the function word, then the
    // this-adjustment.
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } raw{};
    // Compile-time check that the member pointer really has this two-word size.
    static_assert(sizeof(member) == sizeof(raw));
    std::memcpy(&raw, &member, sizeof(raw));
    // On a 64-bit target, the entry at index 2 lies at byte offset 16 and is stored as 17, and (17
    // - 1) / 8 gives 2.
    return static_cast<std::ptrdiff_t>((raw.pointer - 1) / sizeof(void*));
}

// A host built against the header calls the virtual members through the vtable, so their order
// is part of the library's interface: after the destructor's two entries, in this order.
TEST_F(UploadDataTest, VirtualMembersKeepTheirPublishedOrder) {
    using Data = UploadData;
    // The order of this list is the required vtable order. Overloads are told apart with casts so
    // each pointer names one entry.
    const std::vector<std::pair<const char*, std::ptrdiff_t>> members = {
        {"SetUploadData", VtableIndex(&Data::SetUploadData)},
        {"operator=", VtableIndex(&Data::operator=)},
        {"BuildPayloadFiles", VtableIndex(&Data::BuildPayloadFiles)},
        {"BuildPayloadXMLFile", VtableIndex(&Data::BuildPayloadXMLFile)},
        {"BuildRepotXMLFile", VtableIndex(&Data::BuildRepotXMLFile)},
        {"BuildMDPFile", VtableIndex(&Data::BuildMDPFile)},
        {"SetExceptionPointers", VtableIndex(&Data::SetExceptionPointers)},
        {"AddFile", VtableIndex(&Data::AddFile)},
        {"GetProdInfo", VtableIndex(&Data::GetProdInfo)},
        {"SetProdInfo", VtableIndex(&Data::SetProdInfo)},
        {"GetOsInfo", VtableIndex(&Data::GetOsInfo)},
        {"GetProcessorInfo", VtableIndex(&Data::GetProcessorInfo)},
        {"GetEnvInfo", VtableIndex(&Data::GetEnvInfo)},
        {"GetReportInfo", VtableIndex(&Data::GetReportInfo)},
        {"SetReportInfo", VtableIndex(&Data::SetReportInfo)},
        {"GetDataInitFlags", VtableIndex(&Data::GetDataInitFlags)},
        {"SetDataInitFlags", VtableIndex(&Data::SetDataInitFlags)},
        {"GetMdpFileName", VtableIndex(&Data::GetMdpFileName)},
        {"SetMdpFileName", VtableIndex(&Data::SetMdpFileName)},
        {"GetFileList", VtableIndex(&Data::GetFileList)},
        {"SetFileList", VtableIndex(&Data::SetFileList)},
        {"GetFileDescriptionList(list)",
         VtableIndex(static_cast<void (Data::*)(const std::vector<std::string>&)>(
             &Data::GetFileDescriptionList))},
        {"GetFileDescriptionList()", VtableIndex(static_cast<std::vector<std::string>& (Data::*)()>(
                                         &Data::GetFileDescriptionList))},
        {"GetCustomFieldLinkList", VtableIndex(&Data::GetCustomFieldLinkList)},
        {"AddObject2CustomFieldList", VtableIndex(&Data::AddObject2CustomFieldList)},
        {"AddObjList2CustomFieldList(pointer)",
         VtableIndex(
             static_cast<int (Data::*)(CustomFieldList*)>(&Data::AddObjList2CustomFieldList))},
        {"AddObjList2CustomFieldList(reference)",
         VtableIndex(
             static_cast<int (Data::*)(CustomFieldList&)>(&Data::AddObjList2CustomFieldList))},
        {"AddCustomNumObject", VtableIndex(&Data::AddCustomNumObject)},
        {"AddCustomStrObject", VtableIndex(&Data::AddCustomStrObject)},
        {"GetReportXmlFileName", VtableIndex(&Data::GetReportXmlFileName)},
        {"SetReportXmlFileName", VtableIndex(&Data::SetReportXmlFileName)},
        {"GetPayloadXmlFileName", VtableIndex(&Data::GetPayloadXmlFileName)},
        {"SetPayloadXmlFileName", VtableIndex(&Data::SetPayloadXmlFileName)},
        {"GetErrorTime", VtableIndex(&Data::GetErrorTime)},
        {"SetErrorTime(reference)",
         VtableIndex(
             static_cast<const std::int64_t& (Data::*)(const std::int64_t&)>(&Data::SetErrorTime))},
        {"SetErrorTime(pointer)",
         VtableIndex(
             static_cast<const std::int64_t& (Data::*)(const std::int64_t*)>(&Data::SetErrorTime))},
        {"AddSymbolFilesToList", VtableIndex(&Data::AddSymbolFilesToList)},
        {"RemoveFiles", VtableIndex(&Data::RemoveFiles)},
        {"AddCustomFieldsData2XML", VtableIndex(&Data::AddCustomFieldsData2XML)},
        {"AddModulesData2XML", VtableIndex(&Data::AddModulesData2XML)},
        {"IsValid", VtableIndex(&Data::IsValid)},
        {"GetReportXmlString", VtableIndex(&Data::GetReportXmlString)},
        {"SetReportXmlString", VtableIndex(&Data::SetReportXmlString)},
        {"SetPayloadSize", VtableIndex(&Data::SetPayloadSize)},
        {"GetPayloadSize", VtableIndex(&Data::GetPayloadSize)},
        {"GetReportHttpHeader", VtableIndex(&Data::GetReportHttpHeader)},
        {"GetErrorCode", VtableIndex(&Data::GetErrorCode)},
        {"SetErrorMsg", VtableIndex(&Data::SetErrorMsg)},
        {"GetErrorMsg", VtableIndex(&Data::GetErrorMsg)},
        {"SetErrorCodeVal", VtableIndex(&Data::SetErrorCodeVal)},
        {"GetErrorCodeVal", VtableIndex(&Data::GetErrorCodeVal)},
        {"SetMemDump", VtableIndex(&Data::SetMemDump)},
        {"SetNonUIMode", VtableIndex(&Data::SetNonUIMode)},
        {"IsNonUIMode", VtableIndex(&Data::IsNonUIMode)},
        {"ProcessRespond", VtableIndex(&SlotProbe::ProcessRespond)},
        {"CreateRootNode", VtableIndex(&SlotProbe::CreateRootNode)},
        {"CreateXMLFile", VtableIndex(&SlotProbe::CreateXMLFile)},
        {"SaveReportXML", VtableIndex(&SlotProbe::SaveReportXML)},
        {"AfterWriteReportXMLData", VtableIndex(&SlotProbe::AfterWriteReportXMLData)},
        {"AddDocType", VtableIndex(&SlotProbe::AddDocType)},
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        // SetUploadData must be at index 2 and AddDocType at index members.size() + 1.
        EXPECT_EQ(members[i].second, static_cast<std::ptrdiff_t>(i) + 2) << members[i].first;
    }
}

// The two XML writers are public: a host may call them on its own object. Outside a build
// there is no document to write into, and neither makes one.
TEST_F(UploadDataTest, XmlWritersArePublicAndNeedABuild) {
    UploadData data;
    data.AddCustomStrObject("value", "field");
    // Both return false with no document to write into, even though the object holds a field.
    EXPECT_FALSE(data.AddCustomFieldsData2XML());
    EXPECT_FALSE(data.AddModulesData2XML());
}

}  // namespace
}  // namespace nvse::testing
