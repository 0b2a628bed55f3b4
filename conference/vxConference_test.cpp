// The engine against the local meeting server over loopback: handshake, gates, race, redirect, reconnection,
// keep-alive, buffers and a server that misbehaves.
#include "conference/vxConference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "net/vxProxyFromUrl.h"
#include "net/vxSocketFraming.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/ProxyPeers.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 20000;
using TServer = TvxMeetingServer;

TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

// The payload of the first command of an id that the connection received.
TBytes FirstReceived(TServer& s, int lId, uint16_t lCommand) {
    for (const auto& l : s.Log(lId))
        if (l.Incoming && l.Command == lCommand) return l.Data;
    return {};
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine = std::make_unique<TvxConference>();
        Engine->SetDN(u"cn=ada,o=example");
        Engine->SetCN(u"Ada");
        Engine->OnConnected = [this](TObject*) { ++Connects; };
        Engine->OnDisconnected = [this](TObject*) { ++Disconnects; };
        Engine->OnError = [this](TObject*, int32_t type, int32_t, const String& text) {
            ++Errors;
            LastError = text;
            (void)type;
        };
    }
    void TearDown() override { FreeEngine(); }
    void FreeEngine() {
        Engine.reset();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    // The server's certificate from the test CA, which the sessions of this process then trust.
    bool UseTestCA() {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        return pki.Ok && Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt"));
    }
    // Connects the data session to a plain port of the server and waits for the handshake.
    int ConnectData(int lPort) {
        Engine->Connect(u"127.0.0.1", lPort, false, false);
        EXPECT_TRUE(Server.WaitFor([&] { return Connects == 1 && Server.Attached(tcpData) > 0; }, cWaitMs));
        return Server.Attached(tcpData);
    }

    TServer Server; // outlives the engine
    std::unique_ptr<TvxConference> Engine;
    int Connects = 0, Disconnects = 0, Errors = 0;
    String LastError;
};

} // namespace

