// The report document: built in memory, kept as text (with its document type) for posting,
// and saved without its sign-on element as the report header file.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "model/custom_field_list.h"
#include "notice/notifier.h"
#include "platform/text/text_codec.h"
#include "platform/xml/xml_dom.h"
#include "report/report_file_name.h"
#include "report/signon_header.h"
#include "settings/file_names.h"
#include "settings/ud_prefs.h"
#include "xml/xml_builders.h"

using nvse::platform::kXmlFailed;
using nvse::platform::kXmlOk;
using nvse::platform::XmlDocument;
using nvse::platform::XmlNode;
using nvse::platform::XmlStatus;

namespace {

constexpr const char* kDocTypeFormat =
    "<!DOCTYPE RPN PUBLIC '-//ORVANE//DTD NVN Platform NVNSF 1.0//EN' '%s'>";

// Appends child to parent; a failure shows the box.
XmlStatus AppendOrComplain(XmlNode& parent, XmlNode& child) {
    const XmlStatus status = nvse::AppendXmlChild(parent, child);
    if (status != kXmlOk && status != 1) {
        nvse::ShowComError();
    }
    return status == 1 ? kXmlOk : status;
}

// Adds one CustomField (Name, Value) to data; false after a failure (the box has been shown).
bool AddCustomField(const CustomObject& field, XmlNode& data, XmlDocument& document) {
    XmlNode element = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "CustomField");
    if (!element) {
        nvse::ShowComError();
        return false;
    }
    const char* value = field.GetStrData() != nullptr ? field.GetStrData() : "";
    if (nvse::AddXmlTextElement("Name", field.GetDescr(), element, document) != kXmlOk ||
        nvse::AddXmlTextElement("Value", value, element, document) != kXmlOk) {
        return false;
    }
    return AppendOrComplain(data, element) == kXmlOk;
}

// The report information of this build: an error message makes it an error report with the
// error code value; otherwise the object's own type and code count.
void FillReportInfo(UploadData& data, ReportInfo& info) {
    const std::int64_t time = data.GetErrorTime();
    if (data.GetErrorMsg().empty()) {
        info.SetInfo(data.GetReportType(), 0, data.GetErrorCode(), time, nullptr, nullptr);
        return;
    }
    info.SetInfo(REPORT_TYPE_ERROR, 0, data.GetErrorCodeVal(), time, nullptr, nullptr);
}

// Shows the box for a failing step and passes its status on.
XmlStatus Complain(XmlStatus status) {
    if (status != kXmlOk) {
        nvse::ShowComError();
    }
    return status;
}

}  // namespace

// The step-by-step build. Every failing DOM step shows the box and ends the build with its
// status; the transient records and every document reference are gone when it returns.
std::int32_t UploadData::BuildRepotXMLFile(int /*unused*/) {
    if (m_reportInfo == nullptr) {
        m_reportInfo.reset(new (std::nothrow) ReportInfo());
    }
    if (m_signonHeader == nullptr) {
        m_signonHeader.reset(new (std::nothrow) SignonHeader());
    }
    XmlNode signon;  // kept so that it can be taken out again before the file is saved
    XmlNode messages;
    XmlNode request;

    // The document and its root RPN with the sign-on element.
    const auto startDocument = [&]() -> XmlStatus {
        XmlStatus status = CreateXMLFile(m_reportDocument);
        if (status != kXmlOk || m_reportDocument == nullptr) {
            return status != kXmlOk ? status : kXmlFailed;
        }
        m_reportRoot = std::make_unique<XmlNode>();
        if ((status = Complain(CreateRootNode(*m_reportDocument, *m_reportRoot, "RPN"))) !=
            kXmlOk) {
            return status;
        }
        signon = m_signonHeader->AddInfo2Xml(*m_reportDocument);
        XmlNode signonToAppend = signon;
        return AppendOrComplain(*m_reportRoot, signonToAppend);
    };

    // NVNSFMsgsRq and CustomerReportAddRq with their attributes, not yet attached.
    const auto makeRequest = [&]() -> XmlStatus {
        XmlDocument& document = *m_reportDocument;
        XmlStatus status = kXmlOk;
        if ((status = Complain(CreateRootNode(document, messages, "NVNSFMsgsRq"))) != kXmlOk ||
            (status = Complain(messages.SetAttribute(u"version", std::int32_t{1}))) != kXmlOk) {
            return status;
        }
        const std::u16string transactionId = nvse::platform::Utf8ToUtf16(nvse::MakeTransactionId());
        if ((status = Complain(CreateRootNode(document, request, "CustomerReportAddRq"))) !=
            kXmlOk) {
            return status;
        }
        return Complain(request.SetAttribute(u"trnUID", transactionId));
    };

    // ReportInfo, ProductInfo and CustomData into the request, each when it could be made.
    const auto fillRequest = [&]() -> XmlStatus {
        XmlDocument& document = *m_reportDocument;
        FillReportInfo(*this, *m_reportInfo);
        XmlNode reportInfo = m_reportInfo->AddInfo2Xml(document);
        XmlStatus status = AppendOrComplain(request, reportInfo);
        if (status != kXmlOk) {
            return status;
        }
        XmlNode productInfo = m_ProdInfo.AddInfo2Xml(document);
        if ((status = AppendOrComplain(request, productInfo)) != kXmlOk) {
            return status;
        }
        XmlNode customData = AddCustomFieldsData2XML();
        return AppendOrComplain(request, customData);
    };

    // Request into NVNSFMsgsRq, that into RPN, RPN into the document; then the parse check.
    const auto attach = [&]() -> XmlStatus {
        XmlStatus status = kXmlOk;
        if ((status = AppendOrComplain(messages, request)) != kXmlOk ||
            (status = AppendOrComplain(*m_reportRoot, messages)) != kXmlOk ||
            (status = Complain(m_reportDocument->AppendChild(*m_reportRoot))) != kXmlOk) {
            return status;
        }
        std::int32_t parseError = 0;
        if ((status = Complain(m_reportDocument->ParseErrorCode(&parseError))) != kXmlOk) {
            return status;
        }
        return parseError == 0 ? kXmlOk : kXmlFailed;
    };

    // Keeps the text to post, then saves the form without sign-on as the report header file.
    const auto keepAndSave = [&]() -> XmlStatus {
        std::u16string text;
        XmlStatus status = Complain(m_reportDocument->WholeText(&text));
        if (status != kXmlOk) {
            return status;
        }
        SetReportXmlString(text);
        if (signon && (status = Complain(m_reportRoot->RemoveChild(signon))) != kXmlOk) {
            return status;
        }
        if (!nvse::MakeReportFileName(m_reportXmlFileName, nvse::FNK_REPORT_XML)) {
            return kXmlFailed;
        }
        if ((status = Complain(nvse::SaveXmlDocument(m_reportDocument, m_reportXmlFileName))) !=
            kXmlOk) {
            return status;
        }
        nvse::AddWorkingFile(*this, m_reportXmlFileName, "");
        return kXmlOk;
    };

    XmlStatus status = 1;
    if (m_reportInfo != nullptr && m_signonHeader != nullptr) {
        status = startDocument();
        status = status == kXmlOk ? makeRequest() : status;
        status = status == kXmlOk ? fillRequest() : status;
        status = status == kXmlOk ? attach() : status;
        status = status == kXmlOk ? keepAndSave() : status;
    }
    signon = XmlNode();
    messages = XmlNode();
    request = XmlNode();
    m_reportRoot.reset();
    m_reportDocument.reset();
    m_reportInfo.reset();
    m_signonHeader.reset();
    return status;
}

