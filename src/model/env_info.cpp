#include "model/env_info.h"

#include <cstdio>

#include "notice/notifier.h"
#include "xml/xml_builders.h"

EnvInfo::Sources EnvInfo::PlatformSources() {
    return Sources{&nvse::platform::GetMemoryFigures, &nvse::platform::FreeDiskSpaceKiB,
                   &nvse::platform::GetScreenFigures};
}

EnvInfo::EnvInfo() : EnvInfo(PlatformSources()) {}

EnvInfo::EnvInfo(const Sources& sources) : sources_(sources) {}

EnvInfo::~EnvInfo() = default;

const EnvInfo::Figures& EnvInfo::Measured() const {
    std::call_once(measured_, [this] { Collect(sources_, figures_); });
    return figures_;
}

void EnvInfo::Collect(const Sources& sources, Figures& figures) {
    // statvfs of /usr/bin: every free block of that volume (f_bfree * f_frsize), in KiB.
    figures.freeDiskSpace = sources.freeDiskSpaceKiB(nvse::platform::kSystemFolder);
    const nvse::platform::MemoryFigures memory = sources.memory();
    figures.totalRam = memory.totalRamKiB;          // /proc/meminfo MemTotal
    figures.freeRam = memory.freeRamKiB;            // /proc/meminfo MemAvailable
    figures.totalPageFile = memory.totalSwapKiB;    // /proc/meminfo SwapTotal
    figures.freePageFile = memory.freeSwapKiB;      // /proc/meminfo SwapFree
    figures.totalVirtual = memory.totalVirtualKiB;  // RLIMIT_AS, else the 47-bit user address space
    figures.freeVirtual = memory.freeVirtualKiB;    // total less VmSize of /proc/self/status
}

// 0 x 0 at 0 bits unless a display server can be asked.
const nvse::platform::ScreenFigures& EnvInfo::Screen() const {
    if (!screenRead_) {
        screenRead_ = true;
        if (sources_.screen != nullptr) {
            screen_ = sources_.screen();
        }
    }
    return screen_;
}

// FreeDiskSpace, the six memory figures (total before free), ScreenResolution "width x height"
// and ScreenColorDepth. Sizes are written whole: the address space of a 64-bit process alone
// passes 2^32 KiB. A failing child has shown the box; the element keeps what it has.
nvse::platform::XmlNode EnvInfo::AddInfo2Xml(nvse::platform::XmlDocument& document) {
    const Figures& figures = Measured();
    nvse::platform::XmlNode element =
        nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "EnvironmentInfo");
    if (!element) {
        nvse::ShowComError();
        return element;
    }
    const struct {
        const char* name;
        std::uint64_t value;
    } sizes[] = {{"FreeDiskSpace", figures.freeDiskSpace},
                 {"TotalRam", figures.totalRam},
                 {"FreeRam", figures.freeRam},
                 {"TotalPageFile", figures.totalPageFile},
                 {"FreePageFile", figures.freePageFile},
                 {"TotalVirtualMemory", figures.totalVirtual},
                 {"FreeVirtualMemory", figures.freeVirtual}};
    for (const auto& size : sizes) {
        if (nvse::AddXmlNum64Element(size.name, size.value, element, document) !=
            nvse::platform::kXmlOk) {
            return element;
        }
    }
    char resolution[32];
    std::snprintf(resolution, sizeof resolution, "%d x %d", static_cast<int>(GetScreenWidth()),
                  static_cast<int>(GetScreenHeight()));
    if (nvse::AddXmlTextElement("ScreenResolution", resolution, element, document) !=
        nvse::platform::kXmlOk) {
        return element;
    }
    nvse::AddXmlNumElement("ScreenColorDepth", static_cast<std::int32_t>(GetColorDepth()), element,
                           document);
    return element;
}
