// NVSendError20: error and crash reporting for Linux desktop applications.
//
// A host describes a problem through the plain functions below (or builds an UploadData
// object of its own), and the library builds the report, asks the user when asked to,
// posts the report to the collection server, uploads the payload when the server wants it,
// shows the outcome and logs the exchange.
//
// Every plain function is safe to call with null pointers and over-long strings; none of them
// lets an exception out. All calls are expected from one thread of the host.
#ifndef NVSENDERROR20_NVSENDERROR20_H_
#define NVSENDERROR20_NVSENDERROR20_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#if defined(NVSE_BUILDING_LIBRARY)
#define NVSE_API __attribute__((visibility("default")))
#else
#define NVSE_API
#endif

namespace nvse {

// Number of bytes of `text` that can be kept in `limit` bytes without cutting a UTF-8
// character in half.
inline std::size_t Utf8FittingLength(const char* text, std::size_t limit) noexcept {
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    if (text[length] == '\0' || length == 0) {
        return length;
    }
    // Step back over continuation bytes of a character that does not fit whole.
    std::size_t cut = length;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

// A NUL-terminated text of at most N - 1 bytes. Longer input is cut at a UTF-8 character
// boundary; nothing is ever written past the end.
template <std::size_t N>
class FixedText {
    static_assert(N > 1, "a fixed text needs room for one byte and the terminator");

  public:
    FixedText() noexcept { std::memset(data_, 0, N); }
    explicit FixedText(const char* text) noexcept { Assign(text); }

    // Copies text (null counts as empty) and returns the stored copy. The text may point into
    // this buffer itself (for example the object's own c_str()).
    const char* Assign(const char* text) noexcept {
        const std::size_t length = text != nullptr ? Utf8FittingLength(text, N - 1) : 0;
        if (length > 0) {
            std::memmove(data_, text, length);
        }
        std::memset(data_ + length, 0, N - length);
        return data_;
    }
    const char* c_str() const noexcept { return data_; }
    std::size_t size() const noexcept { return std::strlen(data_); }
    bool empty() const noexcept { return data_[0] == '\0'; }
    void Clear() noexcept { std::memset(data_, 0, N); }
    static constexpr std::size_t capacity() noexcept { return N - 1; }

  private:
    char data_[N];
};

namespace platform {
class XmlDocument;
class XmlNode;
}  // namespace platform

}  // namespace nvse

// ---------------------------------------------------------------------------------------------
// Enumerations

// The kind of a report; its name goes into the report and the request's content type.
enum REPORT_TYPE : std::uint32_t {
    REPORT_TYPE_UNKNOWN = 0,
    REPORT_TYPE_MESSAGE = 1,
    REPORT_TYPE_ERROR = 2,
    REPORT_TYPE_FATAL_ERROR = 3,
    REPORT_TYPE_DATA = 4,
};

// The kind of an error report; its name goes into the payload document.
enum ERROR_TYPE : std::uint32_t {
    ERROR_TYPE_UNKNOWN = 0,
    ERROR_TYPE_UNHANDLED_EXCEPTION = 1,
    ERROR_TYPE_PROGRAMMERS_ERROR = 2,
    ERROR_TYPE_PROGRAMMERS_FATAL_ERROR = 3,
};

// The kind of a numeric custom field given to AddCustomNumObject; 2 and values above 3 are
// refused.
enum CUSTOM_OBJECT_TYPE : std::int32_t {
    CUSTOM_OBJECT_TYPE_HEX = 0,
    CUSTOM_OBJECT_TYPE_DWORD = 1,
    CUSTOM_OBJECT_TYPE_STRING = 2,
    CUSTOM_OBJECT_TYPE_HEX_VALUE = 3,
};

// What a request carries.
enum SENDTYPE : std::int32_t {
    SENDTYPE_REPORT = 0,
    SENDTYPE_PAYLOAD = 1,
};

// Results of the dialogs.
enum SEND_ERROR_UI_RET_TYPE : std::int32_t {
    SEND_ERROR_UI_NOTHING_SHOWN = 0,
    SEND_ERROR_UI_SEND = 1,       // also: shown, go on
    SEND_ERROR_UI_DONT_SEND = 2,  // also: cancelled
    SEND_ERROR_UI_VIEW_REPORT = 3,
};

// Data-init flags of an UploadData object.
enum : std::uint32_t {
    UD_FLAG_OS_INFO = 0x01,
    UD_FLAG_ENV_INFO = 0x02,
    UD_FLAG_PROCESSOR_INFO = 0x04,
    UD_FLAG_MEMORY_DUMP = 0x08,
    UD_FLAG_MODULE_LIST = 0x10,
    UD_FLAGS_DEFAULT = 0x1F,
};

class UploadData;
class CustomObject;
class OsInfo;
class EnvInfo;
class ProcessorInfo;
class ReportInfo;
class SignonHeader;
struct ModuleRecord;

using CustomFieldList = std::list<CustomObject>;

// The exception record that a crash report is made from: the processor-independent part of
// a fatal signal (code in the library's exception code table, faulting instruction, and for an
// access violation the access kind and the data address in information[0] and [1]).
struct ExceptionRecord {
    std::uint32_t code;
    std::uint32_t flags;
    void* address;
    std::uint32_t numberParameters;
    std::uintptr_t information[15];
};

// The record and the processor context (a ucontext_t of the faulting thread, or null).
struct ExceptionPointers {
    ExceptionRecord* record;
    void* context;
};

// Run-time class information of the dynamically creatable classes.
struct RuntimeClassInfo {
    const char* className;
    std::uint32_t schema;
    const RuntimeClassInfo* baseClass;
};

// ---------------------------------------------------------------------------------------------
// Product and report information

// Names the host product; one process-wide instance goes into every report.
class NVSE_API ProdInfo {
  public:
    ProdInfo();
    ProdInfo(const ProdInfo& other);
    virtual ~ProdInfo();

