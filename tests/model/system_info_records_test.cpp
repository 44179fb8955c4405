// The system information records: the clock-speed arithmetic on fixed counters, the processor
// texts, the element layouts, and the real figures of this machine.
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_test_support.h"
#include "model/system_info_records.h"
#include "platform/system/system_info.h"

namespace nvse::testing {
namespace {

// Counters that move by fixed steps at every reading: the performance counter by
// `counterStep`, the time-stamp counter by the step of the current try.
struct FakeClocks {
    // 10 MHz, so one counter tick is 0.1 us and 1000 ticks are 100 us.
    std::uint64_t frequency = 10'000'000;
    std::uint64_t counter = 1'000'000;
    std::uint64_t counterStep = 1;
    std::uint64_t timeStamp = 0;
    std::vector<std::uint64_t> timeStampSteps{300};  // per try; the last one repeats
    bool priorityReadable = true;
    int tries = 0;  // priority readings: one per try
    int raised = 0;
    int restored = 0;
    // Counts performance-counter reads so a test can show the counter was never touched.
    std::uint64_t counterReadings = 0;

    // Returns the time-stamp step of the current try: readPriority raises tries at the start of
    // each try, so try 1 uses entry 0, and once the list runs out the last entry is reused; before
    // any try, entry 0 is used.
    std::uint64_t Step() const {
        const std::size_t index = tries == 0 ? 0 : static_cast<std::size_t>(tries - 1);
        return timeStampSteps[index < timeStampSteps.size() ? index : timeStampSteps.size() - 1];
    }
};
// The clock lambdas below capture nothing, so they reach this shared state; each fixture SetUp and
// each loop pass resets it.
FakeClocks g_clocks;

// Builds a CpuClocks whose every call moves or counts the fields of g_clocks, so the measurement
// is fully predictable.
CpuClocks FixedClocks() {
    CpuClocks clocks;
    clocks.counterFrequency = [] { return g_clocks.frequency; };
    clocks.readCounter = [] {
        ++g_clocks.counterReadings;
        return g_clocks.counter += g_clocks.counterStep;
    };
    clocks.readTimeStamp = [] { return g_clocks.timeStamp += g_clocks.Step(); };
    // Returning nullopt means the priority is unknown; the measurement then neither raises nor
    // restores it.
    clocks.readPriority = []() -> std::optional<platform::ThreadPriority> {
        ++g_clocks.tries;
        if (!g_clocks.priorityReadable) {
            return std::nullopt;
        }
        return platform::ThreadPriority{};
    };
    clocks.raisePriority = [] { ++g_clocks.raised; };
    clocks.restorePriority = [](const platform::ThreadPriority&) { ++g_clocks.restored; };
    return clocks;
}

// Fresh counters for every test, after the base fixture installs the notifier and UTC.
class CpuSpeedTest : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        g_clocks = FakeClocks();
    }
};

TEST_F(CpuSpeedTest, ThreeIdenticalEstimatesEndAfterThreeTries) {
    // 1000 ticks of 10 MHz (100 us) and 1000 time-stamp readings of 300 cycles: 3000 MHz.
    const CpuSpeedResult result = MeasureCpuSpeed(FixedClocks());
    // One priority raise and one restore per try, paired.
    EXPECT_EQ(g_clocks.tries, 3);
    EXPECT_EQ(g_clocks.raised, 3);
    EXPECT_EQ(g_clocks.restored, 3);
    // Totals add the three tries: 3 x 300000 cycles and 3 x 100 us.
    EXPECT_EQ(result.totalCycles, 900000u);
    EXPECT_EQ(result.totalMicroseconds, 300u);
    EXPECT_EQ(result.rawMHz, 3000u);
    EXPECT_EQ(result.normalisedMHz, 3000u);
}

