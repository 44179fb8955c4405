// A child program that the library talks to in lines over one end of a socket pair (its
// standard input and output), so that writing to a program that has died can never raise
// SIGPIPE in the host.
//
// Reads and writes never wait longer than the caller says; a program that ends (crash, kill)
// is seen as the end of its output. Stopping closes the program's input, waits for it to end by
// itself, then asks it to stop, then kills it.
#ifndef NVSE_PLATFORM_PROCESS_CHILD_CHANNEL_H_
#define NVSE_PLATFORM_PROCESS_CHILD_CHANNEL_H_

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvse::platform {

struct ChildLaunch {
    std::string program;
    // Given after the program's name.
    std::vector<std::string> arguments;
    // "NAME=value" entries added to (or replacing entries of) the inherited environment.
    std::vector<std::string> environment;
    // A descriptor handed to the program as its descriptor 3 (-1: none). The program gets no
    // other inherited descriptor but its standard error.
    int handedDescriptor = -1;
};

// The descriptor number the program finds ChildLaunch::handedDescriptor under.
inline constexpr int kHandedDescriptorNumber = 3;

class ChildChannel {
  public:
    enum class ReadResult { kLine, kTimeout, kEnded };

    // A line longer than maxLineBytes ends the conversation: a program that writes without
    // end is not one we can talk to.
    explicit ChildChannel(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}
    ~ChildChannel();
    ChildChannel(const ChildChannel&) = delete;
    ChildChannel& operator=(const ChildChannel&) = delete;

    // Starts the program (every signal at its default, none blocked). False, with the reason
    // in *why, when it cannot be started.
    bool Start(const ChildLaunch& launch, std::string* why);
    // Started, and no end of its output seen yet.
    bool IsRunning() const { return channel_ >= 0 && !ended_; }
    pid_t Pid() const { return pid_; }
    // Closes the program's input, waits up to graceMs for it to end, then stops it. Returns its
    // wait status (as waitpid gives it), or nothing when there was no program.
    std::optional<int> Stop(int graceMs);

    // Queues bytes behind what is still queued, then writes what it can within timeoutMs (0:
    // without waiting). True when nothing is left queued; the rest stays queued, so that lines
    // are never cut.
    bool Write(std::string_view bytes, int timeoutMs);
    bool HasQueuedBytes() const { return !outgoing_.empty(); }
    // The next line, without its end, waiting up to timeoutMs (-1: without limit, 0: only what
    // can be read without waiting).
    ReadResult ReadLine(int timeoutMs, std::string* line);

  private:
    enum class ExitWait { kExited, kGone, kRunning };

    bool TakeBufferedLine(std::string* line);
    bool FillBuffer(int timeoutMs);
    void Reap(int graceMs);
    ExitWait WaitForExit(int timeoutMs);

    std::size_t maxLineBytes_;
    int channel_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::optional<int> waitStatus_;
    std::string buffer_;
    std::string outgoing_;
};

// Whether path is a regular file this process may run.
bool IsExecutableFile(const std::string& path);

// Where one of the library's helper programs lies: $variable when set and not empty; else name
// in a libexec folder next to the folder of the module that holds this code (../libexec/ or
// ../../libexec/), beside that module, or in its buildFolder sub-folder (a build tree). Empty
// when none is executable.
std::string FindHelperProgram(const char* name, const char* variable, const char* buildFolder);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_PROCESS_CHILD_CHANNEL_H_