    ProdInfo& operator=(const ProdInfo& other);
    ProdInfo& SetProdInfo(const ProdInfo& other);
    // A null or empty text takes its default; a product ID of 0 keeps the current ID.
    ProdInfo& SetProdInfo(const char* productName, const char* subProductName,
                          const char* productVersion, const char* productRelease,
                          const char* programDir, const char* dataDir, std::uint32_t productId);

    const char* SetProdName(const char* text);
    const char* SetSubProdName(const char* text);
    const char* SetProdVersion(const char* text);
    const char* SetProdRelease(const char* text);
    const char* SetProgDir(const char* text);
    const char* SetDataDir(const char* text);
    void SetProdID(std::uint32_t id);

    std::uint32_t GetProdID() const;
    const char* GetProdName() const;
    const char* GetSubProdName() const;
    const char* GetProdVersion() const;
    const char* GetProdRelease() const;
    const char* GetProgDir() const;
    const char* GetDataDir() const;

    virtual const RuntimeClassInfo* GetRuntimeClass() const;
    static const RuntimeClassInfo* GetThisClass();
    static ProdInfo* CreateObject();

    // Makes the "ProductInfo" element (not attached).
    virtual nvse::platform::XmlNode AddInfo2Xml(nvse::platform::XmlDocument& document);

  protected:
    std::uint32_t BuildProdID(const char* text) const;

  private:
    std::uint32_t m_productId;
    nvse::FixedText<128> m_productName;
    nvse::FixedText<128> m_subProductName;
    nvse::FixedText<128> m_productVersion;
    nvse::FixedText<128> m_productRelease;
    nvse::FixedText<260> m_programDir;
    nvse::FixedText<260> m_dataDir;
};

// Type, severity, code, time and texts of one report.
class NVSE_API ReportInfo {
  public:
    ReportInfo();
    ReportInfo(const ReportInfo& other);
    ~ReportInfo();

    ReportInfo& operator=(const ReportInfo& other);
    ReportInfo& SetInfo(const ReportInfo& other);
    // Message and e-mail are copied only when neither null nor empty.
    ReportInfo& SetInfo(REPORT_TYPE type, std::uint32_t severity, std::uint32_t errorCode,
                        const std::int64_t& timeStamp, const char* message, const char* email);

    REPORT_TYPE SetReportType(REPORT_TYPE type);
    std::uint32_t SetReportSeverity(std::uint32_t severity);
    std::uint32_t SetErrorCode(std::uint32_t code);
    const char* SetMessageText(const char* text);
    const char* SetEmail(const char* text);
    std::int64_t SetReportTimeStamp(const std::int64_t& timeStamp);
    std::int64_t SetReportTimeStamp(const std::int64_t* timeStamp);  // null: now

    REPORT_TYPE GetReportType() const;
    std::uint32_t GetReportSeverity() const;
    std::uint32_t GetErrorCode() const;
    std::int64_t GetReportTimeStamp() const;
    const char* GetMessageText() const;
    const char* GetEmail() const;

    // Makes the "ReportInfo" element (not attached).
    nvse::platform::XmlNode AddInfo2Xml(nvse::platform::XmlDocument& document);

