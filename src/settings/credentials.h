// Credentials from section CONFIG of the settings file, read only where they are needed and
// never traced.
#ifndef NVSE_SETTINGS_CREDENTIALS_H_
#define NVSE_SETTINGS_CREDENTIALS_H_

#include "NVSendError20/NVSendError20.h"

namespace nvse {

struct Credentials {
    FixedText<1024> user;
    FixedText<1024> password;
};

// SignonLogin and SignonPassword: the sign-on account of the report request. Both default to
// the account that the collection server accepts from every installation.
Credentials ReadSignonCredentials();

// ProxyUser and ProxyPassword: used without a display when a proxy asks for credentials.
// Empty when not set.
Credentials ReadProxyCredentials();

}  // namespace nvse

#endif  // NVSE_SETTINGS_CREDENTIALS_H_
