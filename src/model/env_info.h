// The environment a report comes from: memory, swap, the process's address space, free disk
// space and the screen. Sizes in kilobytes of 1024 bytes, kept whole in 64 bits.
#ifndef NVSE_MODEL_ENV_INFO_H_
#define NVSE_MODEL_ENV_INFO_H_

#include <cstdint>
#include <mutex>

#include "platform/system/system_info.h"
#include "platform/xml/xml_dom.h"

class EnvInfo {
  public:
    // Where the figures come from; the platform's unless a test gives its own.
    struct Sources {
        nvse::platform::MemoryFigures (*memory)();
        std::uint64_t (*freeDiskSpaceKiB)(const char* path);
        nvse::platform::ScreenFigures (*screen)();
    };
    static Sources PlatformSources();

    // Measures the first time a figure is read or the record is written, not before: a record
    // made ahead of time (the crash hook's) costs nothing until it is used. The screen is asked
    // apart, only when a screen figure is needed, since that takes a connection to the display
    // server.
    EnvInfo();
    explicit EnvInfo(const Sources& sources);
    ~EnvInfo();

    std::uint64_t GetTotalRam() const { return Measured().totalRam; }
    std::uint64_t GetFreeRam() const { return Measured().freeRam; }
    std::uint64_t GetTotalPageFile() const { return Measured().totalPageFile; }
    std::uint64_t GetFreePageFile() const { return Measured().freePageFile; }
    std::uint64_t GetTotalVirtual() const { return Measured().totalVirtual; }
    std::uint64_t GetFreeVirtual() const { return Measured().freeVirtual; }
    std::uint64_t GetFreeDiskSpace() const { return Measured().freeDiskSpace; }
    std::uint32_t GetScreenHeight() const { return Screen().height; }
    std::uint32_t GetScreenWidth() const { return Screen().width; }
    std::uint32_t GetColorDepth() const { return Screen().depth; }

    // The "EnvironmentInfo" element (not attached); null only when the element itself cannot
    // be made.
    nvse::platform::XmlNode AddInfo2Xml(nvse::platform::XmlDocument& document);

  private:
    struct Figures {
        std::uint64_t totalRam = 0;
        std::uint64_t freeRam = 0;
        std::uint64_t totalPageFile = 0;
        std::uint64_t freePageFile = 0;
        std::uint64_t totalVirtual = 0;
        std::uint64_t freeVirtual = 0;
        std::uint64_t freeDiskSpace = 0;
    };
    const Figures& Measured() const;
    static void Collect(const Sources& sources, Figures& figures);
    const nvse::platform::ScreenFigures& Screen() const;

    Sources sources_;
    mutable std::once_flag measured_;
    mutable Figures figures_;
    mutable nvse::platform::ScreenFigures screen_{};
    mutable bool screenRead_ = false;
};

#endif  // NVSE_MODEL_ENV_INFO_H_