  private:
    REPORT_TYPE m_reportType;
    std::uint32_t m_reportSeverity;
    std::uint32_t m_errorCode;
    std::int64_t m_timeStamp;
    nvse::FixedText<1024> m_messageText;
    nvse::FixedText<1024> m_email;
};

// Name of a report type ("Unknown" for values outside the table).
NVSE_API const char* ReportTypeName(REPORT_TYPE type);

// ---------------------------------------------------------------------------------------------
// Custom fields

// A named value of a report; lists keep plain CustomObject copies (description and text).
class NVSE_API CustomObject {
  public:
    CustomObject();
    CustomObject(const CustomObject& other);
    virtual ~CustomObject();

    virtual const CustomObject& operator=(const CustomObject& other);
    virtual int operator==(const CustomObject& other) const;
    virtual const char* GetStrData() const;
    virtual void SetStrData(const char* text);

    const char* GetDescr() const;

  protected:
    int SetDescription(const char* description);

  private:
    nvse::FixedText<128> m_description;
    std::unique_ptr<char[]> m_strData;
    std::size_t m_strCapacity = 0;
};

class NVSE_API CustomStrObject : public CustomObject {
  public:
    CustomStrObject(const char* data, const char* description);
    CustomStrObject(const CustomStrObject& other);
    ~CustomStrObject() override;
    using CustomObject::operator=;
    virtual const CustomStrObject& operator=(const CustomStrObject& other);
    const char* GetData() const;
    int SetData(const char* data);
};

class NVSE_API CustomDWORDObject : public CustomObject {
  public:
    CustomDWORDObject(std::uint32_t value, const char* description);
    CustomDWORDObject(const CustomDWORDObject& other);
    ~CustomDWORDObject() override;
    using CustomObject::operator=;
    virtual const CustomDWORDObject& operator=(const CustomDWORDObject& other);
    std::uint32_t GetData() const;
    int SetData(std::uint32_t value);

  private:
    std::uint32_t m_value;
};

class NVSE_API CustomHexObject : public CustomObject {
  public:
    CustomHexObject(std::int32_t value, const char* description);
    CustomHexObject(const CustomHexObject& other);
    ~CustomHexObject() override;
    using CustomObject::operator=;
    virtual const CustomHexObject& operator=(const CustomHexObject& other);
    std::uint32_t GetData() const;
    int SetData(std::uint32_t value);

  private:
    std::uint32_t m_value;
};

// ---------------------------------------------------------------------------------------------
// The upload-data object: everything one report is made of.

class NVSE_API UploadData {
  public:
    UploadData();
    UploadData(const UploadData& other);
    virtual ~UploadData();

    virtual UploadData& SetUploadData(const UploadData& other);
    virtual UploadData& operator=(const UploadData& other);
    virtual int BuildPayloadFiles();
    virtual std::int32_t BuildPayloadXMLFile();
    virtual std::int32_t BuildRepotXMLFile(int unused);
    virtual int BuildMDPFile();
    virtual void SetExceptionPointers(ExceptionPointers* pointers);
    virtual int AddFile(const std::string& path, const std::string& description);
    virtual ProdInfo& GetProdInfo();
    virtual ProdInfo& SetProdInfo(const ProdInfo& info);
    virtual OsInfo* GetOsInfo();
    virtual ProcessorInfo* GetProcessorInfo();
    virtual EnvInfo* GetEnvInfo();
    virtual ReportInfo* GetReportInfo();
    virtual ReportInfo& SetReportInfo(const ReportInfo& info);
    virtual std::uint32_t GetDataInitFlags() const;
    virtual void SetDataInitFlags(std::uint32_t flags);
    virtual const std::string& GetMdpFileName() const;
    virtual void SetMdpFileName(std::string name);
    virtual std::vector<std::string>& GetFileList();
    virtual void SetFileList(const std::vector<std::string>& files);
    // Replaces the description list (the name is historical).
    virtual void GetFileDescriptionList(const std::vector<std::string>& descriptions);
    virtual std::vector<std::string>& GetFileDescriptionList();
    virtual CustomFieldList& GetCustomFieldLinkList();
    virtual int AddObject2CustomFieldList(CustomObject& object);
    virtual int AddObjList2CustomFieldList(CustomFieldList* list);
    virtual int AddObjList2CustomFieldList(CustomFieldList& list);
    virtual int AddCustomNumObject(CUSTOM_OBJECT_TYPE type, std::uint32_t value,
                                   const char* description);
    virtual int AddCustomStrObject(const char* data, const char* description);
    virtual const std::string& GetReportXmlFileName() const;
    virtual void SetReportXmlFileName(const std::string& name);
    virtual const std::string& GetPayloadXmlFileName() const;
    virtual void SetPayloadXmlFileName(const std::string& name);
    virtual std::int64_t GetErrorTime() const;
    virtual const std::int64_t& SetErrorTime(const std::int64_t& time);
    virtual const std::int64_t& SetErrorTime(const std::int64_t* time);  // null: now
    virtual int AddSymbolFilesToList();
    virtual int RemoveFiles();
    // "CustomData" for the report document being built: the object's own fields, then the
    // process-wide ones. Null outside a report XML build and when there is no field.
    virtual nvse::platform::XmlNode AddCustomFieldsData2XML();
    // "Modules" for the payload document being built, one "Module" per module the dump
    // recorded. Null outside a payload build and when no module was recorded.
    virtual nvse::platform::XmlNode AddModulesData2XML();
    virtual int IsValid();
    virtual const char* GetReportXmlString() const;
    virtual void SetReportXmlString(const std::u16string& xml);
    // Size in bytes of the payload archive (64-bit: a full-memory dump can pass 4 GiB).
    virtual void SetPayloadSize(std::uint64_t size);
    virtual std::uint64_t GetPayloadSize() const;
    virtual void GetReportHttpHeader(std::string& header, SENDTYPE type);
    virtual std::uint32_t GetErrorCode();
    virtual void SetErrorMsg(std::string message);
    virtual std::string GetErrorMsg() const;
    virtual void SetErrorCodeVal(std::uint32_t code);
    virtual std::uint32_t GetErrorCodeVal() const;
    virtual void SetMemDump(int& include);
    virtual void SetNonUIMode(int& nonUi);
    virtual int IsNonUIMode() const;

