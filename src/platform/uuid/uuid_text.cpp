// Random UUIDs in canonical text form.
#include "platform/uuid/uuid_text.h"

#include <uuid/uuid.h>

#include <cctype>
#include <fstream>

namespace nvse::platform {
namespace {

bool IsCanonical(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Canonical form is 36 characters with dashes at offsets 8, 13, 18 and 23 and lowercase
        // hex everywhere else; uppercase hex digits are rejected.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-'
                 : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The kernel's own generator, used when libuuid gives nothing usable.
std::string KernelUuid() {
    // A file that cannot be opened leaves text empty, which fails the check, so the result is
    // empty.
    std::ifstream in("/proc/sys/kernel/random/uuid");
    std::string text;
    std::getline(in, text);
    return IsCanonical(text) ? text : std::string();
}

}  // namespace

std::string NewUuidText() {
    uuid_t value;
    uuid_generate_random(value);
    // uuid_is_null is nonzero for an all-zero value. That, or a non-canonical text, falls back to
    // the kernel's generator.
    if (uuid_is_null(value) == 0) {
        // 36 characters plus the terminating NUL that uuid_unparse_lower writes.
        char text[37] = {};
        uuid_unparse_lower(value, text);
        if (IsCanonical(text)) {
            return text;
        }
    }
    return KernelUuid();
}

}  // namespace nvse::platform
