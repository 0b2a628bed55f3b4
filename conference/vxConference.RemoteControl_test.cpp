// Remote control of a share through the local meeting server: the state on both sides through request,
// grant, take-back and stop; input reaches the owner's live share only from the participant it allowed and
// only for that share; and a viewer's stale mouse positions never leave the send queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>

#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxShareTestFakes.h"
#include "conference/vxShares.h"
#include "net/vxSocketFraming.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

// Upper limit of a wait. A wait ends as soon as its condition holds, so a large value slows down
// failing runs, not passing ones.
constexpr uint32_t cWaitMs = 20000;
const String cMeeting = u"meeting-9";

// A live share that records the controller it is given and the input it would inject (dispatch thread).
class RecordingLiveShares : public vxtest::TNullLiveShares {
  public:
    // The lock is needed because the main thread sets the controller when control is allowed while
    // the dispatch thread looks it up for each input.
    void SetControlDN(const String& lDN, const String& lUserDN) override {
        std::lock_guard g(FLock);
        FControllers[lDN] = lUserDN;
    }
    // Without an Engine the desktop is refused and nothing is noted. The entry leaves out the
    // share's DN, since the engine picks it and a test cannot know it beforehand; \"desktop 0
    // Desktop:cn=ada\" is what monitor 0 of cn=ada gives.
    bool AddRemotePCDesktop(const String& lDN, const String& lCN, int32_t lMonitorNum) override {
        if (!Engine) return false;
        Add(u"desktop " + IntToStr(lMonitorNum) + u" " + lCN);
        // A live share announces itself as it starts.
        Engine->OutShareAdd(lDN, lCN, u"", u"", shDesktop, 64, 48, true);
        return true;
    }
    TvxConference* Engine = nullptr; // main thread; null: desktops cannot be shared
    // A share that was never given away yields an empty DN, the same answer as one whose control
    // has ended.
    String GetControlDN(const String& lDN) override {
        std::lock_guard g(FLock);
        const auto it = FControllers.find(lDN);
        return it == FControllers.end() ? String() : it->second;
    }
    // Writes entries such as \"move s1 7,8\", which the tests compare as whole texts.
    void SetMousePosition(const String& lDN, const TPoint& p) override {
        Add(u"move " + lDN + u" " + IntToStr(p.X) + u"," + IntToStr(p.Y));
    }
    // Modifiers follow the button in a fixed order and only when held: a press of mbRight at 5,6
    // with Ctrl and Shift becomes \"down s1 5,6 1 ctrl shift\".
    void SetMouseDown(const String& lDN, const TPoint& p, TMouseButton b, bool c, bool a, bool s) override {
        Add(u"down " + lDN + u" " + IntToStr(p.X) + u"," + IntToStr(p.Y) + u" " + IntToStr(int32_t(b)) +
            (c ? u" ctrl" : u"") + (a ? u" alt" : u"") + (s ? u" shift" : u""));
    }
    // The modifiers of a release are not noted, so no test here can tell whether they arrived.
    void SetMouseUp(const String& lDN, const TPoint& p, TMouseButton b, bool, bool, bool) override {
        Add(u"up " + lDN + u" " + IntToStr(p.X) + u"," + IntToStr(p.Y) + u" " + IntToStr(int32_t(b)));
    }
    void SetKeyDown(const String& lDN, uint16_t lKey) override { Add(u"keydown " + lDN + u" " + IntToStr(lKey)); }
    void SetKeyUp(const String& lDN, uint16_t lKey) override { Add(u"keyup " + lDN + u" " + IntToStr(lKey)); }
    // Returns a copy made under the lock, so a test can look through it while the dispatch threads
    // go on adding.
    std::vector<String> Input() {
        std::lock_guard g(FLock);
        return FInput;
    }

  private:
    using IvxLiveShares::Add; // the sharing call stays reachable beside the journal's
    // Takes FLock itself. The mutex is not recursive, so a method that already holds it must not
    // call this one.
    void Add(const String& lEntry) {
        std::lock_guard g(FLock);
        FInput.push_back(lEntry);
    }
    // Guards both the controllers and the journal.
    std::mutex FLock;
    std::map<String, String> FControllers;
    std::vector<String> FInput;
};

