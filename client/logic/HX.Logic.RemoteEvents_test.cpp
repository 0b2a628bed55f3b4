// Requests between two participants: injected events and the view calls they make, the deferred
// remote-file-access question, and the same requests produced for real by two engines on the local server.
#include "client/logic/HX.Logic.RemoteEvents.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "conference/vxShares.h"
#include "testing/TestSupport.h"

namespace {

const String cSelf = u"cn=self";
const String cBob = u"cn=bob";

// The pointers are given in the order of the struct's fields, so a reordered field has to be
// reordered here too. They point into the fake views, which must outlive the handlers.
TRemoteEventViews RemoteViewsOf(TFakeViews& v) {
    return {&v.Main, &v.Notification, &v.Dialog, &v.HXDisplayMessage, &v.Factory};
}

// Creates the user entry and then fills it from a serialized record, which is how GetUserCN comes
// to return names such as "Bob Stone" in the expected lines.
void AddPerson(TvxConference& lEngine, const String& lDN, const String& lCN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, lCN);
    w.SetInteger(1007, int32_t(TUserKinds{ukWeb}.Mask()));
    lEngine.GetUsers().Add(lDN);
    lEngine.GetUsers().Update(lDN, w.ToByteArray());
}

// Calls the handlers directly on an engine that never connects, so Bind is not needed. The
// attendee logic is shared by the whole process and has to be attached and detached around each
// test.
class RemoteEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine.SetDN(cSelf);
        AddPerson(Engine, cSelf, u"Self");
        AddPerson(Engine, cBob, u"Bob Stone");
        // Has to come before AttendeeLogic() is used, so that the logic works on this test's
        // engine.
        SetAttendeeLogicConference(&Engine);
        AttendeeLogic()->Initialize(&Views.Attendees);
        Events.Initialize(RemoteViewsOf(Views));
    }
    void TearDown() override {
        // Sent while the attendee logic still has its engine; the logic is detached only
        // afterwards, because the engine is a member and is destroyed after TearDown.
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
    }

    TVirtualClockScope Clock;
    TFakeViews Views;
    TvxConference Engine;
    // Declared last, so it is built after the engine and views it points to and destroyed before
    // them.
    THXRemoteEvents Events{&Engine};
};

} // namespace

// The rows share one handler object and run in order. The status window made in row 3 is what
// later rows write to, while row 2 relies on its absence, so rows cannot be moved freely.
TEST_F(RemoteEventsTest, InjectedEventsReachTheViews) {
    const TBytes noMonitors;
    const struct {
        std::function<void()> Inject;
        // The complete list of view calls for the step, in order, so an extra call fails the row
        // as well as a missing one.
        std::vector<String> Lines;
    } cases[] = {
        {[&] { Events.ConferenceRequestRemotePC(nullptr, cBob); },
         {u"HXDisplayMessage.AskAllowRemoteControl(cn=bob, Bob Stone)"}},
        {[&] { Events.ConferenceShareRequestControl(nullptr, u"share-1", cBob); },
         {u"HXDisplayMessage.AskAllowRequestedControl(cn=bob, Bob Stone, share-1, )"}},
        // Without a request sent there is no status window to answer in.
        {[&] { Events.ConferenceShareAllowControl(nullptr, u"share-1"); }, {}},
        {[&] { Events.ShowRemoteRequestStatus(u"Remote Control", u"Bob Stone"); },
         {u"Factory.CreateRemoteRequestStatusView()", u"RemoteRequestStatus.ShowRequest(Remote Control, Bob Stone)"}},
        // The window is made once.
        {[&] { Events.ShowRemoteRequestStatus(u"Remote File Access", u"Bob Stone"); },
         {u"RemoteRequestStatus.ShowRequest(Remote File Access, Bob Stone)"}},
        {[&] { Events.ConferenceShareAllowControl(nullptr, u"share-1"); },
         {u"RemoteRequestStatus.SetStatus(approved.)"}},
        {[&] { Events.ConferenceShareDenyControl(nullptr, u"share-1"); }, {u"RemoteRequestStatus.SetStatus(denied.)"}},
        {[&] { Events.ConferenceDenyRemotePC(nullptr, cBob); },
         {u"RemoteRequestStatus.SetStatus(denied.)", u"Notification.ShowMessage(10, , false, true, 5000)"}},
        {[&] { Events.ConferenceAllowFileTransfer(nullptr, cBob); },
         {u"RemoteRequestStatus.SetStatus(approved.)", u"Notification.ShowMessage(7, , false, true, 5000)"}},
        {[&] { Events.ConferenceDenyFileTransfer(nullptr, cBob); },
         {u"RemoteRequestStatus.SetStatus(denied.)", u"Notification.ShowMessage(8, , false, true, 5000)"}},
        // Monitors offered and none chosen: the control ends.
        {[&] {
             // The journal writes the offered bytes in hex, so monitors 0 and 1 appear as 0001.
             // Status and notice come before the choice.
             Events.ConferenceAllowRemotePC(nullptr, cBob, TBytes{0, 1});
         },
         {u"RemoteRequestStatus.SetStatus(approved.)", u"Notification.ShowMessage(9, , false, true, 5000)",
          u"Main.SelectMonitors(0001)"}},
        {[&] { Events.ConferenceNetworkToolResponse(nullptr, u"ping 12 ms", cBob); },
         {u"Factory.CreateNetworkToolsResponseView()",
          u"NetworkToolsResponse.ShowResponse(Bob Stone's Response to Network Test, Bob Stone - Results, ping 12 ms)"}},
    };
    int row = 0;
    for (const auto& c : cases) {
        c.Inject();
        // Taking the lines empties the list, so each row is compared with its own calls only.
        EXPECT_EQ(Views.Journal.TakeLines(), c.Lines) << "row " << row;
        ++row;
    }
}

