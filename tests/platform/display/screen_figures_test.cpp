// The screen figures of the environment section, read from a private Xvfb whose screen is
// 1280 x 1024 at depth 24; without a display, or with one that does not answer, all are 0.
#include <gtest/gtest.h>

#include <string>

#include "NVSendError20/NVSendError20.h"
#include "model/system_info_records.h"
#include "platform/scratch_dir.h"
#include "platform/system/system_info.h"
#include "support/x11_display.h"

namespace nvse::platform {
namespace {

TEST(ScreenFigures, ReadFromTheDisplayServerWhenOneIsSet) {
    test::VirtualDisplay display;
    if (!display.IsRunning()) {
        GTEST_SKIP() << display.Problem();
    }
    struct Case {
        const char* name;
        const char* display;  // null: unset
        std::uint32_t width, height, depth;
    };
    const std::string screen0 = display.Name() + ".0";
    const std::string screen7 = display.Name() + ".7";
    const Case cases[] = {
        {"the server", display.Name().c_str(), 1280, 1024, 24},
        {"its screen 0", screen0.c_str(), 1280, 1024, 24},
        {"no display", nullptr, 0, 0, 0},
        {"empty", "", 0, 0, 0},
        {"no server there", ":999", 0, 0, 0},
        {"a screen it does not have", screen7.c_str(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        const test::ScopedEnv set("DISPLAY", c.display);
        const ScreenFigures figures = GetScreenFigures();
        EXPECT_EQ(figures.width, c.width) << c.name;
        EXPECT_EQ(figures.height, c.height) << c.name;
        EXPECT_EQ(figures.depth, c.depth) << c.name;
        const EnvInfo environment;
        EXPECT_EQ(environment.GetScreenWidth(), c.width) << c.name;
        EXPECT_EQ(environment.GetScreenHeight(), c.height) << c.name;
        EXPECT_EQ(environment.GetColorDepth(), c.depth) << c.name;
    }
}

}  // namespace
}  // namespace nvse::platform