// What a client's control events said, in order (main thread).
struct TControlEvents {
    // The handlers hold a pointer to this object, so it must stay at its place for as long as the
    // engine can raise events.
    void Watch(TvxConference& e) {
        e.OnShareAdd = [this](TObject*, const String& dn, bool, TCSAction) { Log.push_back(u"add " + dn); };
        e.OnShareRequestControl = [this](TObject*, const String& dn, const String& user) {
            Log.push_back(u"request " + dn + u" " + user);
        };
        e.OnShareAllowControl = [this](TObject*, const String& dn) { Log.push_back(u"allow " + dn); };
        e.OnShareDenyControl = [this](TObject*, const String& dn) { Log.push_back(u"deny " + dn); };
        e.OnShareBeginControlled = [this](TObject*, const String& dn, const String& user) {
            Log.push_back(u"begin " + dn + u" " + user);
        };
        e.OnShareEndControlled = [this](TObject*, const String& dn) { Log.push_back(u"end " + dn); };
        e.OnShareStopControl = [this](TObject*, const String& dn) { Log.push_back(u"stop " + dn); };
        e.OnShareClipboard = [this](TObject*, const String& dn, const String& text) {
            Log.push_back(u"clipboard " + dn + u" " + text);
        };
    }
    // Compares whole entries. An entry stays in the log for good, so waiting for the second event
    // of the same text needs Count instead.
    bool Saw(const String& lEvent) const { return std::find(Log.begin(), Log.end(), lEvent) != Log.end(); }
    // Counts over the whole log and all shares. The blank at the end of a prefix such as \"end \"
    // makes it match the whole first word.
    size_t Count(const String& lPrefix) const {
        return size_t(std::count_if(Log.begin(), Log.end(), [&](const String& l) { return l.starts_with(lPrefix); }));
    }
    std::vector<String> Log;
};

// One participant: an engine with its fake live shares and its log. DN and CN are the same text,
// so names built from either look alike in the expected entries.
struct TPeer {
    explicit TPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Engine->SetLiveShares(&Live);
        Events.Watch(*Engine);
        // The remote computer's events go into the same log, which lets one wait cover both kinds.
        // The monitor list is noted by its length: an empty one ends in 0, a list of two in 2.
        Engine->OnRequestRemotePC = [this](TObject*, const String& dn) { Events.Log.push_back(u"remote? " + dn); };
        Engine->OnAllowRemotePC = [this](TObject*, const String& dn, const TBytes& m) {
            Events.Log.push_back(u"remote ok " + dn + u" " + IntToStr(int32_t(m.size())));
        };
        Engine->OnAllowFileTransfer = [this](TObject*, const String& dn) { Events.Log.push_back(u"files ok " + dn); };
    }
    // The engine must let go of Live before the members go. Live is declared ahead of Engine and
    // is therefore destroyed after it; keep that order.
    ~TPeer() { Engine->SetLiveShares(nullptr); }
    RecordingLiveShares Live;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    TControlEvents Events;
    bool Connected = false, Entered = false;
};

class RemoteControlMeetingTest : public vxtest::MeetingFixture<TPeer> {
  protected:
    RemoteControlMeetingTest() : MeetingFixture(cMeeting, cWaitMs) {}
    // The next clipboard text from one peer to another has passed everything the sender sent before it.
    void Fence(TPeer& lFrom, TPeer& lTo, const String& lShareDN) {
        // The running number makes each text new, so a wait cannot be satisfied by an earlier
        // fence still in the log.
        const String text = u"fence" + IntToStr(++FFences);
        lFrom.Engine->SetShareClipboard(lShareDN, lTo.Engine->GetDN(), text);
        // ASSERT_TRUE returns from the function it stands in, which is why this helper is void.
        ASSERT_TRUE(WaitFor([&] { return lTo.Events.Saw(u"clipboard " + lShareDN + u" " + text); }));
    }

  private:
    int FFences = 0;
};

