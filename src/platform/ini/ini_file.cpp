// The INI engine.
//
// Reading parses the file on every call (a changed file takes effect at the next read) with a
// single pass over the bytes. Writing edits only the lines it must and keeps every other byte
// of the file, then replaces the file atomically (temporary file in the same folder, rename).
#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"

namespace nvse::platform {
namespace {

// ---------------------------------------------------------------------------------------------
// Reading the file

enum class ReadOutcome { kRead, kMissing, kFailed };

ssize_t ReadSome(int fd, char* into, std::size_t size) {
    ssize_t got = 0;
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// The whole file. Only a regular file is read (O_NONBLOCK keeps a FIFO from blocking the open).
ReadOutcome ReadFileBytes(const char* path, std::string* bytes) {
    common::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return ReadOutcome::kFailed;
    }
    bytes->resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            // Everything the size promised is in; a file that grew meanwhile goes on here.
            char extra[4096];
            const ssize_t got = ReadSome(fd.Get(), extra, sizeof(extra));
            if (got <= 0) {
                if (got < 0) {
                    return ReadOutcome::kFailed;
                }
                break;
            }
            bytes->append(extra, static_cast<std::size_t>(got));
            filled = bytes->size();
            continue;
        }
        const ssize_t got = ReadSome(fd.Get(), bytes->data() + filled, bytes->size() - filled);
        if (got < 0) {
            return ReadOutcome::kFailed;
        }
        if (got == 0) {
            break;  // the file shrank meanwhile
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes->resize(filled);
    return ReadOutcome::kRead;
}

// ---------------------------------------------------------------------------------------------
// Lines

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Text up to the first zero byte: names and values are C strings to the caller.
std::string_view UpToZero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

struct Line {
    std::size_t begin;  // offset of the first byte of the line
    std::size_t end;    // offset of the line terminator (or of the end of the file)
    std::size_t next;   // offset of the following line
};

// Splits the file into lines ending in "\n", "\r\n" or "\r".
class LineCursor {
  public:
    explicit LineCursor(std::string_view data)
        : data_(data), hasCarriageReturn_(data.find('\r') != std::string_view::npos) {
        if (data_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;  // a UTF-8 byte order mark is not part of the first line
        }
    }

    bool Next(Line* line) {
        if (pos_ >= data_.size()) {
            return false;
        }
        const char* base = data_.data();
        const std::size_t size = data_.size();
        // The line ends at the first '\n' or, before it, at the first '\r' (looked for only
        // when the file has any).
        const void* newline = std::memchr(base + pos_, '\n', size - pos_);
        std::size_t end = newline != nullptr
                              ? static_cast<std::size_t>(static_cast<const char*>(newline) - base)
                              : size;
        if (hasCarriageReturn_) {
            const void* carriage = std::memchr(base + pos_, '\r', end - pos_);
            if (carriage != nullptr) {
                end = static_cast<std::size_t>(static_cast<const char*>(carriage) - base);
            }
        }
        std::size_t next = end;
        if (next < size && base[next] == '\r') {
            ++next;
            if (next < size && base[next] == '\n') {
                ++next;
            }
        } else if (next < size) {
            ++next;  // '\n'
        }
        *line = {pos_, end, next};
        pos_ = next;
        return true;
    }

  private:
    std::string_view data_;
    bool hasCarriageReturn_;
    std::size_t pos_ = 0;
};

enum class LineKind { kSection, kKey, kOther };

struct Parsed {
    LineKind kind = LineKind::kOther;
    std::string_view name;   // section or key name
    std::string_view value;  // raw value text (trimmed), keys only
};

// "[name]" (anything after "]" is ignored), "key = value", a ';' comment or anything else.
// A line that starts with '[' but has no ']' is not a section header.
Parsed Classify(std::string_view text) {
    Parsed parsed;
    text = TrimBlanks(text);
    if (text.empty() || text.front() == ';') {
        return parsed;
    }
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos) {
            parsed.kind = LineKind::kSection;
            parsed.name = text.substr(1, close - 1);
            return parsed;
        }
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return parsed;
    }
    const std::string_view name = TrimBlanks(text.substr(0, equals));
    if (name.empty()) {
        return parsed;
    }
    parsed.kind = LineKind::kKey;
    parsed.name = name;
    parsed.value = TrimBlanks(text.substr(equals + 1));
    return parsed;
}

