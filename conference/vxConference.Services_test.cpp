// Room-system calls, the server's proxy reports and recording, invitations, downloads and the service
// information: the exact keys the engine sends, the events the server's answers raise, and the whole round
// trip through the local meeting server's calls, dial-ins, recorder and files.
#include <gtest/gtest.h>

#include <functional>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "testing/meeting_server/vxMeetingServices.h"

namespace {

using TKeys = std::function<void(TvxExtensibleStringSetter&)>;

// Expected and injected bodies are both built with the setter. An empty function, written as {} in
// the case tables, gives the body of a command without keys; calling it unchecked would throw
// std::bad_function_call.
TBytes Payload(const TKeys& lKeys) {
    TvxExtensibleStringSetter w;
    if (lKeys) lKeys(w);
    return w.ToByteArray();
}

// What the engine reported, as text in the order it came; the dispatch thread's events come under the lock.
struct TReports {
    TCriticalSection Lock;
    std::vector<String> Lines VX_GUARDED_BY(Lock);

    void Add(const String& lLine) {
        TLockGuard g(Lock);
        Lines.push_back(lLine);
    }
    // Matches the whole line, so an expected text must carry each field the watcher formats. Count
    // and Starting match a prefix instead.
    bool Has(const String& lLine) {
        TLockGuard g(Lock);
        return std::find(Lines.begin(), Lines.end(), lLine) != Lines.end();
    }
    // rfind with position 0 can match only at the start, which makes it a starts-with test. The
    // blank at the end of a prefix matters: "File " leaves out the "FileInfo ..." lines.
    int Count(const String& lPrefix) {
        TLockGuard g(Lock);
        return int(
            std::count_if(Lines.begin(), Lines.end(), [&](const String& l) { return l.rfind(lPrefix, 0) == 0; }));
    }
    // Returns copies in order of arrival, so a test can compare the sequence after the lock is
    // released.
    std::vector<String> Starting(const String& lPrefix) {
        TLockGuard g(Lock);
        std::vector<String> found;
        for (const String& l : Lines)
            if (l.rfind(lPrefix, 0) == 0) found.push_back(l);
        return found;
    }

