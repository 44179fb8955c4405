// The process-wide table of open sessions and their requests, keyed by their 32-bit handles.
#ifndef NVSE_WEBLINK_HANDLE_REGISTRY_H_
#define NVSE_WEBLINK_HANDLE_REGISTRY_H_

#include <WebLink/WebLink.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "request.h"

namespace nvse::weblink {

class HandleRegistry {
  public:
    // The one registry of the process. It is never destroyed, so that worker threads still
    // running at exit never meet a destroyed table.
    static HandleRegistry& Instance();

    WLHandle OpenSession();
    bool HasSession(WLHandle session);

    // Adds a request to an open session; 0 when the session is not open.
    WLHandle AddRequest(WLHandle session, std::shared_ptr<Request> request);
    std::shared_ptr<Request> FindRequest(WLHandle request);

    // Removes the session and hands back its requests; false when it was not open.
    bool RemoveSession(WLHandle session, std::vector<std::shared_ptr<Request>>& requests);

  private:
    HandleRegistry() = default;
    WLHandle NextHandle();

    std::mutex mutex_;
    WLHandle last_ = 0;
    std::unordered_set<WLHandle> sessions_;
    std::unordered_map<WLHandle, std::shared_ptr<Request>> requests_;
};

}  // namespace nvse::weblink

#endif  // NVSE_WEBLINK_HANDLE_REGISTRY_H_
