// Text for the collector's pages: everything that came from the network is escaped before it
// is written into HTML, and query values are percent-encoded in links.
#ifndef NVSE_COLLECTOR_HTML_TEXT_H_
#define NVSE_COLLECTOR_HTML_TEXT_H_

#include <string>
#include <string_view>

namespace nvse::collector {

// Escapes & < > " ' so that text is shown as text in element content and in quoted attributes.
std::string Html(std::string_view text);
// Percent-encodes everything but unreserved characters, for a query value.
std::string UrlValue(std::string_view text);
// A whole page: title (escaped here) and body (already HTML), with the pages' own style.
std::string HtmlPage(std::string_view title, const std::string& body);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_HTML_TEXT_H_
