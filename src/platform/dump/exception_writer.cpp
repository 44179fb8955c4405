/*
 * Writes the exception stream record: the faulting thread, the signal (or the raw code when no
 * signal is known), si_code, the crash address, a parameter count and 15 parameter slots, then the
 * size and RVA of a processor context. The context is written before the stream begins so that its
 * RVA is known when the record's fields are written.
 */
#include "platform/dump/exception_writer.h"

#include <signal.h>

#include <algorithm>

namespace nvse::platform {

void WriteExceptionStream(DumpFile* file, StreamDirectory* directory,
                          const DumpException& exception, pid_t thread,
                          const minidump::ContextAmd64& context) {
    const std::uint32_t contextRva = WriteContext(file, context);
    // A non-zero signal number wins; otherwise the code is mapped, and if that also yields zero,
    // the raw code goes into the record.
    const int signal = exception.signalNumber != 0 ? exception.signalNumber
                                                   : SignalForExceptionCode(exception.code);
    // The record has room for only 15 parameters, so any more are dropped from the count.
    const std::uint32_t count = std::min<std::uint32_t>(exception.parameterCount, 15);
    // Linux tools read the fault address of SIGSEGV and SIGBUS as the crash address.
    const bool dataFault = (signal == SIGSEGV || signal == SIGBUS) && count >= 2;
    directory->Begin();
    file->U32(static_cast<std::uint32_t>(thread));
    file->U32(0);
    file->U32(signal != 0 ? static_cast<std::uint32_t>(signal) : exception.code);
    file->U32(static_cast<std::uint32_t>(exception.signalCode));
    file->U64(0);  // no nested record
    file->U64(dataFault ? exception.parameters[1] : exception.address);
    file->U32(count);
    file->U32(0);
    // All 15 slots are written whatever the count, with unused ones zeroed, so the record keeps
    // its fixed size.
    for (std::uint32_t i = 0; i < 15; ++i) {
        file->U64(i < count ? exception.parameters[i] : 0);
    }
    file->U32(sizeof(minidump::ContextAmd64));
    file->U32(contextRva);
    directory->End(minidump::kExceptionStream);
}

}  // namespace nvse::platform
