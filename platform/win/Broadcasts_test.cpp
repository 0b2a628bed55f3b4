#include "platform/win/Broadcasts.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

namespace {
// A receiver of another process, as far as the folder shows: a datagram socket bound at lPath.
int BindDatagram(const std::string& lPath) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, lPath.c_str(), sizeof a.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

size_t Pending(int lFd) {
    size_t n = 0;
    char d[512];
    while (recv(lFd, d, sizeof d, MSG_DONTWAIT) > 0)
        ++n;
    return n;
}
} // namespace

// The folder is read once and then watched: each way a receiver can come between two announcements is seen
// by the next one, and a receiver that went gets nothing more.
TEST(Broadcasts, ReachReceiversThatCameAfterTheFolderWasRead) {
    vxtest::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string folder = PrivateUserFolder("announce");
    EXPECT_TRUE(BroadcastRegisteredMessage(u"VX Test Alive", 1, 0)); // nobody else listens yet
    struct TCase {
        const char* Way;
        std::string Path;
        std::function<int()> Arrive;
    };
    const std::vector<TCase> cases = {
        {"bound in the folder", folder + "/1001.sock", [&] { return BindDatagram(folder + "/1001.sock"); }},
        {"moved into the folder", folder + "/1002.sock",
         [&] {
             const int fd = BindDatagram(folder + "/1002.tmp");
             return rename((folder + "/1002.tmp").c_str(), (folder + "/1002.sock").c_str()) == 0 ? fd : -1;
         }},
        {"in a folder made anew", folder + "/1003.sock",
         [&] {
             for (const char* f : {"/1001.sock", "/1002.sock"})
                 unlink((folder + f).c_str());
             rmdir(folder.c_str());
             PrivateUserFolder("announce");
             return BindDatagram(folder + "/1003.sock");
         }},
    };
    std::vector<std::pair<int, std::string>> receivers;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Way);
        const int fd = c.Arrive();
        ASSERT_GE(fd, 0);
        receivers.emplace_back(fd, c.Path);
        EXPECT_TRUE(BroadcastRegisteredMessage(u"VX Test Alive", 1, 1));
        // each receiver still in the folder exactly once; the removed ones nothing
        for (const auto& [f, path] : receivers)
            EXPECT_EQ(Pending(f), access(path.c_str(), F_OK) == 0 ? 1u : 0u) << path;
    }
    for (const auto& r : receivers)
        close(r.first);
    ProcessMessages();
}
