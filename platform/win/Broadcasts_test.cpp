#include "platform/win/Broadcasts.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/rtl/Threads.h"
#include "platform/win/UserFolder.h"
#include "testing/TestSupport.h"

namespace {
struct TListener {
    uint32_t Msg = 0;
    std::vector<std::pair<WPARAM, LPARAM>> Got;
    void WndProc(TMessage& m) {
        if (m.Msg == Msg) Got.emplace_back(m.WParam, m.LParam);
    }
};
} // namespace

TEST(Broadcasts, ReachTheWindowsOfThisUserAndDropStaleReceivers) {
    vxtest::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // a receiver whose process is gone
    const std::string stale = PrivateUserFolder("announce") + "/999999999.sock";
    {
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, stale.c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(fd);
    }
    TListener l;
    l.Msg = RegisterWindowMessage(u"VX Test Alive");
    HWND wnd = AllocateObjectWindow(MakeMethod(&l, &TListener::WndProc));
    ListenForBroadcasts();
    ASSERT_TRUE(IsListeningForBroadcasts());
    EXPECT_TRUE(BroadcastRegisteredMessage(u"vx test alive", 1, 42));
    ASSERT_TRUE(RunUntil([&] { return l.Got.size() == 1; }, 5000));
    EXPECT_EQ(l.Got[0], (std::pair<WPARAM, LPARAM>(1, 42)));
    EXPECT_NE(access(stale.c_str(), F_OK), 0);
    // This process's own windows get the next ones without its receiver waking for them.
    ASSERT_TRUE(RunUntil([] { return vxtest::ThreadActivity("Announcements").State == 'S'; }, 5000));
    const vxtest::TThreadActivity before = vxtest::ThreadActivity("Announcements");
    ASSERT_TRUE(before.Found);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(BroadcastRegisteredMessage(u"VX Test Alive", 1, i));
    ASSERT_TRUE(RunUntil([&] { return l.Got.size() == 6; }, 5000));
    EXPECT_EQ(l.Got[5], (std::pair<WPARAM, LPARAM>(1, 4)));
    EXPECT_EQ(vxtest::ThreadActivity("Announcements").Switches, before.Switches);
    EXPECT_FALSE(BroadcastRegisteredMessage(u"", 0, 0));
    DeallocateObjectWindow(wnd);
}
