// SOCKS through dante, and the request bytes that dante cannot show (SOCKS4a, SOCKS5 with a domain name).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/socket/BlockSocket.h"
#include "testing/ProxyPeers.h"
#include "testing/TestSupport.h"

namespace {

// Echoes what one connection sends.
struct TEchoServer {
    TTCPBlockSocket Listener;
    std::thread Thread;
    TEchoServer() {
        // Port 0 lets the system pick a free port, which Port() reads back. The socket listens
        // before the thread starts, so a client may connect before Accept is reached; the
        // connection waits in the backlog.
        Listener.Bind(u"127.0.0.1", u"0");
        Listener.Listen();
        Thread = std::thread([this] {
            const int h = Listener.Accept();
            if (h < 0) return;
            TTCPBlockSocket c;
            c.SetSocket(h);
            char buf[64];
            const int n = c.RecvBufferEx(buf, 4, 10000);
            if (n > 0) c.SendBuffer(buf, n);
        });
    }
    // The thread uses this object's Listener, so it must be joined before the members go;
    // destroying a joinable std::thread ends the process.
    ~TEchoServer() {
        Listener.CloseSocket();
        Thread.join();
    }
    String Port() { return IntToStr(Listener.GetLocalSinPort()); }
};

// A fake proxy: reads the client's bytes up to a total length, then sends fixed answers.
struct TScriptedSocks {
    TTCPBlockSocket Listener;
    std::thread Thread;
    std::string Received;
    // Each step is a byte count to wait for and the answer to send after it. The thread outlives
    // this constructor and so captures the steps by value.
    TScriptedSocks(std::vector<std::pair<size_t, std::string>> steps) {
        Listener.Bind(u"127.0.0.1", u"0");
        Listener.Listen();
        Thread = std::thread([this, steps] {
            const int h = Listener.Accept();
            if (h < 0) return;
            TTCPBlockSocket c;
            c.SetSocket(h);
            for (const auto& [length, answer] : steps) {
                std::string buf(length, '\0');
                const int n = c.RecvBufferEx(buf.data(), int(length), 10000);
                if (n > 0) Received.append(buf.data(), size_t(n));
                c.SendBuffer(answer.data(), int(answer.size()));
            }
        });
    }
    ~TScriptedSocks() { Wait(); }
    // What the client sent, once the script has run.
    const std::string& Wait() {
        // The thread writes Received without a lock, so it may be read only after the join. The
        // destructor calls this again after a test has; joinable() then skips a second join, which
        // would throw.
        Listener.CloseSocket();
        if (Thread.joinable()) Thread.join();
        return Received;
    }
    String Port() { return IntToStr(Listener.GetLocalSinPort()); }
};

std::string Through(TTCPBlockSocket& s) {
    if (s.SendBuffer("ping", 4) != 4) return "send failed";
    char buf[8] = {};
    return s.RecvBufferEx(buf, 4, 10000) == 4 ? std::string(buf, 4) : "no echo";
}

} // namespace

TEST(Socks, ThroughDante) {
    VX_REQUIRE_PROGRAM("danted");
    struct TCase {
        const char* Name;
        bool ServerWantsUser;
        TSocksType Type;
        const char16_t* User;
        const char16_t* Password;
        int Error;
    };
    const TCase cases[] = {
        {"SOCKS5 without authentication", false, ST_Socks5, u"", u"", 0},
        {"SOCKS4", false, ST_Socks4, u"", u"", 0},
        {"SOCKS5 with user name and password", true, ST_Socks5, u"socksuser", u"s3cret", 0},
        {"SOCKS5 with a wrong password", true, ST_Socks5, u"socksuser", u"wrong", WSAECONNREFUSED},
        {"SOCKS5 without the user the proxy asks for", true, ST_Socks5, u"", u"", WSAECONNREFUSED},
    };
    // Whether a user is demanded is fixed when dante starts, so the table is run in two passes
    // with a proxy each: first the two cases without a user, then the three where the proxy wants
    // one.
    for (bool userName : {false, true}) {
        vxtest::DantePeer dante(userName);
        ASSERT_TRUE(dante.Start()) << "danted did not start";
        for (const TCase& c : cases) {
            if (c.ServerWantsUser != userName) continue;
            SCOPED_TRACE(c.Name);
            TEchoServer target;
            TTCPBlockSocket s;
            s.SocksIP = u"127.0.0.1";
            s.SocksPort = IntToStr(dante.Port());
            s.SocksType = c.Type;
            s.SocksUsername = c.User;
            s.SocksPassword = c.Password;
            s.Connect(u"127.0.0.1", target.Port());
            ASSERT_EQ(s.GetLastError(), c.Error) << UTF8Encode(s.GetLastErrorDesc());
            if (c.Error) {
                EXPECT_EQ(s.GetSocket(), -1);
                target.Listener.CloseSocket();
                continue;
            }
            EXPECT_EQ(Through(s), "ping");
        }
    }
}

