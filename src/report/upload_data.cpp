#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "model/custom_field_list.h"
#include "model/system_info_records.h"
#include "platform/clock/clock.h"
#include "platform/xml/xml_dom.h"
#include "report/module_record.h"
#include "report/signon_header.h"

ProdInfo UploadData::m_ProdInfo;
CustomFieldList UploadData::m_GlobalCustomDataFieldList;
int UploadData::m_Need2AddModules = 1;

namespace {

// A zeroed copy of text with one spare byte, as the report text is always kept.
std::unique_ptr<char[]> DuplicateReportText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 2);
    std::memcpy(copy.get(), text, length);
    return copy;
}

// Makes the record when wanted and missing, drops it when not wanted; an existing record stays
// as it was.
template <typename Record>
void KeepRecordIf(bool wanted, std::unique_ptr<Record>& record) {
    if (!wanted) {
        record.reset();
        return;
    }
    if (record == nullptr) {
        record.reset(new (std::nothrow) Record());
    }
}

std::string LowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A host text made fit for one header line: every control character (CR and LF above all,
// which would start a header line of their own) becomes a space.
std::string HeaderValue(const char* text) {
    std::string value = text != nullptr ? text : "";
    for (char& c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, copies, destruction

// errno is left as it was found: an error report made right after a failing call records that
// call's error, not one of the system information readers'.
UploadData::UploadData() : m_errorTime(nvse::platform::NowSeconds()) {
    const int callersError = errno;
    SetDataInitFlags(UD_FLAGS_DEFAULT);
    errno = callersError;
}

// Takes the source's working flags, report type, payload size and exception pointers, then the
// values SetUploadData carries. The copy gets records and a report text of its own; the error
// message and time start empty, the dump and non-UI choices follow the source.
UploadData::UploadData(const UploadData& other)
    : m_workingFlags(other.m_workingFlags),
      m_reportType(other.m_reportType),
      m_errorTime(0),
      m_exceptionPointers(other.m_exceptionPointers),
      m_payloadSize(other.m_payloadSize),
      m_memDumpInFileList(other.m_memDumpInFileList),
      m_nonUiMode(other.m_nonUiMode) {
    SetUploadData(other);
    CopyOwnedStateFrom(other);
}

UploadData::~UploadData() = default;

void UploadData::CopyOwnedStateFrom(const UploadData& other) {
    KeepRecordIf((m_dataInitFlags & UD_FLAG_OS_INFO) != 0, m_osInfo);
    KeepRecordIf((m_dataInitFlags & UD_FLAG_ENV_INFO) != 0, m_envInfo);
    KeepRecordIf((m_dataInitFlags & UD_FLAG_PROCESSOR_INFO) != 0, m_processorInfo);
    m_reportXmlString = DuplicateReportText(other.GetReportXmlString());
}

// The file descriptions travel with the file list so that the two stay parallel.
UploadData& UploadData::SetUploadData(const UploadData& other) {
    if (this == &other) {
        return *this;
    }
    m_dataInitFlags = other.m_dataInitFlags;
    m_payloadXmlFileName = other.m_payloadXmlFileName;
    m_reportXmlFileName = other.m_reportXmlFileName;
    m_mdpFileName = other.m_mdpFileName;
    m_fileList = other.m_fileList;
    m_fileDescriptionList = other.m_fileDescriptionList;
    m_exceptionPointers = other.m_exceptionPointers;
    return *this;
}

UploadData& UploadData::operator=(const UploadData& other) {
    if (this != &other) {
        SetUploadData(other);
    }
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Flags, records and validity

std::uint32_t UploadData::GetDataInitFlags() const {
    return m_dataInitFlags;
}

void UploadData::SetDataInitFlags(std::uint32_t flags) {
    m_workingFlags = flags & ~static_cast<std::uint32_t>(UD_FLAG_MEMORY_DUMP);
    m_dataInitFlags = flags;
    KeepRecordIf((flags & UD_FLAG_OS_INFO) != 0, m_osInfo);
    KeepRecordIf((flags & UD_FLAG_ENV_INFO) != 0, m_envInfo);
    KeepRecordIf((flags & UD_FLAG_PROCESSOR_INFO) != 0, m_processorInfo);
    // Objects may be made on several host threads at once.
    std::atomic_ref<int>(m_Need2AddModules).store((flags & UD_FLAG_MODULE_LIST) != 0 ? 1 : 0);
}

int UploadData::IsValid() {
    return m_dataInitFlags <= UD_FLAGS_DEFAULT && m_reportType != REPORT_TYPE_UNKNOWN ? 1 : 0;
}

OsInfo* UploadData::GetOsInfo() {
    return (m_dataInitFlags & UD_FLAG_OS_INFO) != 0 ? m_osInfo.get() : nullptr;
}

ProcessorInfo* UploadData::GetProcessorInfo() {
    return (m_dataInitFlags & UD_FLAG_PROCESSOR_INFO) != 0 ? m_processorInfo.get() : nullptr;
}

EnvInfo* UploadData::GetEnvInfo() {
    return (m_dataInitFlags & UD_FLAG_ENV_INFO) != 0 ? m_envInfo.get() : nullptr;
}

REPORT_TYPE UploadData::GetReportType() const {
    return m_reportType;
}
void UploadData::SetReportType(REPORT_TYPE type) {
    m_reportType = type;
}

// ---------------------------------------------------------------------------------------------
// Product and report information

ProdInfo& UploadData::GetProdInfo() {
    return m_ProdInfo;
}
ProdInfo& UploadData::SetProdInfo(const ProdInfo& info) {
    return m_ProdInfo.SetProdInfo(info);
}

ReportInfo* UploadData::GetReportInfo() {
    return m_reportInfo.get();
}

// Outside a build there is no record yet: one is made, and the next build fills it and
// deletes it.
ReportInfo& UploadData::SetReportInfo(const ReportInfo& info) {
    if (m_reportInfo == nullptr) {
        m_reportInfo = std::make_unique<ReportInfo>();
    }
    return m_reportInfo->SetInfo(info);
}

// ---------------------------------------------------------------------------------------------
// Files

int UploadData::AddFile(const std::string& path, const std::string& description) {
    m_fileList.push_back(path);
    m_fileDescriptionList.push_back(description.empty() ? path : description);
    return 1;
}

const std::string& UploadData::GetMdpFileName() const {
    return m_mdpFileName;
}
void UploadData::SetMdpFileName(std::string name) {
    m_mdpFileName = std::move(name);
}
std::vector<std::string>& UploadData::GetFileList() {
    return m_fileList;
}
void UploadData::SetFileList(const std::vector<std::string>& files) {
    m_fileList = files;
}

void UploadData::GetFileDescriptionList(const std::vector<std::string>& descriptions) {
    m_fileDescriptionList = descriptions;
}

std::vector<std::string>& UploadData::GetFileDescriptionList() {
    return m_fileDescriptionList;
}
const std::string& UploadData::GetReportXmlFileName() const {
    return m_reportXmlFileName;
}
void UploadData::SetReportXmlFileName(const std::string& name) {
    m_reportXmlFileName = name;
}
const std::string& UploadData::GetPayloadXmlFileName() const {
    return m_payloadXmlFileName;
}
void UploadData::SetPayloadXmlFileName(const std::string& name) {
    m_payloadXmlFileName = name;
}

// ---------------------------------------------------------------------------------------------
// Custom fields

CustomFieldList& UploadData::GetCustomFieldLinkList() {
    if (m_customFields == nullptr) {
        m_customFields = std::make_unique<CustomFieldList>();
    }
    return *m_customFields;
}

int UploadData::AddObject2CustomFieldList(CustomObject& object) {
    return nvse::AppendCustomField(GetCustomFieldLinkList(), object);
}

int UploadData::AddObjList2CustomFieldList(CustomFieldList* list) {
    return list != nullptr ? AddObjList2CustomFieldList(*list) : 0;
}

// An empty list adds nothing and gives 0.
int UploadData::AddObjList2CustomFieldList(CustomFieldList& list) {
    return nvse::AppendCustomFieldList(GetCustomFieldLinkList(), list);
}

int UploadData::AddCustomNumObject(CUSTOM_OBJECT_TYPE type, std::uint32_t value,
                                   const char* description) {
    return nvse::AppendCustomNumField(GetCustomFieldLinkList(), type, value, description);
}

int UploadData::AddCustomStrObject(const char* data, const char* description) {
    return nvse::AppendCustomStrField(GetCustomFieldLinkList(), data, description);
}

// ---------------------------------------------------------------------------------------------
// Time, error and report values

std::int64_t UploadData::GetErrorTime() const {
    return m_errorTime;
}

const std::int64_t& UploadData::SetErrorTime(const std::int64_t& time) {
    m_errorTime = time;
    return m_errorTime;
}

const std::int64_t& UploadData::SetErrorTime(const std::int64_t* time) {
    m_errorTime = time != nullptr ? *time : nvse::platform::NowSeconds();
    return m_errorTime;
}

void UploadData::SetExceptionPointers(ExceptionPointers* pointers) {
    m_exceptionPointers = pointers;
}

ExceptionPointers* UploadData::GetExceptionPointers() const {
    return m_exceptionPointers;
}
const char* UploadData::GetReportXmlString() const {
    return m_reportXmlString.get();
}
void UploadData::SetPayloadSize(std::uint64_t size) {
    m_payloadSize = size;
}
std::uint64_t UploadData::GetPayloadSize() const {
    return m_payloadSize;
}
std::uint32_t UploadData::GetErrorCode() {
    return 0;
}
void UploadData::SetErrorMsg(std::string message) {
    m_errorMessage = std::move(message);
}
std::string UploadData::GetErrorMsg() const {
    return m_errorMessage;
}
void UploadData::SetErrorCodeVal(std::uint32_t code) {
    m_errorCodeValue = code;
}
std::uint32_t UploadData::GetErrorCodeVal() const {
    return m_errorCodeValue;
}
void UploadData::SetMemDump(int& include) {
    m_memDumpInFileList = include;
}
int UploadData::GetMemDump() const {
    return m_memDumpInFileList;
}
void UploadData::SetNonUIMode(int& nonUi) {
    m_nonUiMode = nonUi;
}
int UploadData::IsNonUIMode() const {
    return m_nonUiMode;
}

// The three header lines of a post: who sends, what kind of report, how many bytes follow.
// Product name, version and release cannot add lines of their own (see HeaderValue).
void UploadData::GetReportHttpHeader(std::string& header, SENDTYPE type) {
    header += "User-Agent: ";
    header += HeaderValue(m_ProdInfo.GetProdName());
    header += '/';
    header += HeaderValue(m_ProdInfo.GetProdVersion());
    header += '/';
    header += HeaderValue(m_ProdInfo.GetProdRelease());
    header += "\r\n";
    header += "Content-type: application/x-orvane-";
    header += LowerCase(ReportTypeName(m_reportType));
    header += "-report\r\n";
    const char* report = GetReportXmlString();
    const std::uint64_t length =
        type == SENDTYPE_REPORT ? (report != nullptr ? std::strlen(report) : 0) : m_payloadSize;
    header += "Content-length:" + std::to_string(length) + "\r\n";
}

// ---------------------------------------------------------------------------------------------
// Module list

int UploadData::Need2AddModules() {
    return std::atomic_ref<int>(m_Need2AddModules).load();
}

const std::list<ModuleRecord>& UploadData::GetModuleList() const {
    static const std::list<ModuleRecord> kNoModules;
    return m_moduleList != nullptr ? *m_moduleList : kNoModules;
}

// The switch is process-wide: the last SetDataInitFlags of any object decides.
int UploadData::MiniDumpCallback(void* param, const ModuleRecord& module) {
    auto* data = static_cast<UploadData*>(param);
    if (Need2AddModules() != 1 || data == nullptr) {
        return 1;
    }
    if (data->m_moduleList == nullptr) {
        data->m_moduleList = std::make_unique<std::list<ModuleRecord>>();
    }
    data->m_moduleList->push_back(module);
    return 1;
}
