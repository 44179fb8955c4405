// How long the network clients wait for a connection, for a stalled transfer and for an answer,
// and how they say that an answer was too long to read whole.
#ifndef NVSE_TRANSPORT_NETWORK_LIMITS_H_
#define NVSE_TRANSPORT_NETWORK_LIMITS_H_

#include <cstdint>
#include <string>

namespace nvse {

inline constexpr int kDefaultNetworkTimeoutMs = 30000;

// 30000 ms, unless the environment variable NVSE_NETWORK_TIMEOUT_MS holds a whole number of
// milliseconds from 1 to 3600000 (test set-ups use it to meet a silent server in seconds).
int NetworkTimeoutMs();

// The log text for an answer that was cut after limit bytes.
std::string AnswerCutText(std::uint64_t limit);

}  // namespace nvse

#endif  // NVSE_TRANSPORT_NETWORK_LIMITS_H_