TEST_F(CpuSpeedTest, TriesGoOnUntilThreeEstimatesAgreeOrTwentyWereMade) {
    // The counter moves 10 ticks per reading, so a try reads the time-stamp counter 100 times
    // over 100 us: a step of N cycles estimates N MHz.
    const struct {
        const char* what;
        std::vector<std::uint64_t> steps;
        int tries;
    } cases[] = {
        {"agree at once", {3000}, 3},
        {"one slow start", {2000, 3000}, 4},
        {"within three of the average", {3000, 3000, 3001}, 3},
        {"four apart", {3000, 3000, 3004}, 5},
        {"never agree",
         {3000, 3100, 3000, 3100, 3000, 3100, 3000, 3100, 3000, 3100, 3000,
          3100, 3000, 3100, 3000, 3100, 3000, 3100, 3000, 3100, 3000, 3100},
         20},
    };
    for (const auto& c : cases) {
        g_clocks = FakeClocks();
        // Ten ticks per reading: each try takes 100 readings to pass 1000 ticks.
        g_clocks.counterStep = 10;
        g_clocks.timeStampSteps = c.steps;
        // {2000, 3000} gives 2000 and then 3000 three times, so four tries; a spread of 1 in
        // {3000, 3000, 3001} is accepted, but 3000, 3000, 3004 and then 3000, 3004, 3004 each span
        // 4, so only the fifth try, with 3004 three times, ends it; the alternating list stops at
        // the cap of 20.
        MeasureCpuSpeed(FixedClocks());
        EXPECT_EQ(g_clocks.tries, c.tries) << c.what;
    }
}

TEST_F(CpuSpeedTest, EstimatesAndTotalsRoundAsUnsignedIntegerArithmetic) {
    // The counter moves 3 ticks per reading: 1002 ticks (100 us) of 334 readings of 899
    // cycles, 3002.66 MHz: each estimate rounds up to 3003, the raw speed is cut to 3002 and
    // normalised to 3003.
    g_clocks.counterStep = 3;
    g_clocks.timeStampSteps = {899};
    const CpuSpeedResult result = MeasureCpuSpeed(FixedClocks());
    // Three identical estimates of 3003 end the run after three tries, as in the first test.
    EXPECT_EQ(g_clocks.tries, 3);
    EXPECT_EQ(result.totalCycles, 3u * 334u * 899u);
    EXPECT_EQ(result.totalMicroseconds, 300u);
    EXPECT_EQ(result.rawMHz, 3002u);
    // 900798 cycles over 300 us is 3002.66: the raw figure truncates, while the normalised figure
    // is 3003.
    EXPECT_EQ(result.normalisedMHz, 3003u);
}

TEST_F(CpuSpeedTest, FastCounterIsScaledAndRawSpeedMultiplied) {
    // A 1 GHz counter: 1000 ticks are 1 us, measured as 10 us after scaling by 10.
    g_clocks.frequency = 1'000'000'000;
    // The totals are in scaled units, 3 tries of 10, and the test expects the quotient 900000 / 30
    // multiplied by 100.
    const CpuSpeedResult result = MeasureCpuSpeed(FixedClocks());
    EXPECT_EQ(result.totalMicroseconds, 30u);
    EXPECT_EQ(result.rawMHz, 900000u / 30u * 100u);
}

TEST_F(CpuSpeedTest, OnlyTheLowThirtyTwoBitsOfTheCountersCount) {
    // Both counters wrap their low 32 bits during the measurement.
    g_clocks.counter = 0x1'FFFF'FF00u;
    g_clocks.timeStamp = 0x7'FFFF'0000u;
    const CpuSpeedResult result = MeasureCpuSpeed(FixedClocks());
    // Differences taken in 32 bits come out the same as if nothing had wrapped.
    EXPECT_EQ(result.rawMHz, 3000u);
    EXPECT_EQ(result.totalCycles, 900000u);
}

