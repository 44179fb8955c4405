/*
 * Describes the processor for a report from an injectable set of sources, fetching the figures
 * once on first use. Its text helpers build vendor, family and speed wording only for x86 and
 * x86-64, and AddInfo2Xml writes them with the count and type number into a detached
 * "ProcessorInfo" element.
 */
#include "model/processor_info.h"

#include "notice/notifier.h"
#include "xml/xml_builders.h"

ProcessorInfo::Sources ProcessorInfo::PlatformSources() {
    return Sources{&nvse::platform::GetProcessorFigures, &nvse::platform::CpuVendorLetter,
                   nvse::PlatformCpuClocks()};
}

ProcessorInfo::ProcessorInfo() : ProcessorInfo(PlatformSources()) {}

ProcessorInfo::ProcessorInfo(const Sources& sources) : sources_(sources) {}

ProcessorInfo::~ProcessorInfo() = default;

const nvse::platform::ProcessorFigures& ProcessorInfo::Measured() const {
    // call_once makes concurrent first readers wait for a single fetch; later calls return the
    // cached figures.
    std::call_once(measured_, [this] { figures_ = sources_.figures(); });
    return figures_;
}

// The texts are made for the x86 family: plain x86 and x86-64 both have the identification
// instruction and the time-stamp counter they are measured with.
bool ProcessorInfo::IsX86Family() const {
    const std::uint16_t architecture = Measured().architecture;
    return architecture == nvse::platform::kArchitectureX86 ||
           architecture == nvse::platform::kArchitectureAmd64;
}

void ProcessorInfo::GetCpuSpeed(nvse::CpuSpeedResult& result) {
    // Each call goes to the clock source again; nothing here keeps the result.
    result = nvse::MeasureCpuSpeed(sources_.clocks);
}

char ProcessorInfo::GetCpuVendorLetter() {
    return sources_.vendorLetter();
}

int ProcessorInfo::GetProcessorTypeText(std::string& text) {
    // Outside the x86 family the text is left as the caller passed it, and the result is still 1.
    if (!IsX86Family()) {
        return 1;
    }
    nvse::CpuSpeedResult speed;
    GetCpuSpeed(speed);
    switch (GetCpuVendorLetter()) {
        case 'A':
            text = "AMD - ";
            break;
        case 'C':
            text = "Cyrix - ";
            break;
        case 'G':
            text = "Intel - ";
            break;
        default:
            text.clear();
            break;
    }
    // Level 5 or above adds the family name after the vendor: vendor 'G', level 6 and 2400 raw MHz
    // give "Intel - Pentium  2400 MHZ".
    if (Measured().level >= 5) {
        text += "Pentium";
    }
    text += "  " + std::to_string(speed.rawMHz) + " MHZ";
    return 1;
}

int ProcessorInfo::GetProcessorLevelName(std::string& buffer, std::uint16_t level) {
    if (!IsX86Family()) {
        return 0;
    }
    // A level of 0 means the measured level; any level outside 3 to 6 reads "Unknown". The result
    // is 0 on every path.
    switch (level != 0 ? level : Measured().level) {
        case 3:
            buffer = "30386";
            break;
        case 4:
            buffer = "80486";
            break;
        case 5:
            buffer = "Pentium";
            break;
        case 6:
            buffer = "Pentium Pro or Pentium II or better";
            break;
        default:
            buffer = "Unknown";
            break;
    }
    return 0;
}

// ProcessorType (text), ProcessorLevel (text), NumberOfProcessors and, under
// ProcessorArchitecture, the processor type number. A failing child has shown the box; the
// element keeps what it has.
nvse::platform::XmlNode ProcessorInfo::AddInfo2Xml(nvse::platform::XmlDocument& document) {
    nvse::platform::XmlNode element =
        nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "ProcessorInfo");
    if (!element) {
        nvse::ShowComError();
        return element;
    }
    std::string typeText;
    // Both helpers' results are ignored; on a non-x86 processor the strings stay empty and are
    // still written.
    GetProcessorTypeText(typeText);
    std::string levelName;
    GetProcessorLevelName(levelName, 0);
    // The || chain stops at the first failing child, so the children after it are not added.
    if (nvse::AddXmlTextElement("ProcessorType", typeText.c_str(), element, document) !=
            nvse::platform::kXmlOk ||
        nvse::AddXmlTextElement("ProcessorLevel", levelName.c_str(), element, document) !=
            nvse::platform::kXmlOk ||
        nvse::AddXmlNumElement("NumberOfProcessors", static_cast<std::int32_t>(Measured().count),
                               element, document) != nvse::platform::kXmlOk) {
        return element;
    }
    nvse::AddXmlNumElement("ProcessorArchitecture", static_cast<std::int32_t>(Measured().type),
                           element, document);
    return element;
}
