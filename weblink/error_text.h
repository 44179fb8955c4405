// Readable texts for the library's status codes.
#ifndef NVSE_WEBLINK_ERROR_TEXT_H_
#define NVSE_WEBLINK_ERROR_TEXT_H_

#include <cstdint>
#include <string>

namespace nvse::weblink {

std::string ErrorText(std::int32_t status);

}  // namespace nvse::weblink

#endif  // NVSE_WEBLINK_ERROR_TEXT_H_