    // Turns the engine's events into single lines of text, so that a test checks a whole event,
    // arguments included, by comparing one string. The handlers capture this object by address, so
    // it must stay where it is while the engine can raise events.
    void Watch(TvxConference& e) {
        // The brackets keep a missing address visible: without one the line ends in "[]".
        e.OnProxyStatus = [this](TObject*, const String& dn, int32_t status, const String& address) {
            Add(u"ProxyStatus " + dn + u" " + IntToStr(status) + u" [" + address + u"]");
        };
        e.OnError = [this](TObject*, int32_t type, int32_t code, const String& text) {
            Add(u"Error " + IntToStr(type) + u" " + IntToStr(code) + u" " + text);
        };
        // This handler is handed over through a call, not an event field, and one registration
        // serves repeated answers: the test below sends two and expects a line for both. The
        // number of lines comes first, so an empty answer still reads "DebugInfo 0".
        e.GetProxyDebugInfo([this](TObject*, const std::vector<String>& lines) {
            String all = u"DebugInfo " + IntToStr(int32_t(lines.size()));
            for (const String& l : lines)
                all += u" " + l;
            Add(all);
        });
        e.OnSSRecordingError = [this](TObject*, const String& text, bool stop) {
            Add(u"RecordingError " + text + (stop ? u" stop" : u" go on"));
        };
        // The unnamed third argument is left out of the line, so the 42 sent under key 7653 below
        // isn't checked.
        e.OnSSRecordingState = [this](TObject*, TRecordingState state, int32_t) {
            Add(u"RecordingState " + IntToStr(int32_t(state)));
        };
        // Reads the list while the event is running, so the number shows whether the engine had
        // already changed the list when it raised the event.
        e.OnConferenceRoomSystemDialInInfoUpdate = [this, &e](TObject*) {
            Add(u"DialIns " + IntToStr(int32_t(e.GetData().GetRoomSystemDialInInfos().GetInfos().size())));
        };
        // The date is written as its raw number, which shows a lost or added fraction of a day:
        // 46000.75 and 46000 give different lines.
        e.OnDownloadFileInfo = [this](TObject*, const String& name, TDateTime at, int32_t size, int32_t version) {
            Add(u"FileInfo " + name + u" " + FloatToStr(at.Value()) + u" " + IntToStr(size) + u" " + IntToStr(version));
        };
        // Each byte becomes one character, which suits the plain ASCII contents of these tests. An
        // empty file leaves the line ending in the blank after its name.
        e.OnDownloadFile = [this](TObject*, const String& name, const TBytes& data) {
            Add(u"File " + name + u" " + String(data.begin(), data.end()));
        };
    }
};

class ServicesEngineTest : public vxtest::EngineFixture {};

// Calls the senders one after another on one connection, then compares what the server logged with
// the table by position. Table order is therefore call order, and a new sender needs just one new
// row.
TEST_F(ServicesEngineTest, SendersCarryExactlyTheirKeys) {
    // The numbers all differ, so two settings swapped between their keys would change the bytes
    // and fail the test.
    TRecordingParams params;
    params.ContentID = StringToGUID(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    params.ContentCN = u"Share 1";
    params.Layout = ctFullLayout;
    params.VideoWidth = 1280;
    params.VideoHeight = 720;
    params.VideoFrameRate = 25;
    params.VideoBitrateKbps = 1500;
    params.AudioBitrateKbps = 64;
    const TGUID invite = StringToGUID(u"{11111111-2222-3333-4444-555555555555}");
    struct TCase {
        const char* Name;
        std::function<void(TvxConference&)> Call;
        uint16_t Command;
        TKeys Keys;
    };
    const std::vector<TCase> cases = {
        {"SipPlaceCall", [](TvxConference& e) { e.SipPlaceCall(u"sip:room@example.org"); }, 2410,
         [](auto& w) {
             // The call sends this 0 besides the address although the caller passes no such
             // argument. Leaving it out here would make the byte comparison fail.
             w.SetInteger(8075, 0);
             w.SetUnicodeString(8050, u"sip:room@example.org");
         }},
        {"SipHangup", [](TvxConference& e) { e.SipHangup(u"cn=call"); }, 2411,
         [](auto& w) { w.SetUnicodeString(1000, u"cn=call"); }},
        {"SipProxyAdd", [](TvxConference& e) { e.SipProxyAdd(); }, 2417, {}},
        {"SipProxyDelete", [](TvxConference& e) { e.SipProxyDelete(u"cn=room"); }, 2418,
         [](auto& w) { w.SetUnicodeString(1000, u"cn=room"); }},
        {"SipSendDTMF", [](TvxConference& e) { e.SipSendDTMF(u"cn=call", u"12#", dmPCM); }, 2419,
         [](auto& w) {
             w.SetUnicodeString(1000, u"cn=call");
             w.SetUnicodeString(8076, u"12#");
             // The wire value of dmPCM. A renumbered enumeration would show here, as the expected
             // side is a literal.
             w.SetInteger(8077, 1);
         }},
        {"SSRecordingStart", [&](TvxConference& e) { e.SSRecordingStart(params); }, 2500,
         [&](auto& w) {
             w.SetGUID(7600, params.ContentID);
             w.SetUnicodeString(7601, u"Share 1");
             // The wire value of ctFullLayout, again written as a literal and not as the constant.
             w.SetInteger(7610, 2);
             w.SetInteger(7620, 1280);
             w.SetInteger(7621, 720);
             w.SetInteger(7622, 25);
             w.SetInteger(7623, 1500);
             w.SetInteger(7640, 64);
         }},
        {"SSRecordingStop", [](TvxConference& e) { e.SSRecordingStop(); }, 2501, {}},
        {"SSRecordingSharedStop", [](TvxConference& e) { e.SSRecordingSharedStop(); }, 2501,
         [](auto& w) { w.SetUnicodeString(1000, u"SR[448B88DA-7C31-4056-9EC9-CC4C5B3C4924]"); }},
        {"SSRecordingPause", [](TvxConference& e) { e.SSRecordingPause(); }, 2508, {}},
        {"SSRecordingResume", [](TvxConference& e) { e.SSRecordingResume(); }, 2509, {}},
        {"SSRecordingInquireState", [](TvxConference& e) { e.SSRecordingInquireState(); }, 2510, {}},
        {"SendInvites",
         [&](TvxConference& e) {
             e.SendInvites(invite, u"a@example.org; b@example.org", true, false, u"Review", u"host@example.org",
                           u"<p>Join</p>", ctHTML);
         },
         300,
         [&](auto& w) {
             // The keys don't follow the order of the arguments: the text is the next to last
             // argument but has key 604, while the subject before it has 605.
             w.SetGUID(600, invite);
             w.SetUnicodeString(650, u"a@example.org; b@example.org");
             w.SetBoolean(651, true);
             w.SetBoolean(652, false);
             w.SetUnicodeString(605, u"Review");
             w.SetUnicodeString(608, u"host@example.org");
             w.SetUnicodeString(604, u"<p>Join</p>");
             w.SetInteger(606, 1);
         }},
        {"SetDownloadGetFileInfo", [](TvxConference& e) { e.SetDownloadGetFileInfo(u"setup.bin"); }, 2000,
         [](auto& w) { w.SetUnicodeString(6000, u"setup.bin"); }},
        {"SetDownloadGetFile", [](TvxConference& e) { e.SetDownloadGetFile(u"setup.bin"); }, 2002,
         [](auto& w) { w.SetUnicodeString(6000, u"setup.bin"); }},
    };
    const int data = Connect();
    ASSERT_GT(data, 0);
    // Used to pick the tested commands out of the log, which holds the connection's other traffic
    // too. It is smaller than the table, 13 commands for 14 cases, because both stops send 2501;
    // sizes are therefore compared with the table and not with this set.
    std::set<uint16_t> commands;
    for (const TCase& c : cases) {
        c.Call(*Engine);
        commands.insert(c.Command);
    }
    std::vector<std::pair<uint16_t, TBytes>> sent;
    // The result of the wait is dropped on purpose: after a timeout the size check below fails and
    // prints how many commands did arrive.
    Server.WaitFor(
        [&] {
            // The condition runs again and again and reads the log from its start, so without this
            // the entries of earlier rounds would be counted twice.
            sent.clear();
            for (const auto& l : Server.Log(data))
                if (l.Incoming && commands.count(l.Command)) sent.emplace_back(l.Command, l.Data);
            // At least as many, not exactly as many, so that a surplus command ends the wait at
            // once and is then caught by the equality check.
            return sent.size() >= cases.size();
        },
        vxtest::cEngineWaitMs);
    // Has to be fatal, because the loop below indexes sent by the positions of the table.
    ASSERT_EQ(sent.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(sent[i].first, cases[i].Command);
        // Compares raw bytes, so a missing key, an extra one or a different value type fails as
        // surely as a wrong value.
        EXPECT_EQ(sent[i].second, Payload(cases[i].Keys));
    }
}

// The opposite direction of the sender test: the server pushes hand-made answers down the
// connection and the engine's events are compared as text.
TEST_F(ServicesEngineTest, ServerAnswersRaiseTheirEvents) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    TReports reports;
    reports.Watch(*Engine);
    // Gives the later 2418 for cn=room a record to remove. Without it the list would be empty from
    // the start and "DialIns 0" would prove nothing about the removal.
    Engine->GetData().GetRoomSystemDialInInfos().Add(TRoomSystemDialInInfo{{u"sip:r@x"}, u"cn=room", false});
    struct TCase {
        uint16_t Command;
        TKeys Keys;
        // Null where the line can't prove the case by itself; the loop at the end then skips it.
        const char16_t* Report;
    };
    const std::vector<TCase> cases = {
        {2300,
         [](auto& w) {
             w.SetUnicodeString(1000, u"cn=call");
             w.SetInteger(8060, 1);
             w.SetUnicodeString(8064, u"sip:a@x");
         },
         u"ProxyStatus cn=call 1 [sip:a@x]"},
        // Without its optional address.
        {2300,
         [](auto& w) {
             w.SetUnicodeString(1000, u"cn=call");
             w.SetInteger(8060, 0);
         },
         u"ProxyStatus cn=call 0 []"},
        {2301,
         [](auto& w) {
             // The event passes these two the other way round: 300 from key 8062 is the first
             // number in the line and 7 from key 8061 the second.
             w.SetInteger(8061, 7);
             w.SetInteger(8062, 300);
             w.SetUnicodeString(8063, u"Busy");
         },
         u"Error 300 7 Busy"},
        {2302,
         [](auto& w) {
             // One key set three times makes a list: the three values arrive as three lines in the
             // order they were set.
             w.SetUnicodeString(8065, u"one");
             w.SetUnicodeString(8065, u"two");
             w.SetUnicodeString(8065, u"three");
         },
         u"DebugInfo 3 one two three"},
        {2302, {}, u"DebugInfo 0"},
        {2502,
         [](auto& w) {
             w.SetUnicodeString(7650, u"Disk full");
             w.SetBoolean(7651, true);
         },
         u"RecordingError Disk full stop"},
        {2503,
         [](auto& w) {
             w.SetInteger(7652, 5);
             w.SetInteger(7653, 42);
         },
         u"RecordingState 5"},
        // The list changed before the event, and a room system without a record still tells the window.
        {2418, [](auto& w) { w.SetUnicodeString(1000, u"cn=room"); }, u"DialIns 0"},
        {2418, [](auto& w) { w.SetUnicodeString(1000, u"cn=nobody"); }, nullptr},
        // A date of 0 is the origin of the scale.
        {2001,
         [](auto& w) {
             w.SetUnicodeString(6000, u"a.bin");
             w.SetInteger(6001, 0);
             w.SetInteger(6002, 10);
             w.SetInteger(6003, 3);
         },
         u"FileInfo a.bin 0 10 3"},
        {2001,
         [](auto& w) {
             // Size and version are left out here, and both are reported as 0.
             w.SetUnicodeString(6000, u"b.bin");
             w.SetInteger(6001, 46000);
         },
         u"FileInfo b.bin 46000 0 0"},
        {2003,
         [](auto& w) {
             // Must stay the last case, since the wait below takes its report as the sign that the
             // earlier answers have been handled.
             w.SetUnicodeString(6000, u"a.bin");
             w.SetByteArray(6004, TBytes{'x', 'y'});
         },
         u"File a.bin xy"},
    };
    for (const TCase& c : cases)
        Server.Send(data, c.Command, Payload(c.Keys));
    ASSERT_TRUE(Server.WaitFor([&] { return reports.Count(u"File ") == 1; }, vxtest::cEngineWaitMs));
    for (const TCase& c : cases)
        if (c.Report) {
            EXPECT_TRUE(reports.Has(c.Report)) << UTF8Encode(c.Report);
        }
    // Both removals end in the same text, so Has could not tell one event from two. The count
    // shows that cn=nobody raised its event as well.
    EXPECT_EQ(reports.Count(u"DialIns 0"), 2);
}

// Both bodies are given to the server before the engine connects, because it is the connection
// itself that brings them; the test requests neither.
TEST_F(ServicesEngineTest, ServiceInformationArrivesAfterTheHandshakeAndIsReplacedWhole) {
    Server.Services().SetSalesOfficeInfo(Payload([](auto& w) {
        w.SetUnicodeString(8086, u"https://help/invite");
        w.SetUnicodeString(8087, u"https://help/settings");
        w.SetUnicodeString(8088, u"https://help/sharing");
        w.SetUnicodeString(8089, u"https://help/privileges");
        w.SetUnicodeString(8090, u"https://offer/trial");
    }));
    Server.Services().SetTermsOfService(Payload([](auto& w) {
        w.SetUnicodeString(8100, u"Be nice.");
        w.SetUnicodeString(8101, u"3");
    }));
    const int data = Connect();
    ASSERT_GT(data, 0);
    // Waits for the terms alone and reads the links straight afterwards, so it relies on the links
    // arriving no later than the terms.
    ASSERT_TRUE(Server.WaitFor([&] { return !Engine->GetTermsOfService().Version.empty(); }, vxtest::cEngineWaitMs));
    EXPECT_EQ(Engine->GetTutorialInvitationsUrl(), u"https://help/invite");
    EXPECT_EQ(Engine->GetTutorialSettingsUrl(), u"https://help/settings");
    EXPECT_EQ(Engine->GetTutorialSharingUrl(), u"https://help/sharing");
    EXPECT_EQ(Engine->GetTutorialPrivilegesUrl(), u"https://help/privileges");
    EXPECT_EQ(Engine->GetTrialUrl(), u"https://offer/trial");
    EXPECT_EQ(Engine->GetTermsOfService().Content, u"Be nice.");

    // A later push without the trial offer takes it away.
    Server.Send(data, 2600, Payload([](auto& w) { w.SetUnicodeString(8086, u"https://help/invite2"); }));
    // The trial link was set by the first push, so its turning empty marks the moment the second
    // one has been applied.
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetTrialUrl().empty(); }, vxtest::cEngineWaitMs));
    EXPECT_EQ(Engine->GetTutorialInvitationsUrl(), u"https://help/invite2");
    // The second push named just the invitation link. The settings link is gone too, which shows
    // that a push replaces the whole set and is not merged into it.
    EXPECT_EQ(Engine->GetTutorialSettingsUrl(), u"");
}

