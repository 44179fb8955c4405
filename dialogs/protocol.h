// The dialogs program's side of the line protocol (described in platform/dialog_protocol.h):
// conversions between protocol texts, which are arbitrary bytes, and the strings Qt shows.
#ifndef NVSE_DIALOGS_PROTOCOL_H_
#define NVSE_DIALOGS_PROTOCOL_H_

#include <QString>
#include <string>
#include <string_view>

#include "common/dialog_protocol.h"

namespace nvse::dialogs {

namespace protocol = nvse::common::dialog_protocol;

// Bytes as UTF-8; every malformed sequence becomes a replacement character.
inline QString TextFromBytes(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string BytesFromText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_PROTOCOL_H_