TEST_F(RemoteEventsTest, AnAnswerEndsTheOwnPendingRemoteControlRequest) {
    TUsers& users = AttendeeLogic()->GetAttendees();
    users.RequestRemoteControl(cBob);
    ASSERT_TRUE(users.GetRemoteControlRequestPending());
    // Drops what the request itself recorded, leaving only the effects of the answer to compare.
    Views.Journal.TakeLines();
    Events.ConferenceDenyRemotePC(nullptr, cBob);
    EXPECT_FALSE(users.GetRemoteControlRequestPending());
    // No status line is expected, because ShowRemoteRequestStatus was not called and so no window
    // exists.
    EXPECT_EQ(Views.Journal.TakeLines(), (std::vector<String>{u"Attendees.UpdateControls()",
                                                              u"Notification.ShowMessage(10, , false, true, 5000)"}));
}

TEST_F(RemoteEventsTest, TheFileAccessQuestionWaitsForTheEventAndForModalLoopsToEnd) {
    // The name fills both placeholders of the question. The first brackets hold the two custom
    // captions, and the empty ones the standard buttons, of which there are none.
    const String line =
        u"Dialog.TaskMessageDlg(2, Remote File Access, Do you want to allow Bob Stone to access all files on your "
        u"computer? If so, Bob Stone will be able to overwrite and delete your files., [Allow file access|Deny file "
        u"access], [], 4, nil, 2)";
    bool marker = false;
    {
        TModalLoopScope modal;
        Events.ConferenceRequestFileTransfer(nullptr, cBob);
        EXPECT_TRUE(Views.Journal.TakeLines().empty()); // not inside the engine's event
        // A call that runs inside modal loops shows the main loop turned; the question still waits.
        TvxNotificationCenter::AddNotification([&](const TValue&) { marker = true; }, TValue(), true);
        ASSERT_TRUE(RunUntil([&] { return marker; }, 20000));
        EXPECT_TRUE(Views.Journal.TakeLines().empty());
    }
    // The modal scope has ended, so the queued question may run now. Its answer has to be ready
    // before the loop turns.
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 100);
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Dialog.TaskMessageDlg") == 1; }, 20000));
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{line});
    // Any other answer denies. The journal counts every call made, the first question's too.
    Events.ConferenceRequestFileTransfer(nullptr, cBob);
    // Can be prepared after the request, because the handler has only queued the question. The
    // value 8 differs from the allow result, so the handler takes the deny branch.
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 8);
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Dialog.TaskMessageDlg") == 2; }, 20000));
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{line});
}

namespace {

constexpr uint32_t cWaitMs = 20000;

// A client whose requests and answers go through the controller's handlers on recording views.
struct TRemotePeer {
    // Sets up one participant with the handlers really bound, so events arrive from the engine and
    // are not injected.
    explicit TRemotePeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN == u"cn=ada" ? u"Ada" : u"Bob");
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        // Accepts each conference open at once, so joining waits for no decision by a user.
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        // The views are given before Bind, so the first event already finds them.
        Events.Initialize(RemoteViewsOf(Views));
        Events.Bind();
    }
    TFakeViews Views;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    // Needs the engine to exist and must be destroyed before it, so it stays below Engine and
    // Views.
    THXRemoteEvents Events{Engine.get()};
    bool Connected = false, Entered = false;
};

class RemoteMeetingTest : public vxtest::MeetingFixture<TRemotePeer> {
  protected:
    RemoteMeetingTest() : MeetingFixture(u"meeting-9", cWaitMs) {}
    bool Saw(TRemotePeer& lPeer, const String& lLine) {
        return WaitFor([&] { return lPeer.Views.Journal.Has(lLine); });
    }
    // The commands of an id that the server received from the participant's data session.
    int ReceivedFrom(const String& lDN, uint16_t lCommand) {
        // A participant may have several connections; only the data session's commands are
        // counted. The result is 0 while no such session exists, which lets a caller poll until it
        // appears.
        for (const auto& c : Server.Connections())
            if (c.DN == lDN && c.SessionType == tcpData) return Server.Received(c.Id, lCommand);
        return 0;
    }
};