TEST(ConferenceServices, InstallerVersionIsTheFourthComponent) {
    // The third row has three components and gives 0, not the 9 of the server's version: the
    // server's version steps in for an empty installer version, not for a short one.
    const struct {
        const char16_t *Installer, *Server;
        int32_t Build;
    } cases[] = {
        {u"6.3.100.1234", u"1.0.0.9", 1234},
        {u"", u"7.1.2.345", 345}, // no installer named: the server's own version
        {u"6.3.100", u"1.0.0.9", 0},
        {u"", u"", 0},
    };
    TvxConference engine;
    for (const auto& c : cases) {
        // Both fields are written in each round, so nothing of the previous case is left when the
        // next is read.
        engine.FInstallerVersion = c.Installer;
        engine.FServerVersion = c.Server;
        EXPECT_EQ(engine.GetInstallerVersion(), c.Build) << UTF8Encode(c.Installer) << " " << UTF8Encode(c.Server);
    }
}

TEST(ConferenceServices, ConnectionTextKeepsWhatItDoesNotTranslate) {
    const struct {
        const char16_t *Text, *Expected;
    } cases[] = {
        {u"SOCKS5 proxy using 10.0.0.1:1080 [Manual]", u"SOCKS5 proxy using 10.0.0.1:1080 [Manual]"},
        {u"Direct TCP using port 443 ", u"Direct TCP using port 443 "},
        // No leading phrase: the text stays, tags and all.
        {u"Relay 10.0.0.2 [Auto][PAC]", u"Relay 10.0.0.2 [Auto][PAC]"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateConnectionText(c.Text), c.Expected) << UTF8Encode(c.Text);
}

} // namespace

