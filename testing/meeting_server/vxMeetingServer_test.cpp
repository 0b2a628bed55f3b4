// The local meeting server against peers that misbehave: written with the framing alone (no engine), so
// that a peer can stop reading, trickle bytes or stop in the middle of a frame.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/vxExtensibleStrings.h"
#include "net/vxSocketFraming.h"
#include "platform/socket/BlockSocket.h"
#include "platform/socket/SocketSystem.h"
#include "platform/tls/ssl_sbb.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 20000;
const String cMeeting = u"m";

TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// A client that speaks the framing by hand.
class TPeer {
  public:
    TPeer() {
        Writer.OnWrite = [this](const uint8_t* d, size_t n) { return int64_t(Socket.SendBuffer(d, int(n))); };
        Reader.OnCommand = [this](uint16_t id, TBytes&& data) { Got.push_back({id, std::move(data)}); };
    }
    bool Connect(int lPort) {
        Socket.Connect(u"127.0.0.1", IntToStr(lPort));
        Socket.SetSendTimeout(5000); // a test that goes wrong fails instead of hanging in a send
        return Socket.GetLastError() == 0;
    }
    void Send(uint16_t lCommand, const TBytes& lData) {
        Writer.SendCommand(lCommand, lData, false);
        Writer.Flush();
    }
    // Reads all that has come, waiting up to lMs for the first bytes; false when the server closed.
    bool Read(int lMs) {
        for (int wait = lMs; Socket.CanRead(wait); wait = 0) {
            const size_t room = Reader.ReceiveRoom();
            const int n = Socket.RecvBuffer(Reader.ReceiveBuffer(), int(room));
            if (n <= 0) return false;
            Reader.Received(size_t(n));
        }
        return true;
    }
    // Reads until the server closes the connection; false when it stays open for lMs.
    bool Closed(uint32_t lMs = cWaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMs);
        while (std::chrono::steady_clock::now() < end)
            if (!Read(50)) return true;
        return false;
    }
    int Count(uint16_t lCommand) const {
        return int(std::count_if(Got.begin(), Got.end(), [&](const auto& c) { return c.first == lCommand; }));
    }
    // Reads until lCondition holds; false after lMs or when the server closed.
    bool ReadUntil(const std::function<bool()>& lCondition, uint32_t lMs = cWaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMs);
        while (!lCondition()) {
            if (std::chrono::steady_clock::now() > end || !Read(50)) return lCondition();
        }
        return true;
    }
    // The handshake of a data session.
    bool Handshake(const String& lDN) {
        Send(100, Payload([](auto& w) { w.SetInteger(111, 0); }));
        Send(103, Payload([&](auto& w) {
                 w.SetUnicodeString(100, lDN + u" name");
                 w.SetUnicodeString(101, lDN);
                 w.SetInteger(106, 1);
                 if (!SysInfo.empty()) w.SetByteArray(160, SysInfo);
             }));
        Send(104, {});
        return ReadUntil([&] { return Count(104) > 0; });
    }
    bool Enter(const String& lDN, const String& lMeeting = cMeeting) {
        if (!Handshake(lDN)) return false;
        Send(1400, Payload([&](auto& w) { w.SetUnicodeString(3000, lMeeting); }));
        Send(1415, {});
        // In once its own record came.
        return ReadUntil([&] {
            return std::any_of(Got.begin(), Got.end(), [&](const auto& c) {
                return c.first == 1007 && TvxExtensibleStringGetter(c.second).GetUnicodeString(1000) == lDN;
            });
        });
    }

    // The compressed system information its handshake sends, when any.
    TBytes SysInfo;
    TTCPBlockSocket Socket;
    TTCPFrameWriter Writer;
    TTCPFrameReader Reader;
    std::vector<std::pair<uint16_t, TBytes>> Got;
};

class MeetingServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TvxMeetingState::TMeetingConfig m;
        m.DN = m.CN = cMeeting;
        Server.Meetings().AddMeeting(m);
    }
    // "demo", whose first participant becomes its host.
    void AddFirstHostMeeting() {
        TvxMeetingState::TMeetingConfig m;
        m.DN = m.CN = u"demo";
        m.FirstHost = true;
        Server.Meetings().AddMeeting(m);
    }
    // Ada, who enters "demo" first and so as its host, and Bob, a participant.
    bool EnterAdaAndBob(TPeer& lAda, TPeer& lBob) {
        AddFirstHostMeeting();
        const int port = Server.AddPort(TvxMeetingServer::pmPlain);
        return lAda.Connect(port) && lAda.Enter(u"cn=ada", u"demo") && lBob.Connect(port) &&
               lBob.Enter(u"cn=bob", u"demo");
    }
    // The id of the data connection whose participant has this DN, or -1.
    int ConnectionOf(const String& lDN) {
        for (const auto& c : Server.Connections())
            if (!c.Closed && c.SessionType == 0 && AnsiSameText(c.DN, lDN)) return c.Id;
        return -1;
    }
    bool Closed(int lId) {
        return Server.WaitFor([&] { return Server.Connection(lId).Closed; }, cWaitMs);
    }
    TvxMeetingServer Server;
};