    REPORT_TYPE GetReportType() const;
    ExceptionPointers* GetExceptionPointers() const;
    int GetMemDump() const;
    const std::list<ModuleRecord>& GetModuleList() const;

    static int Need2AddModules();
    // Adds one loaded module to `param`'s module list (param is the UploadData being dumped).
    static int MiniDumpCallback(void* param, const ModuleRecord& module);

    static ProdInfo m_ProdInfo;
    static CustomFieldList m_GlobalCustomDataFieldList;
    static int m_Need2AddModules;

  protected:
    virtual int ProcessRespond(const std::u16string& response);
    virtual std::int32_t CreateRootNode(nvse::platform::XmlDocument& document,
                                        nvse::platform::XmlNode& node, const char* name);
    virtual std::int32_t CreateXMLFile(std::unique_ptr<nvse::platform::XmlDocument>& document);
    virtual std::int32_t SaveReportXML();
    virtual std::int32_t AfterWriteReportXMLData();
    virtual int AddDocType(std::string& xml);

    void SetReportType(REPORT_TYPE type);

    // The payload document and its root while the payload XML is being built.
    std::unique_ptr<nvse::platform::XmlDocument> m_payloadDocument;
    std::unique_ptr<nvse::platform::XmlNode> m_payloadRoot;

  private:
    void CopyOwnedStateFrom(const UploadData& other);
    // OSInfo, EnvironmentInfo, ProcessorInfo and Modules into the payload root.
    std::int32_t AddPayloadSections();

    std::unique_ptr<ReportInfo> m_reportInfo;
    std::unique_ptr<SignonHeader> m_signonHeader;
    std::unique_ptr<OsInfo> m_osInfo;
    std::unique_ptr<ProcessorInfo> m_processorInfo;
    std::unique_ptr<EnvInfo> m_envInfo;
    std::unique_ptr<CustomFieldList> m_customFields;
    std::string m_mdpFileName;
    std::string m_payloadXmlFileName;
    std::string m_reportXmlFileName;
    std::vector<std::string> m_fileList;
    std::vector<std::string> m_fileDescriptionList;
    std::uint32_t m_dataInitFlags = 0;
    std::uint32_t m_workingFlags = 0;
    std::unique_ptr<nvse::platform::XmlDocument> m_reportDocument;
    std::unique_ptr<nvse::platform::XmlNode> m_reportRoot;
    REPORT_TYPE m_reportType = REPORT_TYPE_DATA;
    std::int64_t m_errorTime = 0;
    std::unique_ptr<char[]> m_reportXmlString;
    ExceptionPointers* m_exceptionPointers = nullptr;
    std::uint64_t m_payloadSize = 0;
    std::string m_errorMessage;
    std::uint32_t m_errorCodeValue = 0;
    int m_memDumpInFileList = 1;
    int m_nonUiMode = 0;
    std::unique_ptr<std::list<ModuleRecord>> m_moduleList;
};

// ---------------------------------------------------------------------------------------------
// The error data family: reports that also know what went wrong. Each class adds its own
// section to the payload document and its own error code.

// What every error has: type, severity, code, the thread's last system error (errno when the
// object was made), the module (the host executable) and whether a known solution exists.
class NVSE_API ErrorData : public UploadData {
  public:
    ErrorData();
    ErrorData(const ErrorData& other);
    ~ErrorData() override;

