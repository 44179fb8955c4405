/*
 * Holds what a report says about itself: its type, severity, error code, a 64-bit timestamp, a
 * message and a reply email. Values are set one at a time or together through SetInfo. AddInfo2Xml
 * writes them as a "ReportInfo" element, where a zero number or an empty text is left out, except
 * for the type and the timestamp, which are always written.
 */
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "platform/clock/clock.h"
#include "platform/xml/xml_dom.h"
#include "settings/file_names.h"
#include "xml/xml_builders.h"

namespace {

bool IsEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}

}  // namespace

// Starts with type REPORT_TYPE_UNKNOWN and zero severity, code and time, so a fresh record writes
// only ReportType and ReportTimestamp.
ReportInfo::ReportInfo()
    : m_reportType(REPORT_TYPE_UNKNOWN), m_reportSeverity(0), m_errorCode(0), m_timeStamp(0) {}

// Delegates to the default constructor so every field has a value before the assignment copies
// over them.
ReportInfo::ReportInfo(const ReportInfo& other) : ReportInfo() {
    *this = other;
}

ReportInfo::~ReportInfo() = default;

ReportInfo& ReportInfo::operator=(const ReportInfo& other) {
    if (this == &other) {
        return *this;
    }
    m_reportType = other.m_reportType;
    m_reportSeverity = other.m_reportSeverity;
    m_errorCode = other.m_errorCode;
    m_timeStamp = other.m_timeStamp;
    m_messageText = other.m_messageText;
    m_email = other.m_email;
    return *this;
}

ReportInfo& ReportInfo::SetInfo(const ReportInfo& other) {
    return *this = other;
}

// The four numbers are always replaced, but the texts only when non-empty. A null or "" message or
// email keeps the previous value, so SetInfo cannot clear either text; SetMessageText and SetEmail
// store whatever they are given.
ReportInfo& ReportInfo::SetInfo(REPORT_TYPE type, std::uint32_t severity, std::uint32_t errorCode,
                                const std::int64_t& timeStamp, const char* message,
                                const char* email) {
    m_reportType = type;
    m_reportSeverity = severity;
    m_errorCode = errorCode;
    m_timeStamp = timeStamp;
    // Copies first: either text may point into this object's own fields.
    const std::string messageCopy = IsEmpty(message) ? std::string() : std::string(message);
    const std::string emailCopy = IsEmpty(email) ? std::string() : std::string(email);
    if (!messageCopy.empty()) {
        m_messageText.Assign(messageCopy.c_str());
    }
    if (!emailCopy.empty()) {
        m_email.Assign(emailCopy.c_str());
    }
    return *this;
}

REPORT_TYPE ReportInfo::SetReportType(REPORT_TYPE type) {
    return m_reportType = type;
}
std::uint32_t ReportInfo::SetReportSeverity(std::uint32_t severity) {
    return m_reportSeverity = severity;
}
std::uint32_t ReportInfo::SetErrorCode(std::uint32_t code) {
    return m_errorCode = code;
}
const char* ReportInfo::SetMessageText(const char* text) {
    return m_messageText.Assign(text);
}
const char* ReportInfo::SetEmail(const char* text) {
    return m_email.Assign(text);
}

std::int64_t ReportInfo::SetReportTimeStamp(const std::int64_t& timeStamp) {
    return m_timeStamp = timeStamp;
}

// A null pointer stamps the current time from NowSeconds; the stored value is also returned.
std::int64_t ReportInfo::SetReportTimeStamp(const std::int64_t* timeStamp) {
    return m_timeStamp = timeStamp != nullptr ? *timeStamp : nvse::platform::NowSeconds();
}

REPORT_TYPE ReportInfo::GetReportType() const {
    return m_reportType;
}
std::uint32_t ReportInfo::GetReportSeverity() const {
    return m_reportSeverity;
}
std::uint32_t ReportInfo::GetErrorCode() const {
    return m_errorCode;
}
std::int64_t ReportInfo::GetReportTimeStamp() const {
    return m_timeStamp;
}
const char* ReportInfo::GetMessageText() const {
    return m_messageText.c_str();
}
const char* ReportInfo::GetEmail() const {
    return m_email.c_str();
}

// Writes ReportType and ReportTimestamp always, the other values only when they are set.
// A failing child has shown the box already; the element keeps what was added before it.
nvse::platform::XmlNode ReportInfo::AddInfo2Xml(nvse::platform::XmlDocument& document) {
    using nvse::platform::XmlNode;
    XmlNode element = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "ReportInfo");
    if (!element) {
        nvse::ShowComError();
        return element;
    }
    // ReportTypeName maps any value outside its table to "Unknown", so the type element always
    // gets a name.
    if (nvse::AddXmlTextElement("ReportType", ReportTypeName(m_reportType), element, document) !=
        0) {
        return element;
    }
    // Severity 0 is taken as unset and left out.
    if (m_reportSeverity != 0 &&
        nvse::AddXmlNumElement("ReportSeverity", static_cast<std::int32_t>(m_reportSeverity),
                               element, document) != 0) {
        return element;
    }
    // The timestamp is formatted as local ISO time even when it is 0.
    const std::string timeStamp = nvse::FormatIsoLocalTime(m_timeStamp);
    if (nvse::AddXmlTextElement("ReportTimestamp", timeStamp.c_str(), element, document) != 0) {
        return element;
    }
    if (!m_messageText.empty() &&
        nvse::AddXmlTextElement("Message", m_messageText.c_str(), element, document) != 0) {
        return element;
    }
    // The code is written as a signed 32-bit number, so a code above 2147483647 appears negative;
    // a code of 0 is left out.
    if (m_errorCode != 0 &&
        nvse::AddXmlNumElement("ErrorCode", static_cast<std::int32_t>(m_errorCode), element,
                               document) != 0) {
        return element;
    }
    // This is the last child, and its result is not checked because the element is returned either
    // way.
    if (!m_email.empty()) {
        nvse::AddXmlTextElement("Email", m_email.c_str(), element, document);
    }
    return element;
}