TEST(Socks, ProxyResolvesTheNameWhenAsked) {
    // SOCKS4a: address 0.0.0.1, then the user id and the name, each NUL-terminated.
    {
        // 0x5A is SOCKS4's code for a granted request. The reply is eight bytes long and "pong"
        // goes out in the same send, so a client that reads more than eight bytes for the reply
        // would swallow some of it.
        TScriptedSocks proxy({{8 + 2 + 10, std::string("\0\x5A\0\0\0\0\0\0", 8) + "pong"}});
        TTCPBlockSocket s;
        s.SocksIP = u"127.0.0.1";
        s.SocksPort = proxy.Port();
        s.SocksType = ST_Socks4;
        s.SocksUsername = u"u";
        s.SocksResolver = false;
        // Names under .test are reserved and do not resolve, so Connect can succeed only if the
        // name travels to the proxy as it stands.
        s.Connect(u"media.test", u"443");
        ASSERT_EQ(s.GetLastError(), 0) << UTF8Encode(s.GetLastErrorDesc());
        char buf[4];
        EXPECT_EQ(s.RecvBufferEx(buf, 4, 10000), 4);
        EXPECT_EQ(std::string(buf, 4), "pong"); // nothing of the proxy's answer is left in the stream
        EXPECT_EQ(proxy.Wait(), std::string("\x04\x01\x01\xBB\0\0\0\x01u\0media.test\0", 20));
    }
    // SOCKS5 with the domain-name address type; the bound address in the answer is a name too.
    {
        // The reply's length depends on its fifth byte: 4 fixed bytes, the length 4, "host" and a
        // two-byte port make 11. A client that assumed an IPv4 address would stop after 10 and
        // find the port's last byte in front of "pong".
        const std::string answer = std::string("\x05\x00\x00\x03\x04host\x00\x50", 11) + "pong";
        TScriptedSocks proxy({{3, std::string("\x05\x00", 2)}, {4 + 1 + 10 + 2, answer}});
        TTCPBlockSocket s;
        s.SocksIP = u"127.0.0.1";
        s.SocksPort = proxy.Port();
        s.SocksResolver = false;
        // The service name is turned into its port before the request is built: 443 is 0x01BB, the
        // last two bytes expected below.
        s.Connect(u"media.test", u"https");
        ASSERT_EQ(s.GetLastError(), 0) << UTF8Encode(s.GetLastErrorDesc());
        char buf[4];
        EXPECT_EQ(s.RecvBufferEx(buf, 4, 10000), 4);
        EXPECT_EQ(std::string(buf, 4), "pong");
        EXPECT_EQ(proxy.Wait(), std::string("\x05\x01\x00\x05\x01\x00\x03\x0Amedia.test\x01\xBB", 20));
    }
}

TEST(Socks, MalformedOrRefusingProxy) {
    const std::pair<std::string, int> cases[] = {
        {std::string("\x04\x00", 2), WSAECONNABORTED}, // not a SOCKS5 answer
        {std::string("\x05\xFF", 2), WSAECONNREFUSED}, // no acceptable method
        {std::string("\x05", 1), WSAECONNRESET},       // cut short
    };
    for (const auto& [answer, error] : cases) {
        // With no SocksType set the client speaks SOCKS5, so the script waits for its three-byte
        // greeting. After this single step the proxy sends nothing more.
        TScriptedSocks proxy({{3, answer}});
        TTCPBlockSocket s;
        s.SocksIP = u"127.0.0.1";
        s.SocksPort = proxy.Port();
        s.Connect(u"127.0.0.1", u"80");
        EXPECT_EQ(s.GetLastError(), error) << UTF8Encode(s.GetLastErrorDesc());
        EXPECT_EQ(s.GetSocket(), -1);
    }
}
