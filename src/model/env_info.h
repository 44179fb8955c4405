// The environment a report comes from: memory, swap, the process's address space, free disk
// space and the screen. Sizes in kilobytes of 1024 bytes, kept whole in 64 bits.
#ifndef NVSE_MODEL_ENV_INFO_H_
#define NVSE_MODEL_ENV_INFO_H_

#include <cstdint>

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

    // Measures at once, except the screen: that is asked the first time it is needed (a
    // report that is written, a caller that asks), since asking a display server takes a
    // connection to it.
    EnvInfo();
    explicit EnvInfo(const Sources& sources);
    ~EnvInfo();

    std::uint64_t GetTotalRam() const { return totalRam_; }
    std::uint64_t GetFreeRam() const { return freeRam_; }
    std::uint64_t GetTotalPageFile() const { return totalPageFile_; }
    std::uint64_t GetFreePageFile() const { return freePageFile_; }
    std::uint64_t GetTotalVirtual() const { return totalVirtual_; }
    std::uint64_t GetFreeVirtual() const { return freeVirtual_; }
    std::uint64_t GetFreeDiskSpace() const { return freeDiskSpace_; }
    std::uint32_t GetScreenHeight() const { return Screen().height; }
    std::uint32_t GetScreenWidth() const { return Screen().width; }
    std::uint32_t GetColorDepth() const { return Screen().depth; }

    // The "EnvironmentInfo" element (not attached); null only when the element itself cannot
    // be made.
    nvse::platform::XmlNode AddInfo2Xml(nvse::platform::XmlDocument& document);

  private:
    void CollectEnvInfo(const Sources& sources);
    const nvse::platform::ScreenFigures& Screen() const;

    std::uint64_t totalRam_ = 0;
    std::uint64_t freeRam_ = 0;
    std::uint64_t totalPageFile_ = 0;
    std::uint64_t freePageFile_ = 0;
    std::uint64_t totalVirtual_ = 0;
    std::uint64_t freeVirtual_ = 0;
    std::uint64_t freeDiskSpace_ = 0;
    nvse::platform::ScreenFigures (*screenSource_)() = nullptr;
    mutable nvse::platform::ScreenFigures screen_{};
    mutable bool screenRead_ = false;
};

#endif  // NVSE_MODEL_ENV_INFO_H_
