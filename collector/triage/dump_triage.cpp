/*
 * Turns dump bytes into a CrashAnalysis. The dump is parsed, then a DwflSession, a StackWalker and
 * a FrameNamer are built over it, with the last two reading from the session. Each thread's
 * registers are walked, and every walked frame is expanded into named frames, inlined calls
 * included. The exception thread goes first and is marked crashed. A parse failure returns early
 * with walked left false and the reason filled in.
 */
#include "dump_triage.h"

#include <signal.h>

#include <map>

#include "dwfl_session.h"
#include "frame_namer.h"
#include "minidump_file.h"
#include "stack_walker.h"

namespace nvse::triage {
namespace {

ThreadStack WalkThread(std::uint32_t tid, const Registers& registers, bool crashed,
                       const StackWalker& walker, const FrameNamer& namer) {
    ThreadStack stack;
    stack.tid = tid;
    stack.crashed = crashed;
    const auto frames = walker.Walk(registers);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Only frame 0 counts as the exact instruction; later frames hold return addresses, which
        // the namer looks up one byte earlier.
        for (NamedFrame& named : namer.Names(frames[i], i == 0)) {
            stack.frames.push_back(std::move(named));
        }
    }
    return stack;
}

}  // namespace

std::string SignalName(std::uint32_t number) {
    static const std::map<std::uint32_t, const char*> kNames{
        {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},  {SIGILL, "SIGILL"},
        {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},  {SIGTERM, "SIGTERM"},
        {SIGKILL, "SIGKILL"}, {SIGQUIT, "SIGQUIT"}, {SIGXCPU, "SIGXCPU"}};
    const auto found = kNames.find(number);
    // Numbers without an entry, e.g. 10, become "signal 10".
    return found != kNames.end() ? found->second : "signal " + std::to_string(number);
}

CrashAnalysis AnalyzeDump(std::string bytes, SymbolSources& sources) {
    CrashAnalysis analysis;
    MinidumpFile dump;
    if (!dump.Parse(std::move(bytes), analysis.reason)) {
        return analysis;
    }
    // The session publishes the sources for this thread until it is destroyed. Locals are
    // destroyed in reverse order, so it outlives the walker and namer built after it.
    const DwflSession session(dump, sources);
    const StackWalker walker(dump, session);
    const FrameNamer namer(dump, session);
    std::uint32_t crashedTid = 0;
    if (const auto& exception = dump.exception()) {
        analysis.exception = SignalName(exception->code);
        analysis.crashAddress = exception->address;
        crashedTid = exception->tid;
        analysis.threads.push_back(
            WalkThread(exception->tid, exception->registers, true, walker, namer));
    }
    for (const DumpThread& thread : dump.threads()) {
        // The exception thread was already walked from the exception's own registers, so its list
        // entry is skipped. Without an exception, every listed thread is walked, including one
        // with tid 0.
        if (thread.tid != crashedTid || !dump.exception()) {
            analysis.threads.push_back(
                WalkThread(thread.tid, thread.registers, false, walker, namer));
        }
    }
    // walked is set even when the dump listed no threads.
    analysis.walked = true;
    return analysis;
}

}  // namespace nvse::triage