// Counted on the server to see what Bob's client sent after an approval: a monitor to share, or
// the end of the control.
constexpr uint16_t cCmdShareMonitorRemotePC = 1012;
constexpr uint16_t cCmdStopRemotePC = 1016;

} // namespace

TEST_F(RemoteMeetingTest, RemoteComputerRequestsAndAnswersReachBothSides) {
    TRemotePeer& ada = Join(u"cn=ada");
    TRemotePeer& bob = Join(u"cn=bob");
    // Bob's engine has to know Ada before he can address a request to her.
    ASSERT_TRUE(WaitFor([&] { return !bob.Engine->GetUserCN(u"cn=ada").empty(); }));
    // Bob asks to control Ada's computer; Ada is asked, with his name.
    bob.Engine->SetUserRequestRemotePC(u"cn=ada");
    // The request went straight to the engine, so the window is opened by hand; without it the
    // answers would leave no status line to wait for.
    bob.Events.ShowRemoteRequestStatus(u"Remote Control", u"Ada");
    ASSERT_TRUE(Saw(ada, u"HXDisplayMessage.AskAllowRemoteControl(cn=bob, Bob)"));
    // Allowed without a monitor list: Bob's client has every monitor shared.
    ada.Engine->SetUserAllowRemotePC(u"cn=bob");
    ASSERT_TRUE(Saw(bob, u"RemoteRequestStatus.SetStatus(approved.)"));
    // The same handler shows the notice right after the status, so no second wait is needed.
    EXPECT_TRUE(bob.Views.Journal.Has(u"Notification.ShowMessage(9, , false, true, 5000)"));
    ASSERT_TRUE(WaitFor([&] { return ReceivedFrom(u"cn=bob", cCmdShareMonitorRemotePC) == 1; }));
    // Allowed with monitors: Bob picks one, then none.
    bob.Views.Journal.Answer(u"Main.SelectMonitors", true, {std::vector<int32_t>{1}});
    // The answer prepared above picks monitor 1 of the two offered, so one more share command
    // follows and the total goes from 1 to 2.
    ada.Engine->SetUserAllowRemotePC(u"cn=bob", TBytes{0, 1});
    ASSERT_TRUE(Saw(bob, u"Main.SelectMonitors(0001)"));
    ASSERT_TRUE(WaitFor([&] { return ReceivedFrom(u"cn=bob", cCmdShareMonitorRemotePC) == 2; }));
    // No answer is prepared this time, so the selection fails and Bob's client ends the control.
    ada.Engine->SetUserAllowRemotePC(u"cn=bob", TBytes{0, 1});
    // The journal already holds a SelectMonitors(0001) line from the previous round, so the
    // server's count is what shows the new outcome.
    ASSERT_TRUE(WaitFor([&] { return ReceivedFrom(u"cn=bob", cCmdStopRemotePC) == 1; }));
    // Denied.
    ada.Engine->SetUserDenyRemotePC(u"cn=bob");
    // The notice is the handler's last step, so once it is seen the denied status is already
    // recorded.
    EXPECT_TRUE(Saw(bob, u"Notification.ShowMessage(10, , false, true, 5000)"));
    EXPECT_TRUE(bob.Views.Journal.Has(u"RemoteRequestStatus.SetStatus(denied.)"));
}

TEST_F(RemoteMeetingTest, ShareControlAndFileAccessRequestsReachTheOtherSide) {
    TRemotePeer& ada = Join(u"cn=ada");
    TRemotePeer& bob = Join(u"cn=bob");
    // Ada shares; Bob asks for control of it.
    ada.Engine->OutShareAdd(u"share-ada", u"Ada's desktop", u"", u"", shDesktop, 64, 48, true);
    // Bob can ask for control only of a share his engine has heard of, so the test waits for its
    // name to arrive.
    ASSERT_TRUE(WaitFor([&] { return bob.Engine->GetShares().GetCN(u"share-ada") == u"Ada's desktop"; }));
    bob.Engine->SetShareRequestControl(u"share-ada");
    // Both names are filled in here, since Ada's engine knows the share as well as Bob.
    EXPECT_TRUE(Saw(ada, u"HXDisplayMessage.AskAllowRequestedControl(cn=bob, Bob, share-ada, Ada's desktop)"));
    // Bob asks for Ada's files; Ada allows from the deferred question and Bob hears of it.
    bob.Engine->SetUserRequestFileTransfer(u"cn=ada");
    bob.Events.ShowRemoteRequestStatus(u"Remote File Access", u"Ada");
    // Prepared before the wait below, during which Ada's queued question runs and takes this
    // result as consent.
    ada.Views.Journal.Answer(u"Dialog.TaskMessageDlg", 100);
    ASSERT_TRUE(WaitFor([&] { return ada.Views.Journal.Count(u"Dialog.TaskMessageDlg") == 1; }));
    EXPECT_TRUE(Saw(bob, u"Notification.ShowMessage(7, , false, true, 5000)"));
    // Ada's own engine also records whom she allowed, apart from the notice Bob received.
    EXPECT_EQ(ada.Engine->GetFileTransferUserDN(), u"cn=bob");
}
