// The processor a report comes from: type number, family, architecture and count, and the
// texts made from them (vendor, class and clock speed), measured when the record is written.
#ifndef NVSE_MODEL_PROCESSOR_INFO_H_
#define NVSE_MODEL_PROCESSOR_INFO_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "model/cpu_speed.h"
#include "platform/system/system_info.h"
#include "platform/xml/xml_dom.h"

class ProcessorInfo {
  public:
    // Where the record measures; the platform's unless a test gives its own.
    struct Sources {
        nvse::platform::ProcessorFigures (*figures)();
        char (*vendorLetter)();
        nvse::CpuClocks clocks;
    };
    static Sources PlatformSources();

    // Measures the first time a figure is read or the record is written, not before: a record
    // made ahead of time (the crash hook's) costs nothing until it is used.
    ProcessorInfo();
    explicit ProcessorInfo(const Sources& sources);
    ~ProcessorInfo();

    std::uint32_t GetProcessorType() const { return Measured().type; }
    std::uint16_t GetProcessorLevel() const { return Measured().level; }
    std::uint16_t GetProcessorArchitecture() const { return Measured().architecture; }
    std::uint32_t GetNumberOfProcessors() const { return Measured().count; }

    // Vendor prefix, "Pentium" from family 5 on, two spaces, the raw clock speed and " MHZ"
    // ("Intel - Pentium  2993 MHZ"); empty off the x86 family. Always 1.
    int GetProcessorTypeText(std::string& text);
    // The name of a family (0: the record's own); buffer stays as it was off the x86 family.
    // Always 0.
    int GetProcessorLevelName(std::string& buffer, std::uint16_t level);
    void GetCpuSpeed(nvse::CpuSpeedResult& result);
    // First letter of the processor's vendor identification; '-' when there is none.
    char GetCpuVendorLetter();

    // The "ProcessorInfo" element (not attached), with the texts measured now; null only when
    // the element itself cannot be made.
    nvse::platform::XmlNode AddInfo2Xml(nvse::platform::XmlDocument& document);

  private:
    bool IsX86Family() const;
    const nvse::platform::ProcessorFigures& Measured() const;

    Sources sources_;
    mutable std::once_flag measured_;
    // type: 386, 486, or 586 from family 5 on; level: the family of cpuid leaf 1;
    // architecture: 0 x86, 9 x86-64; count: sysconf(_SC_NPROCESSORS_ONLN).
    mutable nvse::platform::ProcessorFigures figures_;
};

#endif  // NVSE_MODEL_PROCESSOR_INFO_H_
