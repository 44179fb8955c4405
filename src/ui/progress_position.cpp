/*
 * Keeps one byte counter for the whole process, which the progress helpers advance and read.
 */
#include "ui/progress_position.h"

namespace nvse {
namespace {
std::uint64_t g_progressPosition = 0;
}

std::uint64_t AdvanceProgressPosition(std::uint64_t bytes) {
    g_progressPosition += bytes;
    return g_progressPosition;
}

std::uint64_t ProgressPosition() {
    return g_progressPosition;
}

}  // namespace nvse
