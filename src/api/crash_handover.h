// The hand-over block between a crashed process and its crash reporter: a fixed block of the
// process's own memory, which the reporter reads from outside once the process lets it trace
// it (and into which it writes its working folder). What the whole process knows (product
// information, the global custom fields, the parent window, whether send callbacks are installed)
// is written on the host's thread whenever the host changes it; at crash time the handler adds only
// the exception, the thread, and what the host's crash callback changed on the error data. Texts
// are zero-terminated and cut to their fields; lists are "first\0second\0" pairs.
#ifndef NVSE_API_CRASH_HANDOVER_H_
#define NVSE_API_CRASH_HANDOVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "NVSendError20/NVSendError20.h"

namespace nvse {

inline constexpr std::uint32_t kHandoverMagic = 0x4E564352;  // "NVCR"
inline constexpr std::uint32_t kHandoverVersion = 3;

// A list is emptied (ClearPairs) before it is first written, so its counts need no initialiser.
struct HandoverPairs {
    std::uint32_t used;  // bytes used in text
    std::uint32_t count;
    char text[32 * 1024];  // read only up to used
};

// The block is made in fresh anonymous memory, which the system hands out zero-filled: the text
// fields and lists have no initialiser, since filling 100 KB again would touch every page at
// install, and the fields written at install come first, so that the install touches only the
// first pages. Each text is written before it is read.
struct CrashHandover {
    std::uint32_t magic = kHandoverMagic;
    std::uint32_t version = kHandoverVersion;

    // Process state, written on the host's thread.
    std::uint32_t productId = 0;
    std::uint64_t parentWindow = 0;
    std::uint32_t sendCallbackCount = 0;
    char productName[128];
    char subProductName[128];
    char productVersion[128];
    char productRelease[128];
    char programDir[260];
    char dataDir[260];
    char moduleName[260];       // the crashed process's executable, as reported
    char hostExecutable[4096];  // the executable its settings and file names follow

    // The crash, written by the handler.
    std::int32_t crashed = 0;
    std::int32_t processId = 0;
    std::int32_t threadId = 0;
    std::int32_t signalNumber = 0;
    std::int32_t signalCode = 0;
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    std::uint32_t parameterCount = 0;
    std::uint64_t parameters[15] = {};
    std::uint64_t contextAddress = 0;
    std::int32_t lastSystemError = 0;
    std::int32_t need2AddModules = 0;
    std::uint32_t dataInitFlags = 0;
    std::int32_t memDumpInFileList = 1;
    std::int32_t nonUiMode = 0;

    // Written by the reporter: the private folder its working files go to, removed with
    // everything in it by the crashed process once the reporter has ended or was killed.
    char reporterFolder[4096];

    HandoverPairs globalCustomFields;  // process state: value, description
    HandoverPairs files;               // the crash: path, description
    HandoverPairs customFields;        // the crash: the error data's own fields
};

// Copies text into a field of capacity bytes, cut and zero-terminated; no heap.
void CopyHandoverText(char* field, std::size_t capacity, const char* text);
// Appends a pair; false (nothing added) when it does not fit. No heap.
bool AppendHandoverPair(HandoverPairs& pairs, const char* first, const char* second);
// Calls visit for each pair in order.
template <typename Visit>
void ForEachHandoverPair(const HandoverPairs& pairs, Visit visit);

// Host's thread: the process-wide state of the library.
void WriteProcessState(CrashHandover& handover);
// Crash time (no heap): what the crash handler knows, the error data as the callback left it.
void WriteCrashState(CrashHandover& handover, const ExceptionRecord& record,
                     std::uint64_t contextAddress, int processId, int threadId, int signalNumber,
                     int signalCode, int lastSystemError, UploadData* data);

// Crashed process, once its reporter has ended or was killed (no heap): removes the
// reporter's working folder and what is left in it.
void RemoveReporterFolder(const CrashHandover& handover);

// Reporter side: puts the crashed process's state in force in this process, and fills the
// error data of the report (a new object) from the crash.
void ApplyProcessState(const CrashHandover& handover);
void FillCrashReportData(const CrashHandover& handover, UEErrorData& data, ExceptionRecord& record,
                         ExceptionPointers& pointers);

template <typename Visit>
void ForEachHandoverPair(const HandoverPairs& pairs, Visit visit) {
    std::uint32_t at = 0;
    const std::uint32_t used = pairs.used < sizeof pairs.text ? pairs.used : sizeof pairs.text;
    for (std::uint32_t i = 0; i < pairs.count && at < used; ++i) {
        const char* first = pairs.text + at;
        std::uint32_t length = 0;
        while (at + length < used && first[length] != '\0') {
            ++length;
        }
        at += length + 1;
        const char* second = pairs.text + at;
        std::uint32_t secondLength = 0;
        while (at + secondLength < used && second[secondLength] != '\0') {
            ++secondLength;
        }
        at += secondLength + 1;
        if (at > used) {
            return;
        }
        visit(first, second);
    }
}

}  // namespace nvse

#endif  // NVSE_API_CRASH_HANDOVER_H_
