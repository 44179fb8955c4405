// What every error report has, and the "ErrorInfo" part of its payload document.
#include <cerrno>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "model/error_type_name.h"
#include "notice/notifier.h"
#include "platform/files/host_executable_override.h"
#include "platform/xml/xml_dom.h"
#include "xml/xml_builders.h"

using nvse::platform::kXmlFailed;
using nvse::platform::kXmlOk;
using nvse::platform::XmlNode;
using nvse::platform::XmlStatus;

namespace {

constexpr std::uint32_t kValidityMask = 0xF7;  // every flag but the dump, up to bit 7

std::string ExecutablePathOrUnknown() {
    const std::string path = nvse::platform::EffectiveHostExecutablePath();
    return path.empty() ? std::string("Unknown") : path;
}

}  // namespace

// The last system error is the caller's errno: the upload-data part keeps errno as it found it
// while it gathers the system information.
ErrorData::ErrorData() : ErrorData(ModuleNamedLater{}) {
    m_moduleName.Assign(ExecutablePathOrUnknown().c_str());
}

ErrorData::ErrorData(ModuleNamedLater) : m_lastSystemError(static_cast<std::uint32_t>(errno)) {
    SetReportType(REPORT_TYPE_ERROR);
}

// A copy starts without module name and without a known solution; type, severity and last
// system error come from the source.
ErrorData::ErrorData(const ErrorData& other) : UploadData(other) {
    m_errorType = other.GetErrorType();
    m_errorSeverity = other.GetErrorSeverity();
    m_lastSystemError = other.GetLastSystemError();
    SetUploadData(other);
}

ErrorData::~ErrorData() = default;

int ErrorData::IsValid() {
    return (GetDataInitFlags() & kValidityMask) <= UD_FLAGS_DEFAULT ? 1 : 0;
}

const ErrorData& ErrorData::operator=(const ErrorData& other) {
    UploadData::operator=(other);
    SetErrorData(other);
    return *this;
}

const ErrorData& ErrorData::SetErrorData(ERROR_TYPE type, std::int32_t severity,
                                         std::int32_t lastSystemError, const char* moduleName) {
    StoreErrorType(type <= ERROR_TYPE_PROGRAMMERS_FATAL_ERROR ? type : ERROR_TYPE_UNKNOWN);
    m_errorSeverity = static_cast<std::uint32_t>(severity);
    if (lastSystemError != 0) {
        m_lastSystemError = static_cast<std::uint32_t>(lastSystemError);
    }
    if (moduleName != nullptr && *moduleName != '\0') {
        m_moduleName.Assign(moduleName);
    } else {
        m_moduleName.Assign(ExecutablePathOrUnknown().c_str());
    }
    return *this;
}

// Module name and has-solution flag stay as they were.
const ErrorData& ErrorData::SetErrorData(const ErrorData& other) {
    if (this == &other) {
        return *this;
    }
    SetUploadData(other);
    StoreErrorType(other.GetErrorType());
    m_errorSeverity = other.GetErrorSeverity();
    m_lastSystemError = other.GetLastSystemError();
    return *this;
}

ERROR_TYPE ErrorData::GetErrorType() const {
    return m_errorType;
}
std::uint32_t ErrorData::GetErrorSeverity() const {
    return m_errorSeverity;
}
std::uint32_t ErrorData::GetLastSystemError() const {
    return m_lastSystemError;
}
int ErrorData::GetHasSolution() const {
    return m_hasSolution;
}
const char* ErrorData::GetModuleName() const {
    return m_moduleName.c_str();
}

// Only the three report types of the classes themselves; the fatal type comes from the fatal
// class's constructors.
void ErrorData::SetErrorType(ERROR_TYPE type) {
    m_errorType = type <= ERROR_TYPE_PROGRAMMERS_ERROR ? type : ERROR_TYPE_UNKNOWN;
}
void ErrorData::StoreErrorType(ERROR_TYPE type) {
    m_errorType = type;
}
void ErrorData::SetErrorSeverity(std::uint32_t severity) {
    m_errorSeverity = severity;
}
void ErrorData::SetHasSolution(int hasSolution) {
    m_hasSolution = hasSolution;
}

std::uint32_t ErrorData::GetErrorCode() {
    return m_errorCode;
}

// Makes the payload document and its root when missing, then "ErrorInfo" with ErrorType,
// ErrorSeverity and LastSystemError (each only when not 0) and ModuleName, kept for the
// derived class to complete. Every failure has shown the box once; its status is returned.
std::int32_t ErrorData::BuildPayloadXMLFile() {
    XmlStatus status = nvse::CreatePayloadRoot(m_payloadDocument, m_payloadRoot);
    if (status != kXmlOk) {
        return status;
    }
    nvse::platform::XmlDocument& document = *m_payloadDocument;
    XmlNode info = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "ErrorInfo", &status);
    if (!info) {
        nvse::ShowComError();
        return status != kXmlOk ? status : kXmlFailed;
    }
    m_errorInfoNode = std::make_unique<XmlNode>(info);
    if ((status = nvse::AddXmlTextElement("ErrorType", nvse::ErrorTypeName(m_errorType), info,
                                          document)) != kXmlOk) {
        return status;
    }
    if (m_errorSeverity != 0 && (status = nvse::AddXmlNumElement(
                                     "ErrorSeverity", static_cast<std::int32_t>(m_errorSeverity),
                                     info, document)) != kXmlOk) {
        return status;
    }
    if (m_lastSystemError != 0 &&
        (status = nvse::AddXmlNumElement(
             "LastSystemError", static_cast<std::int32_t>(m_lastSystemError), info, document)) !=
            kXmlOk) {
        return status;
    }
    return nvse::AddXmlTextElement("ModuleName", m_moduleName.c_str(), info, document);
}

// Appends section as the last child of "ErrorInfo", then "ErrorInfo" to the root; after a
// successful hand-over the object no longer holds "ErrorInfo". Shows nothing.
std::int32_t ErrorData::HandErrorInfoToRoot(XmlNode& section) {
    if (m_errorInfoNode == nullptr || m_payloadRoot == nullptr) {
        return kXmlFailed;
    }
    XmlStatus status = nvse::AppendXmlChild(*m_errorInfoNode, section);
    if (status != kXmlOk) {
        return status == 1 ? kXmlFailed : status;
    }
    XmlNode info = *m_errorInfoNode;
    status = nvse::AppendXmlChild(*m_payloadRoot, info);
    if (status != kXmlOk) {
        return status == 1 ? kXmlFailed : status;
    }
    m_errorInfoNode.reset();
    return kXmlOk;
}

void ErrorData::ReleasePayloadDocument() {
    m_errorInfoNode.reset();
    m_payloadRoot.reset();
    m_payloadDocument.reset();
}
