// The payload files of a report (payload document, memory dump, module list) and their
// removal. The payload builder itself is not part of this build yet: where a report needs it,
// the user is told so and the step fails; a report that needs no payload goes through as it
// always does.
#include <cstdio>

#include "NVSendError20/NVSendError20.h"
#include "platform/paths.h"
#include "platform/xml_dom.h"
#include "report/module_record.h"
#include "report/report_file_name.h"
#include "report/xml_builders.h"
#include "settings/file_names.h"
#include "ui/notifier.h"

using nvse::platform::kXmlFailed;
using nvse::platform::kXmlOk;
using nvse::platform::XmlDocument;
using nvse::platform::XmlNode;
using nvse::platform::XmlStatus;

namespace {

constexpr const char* kPayloadBuilderMissing =
    "The payload builder (system information, memory dump, module list) is not available in "
    "this build.";
constexpr const char* kPayloadXmlDescription =
    "This file contains a list of parameters that will be included with your report "
    "submission.";

void TellPayloadBuilderMissing() {
    nvse::CurrentNotifier().ShowMessage(kPayloadBuilderMissing, nvse::MessageIcon::kError);
}

// "%d.%d.%d.%d" of the four 16-bit words of a version, most significant first.
std::string VersionText(std::uint32_t high, std::uint32_t low) {
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(high >> 16),
                  static_cast<int>(high & 0xFFFF), static_cast<int>(low >> 16),
                  static_cast<int>(low & 0xFFFF));
    return text;
}

// Fills one Module element; false after the first failing child (the box has been shown).
bool FillModule(const ModuleRecord& record, XmlNode& module, XmlDocument& document) {
    const auto base = static_cast<std::uint32_t>(record.baseAddress & 0xFFFFFFFFu);
    const std::string stamp = nvse::FormatIsoLocalTime(record.timeDateStamp);
    const std::string fileVersion = VersionText(record.fileVersionHigh, record.fileVersionLow);
    const std::string productVersion =
        VersionText(record.productVersionHigh, record.productVersionLow);
    return nvse::AddXmlWideTextElement("FullPath", record.fullPath, module, document) == kXmlOk &&
           nvse::AddXmlHexElement("BaseAddress", base, 0, module, document) == kXmlOk &&
           nvse::AddXmlHexElement("Size", record.imageSize, 0, module, document) == kXmlOk &&
           nvse::AddXmlTextElement("TimeStamp", stamp.c_str(), module, document) == kXmlOk &&
           nvse::AddXmlTextElement("FileVersion", fileVersion.c_str(), module, document) ==
               kXmlOk &&
           nvse::AddXmlTextElement("ProductVersion", productVersion.c_str(), module, document) ==
               kXmlOk;
}

void RemoveIfPresent(const std::string& path) {
    if (!path.empty() && nvse::platform::PathExists(path)) {
        nvse::platform::RemoveFile(path);
    }
}

}  // namespace

// Succeeds when the report needs neither a dump nor a payload section.
int UploadData::BuildPayloadFiles() {
    const bool valid = IsValid() != 0;
    const bool dumpWanted = (valid && (m_dataInitFlags & UD_FLAG_MEMORY_DUMP) != 0) ||
                            (m_dataInitFlags & UD_FLAG_MODULE_LIST) != 0;
    if (dumpWanted) {
        TellPayloadBuilderMissing();
        return 0;
    }
    if (!valid) {
        return 0;
    }
    return BuildPayloadXMLFile() == kXmlOk ? 1 : 0;
}

// With no section asked for, only a document that a derived class has begun is saved.
std::int32_t UploadData::BuildPayloadXMLFile() {
    if (!IsValid()) {
        return kXmlOk;
    }
    if (m_workingFlags == 0) {
        return SaveReportXML();
    }
    TellPayloadBuilderMissing();
    return kXmlFailed;
}

// Writes nothing: there is no dump writer in this build. The result is 1 as for every dump.
int UploadData::BuildMDPFile() {
    TellPayloadBuilderMissing();
    return 1;
}

// Attaches the root, saves the payload document as Report.xml and lists it. The document and
// the root are released in every case.
std::int32_t UploadData::SaveReportXML() {
    XmlStatus status = kXmlOk;
    if (m_payloadDocument != nullptr && m_payloadRoot != nullptr) {
        status = m_payloadDocument->AppendChild(*m_payloadRoot);
        if (status != kXmlOk) {
            nvse::ShowComError();
        } else if (!nvse::MakeReportFileName(m_payloadXmlFileName, nvse::FNK_PAYLOAD_XML)) {
            status = kXmlFailed;
        } else if ((status = nvse::SaveXmlDocument(m_payloadDocument, m_payloadXmlFileName)) !=
                   kXmlOk) {
            nvse::ShowComError();
        } else {
            AddFile(m_payloadXmlFileName, kPayloadXmlDescription);
        }
    }
    m_payloadRoot.reset();
    m_payloadDocument.reset();
    return status;
}

std::int32_t UploadData::AfterWriteReportXMLData() {
    if (m_payloadDocument == nullptr || m_payloadRoot == nullptr) {
        return kXmlOk;
    }
    return SaveReportXML();
}

// "Modules" with one "Module" per recorded module, in list order; null when none was recorded.
XmlNode UploadData::AddModulesData2XML() {
    const std::list<ModuleRecord>& modules = GetModuleList();
    if (modules.empty() || m_payloadDocument == nullptr) {
        return XmlNode();
    }
    XmlDocument& document = *m_payloadDocument;
    XmlNode list = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "Modules");
    if (!list) {
        nvse::ShowComError();
        return list;
    }
    for (const ModuleRecord& record : modules) {
        XmlNode module = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "Module");
        if (!module) {
            nvse::ShowComError();
            break;
        }
        if (!FillModule(record, module, document)) {
            break;
        }
        if (nvse::AppendXmlChild(list, module) != kXmlOk) {
            nvse::ShowComError();
            break;
        }
    }
    return list;
}

int UploadData::AddSymbolFilesToList() {
    return 1;
}

// Deletes the payload document, the dump and the report header file; the host's own files and
// the archive are left alone.
int UploadData::RemoveFiles() {
    RemoveIfPresent(m_payloadXmlFileName);
    RemoveIfPresent(m_mdpFileName);
    RemoveIfPresent(m_reportXmlFileName);
    return 1;
}