TEST_F(CpuSpeedTest, NoCounterGivesZerosAndReadsNothing) {
    g_clocks.frequency = 0;
    // A zero frequency ends the measurement before any counter read, and every figure is zero.
    const CpuSpeedResult result = MeasureCpuSpeed(FixedClocks());
    EXPECT_EQ(result.totalCycles, 0u);
    EXPECT_EQ(result.totalMicroseconds, 0u);
    EXPECT_EQ(result.rawMHz, 0u);
    EXPECT_EQ(result.normalisedMHz, 0u);
    EXPECT_EQ(g_clocks.counterReadings, 0u);
}

TEST_F(CpuSpeedTest, PriorityIsLeftAloneWhenItCannotBeRead) {
    g_clocks.priorityReadable = false;
    // Without a readable priority the speed is still measured normally.
    EXPECT_EQ(MeasureCpuSpeed(FixedClocks()).rawMHz, 3000u);
    EXPECT_EQ(g_clocks.raised, 0);
    EXPECT_EQ(g_clocks.restored, 0);
}

// --- Processor texts ------------------------------------------------------------------------

struct FakeProcessor {
    // Type number 586, level 6, AMD64 and 8 processors; the vendor letter below starts as 'G'.
    platform::ProcessorFigures figures{586, 6, 0, platform::kArchitectureAmd64, 8};
    char vendor = 'G';
};
FakeProcessor g_processor;

// The sources join the fake processor figures and vendor letter with the fake clocks, so the MHz
// in the type text comes from the same counters.
ProcessorInfo::Sources FixedProcessor() {
    return ProcessorInfo::Sources{[] { return g_processor.figures; },
                                  [] { return g_processor.vendor; }, FixedClocks()};
}

// Resets both the clocks, through the base SetUp, and the processor figures.
class ProcessorInfoTest : public CpuSpeedTest {
  protected:
    void SetUp() override {
        CpuSpeedTest::SetUp();
        g_processor = FakeProcessor();
    }
};

TEST_F(ProcessorInfoTest, TypeTextAndLevelNameFollowVendorAndFamily) {
    const struct {
        char vendor;
        std::uint16_t level;
        std::uint16_t architecture;
        const char* typeText;
        const char* levelName;
    } cases[] = {
        {'G', 6, platform::kArchitectureAmd64, "Intel - Pentium  3000 MHZ",
         "Pentium Pro or Pentium II or better"},
        {'G', 6, platform::kArchitectureX86, "Intel - Pentium  3000 MHZ",
         "Pentium Pro or Pentium II or better"},
        {'A', 25, platform::kArchitectureAmd64, "AMD - Pentium  3000 MHZ", "Unknown"},
        {'C', 5, platform::kArchitectureX86, "Cyrix - Pentium  3000 MHZ", "Pentium"},
        {'G', 4, platform::kArchitectureX86, "Intel -   3000 MHZ", "80486"},
        {'G', 3, platform::kArchitectureX86, "Intel -   3000 MHZ", "30386"},
        {'H', 15, platform::kArchitectureX86, "Pentium  3000 MHZ", "Unknown"},
        {'H', 4, platform::kArchitectureX86, "  3000 MHZ", "80486"},
        {'-', 6, platform::kArchitectureX86, "Pentium  3000 MHZ",
         "Pentium Pro or Pentium II or better"},
        {'G', 6, 0xFFFF, "", ""},  // not an x86 processor: no texts
        {'G', 6, 5, "", ""},
    };
    // The type text is a vendor part, " - ", a family word, two spaces, the MHz and " MHZ": levels
    // 3 and 4 add no family word while 5, 6, 15 and 25 add one, the letters H and - get no vendor
    // part, and architectures 0xFFFF and 5 leave both texts empty.
    for (const auto& c : cases) {
        g_processor.vendor = c.vendor;
        g_processor.figures.level = c.level;
        g_processor.figures.architecture = c.architecture;
        ProcessorInfo info(FixedProcessor());
        std::string typeText;
        std::string levelName;
        EXPECT_EQ(info.GetProcessorTypeText(typeText), 1);
        // Passing level 0 names the processor's own level; the type-text getter returns 1 and the
        // level-name getter 0 in every case.
        EXPECT_EQ(info.GetProcessorLevelName(levelName, 0), 0);
        EXPECT_EQ(typeText, c.typeText) << c.vendor << " " << c.level;
        EXPECT_EQ(levelName, c.levelName) << c.vendor << " " << c.level;
    }
}

