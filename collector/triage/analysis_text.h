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

// What an analysis process writes: the analysis text and a last line "end".
std::string AnalysisResult(const CrashAnalysis& analysis);
// Reads an analysis process's output strictly: every line known and complete, numbers well
// formed, the "end" line last. False with the problem otherwise.
bool ReadAnalysisResult(const std::string& text, CrashAnalysis& analysis, std::string& problem);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_ANALYSIS_TEXT_H_
