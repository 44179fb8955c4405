/*
 * Produces a copy of an XML text in which the content of each UserPass element is replaced by the
 * mask and everything else is copied unchanged. A helper finds only start tags whose name is
 * exactly UserPass.
 */
#include "settings/password_mask.h"

namespace nvse {
namespace {

constexpr std::string_view kOpenTag = "<UserPass";
constexpr std::string_view kCloseTag = "</UserPass";

bool EndsTagName(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Position of the next "<UserPass" start tag at or after from (not "<UserPassword" and the
// like); npos when there is none.
std::size_t FindOpenTag(std::string_view xml, std::size_t from) {
    for (auto at = xml.find(kOpenTag, from); at != std::string_view::npos;
         at = xml.find(kOpenTag, at + 1)) {
        const std::size_t after = at + kOpenTag.size();
        // The character after the name must end it, so "<UserPassword>" is skipped; a name that
        // stops at the very end of the text does not count.
        if (after < xml.size() && EndsTagName(xml[after])) {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string MaskSignonPassword(std::string_view xml) {
    std::string out;
    out.reserve(xml.size());
    std::size_t done = 0;
    for (auto open = FindOpenTag(xml, 0); open != std::string_view::npos;
         open = FindOpenTag(xml, done)) {
        const auto tagEnd = xml.find('>', open);
        if (tagEnd == std::string_view::npos) {
            break;
        }
        const std::size_t contentStart = tagEnd + 1;
        // Everything from the last copied point up to and including the start tag's '>' is copied
        // as it stands.
        out.append(xml.substr(done, contentStart - done));
        done = contentStart;
        if (xml[tagEnd - 1] == '/') {
            continue;  // <UserPass/>: nothing to hide
        }
        const auto close = xml.find(kCloseTag, contentStart);
        out += kMaskedPassword;
        if (close == std::string_view::npos) {
            return out;
        }
        // Resuming at the close tag copies it and what follows, so "<UserPass>secret</UserPass>"
        // becomes "<UserPass>********</UserPass>".
        done = close;
    }
    out.append(xml.substr(done));
    return out;
}

}  // namespace nvse