TEST_F(MeetingServerTest, APeerThatStopsReadingHoldsUpNobodyAndIsDropped) {
    // The stall limit leaves room for a loaded machine, where a reading peer's thread may wait a while for a core.
    Server.SetLimits(30000, 30000, 2000, size_t(1) << 20);
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    TPeer stalled, ada, bob;
    ASSERT_TRUE(stalled.Connect(port));
    SetSocketBufferSize(stalled.Socket.GetSocket(), false, 4096);
    ASSERT_TRUE(stalled.Enter(u"cn=stalled"));
    const int stalledId = ConnectionOf(u"cn=stalled");
    ASSERT_TRUE(ada.Connect(port) && ada.Enter(u"cn=ada"));
    ASSERT_TRUE(bob.Connect(port) && bob.Enter(u"cn=bob"));
    // Each name change goes to everyone as a record of some 16 KB: far more in all than the stalled peer's
    // socket buffers hold.
    constexpr int cChanges = 700;
    const String padding(16000, u'x');
    const auto changes = [](const TPeer& p) {
        return int(std::count_if(p.Got.begin(), p.Got.end(),
                                 [](const auto& c) { return c.first == 1007 && c.second.size() > 16000; }));
    };
    // The healthy peers read all the time on threads of their own, as real clients do, so that only the
    // stalled one ever keeps the server waiting, however the test's own thread is scheduled.
    const auto readAll = [&](TPeer& lPeer, std::atomic<int>& lSeen, bool& lDone) {
        return std::thread([&] {
            lDone = lPeer.ReadUntil(
                [&] {
                    lSeen = changes(lPeer);
                    return lSeen == cChanges;
                },
                120000);
        });
    };
    bool adaDone = false, bobDone = false;
    std::atomic<int> adaSeen{0}, bobSeen{0};
    std::thread adaReader = readAll(ada, adaSeen, adaDone), bobReader = readAll(bob, bobSeen, bobDone);
    // Ada sends as fast as the healthy peers read, a few records ahead: sent all at once, the records would
    // pile up for a reader that a loaded machine leaves without a core for a moment, past the queue's limit
    // or the stall's, and the server would rightly drop a healthy peer too.
    constexpr int cAhead = 8;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 0; i < cChanges; ++i) {
        while (std::min(adaSeen.load(), bobSeen.load()) < i - cAhead && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ada.Send(1000, Payload([&](auto& w) { w.SetUnicodeString(1001, padding + IntToStr(i)); }));
    }
    adaReader.join();
    bobReader.join();
    EXPECT_TRUE(bobDone) << changes(bob);
    EXPECT_TRUE(adaDone) << changes(ada);
    EXPECT_TRUE(Closed(stalledId));
    EXPECT_TRUE(Server.WaitFor([&] { return Server.Meetings().Entered(cMeeting).size() == 2; }, cWaitMs));
}

