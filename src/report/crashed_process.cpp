/*
 * Keeps a copy of the crashed process reports are about; g_set tells unset from a zero-filled
 * copy.
 */
#include "report/crashed_process.h"

namespace nvse {
namespace {

CrashedProcess g_process;
bool g_set = false;

}  // namespace

void SetCrashedProcess(const CrashedProcess* process) {
    g_set = process != nullptr;
    if (process != nullptr) {
        g_process = *process;
    }
}

const CrashedProcess* CurrentCrashedProcess() {
    return g_set ? &g_process : nullptr;
}

}  // namespace nvse
