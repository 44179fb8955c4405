// Keeps the sign-on password out of anything written down: logs, traces, messages.
#ifndef NVSE_SETTINGS_PASSWORD_MASK_H_
#define NVSE_SETTINGS_PASSWORD_MASK_H_

#include <string>
#include <string_view>

namespace nvse {

// The text that stands for a hidden password.
inline constexpr const char* kMaskedPassword = "********";

// A copy of xml in which the text of every <UserPass> element is replaced by "********". An
// element that is never closed is hidden up to the end of the text.
std::string MaskSignonPassword(std::string_view xml);

}  // namespace nvse

#endif  // NVSE_SETTINGS_PASSWORD_MASK_H_
