// A crash analysis as tab-separated lines, the form the collector stores and prints:
//   walked <0|1>, reason <text>, exception <name>, address <hex>,
//   thread <tid> <crashed 0|1>, frame <pc> <module> <offset> <function> <file> <line> <trust>
// Tabs and line breaks inside texts become spaces.
#ifndef NVSE_COLLECTOR_TRIAGE_ANALYSIS_TEXT_H_
#define NVSE_COLLECTOR_TRIAGE_ANALYSIS_TEXT_H_

#include <string>

#include "crash_analysis.h"

namespace nvse::triage {

std::string AnalysisText(const CrashAnalysis& analysis);
CrashAnalysis ParseAnalysisText(const std::string& text);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_ANALYSIS_TEXT_H_
