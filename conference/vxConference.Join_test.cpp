// Real engines in meetings of the local meeting server: the join paths with their events in order, the
// conference data, the participant list seen by several engines, and leaving.
#include <gtest/gtest.h>

#include <string>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

// Runs real TvxConference engines against a meeting server in the same process and compares the
// strings their event handlers log with expected sequences. TClient ties an engine to its log; its
// Join connects the data session, clears the log and then opens the meeting, so the log starts
// with the join itself. MeetingTest owns the server and builds meetings and entered clients, and
// RecordTest adds a way to push one command at an engine and wait until it is handled. Waiting is
// done by giving the server a condition and a time limit, and the short limit is for conditions
// that must stay false.
constexpr uint32_t cWaitMs = 20000;
// How long a test looks for something that must not happen.
constexpr uint32_t cQuietMs = 500;
const String cMeeting = u"meeting-7";

// Builds the body of a command from the fields the callback sets; the setter lives only for this
// call, so the callback must not keep a reference to it.
TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

std::string N(const String& s) {
    return UTF8Encode(s);
}

// One client: an engine whose meeting and participant events are written to a log.
struct TClient {
    // The handlers capture this, so a client must not be moved once it is built; Entered therefore
    // hands out a unique_ptr rather than a value.
    explicit TClient(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN + u" name");
        TvxConference& e = *Engine;
        // Counted instead of logged, because Join waits on the number and the expected sequences
        // do not contain the connect.
        e.OnConnected = [this](TObject*) { ++Connected; };
        e.OnDisconnected = [this](TObject*) { Log("Disconnected"); };
        // The last two parameters are answers to the engine. With AllowEnter false the join stops
        // here until the test calls Enter itself.
        e.OnConferenceOpen = [this](TObject*, const String& dn, String& password, bool& allow) {
            Log("Open " + N(dn));
            password = Password;
            allow = AllowEnter;
        };
        e.OnConferenceEnter = [this](TObject*, const String& dn) { Log("Enter " + N(dn)); };
        e.OnConferenceEntered = [this](TObject*) { Log("Entered"); };
        e.OnConferenceUpdate = [this](TObject*, const String& dn) { Log("Update " + N(dn)); };
        e.OnConferenceCN = [this](TObject*, const String& cn) { Log("CN " + N(cn)); };
        e.OnConferencePassword = [this](TObject*) { Log("Password"); };
        e.OnConferenceWaiting = [this](TObject*, const TBytes&) { Log("Waiting"); };
        e.OnConferenceDoneWaiting = [this](TObject*, const TBytes&) { Log("DoneWaiting"); };
        e.OnConferenceDenied = [this](TObject*, const TBytes&) { Log("Denied"); };
        e.OnConferenceRelocated = [this](TObject*, const String& to) { Log("Relocated " + N(to)); };
        e.OnConferenceClose = [this](TObject*) { Log("Close"); };
        e.OnUserAdd = [this](TObject*, const String& dn) { Log("UserAdd " + N(dn)); };
        e.OnUserDelete = [this](TObject*, const String& dn) { Log("UserDelete " + N(dn)); };
        // States are logged as plain numbers, so an entry such as "VideoState eve 1" has to match
        // the enum's numeric value.
        e.OnUserVideoState = [this](TObject*, const String& dn, TVideoState s) {
            Log("VideoState " + N(dn) + " " + std::to_string(s));
        };
        e.OnUserAudioState = [this](TObject*, const String& dn, TAudioState s) {
            Log("AudioState " + N(dn) + " " + std::to_string(s));
        };
    }
    // Nothing locks the log, so handlers have to append on the thread that reads it.
    void Log(const std::string& lEvent) { Events.push_back(lEvent); }
    bool Saw(const std::string& lEvent) const {
        return std::find(Events.begin(), Events.end(), lEvent) != Events.end();
    }
    // Connects the data session and opens the meeting.
    bool Join(TvxMeetingServer& lServer, int lPort, const String& lMeeting = cMeeting) {
        Engine->Connect(u"127.0.0.1", lPort, false, false);
        // Connected is never reset, so Join is meant for one call per client: on a second call the
        // 1 left by the first would already satisfy this condition.
        if (!lServer.WaitFor([&] { return Connected == 1; }, cWaitMs)) return false;
        // Whatever was logged while connecting is dropped here. The true returned below means only
        // that Open was called; a test still has to wait for the outcome.
        Events.clear();
        Engine->Open(lMeeting);
        return true;
    }
    // An entry already in the log satisfies this at once, so clear Events first when waiting for a
    // repeat of an earlier event.
    bool WaitFor(TvxMeetingServer& lServer, const std::string& lEvent) {
        return lServer.WaitFor([&] { return Saw(lEvent); }, cWaitMs);
    }
    // The server's id of this client's data session.
    int DataConnection(TvxMeetingServer& lServer) const {
        // Closed sessions are skipped, so an old connection under the same DN is not picked. The
        // result is -1 when the client has no open data session.
        for (const auto& c : lServer.Connections())
            if (c.SessionType == 0 && !c.Closed && c.DN == Engine->GetDN()) return c.Id;
        return -1;
    }

    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    std::vector<std::string> Events;
    int Connected = 0;
    bool AllowEnter = true;
    String Password;
};