TEST_F(ProcessorInfoTest, LevelNameOfAGivenFamily) {
    ProcessorInfo info(FixedProcessor());
    const std::pair<std::uint16_t, const char*> cases[] = {
        {3, "30386"},   {4, "80486"},
        {5, "Pentium"}, {6, "Pentium Pro or Pentium II or better"},
        {7, "Unknown"}, {0, "Pentium Pro or Pentium II or better"}};
    // Level 0 falls back to the fake processor's level 6; 7 is outside the named families.
    for (const auto& [level, name] : cases) {
        std::string buffer;
        info.GetProcessorLevelName(buffer, level);
        EXPECT_EQ(buffer, name) << level;
    }
}

TEST_F(ProcessorInfoTest, WithoutACounterTheTextEndsInZeroMhz) {
    // No counter measures 0 MHz, which goes into the text as it is.
    g_clocks.frequency = 0;
    ProcessorInfo info(FixedProcessor());
    std::string text;
    info.GetProcessorTypeText(text);
    EXPECT_EQ(text, "Intel - Pentium  0 MHZ");
}

TEST_F(ProcessorInfoTest, ElementHoldsTextsCountAndTypeNumber) {
    ProcessorInfo info(FixedProcessor());
    platform::XmlNode element = info.AddInfo2Xml(*document_);
    ASSERT_TRUE(element);
    EXPECT_EQ(Utf8(element.Name()), "ProcessorInfo");
    // The ProcessorArchitecture child carries the type number 586, not the architecture code, and
    // NumberOfProcessors the count 8.
    EXPECT_EQ(ChildTexts(element),
              (std::vector<std::string>{"ProcessorType=Intel - Pentium  3000 MHZ",
                                        "ProcessorLevel=Pentium Pro or Pentium II or better",
                                        "NumberOfProcessors=8", "ProcessorArchitecture=586"}));
    EXPECT_EQ(g_clocks.tries, 3) << "the speed is measured when the element is written";

    // A non-x86 architecture empties only the two texts; count and type number are still written.
    g_processor.figures.architecture = 0xFFFF;
    ProcessorInfo other(FixedProcessor());
    EXPECT_EQ(ChildTexts(other.AddInfo2Xml(*document_)),
              (std::vector<std::string>{"ProcessorType=", "ProcessorLevel=", "NumberOfProcessors=8",
                                        "ProcessorArchitecture=586"}));
}

// --- Environment and operating system -------------------------------------------------------

platform::MemoryFigures g_memory;
std::uint64_t g_freeDisk = 0;
std::string g_diskPath;
int g_memoryReads = 0;

// The memory and disk lambdas record their calls in the globals above; the screen is fixed at 1920
// x 1080 with 24-bit colour.
EnvInfo::Sources FixedEnvironment() {
    return EnvInfo::Sources{[] {
                                ++g_memoryReads;
                                return g_memory;
                            },
                            [](const char* path) {
                                g_diskPath = path;
                                return g_freeDisk;
                            },
                            [] {
                                return platform::ScreenFigures{1920, 1080, 24};
                            }};
}

