// The controller's handlers of the running meeting's engine events: injected events and the view calls
// they make, the error table, the privileges message, and the same events produced for real by two
// engines in a meeting of the local server.
#include "client/logic/HX.Logic.EngineEvents.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"
#include "testing/meeting_server/vxMeetingState.h"

namespace {

// SetUp gives this DN to the engine, so an event that carries it takes the path for the own user,
// while cBob stands for any other attendee. The expected lines differ accordingly: a level event
// for cBob gives two view calls, and raising the own level to host gives six.
const String cSelf = u"cn=self";
const String cBob = u"cn=bob";

// The result holds plain pointers into v, so v must outlive the handlers that receive it. The
// calls of all these fakes land in one journal, Views.Journal, which lets a test compare the order
// of calls across different views.
TEngineEventViews ViewsOf(TFakeViews& v) {
    TEngineEventViews r;
    r.Main = &v.Main;
    r.Attendees = &v.Attendees;
    r.Conference = &v.Conference;
    r.Notification = &v.Notification;
    r.Error = &v.Error;
    r.DisplayMessage = &v.DisplayMessage;
    r.Dialog = &v.Dialog;
    r.Files = &v.Files;
    r.MyVideo = &v.MyVideo;
    r.MyMic = &v.MyMic;
    r.MyQVPC = &v.MyQVPC;
    r.MySpeaker = &v.MySpeaker;
    r.AllDevices = &v.AllDevices;
    return r;
}

// The engine, the attendee logic made on it and the handlers, all on recording views.
class EngineEventsTest : public ::testing::Test {
  protected:
    // The attendee logic is global and works on the conference set last, so the engine is handed
    // over before AttendeeLogic() is first called. The handlers are not bound to the engine here;
    // the tests call them directly.
    void SetUp() override {
        Engine.SetDN(cSelf);
        SetAttendeeLogicConference(&Engine);
        AttendeeLogic()->Initialize(&Views.Attendees);
        AttendeeLogic()->SetMainViews(&Views.Main, &Views.Notification);
        Events.Initialize(ViewsOf(Views));
        // This name shows up in the expected texts, for example in the caption "Quorum - Weekly"
        // and in "The Quorum Printer may be in use by another meeting."
        Events.Hooks().ProductName = [] { return String(u"Quorum"); };
    }
    // Runs while the fixture's members still exist. The attendee logic points to Views and Engine,
    // so it has to go before they do.
    void TearDown() override {
        // The main window's closing frees the feature logic.
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        // Clears the global pointer, which would otherwise keep the address of an engine that ends
        // with this test.
        SetAttendeeLogicConference(nullptr);
    }

    // Members are destroyed in reverse order: Events goes before the Engine and Views it points
    // to, and the clock, made first, covers the lifetime of all of them. Keep this order when
    // adding members.
    TVirtualClockScope Clock;
    TFakeViews Views;
    TvxConference Engine;
    THXEngineEvents Events{&Engine};
};

} // namespace