class MeetingTest : public ::testing::Test {
  protected:
    void SetUp() override { Port = Server.AddPort(TvxMeetingServer::pmPlain); }
    // The clients are gone by now; their sessions end on threads of their own.
    void TearDown() override {
        // The count is static and not tied to one client, so a session thread that outlives its
        // client fails the test that left it behind instead of disturbing the next one.
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    void AddMeeting(const std::function<void(TvxMeetingState::TMeetingConfig&)>& lSetup = nullptr) {
        TvxMeetingState::TMeetingConfig c;
        c.DN = cMeeting;
        c.CN = u"Weekly";
        // Runs after the defaults are set, so a test can override the DN and the name as well as
        // add passwords, hosts or a waiting room.
        if (lSetup) lSetup(c);
        Server.Meetings().AddMeeting(c);
    }
    // A client that is in the meeting.
    std::unique_ptr<TClient> Entered(const String& lDN) {
        // Uses EXPECT because the ASSERT macros need a function that returns void; a client that
        // failed to enter is still returned. Waiting for its own UserAdd as well as Entered keeps
        // that later event from landing in a log the test has just cleared.
        auto c = std::make_unique<TClient>(lDN);
        EXPECT_TRUE(c->Join(Server, Port));
        EXPECT_TRUE(c->WaitFor(Server, "Entered"));
        EXPECT_TRUE(c->WaitFor(Server, "UserAdd " + N(lDN)));
        return c;
    }

    TvxMeetingServer Server; // outlives the clients
    int Port = 0;
};

} // namespace

TEST_F(MeetingTest, EnteringRaisesTheEventsInOrder) {
    AddMeeting();
    TClient ada(u"ada");
    ASSERT_TRUE(ada.Join(Server, Port));
    ASSERT_TRUE(ada.WaitFor(Server, "UserAdd ada"));
    const std::vector<std::string> expected = {"Open meeting-7", "Enter meeting-7", "Update meeting-7",
                                               "CN Weekly",      "Entered",         "UserAdd ada"};
    // Compares the whole log by position, so an extra event fails the test just as a missing or
    // swapped one does.
    EXPECT_EQ(ada.Events, expected);
    EXPECT_EQ(ada.Engine->GetData().GetCN(), u"Weekly");
    // Entering starts the audio and video sessions; the steps of entering reach the server in order.
    EXPECT_TRUE(
        Server.WaitFor([&] { return Server.Attached(tcpAudio) > 0 && Server.Attached(tcpVideo) > 0; }, cWaitMs));
    // The last steps can still be on their way when both sessions are attached.
    std::vector<int32_t> steps;
    // Command 121 carries a step report with the step number in field 200. The list is rebuilt on
    // each attempt, otherwise a retry would append the same steps again.
    const auto readSteps = [&] {
        steps.clear();
        for (const auto& l : Server.Log(ada.DataConnection(Server)))
            if (l.Incoming && l.Command == 121) steps.push_back(TvxExtensibleStringGetter(l.Data).GetInteger(200));
        // 1199 is the last step expected, so seeing it at the end means the earlier ones are in
        // the log too; the exact comparison follows after the wait.
        return !steps.empty() && steps.back() == 1199;
    };
    EXPECT_TRUE(Server.WaitFor(readSteps, cWaitMs));
    EXPECT_EQ(steps, (std::vector<int32_t>{1000, 1150, 1151, 1152, 1199}));
    // The client joined as "ada", so this shows that looking up a participant ignores case.
    EXPECT_TRUE(ada.Engine->IsUser(u"ADA"));
}