TEST_F(EngineTest, HandshakeOfDataAndAudioSessions) {
    const int port = Server.AddPort(TServer::pmPlain);
    const int data = ConnectData(port);
    ASSERT_GT(data, 0);
    const auto info = Server.Connection(data);
    EXPECT_EQ(info.DN, u"cn=ada,o=example");
    EXPECT_EQ(Engine->GetSelfUID(), info.ParticipantUID);
    EXPECT_FALSE(Engine->GetSelfGUID().IsEmpty());
    EXPECT_EQ(Engine->GetRemotePort(), port);
    EXPECT_EQ(Engine->GetConnectionText(), u"Direct TCP using port " + IntToStr(port) + u" ");
    EXPECT_EQ(Engine->GetConnection(), Engine->GetConnectionText()); // no catalogue loaded
    EXPECT_TRUE(
        Server.WaitFor([&] { return Server.Received(data, 108) == 1 && Server.Received(data, 121) == 1; }, cWaitMs));
    EXPECT_EQ(TvxExtensibleStringGetter(FirstReceived(Server, data, 108)).GetUnicodeString(161),
              Engine->GetConnectionText());
    EXPECT_EQ(TvxExtensibleStringGetter(FirstReceived(Server, data, 121)).GetInteger(200), 1000);

    // The meeting's name comes with its 1400 (its entry is declined here).
    bool opened = false;
    Engine->OnConferenceOpen = [&](TObject*, const String&, String&, bool& lAllow) {
        opened = true;
        lAllow = false;
    };
    Server.Send(data, 1400, Payload([](TvxExtensibleStringSetter& w) { w.SetUnicodeString(3000, u"meeting-1"); }));
    ASSERT_TRUE(Server.WaitFor([&] { return opened; }, cWaitMs));
    Engine->OnConferenceOpen = nullptr;
    Engine->ConnectTCPSession(tcpAudio, 0);
    ASSERT_TRUE(Server.WaitFor([&] { return Server.Attached(tcpAudio) > 0; }, cWaitMs));
    const int audio = Server.Attached(tcpAudio);
    EXPECT_EQ(Connects, 1);

    // Which keys each session type's settings carry.
    struct TCase {
        int Id;
        int32_t Key;
        bool Present;
    } const cases[] = {
        {data, 101, true},  {data, 100, true},  {data, 107, true},   {data, 106, true},   {data, 105, true},
        {data, 109, true},  {data, 160, true},  {data, 108, true},   {data, 112, false},  {audio, 101, true},
        {audio, 112, true}, {audio, 108, true}, {audio, 100, false}, {audio, 107, false}, {audio, 160, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TvxExtensibleStringGetter(FirstReceived(Server, c.Id, 103)).GetTypeExist(c.Key), c.Present)
            << "connection " << c.Id << " key " << c.Key;
    const TvxExtensibleStringGetter hello(FirstReceived(Server, audio, 100));
    EXPECT_EQ(hello.GetInteger(111), int32_t(tcpAudio));
    EXPECT_EQ(hello.GetInteger(102), Engine->GetSelfUID());
    EXPECT_EQ(TvxExtensibleStringGetter(FirstReceived(Server, audio, 103)).GetUnicodeString(112), u"meeting-1");
    EXPECT_EQ(TvxExtensibleStringGetter(FirstReceived(Server, data, 103)).GetInteger(108), -1);
    EXPECT_EQ(Errors, 0);

    // The data session's settings carry this computer's system information report.
    const TBytes report =
        DecompressBytes(TvxExtensibleStringGetter(FirstReceived(Server, data, 103)).GetByteArray(160));
    ASSERT_FALSE(report.empty());
    TvxSystemInformation sysInfo;
    sysInfo.LoadFromXml(report);
    EXPECT_EQ(sysInfo.Application().Name, ExtractFileName(GetModuleFileName()));
    EXPECT_NE(sysInfo.Application().CommandLine.find(ExtractFileName(GetModuleFileName())), String::npos);
    EXPECT_GT(sysInfo.Computer().ProcessorCount, 0);
    EXPECT_FALSE(sysInfo.OperatingSystem().Name.empty());
}

TEST_F(EngineTest, TheOwnNamesAreReadSafelyWhileRecordingSettingsChangeThem) {
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    constexpr int32_t cRounds = 300;
    for (int32_t i = 1; i <= cRounds; ++i)
        Server.Send(data, 130, Payload([i](auto& w) {
                        w.SetUnicodeString(400, u"Recorder " + IntToStr(i));
                        w.SetUnicodeString(401, u"cn=recorder" + IntToStr(i % 2) + u",o=example");
                        w.SetInteger(402, i);
                    }));
    // The main thread reads the names all the while the dispatch thread writes them.
    String dn, cn;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cWaitMs);
    while (Engine->GetSelfUID() != cRounds && std::chrono::steady_clock::now() < deadline) {
        dn = Engine->GetDN();
        cn = Engine->GetCN();
        ProcessMessages();
    }
    ASSERT_EQ(Engine->GetSelfUID(), cRounds);
    EXPECT_EQ(Engine->GetDN(), u"cn=recorder0,o=example");
    EXPECT_EQ(Engine->GetCN(), u"Recorder " + IntToStr(cRounds));
}

