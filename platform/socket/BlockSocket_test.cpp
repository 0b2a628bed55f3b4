// The block socket over real loopback connections.
#include "platform/socket/BlockSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "testing/TestSupport.h"

namespace {

// Drives TTCPBlockSocket through connecting, transferring, refusal, time-out and closing, and
// checks error codes by their Winsock numbers even though the system reports errno values. The
// connection tests build a pair through Open, which must succeed before Client and Accepted are
// used as the two ends of one stream. Open runs on a single thread: the kernel finishes the
// handshake into the listen queue, so Connect can return before Accept is called.
struct TLoopbackPair {
    TTCPBlockSocket Server, Client, Accepted;
    bool Open(const String& address) {
        // Port 0 lets the system choose a free port, so parallel runs don't collide; the chosen
        // number is read back for Connect.
        Server.Bind(address, u"0");
        if (Server.GetLastError()) return false;
        Server.Listen();
        Client.Connect(address, IntToStr(Server.GetLocalSinPort()));
        if (Client.GetLastError()) return false;
        const int h = Server.Accept();
        if (h < 0) return false;
        Accepted.SetSocket(h);
        return true;
    }
};

// Binds ::1 with port 0 as a trial, since a host may create IPv6 sockets and still have no IPv6
// loopback address.
bool HaveIPv6Loopback() {
    const int s = socket(AF_INET6, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

} // namespace

TEST(BlockSocket, ConnectsAndMovesBytesOverIPv4AndIPv6) {
    for (const String& address : {String(u"127.0.0.1"), String(u"::1")}) {
        if (address == u"::1" && !HaveIPv6Loopback()) continue;
        TLoopbackPair pair;
        ASSERT_TRUE(pair.Open(address)) << UTF8Encode(address) << " " << pair.Client.GetLastError();
        EXPECT_EQ(pair.Client.GetRemoteSinIP(), address);
        EXPECT_EQ(pair.Accepted.GetRemoteSinIP(), address);
        EXPECT_EQ(pair.Client.GetFamily(), address == u"::1" ? AF_INET6 : AF_INET);
        const char text[] = "hello";
        ASSERT_EQ(pair.Client.SendBuffer(text, 5), 5);
        // Five bytes travel without a terminator; the zeroed buffer supplies the one EXPECT_STREQ
        // needs.
        char buf[16] = {};
        ASSERT_EQ(pair.Accepted.RecvBufferEx(buf, 5, 5000), 5);
        EXPECT_STREQ(buf, "hello");
    }
}

TEST(BlockSocket, RefusedPortReportsWinsockCode) {
    TTCPBlockSocket s;
    s.Connect(u"127.0.0.1", IntToStr(vxtest::FreePort()));
    EXPECT_EQ(s.GetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(s.GetSocket(), -1);
    // The .invalid top-level domain is reserved and never resolves.
    s.Connect(u"no-such-host.invalid", u"80");
    EXPECT_EQ(s.GetLastError(), WSAHOST_NOT_FOUND);
}

TEST(BlockSocket, TimedReadCollectsUntilQuiet) {
    TLoopbackPair pair;
    ASSERT_TRUE(pair.Open(u"127.0.0.1"));
    char buf[64];
    int err = 0;
    EXPECT_EQ(pair.Accepted.RecvBufferEx(buf, sizeof buf, 5, &err), 0);
    EXPECT_EQ(err, WSAETIMEDOUT);
    ASSERT_EQ(pair.Client.SendBuffer("abc", 3), 3);
    // Fewer bytes than asked for: they come back with the time-out code, which callers count as good.
    EXPECT_EQ(pair.Accepted.RecvBufferEx(buf, sizeof buf, 200, &err), 3);
    EXPECT_EQ(err, WSAETIMEDOUT);
    pair.Client.CloseSocket();
    // 0 without a time-out is the orderly end of the stream after the peer closed.
    EXPECT_EQ(pair.Accepted.RecvBuffer(buf, sizeof buf, &err), 0);
}

TEST(BlockSocket, CloseWakesBlockedReader) {
    TLoopbackPair pair;
    ASSERT_TRUE(pair.Open(u"127.0.0.1"));
    // 99 cannot come from a 16-byte read, so the check also fails if the reader never stored a
    // result.
    int result = 99;
    std::thread reader([&] {
        char buf[16];
        result = pair.Accepted.RecvBuffer(buf, sizeof buf);
    });
    pair.Accepted.CloseSocket(); // whether the reader is inside recv yet or not, it must come back
    // Joining first makes the read of result free of a data race.
    reader.join();
    EXPECT_LE(result, 0);
}

TEST(BlockSocket, ErrnoTableAndMissingTlsPlugin) {
    // EPIPE and ECONNRESET share 10054, and 0 must stay 0 so that success is not turned into an
    // error.
    const std::pair<int, int> cases[] = {{ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},  {ECONNRESET, 10054},
                                         {EPIPE, 10054},        {EADDRINUSE, 10048}, {0, 0}};
    for (const auto& [e, w] : cases)
        EXPECT_EQ(ErrnoToSocketError(e), w) << e;
    if (SSLImplementationInstalled()) GTEST_SKIP() << "a TLS plug-in is installed";
    TTCPBlockSocket s;
    EXPECT_FALSE(s.SSLDoConnect());
    EXPECT_EQ(s.GetLastError(), WSAEPROTONOSUPPORT);
}
