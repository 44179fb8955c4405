// The processor's clock speed, measured by counting time-stamp cycles over about 1000 ticks of
// the 10 MHz performance counter, repeated until three estimates in a row agree.
#ifndef NVSE_MODEL_CPU_SPEED_H_
#define NVSE_MODEL_CPU_SPEED_H_

#include <cstdint>
#include <optional>

#include "platform/system/system_info.h"

namespace nvse {

struct CpuSpeedResult {
    std::uint32_t totalCycles = 0;
    std::uint32_t totalMicroseconds = 0;
    std::uint32_t rawMHz = 0;
    std::uint32_t normalisedMHz = 0;
};

// The clocks a measurement reads and the priority it runs at; the platform's by default, fixed
// counters in tests.
struct CpuClocks {
    // Ticks per second of the performance counter; 0 when there is no counter.
    std::uint64_t (*counterFrequency)();
    std::uint64_t (*readCounter)();
    std::uint64_t (*readTimeStamp)();
    std::optional<platform::ThreadPriority> (*readPriority)();
    void (*raisePriority)();
    void (*restorePriority)(const platform::ThreadPriority& saved);
};

CpuClocks PlatformCpuClocks();

// Busy-waits (never sleeps) for at least three and at most twenty tries. All arithmetic is on
// the low 32 bits of the counters, as unsigned integer divisions. No counter: all zero.
CpuSpeedResult MeasureCpuSpeed(const CpuClocks& clocks);

}  // namespace nvse

#endif  // NVSE_MODEL_CPU_SPEED_H_