// The text says whether the desktop's settings named the proxy or a PAC script they named chose it.
TEST_F(EngineTest, ConnectionTextTellsHowTheProxyWasFound) {
    VX_REQUIRE_PROGRAM("squid");
    vxtest::SquidPeer squid(vxtest::SquidPeer::None);
    ASSERT_TRUE(squid.Start()) << "squid did not start";
    const int port = Server.AddPort(TServer::pmPlain);
    const std::string proxy = "127.0.0.1:" + std::to_string(squid.Port());
    vxtest::TempDir home;
    std::ofstream(home.File("proxy.pac"))
        << "function FindProxyForURL(url, host) { return 'PROXY " << proxy << "'; }\n";
    std::ofstream(home.File("kioslaverc"))
        << "[Proxy Settings]\nProxyType=2\nProxy Config Script=file://" << home.File("proxy.pac") << "\n";
    const std::string proxyUrl = "http://" + proxy;
    struct TCase {
        const char* HttpProxy;
        const char* Desktop;
        String Text;
    } const cases[] = {
        {nullptr, nullptr, u"Direct TCP using port " + IntToStr(port) + u" "},
        {proxyUrl.c_str(), nullptr, u"HTTP tunnel proxy using " + UTF8Decode(proxy) + u" [Auto] "},
        {nullptr, "KDE", u"HTTP tunnel proxy using " + UTF8Decode(proxy) + u" [PAC] "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Text));
        vxtest::EnvScope env{{"HOME", home.Path().c_str()},
                             {"XDG_CONFIG_HOME", home.Path().c_str()},
                             {"XDG_CURRENT_DESKTOP", c.Desktop},
                             {"GSETTINGS_BACKEND", "memory"},
                             {"http_proxy", c.HttpProxy}};
        for (const char* v : {"https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            env.Set(v, nullptr);
        TvxTCPSession::ResetProxySettings();
        FreeEngine();
        SetUp();
        Connects = 0;
        Engine->Connect(u"127.0.0.1", port, false, false);
        EXPECT_TRUE(Server.WaitFor([&] { return Connects == 1; }, cWaitMs));
        EXPECT_EQ(Engine->GetConnectionText(), c.Text);
        ResetProxyFromUrlCache();
    }
    TvxTCPSession::ResetProxySettings();
}

TEST_F(EngineTest, HandshakeAndKeepAliveRunWhileEventsAreOff) {
    Engine->SetEvents(false);
    Engine->GetKeepAlive()->SetEnabled(false); // its own every two seconds would be measured beside ours
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    Engine->SendKeepAlive();
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetPingList(tcpData).GetCount() == 1; }, cWaitMs));
    EXPECT_GE(Engine->GetAveragePing(), 0);
    // The server's disconnect notice is handled whatever Events is.
    Server.Send(data, 105, {});
    EXPECT_TRUE(Server.WaitFor([&] { return Disconnects == 1; }, cWaitMs));
}

TEST_F(EngineTest, ServerDelaysAndDropsAnswers) {
    Server.Delay(103, 300);
    Server.Drop(150);
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    Engine->SendKeepAlive();
    // The engine's own keep-alive may have come too on a slow machine: at least one.
    ASSERT_TRUE(Server.WaitFor([&] { return Server.Received(data, 150) >= 1; }, cWaitMs));
    EXPECT_FALSE(Server.WaitFor([&] { return Engine->GetPingList(tcpData).GetCount() > 0; }, 300));
}

TEST_F(EngineTest, NothingIsDispatchedAfterTheMeetingCloses) {
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    Server.Send(data, 1401, {});
    ASSERT_TRUE(Server.WaitFor([&] { return !Engine->GetDispatch(); }, cWaitMs));
    Server.Send(data, 105, {});
    Engine->SendKeepAlive();
    // The echo arrives and is not measured; nor is the disconnect notice handled. (The engine's own
    // keep-alive may have come too on a slow machine.)
    ASSERT_TRUE(Server.WaitFor([&] { return Server.Received(data, 150) >= 1; }, cWaitMs));
    EXPECT_FALSE(Server.WaitFor([&] { return Disconnects > 0 || Engine->GetPingList(tcpData).GetCount() > 0; }, 500));
}

