// The InetSession setting picks the client: 0 the WebLink client, anything else the client on
// the system's HTTP layer.
#include <new>

#include "settings/ud_prefs.h"
#include "transport/internet_client.h"
#include "transport/web_link_client.h"
#include "transport/win_inet_client.h"

namespace nvse {

std::unique_ptr<InternetClient> InternetClientFactory::CreateClient(UploadDataHandler* handler) {
    const UDPrefs prefs;
    if (prefs.GetInetSession() != 0) {
        return std::unique_ptr<InternetClient>(new (std::nothrow) WinInetClient(handler));
    }
    return std::unique_ptr<InternetClient>(new (std::nothrow) WebLinkClient(handler));
}

}  // namespace nvse