// Ada owns the share, bob asks for control and eve is the bystander whose input must be refused
// and whose log must stay quiet.
TEST_F(RemoteControlMeetingTest, ControlGoesThroughRequestGrantTakeBackAndStop) {
    TPeer& ada = Join(u"cn=ada");
    TPeer& bob = Join(u"cn=bob");
    TPeer& eve = Join(u"cn=eve");
    ada.Engine->OutShareAdd(u"s1", u"Screen", u"", u"", shDesktop, 64, 48, true);
    // Both viewers must know the share before anything is said about its control.
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"add s1") && eve.Events.Saw(u"add s1"); }));

    // Before anybody is allowed, input goes nowhere.
    bob.Engine->SetShareMousePosition(u"s1", 1, 1);
    bob.Engine->SetShareRequestControl(u"s1");
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Saw(u"request s1 cn=bob"); }));
    // An empty journal proves something only once bob's position has reached ada, and the fence
    // makes sure of that.
    Fence(bob, ada, u"s1");
    EXPECT_TRUE(ada.Live.Input().empty());

    ada.Engine->SetShareAllowControl(u"s1", u"cn=bob");
    // Read without a wait on purpose: SetShareAllowControl sets the state itself before it
    // returns.
    EXPECT_TRUE(ada.Engine->GetShareControl(u"s1")) << "before the server answers";
    EXPECT_EQ(ada.Live.GetControlDN(u"s1"), u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"allow s1") && ada.Events.Saw(u"begin s1 cn=bob"); }));
    EXPECT_TRUE(bob.Engine->GetShareControl(u"s1"));
    // The viewer's own record names the viewer, as entered when the grant arrived.
    EXPECT_EQ(bob.Engine->GetShares().GetControlDN(u"s1"), u"cn=bob");
    EXPECT_TRUE(bob.Engine->InShareControlOfUserAndShare(u"cn=bob", u"s1"));
    EXPECT_FALSE(eve.Engine->GetShareControl(u"s1"));

    // The controller asking again raises nothing; its input arrives in order; somebody else's does not.
    bob.Engine->SetShareRequestControl(u"s1");
    // Eve sends on a connection of her own, with values that appear nowhere else in the test, so
    // an entry that slipped through would be easy to spot.
    eve.Engine->SetShareMousePosition(u"s1", 9, 9);
    eve.Engine->SetShareKeyDown(u"s1", 27);
    bob.Engine->SetShareMouseDown(u"s1", 5, 6, mbRight, true, false, true);
    bob.Engine->SetShareMouseUp(u"s1", 5, 6, mbRight, false, false, false);
    bob.Engine->SetShareKeyDown(u"s1", 65);
    bob.Engine->SetShareKeyUp(u"s1", 65);
    bob.Engine->SetShareMousePosition(u"s1", 7, 8);
    // A fence covers just what its own sender sent before it, so eve and bob need one each.
    Fence(eve, ada, u"s1");
    Fence(bob, ada, u"s1");
    // Five entries are due: press, release, key down, key up and move. The fences do not cover the
    // buttons, so their entries are waited for; an input of eve's let through would show up in the
    // comparison below.
    ASSERT_TRUE(WaitFor([&] { return ada.Live.Input().size() >= 5; }));
    // Still one: bob asked a second time while in control, and InShareRequestControlSync does not
    // pass that on.
    EXPECT_EQ(ada.Events.Count(u"request "), 1u);
    // Buttons down and up have dispatch threads of their own (injecting a press may block until the
    // release), so only the rest keeps its order.
    std::vector<String> input = ada.Live.Input(), ordered;
    // Leaves the two keys and the move, whose order is fixed.
    std::copy_if(input.begin(), input.end(), std::back_inserter(ordered),
                 [](const String& l) { return !l.starts_with(u"down") && !l.starts_with(u"up"); });
    EXPECT_EQ(ordered, (std::vector<String>{u"keydown s1 65", u"keyup s1 65", u"move s1 7,8"}));
    // Sorting takes the threads' timing out of the comparison, so all five entries can be checked
    // at once.
    std::sort(input.begin(), input.end());
    EXPECT_EQ(input, (std::vector<String>{u"down s1 5,6 1 ctrl shift", u"keydown s1 65", u"keyup s1 65", u"move s1 7,8",
                                          u"up s1 5,6 1"}));

    // The owner takes control back: off at once on its side, then the viewer hears, then the server ends it.
    ada.Engine->SetShareStopControl(u"s1");
    // No wait here either: the flag falls inside the call, before the server has heard of it.
    EXPECT_FALSE(ada.Engine->GetShareControl(u"s1"));
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"stop s1") && ada.Events.Saw(u"end s1"); }));
    EXPECT_FALSE(bob.Engine->GetShareControl(u"s1"));
    EXPECT_EQ(bob.Engine->GetShares().GetControlDN(u"s1"), u"");
    // Emptied when the server's end arrived. That is also what lets bob's next request through to
    // ada below.
    EXPECT_EQ(ada.Live.GetControlDN(u"s1"), u"");
    bob.Engine->SetShareMousePosition(u"s1", 3, 3);
    Fence(bob, ada, u"s1");
    // Five as before, so the move to 3,3 left no entry.
    EXPECT_EQ(ada.Live.Input().size(), 5u) << "input after the take-back is dropped";

    // Asked again, refused: nothing changes; allowed again, the controller stops it itself.
    bob.Engine->SetShareRequestControl(u"s1");
    // The count covers the whole test: the first request and this one. The one sent while in
    // control raised nothing.
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Count(u"request ") == 2; }));
    ada.Engine->SetShareDenyControl(u"s1", u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"deny s1"); }));
    EXPECT_FALSE(bob.Engine->GetShareControl(u"s1"));
    ada.Engine->SetShareAllowControl(u"s1", u"cn=bob");
    // The first grant is still in the log, so the second has to be counted rather than looked up.
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Count(u"allow ") == 2; }));
    bob.Engine->SetShareStopControl(u"s1");
    // The call works the same for the controller: its own flag falls at once, and the owner's
    // follows with the server's end.
    EXPECT_FALSE(bob.Engine->GetShareControl(u"s1"));
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Count(u"end ") == 2; }));
    EXPECT_FALSE(ada.Engine->GetShareControl(u"s1"));
    EXPECT_EQ(ada.Live.GetControlDN(u"s1"), u"");
    // Eve's log would also show a fence sent to her; those of this test all go to ada.
    EXPECT_TRUE(eve.Events.Log == (std::vector<String>{u"add s1"})) << "a bystander hears nothing of it";
}

