// The operating system a report comes from: kernel version, platform id, distribution name
// (in the service-pack field) and the web browser component's version (empty on Linux).
#ifndef NVSE_MODEL_OS_INFO_H_
#define NVSE_MODEL_OS_INFO_H_

#include <cstdint>
#include <mutex>

#include "NVSendError20/NVSendError20.h"
#include "platform/xml/xml_dom.h"

class OsInfo {
  public:
    // Measures the first time a figure is read or the record is written, not before: a record
    // made ahead of time (the crash hook's) costs nothing until it is used.
    OsInfo();
    ~OsInfo();

    std::uint32_t GetMajorVersion() const { return Measured().majorVersion; }
    std::uint32_t GetMinorVersion() const { return Measured().minorVersion; }
    std::uint32_t GetBuildNumber() const { return Measured().buildNumber; }
    std::uint32_t GetPlatformId() const { return Measured().platformId; }
    const char* GetServicePack() const { return Measured().servicePack.c_str(); }
    const char* GetBrowserVersion() const { return Measured().browserVersion.c_str(); }
    double GetBrowserVersionNumber() const { return Measured().browserVersionNumber; }

    // The "OSInfo" element (not attached); null only when the element itself cannot be made.
    nvse::platform::XmlNode AddInfo2Xml(nvse::platform::XmlDocument& document);

    // The leading decimal number of a version text ("9.11.19041.0" gives 9.11); 0 when none.
    static double LeadingNumber(const char* text);

  private:
    struct Figures {
        std::uint32_t majorVersion = 0;
        std::uint32_t minorVersion = 0;
        std::uint32_t buildNumber = 0;
        std::uint32_t platformId = 0;
        nvse::FixedText<128> servicePack;
        nvse::FixedText<128> browserVersion;
        double browserVersionNumber = 0.0;
    };
    const Figures& Measured() const;
    static void Collect(Figures& figures);

    mutable std::once_flag measured_;
    mutable Figures figures_;
};

#endif  // NVSE_MODEL_OS_INFO_H_
