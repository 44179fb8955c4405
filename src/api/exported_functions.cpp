// The plain functions a host calls. None lets an exception out: a failure inside becomes the
// function's failure result.
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "api/crash_filter.h"
#include "api/error_report_factory.h"
#include "model/custom_field_list.h"
#include "platform/process/idle_hook.h"
#include "transport/send_error_callbacks.h"
#include "transport/send_lock.h"
#include "transport/upload_data_handler.h"
#include "ui/dialog_session.h"

namespace {

// Returns body's result, or failure when anything in it throws, so no exception leaves an exported
// C function.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// For a body with no result: a throw ends it where it happens and is dropped, and changes made
// before then stay.
template <typename Body>
void Guarded(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// The same for a function that sends or changes what a send uses: it waits for a send of
// another thread to end first.
template <typename Result, typename Body>
Result Serialized(Result failure, Body body) noexcept {
    // The lock is taken inside Guarded, so a throw while taking it also gives failure; it is held
    // until body returns.
    return Guarded(failure, [&] {
        const auto oneSendAtATime = nvse::HoldSendLock();
        return body();
    });
}

template <typename Body>
void Serialized(Body body) noexcept {
    Guarded([&] {
        const auto oneSendAtATime = nvse::HoldSendLock();
        body();
    });
}

// A new handler per send; its Run result is what the send entry points return.
int RunSend(UploadData* data, int askUser) {
    nvse::UploadDataHandler handler(0);
    return handler.Run(data, askUser);
}

// Builds the programmer-error report, attaches at most one file with an empty description, applies
// flags and sends; the report is freed once Run returns.
int SendProgError(unsigned int errorId, unsigned int lineNumber, const char* sourceFileName,
                  const char* attachedFile, int askUser, unsigned int flags,
                  bool alwaysApplyFlags) {
    std::unique_ptr<UploadData> data =
        nvse::MakeProgErrorReport(errorId, lineNumber, sourceFileName);
    if (!data) {
        return 0;
    }
    // Only null skips the file; UDSendProgErrorWithFiles turns a null path into an empty one, so
    // its call always reaches AddFile.
    if (attachedFile != nullptr) {
        data->AddFile(attachedFile, "");
    }
    // Example: UDSendProgError passes false, so UD_FLAGS_DEFAULT keeps the flags the report was
    // made with; the WithFiles variant passes true and always sets them.
    if (alwaysApplyFlags || flags != UD_FLAGS_DEFAULT) {
        data->SetDataInitFlags(flags);
    }
    return RunSend(data.get(), askUser);
}

}  // namespace

extern "C" {

// A default UploadData on the stack, gone once Run returns; the reserved argument is ignored.
int UDSendReport(int askUser, unsigned int flags, unsigned int /*reserved*/) {
    return Serialized(0, [&] {
        UploadData data;
        data.SetDataInitFlags(flags);
        return RunSend(&data, askUser);
    });
}

// The caller's object is sent as it is and stays the caller's.
int UDSendDataReport(UploadData* data, int askUser, unsigned int /*reserved*/) {
    return Serialized(0, [&] { return RunSend(data, askUser); });
}

int UDSendProgError(unsigned int errorId, unsigned int lineNumber, const char* sourceFileName,
                    int askUser, unsigned int flags, unsigned int /*reserved*/) {
    return Serialized(0, [&] {
        return SendProgError(errorId, lineNumber, sourceFileName, nullptr, askUser, flags, false);
    });
}

int UDSendProgErrorWithFiles(unsigned int errorId, unsigned int lineNumber,
                             const char* sourceFileName, const char* filePath, int askUser,
                             unsigned int flags, unsigned int /*reserved*/) {
    return Serialized(0, [&] {
        return SendProgError(errorId, lineNumber, sourceFileName, filePath ? filePath : "", askUser,
                             flags, true);
    });
}

int UDSendProgErrorWithProductInfo(unsigned int errorId, unsigned int lineNumber,
                                   const char* sourceFileName, const char* productName,
                                   const char* subProductName, const char* productVersion,
                                   const char* productRelease, const char* programDir,
                                   const char* dataDir) {
    // Always asks the user, with default flags; the crash hand-over is not refreshed and keeps the
    // lasting product information.
    return Serialized(0, [&] {
        // The product information is replaced for this one send only, whatever its outcome.
        struct RestoreProdInfo {
            ProdInfo saved = UploadData::m_ProdInfo;
            ~RestoreProdInfo() { UploadData::m_ProdInfo = saved; }
        } restore;
        UploadData::m_ProdInfo.SetProdInfo(productName, subProductName, productVersion,
                                           productRelease, programDir, dataDir, 0);
        return SendProgError(errorId, lineNumber, sourceFileName, nullptr, 1, UD_FLAGS_DEFAULT,
                             false);
    });
}

// Built in a local and assigned whole, then the hand-over is refreshed so a later crash carries
// the new product information.
void UDSetProdInfo(const char* productName, const char* subProductName, const char* productVersion,
                   const char* productRelease, const char* programDir, const char* dataDir,
                   unsigned int productId) {
    Serialized([&] {
        ProdInfo info;
        info.SetProdInfo(productName, subProductName, productVersion, productRelease, programDir,
                         dataDir, productId);
        UploadData::m_ProdInfo = info;
        nvse::RefreshCrashHandover();
    });
}

// These per-report setters touch only the caller's object and take no send lock; null data is
// ignored.
void UDSetErrorCode(UploadData* data, unsigned int code) {
    Guarded([&] {
        if (data != nullptr) {
            data->SetErrorCodeVal(code);
        }
    });
}

void UDSetErrorMsg(UploadData* data, const char* message) {
    Guarded([&] {
        if (data != nullptr) {
            data->SetErrorMsg(message != nullptr ? message : "");
        }
    });
}

void UDSetMemDump(UploadData* data, int include) {
    Guarded([&] {
        if (data != nullptr) {
            data->SetMemDump(include);
        }
    });
}

void UDSetNonUIMode(UploadData* data, int nonUi) {
    Guarded([&] {
        if (data != nullptr) {
            data->SetNonUIMode(nonUi);
        }
    });
}

// 0 for null data; a null path or description is passed as empty.
int UDAddFile(UploadData* data, const char* path, const char* description) {
    return Guarded(0, [&] {
        if (data == nullptr) {
            return 0;
        }
        return data->AddFile(path != nullptr ? path : "",
                             description != nullptr ? description : "");
    });
}

int UDIsValidData(UploadData* data) {
    return Guarded(0, [&] { return data != nullptr ? data->IsValid() : 0; });
}

// The parent window is part of the crash hand-over, so it is refreshed after the change.
void UDSetParentWindow(unsigned long long windowId) {
    Serialized([&] {
        nvse::SetParentWindow(windowId);
        nvse::RefreshCrashHandover();
    });
}

void UDSetIdleCallback(UDIdleCallback callback, void* context) {
    Guarded([&] { nvse::platform::SetIdleCallback(callback, context); });
}

// The crash filter runs with no exception information, under the send lock so it cannot overlap
// another thread's send.
int GenerateErrorReport(void) {
    return Serialized(0, [] { return nvse::UnhandledExceptionFilterProc(nullptr); });
}

void InstallUEHandler(UnhandledExceptionCallback callback) {
    Guarded([&] { nvse::InstallCrashHook(callback); });
}

void UninstallUEHahdler(void) {
    Guarded([] { nvse::UninstallCrashHook(); });
}

// The hand-over carries how many send callbacks are installed, which decides whether the reporter
// forwards them here, so each change refreshes it.
void InstallSendErrorCallback(SendErrorCallback callback) {
    Serialized([&] {
        nvse::InstallSendErrorCallbackEntry(callback);
        nvse::RefreshCrashHandover();
    });
}

void UninstallSendErrorCallback(SendErrorCallback callback) {
    Serialized([&] {
        nvse::UninstallSendErrorCallbackEntry(callback);
        nvse::RefreshCrashHandover();
    });
}

// Global custom fields are copied into the hand-over, so each add refreshes it whether or not the
// append succeeded.
int AddCustomNumObject(int type, unsigned int value, const char* description) {
    return Serialized(0, [&] {
        const int added = nvse::AppendCustomNumField(UploadData::m_GlobalCustomDataFieldList, type,
                                                     value, description);
        nvse::RefreshCrashHandover();
        return added;
    });
}

int AddCustomStrObject(const char* value, const char* description) {
    return Serialized(0, [&] {
        const int added =
            nvse::AppendCustomStrField(UploadData::m_GlobalCustomDataFieldList, value, description);
        nvse::RefreshCrashHandover();
        return added;
    });
}

int AddObjList2CustomFieldList(CustomFieldList* list) {
    return Serialized(0, [&] {
        // A null list returns 0 with nothing changed and no refresh.
        if (list == nullptr) {
            return 0;
        }
        // The given list may be the global list itself; the append works from a copy.
        const int added =
            nvse::AppendCustomFieldList(UploadData::m_GlobalCustomDataFieldList, *list);
        nvse::RefreshCrashHandover();
        return added;
    });
}

int AddObject2CustomFieldList(CustomObject* object) {
    return Serialized(0, [&] {
        if (object == nullptr) {
            return 0;
        }
        const int added = nvse::AppendCustomField(UploadData::m_GlobalCustomDataFieldList, *object);
        nvse::RefreshCrashHandover();
        return added;
    });
}

}  // extern "C"
