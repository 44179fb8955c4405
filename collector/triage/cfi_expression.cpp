/*
 * Evaluates DWARF location expressions on a small stack of 64-bit words. EvaluateExpression runs
 * the operations in order through Step. Step first tries PushLeaf for operations that push a
 * literal, a callee-frame register, the CFA or a decoded operand. It then tries the stack and
 * unary operations, and finally treats the rest as binary operators handled by Binary. A failing
 * step, an underflow or a stack deeper than kMaxStack yields nothing. EvaluateRule adds the
 * register-rule reading: unless the expression ends in DW_OP_stack_value, its result is an
 * address, and the saved value is read from the dump's memory.
 */
#include "cfi_expression.h"

#include <dwarf.h>
#include <elfutils/libdw.h>

#include <vector>

namespace nvse::triage {
namespace {

// Caps the stack depth, checked after every step, so an expression made of many pushes cannot grow
// the stack without bound.
constexpr std::size_t kMaxStack = 64;

using Stack = std::vector<std::uint64_t>;

// Underflow comes back as false instead of calling back() on an empty vector, so operand-taking
// operations fail the expression cleanly.
bool Pop(Stack& stack, std::uint64_t& value) {
    if (stack.empty()) {
        return false;
    }
    value = stack.back();
    stack.pop_back();
    return true;
}

// a is the deeper operand and b the top one, so pushing 10 then 3 and applying DW_OP_minus gives
// 7. Comparisons are signed and yield 1 or 0. Shifts by 64 or more give 0, or all ones for an
// arithmetic shift of a negative value, which avoids a full-width shift in C++.
std::optional<std::uint64_t> Binary(std::uint8_t atom, std::uint64_t a, std::uint64_t b) {
    const auto sa = static_cast<std::int64_t>(a);
    const auto sb = static_cast<std::int64_t>(b);
    switch (atom) {
        case DW_OP_plus:
            return a + b;
        case DW_OP_minus:
            return a - b;
        case DW_OP_mul:
            return a * b;
        case DW_OP_and:
            return a & b;
        case DW_OP_or:
            return a | b;
        case DW_OP_xor:
            return a ^ b;
        case DW_OP_shl:
            return b < 64 ? a << b : 0;
        case DW_OP_shr:
            return b < 64 ? a >> b : 0;
        case DW_OP_shra:
            return static_cast<std::uint64_t>(b < 64 ? sa >> b : (sa < 0 ? -1 : 0));
        case DW_OP_ge:
            return sa >= sb ? 1 : 0;
        case DW_OP_gt:
            return sa > sb ? 1 : 0;
        case DW_OP_le:
            return sa <= sb ? 1 : 0;
        case DW_OP_lt:
            return sa < sb ? 1 : 0;
        case DW_OP_eq:
            return sa == sb ? 1 : 0;
        case DW_OP_ne:
            return sa != sb ? 1 : 0;
        default:
            return std::nullopt;
    }
}

// A register number past kRegisterCount, or one not recovered in the callee frame, gives nothing,
// so an unknown register is never read as 0. The addition wraps modulo 2^64, so an offset holding
// a negative value's two's-complement bits subtracts.
std::optional<std::uint64_t> Register(const CfiInput& input, std::uint64_t reg,
                                      std::uint64_t offset) {
    if (reg >= kRegisterCount || !input.callee.Has(static_cast<int>(reg))) {
        return std::nullopt;
    }
    return input.callee.Get(static_cast<int>(reg)) + offset;
}

// Pushes what an operation without operands from the stack gives; false when it is not one.
bool PushLeaf(const Dwarf_Op& op, const CfiInput& input, Stack& stack, bool& failed) {
    std::optional<std::uint64_t> value;
    // The literal operations push their own number: DW_OP_lit5 pushes 5.
    if (op.atom >= DW_OP_lit0 && op.atom <= DW_OP_lit31) {
        value = op.atom - DW_OP_lit0;
    } else if (op.atom >= DW_OP_breg0 && op.atom <= DW_OP_breg31) {
        value = Register(input, op.atom - DW_OP_breg0, op.number);
    } else if (op.atom == DW_OP_bregx) {
        value = Register(input, op.number, op.number2);
    } else if (op.atom == DW_OP_call_frame_cfa) {
        value = input.cfa;
    } else if ((op.atom >= DW_OP_const1u && op.atom <= DW_OP_consts)) {
        value = op.number;
    } else {
        return false;
    }
    // Returning true with failed set tells Step the operation was recognised but could not be
    // evaluated, e.g. a breg of an unknown register. Step then fails without trying the other
    // cases.
    failed = !value;
    if (value) {
        stack.push_back(*value);
    }
    return true;
}

bool Step(const Dwarf_Op& op, const CfiInput& input, Stack& stack) {
    bool failed = false;
    if (PushLeaf(op, input, stack, failed)) {
        return !failed;
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    switch (op.atom) {
        case DW_OP_dup:
            // Each comma expression pushes inside the boolean chain, so a case returns true only
            // after its push has happened.
            return !stack.empty() && (stack.push_back(stack.back()), true);
        case DW_OP_drop:
            return Pop(stack, a);
        case DW_OP_swap:
            return Pop(stack, b) && Pop(stack, a) && (stack.push_back(b), stack.push_back(a), true);
        case DW_OP_plus_uconst:
            return Pop(stack, a) && (stack.push_back(a + op.number), true);
        case DW_OP_neg:
            return Pop(stack, a) && (stack.push_back(0 - a), true);
        case DW_OP_not:
            return Pop(stack, a) && (stack.push_back(~a), true);
        case DW_OP_deref:
            // The popped value is an address; 8 bytes are read there from the dump, and memory the
            // dump lacks fails the whole expression.
            return Pop(stack, a) && input.memory.ReadMemory(a, &b, sizeof b) &&
                   (stack.push_back(b), true);
        default:
            break;
    }
    // Every other operation is taken as binary: the top is b and the one below is a. An operation
    // Binary does not know has already popped both and then fails the expression.
    if (!Pop(stack, b) || !Pop(stack, a)) {
        return false;
    }
    const auto result = Binary(op.atom, a, b);
    return result && (stack.push_back(*result), true);
}

}  // namespace

std::optional<std::uint64_t> EvaluateExpression(const Dwarf_Op* ops, std::size_t count,
                                                const CfiInput& input) {
    Stack stack;
    for (std::size_t i = 0; i < count; ++i) {
        // DW_OP_stack_value stops evaluation with the current top as the result; EvaluateRule
        // checks the last operation separately to decide whether to dereference.
        if (ops[i].atom == DW_OP_stack_value) {
            break;
        }
        if (!Step(ops[i], input, stack) || stack.size() > kMaxStack) {
            return std::nullopt;
        }
    }
    if (stack.empty()) {
        return std::nullopt;
    }
    // Only the top counts; entries left deeper in the stack are ignored.
    return stack.back();
}

std::optional<std::uint64_t> EvaluateRule(const Dwarf_Op* ops, std::size_t count,
                                          const CfiInput& input) {
    const auto result = EvaluateExpression(ops, count, input);
    // With DW_OP_stack_value last, the value is the register's own. Otherwise the result is the
    // save slot, e.g. CFA-16, and the 8 bytes stored there are returned.
    if (!result || (count > 0 && ops[count - 1].atom == DW_OP_stack_value)) {
        return result;
    }
    std::uint64_t value = 0;
    if (!input.memory.ReadMemory(*result, &value, sizeof value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace nvse::triage
