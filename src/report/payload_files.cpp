// The payload files of a report: the memory dump (and the module list its writer reports), the
// payload document with the sections the data-init flags ask for, and their removal.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "model/system_info_records.h"
#include "notice/notifier.h"
#include "platform/dump/minidump_writer.h"
#include "platform/files/paths.h"
#include "platform/modules/module_list.h"
#include "platform/text/text_codec.h"
#include "platform/xml/xml_dom.h"
#include "report/crashed_process.h"
#include "report/module_record.h"
#include "report/report_file_name.h"
#include "settings/file_names.h"
#include "settings/ud_prefs.h"
#include "xml/xml_builders.h"

using nvse::platform::kXmlFailed;
using nvse::platform::kXmlOk;
using nvse::platform::XmlDocument;
using nvse::platform::XmlNode;
using nvse::platform::XmlStatus;

namespace {

constexpr const char* kPayloadXmlDescription =
    "This file contains a list of parameters that will be included with your report "
    "submission.";
constexpr const char* kDumpDescriptionFormat =
    "This file contains debugging information (memory dump) that helps %s investigate this "
    "report.";

std::string DumpDescription() {
    const char* product = UploadData::m_ProdInfo.GetProdName();
    std::string text(std::strlen(kDumpDescriptionFormat) + std::strlen(product), '\0');
    const int length = std::snprintf(text.data(), text.size(), kDumpDescriptionFormat, product);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

// "%d.%d.%d.%d" of the four 16-bit words of a version, most significant first.
std::string VersionText(std::uint32_t high, std::uint32_t low) {
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(high >> 16),
                  static_cast<int>(high & 0xFFFF), static_cast<int>(low >> 16),
                  static_cast<int>(low & 0xFFFF));
    return text;
}

// "0x%08x" of a size; a size beyond 32 bits keeps all its digits.
std::string SizeText(std::uint64_t size) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08" PRIx64, size);
    return text;
}

const void* AsAddress(std::uint64_t value) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value));
}

// Fills one Module element; false after the first failing child (the box has been shown).
bool FillModule(const ModuleRecord& record, XmlNode& module, XmlDocument& document) {
    const std::string size = SizeText(record.imageSize);
    const std::string stamp = nvse::FormatIsoLocalTime(record.timeDateStamp);
    const std::string fileVersion = VersionText(record.fileVersionHigh, record.fileVersionLow);
    const std::string productVersion =
        VersionText(record.productVersionHigh, record.productVersionLow);
    return nvse::AddXmlWideTextElement("FullPath", record.fullPath, module, document) == kXmlOk &&
           nvse::AddXmlPtrElement("BaseAddress", AsAddress(record.baseAddress), module, document) ==
               kXmlOk &&
           nvse::AddXmlTextElement("Size", size.c_str(), module, document) == kXmlOk &&
           nvse::AddXmlTextElement("TimeStamp", stamp.c_str(), module, document) == kXmlOk &&
           nvse::AddXmlTextElement("FileVersion", fileVersion.c_str(), module, document) ==
               kXmlOk &&
           nvse::AddXmlTextElement("ProductVersion", productVersion.c_str(), module, document) ==
               kXmlOk;
}

// The dump writer's module callback: one record per module, handed to the object's list.
void RecordDumpedModule(void* parameter, const nvse::platform::LoadedModule& module) {
    ModuleRecord record;
    record.fullPath = nvse::platform::Utf8ToUtf16(module.path);
    record.baseAddress = module.base;
    record.imageSize = module.size;
    record.checksum = nvse::platform::ModuleChecksum(module);
    record.timeDateStamp = module.fileTime;
    record.fileVersionHigh = nvse::platform::VersionHighWord(module);
    record.fileVersionLow = nvse::platform::VersionLowWord(module);
    record.productVersionHigh = record.fileVersionHigh;
    record.productVersionLow = record.fileVersionLow;
    UploadData::MiniDumpCallback(parameter, record);
}

// The exception of a report about one: code, instruction, information words and the faulting
// thread's context, for the calling thread.
nvse::platform::DumpException DumpExceptionFrom(const ExceptionPointers& pointers) {
    const ExceptionRecord& record = *pointers.record;
    nvse::platform::DumpException exception;
    exception.code = record.code;
    exception.address =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record.address));
    const std::uint32_t capacity = sizeof exception.parameters / sizeof exception.parameters[0];
    exception.parameterCount =
        record.numberParameters < capacity ? record.numberParameters : capacity;
    for (std::uint32_t i = 0; i < exception.parameterCount; ++i) {
        exception.parameters[i] = record.information[i];
    }
    exception.context = pointers.context;
    return exception;
}

// What the dump lacks goes to the exchange log of the send that is running (no box: the
// report still goes ahead with what the dump holds).
void LogWhatTheDumpLacks(const nvse::platform::DumpResult& result) {
    nvse::MessageLogSink* sink = nvse::CurrentMessageLogSink();
    if (sink == nullptr || (result.written && result.missing.empty())) {
        return;
    }
    const std::string why = result.missing.empty() ? "no reason given" : result.missing;
    sink->LogMessage(result.written ? "The memory dump is not complete:\n" + why
                                    : "The memory dump could not be written:\n" + why);
}