    // The "ErrorInfo" part of the payload document; the derived classes add their section
    // to it and hand it to the root.
    std::int32_t BuildPayloadXMLFile() override = 0;
    // The stored error code.
    std::uint32_t GetErrorCode() override = 0;
    // Valid while none of the data-init flags 0x20, 0x40, 0x80 is set.
    int IsValid() override;

    using UploadData::operator=;
    virtual const ErrorData& operator=(const ErrorData& other);
    // A last system error of 0 keeps the stored one; a null or empty module name stands for
    // the host executable's path ("Unknown" when it cannot be read). Types above 3 count as 0.
    virtual const ErrorData& SetErrorData(ERROR_TYPE type, std::int32_t severity,
                                          std::int32_t lastSystemError, const char* moduleName);
    // Takes the upload-data part, type, severity and last system error of other.
    virtual const ErrorData& SetErrorData(const ErrorData& other);
    virtual ERROR_TYPE GetErrorType() const;
    virtual std::uint32_t GetErrorSeverity() const;
    virtual std::uint32_t GetLastSystemError() const;
    virtual int GetHasSolution() const;

    // Types above 2 are stored as 0.
    void SetErrorType(ERROR_TYPE type);
    void SetErrorSeverity(std::uint32_t severity);
    void SetHasSolution(int hasSolution);
    const char* GetModuleName() const;

  protected:
    // For error data made ahead of the error it will describe: the module name stays empty
    // until SetErrorData names it.
    struct ModuleNamedLater {};
    explicit ErrorData(ModuleNamedLater);

    // Stores any of the four types (the fatal one included).
    void StoreErrorType(ERROR_TYPE type);
    // Appends the finished "ErrorInfo" element to the payload root; 0 on success.
    std::int32_t HandErrorInfoToRoot(nvse::platform::XmlNode& section);
    void ReleasePayloadDocument();

    std::unique_ptr<nvse::platform::XmlNode> m_errorInfoNode;
    std::uint32_t m_errorCode = 0;

  private:
    ERROR_TYPE m_errorType = ERROR_TYPE_UNKNOWN;
    std::uint32_t m_errorSeverity = 0;
    std::uint32_t m_lastSystemError = 0;
    nvse::FixedText<260> m_moduleName;
    int m_hasSolution = 0;
};

// A programmer's error: source file, line and an error ID of the caller's choosing. The error
// code is a checksum of the file name in the leading digits and the line in the last four.
class NVSE_API ProgErrorData : public ErrorData {
  public:
    ProgErrorData();
    ProgErrorData(std::uint32_t errorId, std::uint32_t lineNumber, const char* sourceFileName);
    ProgErrorData(const ProgErrorData& other);
    ~ProgErrorData() override;

    std::int32_t BuildPayloadXMLFile() override;
    // Computes, stores and returns GenerateErrorCode(source file name, line number).
    std::uint32_t GetErrorCode() override;

    using ErrorData::operator=;
    virtual const ProgErrorData& SetProgErrorData(std::uint32_t errorId, std::uint32_t lineNumber,
                                                  const char* sourceFileName);
    virtual const ProgErrorData& SetProgErrorData(const ProgErrorData& other);
    virtual const ProgErrorData& operator=(const ProgErrorData& other);
    virtual std::uint32_t GetErrorLineNum() const;
    virtual void SetErrorLineNum(std::uint32_t lineNumber);
    virtual const char* GetSourceFileName() const;
    virtual const char* SetSourceFileName(const char* sourceFileName);
    virtual std::uint32_t GetErrorID() const;
    virtual void SetErrorID(std::uint32_t errorId);

    static std::uint32_t GenerateErrorCode(const char* fileName, std::uint32_t lineNumber);
    // A checksum of text followed by the decimal forms of second and then first.
    static std::uint32_t GenerateErrorCode(const char* text, std::uint32_t first,
                                           std::uint32_t second);

  private:
    std::uint32_t m_lineNumber = 0;
    nvse::FixedText<260> m_sourceFileName;
    std::uint32_t m_errorId = 0;
};

// The same with the fatal error type.
class NVSE_API ProgFatalErrorData : public ProgErrorData {
  public:
    ProgFatalErrorData();
    ProgFatalErrorData(std::uint32_t errorId, std::uint32_t lineNumber, const char* sourceFileName);
    ProgFatalErrorData(const ProgFatalErrorData& other);
    ~ProgFatalErrorData() override;

