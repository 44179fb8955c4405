// Programmer errors (fatal or not): source file, line, error ID, the error code made from file
// name and line, and the "ProgErrorInfo" section of the payload document.
#include <cstdio>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "platform/xml/xml_dom.h"
#include "xml/xml_builders.h"

using nvse::platform::kXmlOk;
using nvse::platform::XmlNode;
using nvse::platform::XmlStatus;

namespace {

constexpr std::uint32_t kLastLine = 9999;

// Σ i × c(i) over the bytes after the first, each read as a signed 8-bit number, in wrapping
// unsigned 32-bit arithmetic. The first byte has no weight.
std::uint32_t WeightedSum(const std::string& text) {
    std::uint32_t sum = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto value = static_cast<std::int32_t>(static_cast<signed char>(text[i]));
        sum += static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(value);
    }
    return sum;
}

// Number of characters of "%d" of sum read as signed (a minus sign counts).
int DecimalWidth(std::uint32_t sum) {
    char text[16];
    return std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(sum));
}

// 10^(10 - d) for d < 10, else 1; one power less when a d-digit sum of 1 to 7 digits would
// pass the first d digits of 4294967295 once scaled.
std::uint32_t Multiplier(int digits, std::uint32_t sum) {
    static constexpr std::uint32_t kLimits[] = {0, 4, 42, 429, 4294, 42949, 429496, 4294967};
    if (digits >= 10) {
        return 1;
    }
    std::uint32_t multiplier = 1;
    for (int i = digits; i < 10; ++i) {
        multiplier *= 10;
    }
    if (digits >= 1 && digits <= 7 && sum > kLimits[digits]) {
        multiplier /= 10;
    }
    return multiplier;
}

std::string DecimalText(std::uint32_t value) {
    return std::to_string(static_cast<std::int32_t>(value));
}

}  // namespace

// --- ProgErrorData --------------------------------------------------------------------------

ProgErrorData::ProgErrorData() {
    StoreErrorType(ERROR_TYPE_PROGRAMMERS_ERROR);
}

ProgErrorData::ProgErrorData(std::uint32_t errorId, std::uint32_t lineNumber,
                             const char* sourceFileName) {
    SetErrorID(errorId);
    SetErrorLineNum(lineNumber);
    SetSourceFileName(sourceFileName);
    StoreErrorType(ERROR_TYPE_PROGRAMMERS_ERROR);
}

ProgErrorData::ProgErrorData(const ProgErrorData& other) : ErrorData(other) {
    m_sourceFileName.Clear();
    ErrorData::SetErrorData(other);
    m_lineNumber = other.GetErrorLineNum();
    m_errorId = other.GetErrorID();
    m_sourceFileName.Assign(other.GetSourceFileName());
}

ProgErrorData::~ProgErrorData() = default;

const ProgErrorData& ProgErrorData::SetProgErrorData(std::uint32_t errorId,
                                                     std::uint32_t lineNumber,
                                                     const char* sourceFileName) {
    SetErrorID(errorId);
    SetErrorLineNum(lineNumber);
    SetSourceFileName(sourceFileName);
    SetErrorType(ERROR_TYPE_PROGRAMMERS_ERROR);
    return *this;
}

// The type comes with the error data part of other.
const ProgErrorData& ProgErrorData::SetProgErrorData(const ProgErrorData& other) {
    if (this == &other) {
        return *this;
    }
    ErrorData::SetErrorData(other);
    m_lineNumber = other.GetErrorLineNum();
    m_errorId = other.GetErrorID();
    m_sourceFileName.Assign(other.GetSourceFileName());
    return *this;
}

const ProgErrorData& ProgErrorData::operator=(const ProgErrorData& other) {
    if (this != &other) {
        SetProgErrorData(other);
    }
    StoreErrorType(other.GetErrorType());
    return *this;
}

