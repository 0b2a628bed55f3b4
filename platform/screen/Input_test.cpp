#include "platform/screen/Input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "platform/rtl/Threads.h"
#include "platform/screen/testsupport/XTestServer.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

bool PointerAt(int x, int y) {
    if (vxtest::RunCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}) != 0) return false;
    TXPointerState st;
    return QueryXPointer(st) && st.X == x && st.Y == y;
}

// The queries follow DISPLAY from one X server to the next, in one process: a server that ended (whose
// number the next one often takes) and a display named anew.
TEST(XInput, QueriesFollowTheServerThatDisplayNamesNow) {
    VX_REQUIRE_PROGRAM("Xvfb");
    VX_REQUIRE_PROGRAM("xdotool");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        vxtest::TXvfb server;
        ASSERT_TRUE(server.Start());
        EXPECT_TRUE(PointerAt(10 + 50 * round, 20));
    }
    vxtest::TXvfb outer;
    ASSERT_TRUE(outer.Start());
    EXPECT_TRUE(PointerAt(30, 40));
    {
        vxtest::TXvfb inner;
        ASSERT_TRUE(inner.Start());
        EXPECT_TRUE(PointerAt(100, 110));
    }
    TXPointerState st;
    ASSERT_TRUE(QueryXPointer(st));
    EXPECT_EQ(st.X, 30);
    EXPECT_EQ(st.Y, 40);
    EXPECT_NE(XVirtualKeyScan(u'a'), 0xFFFF);
}

// Watched keys are learnt from the server's events: each press and release is heard, the state asked for
// follows them, and after the last watch ends the state is asked of the server again.
TEST(XInput, WatchedKeysFollowTheServersEvents) {
    VX_REQUIRE_PROGRAM("Xvfb");
    vxtest::TXvfb server;
    ASSERT_TRUE(server.Start());
    std::atomic<int> changes{0};
    const int watch = WatchXKeys([&] { ++changes; });
    ASSERT_NE(watch, 0) << "Xvfb has XInput 2";
    EXPECT_FALSE(IsXKeyDown(0x10));
    for (const auto& [vk, name] : {std::pair<uint16_t, const char*>{0x10, "Shift"}, {'K', "K"}, {0x11, "Ctrl"}}) {
        SCOPED_TRACE(name);
        const uint16_t key = vk;
        const int before = changes;
        ASSERT_TRUE(InjectXKey(key, true));
        EXPECT_TRUE(RunUntil([&] { return changes > before && IsXKeyDown(key); }, 10000));
        ASSERT_TRUE(InjectXKey(key, false));
        EXPECT_TRUE(RunUntil([&] { return changes > before + 1 && !IsXKeyDown(key); }, 10000));
    }
    UnwatchXKeys(watch);
    const int after = changes;
    ASSERT_TRUE(InjectXKey(0x10, true));
    EXPECT_TRUE(RunUntil([&] { return IsXKeyDown(0x10); }, 10000)) << "asked of the server";
    EXPECT_EQ(changes, after) << "no watcher runs once unwatched";
    InjectXKey(0x10, false);
}

TEST(XInput, WithoutADisplayTheQueriesAnswerNothing) {
    std::optional<vxtest::TXvfb> server;
    if (!vxtest::FindProgram("Xvfb").empty()) {
        server.emplace();
        ASSERT_TRUE(server->Start());
        TXPointerState st;
        EXPECT_TRUE(QueryXPointer(st));
        server.reset(); // the server ends while the connection to it is kept
    }
    vxtest::ScopedEnv none("DISPLAY", "");
    TXPointerState st;
    EXPECT_FALSE(QueryXPointer(st));
    EXPECT_FALSE(IsXKeyDown(0x10));
    EXPECT_EQ(XVirtualKeyScan(u'a'), 0xFFFF);
}

} // namespace
