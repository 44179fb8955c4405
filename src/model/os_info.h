// The operating system a report comes from: kernel version, platform id, distribution name
// (in the service-pack field) and the web browser component's version (empty on Linux).
#ifndef NVSE_MODEL_OS_INFO_H_
#define NVSE_MODEL_OS_INFO_H_

#include <cstdint>

#include "NVSendError20/NVSendError20.h"
#include "platform/xml/xml_dom.h"

class OsInfo {
  public:
    // Measures at once.
    OsInfo();
    ~OsInfo();

    std::uint32_t GetMajorVersion() const { return majorVersion_; }
    std::uint32_t GetMinorVersion() const { return minorVersion_; }
    std::uint32_t GetBuildNumber() const { return buildNumber_; }
    std::uint32_t GetPlatformId() const { return platformId_; }
    const char* GetServicePack() const { return servicePack_.c_str(); }
    const char* GetBrowserVersion() const { return browserVersion_.c_str(); }
    double GetBrowserVersionNumber() const { return browserVersionNumber_; }

    // The "OSInfo" element (not attached); null only when the element itself cannot be made.
    nvse::platform::XmlNode AddInfo2Xml(nvse::platform::XmlDocument& document);

    // The leading decimal number of a version text ("9.11.19041.0" gives 9.11); 0 when none.
    static double LeadingNumber(const char* text);

  private:
    void CollectOsInfo();

    std::uint32_t majorVersion_ = 0;
    std::uint32_t minorVersion_ = 0;
    std::uint32_t buildNumber_ = 0;
    std::uint32_t platformId_ = 0;
    nvse::FixedText<128> servicePack_;
    nvse::FixedText<128> browserVersion_;
    double browserVersionNumber_ = 0.0;
};

#endif  // NVSE_MODEL_OS_INFO_H_