// Desktops of a remote computer come with control for the allowed participant, without a request
// for each share, and the session lasts as long as one of them is still controlled.
TEST_F(RemoteControlMeetingTest, ARemoteComputerSharesItsDesktopOnlyWithTheParticipantItAllowed) {
    TPeer& ada = Join(u"cn=ada");
    TPeer& bob = Join(u"cn=bob");
    TPeer& eve = Join(u"cn=eve");
    // Without this the fake refuses to share any desktop.
    ada.Live.Engine = ada.Engine.get();
    bob.Engine->SetUserRequestRemotePC(u"cn=ada");
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Saw(u"remote? cn=bob"); }));
    ada.Engine->SetUserAllowRemotePC(u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"remote ok cn=ada 0"); })) << "an empty monitor list";

    eve.Engine->SetUserShareMonitorRemotePC(u"cn=ada", 0);
    // No share exists yet, so the fence travels with an empty share DN; its text alone tells it
    // apart.
    Fence(eve, ada, u"");
    EXPECT_TRUE(ada.Live.Input().empty()) << "only the allowed participant gets a desktop";
    bob.Engine->SetUserShareMonitorRemotePC(u"cn=ada", 0);
    bob.Engine->SetUserShareMonitorRemotePC(u"cn=ada", 1);
    // One grant for each of the two monitors, though bob never asked for control of a share.
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Count(u"allow ") == 2; }));
    EXPECT_EQ(ada.Live.Input(), (std::vector<String>{u"desktop 0 Desktop:cn=ada", u"desktop 1 Desktop:cn=ada"}));
    // The DNs were made up by the engine, so the test has to ask for them.
    const std::vector<String> desktops = ada.Engine->GetRemotePCShareDNs();
    ASSERT_EQ(desktops.size(), 2u);
    for (const String& dn : desktops) {
        EXPECT_EQ(ada.Live.GetControlDN(dn), u"cn=bob");
        EXPECT_TRUE(bob.Engine->InShareControlOfUserAndShare(u"cn=bob", dn));
    }

    // Control of one desktop ends: the session goes on; with the last one it ends.
    bob.Engine->SetShareStopControl(desktops[0]);
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Count(u"end ") == 1; }));
    EXPECT_EQ(ada.Engine->GetRemotePCUserDN(), u"cn=bob");
    bob.Engine->SetShareStopControl(desktops[1]);
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Count(u"end ") == 2; }));
    EXPECT_EQ(ada.Engine->GetRemotePCUserDN(), u"");
    EXPECT_TRUE(ada.Engine->GetRemotePCShareDNs().empty());

    // Allowed again and stopped by the controller: a later request for a monitor creates nothing.
    ada.Engine->SetUserAllowRemotePC(u"cn=bob", TBytes{0, 1});
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"remote ok cn=ada 2"); }));
    bob.Engine->SetUserStopRemotePC(u"cn=ada");
    // None of the watched events reports this stop, so the engine's state is polled instead.
    ASSERT_TRUE(WaitFor([&] { return ada.Engine->GetRemotePCUserDN().empty(); }));
    bob.Engine->SetUserShareMonitorRemotePC(u"cn=ada", 0);
    Fence(bob, ada, u"");
    // The two entries are those of the first session; the request after the stop added none.
    EXPECT_EQ(ada.Live.Input().size(), 2u);

    // The permission is kept at the owner at once, and bob's event follows once the message has
    // travelled.
    ada.Engine->SetUserAllowFileTransfer(u"cn=bob");
    EXPECT_EQ(ada.Engine->GetFileTransferUserDN(), u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"files ok cn=ada"); }));
}