    using ProgErrorData::operator=;
    const ProgFatalErrorData& operator=(const ProgFatalErrorData& other);
};

// An unhandled exception: its code and name, the faulting instruction and module, and for an
// access violation the kind of access and the data address.
class NVSE_API UEErrorData : public ErrorData {
  public:
    UEErrorData();
    UEErrorData(const UEErrorData& other);
    ~UEErrorData() override;

    std::int32_t BuildPayloadXMLFile() override;
    // The place of the fault, the same for the same crash in every run: of the exception
    // address (or, when it is 0, the data address) the offset within the loaded module that
    // holds it. When no module holds it, or the offset does not fit 32 bits, the address folded
    // to 32 bits (high 32 bits XOR low 32 bits). A non-zero address never gives 0 (a result of
    // 0 becomes 1); without any address the code is 0.
    std::uint32_t GetErrorCode() override;
    // Takes code, address, access kind and data address from the record and looks up the
    // loaded module below the faulting address. Null is ignored.
    void SetExceptionPointers(ExceptionPointers* pointers) override;

    using ErrorData::operator=;
    virtual const UEErrorData& operator=(const UEErrorData& other);
    virtual const UEErrorData& SetUEErrorData(std::uint32_t exceptionCode, void* exceptionAddress);
    virtual const UEErrorData& SetUEErrorData(const UEErrorData& other);
    virtual std::uint32_t _exception_code() const;
    virtual void SetExceptionCode(std::uint32_t exceptionCode);
    virtual void* GetExceptionAddress() const;
    virtual void SetExceptionAddress(void* exceptionAddress);
    virtual const char* GetExceptionDesc() const;
    // Names the stored exception code ("EXCEPTION_UNKNOWN" for a code outside the table).
    virtual void SetExceptionDesc();

    const char* GetExceptionInformationDesc() const;
    void* GetExceptionInformationAddress() const;
    const char* GetExceptionModuleName() const;

  protected:
    explicit UEErrorData(ModuleNamedLater);

  private:
    std::int32_t AddExceptionSection();

    std::uint32_t m_exceptionCode = 0;
    nvse::FixedText<128> m_exceptionDesc;
    void* m_exceptionAddress = nullptr;
    nvse::FixedText<128> m_informationDesc;
    void* m_informationAddress = nullptr;
    nvse::FixedText<260> m_exceptionModuleName;
};

// ---------------------------------------------------------------------------------------------
// UI helpers: the send flow talks to its dialogs only through these.

// An X11 window id of the host (0: none); the dialogs become its transient children.
using ParentWindow = std::uint64_t;

class NVSE_API UploadDataUIHelper {
  public:
    UploadDataUIHelper(const void* resourceInstance, UploadData* data);
    UploadDataUIHelper(const UploadDataUIHelper& other);
    UploadDataUIHelper& operator=(const UploadDataUIHelper& other);
    virtual ~UploadDataUIHelper();

    virtual SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) = 0;
    // A null or empty title is ignored.
    virtual void SetDialogTitle(const char* title);
    virtual const void* GetHInstance() const;
    // Keeps data (null is ignored) and titles the dialog with the product name.
    virtual void SetData(UploadData* data);

    UploadData* GetData() const;
    const std::string& GetDialogTitle() const;

  protected:
    UploadData* m_data;
    std::string m_title;
    const void* m_resourceInstance;
};

class NVSE_API UploadDataMsgUIHelper : public UploadDataUIHelper {
  public:
    UploadDataMsgUIHelper(const void* resourceInstance, UploadData* data);
    UploadDataMsgUIHelper(const UploadDataMsgUIHelper& other);
    UploadDataMsgUIHelper& operator=(const UploadDataMsgUIHelper& other);
    ~UploadDataMsgUIHelper() override;

    void SetData(UploadData* data) override;
    virtual void SetDialogType(REPORT_TYPE type);
    // Adds the text as the custom field "Additional Text" and rebuilds the report XML.
    virtual int SetAdditionalMsgText(const std::string& text);
    // Adds the text as the custom field "Email" and rebuilds the report XML.
    virtual int SetEmailText(const std::string& text);
    virtual void SetHasSolution(int hasSolution);

    REPORT_TYPE GetDialogType() const;
    const std::string& GetCodeText() const;
    int GetHasSolution() const;

  protected:
    int AddFieldAndRebuild(const std::string& text, const char* label);

