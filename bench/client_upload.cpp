// Posts one payload archive through one of the library's network clients, the way the send flow
// posts a payload (SendFile after SetReportId), and prints how long it took and how much the
// process's peak memory grew meanwhile. For bench/upload_throughput.sh.
//
//   client_upload <wininet|weblink> <collection url> <report id> <archive> [progress-dialog]
//
// With progress-dialog, the send's progress dialog is open during the upload, as in a send
// with a user (it needs the dialogs program: set QT_QPA_PLATFORM and NVSE_DIALOGS_PROGRAM).
//
// Output: one line "bytes=<n> seconds=<s> mbps=<MB/s> hwm_before_kb=<k> hwm_after_kb=<k>";
// exit status 0 when the server took the payload. Set XDG_RUNTIME_DIR and XDG_STATE_HOME to a
// scratch folder: the answer file and the exchange log go there.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "transport/internet_client.h"
#include "transport/upload_data_handler.h"
#include "transport/web_link_client.h"
#include "transport/win_inet_client.h"
#include "ui/dialog_session.h"

namespace {

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

std::unique_ptr<nvse::InternetClient> MakeClient(const std::string& kind,
                                                 nvse::UploadDataHandler* handler) {
    if (kind == "wininet") {
        return std::make_unique<nvse::WinInetClient>(handler);
    }
    if (kind == "weblink") {
        return std::make_unique<nvse::WebLinkClient>(handler);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const bool withDialog = argc == 6 && std::string(argv[5]) == "progress-dialog";
    if (argc != 5 && !withDialog) {
        std::fprintf(stderr,
                     "usage: %s <wininet|weblink> <url> <report id> <archive> [progress-dialog]\n",
                     argv[0]);
        return 2;
    }
    const std::string url = argv[2];
    const std::string archive = argv[4];
    const auto size = std::filesystem::file_size(archive);
    nvse::UploadDataHandler handler;
    const auto client = MakeClient(argv[1], &handler);
    if (!client || client->Open(url.c_str()) == 0 || client->PrepareSession() == 0 ||
        client->SetReportId(std::stoi(argv[3])) == 0) {
        std::fprintf(stderr, "cannot set up the %s client for %s\n", argv[1], url.c_str());
        return 2;
    }
    const std::string header =
        "User-Agent: client_upload/1/1\r\nContent-type: application/x-orvane-data-report\r\n"
        "Content-length:" +
        std::to_string(size) + "\r\n";

    UploadDataProgressUIHelper* progress = handler.GetUiObjectsPool().m_pProgressUIHelper;
    if (withDialog && !nvse::DialogSession::Available()) {
        std::fprintf(stderr, "no progress dialog: set QT_QPA_PLATFORM and NVSE_DIALOGS_PROGRAM\n");
        return 2;
    }
    if (withDialog) {
        progress->SetProgressRange(static_cast<std::uint64_t>(size));
        progress->DisplayDialog(0);
    }

    const long before = PeakResidentKb();
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    try {
        sent = client->SendFile(header, archive, size);
    } catch (const nvse::InternetException& error) {
        std::fprintf(stderr, "upload failed: %s\n", error.what());
        return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const long after = PeakResidentKb();
    client->Close();
    progress->KillDialog();
    if (sent == 0) {
        std::fprintf(stderr, "upload failed (see the exchange log)\n");
        return 1;
    }
    std::printf("bytes=%ju seconds=%.4f mbps=%.1f hwm_before_kb=%ld hwm_after_kb=%ld\n",
                static_cast<std::uintmax_t>(size), elapsed.count(),
                static_cast<double>(size) / elapsed.count() / 1e6, before, after);
    return 0;
}
