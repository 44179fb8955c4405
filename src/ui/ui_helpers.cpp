// The exported UI helper classes: what every dialog helper shares, whatever shows the dialog.
#include <cstdio>

#include "NVSendError20/NVSendError20.h"
#include "settings/ud_prefs.h"

// --- UploadDataUIHelper ---------------------------------------------------------------------

UploadDataUIHelper::UploadDataUIHelper(const void* resourceInstance, UploadData* data)
    : m_data(data), m_resourceInstance(resourceInstance) {}

// Copies are member-wise, so m_data is copied as a pointer and the copy refers to the same
// UploadData. ShowOnConsole relies on this assignment to move a helper's state into a console
// helper.
UploadDataUIHelper::UploadDataUIHelper(const UploadDataUIHelper& other) = default;
UploadDataUIHelper& UploadDataUIHelper::operator=(const UploadDataUIHelper& other) = default;
UploadDataUIHelper::~UploadDataUIHelper() = default;

void UploadDataUIHelper::SetDialogTitle(const char* title) {
    // A null or empty title leaves the current title unchanged.
    if (title == nullptr || *title == '\0') {
        return;
    }
    m_title = title;
}

const void* UploadDataUIHelper::GetHInstance() const {
    return m_resourceInstance;
}

void UploadDataUIHelper::SetData(UploadData* data) {
    // A null data pointer is ignored, which keeps the previous data and title.
    if (data == nullptr) {
        return;
    }
    m_data = data;
    // This overwrites any title set earlier with the product name, so SetDialogTitle has to come
    // after SetData for its title to stay.
    m_title = data->GetProdInfo().GetProdName();
}

UploadData* UploadDataUIHelper::GetData() const {
    return m_data;
}
const std::string& UploadDataUIHelper::GetDialogTitle() const {
    return m_title;
}

// --- UploadDataMsgUIHelper ------------------------------------------------------------------

UploadDataMsgUIHelper::UploadDataMsgUIHelper(const void* resourceInstance, UploadData* data)
    : UploadDataUIHelper(resourceInstance, data),
      m_dialogType(REPORT_TYPE_DATA),
      m_hasSolution(0) {}

UploadDataMsgUIHelper::UploadDataMsgUIHelper(const UploadDataMsgUIHelper& other) = default;
UploadDataMsgUIHelper& UploadDataMsgUIHelper::operator=(const UploadDataMsgUIHelper& other) =
    default;
UploadDataMsgUIHelper::~UploadDataMsgUIHelper() = default;

void UploadDataMsgUIHelper::SetData(UploadData* data) {
    const nvse::UDPrefs prefs;
    if (data == nullptr) {
        return;
    }
    UploadDataUIHelper::SetData(data);
    // For reports that are not errors, only the base data and title change; the code text, dialog
    // type and solution flag keep their earlier values.
    if (data->GetReportType() != REPORT_TYPE_ERROR) {
        return;
    }
    // Bit 0 of the preference turns the code text on. Example: code 1234567 gives "00012 34567",
    // because 1234567 / 100000 is 12 with remainder 34567.
    if ((prefs.GetShowErrorCodeRepID() & 1) != 0) {
        const std::uint32_t code = data->GetErrorCode();
        char text[32];
        std::snprintf(text, sizeof text, "%05u %05u", code / 100000u, code % 100000u);
        m_codeText = text;
    }
    // An unhandled exception and a fatal programmer's error are shown as fatal errors.
    const auto* error = dynamic_cast<const ErrorData*>(data);
    // An error report that is not an ErrorData still shows as a plain error, and m_hasSolution
    // keeps its earlier value.
    if (error == nullptr) {
        m_dialogType = REPORT_TYPE_ERROR;
        return;
    }
    m_hasSolution = error->GetHasSolution();
    const ERROR_TYPE type = error->GetErrorType();
    // Every other error type is shown as an ordinary error.
    m_dialogType =
        type == ERROR_TYPE_UNHANDLED_EXCEPTION || type == ERROR_TYPE_PROGRAMMERS_FATAL_ERROR
            ? REPORT_TYPE_FATAL_ERROR
            : REPORT_TYPE_ERROR;
}

