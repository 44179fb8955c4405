// The sign-on record of the report request: who posts (login, password, application) and when.
#ifndef NVSE_REPORT_SIGNON_HEADER_H_
#define NVSE_REPORT_SIGNON_HEADER_H_

#include <cstdint>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "platform/xml/xml_dom.h"

namespace nvse {

// A fresh UUID in upper case (8-4-4-4-12 hexadecimal digits); a fixed text when the platform
// gives none.
std::string MakeTransactionId();

inline constexpr const char* kFallbackTransactionId = "CT594MXA-20OV-8923-JG17-RW25K7HG335";

}  // namespace nvse

class SignonHeader {
  public:
    // Version 1, a fresh transaction ID, the current time, the configured credentials.
    SignonHeader();

    // A null or empty text, or one too long for its field, stores the field's default.
    const char* SetUserLogin(const char* text);
    const char* SetUserPassword(const char* text);
    const char* SetLanguage(const char* text);
    const char* SetAppId(const char* text);
    const char* SetAppVersion(const char* text);
    // Sets every field; the transaction ID is always made afresh.
    void SetSignonHeader(std::int32_t version, std::int64_t clientTime, const char* login,
                         const char* password, std::uint32_t parentId, const char* language,
                         const char* appId, const char* appVersion);

    std::int32_t GetVersion() const { return m_version; }
    const char* GetTransactionId() const { return m_transactionId.c_str(); }
    std::int64_t GetClientTime() const { return m_clientTime; }
    const char* GetUserLogin() const { return m_userLogin.c_str(); }
    const char* GetUserPassword() const { return m_userPassword.c_str(); }
    std::uint32_t GetParentId() const { return m_parentId; }
    const char* GetLanguage() const { return m_language.c_str(); }
    const char* GetAppId() const { return m_appId.c_str(); }
    const char* GetAppVersion() const { return m_appVersion.c_str(); }

    // Makes the unattached "SignonMsgsRq" element with its "SignonUserRq" child. After the first
    // failing step (the box has been shown) the element is returned as far as it got.
    nvse::platform::XmlNode AddInfo2Xml(nvse::platform::XmlDocument& document);

  private:
    std::int32_t m_version = 1;
    nvse::FixedText<42> m_transactionId;
    std::int64_t m_clientTime = 0;
    nvse::FixedText<1024> m_userLogin;
    nvse::FixedText<1024> m_userPassword;
    std::uint32_t m_parentId = 0;
    nvse::FixedText<28> m_language;
    nvse::FixedText<32> m_appId;
    nvse::FixedText<10> m_appVersion;
    // The configured credentials, the defaults of login and password.
    std::string m_defaultLogin;
    std::string m_defaultPassword;
};

#endif  // NVSE_REPORT_SIGNON_HEADER_H_