// Runs one engine against a server that sends whatever the test tells it to, including messages a
// real meeting server might hold back.
class RemoteControlEngineTest : public vxtest::EngineFixture {
  protected:
    // Live belongs to this class and is destroyed before the base class's members, so the engine
    // must be detached from it first.
    void TearDown() override {
        if (Engine) Engine->SetLiveShares(nullptr);
        EngineFixture::TearDown();
    }
    // Payload of command 1300, a desktop share of 64 by 48 with the given owner. The keys are
    // written as numbers because the engine keeps its constants private to its source files.
    static TBytes OwnShare(const String& lDN, const String& lOwner) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(2000, lDN);
        w.SetUnicodeString(2006, lOwner);
        w.SetInteger(2002, int32_t(shDesktop));
        w.SetInteger(2004, 64);
        w.SetInteger(2005, 48);
        w.SetBoolean(2100, true);
        return w.ToByteArray();
    }
    // Payload of a mouse position. An empty sender leaves key 1000 out altogether; y is fixed at
    // 0, so x alone tells which message got through.
    static TBytes Input(const String& lShareDN, const String& lSender, int32_t lX) {
        TvxExtensibleStringSetter w;
        if (!lSender.empty()) w.SetUnicodeString(1000, lSender);
        w.SetUnicodeString(2000, lShareDN);
        w.SetInteger(2030, lX);
        w.SetInteger(2031, 0);
        return w.ToByteArray();
    }
    static TBytes Named(const String& lShareDN) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(2000, lShareDN);
        return w.ToByteArray();
    }
    RecordingLiveShares Live;
    TControlEvents Events;
};

