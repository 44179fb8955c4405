// Turns the caller's header text into the request header lines that go on the wire.
#ifndef NVSE_WEBLINK_HEADER_LINES_H_
#define NVSE_WEBLINK_HEADER_LINES_H_

#include <string>
#include <string_view>
#include <vector>

namespace nvse::weblink {

// One "Name: value" entry per line of text (lines end in CR LF, CR or LF). Empty lines and lines
// without a name are dropped, and so are Content-Length lines (the length of the posted data is
// sent instead) and Expect lines. A Content-Type line is added when the text has none, and an
// empty "Expect:" entry always ends the list so that the body follows the headers at once.
std::vector<std::string> RequestHeaderLines(std::string_view text);

}  // namespace nvse::weblink

#endif  // NVSE_WEBLINK_HEADER_LINES_H_
