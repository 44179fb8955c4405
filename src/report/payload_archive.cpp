// Packs the report's file list into the payload archive: one deflated entry per readable
// regular file, the last file of the list first, each named by its base name.
#include "report/payload_archive.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "platform/zip/zip_writer.h"

namespace nvse {
namespace {

// Files are copied through one buffer of this size, whatever their size.
constexpr std::size_t kChunkSize = 16384;

constexpr const char* kErrorOpening = "Error opening file '%s'.";
constexpr const char* kErrorReading = "Error reading from file '%s'.";
constexpr const char* kErrorWriting = "Error writing to file '%s'.";

// Where each message comes from, as the messages have always named it.
constexpr int kCreatingArchive = 391;
constexpr int kOpeningEntry = 444;
constexpr int kReadingFile = 461;
constexpr int kWritingEntry = 476;

// The message, two line breaks and the place: "Src\\UploadDataHandler"(391).
void ShowArchiveMessage(const char* format, const std::string& path, int place) {
    std::string text(std::strlen(format) + path.size(), '\0');
    const int length = std::snprintf(text.data(), text.size() + 1, format, path.c_str());
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    text += "\n\n\"Src\\\\UploadDataHandler\"(" + std::to_string(place) + ")";
    CurrentNotifier().ShowMessage(text, MessageIcon::kError);
}

// The part after the last "\" once every "/" has become one (the whole path when there is
// none).
std::string EntryName(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    const std::size_t last = path.rfind('\\');
    return last == std::string::npos ? path : path.substr(last + 1);
}

// A line in the exchange log of the send that is running, for a failure nobody is shown.
void LogToExchange(const std::string& text) {
    if (MessageLogSink* sink = CurrentMessageLogSink()) {
        sink->LogMessage(text);
    }
}

enum class EntryOutcome { kSkipped, kAdded, kFailed, kStop };

class ArchiveBuilder {
  public:
    explicit ArchiveBuilder(platform::ZipWriter& archive)
        : archive_(archive), buffer_(std::make_unique<char[]>(kChunkSize)) {}

    // One file into one entry. A file that cannot be opened (gone, unreadable, not a regular
    // file) is left out with a line in the exchange log; the archive itself is left out.
    EntryOutcome Add(const std::string& path) {
        platform::ArchiveSourceFile file;
        if (!file.Open(path)) {
            LogToExchange("Left out of the payload archive (cannot be read): " + path);
            return EntryOutcome::kSkipped;
        }
        if (archive_.IsArchive(file)) {
            return EntryOutcome::kSkipped;
        }
        if (const std::optional<std::uint32_t> time = file.DosModificationTime()) {
            dosDateTime_ = *time;
        }
        const bool zip64 = file.Size() >= platform::kZip64Threshold;
        if (!archive_.OpenEntry(EntryName(path), dosDateTime_, zip64)) {
            ShowArchiveMessage(kErrorOpening, path, kOpeningEntry);
            return EntryOutcome::kStop;
        }
        const bool copied = Copy(file, path, zip64);
        file.Close();
        const bool closed = archive_.CloseEntry();
        if (copied && !closed) {
            LogToExchange("The payload archive's entry could not be finished: " + path);
        }
        return copied && closed ? EntryOutcome::kAdded : EntryOutcome::kFailed;
    }

  private:
    // Copies until the end of the file. A read error ends the entry early after its message;
    // a write error (or a file that grew past what an entry without zip64 can hold) fails it.
    bool Copy(platform::ArchiveSourceFile& file, const std::string& path, bool zip64) {
        std::uint64_t written = 0;
        for (;;) {
            const std::int64_t count = file.Read(buffer_.get(), kChunkSize);
            if (count == 0) {
                return true;
            }
            if (count < 0) {
                ShowArchiveMessage(kErrorReading, path, kReadingFile);
                return true;
            }
            written += static_cast<std::uint64_t>(count);
            if ((!zip64 && written >= platform::kZip64Threshold) ||
                !archive_.Write(buffer_.get(), static_cast<std::size_t>(count))) {
                ShowArchiveMessage(kErrorWriting, path, kWritingEntry);
                return false;
            }
        }
    }

    platform::ZipWriter& archive_;
    std::unique_ptr<char[]> buffer_;
    // The date of the previous entry stands in when a file's time cannot be worked out.
    std::uint32_t dosDateTime_ = 0;
};

}  // namespace

// Every entry must be written whole for the archive to count: a failed entry or a failed
// close of the archive fails it (after the user has been told where a step failed).
int BuildPayloadArchive(UploadData& data, const std::string& archivePath) {
    platform::ZipWriter archive;
    if (!archive.Create(archivePath)) {
        ShowArchiveMessage(kErrorOpening, archivePath, kCreatingArchive);
        return 0;
    }
    const std::vector<std::string> files = data.GetFileList();
    ArchiveBuilder builder(archive);
    bool failed = false;
    for (std::size_t i = files.size(); i-- > 0;) {
        const EntryOutcome outcome = builder.Add(files[i]);
        if (outcome == EntryOutcome::kStop) {
            failed = true;
            break;
        }
        failed = failed || outcome == EntryOutcome::kFailed;
    }
    if (!archive.Close()) {
        ShowArchiveMessage(kErrorWriting, archivePath, kWritingEntry);
        failed = true;
    }
    return failed ? 0 : 1;
}

}  // namespace nvse
