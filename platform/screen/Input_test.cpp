#include "platform/screen/Input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
