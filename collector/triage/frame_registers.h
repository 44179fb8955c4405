// The registers known in one frame of a stack walk.
#ifndef NVSE_COLLECTOR_TRIAGE_FRAME_REGISTERS_H_
#define NVSE_COLLECTOR_TRIAGE_FRAME_REGISTERS_H_

#include <bitset>
#include <cstdint>

#include "minidump_file.h"

namespace nvse::triage {

// Get does not check known, so callers test Has first, as Register in the CFI evaluator does; Set
// both stores the value and marks it known.
struct FrameRegisters {
    Registers values{};
    std::bitset<kRegisterCount> known;

    bool Has(int reg) const { return known.test(static_cast<std::size_t>(reg)); }
    std::uint64_t Get(int reg) const { return values[static_cast<std::size_t>(reg)]; }
    void Set(int reg, std::uint64_t value) {
        values[static_cast<std::size_t>(reg)] = value;
        known.set(static_cast<std::size_t>(reg));
    }
};

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_FRAME_REGISTERS_H_
