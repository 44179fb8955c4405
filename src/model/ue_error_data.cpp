// Unhandled exceptions: the exception's code and name, the faulting instruction and module,
// the access-violation details, and the "ExceptionInfo" section of the payload document.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "model/exception_module_lookup.h"
#include "notice/notifier.h"
#include "platform/modules/module_list.h"
#include "platform/xml/xml_dom.h"
#include "xml/xml_builders.h"

using nvse::platform::kXmlFailed;
using nvse::platform::kXmlOk;
using nvse::platform::XmlNode;
using nvse::platform::XmlStatus;

namespace {

// The only exception code whose information words are read in SetExceptionPointers.
constexpr std::uint32_t kAccessViolation = 0xC0000005;

struct ExceptionName {
    std::uint32_t code;
    const char* name;
};

// Searched from the start by ExceptionNameOf; a code that is not listed gets "EXCEPTION_UNKNOWN".
constexpr ExceptionName kExceptionNames[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_UploadData"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    {0xE0434352, "CLR_EXCEPTION_CODE"},
};

const char* ExceptionNameOf(std::uint32_t code) {
    for (const ExceptionName& entry : kExceptionNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "EXCEPTION_UNKNOWN";
}

// The access kind of an access violation's first information word; null for any other value.
const char* AccessKindText(std::uintptr_t kind) {
    // Any other kind returns null, which leaves m_informationDesc as it was.
    switch (kind) {
        case 0:
            return "READ Voilation";
        case 1:
            return "WRITE Voilation";
        case 8:
            return "DEP Voilation";
        default:
            return nullptr;
    }
}

// Widens a pointer to 64 bits, the type taken by the module lookup and by FaultErrorCode.
std::uint64_t AddressValue(const void* address) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace

// Setting code 0 through SetExceptionCode fills in the description as well; 0 is not in the table,
// so the description starts as "EXCEPTION_UNKNOWN".
UEErrorData::UEErrorData() {
    StoreErrorType(ERROR_TYPE_UNHANDLED_EXCEPTION);
    SetExceptionCode(0);
}

// Same as the default constructor, with later passed on to ErrorData.
UEErrorData::UEErrorData(ModuleNamedLater later) : ErrorData(later) {
    StoreErrorType(ERROR_TYPE_UNHANDLED_EXCEPTION);
    SetExceptionCode(0);
}

// Carries the error part, the code (and so its name) and the exception address; the access
// details and the faulting module start empty.
UEErrorData::UEErrorData(const UEErrorData& other) : ErrorData() {
    // The type is stored last so the record stays an unhandled exception whatever type the copied
    // error part carried.
    ErrorData::SetErrorData(other);
    SetExceptionCode(other._exception_code());
    SetExceptionAddress(other.GetExceptionAddress());
    StoreErrorType(ERROR_TYPE_UNHANDLED_EXCEPTION);
}

UEErrorData::~UEErrorData() = default;

// ErrorData's assignment copies the error part, and SetUEErrorData copies it again together with
// the code and address. This object's access details and module name keep their previous values.
const UEErrorData& UEErrorData::operator=(const UEErrorData& other) {
    if (this != &other) {
        ErrorData::operator=(other);
        SetUEErrorData(other);
    }
    return *this;
}

// Sets only the code, its name and the address; the error part, the access details and the module
// name are untouched.
const UEErrorData& UEErrorData::SetUEErrorData(std::uint32_t exceptionCode,
                                               void* exceptionAddress) {
    SetExceptionCode(exceptionCode);
    m_exceptionAddress = exceptionAddress;
    return *this;
}

const UEErrorData& UEErrorData::SetUEErrorData(const UEErrorData& other) {
    if (this == &other) {
        return *this;
    }
    ErrorData::SetErrorData(other);
    SetExceptionCode(other._exception_code());
    SetExceptionAddress(other.GetExceptionAddress());
    StoreErrorType(ERROR_TYPE_UNHANDLED_EXCEPTION);
    return *this;
}

std::uint32_t UEErrorData::_exception_code() const {
    return m_exceptionCode;
}
// Every code change goes through here so that m_exceptionDesc always names the current code;
// writing m_exceptionCode directly would leave the name behind.
void UEErrorData::SetExceptionCode(std::uint32_t exceptionCode) {
    m_exceptionCode = exceptionCode;
    SetExceptionDesc();
}
void* UEErrorData::GetExceptionAddress() const {
    return m_exceptionAddress;
}
void UEErrorData::SetExceptionAddress(void* exceptionAddress) {
    m_exceptionAddress = exceptionAddress;
}
const char* UEErrorData::GetExceptionDesc() const {
    return m_exceptionDesc.c_str();
}
void UEErrorData::SetExceptionDesc() {
    m_exceptionDesc.Assign(ExceptionNameOf(m_exceptionCode));
}
const char* UEErrorData::GetExceptionInformationDesc() const {
    return m_informationDesc.c_str();
}
void* UEErrorData::GetExceptionInformationAddress() const {
    return m_informationAddress;
}
const char* UEErrorData::GetExceptionModuleName() const {
    return m_exceptionModuleName.c_str();
}

// The place of the fault: the exception address, or without one the data address, as an offset
// within its module (see FaultErrorCode).
std::uint32_t UEErrorData::GetErrorCode() {
    // The exception address is preferred; with neither address set there is no place to report,
    // and the code is 0.
    const std::uint64_t address =
        AddressValue(m_exceptionAddress != nullptr ? m_exceptionAddress : m_informationAddress);
    if (address == 0) {
        return 0;
    }
    std::uint64_t base = 0;
    std::string path;
    // An installed lookup takes precedence and the module list is not consulted. Its base is
    // passed when it finds the address; otherwise FaultErrorCode gets no base.
    if (const nvse::ExceptionModuleLookup lookup = nvse::CurrentExceptionModuleLookup()) {
        return nvse::FaultErrorCode(address, lookup(address, &path, &base)
                                                 ? std::optional<std::uint64_t>(base)
                                                 : std::nullopt);
    }
    // The module list is enumerated on each call. Here the module must contain the address, while
    // SetExceptionPointers takes the module with the highest base below it.
    const std::vector<nvse::platform::LoadedModule> modules = nvse::platform::EnumerateModules();
    const nvse::platform::LoadedModule* module =
        nvse::platform::FindModuleContaining(modules, address);
    return nvse::FaultErrorCode(
        address, module != nullptr ? std::optional<std::uint64_t>(module->base) : std::nullopt);
}

// Only the information words the record says it has are read. The faulting module is the
// loaded module with the highest base strictly below the exception address (or, without one,
// the data address); nothing is read at either address.
void UEErrorData::SetExceptionPointers(ExceptionPointers* pointers) {
    // Null pointers change nothing, not even the base class's copy.
    if (pointers == nullptr) {
        return;
    }
    // The base class gets the pointers before the record is checked, so a null record still leaves
    // them stored.
    UploadData::SetExceptionPointers(pointers);
    const ExceptionRecord* record = pointers->record;
    if (record == nullptr) {
        return;
    }
    // Sets the code, its name and the exception address from the record; earlier access details
    // and module name stay until overwritten below.
    SetUEErrorData(record->code, record->address);
    if (record->code == kAccessViolation) {
        // The count guards each read of the information array: one word gives the access kind, and
        // two give the data address as well.
        if (record->numberParameters >= 1) {
            if (const char* kind = AccessKindText(record->information[0])) {
                m_informationDesc.Assign(kind);
            }
        }
        // A zero data address is not stored, so an earlier one stays.
        if (record->numberParameters >= 2 && record->information[1] != 0) {
            m_informationAddress = reinterpret_cast<void*>(record->information[1]);
        }
    }
    // Null only when both addresses are null.
    const void* target = m_exceptionAddress != nullptr ? m_exceptionAddress : m_informationAddress;
    if (const nvse::ExceptionModuleLookup lookup = nvse::CurrentExceptionModuleLookup()) {
        std::string path;
        std::uint64_t base = 0;
        // A null target or a failed lookup leaves the module name unchanged. The return below
        // means module enumeration never runs while a lookup is installed.
        if (target != nullptr && lookup(AddressValue(target), &path, &base)) {
            m_exceptionModuleName.Assign(path.c_str());
        }
        return;
    }
    const std::vector<nvse::platform::LoadedModule> modules = nvse::platform::EnumerateModules();
    if (const nvse::platform::LoadedModule* module =
            nvse::platform::FindModuleBelow(modules, AddressValue(target))) {
        m_exceptionModuleName.Assign(module->path.c_str());
    }
}

// The error part, then "ExceptionInfo" handed to the root inside "ErrorInfo", then the common
// sections and the save. A failure of the error part or of the section has shown the box and
// ends the build: nothing is saved.
std::int32_t UEErrorData::BuildPayloadXMLFile() {
    // The exception section is added only when the error part succeeded.
    XmlStatus status = ErrorData::BuildPayloadXMLFile();
    if (status == kXmlOk) {
        status = AddExceptionSection();
    }
    // The document is released on failure as well, so no payload document remains held after the
    // call, whatever the outcome.
    if (status != kXmlOk) {
        ReleasePayloadDocument();
        return status;
    }
    status = UploadData::BuildPayloadXMLFile();
    ReleasePayloadDocument();
    return status;
}

std::int32_t UEErrorData::AddExceptionSection() {
    // Needs the document and the ErrorInfo node that ErrorData::BuildPayloadXMLFile leaves behind.
    if (m_payloadDocument == nullptr || m_errorInfoNode == nullptr) {
        nvse::ShowComError();
        return kXmlFailed;
    }
    nvse::platform::XmlDocument& document = *m_payloadDocument;
    XmlStatus status = kXmlOk;
    // The status is passed in so CreateXmlNode's own failure code can be returned; a null node
    // with an ok status becomes kXmlFailed.
    XmlNode section =
        nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "ExceptionInfo", &status);
    if (!section) {
        nvse::ShowComError();
        return status != kXmlOk ? status : kXmlFailed;
    }
    // The chain stops at the first child that fails and returns its status. The section is then
    // never handed to the root, so none of it reaches the document.
    if ((status = nvse::AddXmlHexElement("ExceptionID", m_exceptionCode, 0, section, document)) !=
            kXmlOk ||
        (status = nvse::AddXmlTextElement("ExceptionDescription", m_exceptionDesc.c_str(), section,
                                          document)) != kXmlOk ||
        (status = nvse::AddXmlPtrElement("ExceptionAddress", m_exceptionAddress, section,
                                         document)) != kXmlOk ||
        (status = nvse::AddXmlTextElement("ExceptionModuleName", m_exceptionModuleName.c_str(),
                                          section, document)) != kXmlOk ||
        (status = nvse::AddXmlPtrElement("ExceptionInformationAddress", m_informationAddress,
                                         section, document)) != kXmlOk ||
        (status = nvse::AddXmlTextElement("ExceptionInformationDescription",
                                          m_informationDesc.c_str(), section, document)) !=
            kXmlOk) {
        return status;
    }
    // Only here does the section become part of the document.
    if ((status = HandErrorInfoToRoot(section)) != kXmlOk) {
        nvse::ShowComError();
    }
    return status;
}
