// Test builds only: a hook on the progress reports of a transfer: a probe sees every report the
// network clients make and can answer it the way a user pressing Cancel in the progress dialog
// would.
#ifndef NVSE_TRANSPORT_TRANSFER_PROGRESS_PROBE_H_
#define NVSE_TRANSPORT_TRANSFER_PROGRESS_PROBE_H_

#include <cstdint>
#include <functional>

#ifdef NVSE_TEST_HOOKS
namespace nvse {

// Called with the bytes of each progress report; true means Cancel.
using TransferProgressProbe = std::function<bool(std::uint64_t bytes)>;

// Installs a probe (an empty one removes it).
void SetTransferProgressProbe(TransferProgressProbe probe);
// True when a probe is installed and asks for Cancel on this report.
bool TransferProgressProbeCancels(std::uint64_t bytes);

// Called each time a client looks for Cancel while it awaits and reads an answer; true means
// Cancel. An empty one removes it.
using AnswerWaitProbe = std::function<bool()>;
void SetAnswerWaitProbe(AnswerWaitProbe probe);
bool AnswerWaitProbeCancels();

}  // namespace nvse
#endif

#endif  // NVSE_TRANSPORT_TRANSFER_PROGRESS_PROBE_H_