// Creates the document with its declaration when none is held (see CreateXmlDocument).
std::int32_t UploadData::CreateXMLFile(std::unique_ptr<XmlDocument>& document) {
    return nvse::CreateXmlDocument(document);
}

// Makes the unattached element when node is still null; the DOM's status when it cannot.
std::int32_t UploadData::CreateRootNode(XmlDocument& document, XmlNode& node, const char* name) {
    return nvse::CreateRootElement(document, node, name);
}

// CustomData with one CustomField per field: the object's own fields first, then the
// process-wide ones; null when there is no field at all. Neither list is changed, so a rebuilt
// report (after the user typed an e-mail address, say) carries every process-wide field once,
// after all of the object's own fields.
XmlNode UploadData::AddCustomFieldsData2XML() {
    std::vector<const CustomObject*> fields;
    if (m_customFields != nullptr) {
        for (const CustomObject& field : *m_customFields) {
            fields.push_back(&field);
        }
    }
    for (const CustomObject& field : m_GlobalCustomDataFieldList) {
        fields.push_back(&field);
    }
    if (fields.empty() || m_reportDocument == nullptr) {
        return XmlNode();
    }
    XmlDocument& document = *m_reportDocument;
    XmlNode data = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "CustomData");
    if (!data) {
        nvse::ShowComError();
        return data;
    }
    for (const CustomObject* field : fields) {
        if (!AddCustomField(*field, data, document)) {
            break;
        }
    }
    return data;
}

// Keeps the document text, with its document type, as the zero-terminated text to post.
void UploadData::SetReportXmlString(const std::u16string& xml) {
    std::string text = nvse::platform::Utf16ToUtf8(xml);
    AddDocType(text);
    auto kept = std::make_unique<char[]>(text.size() + 2);
    std::memcpy(kept.get(), text.data(), text.size());
    m_reportXmlString = std::move(kept);
}

// Puts the document type right after the XML declaration. A text without a declaration gets
// it in front, so that it never lands inside an element.
int UploadData::AddDocType(std::string& xml) {
    const std::size_t firstClose = xml.find('>');
    if (firstClose == std::string::npos) {
        return 0;
    }
    const nvse::UDPrefs prefs;
    const char* url = prefs.GetDtdUrl();
    std::string docType(std::strlen(kDocTypeFormat) + std::strlen(url) + 1, '\0');
    const int length = std::snprintf(docType.data(), docType.size(), kDocTypeFormat, url);
    docType.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    const bool hasDeclaration = xml.compare(0, 5, "<?xml") == 0;
    xml.insert(hasDeclaration ? firstClose + 1 : 0, docType);
    return 1;
}