// This overrides the type that SetData derived, and a later SetData on an error report replaces it
// again.
void UploadDataMsgUIHelper::SetDialogType(REPORT_TYPE type) {
    m_dialogType = type;
}

int UploadDataMsgUIHelper::SetAdditionalMsgText(const std::string& text) {
    return AddFieldAndRebuild(text, "Additional Text");
}

int UploadDataMsgUIHelper::SetEmailText(const std::string& text) {
    return AddFieldAndRebuild(text, "Email");
}

int UploadDataMsgUIHelper::AddFieldAndRebuild(const std::string& text, const char* label) {
    // Empty text or missing data adds nothing and returns 0.
    if (text.empty() || m_data == nullptr) {
        return 0;
    }
    if (m_data->AddCustomStrObject(text.c_str(), label) == 0) {
        return 0;
    }
    // Returns 1 only when the field was added and the rebuild returned zero or less; a positive
    // build result gives 0.
    return m_data->BuildRepotXMLFile(0) <= 0 ? 1 : 0;
}

void UploadDataMsgUIHelper::SetHasSolution(int hasSolution) {
    m_hasSolution = hasSolution;
}
REPORT_TYPE UploadDataMsgUIHelper::GetDialogType() const {
    return m_dialogType;
}
const std::string& UploadDataMsgUIHelper::GetCodeText() const {
    return m_codeText;
}
int UploadDataMsgUIHelper::GetHasSolution() const {
    return m_hasSolution;
}

// --- UploadDataResponseUIHelper -------------------------------------------------------------

UploadDataResponseUIHelper::UploadDataResponseUIHelper(const void* resourceInstance,
                                                       UploadData* data)
    : UploadDataUIHelper(resourceInstance, data), m_reportType(REPORT_TYPE_UNKNOWN) {}

UploadDataResponseUIHelper::UploadDataResponseUIHelper(const UploadDataResponseUIHelper& other) =
    default;
UploadDataResponseUIHelper& UploadDataResponseUIHelper::operator=(
    const UploadDataResponseUIHelper& other) = default;
UploadDataResponseUIHelper::~UploadDataResponseUIHelper() = default;

void UploadDataResponseUIHelper::SetReportType(REPORT_TYPE type) {
    m_reportType = type;
}
const std::string& UploadDataResponseUIHelper::GetMessageText() const {
    return m_messageText;
}
REPORT_TYPE UploadDataResponseUIHelper::GetReportType() const {
    return m_reportType;
}

// --- UploadDataProgressUIHelper, UploadDataDetailsUIHelper ----------------------------------

UploadDataProgressUIHelper::UploadDataProgressUIHelper(const void* resourceInstance,
                                                       UploadData* data)
    : UploadDataUIHelper(resourceInstance, data) {}
UploadDataProgressUIHelper::UploadDataProgressUIHelper(const UploadDataProgressUIHelper& other) =
    default;
UploadDataProgressUIHelper& UploadDataProgressUIHelper::operator=(
    const UploadDataProgressUIHelper& other) = default;
UploadDataProgressUIHelper::~UploadDataProgressUIHelper() = default;

UploadDataDetailsUIHelper::UploadDataDetailsUIHelper(const void* resourceInstance, UploadData* data)
    : UploadDataUIHelper(resourceInstance, data) {}
UploadDataDetailsUIHelper::UploadDataDetailsUIHelper(const UploadDataDetailsUIHelper& other) =
    default;
UploadDataDetailsUIHelper& UploadDataDetailsUIHelper::operator=(
    const UploadDataDetailsUIHelper& other) = default;
UploadDataDetailsUIHelper::~UploadDataDetailsUIHelper() = default;

// --- UiObjectsPool --------------------------------------------------------------------------

UiObjectsPool::UiObjectsPool()
    : m_pUIHelper(nullptr),
      m_pMsgUIHelper(nullptr),
      m_pDetailsUIHelper(nullptr),
      m_pResponseUIHelper(nullptr),
      m_pProgressUIHelper(nullptr) {}
// The pool starts with all five helper members null. Destruction and copying are defaulted, so
// each member is handled by its own type.
UiObjectsPool::~UiObjectsPool() = default;
UiObjectsPool::UiObjectsPool(const UiObjectsPool& other) = default;
UiObjectsPool& UiObjectsPool::operator=(const UiObjectsPool& other) = default;