    REPORT_TYPE m_dialogType;
    std::string m_codeText;
    int m_hasSolution;
};

class NVSE_API UploadDataResponseUIHelper : public UploadDataUIHelper {
  public:
    UploadDataResponseUIHelper(const void* resourceInstance, UploadData* data);
    UploadDataResponseUIHelper(const UploadDataResponseUIHelper& other);
    UploadDataResponseUIHelper& operator=(const UploadDataResponseUIHelper& other);
    ~UploadDataResponseUIHelper() override;

    virtual void SetMessageText(const char* text) = 0;
    virtual void SetReportType(REPORT_TYPE type);

    const std::string& GetMessageText() const;
    REPORT_TYPE GetReportType() const;

  protected:
    std::string m_messageText;
    REPORT_TYPE m_reportType;
};

class NVSE_API UploadDataProgressUIHelper : public UploadDataUIHelper {
  public:
    UploadDataProgressUIHelper(const void* resourceInstance, UploadData* data);
    UploadDataProgressUIHelper(const UploadDataProgressUIHelper& other);
    UploadDataProgressUIHelper& operator=(const UploadDataProgressUIHelper& other);
    ~UploadDataProgressUIHelper() override;

    virtual void SetProgressRange(std::uint64_t range) = 0;
    virtual int KillDialog() = 0;
    // Advances the process-wide position by bytes; SEND_ERROR_UI_DONT_SEND once the user
    // pressed Cancel, else SEND_ERROR_UI_SEND.
    virtual SEND_ERROR_UI_RET_TYPE SetProgress(std::uint64_t bytes) = 0;
};

class NVSE_API UploadDataDetailsUIHelper : public UploadDataUIHelper {
  public:
    UploadDataDetailsUIHelper(const void* resourceInstance, UploadData* data);
    UploadDataDetailsUIHelper(const UploadDataDetailsUIHelper& other);
    UploadDataDetailsUIHelper& operator=(const UploadDataDetailsUIHelper& other);
    ~UploadDataDetailsUIHelper() override;
};

// The helper references a send controller keeps; owns nothing.
class NVSE_API UiObjectsPool {
  public:
    UiObjectsPool();
    ~UiObjectsPool();
    UiObjectsPool(const UiObjectsPool& other);
    UiObjectsPool& operator=(const UiObjectsPool& other);

    UploadDataUIHelper* m_pUIHelper;
    UploadDataMsgUIHelper* m_pMsgUIHelper;
    UploadDataDetailsUIHelper* m_pDetailsUIHelper;
    UploadDataResponseUIHelper* m_pResponseUIHelper;
    UploadDataProgressUIHelper* m_pProgressUIHelper;
};

// ---------------------------------------------------------------------------------------------
// Plain functions
//
// What the sending functions have in common:
// - askUser: nonzero shows the report message dialog first, where the user sends, declines or
//   looks at the report's files; without a display the NonInteractiveSend setting answers
//   (default: not sent). 0 sends without asking.
// - flags: the data-init flags (UD_FLAG_*), what the payload carries: operating-system,
//   environment and processor information, the memory dump, the module list. UD_FLAGS_DEFAULT
//   (0x1F) asks for all of them; a value above 0x1F makes the report invalid.
// - reserved: not read; pass 0.
// - The result is 1 when the report reached the collection server and the user did not cancel
//   the transfer, else 0: the report was not valid or could not be built, the user chose not to
//   send, the payload archive could not be written, or the post failed and the user declined to
//   try again. Whether the payload upload that may follow worked does not change it.
// A send runs on the calling thread and returns when the exchange with the server is over.

// Told after the report XML was built and the user was asked: goingAhead is 1 when the report
// will be archived and posted, 0 when it will not.
typedef void (*SendErrorCallback)(UploadData* data, int goingAhead);

// Called on the crashing thread with the crash report's error data (a UEErrorData) before the
// report is made; it may change the data-init flags or add files. 0: no report. Its last system
// error is the crashing thread's errno at the crash, its module the executable.
typedef int (*UnhandledExceptionCallback)(ErrorData* data);