// Each row raises one error and compares the whole journal, so an extra view call fails the row
// just as a missing one does. The type selects the group and the code a text within it; types
// 1001, 1004 and 2000 show the description they were given.
TEST_F(EngineEventsTest, ErrorsByTypeAndCode) {
    int videoSettings = 0;
    Events.Hooks().ShowVideoSettings = [&] { ++videoSettings; };
    // Row 1005/121 passes this same path as its description and expects the AutoCAD text. Row
    // 1005/122 passes another path and expects the general text about an application that could
    // not be shared.
    Events.Hooks().FirstPreferredApplicationPath = [] { return String(u"C:\\acad.exe"); };
    // Put around a text, the two parts form one journal line: notice + "Lost it" + tail is
    // "Error.ShowMessage(11, Lost it, false, true, 10000)". Row 100/10049 is written out in full
    // because its first argument is 12.
    const String notice = u"Error.ShowMessage(11, ";
    const String tail = u", false, true, 10000)";
    const struct {
        int32_t Type, Code;
        String Description;
        std::vector<String> Lines;
        // Expected number of ShowVideoSettings calls, independent of the message. For type 1002,
        // codes 100 to 104 expect one call, and 100 expects it without any message; 105 shows a
        // message but expects none.
        int VideoSettings;
    } cases[] = {
        {100,
         10049,
         u"",
         {u"Error.ShowMessage(12, You have experienced a communication error [10049].\n\nThis error usually "
          u"indicates that a firewall on your network is preventing you from communicating.\n\nDo you want to "
          u"attempt to connect again?, false, true, 10000)"},
         0},
        {100, 10071, u"x", {}, 0},
        {1000, 1, u"x", {}, 0},
        {1001, 7, u"Lost it", {notice + u"Lost it" + tail}, 0},
        {1002, 100, u"", {}, 1},
        {1002, 101, u"", {notice + u"Selected video device requires that you choose a custom video format." + tail}, 1},
        {1002, 102, u"", {notice + u"Selected video device could not be started." + tail}, 1},
        {1002,
         103,
         u"",
         {notice +
          u"Selected video device may be in use by another application.  Please close that application "
          u"and try again." +
          tail},
         1},
        {1002, 104, u"", {notice + u"Selected video device is set to use an invalid custom video format." + tail}, 1},
        {1002,
         105,
         u"",
         {notice +
          u"This meeting is set to use H.264 video, but this computer does not support this format. You "
          u"will not be able to send and receive video." +
          tail},
         0},
        {1002, 106, u"", {}, 0},
        {1003,
         101,
         u"No printer",
         {u"Notification.HideMessage()",
          notice + u"No printer\nThe Quorum Printer may be in use by another meeting." + tail},
         0},
        {1003, 5, u"Printing", {u"Notification.HideMessage()", notice + u"Printing" + tail}, 0},
        {1004, 1, u"Proxy refused", {notice + u"Proxy refused" + tail}, 0},
        {1005,
         101,
         u"",
         {notice +
          u"Your attempt was failed because the item was \"Not Shared\".\nPlease enable it to \"Now "
          u"Sharing\" and try again." +
          tail},
         0},
        {1005, 102, u"", {notice + u"Save failed." + tail}, 0},
        {1005, 110, u"", {notice + u"Unable to share the application." + tail}, 0},
        {1005,
         120,
         u"",
         {notice + u"The memorized application was not found. The application may have been uninstalled." + tail},
         0},
        {1005,
         121,
         u"C:\\acad.exe",
         {notice +
          u"To share AutoCAD\u00AE, please open the drawing you want to share in the application, and "
          u"click 'AutoCAD\u00AE' in Quorum again." +
          tail},
         0},
        {1005,
         122,
         u"C:\\other.exe",
         {notice + u"Unable to share the application. Make sure the application is running and try again." + tail},
         0},
        {1005,
         123,
         u"",
         {notice +
          u"Unable to share Other Design Apps.\nUse the Share Application function or close the "
          u"application and then try to share it again." +
          tail},
         0},
        {1005, 124, u"", {}, 0},
        {1006,
         100,
         u"",
         {u"Dialog.TaskMessageDlg(3, Invalid File, The selected file is not a valid image file., [], [0], 4, nil, "
          u"2)"},
         0},
        {1006, 101, u"", {}, 0},
        {2000, 1, u"Something else", {notice + u"Something else" + tail}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Code));
        // All rows share the counter captured by the hook, so it starts again at 0 for each. The
        // journal needs no such step, as TakeLines empties it after every row.
        videoSettings = 0;
        Events.ConferenceError(nullptr, c.Type, c.Code, c.Description);
        EXPECT_EQ(Views.Journal.TakeLines(), c.Lines);
        EXPECT_EQ(videoSettings, c.VideoSettings);
    }
    // Off the main thread nothing is shown.
    std::thread([&] { Events.ConferenceError(nullptr, 1001, 1, u"elsewhere"); }).join();
    // Row 1001/7 shows that this type does give a message on the main thread, so an empty journal
    // here is due to the thread alone. The join lets the call finish before the journal is read.
    EXPECT_TRUE(Views.Journal.TakeLines().empty());
}

