/*
 * Estimates the processor clock in MHz by counting time-stamp cycles across a span of
 * performance-counter ticks, with every clock read and priority change going through a CpuClocks
 * table. Each try raises the thread to time-critical priority when its current priority can be
 * read, lets 50 ticks pass, counts cycles over the next 1000 ticks and then restores the priority.
 * MeasureCpuSpeed keeps trying, up to twenty tries, until the last three per-try estimates each
 * lie within 1 MHz of their average. Its reported figures come from the cycles and microseconds
 * summed over all tries.
 */
#include "model/cpu_speed.h"

#include <cstdlib>

namespace nvse {
namespace {

// Stands for a total time of 0 so that no division is by zero.
constexpr std::uint32_t kNoTime = 4194304000u;
// Counter ticks let pass after the start reading before the measured span begins.
constexpr std::uint32_t kSettleTicks = 50;
// Length of the measured span: at 10 MHz, 1000 ticks are 100 µs.
constexpr std::uint32_t kMeasureTicks = 1000;
constexpr int kMinimumTries = 3;
constexpr int kMaximumTries = 20;

std::uint32_t Low32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

struct Reading {
    std::uint32_t counter = 0;
    std::uint32_t timeStamp = 0;
};

// Reads the counter and the time-stamp counter in turn until the counter is at least `ticks`
// past `start`; the last readings.
Reading ReadUntil(const CpuClocks& clocks, std::uint32_t start, std::uint32_t ticks) {
    // Always reads at least once; the unsigned difference stays right across a wrap of the low 32
    // bits.
    Reading reading;
    do {
        reading.counter = Low32(clocks.readCounter());
        reading.timeStamp = Low32(clocks.readTimeStamp());
    } while (reading.counter - start < ticks);
    return reading;
}

struct Try {
    std::uint32_t cycles = 0;
    std::uint32_t microseconds = 0;
    bool scaled = false;
};

// One try at time-critical priority: cycles counted between two counter readings about 1000
// ticks apart, and the time between them in microseconds.
Try MeasureOnce(const CpuClocks& clocks, std::uint32_t frequency) {
    const std::uint32_t start = Low32(clocks.readCounter());
    // Priority is raised only when the current one could be read, so it can always be put back.
    const std::optional<platform::ThreadPriority> saved = clocks.readPriority();
    if (saved) {
        clocks.raisePriority();
    }
    const Reading first = ReadUntil(clocks, start, kSettleTicks);
    const Reading last = ReadUntil(clocks, first.counter, kMeasureTicks);
    if (saved) {
        clocks.restorePriority(*saved);
    }

    Try result;
    result.cycles = last.timeStamp - first.timeStamp;
    // Example at 10 MHz: 1000 ticks give 100,000,000, above the frequency, so no scaling, and
    // 100,000,000 / 1,000,000 = 100 µs.
    const std::uint32_t scaledTicks = (last.counter - first.counter) * 100000u;
    std::uint32_t divisor = frequency;
    if (divisor > scaledTicks) {
        result.scaled = true;
        do {
            divisor /= 10;
        } while (divisor > scaledTicks);
    }
    // A counter slower than 10 Hz leaves nothing to divide by: no time was measured.
    result.microseconds = divisor / 10 != 0 ? scaledTicks / (divisor / 10) : 0;
    return result;
}

// The estimate in MHz of one try, rounded to the nearest.
std::uint32_t Estimate(std::uint32_t cycles, std::uint32_t microseconds) {
    // Example: 300,040 cycles in 100 µs give 3000 with remainder 40, not above 50, so 3000 MHz.
    if (microseconds == 0) {
        return cycles / kNoTime;
    }
    std::uint32_t estimate = cycles / microseconds;
    if (cycles % microseconds > microseconds / 2) {
        ++estimate;
    }
    return estimate;
}

// True when the estimate is more than 1 from the average of the three: 3000, 3000, 3002 sum to
// 9002, and 3 × 3002 − 9002 = 4.
bool FarFromAverage(std::uint32_t estimate, std::uint32_t total) {
    const std::int64_t difference =
        3 * static_cast<std::int64_t>(estimate) - static_cast<std::int64_t>(total);
    return std::llabs(difference) > 3;
}

}  // namespace

CpuClocks PlatformCpuClocks() {
    CpuClocks clocks;
    clocks.counterFrequency = [] { return platform::kPerformanceCounterFrequency; };
    clocks.readCounter = &platform::ReadPerformanceCounter;
    clocks.readTimeStamp = &platform::ReadTimeStampCounter;
    clocks.readPriority = &platform::GetThreadPriority;
    clocks.raisePriority = &platform::SetTimeCriticalPriority;
    clocks.restorePriority = &platform::SetThreadPriority;
    return clocks;
}

CpuSpeedResult MeasureCpuSpeed(const CpuClocks& clocks) {
    CpuSpeedResult result;
    if (clocks.counterFrequency() == 0) {
        return result;
    }
    const std::uint32_t frequency = Low32(clocks.counterFrequency());
    std::uint32_t freq = 0, freq2 = 0, freq3 = 0;
    std::uint32_t totalCycles = 0, totalMicroseconds = 0;
    bool scaled = false;
    for (int tries = 1;; ++tries) {
        freq3 = freq2;
        freq2 = freq;
        const Try one = MeasureOnce(clocks, frequency);
        scaled = scaled || one.scaled;
        totalCycles += one.cycles;
        totalMicroseconds += one.microseconds;
        std::uint32_t microseconds = one.microseconds;
        // With 100 µs and a 10,000,000 frequency the remainder 100 is not above 5,000,000, so the
        // value stays.
        if (frequency != 0 && microseconds % frequency > frequency / 2) {
            ++microseconds;
        }
        freq = Estimate(one.cycles, microseconds);
        const std::uint32_t total = freq + freq2 + freq3;
        const bool unsettled = FarFromAverage(freq, total) || FarFromAverage(freq2, total) ||
                               FarFromAverage(freq3, total);
        if (tries >= kMinimumTries && (tries >= kMaximumTries || !unsettled)) {
            break;
        }
    }

    // The result uses the sums of all tries, not just the last three.
    const std::uint32_t time = totalMicroseconds != 0 ? totalMicroseconds : kNoTime;
    std::uint32_t tenths = 10 * totalCycles / time;
    const std::uint32_t hundredths = 100 * totalCycles / time;
    if (hundredths - 10 * tenths >= 6) {
        ++tenths;
    }
    std::uint32_t raw = totalCycles / time;
    if (scaled) {
        raw *= 100;
    }
    result.totalCycles = totalCycles;
    result.totalMicroseconds = totalMicroseconds;
    result.rawMHz = raw;
    // Example: 900,780 cycles in 300 µs give 30026 tenths and raw 3002; 30026 − 30020 = 6, so 3003
    // MHz.
    result.normalisedMHz = tenths - 10 * raw >= 6 ? raw + 1 : raw;
    return result;
}

}  // namespace nvse