TEST_F(MeetingTest, PasswordAskedThenEnteredLater) {
    AddMeeting([](auto& c) { c.Password = u"s3cret"; });
    TClient ada(u"ada");
    ada.AllowEnter = false;
    ASSERT_TRUE(ada.Join(Server, Port));
    ASSERT_TRUE(ada.WaitFor(Server, "Open meeting-7"));
    // Nothing is sent until the application enters.
    const int data = ada.DataConnection(Server);
    // Command 1415 is what Enter sends. The wait is expected to run out, which is why it uses the
    // short limit.
    EXPECT_FALSE(Server.WaitFor([&] { return Server.Received(data, 1415) > 0; }, cQuietMs));
    ada.Engine->Enter(u"wrong");
    // A wrong password raises Password and leaves the join pending, so the second Enter below
    // succeeds without another Open.
    ASSERT_TRUE(ada.WaitFor(Server, "Password"));
    EXPECT_FALSE(ada.Saw("Entered"));
    ada.Engine->Enter(u"s3cret");
    ASSERT_TRUE(ada.WaitFor(Server, "Entered"));
}

TEST_F(MeetingTest, DeniedWaitingAndRelocated) {
    struct TCase {
        const char* Name;
        std::function<void(TvxMeetingState::TMeetingConfig&)> Setup;
        std::string Event;
    } const cases[] = {
        {"denied", [](auto& c) { c.Deny = true; }, "Denied"},
        {"waiting", [](auto& c) { c.WaitingRoom = true; }, "Waiting"},
        {"relocated", [](auto& c) { c.RelocateTo = u"10.1.2.3:443"; }, "Relocated 10.1.2.3:443"},
    };
    for (const TCase& c : cases) {
        // Each case has a server of its own, because all of them register a meeting under the same
        // DN. It is declared before the client, so the client is destroyed first.
        TvxMeetingServer server;
        const int port = server.AddPort(TvxMeetingServer::pmPlain);
        TvxMeetingState::TMeetingConfig config;
        config.DN = cMeeting;
        c.Setup(config);
        server.Meetings().AddMeeting(config);
        TClient ada(u"ada");
        ASSERT_TRUE(ada.Join(server, port)) << c.Name;
        ASSERT_TRUE(ada.WaitFor(server, c.Event)) << c.Name;
        EXPECT_FALSE(ada.Saw("Entered")) << c.Name;
        EXPECT_FALSE(ada.Saw("Disconnected")) << c.Name; // a relocation drops the session quietly
    }
}

TEST_F(MeetingTest, WaitingParticipantEntersWhenAdmitted) {
    AddMeeting([](auto& c) {
        c.WaitingRoom = true;
        c.Hosts = {u"host"};
    });
    auto host = Entered(u"host"); // hosts do not wait
    TClient ada(u"ada");
    ASSERT_TRUE(ada.Join(Server, Port));
    ASSERT_TRUE(ada.WaitFor(Server, "Waiting"));
    // While ada waits, the participants already inside are not told of her; the host gets UserAdd
    // only after the admission.
    EXPECT_FALSE(host->Saw("UserAdd ada"));
    ASSERT_TRUE(Server.Meetings().Admit(cMeeting, u"ada"));
    ASSERT_TRUE(ada.WaitFor(Server, "UserAdd ada"));
    // An absent event gives the end iterator, which compares as later than any logged one, so a
    // missing DoneWaiting fails the second comparison below.
    const auto at = [&](const std::string& e) { return std::find(ada.Events.begin(), ada.Events.end(), e); };
    EXPECT_LT(at("Waiting"), at("DoneWaiting"));
    EXPECT_LT(at("DoneWaiting"), at("Entered"));
    EXPECT_TRUE(ada.Saw("UserAdd host"));
    EXPECT_TRUE(host->WaitFor(Server, "UserAdd ada"));
    EXPECT_EQ(ada.Engine->GetUsers().GetLevel(u"host"), ulHost);
    EXPECT_TRUE(host->Engine->UseWaitingList()) << "the meeting's data tells of its waiting room";
}