// The crashed process's dump, written from outside (this process is its crash reporter): the
// faulting thread's registers come from its signal frame in the crashed process.
nvse::platform::DumpResult WriteCrashedProcessDump(const std::string& path,
                                                   const nvse::platform::DumpOptions& options,
                                                   const nvse::CrashedProcess& crashed) {
    nvse::platform::ProcessDumpOptions process;
    process.pid = crashed.processId;
    process.crashingThread = crashed.threadId;
    if (options.exception != nullptr) {
        process.exception = *options.exception;
        process.exception.context = nullptr;
    }
    process.exception.signalNumber = crashed.signalNumber;
    process.exception.signalCode = crashed.signalCode;
    process.contextAddress = crashed.contextAddress;
    process.type = options.type;
    process.includeEnvironment = options.includeEnvironment;
    process.timeoutMilliseconds = options.timeoutMilliseconds;
    process.moduleCallback = options.moduleCallback;
    process.callbackParameter = options.callbackParameter;
    return nvse::platform::WriteMinidumpOfProcess(path, process);
}

void RemoveIfPresent(const std::string& path) {
    if (!path.empty() && nvse::platform::PathExists(path)) {
        nvse::platform::RemoveFile(path);
    }
}

}  // namespace

// The dump is written when the object is valid and asks for it, or when the module list is
// wanted (the writer reports the modules); then the payload document. The dump goes into the
// file list only when asked for and wanted in it; a dump made only for the module list is
// deleted at once.
int UploadData::BuildPayloadFiles() {
    const bool valid = IsValid() != 0;
    const bool dumpWanted = (valid && (m_dataInitFlags & UD_FLAG_MEMORY_DUMP) != 0) ||
                            (m_dataInitFlags & UD_FLAG_MODULE_LIST) != 0;
    if (dumpWanted) {
        BuildMDPFile();
    } else if (!valid) {
        return 0;
    }
    if (BuildPayloadXMLFile() != kXmlOk) {
        return 0;
    }
    if (!dumpWanted || m_mdpFileName.empty()) {
        return 1;
    }
    if ((m_dataInitFlags & UD_FLAG_MEMORY_DUMP) != 0) {
        if (m_memDumpInFileList != 0) {
            nvse::AddWorkingFile(*this, m_mdpFileName, DumpDescription());
        }
        return 1;
    }
    nvse::platform::RemoveFile(m_mdpFileName);
    return 1;
}

// Writes MemDump.dmp (0600, never through a link) with the dump type of the MinidumpType
// setting, the exception when the report is about one, and the module callback when the module
// list is asked for. The list is made afresh by every dump, so a second send does not list the
// modules twice. The writer's result is not looked at beyond logging what the dump lacks.
int UploadData::BuildMDPFile() {
    if (!nvse::MakeReportFileName(m_mdpFileName, nvse::FNK_MEMORY_DUMP)) {
        return 1;
    }
    const nvse::UDPrefs prefs;
    nvse::platform::DumpOptions options;
    options.type = prefs.GetMinidumpFlags();
    nvse::platform::DumpException exception;
    if (m_exceptionPointers != nullptr && m_exceptionPointers->record != nullptr) {
        exception = DumpExceptionFrom(*m_exceptionPointers);
        options.exception = &exception;
    }
    if ((m_dataInitFlags & UD_FLAG_MODULE_LIST) != 0) {
        m_moduleList.reset();
        options.moduleCallback = &RecordDumpedModule;
        options.callbackParameter = this;
    }
    if (const nvse::CrashedProcess* crashed = nvse::CurrentCrashedProcess()) {
        LogWhatTheDumpLacks(WriteCrashedProcessDump(m_mdpFileName, options, *crashed));
        return 1;
    }
    LogWhatTheDumpLacks(nvse::platform::WriteMinidump(m_mdpFileName, options));
    return 1;
}

// The common part of the payload document: OSInfo, EnvironmentInfo and ProcessorInfo for the
// records present, Modules when the module list is asked for, then the save. The status is that
// of the last section handled, so a missing earlier section is forgiven when a later one is
// appended; a failure releases the document and the root and returns its status.
std::int32_t UploadData::BuildPayloadXMLFile() {
    if (!IsValid()) {
        return kXmlOk;
    }
    if (m_workingFlags != 0) {
        const XmlStatus status = AddPayloadSections();
        if (status != kXmlOk) {
            m_payloadRoot.reset();
            m_payloadDocument.reset();
            return status;
        }
    }
    return SaveReportXML();
}

std::int32_t UploadData::AddPayloadSections() {
    XmlStatus status = nvse::CreatePayloadRoot(m_payloadDocument, m_payloadRoot);
    if (status != kXmlOk) {
        return status;
    }
    XmlDocument& document = *m_payloadDocument;
    // Appends one record's element; a record that could not make its element leaves status 1.
    const auto addSection = [&](XmlNode section) -> bool {
        if (!section) {
            status = 1;
            return true;
        }
        if ((status = nvse::AppendXmlChild(*m_payloadRoot, section)) != kXmlOk) {
            nvse::ShowComError();
            return false;
        }
        return true;
    };
    status = kXmlOk;
    if ((GetOsInfo() != nullptr && !addSection(GetOsInfo()->AddInfo2Xml(document))) ||
        (GetEnvInfo() != nullptr && !addSection(GetEnvInfo()->AddInfo2Xml(document))) ||
        (GetProcessorInfo() != nullptr && !addSection(GetProcessorInfo()->AddInfo2Xml(document)))) {
        return status;
    }
    if ((m_dataInitFlags & UD_FLAG_MODULE_LIST) == 0) {
        return status;
    }
    XmlNode modules = AddModulesData2XML();
    if (!modules) {
        return 1;
    }
    if ((status = nvse::AppendXmlChild(*m_payloadRoot, modules)) != kXmlOk) {
        nvse::ShowComError();
    }
    return status;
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
            nvse::AddWorkingFile(*this, m_payloadXmlFileName, kPayloadXmlDescription);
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
// Base addresses are written whole, as every address is.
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
