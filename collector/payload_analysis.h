// The collector's analysis mode: one stored payload archive's MemDump.dmp read, walked and named,
// the result written to standard output for the server that started this process.
#ifndef NVSE_COLLECTOR_PAYLOAD_ANALYSIS_H_
#define NVSE_COLLECTOR_PAYLOAD_ANALYSIS_H_

#include <cstdint>
#include <string>

#include "triage/crash_analysis.h"

namespace nvse::collector {

// The analysis of the archive's dump (at most dumpLimit bytes are unpacked); a payload without
// a usable dump gives an analysis with the reason.
triage::CrashAnalysis AnalyzePayload(const std::string& archive, const std::string& symbolFolder,
                                     std::uint64_t dumpLimit);

// Runs the analysis mode: prints the result and gives the exit status. For tests of the server's
// handling of a failing analysis, NVSE_COLLECTOR_ANALYSIS_FAULT makes this process fail on
// purpose: "abort", "hang", "garbage" (output that is no result) or "memory" (takes 1 GiB); as
// "fault@NAME" only for the archive whose file name is NAME.
int RunPayloadAnalysis(const std::string& archive, const std::string& symbolFolder,
                       std::uint64_t dumpLimit);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_PAYLOAD_ANALYSIS_H_
