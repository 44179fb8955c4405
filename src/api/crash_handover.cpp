/*
 * Moves the host's state to the crash reporter through a fixed-size hand-over record.
 * WriteProcessState stores the product info, parent window, send-callback count and global custom
 * fields whenever the state is refreshed. WriteCrashState adds the crash facts, files and custom
 * fields at the crash and sets crashed last. ApplyProcessState and FillCrashReportData read the
 * same fields back into the product info and a UEErrorData. Text goes into fixed arrays:
 * CopyHandoverText cuts it and zero-terminates it, and AppendHandoverPair packs a pair as two
 * zero-terminated strings, refusing any pair that does not fit.
 */
#include "api/crash_handover.h"

#include <string>
#include <vector>

#include "model/custom_field_list.h"
#include "platform/crash/fatal_signals.h"
#include "transport/send_error_callbacks.h"
#include "ui/dialog_session.h"

namespace nvse {
namespace {

// Never reads past limit, so a text with no zero within limit counts as limit.
std::size_t TextLength(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return length;
}

// Stops at the first field that does not fit; the fields already appended stay and the later ones
// are dropped.
void AppendFields(HandoverPairs& pairs, const CustomFieldList& fields) {
    for (const CustomObject& field : fields) {
        if (!AppendHandoverPair(pairs, field.GetStrData(), field.GetDescr())) {
            return;
        }
    }
}

// Resetting used and count empties the area; the old bytes stay in text.
void ClearPairs(HandoverPairs& pairs) {
    pairs.used = 0;
    pairs.count = 0;
}

// Pairs each string of first with the one at the same index of second. When second is shorter the
// description is empty; extra entries of second are ignored.
void AppendStrings(HandoverPairs& pairs, const std::vector<std::string>& first,
                   const std::vector<std::string>& second) {
    for (std::size_t i = 0; i < first.size(); ++i) {
        const char* description = i < second.size() ? second[i].c_str() : "";
        if (!AppendHandoverPair(pairs, first[i].c_str(), description)) {
            return;
        }
    }
}

}  // namespace

// Copies at most capacity - 1 characters and always terminates: capacity 4 with "abcdef" gives
// "abc". A null text gives an empty field, and capacity 0 writes nothing.
void CopyHandoverText(char* field, std::size_t capacity, const char* text) {
    if (capacity == 0) {
        return;
    }
    const std::size_t length = text != nullptr ? TextLength(text, capacity - 1) : 0;
    for (std::size_t i = 0; i < length; ++i) {
        field[i] = text[i];
    }
    field[length] = '\0';
}

// A pair takes both lengths plus two terminators. With used 10, "ab" and "xyz" need 10 + 2 + 3 + 2
// = 17 bytes of text; otherwise the result is false and nothing is written. Null strings count as
// empty.
bool AppendHandoverPair(HandoverPairs& pairs, const char* first, const char* second) {
    first = first != nullptr ? first : "";
    second = second != nullptr ? second : "";
    const std::size_t firstLength = TextLength(first, sizeof pairs.text);
    const std::size_t secondLength = TextLength(second, sizeof pairs.text);
    if (pairs.used + firstLength + secondLength + 2 > sizeof pairs.text) {
        return false;
    }
    char* at = pairs.text + pairs.used;
    // Giving each copy length + 1 as its capacity makes the copy whole and terminated.
    CopyHandoverText(at, firstLength + 1, first);
    CopyHandoverText(at + firstLength + 1, secondLength + 1, second);
    pairs.used += static_cast<std::uint32_t>(firstLength + secondLength + 2);
    ++pairs.count;
    return true;
}

void WriteProcessState(CrashHandover& handover) {
    const ProdInfo& product = UploadData::m_ProdInfo;
    handover.productId = product.GetProdID();
    CopyHandoverText(handover.productName, sizeof handover.productName, product.GetProdName());
    CopyHandoverText(handover.subProductName, sizeof handover.subProductName,
                     product.GetSubProdName());
    CopyHandoverText(handover.productVersion, sizeof handover.productVersion,
                     product.GetProdVersion());
    CopyHandoverText(handover.productRelease, sizeof handover.productRelease,
                     product.GetProdRelease());
    CopyHandoverText(handover.programDir, sizeof handover.programDir, product.GetProgDir());
    CopyHandoverText(handover.dataDir, sizeof handover.dataDir, product.GetDataDir());
    handover.parentWindow = ParentWindowOr(0);
    handover.sendCallbackCount = static_cast<std::uint32_t>(SendErrorCallbackCount());
    // The global fields are rebuilt on each call, so a repeated refresh does not add them twice.
    ClearPairs(handover.globalCustomFields);
    AppendFields(handover.globalCustomFields, UploadData::m_GlobalCustomDataFieldList);
}

void WriteCrashState(CrashHandover& handover, const ExceptionRecord& record,
                     std::uint64_t contextAddress, int processId, int threadId, int signalNumber,
                     int signalCode, int lastSystemError, UploadData* data) {
    handover.processId = processId;
    handover.threadId = threadId;
    handover.signalNumber = signalNumber;
    handover.signalCode = signalCode;
    handover.code = record.code;
    handover.address = reinterpret_cast<std::uintptr_t>(record.address);
    // The parameter count is capped at 15, and the loop copies only that many.
    handover.parameterCount = record.numberParameters < 15 ? record.numberParameters : 15;
    for (std::uint32_t i = 0; i < handover.parameterCount; ++i) {
        handover.parameters[i] = record.information[i];
    }
    handover.contextAddress = contextAddress;
    handover.lastSystemError = lastSystemError;
    handover.need2AddModules = UploadData::m_Need2AddModules;
    ClearPairs(handover.files);
    ClearPairs(handover.customFields);
    // Without data, files and customFields are already empty, while the flag fields keep what they
    // held before.
    if (data != nullptr) {
        handover.dataInitFlags = data->GetDataInitFlags();
        handover.memDumpInFileList = data->GetMemDump();
        handover.nonUiMode = data->IsNonUIMode();
        AppendStrings(handover.files, data->GetFileList(), data->GetFileDescriptionList());
        AppendFields(handover.customFields, data->GetCustomFieldLinkList());
    }
    // Set after every other field has been written.
    handover.crashed = 1;
}

void RemoveReporterFolder(const CrashHandover& handover) {
    platform::RemoveFolderFromHandler(handover.reporterFolder);
}

void ApplyProcessState(const CrashHandover& handover) {
    UploadData::m_ProdInfo.SetProdInfo(handover.productName, handover.subProductName,
                                       handover.productVersion, handover.productRelease,
                                       handover.programDir, handover.dataDir, handover.productId);
    SetParentWindow(handover.parentWindow);
    UploadData::m_GlobalCustomDataFieldList.clear();
    ForEachHandoverPair(handover.globalCustomFields, [](const char* value, const char* text) {
        AppendCustomStrField(UploadData::m_GlobalCustomDataFieldList, value, text);
    });
}

void FillCrashReportData(const CrashHandover& handover, UEErrorData& target,
                         ExceptionRecord& record, ExceptionPointers& pointers) {
    UEErrorData* data = &target;
    // The error type is always unhandled exception with severity 0; an empty module name is passed
    // as null.
    data->SetErrorData(ERROR_TYPE_UNHANDLED_EXCEPTION, 0, handover.lastSystemError,
                       handover.moduleName[0] != '\0' ? handover.moduleName : nullptr);
    data->SetDataInitFlags(handover.dataInitFlags);
    UploadData::m_Need2AddModules = handover.need2AddModules;
    int memDump = handover.memDumpInFileList;
    data->SetMemDump(memDump);
    int nonUi = handover.nonUiMode;
    data->SetNonUIMode(nonUi);
    ForEachHandoverPair(handover.files, [&](const char* path, const char* description) {
        data->AddFile(path, description);
    });
    ForEachHandoverPair(handover.customFields, [&](const char* value, const char* text) {
        data->AddCustomStrObject(value, text);
    });
    // record and pointers belong to the caller and must live as long as target uses them, since
    // pointers is handed over by address and points at record.
    record = ExceptionRecord{};
    record.code = handover.code;
    record.address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(handover.address));
    record.numberParameters = handover.parameterCount;
    // The i < 15 bound limits the copy to 15 entries, whatever parameterCount says.
    for (std::uint32_t i = 0; i < handover.parameterCount && i < 15; ++i) {
        record.information[i] = static_cast<std::uintptr_t>(handover.parameters[i]);
    }
    pointers.record = &record;
    // The context is left null; contextAddress from the handover is not used here.
    pointers.context = nullptr;
    data->SetExceptionPointers(&pointers);
}

}  // namespace nvse
