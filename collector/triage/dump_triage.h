// The triage of one dump: reads it, walks every thread (the crashing one first) and names the
// frames with the symbols the sources have.
#ifndef NVSE_COLLECTOR_TRIAGE_DUMP_TRIAGE_H_
#define NVSE_COLLECTOR_TRIAGE_DUMP_TRIAGE_H_

#include <string>

#include "crash_analysis.h"
#include "symbol_sources.h"

namespace nvse::triage {

CrashAnalysis AnalyzeDump(std::string bytes, SymbolSources& sources);

// SIGSEGV for 11, ...; "signal N" for others.
std::string SignalName(std::uint32_t number);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_DUMP_TRIAGE_H_
