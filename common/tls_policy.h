// The one TLS policy of every HTTPS exchange the product makes: the peer's certificate and
// host name are always checked (also those of an HTTPS proxy), TLS 1.2 or later. The system's
// trusted authorities are used, unless NVSE_CA_BUNDLE names a PEM file, which then replaces
// them (test set-ups with their own authority).
#ifndef NVSE_COMMON_TLS_POLICY_H_
#define NVSE_COMMON_TLS_POLICY_H_

namespace nvse::common {

// Applies the policy to a libcurl easy handle (a CURL*); false when libcurl refused a setting.
bool ApplyTlsPolicy(void* easyHandle);

}  // namespace nvse::common

#endif  // NVSE_COMMON_TLS_POLICY_H_