// Six positions are sent with x from 1 to 6, each but the fifth wrong in one way, so the single
// entry with x = 5 shows that each check works by itself.
TEST_F(RemoteControlEngineTest, InputCountsOnlyFromTheAllowedParticipantForThatShare) {
    const int data = Connect(u"cn=ada", u"Ada");
    ASSERT_GT(data, 0);
    Engine->SetLiveShares(&Live);
    Events.Watch(*Engine);
    Server.Send(data, 1300, OwnShare(u"s1", u"cn=ada"));
    Server.Send(data, 1300, OwnShare(u"s2", u"cn=ada"));
    ASSERT_TRUE(Server.WaitFor([&] { return Events.Count(u"add ") == 2; }, cWaitMs));
    // Only s1 is given away. s2 stays without a controller, which makes it the wrong share for
    // cn=bob below.
    Engine->SetShareAllowControl(u"s1", u"cn=bob");

    // Whatever the server lets through, the owner checks the sender and the share itself.
    Server.Send(data, 1310, Input(u"s1", u"cn=eve", 1));
    Server.Send(data, 1310, Input(u"s1", u"", 2));
    // The DN is compared exactly, so the same name in capitals is a different participant.
    Server.Send(data, 1310, Input(u"s1", u"CN=BOB", 3));
    Server.Send(data, 1310, Input(u"s2", u"cn=bob", 4));
    Server.Send(data, 1310, Input(u"s1", u"cn=bob", 5));
    Server.Send(data, 1344, Named(u"s1"));
    // The end is handled on the main thread but positions on the dispatch thread. Without this
    // wait the sixth position could be judged while the grant still stood.
    ASSERT_TRUE(Server.WaitFor([&] { return Events.Saw(u"end s1"); }, cWaitMs));
    Server.Send(data, 1310, Input(u"s1", u"cn=bob", 6));
    // Sent after the last position on the same connection, so its event tells that the position
    // has been dealt with.
    Server.Send(data, 1345, Named(u"s2"));
    ASSERT_TRUE(Server.WaitFor([&] { return Events.Saw(u"stop s2"); }, cWaitMs));
    EXPECT_EQ(Live.Input(), (std::vector<String>{u"move s1 5,0"}));
    EXPECT_FALSE(Engine->GetShareControl(u"s1"));
}

TEST_F(RemoteControlEngineTest, AllowancesEndWithTheMeetingAndNetworkTestsNameTheAsker) {
    const int data = Connect(u"cn=ada", u"Ada");
    ASSERT_GT(data, 0);
    std::vector<String> tools;
    // Each call becomes one line of text, so the kind, the switch and the asker are compared
    // together.
    Engine->OnNetworkTool = [&](TObject*, TNetworkTool t, bool run, const String& dn) {
        tools.push_back(IntToStr(int32_t(t)) + (run ? u" run " : u" stop ") + dn);
    };
    Engine->OnNetworkToolResponse = [&](TObject*, const String& text, const String& dn) {
        tools.push_back(u"report " + text + u" " + dn);
    };
    TvxExtensibleStringSetter latency, bare, report;
    latency.SetInteger(1600, int32_t(TNetworkTool::ntLatency));
    latency.SetBoolean(1601, true);
    latency.SetUnicodeString(1602, u"cn=bob");
    // Carries the asker and nothing else. The missing tool reads as 0 and the missing switch as
    // false, which gives \"0 stop cn=bob\" below.
    bare.SetUnicodeString(1602, u"cn=bob");
    report.SetUnicodeString(1000, u"cn=bob");
    report.SetUnicodeString(1603, u"12 ms");
    Server.Send(data, 1020, latency.ToByteArray());
    Server.Send(data, 1020, bare.ToByteArray());
    Server.Send(data, 1021, report.ToByteArray());
    ASSERT_TRUE(Server.WaitFor([&] { return tools.size() == 3; }, cWaitMs));
    EXPECT_EQ(tools, (std::vector<String>{u"2 run cn=bob", u"0 stop cn=bob", u"report 12 ms cn=bob"}));

    // Two different participants, so one permission cannot be mistaken for the other.
    Engine->SetUserAllowRemotePC(u"cn=bob");
    Engine->SetUserAllowFileTransfer(u"cn=carl");
    EXPECT_EQ(Engine->GetRemotePCUserDN(), u"cn=bob");
    // The key must be present even when the list is empty.
    EXPECT_TRUE(TvxExtensibleStringGetter(Received(data, 1010).at(0)).GetTypeExist(1031)) << "an empty monitor list";
    bool closed = false;
    Engine->OnConferenceClose = [&](TObject*) { closed = true; };
    // The server closes the meeting while both permissions are still in force.
    Server.Send(data, 1401, TBytes{});
    ASSERT_TRUE(Server.WaitFor([&] { return closed; }, cWaitMs));
    EXPECT_EQ(Engine->GetRemotePCUserDN(), u"");
    EXPECT_EQ(Engine->GetFileTransferUserDN(), u"") << "a permission does not outlive its meeting";
}