TEST_F(EngineTest, FirstSettingsAnswerWinsTheRace) {
    VX_REQUIRE_PROGRAM("openssl");
    ASSERT_TRUE(UseTestCA());
    // Attempts still shaking hands when the race ends give up their TLS handshake.
    vxtest::ExpectLoggedExceptions gaveUp(u"DoSSL", vxtest::ExpectLoggedExceptions::cAnyTimes);
    Server.SetHandshakeDelay(60000);
    // Ports other than 80 speak TLS from the start.
    const int slow = Server.AddPort(TServer::pmSlowTLS);
    const int plain = Server.AddPort(TServer::pmTLS);
    // The slow port is tried at once, the plain one a second later; the automatic attempts follow.
    Engine->SetRemoteHost(u"127.0.0.1");
    Engine->SetRemotePorts(IntToStr(slow) + u"," + IntToStr(plain));
    Engine->Connect();
    ASSERT_TRUE(Server.WaitFor([&] { return Connects == 1; }, cWaitMs));
    EXPECT_EQ(Engine->GetRemotePort(), plain);
    // Every loser is closed and leaves the list; none got a 104. A dozen attempts are still in their TLS
    // handshakes when the race ends (seven seconds of work on an idle machine under the sanitizers), so a
    // loaded machine gets a longer wait.
    ASSERT_TRUE(Server.WaitFor(
        [&] {
            for (const auto& c : Server.Connections())
                if (c.Port == slow && !c.Closed) return false;
            return Engine->SessionCount() == 1;
        },
        3 * cWaitMs));
    int attached = 0;
    for (const auto& c : Server.Connections()) {
        if (c.Port == slow) {
            EXPECT_EQ(Server.Received(c.Id, 104), 0);
        }
        attached += c.Attached ? 1 : 0;
    }
    EXPECT_EQ(attached, 1);
    EXPECT_EQ(Errors, 0);
    FreeEngine(); // while the handshakes given up are still declared
}

TEST_F(EngineTest, LosersAndFailedAttemptsRaiseNothing) {
    VX_REQUIRE_PROGRAM("openssl");
    ASSERT_TRUE(UseTestCA());
    vxtest::ExpectLoggedExceptions gaveUp(u"DoSSL", vxtest::ExpectLoggedExceptions::cAnyTimes);
    const int refused = Server.AddPort(TServer::pmRefused);
    const int silent = Server.AddPort(TServer::pmSilent);
    Engine->SetRemoteHost(u"127.0.0.1");
    Engine->SetRemotePorts(IntToStr(refused) + u"," + IntToStr(silent));
    Engine->Connect();
    ASSERT_TRUE(Server.WaitFor([&] { return Server.ConnectionCount() >= 1; }, cWaitMs));
    EXPECT_FALSE(Server.WaitFor([&] { return Connects > 0 || Errors > 0; }, 500));
    // An Active session that cannot connect is reported: without a data session the video one has no host.
    Engine->ConnectTCPSession(tcpVideo, 0);
    ASSERT_TRUE(Server.WaitFor([&] { return Errors == 1; }, cWaitMs));
    EXPECT_EQ(LastError.rfind(u"Video: ", 0), 0u) << UTF8Encode(LastError);
    // An empty port list starts nothing.
    TvxConference idle;
    idle.SetRemoteHost(u"127.0.0.1");
    idle.Connect();
    EXPECT_EQ(idle.SessionCount(), 0);
    // Nothing to send on: dropped without a report.
    idle.OutData(TBytes{1, 2}, 1503, tcpData);
    idle.SetNormalBuffer();
    FreeEngine();
}

TEST_F(EngineTest, RedirectMovesTheDataSessionOnce) {
    VX_REQUIRE_PROGRAM("openssl");
    ASSERT_TRUE(UseTestCA());
    const int first = Server.AddPort(TServer::pmPlain);
    // A plain session moving to a port other than 80 turns TLS on.
    const int second = Server.AddPort(TServer::pmTLS);
    const int data = ConnectData(first);
    ASSERT_GT(data, 0);
    Server.Send(data, 203, Payload([&](auto& w) { w.SetInteger(300, second); }));
    ASSERT_TRUE(
        Server.WaitFor([&] { return Engine->GetRemotePort() == second && Server.Connection(data).Closed; }, cWaitMs));
    EXPECT_EQ(Server.Received(data, 202), 1); // the old session was told, and answered
    const int moved = Server.Attached(tcpData);
    EXPECT_NE(moved, data);
    EXPECT_EQ(Server.Connection(moved).Port, second);
    EXPECT_TRUE(Server.Connection(moved).TLS);
    EXPECT_EQ(Server.Connection(moved).MeetingDN, Engine->GetData().GetDN());
    EXPECT_EQ(Connects, 1);
    EXPECT_EQ(Disconnects, 0);
    EXPECT_TRUE(Engine->Connected(tcpData));
    EXPECT_TRUE(Server.WaitFor([&] { return Engine->SessionCount() == 1; }, cWaitMs));
}

