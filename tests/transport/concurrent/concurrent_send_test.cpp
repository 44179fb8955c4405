// Sends at the same time. Three host processes of one user send reports at once, through the
// one per-user temporary folder, to one collector; four threads of one host send at once (the
// second waits for the first): every archive the collector receives carries exactly the files
// of the process or thread that sent it. scripts/run-tsan.sh runs the threads' test under
// ThreadSanitizer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "collector_process.h"
#include "support/exchange_environment.h"
#include "support/temp_folder.h"

namespace nvse::test {
namespace {

// Every entry of a zip archive: name and bytes.
std::map<std::string, std::string> ZipEntries(const std::filesystem::path& archive) {
    // Returns an empty map when the archive cannot be opened. A failure on any later entry ends
    // the walk, keeping the entries read so far, so a damaged archive shows up as a short or wrong
    // entry set in the callers' checks.
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr) {
        return entries;
    }
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[512] = {};
        unz_file_info64 info{};
        // Entry names longer than the 512-byte buffer are not read in full. A failure to read the
        // info or to open the entry stops the loop.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            break;
        }
        std::string bytes;
        char buffer[65536];
        int count = 0;
        // Reads in 64 KiB pieces until minizip returns 0 (end) or a negative error; on an error
        // the bytes read so far are kept.
        while ((count = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        unzCloseCurrentFile(zip);
        // A second entry with the same name replaces the first.
        entries[name] = std::move(bytes);
    }
    unzClose(zip);
    return entries;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A host process started in a folder of its own, its output going to a file there.
class SenderProcess {
  public:
    // The folder must be new, because copy_file throws when the target already exists; each
    // process then runs its own copy from its own folder.
    SenderProcess(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
        : folder_(folder) {
        const std::filesystem::path program = folder / "nvse_concurrent_sender";
        std::filesystem::copy_file(NVSE_CONCURRENT_SENDER_PATH, program);
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The argv pointers point into the strings of all, which stays alive until execv has run
        // in the child.
        std::vector<char*> argv;
        for (auto& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // The output path is built before fork, so the child only makes the open, chdir, dup2 and
        // execv calls.
        const std::string output = (folder / "output.txt").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Standard output goes to output.txt. Exit status 126 means the child's setup failed,
            // and 127 means execv returned; with either, Wait reports false.
            if (::chdir(folder.c_str()) != 0 || file < 0 || ::dup2(file, 1) < 0) {
                ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // pid_ is still positive only for a child that Wait has not reaped, so an ended sender is not
    // killed a second time.
    ~SenderProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    SenderProcess(const SenderProcess&) = delete;
    SenderProcess& operator=(const SenderProcess&) = delete;

    // Waits for the end (bounded); true when it ended with status 0.
    bool Wait(std::chrono::seconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // Polls without blocking every 20 ms until the deadline. A reaped child sets pid_ to
            // -1, so the destructor leaves it alone.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string Output() const { return ReadWholeFile(folder_ / "output.txt"); }

  private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

class ConcurrentSendTest : public ExchangeEnvironment {
  protected:
    // Must run before HostFolder or the tests that use collector_, since they dereference it.
    void StartCollector() { collector_ = std::make_unique<CollectorProcess>(root_ / "data"); }
    // Every payload archive the collector received.
    std::vector<std::filesystem::path> Payloads() const {
        std::vector<std::filesystem::path> archives;
        // Lists whatever files the collector stored under data/payloads; the tests count them
        // against the number of sends.
        for (const auto& entry : std::filesystem::directory_iterator(root_ / "data" / "payloads")) {
            archives.push_back(entry.path());
        }
        return archives;
    }
    // A folder with SendError.ini that posts to the collector.
    std::filesystem::path HostFolder(const std::string& name) {
        const auto folder = root_ / name;
        std::filesystem::create_directory(folder);
        // The settings file lands in the host folder, which the sender process uses as its working
        // folder.
        std::ofstream(folder / "SendError.ini")
            << "[CONFIG]\nSend2Url=" << collector_->url() << "\nDtdUrl=x\n";
        return folder;
    }

    std::unique_ptr<CollectorProcess> collector_;
};

TEST_F(ConcurrentSendTest, ThreeProcessesSendingAtOnceEachPostOnlyTheirOwnFiles) {
    constexpr int kProcesses = 3;
    constexpr int kReportsEach = 4;
    StartCollector();
    std::vector<std::unique_ptr<SenderProcess>> senders;
    for (int index = 1; index <= kProcesses; ++index) {
        senders.push_back(std::make_unique<SenderProcess>(
            HostFolder("host-" + std::to_string(index)),
            std::vector<std::string>{std::to_string(index), std::to_string(kReportsEach)}));
    }
    // Holds each sender's pid as printed by the sender, keyed by its index as text, so archives
    // can be matched to the process that made them.
    std::map<std::string, std::string> pidOf;  // index -> pid
    for (int index = 1; index <= kProcesses; ++index) {
        auto& sender = *senders[static_cast<std::size_t>(index - 1)];
        // The wait is bounded at 120 s. A failure stops the test and prints what the sender wrote.
        ASSERT_TRUE(sender.Wait(std::chrono::seconds(120))) << sender.Output();
        const std::string output = sender.Output();
        EXPECT_TRUE(Holds(output, "sent " + std::to_string(kReportsEach))) << output;
        const auto pidAt = output.find("pid ");
        ASSERT_NE(pidAt, std::string::npos) << output;
        // The sender prints its pid line first, so the first newline ends it. For example, with
        // "pid 1234\nsent 4\n", pidAt is 0, the newline is at 8, and the pid is substr(4, 4),
        // "1234".
        pidOf[std::to_string(index)] = output.substr(pidAt + 4, output.find('\n') - pidAt - 4);
    }

    const auto payloads = Payloads();
    // Three processes with four reports each should leave 12 archives.
    EXPECT_EQ(payloads.size(), static_cast<std::size_t>(kProcesses * kReportsEach));
    std::map<std::string, int> reportsOf;
    for (const auto& archive : payloads) {
        const auto entries = ZipEntries(archive);
        std::string owner;
        for (const auto& [name, bytes] : entries) {
            if (name.rfind("own-", 0) == 0) {
                // For "own-2.txt", the dot is at 5, so the owner is substr(4, 1), "2".
                owner = name.substr(4, name.find('.') - 4);
            }
        }
        ASSERT_FALSE(owner.empty()) << archive << " carries no attached file";
        ++reportsOf[owner];
        // A set makes the comparison ignore entry order while still failing on any extra or
        // missing entry.
        const std::set<std::string> names = [&] {
            std::set<std::string> all;
            for (const auto& entry : entries) {
                all.insert(entry.first);
            }
            return all;
        }();
        EXPECT_EQ(names, (std::set<std::string>{"MemDump.dmp", "Report.xml", "ReportHeader.xml",
                                                "own-" + owner + ".txt"}))
            << archive;
        // The sender writes "sender N pid P" into its own file, so this ties the attachment to the
        // process that printed P.
        EXPECT_TRUE(Holds(entries.at("own-" + owner + ".txt"), "pid " + pidOf[owner] + "\n"));
        EXPECT_TRUE(Holds(entries.at("ReportHeader.xml"),
                          "<ProductName>Sender-" + owner + "</ProductName>"))
            << archive;
        EXPECT_TRUE(Holds(entries.at("Report.xml"), "sender-" + owner + ".cpp")) << archive;
        // The dump must carry the same pid, so a dump taken from a different sender fails here.
        EXPECT_TRUE(Holds(entries.at("MemDump.dmp"), "Pid:\t" + pidOf[owner] + "\n"))
            << archive << ": the dump of another process";
    }
    for (int index = 1; index <= kProcesses; ++index) {
        EXPECT_EQ(reportsOf[std::to_string(index)], kReportsEach) << "sender " << index;
    }
    // All three processes share the per-user temporary folder, and none may leave files there.
    EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
}

// Under ThreadSanitizer the dump and the module list (which the dump writer makes) are left out:
// the sanitizer cannot follow the dump helper, a copy of this process that reads it through
// ptrace and ends without exec.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned kThreadReportFlags = UD_FLAGS_DEFAULT & ~(0x08u | 0x10u);
#else
constexpr unsigned kThreadReportFlags = UD_FLAGS_DEFAULT;
#endif

TEST_F(ConcurrentSendTest, FourThreadsSendingAtOnceEachWaitAndPostOnlyTheirOwnFiles) {
    constexpr int kThreads = 4;
    constexpr int kReportsEach = 2;
    StartCollector();
    int expectedReports = 0;
    // Two rounds, one per InetSession value, send to the same collector. Their archives collect in
    // one folder, so expectedReports adds up both rounds.
    for (const int inetSession : {0, 1}) {
        SCOPED_TRACE(inetSession == 0 ? "WebLink" : "libcurl");
        WriteSettings(collector_->url(), "InetSession=" + std::to_string(inetSession) + "\n");
        // Atomic because all four threads add their send results to it.
        std::atomic<int> sent{0};
        std::vector<std::thread> threads;
        for (int index = 1; index <= kThreads; ++index) {
            const std::string name = "thread-" + std::to_string(index);
            // Each thread attaches its own file, whose content is its name and a newline; the
            // checks below match it byte for byte.
            const std::string attachment = (root_ / (name + ".txt")).string();
            WriteWholeFile(attachment, name + "\n");
            // name and attachment are copied into each thread. sent is shared by reference and
            // outlives the threads because they are joined below.
            threads.emplace_back([&sent, index, name, attachment] {
                for (int i = 0; i < kReportsEach; ++i) {
                    // With two reports each, every thread sends one data report with the file
                    // added and one programmer-error report with the file attached.
                    if (i % 2 == 0) {
                        UploadData data;
                        data.SetDataInitFlags(kThreadReportFlags);
                        UDAddFile(&data, attachment.c_str(), name.c_str());
                        sent += UDSendDataReport(&data, 0, 0);
                    } else {
                        sent += UDSendProgErrorWithFiles(
                            static_cast<unsigned>(index), 1, (name + ".cpp").c_str(),
                            attachment.c_str(), 0, kThreadReportFlags, 0);
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // Every send must return 1: four threads with two reports give 8 per round.
        EXPECT_EQ(sent.load(), kThreads * kReportsEach);
        expectedReports += kThreads * kReportsEach;
    }

    const auto payloads = Payloads();
    EXPECT_EQ(payloads.size(), static_cast<std::size_t>(expectedReports));
    std::map<std::string, int> reportsOf;
    for (const auto& archive : payloads) {
        const auto entries = ZipEntries(archive);
        std::vector<std::string> owners;
        std::set<std::string> names;
        for (const auto& [name, bytes] : entries) {
            names.insert(name);
            if (name.rfind("thread-", 0) == 0) {
                // For "thread-3.txt", the owner is "thread-3".
                owners.push_back(name.substr(0, name.find('.')));
                EXPECT_EQ(bytes, owners.back() + "\n") << archive;
            }
        }
        // Exactly one thread file per archive; a second one would mean another thread's attachment
        // leaked in.
        ASSERT_EQ(owners.size(), 1u) << archive << ": " << ::testing::PrintToString(names);
        const std::string owner = owners.front();
        ++reportsOf[owner];
        std::set<std::string> expected{"Report.xml", "ReportHeader.xml", owner + ".txt"};
        // MemDump.dmp is expected only when bit 0x08 is still set in the flags the threads used.
        if ((kThreadReportFlags & 0x08u) != 0) {
            expected.insert("MemDump.dmp");
        }
        EXPECT_EQ(names, expected) << archive;
        const std::string& payload = entries.at("Report.xml");
        // Only reports that name a source file are checked for it; the data reports may carry
        // none.
        if (Holds(payload, "<SourceFileName>")) {
            EXPECT_TRUE(Holds(payload, "<SourceFileName>" + owner + ".cpp</SourceFileName>"))
                << archive;
        }
    }
    for (int index = 1; index <= kThreads; ++index) {
        // Each thread sends two reports per round over two rounds, so each owner should have 4
        // archives.
        EXPECT_EQ(reportsOf["thread-" + std::to_string(index)], 2 * kReportsEach) << index;
    }
    EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
}

}  // namespace
}  // namespace nvse::test