TEST_F(MeetingTest, ThreeEnginesSeeEachOtherAndOneLeaves) {
    AddMeeting();
    auto ada = Entered(u"ada");
    auto bob = Entered(u"bob");
    auto cyd = Entered(u"cyd");
    // Covers all nine pairs, including each engine seeing itself and the late joiner seeing those
    // who entered before it.
    for (TClient* c : {ada.get(), bob.get(), cyd.get()})
        for (const char* who : {"ada", "bob", "cyd"})
            EXPECT_TRUE(c->WaitFor(Server, std::string("UserAdd ") + who)) << N(c->Engine->GetDN()) << " " << who;
    EXPECT_EQ(bob->Engine->GetUsers().GetDNs().size(), 3u);
    // The UID ada's list holds for bob must be the one bob's engine has for itself; both come from
    // the server.
    EXPECT_EQ(ada->Engine->GetUsers().GetUID(u"bob").UID, bob->Engine->GetSelfUID());

    // The count of events below is exact, so the entries from joining have to go first.
    bob->Events.clear();
    bob->Engine->Close();
    ASSERT_TRUE(bob->WaitFor(Server, "Close"));
    // The model empties participant by participant, each stopped then deleted, before the close.
    ASSERT_EQ(bob->Events.size(), 7u);
    EXPECT_EQ(bob->Events.back(), "Close");
    // Walks the pairs at 0, 2 and 4; at 6 the condition 7 < 7 ends the loop, leaving Close out.
    // The name is taken from the delete entry, so the order in which participants are removed is
    // not fixed by this test.
    for (size_t i = 0; i + 1 < bob->Events.size(); i += 2) {
        const std::string dn = bob->Events[i + 1].substr(std::string("UserDelete ").size());
        EXPECT_EQ(bob->Events[i], "VideoState " + dn + " 1");
    }
    EXPECT_TRUE(bob->Engine->GetUsers().GetDNs().empty());
    EXPECT_FALSE(bob->Engine->GetDispatch());

    for (TClient* c : {ada.get(), cyd.get()}) {
        EXPECT_TRUE(c->WaitFor(Server, "UserDelete bob"));
        EXPECT_FALSE(c->Engine->IsUser(u"bob"));
    }
    // Nothing reaches bob after the close, not even a second close.
    const int data = bob->DataConnection(Server);
    // Comparing the length catches an event of any kind. Command 1007 would add a participant and
    // 1401 would close the meeting again.
    const size_t seen = bob->Events.size();
    Server.Send(data, 1007, Payload([](auto& w) { w.SetUnicodeString(1000, u"dan"); }));
    Server.Send(data, 1401, {});
    EXPECT_FALSE(Server.WaitFor([&] { return bob->Events.size() != seen; }, cQuietMs));
}

TEST_F(MeetingTest, HostEndsTheMeetingForEveryone) {
    AddMeeting([](auto& c) { c.Hosts = {u"ada"}; });
    auto ada = Entered(u"ada");
    auto bob = Entered(u"bob");
    // The same call on both engines gives different results, because only ada is listed among the
    // meeting's hosts.
    bob->Engine->EndConference(); // not a host: ignored
    EXPECT_FALSE(Server.WaitFor([&] { return ada->Saw("Close") || bob->Saw("Close"); }, cQuietMs));
    ada->Engine->EndConference();
    EXPECT_TRUE(ada->WaitFor(Server, "Close"));
    EXPECT_TRUE(bob->WaitFor(Server, "Close"));
}