TEST_F(EngineTest, StartTLSWhenTheServerAsks) {
    VX_REQUIRE_PROGRAM("openssl");
    ASSERT_TRUE(UseTestCA());
    // A plain session that may upgrade: 100 with key 115, then 109 both ways, TLS, and 103 under it.
    const int upgrading = Server.AddPort(TServer::pmStartTLS);
    Engine->Connect(u"127.0.0.1", upgrading, false, true);
    ASSERT_TRUE(Server.WaitFor([&] { return Connects == 1; }, cWaitMs)) << [&] {
        std::string log;
        for (const auto& c : Server.Connections()) {
            log += "connection " + std::to_string(c.Id) + (c.TLS ? " tls" : "") + (c.Closed ? " closed" : "") + ":";
            for (const auto& l : Server.Log(c.Id))
                log += (l.Incoming ? " <" : " >") + std::to_string(l.Command);
            log += "\n";
        }
        return log;
    }();
    const int data = Server.Attached(tcpData);
    EXPECT_TRUE(Server.Connection(data).TLS);
    std::vector<uint16_t> incoming;
    for (const auto& l : Server.Log(data))
        if (l.Incoming && incoming.size() < 3) incoming.push_back(l.Command);
    EXPECT_EQ(incoming, (std::vector<uint16_t>{100, 109, 103}));
}

TEST_F(EngineTest, UnderTLSTheSettingsFollowAtOnce) {
    VX_REQUIRE_PROGRAM("openssl");
    ASSERT_TRUE(UseTestCA());
    Server.SetAlwaysAskStartTLS(true);
    Engine->Connect(u"127.0.0.1", Server.AddPort(TServer::pmTLS), true, true);
    ASSERT_TRUE(Server.WaitFor([&] { return Connects == 1; }, cWaitMs));
    const int data = Server.Attached(tcpData);
    EXPECT_TRUE(Server.Connection(data).TLS);
    EXPECT_EQ(Server.Received(data, 109), 0);
    EXPECT_EQ(Server.Received(data, 103), 1);
}

TEST_F(EngineTest, LostAudioSessionReconnectsWhileDataLives) {
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    Engine->ConnectTCPSession(tcpAudio, 0);
    ASSERT_TRUE(Server.WaitFor([&] { return Server.Attached(tcpAudio) > 0; }, cWaitMs));
    const int audio = Server.Attached(tcpAudio);
    const auto lost = std::chrono::steady_clock::now();
    Server.Close(audio);
    ASSERT_TRUE(Server.WaitFor([&] { return Server.Attached(tcpAudio) > audio; }, cWaitMs));
    EXPECT_GE(std::chrono::steady_clock::now() - lost, std::chrono::milliseconds(2900));
    EXPECT_EQ(Disconnects, 0);
    EXPECT_TRUE(Engine->Connected(tcpData));

    // Losing the data session closes every session and starts none.
    Server.Close(data);
    ASSERT_TRUE(Server.WaitFor([&] { return Disconnects == 1; }, cWaitMs));
    EXPECT_EQ(Engine->SessionCount(), 0);
    EXPECT_EQ(Errors, 0);
}