// The rows run in order on one engine and one set of views, so what a row changes stays for those
// after it. A row that depends on engine state sets it itself, as the audio source rows do.
TEST_F(EngineEventsTest, InjectedEventsReachTheViews) {
    const auto data = TBytes{1, 2};
    const struct {
        const char* Name;
        // A callable instead of arguments, because the handlers have different signatures and some
        // rows must prepare the engine before they raise the event.
        std::function<void()> Raise;
        std::vector<String> Lines;
    } cases[] = {
        {"waiting", [&] { Events.ConferenceWaiting(nullptr, {}); }, {u"Notification.ShowMessage(3, , true, true, 0)"}},
        {"done waiting", [&] { Events.ConferenceDoneWaiting(nullptr, {}); }, {u"Notification.HideMessage()"}},
        {"name", [&] { Events.ConferenceCN(nullptr, u"Weekly"); }, {u"Main.UpdateCaption(Quorum - Weekly)"}},
        {"message", [&] { Events.ConferenceMessage(nullptr, data); }, {u"DisplayMessage.DisplayMessage(0102)"}},
        {"default role host",
         [&] { Events.ConferenceDefaultRole(nullptr, TDefaultRole::Host); },
         {u"Main.UpdateControls()", u"Main.UpdateDefaultRoleMenu(2)"}},
        {"default role password",
         [&] { Events.ConferenceDefaultRole(nullptr, TDefaultRole::Password); },
         {u"Main.UpdateControls()", u"Main.UpdateDefaultRoleMenu(0)"}},
        {"other's level",
         [&] { Events.ConferenceUserLevel(nullptr, cBob, ulPresenter); },
         {u"Attendees.UpdateUserLevel(cn=bob)", u"Main.UserLevelChanged(cn=bob, 1, , )"}},
        {"own level up",
         [&] { Events.ConferenceUserLevel(nullptr, cSelf, ulHost); },
         {u"Attendees.UpdateUserLevel(cn=self)", u"Main.UserLevelChanged(cn=self, 2, Host, You are now a host)",
          u"Main.UpdateAudioVideoControls()", u"Main.UpdateControls()", u"Attendees.UpdateControls()",
          u"Files.UpdateControls()"}},
        {"room system share",
         [&] { Events.ConferenceUserRoomSystemShareEnabled(nullptr, cBob, true); },
         {u"Attendees.UpdateControls()"}},
        {"audio type",
         [&] { Events.ConferenceAudioType(nullptr, atEveryone, true); },
         {u"Main.UpdateAudioControlMenu(2, true, 0)", u"Main.UpdateAudioVideoControls()", u"MyVideo.UpdateControls()",
          u"MyMic.UpdateControls()", u"MyQVPC.UpdateControls()", u"MySpeaker.UpdateControls()",
          u"AllDevices.UpdateControls()", u"Attendees.UpdateControls()"}},
        {"call provider",
         [&] { Events.ConferenceCallProvider(nullptr, cpIntercall); },
         {u"Main.UpdateAudioVideoControls()", u"MyVideo.UpdateControls()", u"MyMic.UpdateControls()",
          u"MyQVPC.UpdateControls()", u"MySpeaker.UpdateControls()", u"AllDevices.UpdateControls()"}},
        {"audio state of an attendee",
         [&] { Events.ConferenceUserAudioState(nullptr, cBob, asMuted); },
         {u"Attendees.UpdateControls()", u"Main.UpdateAudioVideoControls()", u"MyVideo.UpdateControls()",
          u"MyMic.UpdateControls()", u"MyQVPC.UpdateControls()", u"MySpeaker.UpdateControls()",
          u"AllDevices.UpdateControls()"}},
        {"audio change",
         [&] { Events.ConferenceUserAudioChange(nullptr, cBob); },
         {u"Main.ReloadAudioSettings(cn=bob)"}},
        {"audio conference type without both sources",
         [&] {
             // With VoIP as the only audio source, a change of the conference type is expected to
             // cause no view call at all.
             Engine.GetData().SetAudioSources(TAudioSources{asVoIP});
             Events.ConferenceUserAudioConferenceType(nullptr, cBob, actVoIP);
         },
         {}},
        {"own audio conference type with both sources",
         [&] {
             // The row before left VoIP as the only source, so both are set here; with both
             // present, the change reaches the attendee list and the main window.
             Engine.GetData().SetAudioSources(TAudioSources{asVoIP, asCallProvider});
             Events.ConferenceUserAudioConferenceType(nullptr, cSelf, actCallProvider);
         },
         {u"Attendees.UpdateSelectedUserControls(cn=self, 2)", u"Main.UpdateIntegratedAudio()"}},
        {"bridge data of a telephone line",
         [&] {
             // The preparation comes before the event: the user is added to the engine, gets a
             // record whose integer 1007 is the kind mask with ukCall alone, and is then added to
             // the attendee list. That makes the event concern a telephone line, which expects the
             // connected call and a repaint of its row.
             Engine.GetUsers().Add(u"cn=line");
             TvxExtensibleStringSetter w;
             w.SetInteger(1007, int32_t(TUserKinds{ukCall}.Mask()));
             Engine.GetUsers().Update(u"cn=line", w.ToByteArray());
             AttendeeLogic()->GetAttendees().Add(u"cn=line");
             Events.ConferenceUserIntercall(nullptr, u"cn=line", TIntercallUserData());
         },
         {u"Attendees.IntercallConnected(cn=line)", u"Attendees.PaintUser(cn=line)", u"Attendees.UpdateControls()",
          u"Main.UpdateAudioVideoControls()", u"MyVideo.UpdateControls()", u"MyMic.UpdateControls()",
          u"MyQVPC.UpdateControls()", u"MySpeaker.UpdateControls()", u"AllDevices.UpdateControls()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Raise();
        // Compares order and number of calls as well as their text, and leaves the journal empty
        // for the next row. An empty list therefore asserts that the event was silent.
        EXPECT_EQ(Views.Journal.TakeLines(), c.Lines);
    }
    // Down to a lower level: no title and no message.
    Views.Journal.Answer(u"Attendees.UpdateUserLevel", int32_t(ulHost));
    // The answer prepared above makes the view report host, level 2, as the level before the
    // change. Presenter is level 1, so the handler sees a drop and leaves the title and the
    // message empty.
    Events.ConferenceUserLevel(nullptr, cSelf, ulPresenter);
    EXPECT_EQ(Views.Journal.TakeLines()[1], u"Main.UserLevelChanged(cn=self, 1, , )");
}

// The own microphone heard before a recording device was chosen, in a meeting with VoIP audio that has opened,
// puts the wizard's audio page in waiting when the mixer lists a device; the push-to-talk window follows every
// change of the own audio, and of the meeting's audio type and call provider. Another attendee's audio touches
// neither.
TEST_F(EngineEventsTest, TheOwnAudioStateBringsTheWizardsAudioPageAndThePushToTalkWindow) {
    // The defaults describe the case in which every condition holds. Each further row changes one
    // member, which shows that this condition alone is enough to keep the page from waiting. Waits
    // has no default, so each row states its result.
    struct TCase {
        const char* Name;
        String DN;
        bool Opened = true, Audio = true, VoIP = true, EngineUnmuted = true;
        // The state carried by the event, separate from EngineUnmuted, the state the engine itself
        // reports. Both must be unmuted for the page to wait, and each has its own row.
        TAudioState State = asUnmuted;
        bool Selected = false;
        int Devices = 1;
        bool Waits;
    } const cases[] = {
        {.Name = "own, all given", .DN = cSelf, .Waits = true},
        {.Name = "the meeting not opened", .DN = cSelf, .Opened = false, .Waits = false},
        {.Name = "no audio", .DN = cSelf, .Audio = false, .Waits = false},
        {.Name = "audio by telephone only", .DN = cSelf, .VoIP = false, .Waits = false},
        {.Name = "the engine muted", .DN = cSelf, .EngineUnmuted = false, .Waits = false},
        {.Name = "own state muted", .DN = cSelf, .State = asMuted, .Waits = false},
        {.Name = "a device chosen", .DN = cSelf, .Selected = true, .Waits = false},
        {.Name = "no recording device", .DN = cSelf, .Devices = 0, .Waits = false},
        {.Name = "another attendee", .DN = cBob, .Waits = false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both results are local to one pass, so they start empty. The hooks capture them and c by
        // reference and are therefore installed anew in each pass.
        std::vector<TConfiguratorPart> waiting;
        int ptt = 0;
        TEngineEventHooks& h = Events.Hooks();
        h.ConferenceHasOpened = [&] { return c.Opened; };
        h.AudioRecordDeviceSelected = [&] { return c.Selected; };
        h.RecordingDeviceCount = [&] { return c.Devices; };
        h.ConfiguratorPageWaiting = [&](TConfiguratorPart lPart) { waiting.push_back(lPart); };
        h.UpdatePTT = [&] { ++ptt; };
        Engine.GetData().GetMeetingSettings().SetSettingValue(u"FeatureAudio", TClientSettingValue(c.Audio));
        // Rows with VoIP get the call provider as a second source, which does not prevent the
        // waiting; telephone alone does.
        Engine.GetData().SetAudioSources(c.VoIP ? TAudioSources{asVoIP, asCallProvider} : TAudioSources{asPhone});
        Engine.SetAudioState(c.EngineUnmuted ? asUnmuted : asMuted);
        Events.ConferenceUserAudioState(nullptr, c.DN, c.State);
        // The page must be reported exactly once, so a repeated call for the same event would fail
        // too.
        EXPECT_EQ(waiting, c.Waits ? std::vector<TConfiguratorPart>{cpVoIP} : std::vector<TConfiguratorPart>{});
        // Depends on the DN alone: the row without audio, for example, expects no waiting page but
        // still one update of the push-to-talk window.
        EXPECT_EQ(ptt, c.DN == cSelf ? 1 : 0);
        // Empties the journal without checking it, as the view calls of this event are compared in
        // InjectedEventsReachTheViews.
        Views.Journal.TakeLines();
    }
    int ptt = 0;
    // Replaces the hook left by the loop, which refers to a counter that ended with its pass.
    Events.Hooks().UpdatePTT = [&] { ++ptt; };
    Events.ConferenceAudioType(nullptr, atEveryone, true);
    Events.ConferenceCallProvider(nullptr, cpIntercall);
    // One update from each of the two events.
    EXPECT_EQ(ptt, 2);
    Views.Journal.TakeLines();
}

TEST_F(EngineEventsTest, LockStateIsShownWhenItChangesOrJustAfterEntering) {
    // The hook reads this variable on each call, so changing it moves the time since entering.
    // 2000 ms still counts as just after entering and 20000 ms no longer does; the limit lies
    // somewhere between.
    int64_t sinceEntered = 2000;
    Events.Hooks().MillisecondsSinceEntered = [&] { return sinceEntered; };
    // Nothing has changed the lock yet, but the state is shown all the same because the meeting
    // was entered 2 seconds ago.
    Events.ConferenceUpdate(nullptr, u"m");
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{u"Conference.UpdateLockControls(false)"});
    sinceEntered = 20000;
    Events.ConferenceUpdate(nullptr, u"m");
    EXPECT_TRUE(Views.Journal.TakeLines().empty());
    // A meeting that is not enabled is a locked one, so the flag appears inverted in the view
    // call: false here becomes UpdateLockControls(true).
    Engine.GetData().SetEnabled(false);
    Events.ConferenceUpdate(nullptr, u"m");
    // The second update finds the lock state already shown, so the two updates together leave a
    // single line.
    Events.ConferenceUpdate(nullptr, u"m");
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{u"Conference.UpdateLockControls(true)"});
}

TEST_F(EngineEventsTest, PrivilegesMessageCountsTheGainedOnes) {
    const TPrivileges none;
    const struct {
        TPrivileges Before, After;
        String Message;
        // The display time grows with the number of privileges named: 3000 ms plus 500 for each.
        // The third row gains three, but Q&A is not named, so it expects 3000 + 2 * 500 = 4000.
        int32_t Ms;
    } cases[] = {
        {none, TPrivileges{prRaiseHand, prQA}, u"", 3000},
        {none, TPrivileges{prChat}, u"You have gained these privileges:\n - Chat", 3500},
        {TPrivileges{prChat}, TPrivileges{prChat, prSave, prViewParticipantPhoneNumbers, prQA},
         u"You have gained these privileges:\n - Save\n - View Attendee Phone Numbers", 4000},
        {TPrivileges::FromMask(0xFFFF), TPrivileges{prChat}, u"", 3000},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so the time compared below must have been set by the
        // call.
        int32_t ms = 0;
        EXPECT_EQ(THXEngineEvents::GainedPrivilegesText(c.Before, c.After, ms), c.Message);
        EXPECT_EQ(ms, c.Ms);
    }
    // Through the event: the presenter keeps the previous set of the own user.
    AttendeeLogic()->GetAttendees().Add(cSelf);
    // The attendee was just added and had no privileges before. Raise hand and Q&A are gained but
    // not named, so the message is empty and the time stays at 3000; without the right to view the
    // list, the attendee pane is hidden.
    Events.ConferenceUserPrivileges(nullptr, cSelf, TPrivileges{prRaiseHand, prQA});
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Attendees.UpdateControls()", u"Main.HideAttendees()", u"Main.UpdateControls()",
                                   u"Files.UpdateControls()",
                                   u"Main.PrivilegesChanged(cn=self, [13,14], Privileges changed, , 3000)"}));
    // The set kept from the previous event is the base of the comparison: from [13,14] to
    // [2,5,13,14] two named privileges are gained, giving 3000 + 2 * 500 = 4000. The right to view
    // the list now shows the attendee pane.
    Events.ConferenceUserPrivileges(nullptr, cSelf, TPrivileges{prRaiseHand, prQA, prViewParticipantList, prAnnotate});
    const auto lines = Views.Journal.TakeLines();
    // Must be a fatal check, since the lines below index up to 4.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], u"Main.ShowAttendees()");
    EXPECT_EQ(lines[4], u"Main.PrivilegesChanged(cn=self, [2,5,13,14], Privileges changed, You have gained these "
                        u"privileges:\n - Annotate\n - View Attendee List, 4000)");
    // Phone numbers shown or hidden: every row is repainted; another user's change shows no message.
    Events.ConferenceUserPrivileges(nullptr, cBob, TPrivileges{prViewParticipantPhoneNumbers});
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Attendees.UpdateControls()", u"Attendees.PaintUser()"}));
}