TEST_F(MeetingServerTest, ClosedConnectionsGiveBackTheirDescriptorsAndThreads) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    {
        TPeer warm; // the first connection makes what the process keeps for good (the TLS layer, …)
        ASSERT_TRUE(warm.Connect(port) && warm.Handshake(u"cn=warm"));
    }
    ASSERT_TRUE(Server.WaitFor([&] { return Server.LiveConnectionCount() == 0; }, cWaitMs));
    const int warmId = Server.Connections().back().Id;
    const int before = OpenDescriptors();
    for (int i = 0; i < 300; ++i) {
        TPeer p;
        ASSERT_TRUE(p.Connect(port));
        if (i % 10 == 0) ASSERT_TRUE(p.Handshake(u"cn=p" + IntToStr(i)));
    }
    // A connection the kernel took may still wait in the listener's queue: every one is taken in and ended.
    EXPECT_TRUE(Server.WaitFor(
        [&] { return Server.Connections().back().Id == warmId + 300 && Server.LiveConnectionCount() == 0; }, cWaitMs));
    EXPECT_TRUE(Server.WaitFor([&] { return OpenDescriptors() <= before + 2; }, cWaitMs))
        << before << " then " << OpenDescriptors();
    // Only the latest closed connections are remembered (a new connection lets go of the older ones).
    TPeer last;
    ASSERT_TRUE(last.Connect(port) && last.Handshake(u"cn=last"));
    EXPECT_LE(Server.ConnectionCount(), 258);
    EXPECT_EQ(Server.Connections().back().DN, u"cn=last");
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(MeetingServerTest, OutOfDescriptorsTheListenerBacksOffAndAcceptsAgainLater) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    // Whatever needs descriptors is made before there are none left: the main thread's queue, and the
    // listener's thread, which the sanitizers check as it starts.
    {
        TPeer warm;
        ASSERT_TRUE(warm.Connect(port) && warm.Handshake(u"cn=warm"));
    }
    ASSERT_TRUE(Server.WaitFor([&] { return Server.LiveConnectionCount() == 0; }, cWaitMs));
    // The client's socket exists before the limit; its connection is what the server cannot accept.
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // Every descriptor number below the limit is taken.
    std::vector<int> fillers;
    int highest = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d))
            highest = std::max(highest, std::atoi(e->d_name));
        closedir(d);
    }
    for (int fd = 0; fd >= 0 && fd <= highest;) {
        fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) fillers.push_back(fd);
    }
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = rlim_t(fillers.back() + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int live = Server.LiveConnectionCount();
    const bool connected = connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // The window in which a listener that retries at once would spin a core.
    const double cpu0 = CpuSeconds();
    Server.WaitFor([] { return false; }, 500);
    const double cpu = CpuSeconds() - cpu0;
    const int liveWhileOut = Server.LiveConnectionCount();
    setrlimit(RLIMIT_NOFILE, &old);
    for (int fd : fillers)
        close(fd);
    ASSERT_TRUE(connected);
    EXPECT_EQ(liveWhileOut, live);
    EXPECT_LT(cpu, 0.2);
    EXPECT_TRUE(Server.WaitFor([&] { return Server.LiveConnectionCount() == live + 1; }, cWaitMs));
    close(client);
}

TEST_F(MeetingServerTest, TheLogIsKeptOnlyWhenAskedForAndTheCountsAlways) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    for (const bool keep : {true, false}) {
        Server.SetKeepLog(keep);
        TPeer p;
        ASSERT_TRUE(p.Connect(port) && p.Handshake(keep ? u"cn=kept" : u"cn=unkept"));
        const int id = ConnectionOf(keep ? u"cn=kept" : u"cn=unkept");
        for (int i = 0; i < 5; ++i)
            p.Send(202, {});
        ASSERT_TRUE(p.ReadUntil([&] { return p.Count(202) == 5; }));
        EXPECT_EQ(Server.Received(id, 202), 5);
        EXPECT_EQ(Server.Log(id).empty(), !keep);
    }
}

TEST_F(MeetingServerTest, TheLogKeepsTheLatestCommands) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    TPeer p;
    ASSERT_TRUE(p.Connect(port) && p.Handshake(u"cn=ada"));
    const int id = ConnectionOf(u"cn=ada");
    constexpr int cEchoes = 11000; // each is logged twice: in and out
    for (int i = 0; i < cEchoes; ++i) {
        p.Send(202, Payload([&](auto& w) { w.SetInteger(1, i); }));
        if (i % 100 == 0) ASSERT_TRUE(p.Read(0));
    }
    ASSERT_TRUE(p.ReadUntil([&] { return p.Count(202) == cEchoes; }));
    const auto log = Server.Log(id);
    EXPECT_EQ(log.size(), 20000u);
    EXPECT_EQ(TvxExtensibleStringGetter(log.back().Data).GetInteger(1), cEchoes - 1);
    EXPECT_EQ(Server.Received(id, 202), cEchoes);
}

