// The reporter's end of the channel to the crashed process (see reporter_launch.h).
#ifndef NVSE_PLATFORM_CRASH_REPORTER_CHANNEL_H_
#define NVSE_PLATFORM_CRASH_REPORTER_CHANNEL_H_

namespace nvse::platform {

class ReporterChannel {
  public:
    // Takes over the inherited descriptor (made close-on-exec, so that programs the reporter
    // starts do not hold it).
    explicit ReporterChannel(int descriptor);
    ~ReporterChannel();
    ReporterChannel(const ReporterChannel&) = delete;
    ReporterChannel& operator=(const ReporterChannel&) = delete;

    bool valid() const { return descriptor_ >= 0; }
    // Waits until the crashed process lets this process trace it.
    bool WaitForTraceAllowed(int timeoutMilliseconds);
    // A dialog is open (no bound) or not any more.
    void SayInteractive(bool interactive);
    // Asks the crashed process to run its request handler with argument; waits for its answer.
    bool Request(int argument, int timeoutMilliseconds);

  private:
    bool WaitFor(char expected, int timeoutMilliseconds);
    void Say(const char* bytes, int count);

    int descriptor_ = -1;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_CRASH_REPORTER_CHANNEL_H_
