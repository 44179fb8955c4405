// Evaluates the DWARF expressions that call-frame information uses to say where a caller's
// registers and canonical frame address are: register-relative addresses, constants,
// arithmetic, reads of stack memory.
#ifndef NVSE_COLLECTOR_TRIAGE_CFI_EXPRESSION_H_
#define NVSE_COLLECTOR_TRIAGE_CFI_EXPRESSION_H_

#include <elfutils/libdw.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "frame_registers.h"
#include "minidump_file.h"

namespace nvse::triage {

struct CfiInput {
    const FrameRegisters& callee;
    const MinidumpFile& memory;
    std::uint64_t cfa = 0;
};

// The value of the expression (the top of its stack); nothing when it uses an operation this
// evaluator does not take, a register that is not known, or memory the dump lacks.
std::optional<std::uint64_t> EvaluateExpression(const Dwarf_Op* ops, std::size_t count,
                                                const CfiInput& input);

// A register rule: the expression yields the register's value (when it ends in
// DW_OP_stack_value) or the address where the value is saved.
std::optional<std::uint64_t> EvaluateRule(const Dwarf_Op* ops, std::size_t count,
                                          const CfiInput& input);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_CFI_EXPRESSION_H_
