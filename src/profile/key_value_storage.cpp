/*
 * Keeps one repository file's parsed document cached and replaces the file atomically on each
 * change. Current() compares the file's identity with the cached one and reparses only when they
 * differ. It treats a missing file as an empty document and refuses links, unreadable files and
 * unparsable files; the refusal is cached as well. Modify takes an exclusive lock file beside the
 * repository, refreshes the document, applies a change callback and writes the serialized result.
 * SetValue, DeleteValue and ImportIniFile are all built on Modify.
 */
#include "profile/key_value_storage.h"

#include <utility>
#include <vector>

#include "platform/files/file_lock.h"
#include "platform/files/folder_levels.h"
#include "platform/files/move_aside.h"
#include "platform/files/replaced_file.h"
#include "profile/ini_file_contents.h"
#include "profile/ini_shim_logger.h"

namespace Orvane::Utilities {
namespace {

using nvse::platform::FileIdentity;

constexpr const char* kTraceSource = "src\\keyvaluestorage";
enum TraceLine : int {
    kRefusedLine = 61,
    kKeptAsideLine = 118,
    kWriteFailedLine = 150,
};
// A settings repository larger than this is no settings repository.
constexpr std::size_t kLargestRepository = 256u * 1024u * 1024u;

// A bare file name yields "."; "a/b/c.xml" yields "a/b/", keeping the slash.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

KeyValueStorage::KeyValueStorage(std::string path) : path_(std::move(path)) {}

// Clears the document but marks the identity as known. Current then keeps returning null for this
// same file without rereading it until its identity changes, so each refused version is traced
// once.
void KeyValueStorage::Refuse(const FileIdentity& identity, const std::string& why) {
    document_.reset();
    identity_ = identity;
    known_ = true;
    WriteTraceLine(kTraceSource, kRefusedLine,
                   "KeyValueStorage -- The repository " + path_ + " is refused: " + why);
}

RepositoryDocument* KeyValueStorage::Current() {
    const FileIdentity now = nvse::platform::IdentifyFile(path_);
    if (known_ && now == identity_) {
        return document_.get();
    }
    // A missing file counts as an empty document, so the first change creates the file. If Empty()
    // fails, known_ stays false and the next call tries again.
    if (!now.exists) {
        document_ = RepositoryDocument::Empty();
        identity_ = now;
        known_ = document_ != nullptr;
        return document_.get();
    }
    if (now.isLink) {
        Refuse(now, "it is a link");
        return nullptr;
    }
    std::string bytes;
    FileIdentity read;
    std::string why;
    if (!nvse::platform::ReadRegularFile(path_, kLargestRepository, &bytes, &read, &why)) {
        Refuse(now, why);
        return nullptr;
    }
    std::unique_ptr<RepositoryDocument> parsed = RepositoryDocument::Parse(bytes, &why);
    if (!parsed) {
        // On a parse failure, and on success below, the identity taken from the read itself is
        // cached rather than the earlier one, so the cache matches the bytes actually examined
        // even if the file was replaced in between.
        Refuse(read, why);
        return nullptr;
    }
    document_ = std::move(parsed);
    identity_ = read;
    known_ = true;
    return document_.get();
}

// A null section asks for the section names and a null key for the key names, all returned through
// value. value is cleared first.
bool KeyValueStorage::GetValue(const std::string& file, const char* section, const char* key,
                               std::string& value) {
    value.clear();
    const RepositoryDocument* document = Current();
    if (document == nullptr) {
        return false;
    }
    if (section == nullptr) {
        return document->GetSectionNames(file, &value);
    }
    if (key == nullptr) {
        return document->GetKeyNames(file, section, &value);
    }
    return document->GetValue(file, section, key, &value);
}

bool KeyValueStorage::HasIniFile(const std::string& file) {
    const RepositoryDocument* document = Current();
    return document != nullptr && document->HasIniFile(file);
}

// Moves the refused file to a name with a ".corrupt" suffix and starts again from an empty
// document. The result is true only when that empty document exists.
bool KeyValueStorage::KeepRefusedFileAside() {
    std::string movedTo;
    std::string why;
    if (!nvse::platform::MoveAside(path_, ".corrupt", &movedTo, &why)) {
        WriteTraceLine(kTraceSource, kKeptAsideLine,
                       "KeyValueStorage -- The refused repository stays where it is: " + why);
        return false;
    }
    WriteTraceLine(kTraceSource, kKeptAsideLine,
                   "KeyValueStorage -- The refused repository " + path_ + " is kept as " + movedTo);
    document_ = RepositoryDocument::Empty();
    identity_ = FileIdentity{};
    known_ = document_ != nullptr;
    return known_;
}

// Returns 0 when nothing changed or the write succeeded, and -1 on any failure. Current runs while
// the lock is held, so the change is applied to the file as it is under the lock.
std::int32_t KeyValueStorage::Modify(const std::function<Change(RepositoryDocument&)>& change,
                                     bool flushFolder) {
    std::string why;
    nvse::platform::ExclusiveFileLock lock;
    const std::string lockPath = path_ + ".lock";
    // The folders are made when the lock file cannot be opened: on the first change, or after
    // someone removed them.
    if (!lock.Acquire(lockPath, &why) &&
        !(nvse::platform::MakeFolderLevels(FolderOf(path_)) && lock.Acquire(lockPath, &why))) {
        WriteTraceLine(kTraceSource, kWriteFailedLine,
                       "KeyValueStorage -- Cannot change " + path_ + ": " + why);
        return -1;
    }
    RepositoryDocument* document = Current();
    if (document == nullptr) {
        // Without this step a refused file would block every change. Instead it is moved aside and
        // the change is applied to an empty document.
        if (!KeepRefusedFileAside()) {
            return -1;
        }
        document = document_.get();
    }
    const Change result = change(*document);
    if (result == Change::kUnchanged) {
        return 0;
    }
    std::vector<std::string_view> pieces;
    FileIdentity written;
    if (result == Change::kFailed || !document->Serialize(&pieces) ||
        !nvse::platform::ReplaceFileAtomically(path_, pieces, flushFolder, &written, &why)) {
        // The document in memory may differ from the file now: read the file again next time.
        known_ = false;
        WriteTraceLine(kTraceSource, kWriteFailedLine,
                       "KeyValueStorage -- Cannot change " + path_ + ": " +
                           (why.empty() ? std::string("the document cannot be changed") : why));
        return -1;
    }
    // Caching the identity of the file just written lets the next Current reuse the in-memory
    // document instead of rereading it.
    identity_ = written;
    return 0;
}

std::int32_t KeyValueStorage::SetValue(const std::string& file, const char* section,
                                       const char* key, const char* value) {
    // A null value or a null key means deletion, and a null key deletes the whole section;
    // DeleteValue still rejects a null section.
    if (value == nullptr || key == nullptr) {
        return DeleteValue(file, section, key);
    }
    if (section == nullptr) {
        return -1;
    }
    // Returning kUnchanged when the stored value already equals the new one avoids rewriting the
    // file.
    return Modify([&](RepositoryDocument& document) {
        std::string current;
        if (document.GetValue(file, section, key, &current) && current == value) {
            return Change::kUnchanged;
        }
        return document.SetValue(file, section, key, value) ? Change::kChanged : Change::kFailed;
    });
}

std::int32_t KeyValueStorage::DeleteValue(const std::string& file, const char* section,
                                          const char* key) {
    if (section == nullptr) {
        return -1;
    }
    // Removing nothing is kUnchanged, so deleting an absent key returns 0 without writing the
    // file.
    return Modify([&](RepositoryDocument& document) {
        const bool removed = key == nullptr ? document.DeleteSection(file, section)
                                            : document.DeleteKey(file, section, key);
        return removed ? Change::kChanged : Change::kUnchanged;
    });
}

// Returns 1 when the document already held file, importing nothing; 0 after an import; and -1 when
// the INI file cannot be read or the change cannot be written. The INI file is read before the
// lock is taken.
std::int32_t KeyValueStorage::ImportIniFile(const std::string& file, const std::string& iniPath) {
    std::vector<IniEntry> entries;
    if (!ReadIniFileContents(iniPath, &entries)) {
        return -1;
    }
    bool alreadyKept = false;
    const std::int32_t status = Modify(
        [&](RepositoryDocument& document) {
            if (document.HasIniFile(file)) {
                alreadyKept = true;
                return Change::kUnchanged;
            }
            bool ok = document.EnsureIniFile(file);
            for (const IniEntry& entry : entries) {
                // Section and key names are upper-cased, while values keep their case. The call is
                // evaluated before ok, so every entry is still tried after a failure, and any
                // failure turns the whole change into kFailed.
                const std::string section = RepositoryDocument::UpperCase(entry.section);
                const std::string key = RepositoryDocument::UpperCase(entry.key);
                ok = (key.empty() ? document.EnsureSection(file, section)
                                  : document.SetValue(file, section, key, entry.value)) &&
                     ok;
            }
            return ok ? Change::kChanged : Change::kFailed;
        },
        /*flushFolder=*/true);
    if (status < 0) {
        return status;
    }
    return alreadyKept ? 1 : 0;
}

}  // namespace Orvane::Utilities