// Records the server sends about a participant that is not an engine, to one engine in the meeting.
class RecordTest : public MeetingTest {
  protected:
    // The order matters: the base adds the port, the meeting has to exist before ada opens it, and
    // her data session can be looked up only once she is connected.
    void SetUp() override {
        MeetingTest::SetUp();
        AddMeeting();
        Ada = Entered(u"ada");
        Data = Ada->DataConnection(Server);
    }
    void TearDown() override {
        // The base waits for the number of session threads to reach zero, so the client has to be
        // destroyed first; otherwise that wait would run to its limit and fail.
        Ada.reset();
        MeetingTest::TearDown();
    }
    // Sends a command and waits until the engine has handled it (a marker record follows it).
    void Deliver(uint16_t lCommand, const TBytes& lData) {
        Server.Send(Data, lCommand, lData);
        // Both commands go over one session and are handled in order, so the marker's UserAdd
        // proves that the command before it is done. A new number each time keeps the wait from
        // matching an earlier marker.
        const String marker = u"marker" + IntToStr(++Markers);
        Server.Send(Data, 1007, Payload([&](auto& w) { w.SetUnicodeString(1000, marker); }));
        ASSERT_TRUE(Ada->WaitFor(Server, "UserAdd " + N(marker)));
        // Takes the marker's entry off the end, so expected lists need not mention it. This relies
        // on OnUserAdd still writing to Ada's log, which a test that replaces the handler has to
        // keep up; the marker itself stays in the participant list.
        Ada->Events.pop_back();
    }
    std::unique_ptr<TClient> Ada;
    int Data = 0;
    int Markers = 0;
};

TEST_F(RecordTest, HiddenParticipantsComeAndGo) {
    TConferenceUsers& users = Ada->Engine->GetUsers();
    TUserKinds kindsAtAdd, kindsAtDelete;
    // Still logs, because Deliver waits for the marker's UserAdd. Reading the kind inside the
    // handler shows whether the record had been applied when the event was raised.
    Ada->Engine->OnUserAdd = [&](TObject*, const String& dn) {
        Ada->Log("UserAdd " + N(dn));
        if (dn == u"spy") kindsAtAdd = users.GetKind(dn);
    };
    Ada->Engine->OnUserDelete = [&](TObject*, const String& dn) {
        Ada->Log("UserDelete " + N(dn));
        if (dn == u"spy") kindsAtDelete = users.GetKind(dn);
    };
    Ada->Engine->OnUserCN = [&](TObject*, const String& dn, const String& cn) { Ada->Log("CN " + N(cn)); };
    const auto record = [](int32_t lKinds, const String& lCN) {
        return Payload([&](auto& w) {
            w.SetUnicodeString(1000, u"spy");
            w.SetInteger(1007, lKinds);
            // Without a name the key is left out altogether, so the second and third records raise
            // no CN event.
            if (!lCN.empty()) w.SetUnicodeString(1001, lCN);
        });
    };
    const int32_t hidden = int32_t(TUserKinds{ukWeb, ukHidden}.Mask()), web = int32_t(TUserKinds{ukWeb}.Mask());
    Ada->Events.clear();
    Deliver(1007, record(hidden, u"Spy")); // in the model, not announced; its name still is
    EXPECT_TRUE(users.Exists(u"spy"));
    Deliver(1007, record(web, u""));    // announced after the record applied
    Deliver(1007, record(hidden, u"")); // withdrawn before the record applied
    Deliver(1005, Payload([](auto& w) { w.SetUnicodeString(1000, u"spy"); }));
    // The four entries match the four commands: the hidden record gives only the name, the web
    // record the add, hiding again the first delete, and command 1005 a second delete although the
    // participant was already withdrawn.
    const std::vector<std::string> expected = {"CN Spy", "UserAdd spy", "UserDelete spy", "UserDelete spy"};
    EXPECT_EQ(Ada->Events, expected);
    EXPECT_EQ(kindsAtAdd.Mask(), uint64_t(web));
    EXPECT_EQ(kindsAtDelete.Mask(), uint64_t(hidden)); // the last: the 1005 of a hidden participant
    EXPECT_FALSE(users.Exists(u"spy"));
}

