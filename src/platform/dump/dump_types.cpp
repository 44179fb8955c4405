#include "platform/dump/dump_types.h"

#include <signal.h>

namespace nvse::platform {

int SignalForExceptionCode(std::uint32_t code) {
    switch (code) {
        case 0xC0000005u:  // access violation
        case 0xC00000FDu:  // stack overflow
            return SIGSEGV;
        case 0xC0000006u:  // in-page error
        case 0x80000002u:  // datatype misalignment
            return SIGBUS;
        case 0xC000001Du:  // illegal instruction
        case 0xC0000096u:  // privileged instruction
            return SIGILL;
        case 0x80000003u:  // breakpoint
        case 0x80000004u:  // single step
            return SIGTRAP;
        case 0x40000015u:  // fatal application exit
        case 0xC0000409u:  // fail fast
            return SIGABRT;
        default:
            break;
    }
    if (code >= 0xC000008Cu && code <= 0xC0000095u) {  // the arithmetic codes
        return SIGFPE;
    }
    return 0;
}

}  // namespace nvse::platform
