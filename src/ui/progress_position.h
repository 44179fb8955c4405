#ifndef NVSE_UI_PROGRESS_POSITION_H_
#define NVSE_UI_PROGRESS_POSITION_H_

#include <cstdint>

namespace nvse {

// The process-wide progress position: starts at 0 when the library loads and only grows, so a
// second send continues from where the first one stopped.
std::uint64_t AdvanceProgressPosition(std::uint64_t bytes);
std::uint64_t ProgressPosition();

}  // namespace nvse

#endif  // NVSE_UI_PROGRESS_POSITION_H_
