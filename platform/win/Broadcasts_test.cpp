#include "platform/win/Broadcasts.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/Threads.h"
#include "platform/win/UserFolder.h"
#include "testing/TestSupport.h"

namespace {
// The receiver thread's state letter and its context switches, from /proc.
struct TThreadState {
    char State = 0;
    uint64_t Switches = 0;
};

TThreadState ReceiverState() {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Announcements") continue;
        TThreadState t;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size()) t.State = line[close + 2];
        std::ifstream status(e.path() / "status");
        std::string key;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                uint64_t n = 0;
                status >> n;
                t.Switches += n;
            }
        }
        return t;
    }
    return {};
}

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
    ASSERT_TRUE(RunUntil([] { return ReceiverState().State == 'S'; }, 5000));
    const TThreadState before = ReceiverState();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(BroadcastRegisteredMessage(u"VX Test Alive", 1, i));
    ASSERT_TRUE(RunUntil([&] { return l.Got.size() == 6; }, 5000));
    EXPECT_EQ(l.Got[5], (std::pair<WPARAM, LPARAM>(1, 4)));
    EXPECT_EQ(ReceiverState().Switches, before.Switches);
    EXPECT_FALSE(BroadcastRegisteredMessage(u"", 0, 0));
    DeallocateObjectWindow(wnd);
}
