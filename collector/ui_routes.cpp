/*
 * Registers the /ui/ handlers on an httplib server and wraps each one in Guarded. Guarded sets
 * no-store and content-security headers on every response, answers 404 when no password is
 * configured and 401 with a basic challenge when the header does not match, and only then calls
 * the handler. Page handlers turn path captures and query values into numbers and ask WebPages for
 * HTML. Download handlers read payload archives or single entries through DataFolder and the zip
 * helpers.
 */
#include "ui_routes.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "zip_entry.h"

namespace nvse::collector {
namespace {

constexpr char kHtmlType[] = "text/html; charset=utf-8";
constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr std::uint64_t kEntryLimit = 1024ULL * 1024 * 1024;
constexpr std::int64_t kLastPage = 1000000;

std::int64_t Number(const std::string& text) {
    std::int64_t value = 0;
    // On a parse failure from_chars leaves value untouched, so empty or non-numeric text gives 0.
    // Trailing characters after the digits are ignored, so "3x" gives 3.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The page asked for: 1 unless a page=N (1 to a million) is given.
std::int64_t PageOf(const httplib::Request& request) {
    const std::int64_t page = Number(request.get_param_value("page"));
    // For example, page=0, page=abc and page=2000000 all give page 1.
    return page >= 1 && page <= kLastPage ? page : 1;
}

void NotFound(httplib::Response& response) {
    response.status = 404;
    response.set_content("not found\n", kTextType);
}

void Download(httplib::Response& response, std::string bytes, const std::string& name) {
    std::string safe;
    // Only the part after the last slash is used; with no slash, rfind gives npos and npos + 1
    // wraps to 0, keeping the whole name. Any character other than a letter, digit, '.', '-' or
    // '_' becomes '_', so "logs/a b\".txt" gives "a_b_.txt" and no quote can end the header's
    // filename early.
    for (const char c : name.substr(name.rfind('/') + 1)) {
        const bool plain =
            std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    response.set_header("Content-Disposition", "attachment; filename=\"" + safe + "\"");
    response.set_content(std::move(bytes), "application/octet-stream");
}

}  // namespace

void UiRoutes::Install(httplib::Server& server) {
    using httplib::Request;
    using httplib::Response;
    // Turns a member handler into a guarded std::function bound to this object.
    const auto bind = [this](void (UiRoutes::*member)(const Request&, Response&)) {
        return Guarded([this, member](const Request& q, Response& r) { (this->*member)(q, r); });
    };
    server.Get("/ui/?", bind(&UiRoutes::Groups));
    // The digit-count limits in these patterns keep each captured ID within what Number can parse
    // into a 64-bit value.
    server.Get(R"(/ui/groups/(\d{1,12}))", bind(&UiRoutes::Group));
    server.Get(R"(/ui/reports/(\d{1,10}))", bind(&UiRoutes::Report));
    server.Get(R"(/ui/reports/(\d{1,10})/payload)", bind(&UiRoutes::Archive));
    server.Get(R"(/ui/reports/(\d{1,10})/entries/(\d{1,6}))", bind(&UiRoutes::Entry));
}

UiRoutes::Handler UiRoutes::Guarded(Handler handler) const {
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Content-Security-Policy",
                            "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                            "frame-ancestors 'none'");
        // The headers above are set first, so the 404 and 401 answers carry them too.
        if (!access_.enabled()) {
            response.status = 404;
            response.set_content("the pages are off: start with --ui-password-file\n", kTextType);
            return;
        }
        if (!access_.Allows(request.get_header_value("Authorization"))) {
            response.status = 401;
            response.set_header("WWW-Authenticate",
                                "Basic realm=\"nvsenderror-collector\", charset=\"UTF-8\"");
            response.set_content("the password is needed\n", kTextType);
            return;
        }
        handler(request, response);
    };
}

void UiRoutes::Groups(const httplib::Request& request, httplib::Response& response) {
    const GroupFilter filter{request.get_param_value("product"), request.get_param_value("version"),
                             request.get_param_value("type")};
    response.set_content(pages_.GroupsPage(filter, PageOf(request)), kHtmlType);
}

void UiRoutes::Group(const httplib::Request& request, httplib::Response& response) {
    const auto page = pages_.GroupPage(Number(request.matches[1]), PageOf(request));
    page ? response.set_content(*page, kHtmlType) : NotFound(response);
}

void UiRoutes::Report(const httplib::Request& request, httplib::Response& response) {
    const auto page = pages_.ReportPage(Number(request.matches[1]));
    page ? response.set_content(*page, kHtmlType) : NotFound(response);
}

void UiRoutes::Archive(const httplib::Request& request, httplib::Response& response) {
    const std::int64_t id = Number(request.matches[1]);
    // A payload file that is missing or cannot be opened gives 404; otherwise the whole archive is
    // read into memory for the response.
    std::ifstream in(folder_.PayloadPath(id), std::ios::binary);
    if (!in) {
        NotFound(response);
        return;
    }
    Download(response, std::string(std::istreambuf_iterator<char>(in), {}),
             "report-" + std::to_string(id) + ".zip");
}

void UiRoutes::Entry(const httplib::Request& request, httplib::Response& response) {
    const std::int64_t id = Number(request.matches[1]);
    // The index counts entries in ListZipEntries order, the same order the report page uses to
    // number its entry links. The entry is then read by name with a 1 GiB cap.
    const auto index = static_cast<std::size_t>(Number(request.matches[2]));
    const auto entries = ListZipEntries(folder_.PayloadPath(id));
    std::string bytes;
    if (index >= entries.size() || ReadZipEntry(folder_.PayloadPath(id), entries[index].name,
                                                kEntryLimit, bytes) != EntryRead::kRead) {
        NotFound(response);
        return;
    }
    Download(response, std::move(bytes), entries[index].name);
}

}  // namespace nvse::collector