TEST_F(ModelTest, EnvironmentFiguresAreWrittenWhole) {
    // The six figures fill total and free RAM, total and free page file, and total and free
    // virtual memory, matching the element values below in that order.
    g_memory = platform::MemoryFigures{3221225472u, 8u << 20,      2u << 20,
                                       1u << 20,    137438953468u, 137438953000u};
    // 5 GiB expressed in KiB, 5242880, which the element writes without conversion.
    g_freeDisk = 5ull * 1024 * 1024 * 1024 / 1024;  // 5 GiB
    EnvInfo info(FixedEnvironment());
    platform::XmlNode element = info.AddInfo2Xml(*document_);
    ASSERT_TRUE(element);
    // Free disk space is asked for the system folder path.
    EXPECT_EQ(g_diskPath, platform::kSystemFolder);
    EXPECT_EQ(Utf8(element.Name()), "EnvironmentInfo");
    EXPECT_EQ(ChildTexts(element),
              (std::vector<std::string>{"FreeDiskSpace=5242880", "TotalRam=3221225472",
                                        "FreeRam=8388608", "TotalPageFile=2097152",
                                        "FreePageFile=1048576", "TotalVirtualMemory=137438953468",
                                        "FreeVirtualMemory=137438953000",
                                        "ScreenResolution=1920 x 1080", "ScreenColorDepth=24"}));

    // 8 TiB in KiB is 8589934592, past 2^32, and must be written whole, not cut to 32 bits.
    g_freeDisk = 8ull << 30;  // 8 TiB free: beyond 2^32 KiB
    EXPECT_EQ(ChildTexts(EnvInfo(FixedEnvironment()).AddInfo2Xml(*document_))[0],
              "FreeDiskSpace=8589934592");
}

// A record made ahead of time (the crash hook makes its error data at install) measures
// nothing until it is read, then measures once: the figures it writes are the ones it gave.
TEST_F(ModelTest, RecordsMeasureOnceWhenFirstRead) {
    g_memory = platform::MemoryFigures{4096, 2048, 0, 0, 1 << 20, 1 << 19};
    g_memoryReads = 0;
    // Construction alone reads nothing; the first getter reads the memory figures once.
    EnvInfo environment(FixedEnvironment());
    EXPECT_EQ(g_memoryReads, 0);
    EXPECT_EQ(environment.GetTotalRam(), 4096u);
    // A later change to the source is not seen: the figures from the first read serve both the
    // getters and the element.
    g_memory.freeRamKiB = 1;
    EXPECT_EQ(environment.GetFreeRam(), 2048u);
    EXPECT_EQ(ChildTexts(environment.AddInfo2Xml(*document_))[2], "FreeRam=2048");
    EXPECT_EQ(g_memoryReads, 1);

    int processorReads = 0;
    // The lambda captures nothing, so it reaches the local counter through a static pointer.
    static int* reads = nullptr;
    reads = &processorReads;
    ProcessorInfo processor(ProcessorInfo::Sources{
        [] {
            ++*reads;
            return platform::ProcessorFigures{586, 6, 0, platform::kArchitectureAmd64, 8};
        },
        [] { return 'G'; }, FixedClocks()});
    EXPECT_EQ(processorReads, 0);
    EXPECT_EQ(processor.GetNumberOfProcessors(), 8u);
    EXPECT_EQ(processor.GetProcessorLevel(), 6u);
    // Two getters, one read of the processor figures.
    EXPECT_EQ(processorReads, 1);
}

TEST_F(ModelTest, FailingChildShowsTheBoxOnceAndTheElementKeepsWhatItHas) {
    g_memory = platform::MemoryFigures{};
    g_freeDisk = 1;
    EnvInfo info(FixedEnvironment());
    // The third SetText fails: FreeDiskSpace and TotalRam stay, nothing after them is added, and
    // one box is shown.
    platform::InjectXmlFault(platform::XmlCall::kSetText, 2);
    platform::XmlNode element = info.AddInfo2Xml(*document_);
    ASSERT_TRUE(element);
    EXPECT_EQ(ChildTexts(element), (std::vector<std::string>{"FreeDiskSpace=1", "TotalRam=0"}));
    EXPECT_EQ(notifier_.ComErrors(), 1);

    // A failing first element creation returns an empty node with a second box; TearDown clears
    // any fault left over.
    platform::InjectXmlFault(platform::XmlCall::kCreateElement, 0);
    EXPECT_FALSE(info.AddInfo2Xml(*document_));
    EXPECT_EQ(notifier_.ComErrors(), 2);
}