TEST_F(MeetingServerTest, ASecondSessionOfTheSameNameReplacesTheFirst) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    TPeer bob, ada, again;
    ASSERT_TRUE(bob.Connect(port) && bob.Enter(u"cn=bob"));
    ASSERT_TRUE(ada.Connect(port) && ada.Enter(u"cn=ada"));
    const int first = ConnectionOf(u"cn=ada");
    ASSERT_TRUE(again.Connect(port) && again.Enter(u"CN=Ada")); // names compare without case
    // The older connection closes after the new one is in: until it has, both carry the name.
    ASSERT_TRUE(Closed(first));
    const int second = ConnectionOf(u"CN=Ada");
    EXPECT_NE(second, first);
    const auto in = Server.Meetings().Entered(cMeeting);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[1].Connection, second);
    // Bob saw Ada leave before she came back, so his list holds her once.
    ASSERT_TRUE(bob.ReadUntil([&] { return bob.Count(1005) == 1 && bob.Count(1007) == 3; }));
    int left = -1, back = -1;
    for (size_t i = 0; i < bob.Got.size(); ++i) {
        const String dn = TvxExtensibleStringGetter(bob.Got[i].second).GetUnicodeString(1000);
        if (bob.Got[i].first == 1005 && AnsiSameText(dn, u"cn=ada")) left = int(i);
        if (bob.Got[i].first == 1007 && dn == u"CN=Ada") back = int(i);
    }
    EXPECT_GE(left, 0);
    EXPECT_GT(back, left);
    // The old session's end takes nobody out.
    ada.Socket.CloseSocket();
    EXPECT_FALSE(Server.WaitFor([&] { return Server.Meetings().Entered(cMeeting).size() != 2; }, 300));
}

TEST_F(MeetingServerTest, AnUnknownMeetingIsDeniedAndClosedSoNoClientWaitsForIt) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    TPeer bob;
    ASSERT_TRUE(bob.Connect(port) && bob.Handshake(u"cn=bob"));
    bob.Send(1400, Payload([&](auto& w) { w.SetUnicodeString(3000, u"no such meeting"); }));
    ASSERT_TRUE(bob.ReadUntil([&] { return bob.Count(1401) == 1; }));
    EXPECT_EQ(bob.Count(1408), 1);
    EXPECT_EQ(bob.Count(1400), 0);
    EXPECT_TRUE(Server.Meetings().Entered(u"no such meeting").empty());
}

TEST_F(MeetingServerTest, ADataSessionKeepsItsFirstSessionType) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    TPeer p;
    ASSERT_TRUE(p.Connect(port) && p.Enter(u"cn=ada"));
    const int id = ConnectionOf(u"cn=ada");
    p.Send(100, Payload([](auto& w) { w.SetInteger(111, 2); }));
    ASSERT_TRUE(p.ReadUntil([&] { return p.Count(100) == 2; }));
    EXPECT_EQ(Server.Connection(id).SessionType, 0);
    p.Socket.CloseSocket();
    EXPECT_TRUE(Server.WaitFor([&] { return Server.Meetings().Participants(cMeeting).empty(); }, cWaitMs));
}

TEST_F(MeetingServerTest, TheFirstParticipantOfAFirstHostMeetingIsItsHost) {
    TPeer ada, bob;
    ASSERT_TRUE(EnterAdaAndBob(ada, bob));
    const auto in = Server.Meetings().Entered(u"demo");
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].Level, ulHost);
    EXPECT_EQ(in[1].Level, ulParticipant);
    // Ada's own record carries the host's privileges, with chat among them.
    const auto own = std::find_if(ada.Got.begin(), ada.Got.end(), [](const auto& c) {
        return c.first == 1007 && TvxExtensibleStringGetter(c.second).GetUnicodeString(1000) == u"cn=ada";
    });
    ASSERT_NE(own, ada.Got.end());
    EXPECT_EQ(TvxExtensibleStringGetter(own->second).GetInteger(1003), ulHost);
    EXPECT_TRUE(
        TPrivileges::FromMask(uint16_t(TvxExtensibleStringGetter(own->second).GetInteger(1005))).Contains(prChat));
    // In an ordinary meeting nobody is.
    TPeer cid;
    ASSERT_TRUE(cid.Connect(Server.AddPort(TvxMeetingServer::pmPlain)) && cid.Enter(u"cn=cid"));
    EXPECT_EQ(Server.Meetings().Entered(cMeeting).at(0).Level, ulParticipant);
}