// Cheap test before a full parse: a header is the only line whose first non-blank is '['.
bool MayBeSectionHeader(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    return at < text.size() && text[at] == '[';
}

// One pair of matching quotes around the whole value is dropped.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Queries

// The value of key in the first section of that name; nullopt when there is none.
std::optional<std::string_view> FindValue(std::string_view data, std::string_view section,
                                          std::string_view key) {
    LineCursor cursor(data);
    Line line{};
    bool inSection = false;
    bool seenSection = false;
    while (cursor.Next(&line)) {
        const std::string_view text = data.substr(line.begin, line.end - line.begin);
        if (!inSection && !MayBeSectionHeader(text)) {
            continue;
        }
        const Parsed parsed = Classify(text);
        if (parsed.kind == LineKind::kSection) {
            if (seenSection) {
                return std::nullopt;  // only the first section of a name counts
            }
            inSection = SameName(UpToZero(parsed.name), section);
            seenSection = inSection;
            continue;
        }
        if (inSection && parsed.kind == LineKind::kKey && SameName(UpToZero(parsed.name), key)) {
            return Unquote(parsed.value);
        }
    }
    return std::nullopt;
}

// Names of every section, or of the keys of the first section named `section`, each followed
// by a zero byte.
std::string ListNames(std::string_view data, const char* section) {
    std::string list;
    LineCursor cursor(data);
    Line line{};
    bool inSection = false;
    bool seenSection = false;
    while (cursor.Next(&line)) {
        const Parsed parsed = Classify(data.substr(line.begin, line.end - line.begin));
        const std::string_view name = UpToZero(parsed.name);
        if (parsed.kind == LineKind::kSection) {
            if (section == nullptr) {
                list.append(name).push_back('\0');
                continue;
            }
            if (seenSection) {
                break;
            }
            inSection = SameName(name, section);
            seenSection = inSection;
            continue;
        }
        if (section != nullptr && inSection && parsed.kind == LineKind::kKey && !name.empty()) {
            list.append(name).push_back('\0');
        }
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// Copying out

// memcpy without the null source of an empty view.
void CopyBytes(char* buffer, std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
}

// A single text: at most size - 1 bytes and a terminator.
std::uint32_t CopyValue(std::string_view value, char* buffer, std::uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    value = UpToZero(value);
    const std::size_t length = std::min<std::size_t>(value.size(), size - 1);
    CopyBytes(buffer, value.substr(0, length));
    buffer[length] = '\0';
    return static_cast<std::uint32_t>(length);
}

// A list of zero-terminated names and a final extra zero. When it does not fit, the last name
// is cut and followed by two zeros, and the result is size - 2.
std::uint32_t CopyList(std::string_view list, char* buffer, std::uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        CopyBytes(buffer, list.substr(0, list.size()));
        buffer[list.size()] = '\0';
        if (list.empty()) {
            buffer[1] = '\0';
        }
        return static_cast<std::uint32_t>(list.size());
    }
    CopyBytes(buffer, list.substr(0, size - 2));
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// The default without trailing blanks (null counts as empty).
std::string_view DefaultText(const char* defaultValue) {
    std::string_view text = defaultValue == nullptr ? std::string_view() : defaultValue;
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::uint32_t GetString(const char* section, const char* key, std::string_view fallback,
                        char* buffer, std::uint32_t size, const char* file) {
    std::string data;
    if (file == nullptr || ReadFileBytes(file, &data) != ReadOutcome::kRead) {
        if (section == nullptr) {
            return CopyList({}, buffer, size);
        }
        return CopyValue(fallback, buffer, size);
    }
    if (section == nullptr) {
        return CopyList(ListNames(data, nullptr), buffer, size);
    }
    if (key == nullptr) {
        const std::string keys = ListNames(data, section);
        return keys.empty() ? CopyValue(fallback, buffer, size) : CopyList(keys, buffer, size);
    }
    if (key[0] == '\0') {
        return CopyValue(fallback, buffer, size);
    }
    const std::optional<std::string_view> value = FindValue(data, section, key);
    return CopyValue(value ? *value : fallback, buffer, size);
}

// ---------------------------------------------------------------------------------------------
// Writing

// The line break that the file already uses ("\n" for a new file).
std::string_view LineBreakOf(std::string_view data) {
    const std::size_t at = data.find_first_of("\r\n");
    if (at == std::string_view::npos || data[at] == '\n') {
        return "\n";
    }
    return at + 1 < data.size() && data[at + 1] == '\n' ? "\r\n" : "\r";
}

struct LineInfo {
    Line line;
    Parsed parsed;
};

std::vector<LineInfo> SplitLines(std::string_view data) {
    std::vector<LineInfo> lines;
    LineCursor cursor(data);
    Line line{};
    while (cursor.Next(&line)) {
        lines.push_back({line, Classify(data.substr(line.begin, line.end - line.begin))});
    }
    return lines;
}

bool IsSectionNamed(const LineInfo& info, std::string_view section) {
    return info.parsed.kind == LineKind::kSection && SameName(UpToZero(info.parsed.name), section);
}

// Range of lines [first, last) that belong to the section starting at header (header included).
std::size_t SectionEnd(const std::vector<LineInfo>& lines, std::size_t header) {
    std::size_t end = header + 1;
    while (end < lines.size() && lines[end].parsed.kind != LineKind::kSection) {
        ++end;
    }
    return end;
}

// Builds the new file text from the old one: `keep[i]` says whether line i stays, `replace`
// (when set) gives new text for one line, and `insertAfter`/`insertText` adds text after the
// given line (or at the end).
struct Edit {
    std::vector<bool> keep;
    std::optional<std::size_t> replaceLine;
    std::string replaceText;
    std::optional<std::size_t> insertAfter;  // line index; lines.size() means at the end
    std::string insertText;
};

// A text that ends the file without a line break gets one before more text is added.
std::string ApplyEdit(std::string_view data, const std::vector<LineInfo>& lines, const Edit& edit,
                      std::string_view lineBreak) {
    std::string out;
    out.reserve(data.size() + edit.insertText.size() + edit.replaceText.size() + 8);
    // Whatever comes before the first line (a byte order mark) stays in front.
    const std::size_t prefix = lines.empty() ? data.size() : lines.front().line.begin;
    out.append(data.substr(0, prefix));
    auto insert = [&] {
        if (out.size() > prefix && out.back() != '\n' && out.back() != '\r') {
            out.append(lineBreak);
        }
        out.append(edit.insertText);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i].line;
        if (edit.replaceLine == i) {
            out.append(edit.replaceText);
            out.append(data.substr(line.end, line.next - line.end));
        } else if (edit.keep.empty() || edit.keep[i]) {
            out.append(data.substr(line.begin, line.next - line.begin));
        }
        if (edit.insertAfter == i) {
            insert();
        }
    }
    if (edit.insertAfter && *edit.insertAfter >= lines.size()) {
        insert();
    }
    return out;
}

// The text for key=value in section; nullopt when nothing changes.
std::optional<std::string> SetKey(std::string_view data, std::string_view section,
                                  std::string_view key, std::string_view value) {
    const std::vector<LineInfo> lines = SplitLines(data);
    const std::string_view lineBreak = LineBreakOf(data);
    Edit edit;
    std::size_t header = 0;
    while (header < lines.size() && !IsSectionNamed(lines[header], section)) {
        ++header;
    }
    if (header == lines.size()) {
        edit.insertAfter = lines.size();
        edit.insertText.append("[").append(section).append("]").append(lineBreak);
        edit.insertText.append(key).append("=").append(value).append(lineBreak);
        return ApplyEdit(data, lines, edit, lineBreak);
    }
    const std::size_t end = SectionEnd(lines, header);
    std::size_t lastContent = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        const LineInfo& info = lines[i];
        if (info.parsed.kind == LineKind::kKey && SameName(UpToZero(info.parsed.name), key)) {
            edit.replaceLine = i;
            edit.replaceText.append(info.parsed.name).append("=").append(value);
            return ApplyEdit(data, lines, edit, lineBreak);
        }
        if (!TrimBlanks(data.substr(info.line.begin, info.line.end - info.line.begin)).empty()) {
            lastContent = i;
        }
    }
    // New key: after the section's last non-blank line, so blank lines that separate it from
    // the next section stay where they are.
    edit.insertAfter = lastContent;
    edit.insertText.append(key).append("=").append(value).append(lineBreak);
    return ApplyEdit(data, lines, edit, lineBreak);
}

// The text without key (or without the whole section when key is null) in every section of
// that name; nullopt when there is nothing to delete.
std::optional<std::string> Delete(std::string_view data, std::string_view section,
                                  const char* key) {
    const std::vector<LineInfo> lines = SplitLines(data);
    Edit edit;
    edit.keep.assign(lines.size(), true);
    bool changed = false;
    for (std::size_t header = 0; header < lines.size(); ++header) {
        if (!IsSectionNamed(lines[header], section)) {
            continue;
        }
        const std::size_t end = SectionEnd(lines, header);
        for (std::size_t i = header; i < end; ++i) {
            const LineInfo& info = lines[i];
            const bool drop = key == nullptr || (info.parsed.kind == LineKind::kKey &&
                                                 SameName(UpToZero(info.parsed.name), key));
            if (drop) {
                edit.keep[i] = false;
                changed = true;
            }
        }
        header = end - 1;
    }
    if (!changed) {
        return std::nullopt;
    }
    return ApplyEdit(data, lines, edit, LineBreakOf(data));
}

// What the replaced file looked like: its permission bits and owner carry over to the new
// one. A new file is 0600 and ours.
struct FileLook {
    mode_t mode = 0600;
    std::optional<uid_t> owner;
    std::optional<gid_t> group;
};

// Replaces the file with bytes: a temporary file in the same folder, then rename, so a reader
// sees the old or the new file, never half of one.
bool ReplaceFile(const std::string& path, std::string_view bytes, const FileLook& look) {
    std::string temp = path + ".XXXXXX";
    common::UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        return false;
    }
    if (look.owner) {
        // Only possible for the owner itself or root; otherwise the file becomes ours.
        [[maybe_unused]] const int ignored = ::fchown(fd.Get(), *look.owner, *look.group);
    }
    const bool written = ::fchmod(fd.Get(), look.mode) == 0 &&
                         common::WriteAll(fd.Get(), bytes.data(), bytes.size()) &&
                         ::fsync(fd.Get()) == 0;
    const bool closed = ::close(fd.Release()) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Names and values are written on one line each: a line break (or, in a name, the characters
// that end it) would break the file's structure and change other entries.
bool FitsOnALine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

bool IsWritable(const char* section, const char* key, const char* value) {
    if (!FitsOnALine(section) || std::string_view(section).find(']') != std::string_view::npos) {
        return false;
    }
    if (key != nullptr &&
        (!FitsOnALine(key) || std::string_view(key).find('=') != std::string_view::npos ||
         TrimBlanks(key).empty())) {
        return false;
    }
    return value == nullptr || FitsOnALine(value);
}

bool WriteString(const char* section, const char* key, const char* value, const char* file) {
    if (file == nullptr || file[0] == '\0' || section == nullptr ||
        !IsWritable(section, key, value)) {
        return false;
    }
    struct stat info {};
    FileLook look;
    if (::lstat(file, &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return false;  // never through a link, never onto anything but a plain file
        }
        // Replacing needs only a writable folder; keep the rule of writing in place, where
        // a file we may not write stays as it is.
        if (::access(file, W_OK) != 0) {
            return false;
        }
        look.mode = info.st_mode & 07777;
        look.owner = info.st_uid;
        look.group = info.st_gid;
    }
    std::string data;
    const ReadOutcome read = ReadFileBytes(file, &data);
    if (read == ReadOutcome::kFailed) {
        return false;
    }
    const bool deleting = key == nullptr || value == nullptr;
    if (deleting && read == ReadOutcome::kMissing) {
        return true;
    }
    const std::optional<std::string> updated =
        deleting ? Delete(data, section, key) : SetKey(data, section, key, value);
    if (!updated) {
        return true;
    }
    return ReplaceFile(file, *updated, look);
}

}  // namespace

std::uint32_t IniGetString(const char* section, const char* key, const char* defaultValue,
                           char* buffer, std::uint32_t size, const char* file) {
    try {
        return GetString(section, key, DefaultText(defaultValue), buffer, size, file);
    } catch (const std::bad_alloc&) {
        // A file too large to hold in memory reads like an unreadable one.
        if (section == nullptr) {
            return CopyList({}, buffer, size);
        }
        return CopyValue(DefaultText(defaultValue), buffer, size);
    }
}

bool IniWriteString(const char* section, const char* key, const char* value, const char* file) {
    try {
        return WriteString(section, key, value, file);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IniFileReadable(const char* file, std::string* why) {
    common::UniqueFd fd(::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    char byte = 0;
    if (::pread(fd.Get(), &byte, 1, 0) < 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace nvse::platform
