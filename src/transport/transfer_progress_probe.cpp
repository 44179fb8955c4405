/*
 * Keeps the two test probes in function-local statics: the Set functions replace them and the
 * Cancels functions consult them, and an empty probe answers false. All of it exists only when
 * NVSE_TEST_HOOKS is defined.
 */
#include "transport/transfer_progress_probe.h"

#ifdef NVSE_TEST_HOOKS

#include <utility>

namespace nvse {
namespace {

TransferProgressProbe& Probe() {
    static TransferProgressProbe probe;
    return probe;
}

AnswerWaitProbe& WaitProbe() {
    static AnswerWaitProbe probe;
    return probe;
}

}  // namespace

void SetAnswerWaitProbe(AnswerWaitProbe probe) {
    WaitProbe() = std::move(probe);
}

bool AnswerWaitProbeCancels() {
    const AnswerWaitProbe& probe = WaitProbe();
    return probe && probe();
}

void SetTransferProgressProbe(TransferProgressProbe probe) {
    Probe() = std::move(probe);
}

bool TransferProgressProbeCancels(std::uint64_t bytes) {
    const TransferProgressProbe& probe = Probe();
    return probe && probe(bytes);
}

}  // namespace nvse
#endif