// A newer session of the same name in other letter cases replaces the older one but takes none of its role:
// neither a configured host's nor the first host's. The same name letter for letter comes back to its place.
TEST_F(MeetingServerTest, ASessionUnderTheSameNameInOtherCasesNeverTakesTheHostsRole) {
    TvxMeetingState::TMeetingConfig configured;
    configured.DN = configured.CN = u"hosted";
    configured.Hosts = {u"cn=alice"};
    Server.Meetings().AddMeeting(configured);
    TvxMeetingState::TMeetingConfig first;
    first.DN = first.CN = u"demo";
    first.FirstHost = true;
    Server.Meetings().AddMeeting(first);
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    for (const String meeting : {u"hosted", u"demo"}) {
        SCOPED_TRACE(UTF8Encode(meeting));
        TPeer alice, impostor, back;
        ASSERT_TRUE(alice.Connect(port) && alice.Enter(u"cn=alice", meeting));
        ASSERT_EQ(Server.Meetings().Entered(meeting).at(0).Level, ulHost);
        ASSERT_TRUE(impostor.Connect(port) && impostor.Enter(u"CN=ALICE", meeting));
        ASSERT_TRUE(Server.WaitFor([&] { return Server.Meetings().Entered(meeting).size() == 1; }, cWaitMs));
        auto in = Server.Meetings().Entered(meeting);
        EXPECT_EQ(in.at(0).DN, u"CN=ALICE");
        EXPECT_EQ(in.at(0).Level, ulParticipant);
        ASSERT_TRUE(back.Connect(port) && back.Enter(u"cn=alice", meeting));
        ASSERT_TRUE(Server.WaitFor([&] { return Server.Meetings().Entered(meeting).size() == 1; }, cWaitMs));
        in = Server.Meetings().Entered(meeting);
        EXPECT_EQ(in.at(0).DN, u"cn=alice");
        EXPECT_EQ(in.at(0).Level, ulHost);
        back.Socket.CloseSocket();
        ASSERT_TRUE(Server.WaitFor([&] { return Server.Meetings().Participants(meeting).empty(); }, cWaitMs));
    }
}

// A chat is closed for everybody only by the one who opened it or a host; whoever comes in while it is open
// learns of it (1500) before its lines reach them.
TEST_F(MeetingServerTest, OnlyTheOwnerOrAHostClosesAChatAndLateComersLearnOfIt) {
    TvxMeetingState::TMeetingConfig m;
    m.DN = m.CN = u"chat";
    m.Hosts = {u"cn=hal"};
    Server.Meetings().AddMeeting(m);
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    TPeer hal, bob, eve;
    ASSERT_TRUE(hal.Connect(port) && hal.Enter(u"cn=hal", u"chat"));
    ASSERT_TRUE(bob.Connect(port) && bob.Enter(u"cn=bob", u"chat"));
    ASSERT_TRUE(eve.Connect(port) && eve.Enter(u"cn=eve", u"chat"));
    const auto open = [&](TPeer& p, const char16_t* dn) {
        p.Send(1500, Payload([&](auto& w) {
                   w.SetUnicodeString(2200, dn);
                   w.SetUnicodeString(2201, u"topic");
                   w.SetBoolean(2207, true);
                   w.SetBoolean(2209, true);
               }));
    };
    const auto close = [&](TPeer& p, const char16_t* dn) {
        p.Send(1502, Payload([&](auto& w) { w.SetUnicodeString(2200, dn); }));
    };
    open(bob, u"c1");
    open(bob, u"c2");
    ASSERT_TRUE(hal.ReadUntil([&] { return hal.Count(1500) == 2; }));
    close(eve, u"c1"); // neither its owner nor a host
    close(eve, u"C2");
    bob.Send(1503, Payload([](auto& w) {
                 w.SetUnicodeString(2200, u"c1");
                 w.SetUnicodeString(2206, u"still open");
             }));
    ASSERT_TRUE(eve.ReadUntil([&] { return eve.Count(1503) == 1; }));
    EXPECT_EQ(eve.Count(1502), 0);
    EXPECT_EQ(hal.Count(1502), 0);
    // A late comer hears of both chats before any line.
    TPeer dan;
    ASSERT_TRUE(dan.Connect(port) && dan.Enter(u"cn=dan", u"chat"));
    ASSERT_TRUE(dan.ReadUntil([&] { return dan.Count(1500) == 2; }));
    close(bob, u"c1"); // its owner
    close(hal, u"c2"); // a host
    ASSERT_TRUE(dan.ReadUntil([&] { return dan.Count(1502) == 2; }));
    TPeer fay;
    ASSERT_TRUE(fay.Connect(port) && fay.Enter(u"cn=fay", u"chat"));
    EXPECT_FALSE(fay.ReadUntil([&] { return fay.Count(1500) > 0; }, 300)) << "closed chats are not announced";
}

