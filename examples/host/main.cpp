// A small host program: it names its product, adds custom fields, registers a send callback and
// sends one data report without any dialog. With --crash it installs the crash hook instead and
// crashes: the crash becomes a report of its own, and the program ends with SIGSEGV.
#include <NVSendError20/NVSendError20.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void OnSend(UploadData* data, int goingAhead) {
    std::printf("host: send callback: report %s (report XML %s)\n",
                goingAhead ? "goes ahead" : "will not be sent",
                data != nullptr && data->GetReportXmlString() != nullptr ? "built" : "not built");
}

// The posted text carries the sign-on password; never print it.
std::string WithoutPassword(std::string text) {
    const std::string open = "<UserPass>";
    const std::string close = "</UserPass>";
    const std::size_t begin = text.find(open);
    const std::size_t end = text.find(close);
    if (begin != std::string::npos && end != std::string::npos && end > begin) {
        text.replace(begin + open.size(), end - begin - open.size(), "********");
    }
    return text;
}

// The crash hook's callback: the host may add files or refuse the report (0).
int OnCrash(ErrorData* data) {
    auto* crash = static_cast<UEErrorData*>(data);
    std::printf("host: crash callback: %s at %p, a report follows\n", crash->GetExceptionDesc(),
                crash->GetExceptionAddress());
    std::fflush(stdout);
    data->AddFile("/etc/os-release", "Operating system release");
    return 1;
}

volatile int* g_document = nullptr;

__attribute__((noinline)) void SaveDocument() {
    *g_document = 42;  // the document was never opened
}

}  // namespace

int main(int argc, char** argv) {
    const bool crash = argc > 1 && std::strcmp(argv[1], "--crash") == 0;
    UDSetProdInfo("Norvik Demo", "Reporting", "20.1", "3", nullptr, nullptr, 42);
    AddCustomStrObject("demo run", "Scenario");
    AddCustomNumObject(CUSTOM_OBJECT_TYPE_DWORD, 1234, "Documents open");
    AddCustomNumObject(CUSTOM_OBJECT_TYPE_HEX, 0x1f, "Feature mask");
    InstallSendErrorCallback(&OnSend);
    if (crash) {
        InstallUEHandler(&OnCrash);
        std::printf("host: crashing on purpose\n");
        std::fflush(stdout);
        SaveDocument();
        return 0;
    }

    // A new report asks for everything: system information, a memory dump and the module
    // list go into its payload, which the server may ask for after the report.
    UploadData report;
    UDSetErrorMsg(&report, "The demo could not save its document.");
    UDSetErrorCode(&report, 0x80004005u);
    UDSetNonUIMode(&report, 1);
    UDAddFile(&report, "/etc/os-release", "Operating system release");

    const int sent = UDSendDataReport(&report, 0, 0);
    std::printf("host: UDSendDataReport returned %d\n", sent);
    if (const char* xml = report.GetReportXmlString()) {
        std::printf("host: the report text that was built for posting:\n%s\n",
                    WithoutPassword(xml).c_str());
    }
    UninstallSendErrorCallback(&OnSend);
    return 0;
}
