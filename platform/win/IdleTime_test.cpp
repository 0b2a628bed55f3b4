/*
 * Compares the idle query with the xprintidle tool on a private X display, then checks that mouse
 * movement resets it and that an empty DISPLAY gives no answer.
 */
#include "platform/win/IdleTime.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Threads.h"
#include "testing/XDisplay.h"

namespace {

uint64_t Ours() {
    uint64_t ms = 0;
    EXPECT_TRUE(GetUserIdleMilliseconds(ms));
    return ms;
}

} // namespace

// On a display of the test's own: the idle time agrees with xprintidle's and drops after input.
TEST(UserIdleTime, AgreesWithXprintidleAndDropsAfterInput) {
    for (const char* program : {"Xvfb", "xprintidle", "xdotool"})
        if (vxtest::FindProgram(program).empty()) {
            // Under CI a missing tool is a failure, so the test cannot drop out there unnoticed;
            // elsewhere it is skipped.
            if (vxtest::UnderCI()) FAIL() << program << " is missing";
            GTEST_SKIP() << program << " is missing";
        }
    vxtest::TempDir dir;
    vxtest::XDisplay display(dir);
    ASSERT_TRUE(display.Start("640x480x24")) << display.Log();
    uint64_t ms = 0;
    // Getting past 1500 ms first makes the later value below 1000 proof of a reset.
    ASSERT_TRUE(RunUntil([&] { return GetUserIdleMilliseconds(ms) && ms >= 1500; }, 20000));

    // Idle time grows between calls, so the tool's reading must fall between these two, give or
    // take 50 ms.
    const uint64_t before = Ours();
    std::string text;
    ASSERT_EQ(vxtest::RunCommand({"xprintidle"}, &text), 0);
    const uint64_t after = Ours();
    const uint64_t theirs = std::stoull(text);
    EXPECT_LE(before, theirs + 50);
    EXPECT_LE(theirs, after + 50);

    ASSERT_EQ(vxtest::RunCommand({"xdotool", "mousemove", "200", "150"}), 0);
    ASSERT_TRUE(RunUntil([&] { return GetUserIdleMilliseconds(ms) && ms < 1000; }, 5000)) << ms;
}

TEST(UserIdleTime, WithoutADisplayThereIsNoIdleTime) {
    vxtest::ScopedEnv none("DISPLAY", "");
    uint64_t ms = 7;
    EXPECT_FALSE(GetUserIdleMilliseconds(ms));
    EXPECT_EQ(ms, 7u);
}