TEST_F(MeetingServerTest, SlowHandshakesAndHalfSentFramesAreDropped) {
    // The handshake has time enough on a loaded machine, but not for bytes that trickle in.
    Server.SetLimits(1500, 400, 10000, size_t(1) << 20);
    ASSERT_TRUE(vxtest::TestPki().Ok);
    ASSERT_TRUE(Server.SetCertificate(vxtest::TestPki().Read("server.crt"), vxtest::TestPki().Read("server.key"),
                                      vxtest::TestPki().Read("ca.crt")));
    const int plain = Server.AddPort(TvxMeetingServer::pmPlain);
    const int tls = Server.AddPort(TvxMeetingServer::pmTLS);
    // A byte every 25 ms: each one comes well within any read time-out, the handshake never ends.
    const TBytes hello = Payload([](auto& w) { w.SetInteger(111, 0); });
    struct TCase {
        const char* Name;
        int Port;
        TBytes Bytes;
    };
    TTCPFrameWriter framer;
    TBytes frame;
    framer.OnWrite = [&](const uint8_t* d, size_t n) {
        frame.insert(frame.end(), d, d + n);
        return int64_t(n);
    };
    framer.SendCommand(100, hello, false);
    framer.Flush();
    const TBytes clientHello = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03, 0, 0, 0, 0, 0,
                                0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0};
    for (const TCase& c : {TCase{"plain handshake", plain, frame}, TCase{"TLS handshake", tls, clientHello}}) {
        SCOPED_TRACE(c.Name);
        TPeer p;
        ASSERT_TRUE(p.Connect(c.Port));
        bool closed = false;
        for (size_t i = 0; i < c.Bytes.size() && !closed; ++i) {
            p.Socket.SendBuffer(&c.Bytes[i], 1);
            closed = !p.Read(25);
        }
        EXPECT_TRUE(closed || p.Closed()) << "still open";
    }
    // Done with the handshake in time, then half a frame and silence.
    TPeer p;
    ASSERT_TRUE(p.Connect(plain) && p.Handshake(u"cn=ada"));
    const int id = ConnectionOf(u"cn=ada");
    p.Socket.SendBuffer(frame.data(), int(frame.size() / 2));
    EXPECT_TRUE(Closed(id));
    // An idle connection between frames stays.
    TPeer idle;
    ASSERT_TRUE(idle.Connect(plain) && idle.Handshake(u"cn=bob"));
    EXPECT_FALSE(Server.WaitFor([&] { return Server.Connection(ConnectionOf(u"cn=bob")).Closed; }, 800));
}

TEST_F(MeetingServerTest, TlsRefusesOldVersionsAndSuites) {
    ASSERT_TRUE(vxtest::TestPki().Ok);
    ASSERT_TRUE(Server.SetCertificate(vxtest::TestPki().Read("server.crt"), vxtest::TestPki().Read("server.key"),
                                      vxtest::TestPki().Read("ca.crt")));
    const int port = Server.AddPort(TvxMeetingServer::pmTLS);
    struct TCase {
        const char* Name;
        TCipherLevel Level;
        int Suite;
        bool Accepted;
    };
    // Index 13 is TLS_RSA_WITH_AES_256_CBC_SHA: static RSA, CBC, SHA-1.
    for (const TCase& c :
         {TCase{"the client's default", clDefault, -1, true}, TCase{"TLS 1.0", clIntercallSIP, -1, false},
          TCase{"static RSA with CBC and SHA-1", clNoWeak, 13, false}}) {
        SCOPED_TRACE(c.Name);
        TTCPBlockSocket client;
        client.Connect(u"127.0.0.1", IntToStr(port));
        auto* ssl = dynamic_cast<TSSLSBB*>(client.GetSSL());
        ASSERT_NE(ssl, nullptr);
        ssl->SetCipherLevel(c.Level);
        ssl->SetPreferredCipher(c.Suite);
        ssl->SNIHost = u"127.0.0.1";
        EXPECT_EQ(client.SSLDoConnect(), c.Accepted) << UTF8Encode(ssl->LastErrorDesc);
    }
}

TEST(MeetingServerCertificate, ACertificateForAnotherNameIsAccepted) {
    vxtest::TempDir dir;
    ASSERT_EQ(vxtest::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                  "/CN=meeting.example", "-addext", "subjectAltName=DNS:meeting.example", "-keyout",
                                  dir.File("key.pem"), "-out", dir.File("cert.pem")}),
              0);
    const std::string cert = vxtest::ReadFileBytes(dir.File("cert.pem"));
    const std::string key = vxtest::ReadFileBytes(dir.File("key.pem"));
    EXPECT_EQ(CertificateNames(TBytes(cert.begin(), cert.end())), std::vector<String>{u"meeting.example"});
    TvxMeetingServer server;
    EXPECT_TRUE(server.SetCertificate(TBytes(cert.begin(), cert.end()), TBytes(key.begin(), key.end()),
                                      TBytes(cert.begin(), cert.end())));
    // A key that is not the certificate's is still refused.
    const TBytes otherKey = vxtest::TestPki().Read("server.key");
    EXPECT_FALSE(server.SetCertificate(TBytes(cert.begin(), cert.end()), otherKey, TBytes(cert.begin(), cert.end())));
}