TEST_F(ModelTest, OperatingSystemElementLeavesOutWhatIsUnknown) {
    OsInfo info;
    platform::XmlNode element = info.AddInfo2Xml(*document_);
    ASSERT_TRUE(element);
    EXPECT_EQ(Utf8(element.Name()), "OSInfo");
    const platform::KernelVersion kernel = platform::GetKernelVersion();
    // Build, major and minor come from the running kernel; the platform value is fixed at 33281.
    std::vector<std::string> expected = {"OSBuildNumber=" + std::to_string(kernel.build),
                                         "OSMajorVersion=" + std::to_string(kernel.major),
                                         "OSMinorVersion=" + std::to_string(kernel.minor),
                                         "OSPlatform=33281"};
    // The distribution name child is added only when a name is known.
    const std::string distribution = platform::DistributionName();
    if (!distribution.empty()) {
        expected.push_back("OSServicePack=" + distribution);
    }
    EXPECT_EQ(ChildTexts(element), expected) << "no browser component: no IEVersion";
    // Without a browser component the version number is 0.0.
    EXPECT_EQ(info.GetBrowserVersionNumber(), 0.0);
}

TEST(OsInfoVersionNumber, LeadingDecimalNumberOfTheText) {
    const std::pair<const char*, double> cases[] = {{"9.11.19041.0", 9.11}, {"11", 11.0},
                                                    {" 8.0", 8.0},          {"", 0.0},
                                                    {"abc", 0.0},           {nullptr, 0.0}};
    // LeadingNumber reads a decimal number from the start: "9.11.19041.0" stops at the second dot,
    // a leading space is skipped, and empty, non-numeric or null text gives 0.
    for (const auto& [text, number] : cases) {
        EXPECT_DOUBLE_EQ(OsInfo::LeadingNumber(text), number) << (text ? text : "(null)");
    }
}

// --- This machine ---------------------------------------------------------------------------

TEST_F(ModelTest, RealFiguresAreSane) {
    // Default-built records read this machine, so only relations between figures are checked, not
    // fixed values.
    const EnvInfo env;
    EXPECT_GT(env.GetTotalRam(), 0u);
    EXPECT_LE(env.GetFreeRam(), env.GetTotalRam());
    EXPECT_LE(env.GetFreePageFile(), env.GetTotalPageFile());
    EXPECT_GT(env.GetFreeDiskSpace(), 0u);
    EXPECT_LE(env.GetFreeVirtual(), env.GetTotalVirtual());
#if defined(__x86_64__)
    // Virtual memory is counted in KiB here, so a 64-bit address space passes 0xFFFFFFFF.
    EXPECT_GT(env.GetTotalVirtual(), 0xFFFFFFFFull) << "the address space passes 2^32 KiB";
#endif

    const OsInfo os;
    EXPECT_GE(os.GetMajorVersion(), 3u);
    EXPECT_EQ(os.GetPlatformId(), platform::kLinuxPlatformId);

    // The architecture, type, speed and vendor checks apply only to x86-64 builds.
    ProcessorInfo processor;
    EXPECT_GE(processor.GetNumberOfProcessors(), 1u);
#if defined(__x86_64__)
    EXPECT_EQ(processor.GetProcessorArchitecture(), platform::kArchitectureAmd64);
    EXPECT_EQ(processor.GetProcessorType(), 586u);
    CpuSpeedResult speed;
    processor.GetCpuSpeed(speed);
    EXPECT_GT(speed.rawMHz, 0u);
    EXPECT_GE(speed.normalisedMHz, speed.rawMHz);
    EXPECT_NE(processor.GetCpuVendorLetter(), '-');
    std::string text;
    processor.GetProcessorTypeText(text);
    EXPECT_NE(text.find(" MHZ"), std::string::npos) << text;
#endif
}

}  // namespace
}  // namespace nvse::testing