// Each 1415 opens the audio and video sessions anew: the ones they replace are closed, so a server that asks
// again and again never makes them pile up, even while it leaves their handshakes unanswered (nothing else
// then closes them).
TEST_F(EngineTest, RepeatedEnterKeepsOneAudioAndOneVideoSession) {
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    Server.Drop(103);
    const auto open = [&](int lType) {
        int n = 0;
        for (const auto& c : Server.Connections())
            if (c.SessionType == lType && !c.Closed) ++n;
        return n;
    };
    int entered = 0; // the main thread's part of a 1415 runs after the dispatch thread's has opened the sessions
    Engine->OnConferenceEntered = [&](TObject*) { ++entered; };
    constexpr int cEnters = 6;
    for (int i = 0; i < cEnters; ++i)
        Server.Send(data, 1415, {});
    ASSERT_TRUE(Server.WaitFor([&] { return entered == cEnters; }, cWaitMs));
    EXPECT_TRUE(Server.WaitFor(
        [&] {
            return Engine->SessionCount() == 3 && open(tcpAudio) == 1 && open(tcpVideo) == 1 &&
                   TvxTCPSession::SessionThreadCount() == 3;
        },
        cWaitMs))
        << Engine->SessionCount() << " sessions, " << open(tcpAudio) << " audio, " << open(tcpVideo) << " video, "
        << TvxTCPSession::SessionThreadCount() << " session threads";
    EXPECT_TRUE(Engine->Connected(tcpData));
    EXPECT_EQ(Disconnects, 0);
    Engine->OnConferenceEntered = nullptr;
}

// The main thread rewrites the meeting's data on every update while sessions shake hands on their own
// threads; each handshake names the meeting as it was last published. (Under ThreadSanitizer this showed
// the handshake reading the data as the main thread wrote it.)
TEST_F(EngineTest, HandshakesNameTheMeetingWhileItsDataChanges) {
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    int updates = 0;
    Engine->OnConferenceUpdate = [&](TObject*, const String&) { ++updates; };
    const auto named = [](int i) { return u"meeting-" + IntToStr(i); };
    constexpr int cRounds = 4, cUpdates = 8;
    int audio = -1;
    for (int round = 0; round < cRounds; ++round) {
        Engine->ConnectTCPSession(tcpAudio, 0);
        for (int i = 0; i < cUpdates; ++i)
            Server.Send(data, 1403, Payload([&](TvxExtensibleStringSetter& w) {
                            w.SetUnicodeString(3000, named(round * cUpdates + i));
                            w.SetInteger(3011, i % 2 ? 2 : 1); // VoIP or not: the dispatch threads read it too
                        }));
        ASSERT_TRUE(Server.WaitFor(
            [&] { return updates == (round + 1) * cUpdates && Server.Attached(tcpAudio) > audio; }, cWaitMs));
        audio = Server.Attached(tcpAudio);
    }
    Engine->ConnectTCPSession(tcpAudio, 0);
    ASSERT_TRUE(Server.WaitFor([&] { return Server.Attached(tcpAudio) > audio; }, cWaitMs));
    EXPECT_EQ(Server.Connection(Server.Attached(tcpAudio)).MeetingDN, named(cRounds * cUpdates - 1));
    Engine->OnConferenceUpdate = nullptr;
}

TEST_F(EngineTest, ServerBufferIsSentOnlyWhenItChanges) {
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    Engine->SetNormalBuffer();
    Engine->SetNormalBuffer();
    Engine->SetFastBuffer(); // the client side changes, the server's stays 65535
    Engine->OutStep(8000, u"marker", {});
    ASSERT_TRUE(Server.WaitFor([&] { return Server.Received(data, 121) == 2; }, cWaitMs));
    EXPECT_EQ(Server.Received(data, 152), 1);
    EXPECT_EQ(TvxExtensibleStringGetter(FirstReceived(Server, data, 152)).GetInteger(510), 65535);
}

TEST_F(EngineTest, BandwidthTestAndSendRates) {
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    EXPECT_EQ(Engine->GetBitsPerSecond(3, 1100), 0); // no audio session
    Engine->SetTest(true);
    EXPECT_TRUE(Engine->GetTest());
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetBitsPerSecond(3) > 0; }, cWaitMs));
    Engine->SetTest(false);
    EXPECT_FALSE(Engine->GetTest());
    Engine->OutStep(1, u"", {});
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetBitsPerSecond(3, 121) > 0; }, cWaitMs));
}

