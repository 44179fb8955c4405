#include "model/os_info.h"

#include <charconv>
#include <cstring>
#include <string>

#include "notice/notifier.h"
#include "platform/system/system_info.h"
#include "xml/xml_builders.h"

OsInfo::OsInfo() = default;

OsInfo::~OsInfo() = default;

const OsInfo::Figures& OsInfo::Measured() const {
    std::call_once(measured_, [this] { Collect(figures_); });
    return figures_;
}

void OsInfo::Collect(Figures& figures) {
    // uname().release "6.1.0-18-amd64": major 6, minor 1, build 0 (the patch level).
    const nvse::platform::KernelVersion kernel = nvse::platform::GetKernelVersion();
    figures.majorVersion = kernel.major;
    figures.minorVersion = kernel.minor;
    figures.buildNumber = kernel.build;
    // 0x8201, the number dumps use for Linux.
    figures.platformId = nvse::platform::kLinuxPlatformId;
    // PRETTY_NAME of /etc/os-release, e.g. "Debian GNU/Linux 12 (bookworm)".
    figures.servicePack.Assign(nvse::platform::DistributionName().c_str());
    // No system-wide browser component on Linux: empty, and the number 0.
    const std::string browser = nvse::platform::BrowserVersion();
    if (!browser.empty()) {
        figures.browserVersion.Assign(browser.c_str());
        figures.browserVersionNumber = LeadingNumber(figures.browserVersion.c_str());
    }
}

double OsInfo::LeadingNumber(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    double value = 0.0;
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, value).ec != std::errc()) {
        return 0.0;
    }
    return value;
}

// OSBuildNumber, OSMajorVersion, OSMinorVersion, OSPlatform; OSServicePack and IEVersion only
// when known. A failing child has shown the box; the element keeps what it has.
nvse::platform::XmlNode OsInfo::AddInfo2Xml(nvse::platform::XmlDocument& document) {
    const Figures& figures = Measured();
    nvse::platform::XmlNode element =
        nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "OSInfo");
    if (!element) {
        nvse::ShowComError();
        return element;
    }
    const struct {
        const char* name;
        std::uint32_t value;
    } numbers[] = {{"OSBuildNumber", figures.buildNumber},
                   {"OSMajorVersion", figures.majorVersion},
                   {"OSMinorVersion", figures.minorVersion},
                   {"OSPlatform", figures.platformId}};
    for (const auto& number : numbers) {
        if (nvse::AddXmlNumElement(number.name, static_cast<std::int32_t>(number.value), element,
                                   document) != nvse::platform::kXmlOk) {
            return element;
        }
    }
    if (!figures.servicePack.empty() &&
        nvse::AddXmlTextElement("OSServicePack", figures.servicePack.c_str(), element, document) !=
            nvse::platform::kXmlOk) {
        return element;
    }
    if (!figures.browserVersion.empty()) {
        nvse::AddXmlTextElement("IEVersion", figures.browserVersion.c_str(), element, document);
    }
    return element;
}