namespace {

const String cMeeting = u"meeting-services";

// A participant in the meeting: its engine and what it reported.
struct TServicesPeer {
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    TReports Reports;
    bool Connected = false, Entered = false;

    // The handlers are in place before Join connects, so the first events aren't missed.
    // OnConferenceOpen answers yes at once, as there is no window here to ask anyone. The handlers
    // capture this, so a peer must not be moved; Join keeps it on the heap.
    explicit TServicesPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN + u" name");
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Reports.Watch(*Engine);
    }
};

class ServicesMeetingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Port = Server.AddPort(TvxMeetingServer::pmPlain);
        TvxMeetingState::TMeetingConfig c;
        c.DN = cMeeting;
        c.CN = u"Services";
        // The one name that makes a host: cn=ada may do what cn=bob, who joins as an ordinary
        // participant, is refused.
        c.Hosts = {u"cn=ada"};
        Server.Meetings().AddMeeting(c);
    }
    // The engines go first, while the server is still there, and then the session threads are
    // waited for, so that none of them runs on into the next test.
    void TearDown() override {
        Host.reset();
        Guest.reset();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, vxtest::cEngineWaitMs));
    }
    // Connects, then opens the meeting, and waits after both steps, since opening needs the
    // connection. The checks are EXPECT because ASSERT can't be used in a function that returns a
    // value; a peer that failed to join is still returned.
    std::unique_ptr<TServicesPeer> Join(const String& lDN) {
        auto p = std::make_unique<TServicesPeer>(lDN);
        p->Engine->Connect(u"127.0.0.1", Port, false, false);
        EXPECT_TRUE(WaitFor([&] { return p->Connected; }));
        p->Engine->Open(cMeeting);
        EXPECT_TRUE(WaitFor([&] { return p->Entered; }));
        return p;
    }
    bool WaitFor(const std::function<bool()>& lCondition) { return Server.WaitFor(lCondition, vxtest::cEngineWaitMs); }
    void SetUpPeers() {
        Host = Join(u"cn=ada");
        Guest = Join(u"cn=bob");
    }

    TvxMeetingServer Server; // outlives the peers
    int Port = 0;
    std::unique_ptr<TServicesPeer> Host, Guest;
};