TEST_F(EngineTest, QosTypeTravelsInTheSettings) {
    Engine->EnableQos(tcpData, 6); // out of range: ignored
    Engine->EnableQos(tcpData, QOSTrafficTypeControl);
    const int data = ConnectData(Server.AddPort(TServer::pmPlain));
    ASSERT_GT(data, 0);
    EXPECT_EQ(TvxExtensibleStringGetter(FirstReceived(Server, data, 103)).GetInteger(108),
              int32_t(QOSTrafficTypeControl));
    Engine->DisableQos();
}

TEST_F(EngineTest, MisbehavingServerLeavesADisconnectionNotACrash) {
    // A first chunk of a command announcing more than any command may hold, with a valid checksum.
    const auto lyingChunk = [] {
        TBytes payload = {0x0A, 0x20, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
        const uint16_t field = cLastChunk | 1503;
        const uint32_t sum = HashBuffer64(payload.data(), payload.size());
        TBytes chunk = {uint8_t(field), uint8_t(field >> 8), uint8_t(sum), uint8_t(sum >> 8)};
        chunk.insert(chunk.end(), payload.begin(), payload.end());
        chunk.insert(chunk.end(), {'E', 'O', 'S'});
        return chunk;
    };
    struct TCase {
        const char* Name;
        TBytes Bytes;
        bool CloseAfter;
        bool Corrupt; // counted as corrupt data while the session stays
    } const cases[] = {
        {"garbage without a terminator", TBytes(70000, 'x'), false, false},
        {"length beyond the limit", lyingChunk(), false, true},
        {"close inside a command", TBytes{0xDC, 0x05, 0, 0, 'a', 'b', 'E', 'O', 'S'}, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TServer server;
        TvxConference engine;
        int connects = 0, disconnects = 0;
        engine.OnConnected = [&](TObject*) { ++connects; };
        engine.OnDisconnected = [&](TObject*) { ++disconnects; };
        engine.Connect(u"127.0.0.1", server.AddPort(TServer::pmPlain), false, false);
        ASSERT_TRUE(server.WaitFor([&] { return connects == 1; }, cWaitMs));
        const int data = server.Attached(tcpData);
        server.SendRaw(data, c.Bytes);
        if (c.CloseAfter) server.Close(data);
        if (c.Corrupt) {
            ASSERT_TRUE(server.WaitFor([&] { return engine.GetTCPCorruptedPackets() == 1; }, cWaitMs));
            EXPECT_TRUE(engine.Connected(tcpData));
        } else {
            ASSERT_TRUE(server.WaitFor([&] { return disconnects == 1; }, cWaitMs));
        }
    }
}

TEST(MeetingServerProgram, PrintsItsAddressAndServesAnEngine) {
    vxtest::TempDir dir;
    vxtest::ChildProcess server;
    ASSERT_TRUE(server.Start({VX_MEETING_SERVER, "--port", "0", "--meeting", "demo"}, dir.File("out")));
    std::string out;
    ASSERT_TRUE(RunUntil(
        [&] {
            out = vxtest::ReadFileBytes(dir.File("out"));
            return out.find('\n') != std::string::npos;
        },
        cWaitMs))
        << out;
    const std::string prefix = "meeting-server listening on 127.0.0.1:";
    ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
    const int port = std::stoi(out.substr(prefix.size()));
    {
        TvxConference engine;
        int connects = 0;
        bool entered = false;
        engine.OnConnected = [&](TObject*) { ++connects; };
        engine.OnConferenceEntered = [&](TObject*) { entered = true; };
        engine.Connect(u"127.0.0.1", port, false, false);
        EXPECT_TRUE(RunUntil([&] { return connects == 1; }, cWaitMs));
        engine.Open(u"demo");
        EXPECT_TRUE(RunUntil([&] { return entered; }, cWaitMs));
    }
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    server.Stop();
}