TEST_F(RecordTest, DeletionStopsVideoThenMutesThenDeletes) {
    // Eve starts out playing and unmuted, so both the video stop and the mute have something to
    // change before the delete.
    Deliver(1007, Payload([](auto& w) {
                w.SetUnicodeString(1000, u"eve");
                w.SetInteger(1300, vsPlaying);
                w.SetInteger(1200, asUnmuted);
            }));
    // Put straight into the list without a server record, to show that deleting a participant also
    // clears a raised hand.
    Ada->Engine->GetUsers().AddRaisedUser(u"eve", u"Eve");
    Ada->Events.clear();
    Deliver(1005, Payload([](auto& w) { w.SetUnicodeString(1000, u"eve"); }));
    const std::vector<std::string> expected = {"VideoState eve 1", "AudioState eve 1", "UserDelete eve"};
    EXPECT_EQ(Ada->Events, expected);
    EXPECT_TRUE(Ada->Engine->GetUsers().GetRaisedUserDNs().empty());
    // An unknown participant's deletion is still announced.
    Ada->Events.clear();
    Deliver(1005, Payload([](auto& w) { w.SetUnicodeString(1000, u"ghost"); }));
    EXPECT_EQ(Ada->Events, (std::vector<std::string>{"UserDelete ghost"}));
}

TEST_F(RecordTest, OwnFrameRateFollowsTheMeetingsMaximum) {
    // The expected value is the smaller of the two: 15 and 30 give 15, 30 and 10 give 10. A
    // maximum of 0 is taken literally, so 0 and 30 give 0 and not an unlimited rate.
    struct TCase {
        int32_t Maximum, Received, Expected;
    } const cases[] = {{15, 30, 15}, {0, 30, 0}, {0, 0, 0}, {30, 10, 10}};
    std::vector<int32_t> reported;
    Ada->Engine->OnUserVideoFrames = [&](TObject*, const String&, int32_t frames) { reported.push_back(frames); };
    for (const TCase& c : cases) {
        Deliver(1403, Payload([&](auto& w) { w.SetInteger(3023, c.Maximum); }));
        Deliver(1007, Payload([&](auto& w) {
                    w.SetUnicodeString(1000, u"ada");
                    w.SetInteger(1301, c.Received);
                }));
        EXPECT_EQ(Ada->Engine->GetVideoFrames(), c.Expected) << c.Maximum << " " << c.Received;
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), c.Received); // the event tells what was received, not the clamp
    }
    // Another participant's rate leaves the own one alone.
    Deliver(1007, Payload([](auto& w) {
                w.SetUnicodeString(1000, u"bob");
                w.SetInteger(1301, 25);
            }));
    // 10 is left from the last case, where 10 was received under a maximum of 30; bob's 25 has not
    // replaced it.
    EXPECT_EQ(Ada->Engine->GetVideoFrames(), 10);
}