TEST_F(ServicesMeetingTest, CallsAndKeyTonesReachTheRoomSystemThroughTheServer) {
    SetUpPeers();
    // Blanks alone don't count as an address. The refusal uses up no call number either: the next
    // call is still cn=sip-call-1.
    Host->Engine->SipPlaceCall(u"  ");
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Count(u"Error ") == 1; }));
    EXPECT_TRUE(Host->Reports.Has(u"Error 200 1 No address to call"));

    Host->Engine->SipPlaceCall(u"sip:room@127.0.0.1");
    const String ringing = u"ProxyStatus cn=sip-call-1 5 [sip:room@127.0.0.1]";
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Has(ringing) && Guest->Reports.Has(ringing); }));

    // Tones the room system cannot take come back as an error to the sender only.
    Guest->Engine->SipSendDTMF(u"cn=sip-call-1", u"12x", dmRTP);
    // A well-formed tone string for a call that doesn't exist gets code 2, where bad tones for an
    // existing call get code 3.
    Guest->Engine->SipSendDTMF(u"cn=sip-call-9", u"12", dmRTP);
    // Accepted tones bring no report back, so there is nothing to wait for here; hence the empty
    // string sent next.
    Guest->Engine->SipSendDTMF(u"cn=sip-call-1", u"0*#9", dmRTP);
    // The guest's own error to its last tones is its echo: they were handled before the hang-up.
    Guest->Engine->SipSendDTMF(u"cn=sip-call-1", u"", dmRTP);
    ASSERT_TRUE(WaitFor([&] { return Guest->Reports.Count(u"Error ") == 3; }));
    EXPECT_EQ(Guest->Reports.Starting(u"Error "),
              (std::vector<String>{u"Error 200 3 Invalid key tones", u"Error 200 2 No such call: cn=sip-call-9",
                                   u"Error 200 3 Invalid key tones"}));
    Host->Engine->SipHangup(u"cn=sip-call-1");
    const String ended = u"ProxyStatus cn=sip-call-1 3 []";
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Has(ended) && Guest->Reports.Has(ended); }));
    // The call has ended, so its name is no longer known and a second hang-up is an error, which
    // goes to the host and leaves the guest's count at three.
    Host->Engine->SipHangup(u"cn=sip-call-1");
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Count(u"Error ") == 2; }));
    EXPECT_TRUE(Host->Reports.Has(u"Error 200 2 No such call: cn=sip-call-1"));
    EXPECT_EQ(Guest->Reports.Count(u"Error "), 3);
}

