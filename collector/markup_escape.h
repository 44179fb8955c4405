// Text escaped for markup (HTML or XML): & < > " and the apostrophe, which the two write
// differently (&#39; in HTML, &apos; in XML).
#ifndef NVSE_COLLECTOR_MARKUP_ESCAPE_H_
#define NVSE_COLLECTOR_MARKUP_ESCAPE_H_

#include <string>
#include <string_view>

namespace nvse::collector {

std::string EscapeMarkup(std::string_view text, std::string_view apostrophe);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_MARKUP_ESCAPE_H_