TEST_F(RecordTest, ConferenceDataKeepsAbsentKeysAndRaisesOneEventPerGroup) {
    TVCSConferenceData& d = Ada->Engine->GetData();
    // The fallback for a record without key 3007, which the second record below makes use of.
    Ada->Engine->SetDefaultHostName(u"portal.example");
    std::vector<std::string> events;
    TvxConference& e = *Ada->Engine;
    // These handlers write to a local list and replace the client's own. OnUserAdd is left alone,
    // so Deliver's markers still go to Ada's log and stay out of this list.
    e.OnConferenceUpdate = [&](TObject*, const String&) { events.push_back("Update"); };
    e.OnConferenceCN = [&](TObject*, const String&) { events.push_back("CN"); };
    e.OnConferenceAudioType = [&](TObject*, TAudioType, bool) { events.push_back("AudioType"); };
    e.OnConferenceVideoResolution = [&](TObject*, int32_t w, int32_t h) {
        events.push_back("Resolution " + std::to_string(w) + "x" + std::to_string(h));
    };
    e.OnConferencePrivileges = [&](TObject*, TPrivileges) { events.push_back("Privileges"); };
    e.OnConferenceLayout = [&](TObject*, TScreenLayout, bool) { events.push_back("Layout"); };
    e.OnConferenceLayoutData = [&](TObject*, const TBytes& b) {
        events.push_back("LayoutData " + std::to_string(b.size()));
    };

    Deliver(1403, Payload([](auto& w) {
                w.SetUnicodeString(3007, u"meet.example");
                w.SetInteger(3006, 0);
                w.SetInteger(3010, atEveryone);
                w.SetBoolean(3019, false);
                w.SetBoolean(3221, true);
                w.SetUnicodeString(3224, u"https://manual");
                w.SetUnicodeString(3225, u"https://home");
                w.SetBoolean(3184, true);
            }));
    EXPECT_EQ(d.GetHostName(), u"meet.example");
    EXPECT_EQ(d.GetScheme(), TScheme::SchemeHttp);
    EXPECT_EQ(d.GetAudioType(), atEveryone);
    EXPECT_EQ(d.GetHomeURL(), u"https://home");
    // Of the eight keys sent, only the audio pair has an event among the handlers set here; the
    // host, the scheme, the links and the waiting room switch change the data and show up only as
    // Update.
    EXPECT_EQ(events, (std::vector<std::string>{"Update", "AudioType"})); // 3010 and 3019 are one group

    events.clear();
    Deliver(1403, Payload([](auto& w) {
                w.SetUnicodeString(3001, u"Renamed");
                w.SetInteger(3021, 640); // alone: the height becomes 0
                w.SetInteger(3051, 0x3F);
                w.SetBoolean(3071, true);
                w.SetByteArray(3072, TBytes{1, 2, 3});
                // The switch is sent again but 3224 is not, so the manual link set by the first
                // record is emptied while 3225 is replaced.
                w.SetBoolean(3221, true);
                w.SetUnicodeString(3225, u"https://home2");
            }));
    // Absent keys kept their fields; the host, always sent, fell back to the portal over https.
    EXPECT_EQ(d.GetAudioType(), atEveryone);
    EXPECT_FALSE(d.GetAudioSelfControl());
    EXPECT_TRUE(d.GetAllowWaitingRoom());
    EXPECT_EQ(d.GetHostName(), u"portal.example");
    EXPECT_EQ(d.GetScheme(), TScheme::SchemeHttps);
    EXPECT_EQ(d.GetMaxVideoWidth(), 640);
    EXPECT_EQ(d.GetMaxVideoHeight(), 0);
    EXPECT_TRUE(d.GetFullScreen());
    // The white-label block is one: its absent keys became empty.
    EXPECT_EQ(d.GetOnlineManualURL(), u"");
    EXPECT_EQ(d.GetHomeURL(), u"https://home2");
    EXPECT_EQ(events,
              (std::vector<std::string>{"Update", "CN", "Resolution 640x0", "Privileges", "Layout", "LayoutData 3"}));

    // Without the white-label switch the block stays; the message block resets its invitation id.
    const TGUID join = TGUID::NewGuid();
    // Set by hand so that the reset is visible: the next record carries key 3080 of the message
    // block but no invitation id, and the id ends up empty.
    d.SetEmailInviteID(TGUID::NewGuid());
    TMessageTemplate invite;
    invite.SetConferenceMessageType(cmtInvite);
    Deliver(1403, Payload([&](auto& w) {
                w.SetGUID(3080, join);
                w.SetByteArray(3085, invite.ToData());
                // The same key a second time with no bytes; it adds no template, so the count
                // below is 1.
                w.SetByteArray(3085, TBytes{});
            }));
    EXPECT_EQ(d.GetHomeURL(), u"https://home2");
    EXPECT_TRUE(d.GetEmailInviteID().IsEmpty());
    EXPECT_EQ(d.GetMessageTemplates().GetCount(), 1);
    ASSERT_NE(e.GetEmailInvite(), nullptr);
    EXPECT_EQ(e.GetEmailInvite()->GetConferenceMessageType(), cmtInvite);
    // The record set a join id but brought only an invite template, so there is no join message to
    // find.
    EXPECT_EQ(e.GetMessageJoin(), nullptr);
}