TEST_F(RemoteControlEngineTest, StopControlOfUserStopsEveryShareItControls) {
    const int data = Connect(u"cn=ada", u"Ada");
    ASSERT_GT(data, 0);
    Engine->SetLiveShares(&Live);
    Events.Watch(*Engine);
    // Three shares of the engine's own, so one can go to somebody else and show that it is left
    // alone.
    for (const String dn : {u"s1", u"s2", u"s3"})
        Server.Send(data, 1300, OwnShare(dn, u"cn=ada"));
    ASSERT_TRUE(Server.WaitFor([&] { return Events.Count(u"add ") == 3; }, cWaitMs));
    Engine->SetShareAllowControl(u"s1", u"cn=bob");
    Engine->SetShareAllowControl(u"s3", u"cn=bob");
    Engine->SetShareAllowControl(u"s2", u"cn=carl");
    Engine->StopControlOfUser(u"cn=bob");
    // Two stops are expected, for s1 and s3, in that order; s2 belongs to cn=carl and must not be
    // among them.
    const auto stops = Received(data, 1345, 2);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(TvxExtensibleStringGetter(stops[0]).GetUnicodeString(2000), u"s1");
    EXPECT_EQ(TvxExtensibleStringGetter(stops[1]).GetUnicodeString(2000), u"s3");
    EXPECT_FALSE(Engine->GetShareControl(u"s1"));
    EXPECT_TRUE(Engine->GetShareControl(u"s2"));
    // Holds before the server has answered, although the controller's DN has not yet been cleared
    // by an end message.
    EXPECT_FALSE(Engine->InShareControlOfUser(u"cn=bob"));
}

// Looks into the send queue while it is held, then at what reached the server, to show that
// replacing positions keeps the order of everything else.
TEST_F(RemoteControlEngineTest, OnlyTheLatestMousePositionWaitsToBeSent) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    // The bandwidth test holds every normal command in the send queue until it ends.
    Engine->SetTest(true);
    // A measured rate above zero shows that the test is under way, so what follows stays in the
    // queue.
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetBitsPerSecond(1, 1) > 0; }, cWaitMs));
    TvxTCPSession* session = Engine->GetTCPSession(tcpData);
    ASSERT_NE(session, nullptr);
    // Each position replaces the one before it. The press joins the queue after position 9;
    // position 10 then removes 9 and goes in behind the press, and so on up to 19.
    for (int i = 0; i < 20; ++i) {
        Engine->SetShareMousePosition(u"s1", i, i);
        if (i == 9) Engine->SetShareMouseDown(u"s1", i, i, mbLeft, false, false, false);
    }
    Engine->SetShareMousePosition(u"s2", 50, 50);
    Engine->SetShareKeyDown(u"s1", 13);
    // Counts only the positions marked with this share: one is left of twenty.
    EXPECT_EQ(session->OutCount(1310, u"s1"), 1);
    EXPECT_EQ(session->OutCount(1310, u"s2"), 1) << "positions of another share stay";
    EXPECT_EQ(session->OutCount(1311), 1);
    EXPECT_EQ(session->OutCount(1313), 1);
    // Ends the hold, and the queue drains in its order.
    Engine->SetTest(false);

    // The key was queued last, so once it has arrived the rest is in the server's log as well.
    Received(data, 1313);
    std::vector<String> order;
    // The log holds other traffic too, so it is narrowed to what came from the client with
    // commands 1310 to 1314.
    for (const auto& l : Server.Log(data))
        if (l.Incoming && l.Command >= 1310 && l.Command <= 1314) {
            const TvxExtensibleStringGetter r(l.Data);
            order.push_back(IntToStr(l.Command) + u" " + r.GetUnicodeString(2000) + u" " +
                            IntToStr(r.GetInteger(2030)));
        }
    // The press at 9 comes before position 19, as it did in the queue. A key message has no x,
    // which reads as 0.
    EXPECT_EQ(order, (std::vector<String>{u"1311 s1 9", u"1310 s1 19", u"1310 s2 50", u"1313 s1 0"}));
}

} // namespace
