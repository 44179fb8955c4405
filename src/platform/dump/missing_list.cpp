/*
 * Collects the lines of what a dump lacks in the fixed text_ buffer, and cuts them off once it is
 * full.
 */
#include "platform/dump/missing_list.h"

#include <cstring>

namespace nvse::platform {

void MissingList::Append(const char* text) {
    // Testing used_ + 1 keeps one byte for the terminator, so used_ never goes past 2047.
    while (*text != '\0' && used_ + 1 < sizeof text_) {
        text_[used_++] = *text++;
    }
    text_[used_] = '\0';
}

void MissingList::Add(const char* what, int error) {
    Append(what);
    if (error != 0) {
        Append(": ");
        const char* name = strerrorname_np(error);
        Append(name != nullptr ? name : "error");
    }
    Append("\n");
}

}  // namespace nvse::platform