// The system information each client sends in its handshake reaches the others in its record, as they
// tell a computer from a telephone by it: those in before learn it as it enters, a later one with the list.
TEST_F(MeetingServerTest, EachParticipantsSystemInformationReachesTheOthersInItsRecord) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    TPeer ada, bob, cid;
    ada.SysInfo = {1, 2, 3};
    bob.SysInfo = TBytes(5000, 7);
    ASSERT_TRUE(ada.Connect(port) && ada.Enter(u"cn=ada"));
    ASSERT_TRUE(bob.Connect(port) && bob.Enter(u"cn=bob"));
    ASSERT_TRUE(cid.Connect(port) && cid.Enter(u"cn=cid"));
    const auto sysInfoOf = [](const TPeer& lViewer, const String& lDN) {
        TBytes last;
        for (const auto& [command, data] : lViewer.Got) {
            const TvxExtensibleStringGetter r(data);
            if (command == 1007 && r.GetUnicodeString(1000) == lDN && r.GetTypeCount(1400) > 0)
                last = r.GetByteArray(1400);
        }
        return last;
    };
    ASSERT_TRUE(ada.ReadUntil([&] { return !sysInfoOf(ada, u"cn=bob").empty(); }));
    EXPECT_EQ(sysInfoOf(ada, u"cn=bob"), bob.SysInfo);
    EXPECT_EQ(sysInfoOf(cid, u"cn=ada"), ada.SysInfo);
    EXPECT_EQ(sysInfoOf(cid, u"cn=bob"), bob.SysInfo);
    // A client that sent none is not given any.
    ASSERT_TRUE(bob.ReadUntil([&] { return bob.Count(1007) >= 3; }));
    EXPECT_TRUE(sysInfoOf(bob, u"cn=cid").empty());
}

// The devices a participant reported stay in its record: who comes in later sees its microphone and camera too.
TEST_F(MeetingServerTest, ALaterNewcomerLearnsTheDevicesReportedBeforeItCame) {
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    TPeer ada, bob;
    ASSERT_TRUE(ada.Connect(port) && ada.Enter(u"cn=ada"));
    ada.Send(1110, Payload([](auto& w) {
                 w.SetByteArray(1210, {1, 2});
                 w.SetUnicodeString(1211, u"mic");
             }));
    ada.Send(1110, Payload([](auto& w) { w.SetUnicodeString(1211, u"headset"); }));
    ada.Send(1210, Payload([](auto& w) {
                 w.SetUnicodeString(1320, u"camera");
                 w.SetUnicodeString(1321, u"camera");
             }));
    ASSERT_TRUE(ada.ReadUntil([&] { return ada.Count(1007) >= 4; }));
    ASSERT_TRUE(bob.Connect(port) && bob.Enter(u"cn=bob"));
    const auto record = std::find_if(bob.Got.begin(), bob.Got.end(), [](const auto& c) {
        return c.first == 1007 && TvxExtensibleStringGetter(c.second).GetUnicodeString(1000) == u"cn=ada";
    });
    ASSERT_NE(record, bob.Got.end());
    const TvxExtensibleStringGetter r(record->second);
    EXPECT_EQ(r.GetUnicodeString(1211), u"headset") << "the latest devices only";
    EXPECT_EQ(r.GetTypeCount(1210), 0);
    EXPECT_EQ(r.GetUnicodeString(1321), u"camera");
}

// Only a host changes roles and privileges; everyone learns the change from the participant's record.
TEST_F(MeetingServerTest, AHostChangesAnothersRoleAndPrivilegesAndNobodyElseDoes) {
    TPeer ada, bob;
    ASSERT_TRUE(EnterAdaAndBob(ada, bob));
    const auto bobIn = [&] { return Server.Meetings().Entered(u"demo").at(1); };
    const auto send = [](TPeer& lFrom, uint16_t lCommand, int32_t lKey, int32_t lValue) {
        lFrom.Send(lCommand, Payload([&](auto& w) {
                       w.SetUnicodeString(1000, u"cn=bob");
                       w.SetInteger(lKey, lValue);
                   }));
    };
    send(bob, 1001, 1003, ulHost);
    send(bob, 1002, 1005, 0xFFFF);
    send(ada, 1001, 1003, ulPresenter);
    send(ada, 1002, 1005, 0x0003);
    ASSERT_TRUE(Server.WaitFor([&] { return bobIn().Level == ulPresenter && bobIn().Privileges == 3; }, cWaitMs));
    const auto told = [&](int32_t lKey, int32_t lValue) {
        return std::any_of(bob.Got.begin(), bob.Got.end(), [&](const auto& c) {
            const TvxExtensibleStringGetter r(c.second);
            return c.first == 1007 && r.GetUnicodeString(1000) == u"cn=bob" && r.GetTypeCount(lKey) > 0 &&
                   r.GetInteger(lKey) == lValue;
        });
    };
    EXPECT_TRUE(bob.ReadUntil([&] { return told(1003, ulPresenter) && told(1005, 3); }));
    EXPECT_FALSE(told(1003, ulHost)) << "a participant made himself nothing";
}

