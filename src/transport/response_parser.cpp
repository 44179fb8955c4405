// The server's answer is read leniently: whatever loads as XML counts as an answer, and only
// the elements of the table below are taken from it, wherever they stand below the root.
#include "transport/response_parser.h"

#include <climits>
#include <string_view>

#include "notice/notifier.h"
#include "platform/text/text_codec.h"
#include "transport/upload_data_handler.h"

namespace nvse {
namespace {

using platform::XmlDocument;
using platform::XmlNode;
using platform::XmlNodeType;
using platform::XmlStatus;

constexpr std::string_view kUtf8Declaration = "encoding=\"UTF-8\"";
constexpr std::size_t kDetailsLimit = 1024;  // characters, not bytes

// Characters of a UTF-8 text: every byte but the continuation bytes starts one.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

enum class ResponseElement {
    kNone = 0,
    kReportId = 1,
    kReceivedTimestamp = 2,
    kReportStatus = 3,
    kBackOff = 4,
    kReferenceNumber = 5,
    kSendPayload = 6,
    kDetails = 7,
};

struct ElementEntry {
    std::u16string_view name;
    ResponseElement code;
};

constexpr ElementEntry kElementTable[] = {
    {u"ReportID", ResponseElement::kReportId},
    {u"ReceivedTimestamp", ResponseElement::kReceivedTimestamp},
    {u"ReportStatus", ResponseElement::kReportStatus},
    {u"BackOff", ResponseElement::kBackOff},
    {u"ReferenceNumber", ResponseElement::kReferenceNumber},
    {u"SendPayload", ResponseElement::kSendPayload},
    {u"Details", ResponseElement::kDetails},
};

ResponseElement LookUpElement(const std::u16string& name) {
    for (const ElementEntry& entry : kElementTable) {
        if (entry.name == name) {
            return entry.code;
        }
    }
    return ResponseElement::kNone;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Base-10 reading in the manner of strtol: blanks skipped, an optional sign, the digits up to
// the first other character; no digits give 0, a value beyond 32 bits the nearest limit.
std::int32_t DecimalValue(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// The bytes of text up to (not including) its first zero byte.
std::string UpToFirstZero(std::string text) {
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos) {
        text.resize(zero);
    }
    return text;
}

// Writes the reason of a failed load, when the document has one, as a parse error record.
void LogLoadFailure(const XmlDocument& document, UploadDataHandler* handler) {
    std::int32_t code = 0;
    if (document.ParseErrorCode(&code) != platform::kXmlOk || code == 0 || handler == nullptr) {
        return;
    }
    handler->LogExchange(document.ParseErrorReason(), LOG_ERROR_PARSING_XML);
}

}  // namespace

ResponseParser::ResponseParser(std::u16string response, ResponseRecord* record)
    : response_(std::move(response)), record_(record) {}

ResponseParser::ResponseParser(std::string rawAnswer, ResponseRecord* record)
    : response_(platform::Utf8ToUtf16(rawAnswer)),
      rawAnswer_(std::move(rawAnswer)),
      record_(record) {}

std::int32_t ResponseParser::Parse(UploadDataHandler* handler) {
    if (record_ == nullptr) {
        return platform::kXmlInvalidArgument;
    }
    XmlStatus status = platform::kXmlOk;
    std::unique_ptr<XmlDocument> document = XmlDocument::Create(&status);
    if (document == nullptr) {
        return status != platform::kXmlOk ? status : platform::kXmlFailed;
    }
    status = document->LoadBytes(
        UpToFirstZero(rawAnswer_ ? *rawAnswer_ : platform::Utf16ToUtf8(response_)));
    if (status != platform::kXmlOk) {
        LogLoadFailure(*document, handler);
        status = document->LoadString(response_);
    }
    if (status != platform::kXmlOk) {
        LogLoadFailure(*document, handler);
        status = LoadWithoutUtf8Declaration(*document, handler);
    }
    if (status != platform::kXmlOk) {
        return status;
    }
    XmlNode node = document->AsNode();
    FindRootElement(node);
    ReadResponseElements(node);
    return 0;
}

// An answer that declares UTF-8 while it is handled as UTF-16 text gets one more chance with
// the declaration's encoding removed. Returns the result of that load, or kXmlParseFailed when
// there is nothing to remove.
XmlStatus ResponseParser::LoadWithoutUtf8Declaration(XmlDocument& document,
                                                     UploadDataHandler* handler) {
    std::string text = platform::Utf16ToUtf8(response_);
    const std::size_t at = text.find(kUtf8Declaration);
    if (at == std::string::npos || at == 0) {
        return platform::kXmlParseFailed;
    }
    text.erase(at, kUtf8Declaration.size());
    response_ = platform::Utf8ToUtf16(text);
    const XmlStatus status = document.LoadString(response_);
    if (status != platform::kXmlOk) {
        LogLoadFailure(document, handler);
    }
    return status;
}

void ResponseParser::FindRootElement(XmlNode& node) {
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        XmlNodeType type = XmlNodeType::kOther;
        if (child.Type(&type) == platform::kXmlOk && type == XmlNodeType::kElement &&
            child.Name() == u"RPN") {
            node = child;
            return;
        }
    }
}

std::int32_t ResponseParser::ReadResponseElements(const XmlNode& node) {
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        XmlNodeType type = XmlNodeType::kOther;
        if (child.Type(&type) != platform::kXmlOk) {
            ShowComError();
            continue;
        }
        if (type == XmlNodeType::kElement) {
            StoreElement(child.Name(), platform::Utf16ToUtf8(child.Text()));
        }
        if (child.HasChildNodes()) {
            ReadResponseElements(child);
        }
    }
    return 0;
}

void ResponseParser::StoreElement(const std::u16string& name, const std::string& value) {
    switch (LookUpElement(name)) {
        case ResponseElement::kReportId:
            record_->reportId = DecimalValue(value);
            break;
        case ResponseElement::kReportStatus:
            record_->reportStatus = DecimalValue(value);
            break;
        case ResponseElement::kBackOff:
            record_->backOff = DecimalValue(value);
            break;
        case ResponseElement::kReferenceNumber:
            record_->referenceNumber = DecimalValue(value);
            break;
        case ResponseElement::kSendPayload:
            record_->sendPayload = value == "true" ? 1 : 0;
            break;
        case ResponseElement::kDetails:
            if (CharacterCount(value) <= kDetailsLimit) {
                record_->details.Assign(value.c_str());
            }
            break;
        case ResponseElement::kReceivedTimestamp:
        case ResponseElement::kNone:
            break;
    }
}

}  // namespace nvse