// Participant records still arrive while the engine disconnects after the main window's closing freed the
// attendee logic; a new one made then would outlive the engine it points to.
TEST_F(EngineEventsTest, EventsAfterTheClosingMakeNoNewAttendeeLogic) {
    EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
    // Asks without calling AttendeeLogic(), which would make a new one. If the closing had not
    // freed the logic, the final check would prove nothing.
    ASSERT_FALSE(HasAttendeeLogic());
    Events.ConferenceUserPrivileges(nullptr, cBob, TPrivileges{prChat});
    Events.ConferenceAudioType(nullptr, atEveryone, true);
    Events.ConferenceUserAudioState(nullptr, cBob, asMuted);
    // Both sources are needed for the next event to do its work; with VoIP alone it makes no view
    // call even while the attendee logic exists.
    Engine.GetData().SetAudioSources(TAudioSources{asVoIP, asCallProvider});
    Events.ConferenceUserAudioConferenceType(nullptr, cBob, actVoIP);
    Events.ConferenceUserIntercall(nullptr, cBob, TIntercallUserData());
    EXPECT_FALSE(HasAttendeeLogic());
}

namespace {

constexpr uint32_t cWaitMs = 20000;
const String cMeeting = u"meeting-9";

using TMeetingClient = vxtest::MeetingClient;

// Two engines in one meeting: the host's is bound to the controller's handlers and the attendee logic.
class MeetingEventsTest : public ::testing::Test {
  protected:
    // The meeting, the server's handlers, the attendee logic and the bound events are all in place
    // before Ada joins, so nothing that her joining raises can come too early.
    void SetUp() override {
        Port = Server.AddPort(TvxMeetingServer::pmPlain);
        TvxMeetingState::TMeetingConfig c;
        c.DN = cMeeting;
        c.CN = u"Weekly";
        // Ada joins as a host. Bob is not listed, so the waiting room set below holds him until
        // she admits him.
        c.Hosts = {u"ada"};
        c.WaitingRoom = true;
        Server.Meetings().AddMeeting(c);
        // The server applies a host's level and privilege changes and tells everyone.
        Server.Meetings().AddHandler(1001, [](TvxMeetingState& s, int lConnection, TvxMeetingState::TParticipant*,
                                              const TvxExtensibleStringGetter& d)
                                     // handlers run under the state's lock
                                     VX_NO_THREAD_SAFETY_ANALYSIS {
                                         TvxMeetingState::TMeeting* m = s.MeetingOf(lConnection);
                                         TvxMeetingState::TParticipant* p =
                                             m ? s.FindParticipant(*m, d.GetUnicodeString(1000)) : nullptr;
                                         // A connection outside any meeting or an unknown DN
                                         // changes nothing and broadcasts nothing.
                                         if (!p) return true;
                                         // The participant is changed first, because the record
                                         // broadcast next is built from it and must carry the new
                                         // level.
                                         p->Level = TUserLevel(d.GetInteger(1003));
                                         s.Broadcast(*m, 1007, TvxMeetingState::UserRecord(*p));
                                         return true;
                                     });
        Server.Meetings().AddHandler(1002, [](TvxMeetingState& s, int lConnection, TvxMeetingState::TParticipant*,
                                              const TvxExtensibleStringGetter& d)
                                     // handlers run under the state's lock
                                     VX_NO_THREAD_SAFETY_ANALYSIS {
                                         TvxMeetingState::TMeeting* m = s.MeetingOf(lConnection);
                                         if (!m) return true;
                                         // Unlike the level handler, this one stores nothing in
                                         // the participant: it builds a record of just the DN
                                         // (1000) and the privileges (1005) from the request and
                                         // sends it to the whole meeting.
                                         TvxExtensibleStringSetter w;
                                         w.SetUnicodeString(1000, d.GetUnicodeString(1000));
                                         w.SetInteger(1005, d.GetInteger(1005));
                                         s.Broadcast(*m, 1007, w.ToByteArray());
                                         return true;
                                     });
        SetAttendeeLogicConference(Ada.Engine.get());
        AttendeeLogic()->Initialize(&Views.Attendees);
        AttendeeLogic()->SetMainViews(&Views.Main, &Views.Notification);
        Events.Initialize(ViewsOf(Views));
        // Connects the handlers to the engine's own events; here no test calls them directly.
        Events.Bind();
        ASSERT_TRUE(Ada.Join(Server, Port, cMeeting, false));
        // Join returns before the meeting has been entered, so the tests start only once Entered
        // is set.
        ASSERT_TRUE(Server.WaitFor([&] { return Ada.Entered; }, cWaitMs));
    }
    // The order matters: the attendee logic is freed while the engine it points to still exists,
    // then the engine goes, and last the session threads are awaited so that none runs on into the
    // next test.
    void TearDown() override {
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        Ada.Engine.reset();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    // View calls arrive some time after the action that causes them, hence the wait. It looks
    // through the whole journal, so it proves that a call was made but not its place among the
    // others.
    bool Saw(const String& lLine) {
        return Server.WaitFor([&] { return Views.Journal.Has(lLine); }, cWaitMs);
    }

    TvxMeetingServer Server; // outlives the clients
    int Port = 0;
    TFakeViews Views;
    TMeetingClient Ada{u"ada"};
    // Takes its engine from Ada, so it must be declared after her.
    THXEngineEvents Events{Ada.Engine.get()};
};

} // namespace

// Follows a full circle: the host's action goes through her engine to the server, which broadcasts
// a record, and her engine turns that into the event whose handler calls the views.
TEST_F(MeetingEventsTest, WaitingJoiningPromotionAndLeavingReachTheHostsViews) {
    TMeetingClient bob(u"bob");
    // Joining succeeds although Bob is still held in the waiting room; his Entered flag is checked
    // after he has been admitted.
    ASSERT_TRUE(bob.Join(Server, Port, cMeeting, false));
    // Bob waits until the host lets him in.
    ASSERT_TRUE(Saw(u"Attendees.AddWaitingUser(bob)"));
    EXPECT_TRUE(AttendeeLogic()->IsAvailableShowWaitingRoom());
    AttendeeLogic()->NextAllowToJoin();
    ASSERT_TRUE(Saw(u"Attendees.DeleteWaitingUser(bob)"));
    // Polled separately, as the view call and the change of the attendee list need not happen at
    // the same moment.
    ASSERT_TRUE(Server.WaitFor([&] { return AttendeeLogic()->IsExistingAttendee(u"bob"); }, cWaitMs));
    EXPECT_TRUE(Server.WaitFor([&] { return bob.Entered; }, cWaitMs));
    // The host makes him a presenter: his level and privileges come back as the server's records.
    AttendeeLogic()->MakePresenter({u"bob"});
    // The title and the message are empty because the new level is another attendee's, not the
    // host's own.
    EXPECT_TRUE(Saw(u"Main.UserLevelChanged(bob, 1, , )"));
    EXPECT_TRUE(Server.WaitFor([&] { return AttendeeLogic()->IsUserLevelPresenter(u"bob"); }, cWaitMs));
    EXPECT_TRUE(Saw(u"Attendees.PaintUser()")); // his new set holds the phone numbers
    // He leaves.
    bob.Engine->Close();
    EXPECT_TRUE(Saw(u"Attendees.DeleteUser(bob)"));
    // The views are told of his leaving before the lists let him go.
    EXPECT_TRUE(Server.WaitFor([&] { return !AttendeeLogic()->IsExistingAttendee(u"bob"); }, cWaitMs));
    // Bob's engine is kept until his leaving has reached the host, and is freed before TearDown
    // waits for the session threads to end.
    bob.Engine.reset();
}