std::uint32_t ProgErrorData::GetErrorLineNum() const {
    return m_lineNumber;
}
void ProgErrorData::SetErrorLineNum(std::uint32_t lineNumber) {
    m_lineNumber = lineNumber;
}
const char* ProgErrorData::GetSourceFileName() const {
    return m_sourceFileName.c_str();
}
const char* ProgErrorData::SetSourceFileName(const char* sourceFileName) {
    return m_sourceFileName.Assign(sourceFileName);
}
std::uint32_t ProgErrorData::GetErrorID() const {
    return m_errorId;
}
void ProgErrorData::SetErrorID(std::uint32_t errorId) {
    m_errorId = errorId;
}

std::uint32_t ProgErrorData::GetErrorCode() {
    m_errorCode = GenerateErrorCode(m_sourceFileName.c_str(), m_lineNumber);
    return m_errorCode;
}

// The file-name checksum fills the leading digits of a ten-digit number, the line (folded into
// 1 to 9999) the last four. A null name counts as empty.
std::uint32_t ProgErrorData::GenerateErrorCode(const char* fileName, std::uint32_t lineNumber) {
    std::uint32_t sum = WeightedSum(fileName != nullptr ? fileName : "");
    sum *= Multiplier(DecimalWidth(sum), sum);
    std::uint32_t line = lineNumber;
    while (line > kLastLine) {
        line -= kLastLine;
    }
    const std::uint32_t code = sum + line;
    return code != 0 ? code : 1;
}

std::uint32_t ProgErrorData::GenerateErrorCode(const char* text, std::uint32_t first,
                                               std::uint32_t second) {
    const std::string whole =
        std::string(text != nullptr ? text : "") + DecimalText(second) + DecimalText(first);
    const std::uint32_t sum = WeightedSum(whole);
    return sum != 0 ? sum : 1;
}

// Nothing for an invalid object. Otherwise the error part, then "ProgErrorInfo" with ErrorID,
// LineNumber and SourceFileName handed to the root inside "ErrorInfo", then the common
// sections and the save. A failing step of the section has shown the box and skips the rest of
// the section; the common part still runs.
std::int32_t ProgErrorData::BuildPayloadXMLFile() {
    if (!IsValid()) {
        return kXmlOk;
    }
    ErrorData::BuildPayloadXMLFile();
    if (m_payloadDocument != nullptr && m_errorInfoNode != nullptr) {
        nvse::platform::XmlDocument& document = *m_payloadDocument;
        XmlNode section =
            nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "ProgErrorInfo");
        if (!section) {
            nvse::ShowComError();
        } else if (nvse::AddXmlNumElement("ErrorID", static_cast<std::int32_t>(m_errorId), section,
                                          document) == kXmlOk &&
                   nvse::AddXmlNumElement("LineNumber", static_cast<std::int32_t>(m_lineNumber),
                                          section, document) == kXmlOk &&
                   nvse::AddXmlTextElement("SourceFileName", m_sourceFileName.c_str(), section,
                                           document) == kXmlOk &&
                   HandErrorInfoToRoot(section) != kXmlOk) {
            nvse::ShowComError();
        }
    }
    m_errorInfoNode.reset();
    const XmlStatus status = UploadData::BuildPayloadXMLFile();
    ReleasePayloadDocument();
    return status;
}

// --- ProgFatalErrorData ---------------------------------------------------------------------

ProgFatalErrorData::ProgFatalErrorData() {
    StoreErrorType(ERROR_TYPE_PROGRAMMERS_FATAL_ERROR);
}

ProgFatalErrorData::ProgFatalErrorData(std::uint32_t errorId, std::uint32_t lineNumber,
                                       const char* sourceFileName)
    : ProgErrorData(errorId, lineNumber, sourceFileName) {
    StoreErrorType(ERROR_TYPE_PROGRAMMERS_FATAL_ERROR);
}

ProgFatalErrorData::ProgFatalErrorData(const ProgFatalErrorData& other) : ProgErrorData(other) {}

ProgFatalErrorData::~ProgFatalErrorData() = default;

const ProgFatalErrorData& ProgFatalErrorData::operator=(const ProgFatalErrorData& other) {
    ProgErrorData::operator=(other);
    return *this;
}
