/*
 * Escapes in one pass. Each of & < > and " becomes its named entity, the apostrophe becomes the
 * caller's text, and every other byte is copied, so "a<b" gives "a&lt;b".
 */
#include "markup_escape.h"

namespace nvse::collector {

std::string EscapeMarkup(std::string_view text, std::string_view apostrophe) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += apostrophe;
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace nvse::collector
