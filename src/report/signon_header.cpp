/*
 * Prepares the sign-on part of a report: transaction IDs from fresh UUID text, a header record
 * whose text fields fall back to defaults, and the SignonMsgsRq element built from that record.
 * The constructor first stores the sign-on credentials from settings, then calls SetSignonHeader.
 * The login and password setters fall back to those stored credentials, so they must be set
 * beforehand. AddInfo2Xml gives SignonMsgsRq a version attribute and builds SignonUserRq with a
 * trnUID attribute and its fields in a fixed order. SignonUserRq is attached only when every step
 * succeeded.
 */
#include "report/signon_header.h"

#include <cctype>
#include <cstring>

#include "notice/notifier.h"
#include "platform/clock/clock.h"
#include "platform/text/text_codec.h"
#include "platform/uuid/uuid_text.h"
#include "settings/credentials.h"
#include "settings/file_names.h"
#include "xml/xml_builders.h"

namespace nvse {

// The record keeps the transaction ID in 42 bytes with the terminator.
constexpr std::size_t kTransactionIdSize = 42;

// A UUID text that is empty, or whose size is 42 or more (it would not fit with its terminator),
// is replaced by the fallback ID. A usable one is upper-cased byte by byte; for example, a
// 36-character UUID fits.
std::string MakeTransactionId() {
    std::string id = platform::NewUuidText();
    if (id.empty() || id.size() >= kTransactionIdSize) {
        return kFallbackTransactionId;
    }
    for (char& c : id) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return id;
}

}  // namespace nvse

namespace {

constexpr const char* kDefaultLanguage = "English";
constexpr const char* kDefaultAppId = "Norvik Error Report";
constexpr const char* kDefaultAppVersion = "1.0";

// Stores text, or the default when text is null, empty or does not fit the field whole.
template <std::size_t N>
const char* AssignOrDefault(nvse::FixedText<N>& field, const char* text, const char* fallback) {
    // strlen < N leaves room for the terminator: with N = 8, seven characters are stored, but an
    // eight-character text is replaced whole by the fallback, never cut short.
    const bool usable = text != nullptr && *text != '\0' && std::strlen(text) < N;
    return field.Assign(usable ? text : fallback);
}

}  // namespace

SignonHeader::SignonHeader() {
    const nvse::Credentials signon = nvse::ReadSignonCredentials();
    m_defaultLogin = signon.user.c_str();
    m_defaultPassword = signon.password.c_str();
    // With every text argument null, each text field takes its default. The version is 1, the
    // parent ID is 0 and the client time is now.
    SetSignonHeader(1, nvse::platform::NowSeconds(), nullptr, nullptr, 0, nullptr, nullptr,
                    nullptr);
}

const char* SignonHeader::SetUserLogin(const char* text) {
    return AssignOrDefault(m_userLogin, text, m_defaultLogin.c_str());
}

const char* SignonHeader::SetUserPassword(const char* text) {
    return AssignOrDefault(m_userPassword, text, m_defaultPassword.c_str());
}

const char* SignonHeader::SetLanguage(const char* text) {
    return AssignOrDefault(m_language, text, kDefaultLanguage);
}

const char* SignonHeader::SetAppId(const char* text) {
    return AssignOrDefault(m_appId, text, kDefaultAppId);
}

const char* SignonHeader::SetAppVersion(const char* text) {
    return AssignOrDefault(m_appVersion, text, kDefaultAppVersion);
}

void SignonHeader::SetSignonHeader(std::int32_t version, std::int64_t clientTime, const char* login,
                                   const char* password, std::uint32_t parentId,
                                   const char* language, const char* appId,
                                   const char* appVersion) {
    m_version = version;
    // Every call draws a new transaction ID, so setting the header again changes the ID.
    m_transactionId.Assign(nvse::MakeTransactionId().c_str());
    m_clientTime = clientTime;
    SetUserLogin(login);
    SetUserPassword(password);
    m_parentId = parentId;
    SetLanguage(language);
    SetAppId(appId);
    SetAppVersion(appVersion);
}

namespace {

using nvse::platform::XmlDocument;
using nvse::platform::XmlNode;
using nvse::platform::XmlStatus;

// Fills SignonUserRq; false after the first failing step (its builder has shown the box).
bool FillSignonUser(const SignonHeader& header, XmlNode& user, XmlDocument& document) {
    // The client time is written as ISO local time text, not as a number.
    const std::string clientTime = nvse::FormatIsoLocalTime(header.GetClientTime());
    const struct {
        const char* name;
        const char* value;
    } before[] = {
        {"ClientDateTime", clientTime.c_str()},
        {"UserLogin", header.GetUserLogin()},
        {"UserPass", header.GetUserPassword()},
    };
    for (const auto& child : before) {
        // The builders return nonzero on failure; the first failing child stops the fill, so later
        // children are never added.
        if (nvse::AddXmlTextElement(child.name, child.value, user, document) != 0) {
            return false;
        }
    }
    // ParentID is numeric and so sits between the two text tables, keeping the child order
    // ClientDateTime, UserLogin, UserPass, ParentID, Language, AppID, AppVer.
    if (nvse::AddXmlNumElement("ParentID", static_cast<std::int32_t>(header.GetParentId()), user,
                               document) != 0) {
        return false;
    }
    const struct {
        const char* name;
        const char* value;
    } after[] = {
        {"Language", header.GetLanguage()},
        {"AppID", header.GetAppId()},
        {"AppVer", header.GetAppVersion()},
    };
    for (const auto& child : after) {
        if (nvse::AddXmlTextElement(child.name, child.value, user, document) != 0) {
            return false;
        }
    }
    return true;
}

// Makes an element with one attribute; null after showing the box when a step fails.
template <typename Value>
XmlNode ElementWithAttribute(XmlDocument& document, const char* name, const char16_t* attribute,
                             const Value& value) {
    XmlNode element = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, name);
    // When the element is made but its attribute cannot be set, the element is dropped and null is
    // returned.
    if (!element || element.SetAttribute(attribute, value) != nvse::platform::kXmlOk) {
        nvse::ShowComError();
        return XmlNode();
    }
    return element;
}

}  // namespace

XmlNode SignonHeader::AddInfo2Xml(XmlDocument& document) {
    XmlNode signon = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "SignonMsgsRq");
    if (!signon) {
        nvse::ShowComError();
        return signon;
    }
    if (signon.SetAttribute(u"version", m_version) != nvse::platform::kXmlOk) {
        nvse::ShowComError();
        return signon;
    }
    const std::u16string transactionId = nvse::platform::Utf8ToUtf16(GetTransactionId());
    XmlNode user = ElementWithAttribute(document, "SignonUserRq", u"trnUID",
                                        std::u16string_view(transactionId));
    // On failure the SignonMsgsRq is still returned, with its version but without SignonUserRq.
    if (!user || !FillSignonUser(*this, user, document)) {
        return signon;
    }
    // A failed append shows the box, yet the SignonMsgsRq is returned all the same.
    const XmlStatus status = nvse::AppendXmlChild(signon, user);
    if (status != nvse::platform::kXmlOk) {
        nvse::ShowComError();
    }
    return signon;
}