TEST_F(ServicesMeetingTest, DialInAddressesComeAndGoForEveryone) {
    SetUpPeers();
    Host->Engine->SipProxyAdd();
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Has(u"DialIns 1") && Guest->Reports.Has(u"DialIns 1"); }));
    // Looks at the guest's list although the host asked for the address, so it shows that the
    // server told the other participants as well.
    const auto infos = Guest->Engine->GetData().GetRoomSystemDialInInfos().GetInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].FUserDN, u"cn=room-proxy-1");
    EXPECT_EQ(infos[0].GetAddressText(), u"sip:room-1@127.0.0.1");

    Host->Engine->SipProxyDelete(u"cn=room-proxy-1");
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Has(u"DialIns 0") && Guest->Reports.Has(u"DialIns 0"); }));
    EXPECT_TRUE(Guest->Engine->GetData().GetRoomSystemDialInInfos().GetInfos().empty());
}

TEST_F(ServicesMeetingTest, OnlyAHostRecordsAndEveryoneSeesEachStep) {
    SetUpPeers();
    // The refusal comes back to the guest as a recording error with the stop flag off, hence "go
    // on".
    Guest->Engine->SSRecordingStart(TRecordingParams{});
    ASSERT_TRUE(WaitFor([&] { return Guest->Reports.Has(u"RecordingError Only hosts can record the meeting go on"); }));

    using RS = TRecordingState;
    const auto state = [](RS s) { return u"RecordingState " + IntToStr(int32_t(s)); };
    // Eight states for four requests, as each request passes through a step in progress and a
    // finished one. Started appears twice because resuming ends there.
    const std::vector<String> steps = {state(RS::Starting), state(RS::Started),  state(RS::Pausing),
                                       state(RS::Paused),   state(RS::Resuming), state(RS::Started),
                                       state(RS::Stopping), state(RS::Stopped)};
    // The four requests go out without waiting in between, so the sequence of states also shows
    // that the server works through them in order.
    Host->Engine->SSRecordingStart(TRecordingParams{});
    Host->Engine->SSRecordingPause();
    Host->Engine->SSRecordingResume();
    Host->Engine->SSRecordingSharedStop();
    ASSERT_TRUE(WaitFor([&] { return Guest->Reports.Count(u"RecordingState ") == int(steps.size()); }));
    EXPECT_EQ(Guest->Reports.Starting(u"RecordingState "), steps);
    // The host's list has to be complete before the next part, which waits for exactly one line
    // more.
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Count(u"RecordingState ") == int(steps.size()); }));

    // A stop with nothing recording is refused; the state asked for comes to the one who asked.
    Host->Engine->SSRecordingStop();
    // Doubles as the echo for the refused stop sent just before: once the ninth state line is
    // there, the refusal has arrived too.
    Host->Engine->SSRecordingInquireState();
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Count(u"RecordingState ") == int(steps.size()) + 1; }));
    EXPECT_TRUE(Host->Reports.Has(u"RecordingError The meeting is not being recorded go on"));
    EXPECT_EQ(Host->Reports.Starting(u"RecordingState ").back(), state(RS::Stopped));
    // Still eight: the answer to the host's question did not go to the guest.
    EXPECT_EQ(Guest->Reports.Count(u"RecordingState "), int(steps.size()));
}

TEST_F(ServicesMeetingTest, FilesComeWithTheirFacts) {
    // Five bytes, three quarters of the way through day 46000, version 12. The expected line
    // therefore reads 46000 5 12.
    Server.Services().AddDownload(u"hx-setup.bin", {TBytes{'s', 'e', 't', 'u', 'p'}, TDateTime(46000.75), 12});
    Host = Join(u"cn=ada");
    Host->Engine->SetDownloadGetFileInfo(u"hx-setup.bin");
    Host->Engine->SetDownloadGetFile(u"hx-setup.bin");
    Host->Engine->SetDownloadGetFile(u"../etc/passwd");
    // Two, because the unknown name is answered as well; a server that kept silent about it would
    // let this wait run out.
    ASSERT_TRUE(WaitFor([&] { return Host->Reports.Count(u"File ") == 2; }));
    // The date travels as whole days.
    EXPECT_TRUE(Host->Reports.Has(u"FileInfo hx-setup.bin 46000 5 12"));
    EXPECT_TRUE(Host->Reports.Has(u"File hx-setup.bin setup"));
    // Names are looked up as they stand, never as paths: an unknown one comes back empty.
    EXPECT_TRUE(Host->Reports.Has(u"File ../etc/passwd "));
}

} // namespace