// A host's choice of who uses audio and video, and of the highest frame rate, reaches everyone in the meeting's
// data; a participant's is dropped.
TEST_F(MeetingServerTest, AHostsAudioVideoAndFrameRateChoicesReachEveryoneAndNobodyElsesDo) {
    TPeer ada, bob;
    ASSERT_TRUE(EnterAdaAndBob(ada, bob));
    // Whether Bob was told meeting data that lMatch takes.
    const auto toldData = [&](const std::function<bool(const TvxExtensibleStringGetter&)>& lMatch) {
        return std::any_of(bob.Got.begin(), bob.Got.end(), [&](const auto& c) {
            const TvxExtensibleStringGetter r(c.second);
            return c.first == 1403 && r.GetUnicodeString(3000) == u"demo" && lMatch(r);
        });
    };
    const auto told = [&](int32_t lKey, int32_t lValue) {
        return toldData([=](const auto& r) { return r.GetTypeCount(lKey) > 0 && r.GetInteger(lKey) == lValue; });
    };
    const auto toldFlag = [&](int32_t lKey, bool lValue) {
        return toldData([=](const auto& r) { return r.GetTypeCount(lKey) > 0 && r.GetBoolean(lKey) == lValue; });
    };
    // Bob, a participant, first: nothing comes of it.
    bob.Send(1422, Payload([](auto& w) {
                 w.SetInteger(3020, 9);
                 w.SetBoolean(3027, true);
             }));
    ada.Send(1422, Payload([](auto& w) {
                 w.SetInteger(3020, 2);
                 w.SetBoolean(3027, true);
             }));
    ada.Send(1420, Payload([](auto& w) {
                 w.SetInteger(3010, 3);
                 w.SetBoolean(3019, false);
             }));
    ada.Send(1424, Payload([](auto& w) { w.SetInteger(3023, 24); }));
    EXPECT_TRUE(bob.ReadUntil([&] { return told(3020, 2) && told(3010, 3) && told(3023, 24); }));
    EXPECT_TRUE(toldFlag(3027, true));
    EXPECT_TRUE(toldFlag(3019, false));
    EXPECT_FALSE(told(3020, 9)) << "a participant chose nothing";
}

TEST(MeetingServerProgram, PrintsEachMeetingsJoinLinkAndHostsADefaultMeeting) {
    struct TCase {
        std::vector<std::string> Arguments;
        std::vector<std::string> Links;
    };
    for (const TCase& c : {TCase{{}, {"meeting \"demo\": http://127.0.0.1/join?dn=demo&ports="}},
                           TCase{{"--meeting", "team a", "--meeting", "b"},
                                 {"meeting \"team a\": http://127.0.0.1/join?dn=team%20a&ports=",
                                  "meeting \"b\": http://127.0.0.1/join?dn=b&ports="}}}) {
        vxtest::TempDir dir;
        vxtest::ChildProcess server;
        std::vector<std::string> argv = {VX_MEETING_SERVER, "--port", "0"};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        ASSERT_TRUE(server.Start(argv, dir.File("out")));
        const auto has = [&](const std::string& s) { return vxtest::ReadFileBytes(dir.File("out")).find(s); };
        ASSERT_TRUE(RunUntil([&] { return has(c.Links.back()) != std::string::npos; }, cWaitMs))
            << vxtest::ReadFileBytes(dir.File("out"));
        const std::string out = vxtest::ReadFileBytes(dir.File("out"));
        const size_t colon = out.find("listening on 127.0.0.1:");
        ASSERT_NE(colon, std::string::npos);
        const std::string port = out.substr(colon + 23, out.find('\n', colon) - colon - 23);
        for (const std::string& link : c.Links)
            EXPECT_NE(out.find(link + port + "\n"), std::string::npos) << out;
    }
}

} // namespace
