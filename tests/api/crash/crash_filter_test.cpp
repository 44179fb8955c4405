// The filter called directly (as the platform calls it): the disposition, one report per
// process, the callback's veto.
#include <gtest/gtest.h>

#include "NVSendError20/NVSendError20.h"
#include "api/crash_filter.h"

namespace nvse::test {
namespace {

int g_calls = 0;
int SayNo(ErrorData* /*data*/) {
    ++g_calls;
    return 0;
}

ExceptionRecord Record(std::uint32_t code) {
    ExceptionRecord record{};
    record.code = code;
    record.address = reinterpret_cast<void*>(0x1000);
    return record;
}

// One test: the flag it sets is never cleared in this process.
TEST(CrashFilterTest, OnlyTheFirstExceptionIsHandledAndEachGetsItsDisposition) {
    EXPECT_EQ(UnhandledExceptionFilterProc(nullptr), 0);
    EXPECT_EQ(g_bInUEFilter.load(), 0) << "no exception pointers leave the flag alone";
    EXPECT_EQ(GenerateErrorReport(), 0);

    g_pfnUECallback = &SayNo;
    ExceptionRecord first = Record(0xC0000005);
    ExceptionPointers firstPointers{&first, nullptr};
    EXPECT_EQ(UnhandledExceptionFilterProc(&firstPointers), 1);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_bInUEFilter.load(), 1);

    ExceptionRecord second = Record(0xC0000005);
    ExceptionPointers secondPointers{&second, nullptr};
    EXPECT_EQ(UnhandledExceptionFilterProc(&secondPointers), 1);
    ExceptionRecord breakpoint = Record(0x80000003);
    ExceptionPointers breakpointPointers{&breakpoint, nullptr};
    EXPECT_EQ(UnhandledExceptionFilterProc(&breakpointPointers), 0);
    EXPECT_EQ(g_calls, 1) << "later exceptions get only their disposition";
    g_pfnUECallback = nullptr;
}

}  // namespace
}  // namespace nvse::test
