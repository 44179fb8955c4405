#ifndef NVSE_PLATFORM_SYSTEM_MEMORY_PROBE_H_
#define NVSE_PLATFORM_SYSTEM_MEMORY_PROBE_H_

#include <cstddef>

namespace nvse::platform {

// True when [address, address + size) lies in mapped, writable memory of this process.
bool IsWritableBlock(const void* address, std::size_t size);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_SYSTEM_MEMORY_PROBE_H_