extern "C" {

// Sends a data report (type "Data") whose payload holds what flags ask for.
NVSE_API int UDSendReport(int askUser, unsigned int flags, unsigned int reserved);
// Sends an object of the UploadData family that the host made and filled, with its own flags.
// The object stays the host's and keeps what the send made (report XML, payload size). Null: 0.
NVSE_API int UDSendDataReport(UploadData* data, int askUser, unsigned int reserved);
// Sends a programmer's error: errorId is the host's own number, sourceFileName and lineNumber
// name the place (__FILE__, __LINE__), and the error code is made from them. Flags 0x1F keep
// the defaults of the error object.
NVSE_API int UDSendProgError(unsigned int errorId, unsigned int lineNumber,
                             const char* sourceFileName, int askUser, unsigned int flags,
                             unsigned int reserved);
// The same, with the file at filePath in the payload archive (its path is its description).
NVSE_API int UDSendProgErrorWithFiles(unsigned int errorId, unsigned int lineNumber,
                                      const char* sourceFileName, const char* filePath, int askUser,
                                      unsigned int flags, unsigned int reserved);
// Sends a programmer's error under the product texts given (as for UDSetProdInfo, product ID
// 0), asking the user, with the default flags. The product information is restored afterwards.
NVSE_API int UDSendProgErrorWithProductInfo(unsigned int errorId, unsigned int lineNumber,
                                            const char* sourceFileName, const char* productName,
                                            const char* subProductName, const char* productVersion,
                                            const char* productRelease, const char* programDir,
                                            const char* dataDir);

// Names the host product in every later report. A null or empty text takes its default:
// "Unknown", an empty sub-product, version and release "1", the current folder for both folders.
// productId is the host's number for the product (0: none).
NVSE_API void UDSetProdInfo(const char* productName, const char* subProductName,
                            const char* productVersion, const char* productRelease,
                            const char* programDir, const char* dataDir, unsigned int productId);
// Sets the error code of data's report. It reaches the report only with an error message.
NVSE_API void UDSetErrorCode(UploadData* data, unsigned int code);
// Sets data's error message: with a non-empty one the report goes out as an "Error" report with
// the code of UDSetErrorCode (the text itself stays in the object).
NVSE_API void UDSetErrorMsg(UploadData* data, const char* message);
// Whether the memory dump, once written, goes into the payload archive (nonzero: yes, the
// default). Whether it is written at all is the flag UD_FLAG_MEMORY_DUMP's decision.
NVSE_API void UDSetMemDump(UploadData* data, int include);
// Nonzero: the send shows no progress and no answer dialog (questions are still asked).
NVSE_API void UDSetNonUIMode(UploadData* data, int nonUi);
// Puts the file at path into data's payload archive, listed under description (the path when
// the description is empty). 1; 0 for a null object.
NVSE_API int UDAddFile(UploadData* data, const char* path, const char* description);
// 1 when data can be sent (no unknown data-init flag, a report type other than "Unknown"; an
// error object checks its flags only), 0 otherwise and for null.
NVSE_API int UDIsValidData(UploadData* data);

// The host's main window (an X11 window id; 0: none): the library's dialogs become its
// transient children.
NVSE_API void UDSetParentWindow(unsigned long long windowId);

typedef void (*UDIdleCallback)(void* context);
// Runs callback(context) on the calling thread every 20-50 ms while a dialog or transfer waits.
NVSE_API void UDSetIdleCallback(UDIdleCallback callback, void* context);

// Calls the crash filter without an exception: returns 0, no report is made.
NVSE_API int GenerateErrorReport(void);
// Makes the library the process's crash handler (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP; earlier handlers are dropped): the first crash of the process becomes one report,
// then the process ends with its signal. Installing again replaces the callback (null: none).
NVSE_API void InstallUEHandler(UnhandledExceptionCallback callback);
// The default action for those signals again.
NVSE_API void UninstallUEHahdler(void);
// Adds callback to the functions told about every send; one added twice is called twice.
NVSE_API void InstallSendErrorCallback(SendErrorCallback callback);
// Removes one registration of callback; nothing happens when it has none.
NVSE_API void UninstallSendErrorCallback(SendErrorCallback callback);

// The custom fields below go into every later report of the process, after the report's own.
// Each returns 1 when the field was stored, else 0.

// A number named description: type CUSTOM_OBJECT_TYPE_HEX or _HEX_VALUE writes it in
// hexadecimal ("0x1f"), _DWORD as a signed decimal; any other type is refused.
NVSE_API int AddCustomNumObject(int type, unsigned int value, const char* description);
// A text value named description.
NVSE_API int AddCustomStrObject(const char* value, const char* description);
// Copies of every field of the host's list, in order (1 when all were stored; 0 for a null or
// empty list). The host keeps its list.
NVSE_API int AddObjList2CustomFieldList(CustomFieldList* list);
// A copy of the host's field of any kind (0 for null). The host keeps its object.
NVSE_API int AddObject2CustomFieldList(CustomObject* object);

}  // extern "C"

#endif  // NVSENDERROR20_NVSENDERROR20_H_
