// The routes of the pages and downloads under /ui/, each behind the password.
#ifndef NVSE_COLLECTOR_UI_ROUTES_H_
#define NVSE_COLLECTOR_UI_ROUTES_H_

#include <httplib.h>

#include <functional>

#include "data_folder.h"
#include "ui_access.h"
#include "web_pages.h"

namespace nvse::collector {

class UiRoutes {
  public:
    UiRoutes(WebPages& pages, const UiAccess& access, const DataFolder& folder)
        : pages_(pages), access_(access), folder_(folder) {}

    void Install(httplib::Server& server);
    // True when the pages are on.
    bool enabled() const { return access_.enabled(); }
    // True when the request gives the pages' password.
    bool Authorized(const httplib::Request& request) const {
        return access_.Allows(request.get_header_value("Authorization"));
    }

  private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Wraps a handler with the password check and the pages' headers.
    Handler Guarded(Handler handler) const;
    void Groups(const httplib::Request& request, httplib::Response& response);
    void Group(const httplib::Request& request, httplib::Response& response);
    void Report(const httplib::Request& request, httplib::Response& response);
    void Archive(const httplib::Request& request, httplib::Response& response);
    void Entry(const httplib::Request& request, httplib::Response& response);

    WebPages& pages_;
    const UiAccess& access_;
    const DataFolder& folder_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_UI_ROUTES_H_