TEST_F(RecordTest, EventsOfARecordFollowItsKeys) {
    std::vector<std::string> events;
    TvxConference& e = *Ada->Engine;
    // The returned lambda takes any arguments and ignores them, so one helper fits handlers with
    // different signatures. It keeps the name as a pointer, so names must be string literals or
    // live as long as the handlers.
    const auto log = [&](const char* lName) { return [&events, lName](auto&&...) { events.push_back(lName); }; };
    e.OnUserUpdate = log("Update");
    e.OnUserAudioChange = log("AudioChange");
    e.OnUserVideoChange = log("VideoChange");
    e.OnUserAudioConferenceType = log("AudioConferenceType");
    e.OnUserAudioRecordingVolume = log("RecordingVolume");
    e.OnUserAudioRecordingDevice = log("RecordingDevice");
    e.OnUserLevel = log("Level");
    e.OnUserVideoDevice = log("VideoDevice");
    e.OnUserIntercall = log("Intercall");
    e.OnUserRoomSystemShareEnabled = log("RoomSystemShare");
    // Creates bob before the table runs, so the cases for him are changes to a known participant.
    Deliver(1007, Payload([](auto& w) { w.SetUnicodeString(1000, u"bob"); }));
    struct TCase {
        const char* Name;
        const char16_t* DN;
        std::function<void(TvxExtensibleStringSetter&)> Fill;
        std::vector<std::string> Expected;
    } const cases[] = {
        {"own volume changed by itself",
         u"ada",
         [](auto& w) {
             // Key 1009 marks the change as the participant's own. With it the new volume raises
             // only Update; the next case sends the same volume without it and also gets the
             // volume and audio events.
             w.SetBoolean(1009, true);
             w.SetInteger(1213, 10);
         },
         {"Update"}},
        {"own volume changed by a host",
         u"ada",
         [](auto& w) { w.SetInteger(1213, 10); },
         {"Update", "RecordingVolume", "AudioChange"}},
        {"conference type alone",
         u"bob",
         [](auto& w) { w.SetInteger(1225, actVoIP); },
         {"Update", "AudioConferenceType"}},
        {"keys in the table's order",
         u"bob",
         [](auto& w) {
             // The keys are set in the reverse of the expected order, 1321, 1211, 1003, yet Level
             // comes first: the engine's own order decides. The general AudioChange and
             // VideoChange follow the specific events, once each.
             w.SetUnicodeString(1321, u"cam");
             w.SetUnicodeString(1211, u"mic");
             w.SetInteger(1003, ulPresenter);
         },
         {"Update", "Level", "RecordingDevice", "VideoDevice", "AudioChange", "VideoChange"}},
        {"bridge and room system last",
         u"bob",
         [](auto& w) {
             w.SetBoolean(1800, true);
             w.SetUnicodeString(1701, u"555");
         },
         {"Update", "Intercall", "RoomSystemShare"}},
    };
    for (const TCase& c : cases) {
        events.clear();
        Deliver(1007, Payload([&](auto& w) {
                    w.SetUnicodeString(1000, c.DN);
                    c.Fill(w);
                }));
        EXPECT_EQ(events, c.Expected) << c.Name;
    }
}

TEST_F(MeetingTest, WithoutAnOpenHandlerTheEngineEntersAtOnce) {
    AddMeeting();
    TClient ada(u"ada");
    // With no handler there is nobody to ask for permission or a password, so the engine goes on
    // to enter by itself.
    ada.Engine->OnConferenceOpen = nullptr;
    ASSERT_TRUE(ada.Join(Server, Port));
    ASSERT_TRUE(ada.WaitFor(Server, "Entered"));
    const int data = ada.DataConnection(Server);
    for (const auto& l : Server.Log(data))
        if (l.Incoming && l.Command == 1415) {
            const TvxExtensibleStringGetter r(l.Data);
            EXPECT_EQ(r.GetUnicodeString(3000), cMeeting);
            // Checks presence apart from the value, because reading a missing key could also give
            // an empty string; the password key is sent even when there is no password.
            EXPECT_TRUE(r.GetTypeExist(3002));
            EXPECT_EQ(r.GetUnicodeString(3002), u"");
        }
}
