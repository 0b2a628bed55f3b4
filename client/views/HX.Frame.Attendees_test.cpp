// The attendee panel of a host's window in a meeting of the local meeting server: the attendees the server
// reports stand in their groups with counts, raised hands and waiting people get their rows, and what the
// host does in the panel (menus, admitting, privileges) reaches the server. Also the privileges and the
// meeting mode dialogs on their own.
#include "client/views/HX.Frame.Attendees.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.Mode.h"
#include "client/logic/testing/VirtualClock.h"
#include "client/views/HX.Common.PopupMenus.h"
#include "client/views/HX.Form.CommonSelectMember.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Privileges.h"
#include "client/views/HX.Frame.AttendeeRow.h"
#include "client/views/Shared.Form.ModeSelect.h"
#include "client/views/Shared.Frame.ModeSelect.h"
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/uicTypes.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/DateUtils.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

// The ceiling for waits on something that should happen. Checks that something does not happen
// pass 500 or 1000 ms instead, because they succeed by letting their whole time run out.
constexpr uint32_t cWaitMs = 30000;
// Command numbers of the meeting protocol. The tests send cParticipantRecord, cParticipantLeft,
// cHandRaised and cWaitingRecord to the client; the others they read back through Sent, as
// commands the client has sent.
constexpr uint16_t cParticipantRecord = 1007, cParticipantLeft = 1005;
constexpr uint16_t cSetUserPrivileges = 1002, cAddUserPrivilege = 1003, cDeleteUserPrivilege = 1004;
constexpr uint16_t cSetAudioState = 1101, cHandRaised = 2900, cWaitingRecord = 400, cWaitingUserState = 402;
constexpr uint16_t cVideoRequest = 1202, cRoomSystemMixedUsers = 3100;
// The expectations compare these DNs with plain ==, which is exact about letters, so what the
// panel and the client hand back must keep this spelling.
const String cBob = u"cn=bob,o=example", cCarl = u"cn=carl,o=example", cDial = u"cn=dial,o=example";
const String cRoom = u"cn=room,o=example", cEve = u"cn=eve,o=example", cFay = u"cn=fay,o=example";

// Saves a picture of the form for a person to look at. The check is that the file could be
// written; its content is compared with nothing.
void Keep(TCommonCustomForm& lForm, const std::string& lName) {
    // Does nothing when the directory is already there, so each call may ask for it.
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(lForm.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact(lName + ".png"))));
}

// A click as the mouse gives it, on the control's centre.
void Click(TControl& lControl) {
    // A control that stands in no form fails here. ASSERT_NE leaves Click itself, not the test
    // that called it.
    TCommonCustomForm* form = FormOfObject(&lControl);
    ASSERT_NE(form, nullptr);
    // The form's mouse methods take client coordinates, so the centre goes from the control to the
    // screen and back into the form. The result depends on the current layout, which is why the
    // tests call Realign before clicking something that has just appeared.
    const TPointF p = form->ScreenToClient(lControl.LocalToScreen({lControl.GetWidth() / 2, lControl.GetHeight() / 2}));
    // The same order as a real mouse: move, press, release. The shift state holds ssLeft for the
    // press and is empty for the release, when the button is already up.
    form->MouseMove({}, p.X, p.Y);
    form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    form->MouseUp(mbLeft, {}, p.X, p.Y);
}

// Reads the root items from top to bottom. Their texts include the count, so one comparison with a
// list checks the order of the groups, their presence and their sizes.
std::vector<String> GroupTexts(TFrameAttendees& lPanel) {
    std::vector<String> texts;
    for (int i = 0; i < lPanel.TreeViewAttendee->GetCount(); ++i)
        texts.push_back(lPanel.TreeViewAttendee->GetItem(i)->GetText());
    return texts;
}

// The dispatcher's events of one id the panel raised, with their DNs.
struct TEventLog {
    // The registered method holds the address of this log, so the object must stay where it is for
    // its whole life. The tests keep it as a local variable and do not copy it.
    explicit TEventLog(int32_t lKey) : Key(lKey) {
        EventDispatcher()->RegisterEvent(Key, MakeMethod(this, &TEventLog::On));
    }
    // Needs the same key and method as the registration. Without it the dispatcher would keep a
    // handler pointing into a log that is gone.
    ~TEventLog() { EventDispatcher()->UnRegisterEvent(Key, MakeMethod(this, &TEventLog::On)); }
    // Appends without looking for duplicates, so the size of DNs tells how often the event came
    // and not just for whom.
    void On(TObject*, const String& lDN) { DNs.push_back(lDN); }
    int32_t Key;
    std::vector<String> DNs;
};

// The names of a group's rows, top to bottom.
std::vector<String> RowNames(TFrameAttendees& lPanel, TAttendeeGroup lGroup) {
    std::vector<String> names;
    // Null while the group is empty; the loop condition tests it, so an empty group gives an empty
    // list and not a crash.
    TvxColoredTreeViewItem* group = lPanel.GetGroupItem(lGroup);
    for (int i = 0; group && i < group->GetCount(); ++i)
        if (auto* row = dynamic_cast<TFrameAttendeeRow*>(group->GetItem(i)->GetTagObject()))
            names.push_back(row->LabelUserCN->GetText());
    return names;
}

// The modal form now shown of a class, if any.
template <class TShown> TShown* ShownForm() {
    // Returns the first visible match in the order of the screen's list and null when there is
    // none. Timers poll it, because the form they wait for is created inside a click that has not
    // returned yet.
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (auto* f = dynamic_cast<TShown*>(Screen->GetForm(i)); f && f->GetVisible()) return f;
    return nullptr;
}

// A host's window joined to a meeting with a waiting room; the other attendees arrive as the server's
// participant records.
struct AttendeePanel : ::testing::Test {
    // Runs once before the first test of the suite, so the GUI is ready before a window is
    // created.
    static void SetUpTestSuite() { fmxtest::InitGui(); }

    // Must be the first call of a test: Main and Panel are null until it has run.
    void Join() {
        // The waiting room is switched on in the configuration given to Join, so the client meets
        // it as part of the meeting it enters.
        ASSERT_TRUE(Meeting.Join(cWaitMs, [](TvxMeetingState::TMeetingConfig& c) { c.WaitingRoom = true; }));
        Main = Meeting.Main.get();
        // Shown, as the program shows it: its first resize fits the side menu's buttons to their texts.
        Main->Show();
        Panel = Main->GetFrameAttendees();
        // The host's own row shows that the first participant data has reached the panel. From
        // here on the counts include the host, so a test starts from one attendee and not from
        // none.
        ASSERT_TRUE(RunUntil([&] { return Panel->GetAttendeeRow(AttendeeLogic()->GetMyDN()) != nullptr; }, cWaitMs));
    }
    // Runs after the test body has returned, also after a failed ASSERT. The body's locals are
    // gone by then, so event logs are unregistered and a replaced clock is put back before the
    // meeting closes.
    void TearDown() override { EXPECT_TRUE(Meeting.Close(cWaitMs)); }
    TvxConference& Engine() { return Meeting.Engine(); }
    // Sends a participant record, with the extra fields lFill writes, and returns once the row
    // exists. Calls made one after another therefore reach the panel in that order, which the
    // sorting test builds on.
    void Arrive(const String& lDN, const String& lCN, TUserLevel lLevel, TUserKinds lKinds,
                const vxtest::TMeetingWindow::TFill& lFill = {}) {
        Meeting.SendParticipant(lDN, lCN, lLevel, lKinds, lFill);
        ASSERT_TRUE(RunUntil([&] { return Panel->GetAttendeeRow(lDN) != nullptr; }, cWaitMs)) << UTF8Encode(lDN);
    }
    void Send(uint16_t lCommand, const vxtest::TMeetingWindow::TFill& lFill) { Meeting.Send(lCommand, lFill); }
    // The list covers the whole meeting and grows. Tests therefore compare sizes or pick an index,
    // as in before + 1 for the second video request, and do not expect an empty list after a step.
    std::vector<TvxExtensibleStringGetter> Sent(uint16_t lCommand) { return Meeting.Sent(lCommand); }
    // Runs lAct inside the menu loop of the click that follows, then closes whatever menu is still open.
    void WhileOpen(TPopupMenu& lMenu, std::function<void()> lAct) {
        // Must be called before the click that opens the menu. ForceQueue defers the work even on
        // the main thread, so it runs inside the menu's loop while that click is still waiting.
        // lAct is copied because WhileOpen has returned by then; what lAct captures by reference
        // must live until the click returns.
        TThread::ForceQueue(nullptr, [&lMenu, lAct] {
            if (IMenuView* v = ActiveMenuView()) {
                // If another menu came up, lAct is skipped and the menu is still closed. The
                // caller's flag then stays false and its check fails, where the test would
                // otherwise hang in the loop.
                if (lMenu.GetIsOpen()) lAct();
                // Asked a second time because choosing an item in lAct may already have ended the
                // menu, which leaves the first pointer stale.
                if ((v = ActiveMenuView())) EndMenuLoops(v);
            }
        });
    }
    // The side menu opens on the attendee panel, as its button opens it.
    void OpenPanel() {
        Click(*Main->ButtonSideMenu);
        // Waits for the width as well as for visibility, because the clicks that follow aim at the
        // centres of controls and need a panel with room for its rows.
        ASSERT_TRUE(RunUntil([&] { return Panel->ParentedVisible() && Panel->GetWidth() > 200; }, cWaitMs));
        Main->Realign();
    }

    // Owns the window. Main and Panel below are borrowed from it by Join and are good until the
    // meeting is closed.
    vxtest::TMeetingWindow Meeting;
    TFormMain* Main = nullptr;
    TFrameAttendees* Panel = nullptr;
};

} // namespace

TEST_F(AttendeePanel, GroupsStandInRankOrderWithTheirCountsAndTheRoomSystemsHaveTheirSendVideoButton) {
    Join();
    EXPECT_EQ(GroupTexts(*Panel), std::vector<String>{u"Hosts (1)"});
    EXPECT_EQ(Panel->TabItemAttendees->GetText(), u"Attendees (1)");
    // Arrivals in mixed roles and order.
    Arrive(cRoom, u"Room 1", ulPresenter, TUserKinds{ukWeb, ukSIP}, [](TvxExtensibleStringSetter& w) {
        // Sent for the picture expected further down, which shows encrypted SIPS.
        w.SetInteger(1801, ptSIPS);
        w.SetBoolean(1802, true);
    });
    Arrive(cCarl, u"Carl", ulParticipant, TUserKinds{ukWeb});
    Arrive(cDial, u"+1 555 0100", ulParticipant, TUserKinds{ukCall}, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(1225, actCallProvider);
        w.SetInteger(1703, stConnected);
    });
    Arrive(cBob, u"Bob", ulPresenter, TUserKinds{ukWeb});
    Arrive(cFay, u"Fay", ulParticipant, TUserKinds{ukWeb});
    // Decides where the telephone is expected, so the list of groups can still be compared when
    // this is false. As a dial-in user it has a group of its own and leaves Carl and Fay,
    // "Participants (2)"; otherwise it makes them three. A check below still requires it to be
    // true.
    const bool dialIn = AttendeeLogic()->IsDialInUser(cDial);
    std::vector<String> expected{u"Hosts (1)", u"Presenters (1)", dialIn ? u"Participants (2)" : u"Participants (3)"};
    if (dialIn) expected.push_back(u"Dial in User (1)");
    expected.push_back(u"Room Systems (1)");
    // The room joined with ulPresenter but is counted under Room Systems, so "Presenters (1)" is
    // Bob alone. The tab counts everyone: the host, the room, Carl, the telephone, Bob and Fay
    // make 6.
    EXPECT_EQ(GroupTexts(*Panel), expected);
    EXPECT_TRUE(dialIn) << "a telephone on the call provider is a dial-in user";
    EXPECT_EQ(Panel->TabItemAttendees->GetText(), u"Attendees (6)");
    ASSERT_NE(Panel->GetButtonRoomSystem(), nullptr);
    EXPECT_TRUE(Panel->GetButtonRoomSystem()->GetVisible()) << "for hosts";
    EXPECT_EQ(Panel->GetAttendeeRow(cRoom)->ImageType->GetTagObject(), AttendeePicture(u"ImageUserRoomSystemOn"))
        << "encrypted SIPS";
    EXPECT_EQ(Panel->GetAttendeeRow(cBob)->LabelUserCN->GetText(), u"Bob");
    OpenPanel();
    Keep(*Main, "attendee-panel-groups");

    // The last room system leaves: its group and the button go.
    Send(cParticipantLeft, [](TvxExtensibleStringSetter& w) { w.SetUnicodeString(1000, cRoom); });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetGroupItem(agRoomSystem) == nullptr; }, cWaitMs));
    EXPECT_EQ(Panel->GetButtonRoomSystem(), nullptr);
    EXPECT_EQ(Panel->TabItemAttendees->GetText(), u"Attendees (5)");
}

TEST_F(AttendeePanel, AHandRaisedTwiceIsOneEntryCountedSeenOnlyWhileItsTabShows) {
    Join();
    Arrive(cBob, u"Bob", ulParticipant, TUserKinds{ukWeb});
    // Registered after Bob's arrival and before the first hand, so both logs hold just what the
    // raised hands cause.
    TEventLog changed(400), raised(401);
    Send(cHandRaised, [](TvxExtensibleStringSetter& w) {
        w.SetUnicodeString(1000, cBob);
        w.SetUnicodeString(1001, u"Bob");
    });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetRaiseHandRow(cBob) != nullptr; }, cWaitMs));
    // The second time in other letters: the same attendee.
    Send(cHandRaised, [](TvxExtensibleStringSetter& w) {
        w.SetUnicodeString(1000, u"CN=Bob,O=Example");
        w.SetUnicodeString(1001, u"Bob");
    });
    // Carl has no tree row and no name is sent with his hand, yet he gets an entry. He also closes
    // the sequence: once his row is there, Bob's second command, sent before his, has been
    // handled, so a count of 2 shows it added nothing.
    Send(cHandRaised, [](TvxExtensibleStringSetter& w) { w.SetUnicodeString(1000, cCarl); });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetRaiseHandRow(cCarl) != nullptr; }, cWaitMs));
    EXPECT_EQ(Panel->ListBoxRaise->GetCount(), 2);
    EXPECT_TRUE(Panel->TabItemRaise->GetVisible());
    EXPECT_EQ(Panel->GetUncheckedRaiseHand(), 2) << "the side panel is closed";
    // The second command for Bob raises neither event: event 401 came for Bob and Carl, and event
    // 400 came twice as well.
    EXPECT_EQ(raised.DNs, (std::vector<String>{cBob, cCarl}));
    EXPECT_EQ(changed.DNs.size(), 2u);

    // The panel open on its raise-hand tab: the tab's click counts what is there, a new hand is seen at once.
    OpenPanel();
    // Switching to the tab resets the count from 2 to 0. Fay's hand then arrives while the tab is
    // showing and leaves it at 0.
    Panel->TabControlAttendees->SetActiveTab(Panel->TabItemRaise);
    EXPECT_EQ(Panel->GetUncheckedRaiseHand(), 0);
    Arrive(cFay, u"Fay", ulParticipant, TUserKinds{ukWeb});
    Send(cHandRaised, [](TvxExtensibleStringSetter& w) { w.SetUnicodeString(1000, cFay); });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetRaiseHandRow(cFay) != nullptr; }, cWaitMs));
    EXPECT_EQ(Panel->GetUncheckedRaiseHand(), 0);
    Main->Realign();
    Keep(*Main, "attendee-panel-raised-hands");

    // Bob leaves with his hand up: his entry goes.
    Send(cParticipantLeft, [](TvxExtensibleStringSetter& w) { w.SetUnicodeString(1000, cBob); });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetRaiseHandRow(cBob) == nullptr; }, cWaitMs));
    // Three entries less Bob's: Carl and Fay remain.
    EXPECT_EQ(Panel->ListBoxRaise->GetCount(), 2);
}

TEST_F(AttendeePanel, AWaitingRowCountsItsTimeAndItsMenuAdmitsOrExpelsAtTheServer) {
    Join();
    // With a virtual clock the waiting times can be checked to the second, however long the test
    // really takes.
    auto clock = std::make_shared<TVirtualClock>();
    const std::shared_ptr<ILogicClock> previous = SetLogicClock(clock);
    // The logic clock is shared by the whole program. The destructor puts the previous one back
    // even when an ASSERT leaves the test early, so later tests do not run on a clock that stands
    // still.
    struct TRestore {
        std::shared_ptr<ILogicClock> Clock;
        ~TRestore() { SetLogicClock(Clock); }
    } restore{previous};
    TEventLog waiting(411);
    for (const auto& entry : {std::tuple{cEve, u"Eve", 3599}, std::tuple{cFay, u"Fay", 20}})
        Send(cWaitingRecord, [&](TvxExtensibleStringSetter& w) {
            const auto& [dn, cn, since] = entry;
            w.SetUnicodeString(1000, dn);
            w.SetUnicodeString(1001, cn);
            w.SetInteger(806, osWindows);
            w.SetInteger(807, wsDeny);
            // TDateTime counts in days, so seconds are divided by 86400. Eve has waited 3599
            // seconds, which is shown as 59:59, one second short of the format with hours.
            w.SetDateTime(804, TDateTime(double(clock->GetUTCNow()) - since / 86400.0));
            w.SetDateTime(805, clock->GetUTCNow());
        });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetWaitingRow(cFay) && Panel->GetWaitingRow(cEve); }, cWaitMs));
    EXPECT_EQ(waiting.DNs, (std::vector<String>{cEve, cFay}));
    // Used only while Eve is still waiting. The menu loop further down looks each row up again by
    // its DN.
    TFrameWaitingRoomRow& eve = *Panel->GetWaitingRow(cEve);
    EXPECT_EQ(eve.LabelUserCN->GetText(), u"Eve");
    EXPECT_EQ(eve.LabelWaitingTime->GetText(), u"59:59");
    EXPECT_EQ(Panel->ListBoxWaitingList->GetListItem(0)->GetTagString(), cEve) << "earliest first";
    EXPECT_TRUE(Panel->TabItemWaitingList->GetVisible());
    EXPECT_EQ(Panel->TabItemWaitingList->GetText(), u"Waiting Room (2)");
    // One second more makes 3600 for Eve, shown as 1:00:00, and 21 for Fay, shown as 0:21. The
    // labels are read straight afterwards without waiting, so the timer has to run inside Advance.
    clock->Advance(1000);
    EXPECT_EQ(eve.LabelWaitingTime->GetText(), u"1:00:00");
    EXPECT_EQ(Panel->GetWaitingRow(cFay)->LabelWaitingTime->GetText(), u"0:21");

    // Eve's more button, then Admit; Fay's, then Expel.
    OpenPanel();
    Panel->TabControlAttendees->SetActiveTab(Panel->TabItemWaitingList);
    Main->Realign();
    Keep(*Main, "attendee-panel-waiting-room");
    for (const auto& [dn, choice] : {std::pair{cEve, Panel->MenuItemAdmit}, std::pair{cFay, Panel->MenuItemExpel}}) {
        bool clicked = false;
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by its name. The same form appears in the later loops.
        WhileOpen(*Panel->PopupMenuWaitingRoomForUser, [&clicked, item = choice] {
            Click(*item);
            clicked = true;
        });
        Click(*Panel->GetWaitingRow(dn)->ButtonMore);
        EXPECT_TRUE(clicked) << UTF8Encode(dn);
    }
    // Admitting and expelling use the same command and differ in field 807. The two arrive in the
    // order of the clicks, Eve with wsAllow and then Fay with wsExpel.
    ASSERT_TRUE(RunUntil([&] { return Sent(cWaitingUserState).size() == 2; }, cWaitMs));
    EXPECT_EQ(Sent(cWaitingUserState)[0].GetUnicodeString(1000), cEve);
    EXPECT_EQ(Sent(cWaitingUserState)[0].GetInteger(807), wsAllow);
    EXPECT_EQ(Sent(cWaitingUserState)[1].GetUnicodeString(1000), cFay);
    EXPECT_EQ(Sent(cWaitingUserState)[1].GetInteger(807), wsExpel);
}

TEST_F(AttendeePanel, MutingATelephoneFromItsRowsMenuReachesTheServerAndTheRowShowsIt) {
    Join();
    // Field 1702 is false here and the row must show araCallUnmuted; the record sent at the end
    // turns it to true and the row must show araCallMuted.
    Arrive(cDial, u"Bob on the phone", ulParticipant, TUserKinds{ukCall}, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(1703, stConnected);
        w.SetBoolean(1702, false);
    });
    ASSERT_TRUE(RunUntil([] { return AudioLogic()->IsDialInUser(cDial); }, cWaitMs));
    OpenPanel();
    // Repaints the row from the current state, so the microphone state read next does not depend
    // on an earlier paint.
    Panel->PaintUser(cDial);
    TFrameAttendeeRow& row = *Panel->GetAttendeeRow(cDial);
    EXPECT_EQ(row.GetNowMicState(), araCallUnmuted);
    EXPECT_FALSE(row.ButtonVideo->GetVisible()) << "a telephone has no video";
    TMenuItem* mute = Panel->CommonPopupMenus->Item(u"MenuItemQVPCMute");
    ASSERT_NE(mute, nullptr);
    bool clicked = false;
    WhileOpen(*Panel->CommonPopupMenus->PopupMenuAttendee, [&] {
        if (TCommonCustomForm* window = FormOfObject(mute)) Keep(*window, "attendee-panel-row-menu");
        // Clicks the item only when a user could. If it is hidden or disabled, clicked stays false
        // and the ASSERT after the menu reports it.
        if (mute->GetVisible() && mute->GetEnabled()) {
            Click(*mute);
            clicked = true;
        }
    });
    Click(*row.ButtonMore);
    ASSERT_TRUE(clicked) << "Mute is in the row's menu";
    ASSERT_TRUE(RunUntil([&] { return !Sent(cSetAudioState).empty(); }, cWaitMs));
    EXPECT_EQ(Sent(cSetAudioState)[0].GetUnicodeString(1000), cDial);
    EXPECT_EQ(Sent(cSetAudioState)[0].GetInteger(1200), asMuted);
    // The bridge confirms: the row shows the phone muted.
    Send(cParticipantRecord, [](TvxExtensibleStringSetter& w) {
        // Carries the DN and the one changed field. The row fetched earlier is still the one that
        // must change, so the record has to update the attendee in place.
        w.SetUnicodeString(1000, cDial);
        w.SetBoolean(1702, true);
    });
    ASSERT_TRUE(RunUntil(
        [&] {
            // Repainting belongs to the condition, because the record may arrive between two polls
            // and a row painted before that shows the old state.
            Panel->PaintUser(cDial);
            return row.GetNowMicState() == araCallMuted;
        },
        cWaitMs));
    EXPECT_EQ(row.ButtonMic->GetTagObject(), AttendeePicture(u"ImageUserPhoneOff"));
}

TEST_F(AttendeePanel, ThePrivilegesDialogFollowsSyncViewAndOKWritesOnlyWhatChanged) {
    Join();
    Arrive(cBob, u"Bob", ulParticipant, TUserKinds{ukWeb}, [](TvxExtensibleStringSetter& w) {
        // prViewAnyPage is why that box is expected to be ticked while it is disabled. prRecord is
        // not in the set, so ticking Record later is exactly one addition.
        w.SetInteger(1005, int32_t(TPrivileges{prControlFocus, prViewAnyPage, prChat}.Mask()));
    });
    // The user changes the boxes in the shown dialog, then clicks OK or Cancel.
    auto run = [&](bool lOK, const std::function<void(TFormPrivileges&)>& lChange) {
        TFormPrivileges form(nullptr);
        form.SetUserDN(cBob);
        TvxButton& button = lOK ? form.GetFooter().GetButtonOK() : form.GetFooter().GetButtonCancel();
        // ShowPrivileges does not return before the dialog is closed, so a timer running inside
        // its loop has to play the user. It must be started before the call.
        TTimer click;
        click.SetInterval(30);
        click.OnTimer = [&](TObject*) {
            // Ticks that come before the form and its button are visible are passed over, since
            // the click needs a button that is on the screen.
            if (!form.GetVisible() || !button.ParentedVisible()) return;
            // Stopped first, so that a tick arriving during the changes or the click cannot do the
            // work twice.
            click.SetEnabled(false);
            lChange(form);
            Keep(form, lOK ? "privileges-ok" : "privileges-cancel");
            Click(button);
        };
        click.SetEnabled(true);
        form.ShowPrivileges();
        EXPECT_EQ(form.GetModalResult(), lOK ? mrOk : mrCancel);
    };
    run(false, [&](TFormPrivileges& f) {
        EXPECT_EQ(f.GetCaption(), u"Privileges: Bob");
        EXPECT_TRUE(f.CheckBox(pbSyncView).GetIsChecked());
        for (auto i : {pbViewAnyShare, pbViewAnyPage, pbViewThumbnails})
            EXPECT_FALSE(f.CheckBox(i).GetEnabled()) << i;
        EXPECT_TRUE(f.CheckBox(pbViewAnyPage).GetIsChecked()) << "the stored state shows";
        // With Sync View off, the three view boxes become enabled and ticked. Unticking View Any
        // Page then disables the thumbnails box again, because it depends on that one.
        f.CheckBox(pbSyncView).SetIsChecked(false);
        for (auto i : {pbViewAnyShare, pbViewAnyPage, pbViewThumbnails}) {
            EXPECT_TRUE(f.CheckBox(i).GetEnabled()) << i;
            EXPECT_TRUE(f.CheckBox(i).GetIsChecked()) << i;
        }
        f.CheckBox(pbViewAnyPage).SetIsChecked(false);
        EXPECT_FALSE(f.CheckBox(pbViewThumbnails).GetEnabled());
        // Any Page was unticked by hand just before. Had the call for Carl reloaded the form, the
        // user's change would have been lost.
        f.UpdatePrivileges(cCarl);
        EXPECT_FALSE(f.CheckBox(pbViewAnyPage).GetIsChecked()) << "another attendee's update leaves the form";
    });
    auto written = [&] {
        // Adds up the three commands that can carry a change of privileges, so a write is noticed
        // whichever one the client chooses.
        return Sent(cSetUserPrivileges).size() + Sent(cAddUserPrivilege).size() + Sent(cDeleteUserPrivilege).size();
    };
    EXPECT_EQ(written(), 0u) << "Cancel writes nothing";
    // All fourteen are written; only the one changed reaches the server.
    run(true, [&](TFormPrivileges& f) { f.CheckBox(pbRecord).SetIsChecked(true); });
    ASSERT_TRUE(RunUntil([&] { return written() > 0; }, cWaitMs));
    // Expects the wait to time out: for one second no second command may follow the first.
    EXPECT_FALSE(RunUntil([&] { return written() > 1; }, 1000)) << "one command";
    ASSERT_EQ(Sent(cAddUserPrivilege).size(), 1u);
    EXPECT_EQ(Sent(cAddUserPrivilege)[0].GetUnicodeString(1000), cBob);
    EXPECT_EQ(Sent(cAddUserPrivilege)[0].GetInteger(1004), prRecord);
}

TEST_F(AttendeePanel, TheVideoButtonFollowsTheAttendeesVideoAndAHostsClickAsksTheServer) {
    Join();
    // A computer's client: its system report tells the attendee is no telephone.
    Arrive(cBob, u"Bob", ulParticipant, TUserKinds{ukWeb}, [](TvxExtensibleStringSetter& w) {
        // The report is sent as compressed XML in a byte field. The wait on IsPCUser makes sure it
        // has been taken in before the video button is checked.
        TvxSystemInformation info;
        info.OperatingSystem().OperatingSystemType = osWindows;
        w.SetByteArray(1400, CompressBytes(info.SaveToXml(false)));
    });
    ASSERT_TRUE(RunUntil([] { return AttendeeLogic()->IsPCUser(cBob); }, cWaitMs));
    TFrameAttendeeRow& row = *Panel->GetAttendeeRow(cBob);
    EXPECT_FALSE(row.ButtonVideo->GetVisible()) << "no video state yet";
    OpenPanel();
    // Each entry holds a state, the picture it must give and the request a click must send.
    // Stopped video asks for play and playing video asks for stop. The state changes through the
    // server's record, not through the click.
    for (const auto& [state, picture, asked] :
         {std::tuple{vsStopped, u"ImageUserVideoOff", vrsPlay}, std::tuple{vsPlaying, u"ImageUserVideoOn", vrsStop}}) {
        Send(cParticipantRecord, [state = state](TvxExtensibleStringSetter& w) {
            w.SetUnicodeString(1000, cBob);
            w.SetInteger(1300, state);
        });
        // On a timeout the message prints the state held by the engine, the one held by the logic
        // and the button's visibility, which shows how far the new state has come.
        ASSERT_TRUE(RunUntil(
            [&, picture = picture] { return row.ButtonVideo->GetTagObject() == AttendeePicture(picture); }, cWaitMs))
            << int(state) << " engine " << int(Engine().GetUsers().GetVideoState(cBob)) << " logic "
            << int(AttendeeLogic()->GetUserVideoState(cBob)) << " visible " << row.ButtonVideo->GetVisible();
        EXPECT_TRUE(row.ButtonVideo->GetVisible());
        EXPECT_TRUE(row.ButtonVideo->GetEnabled()) << "a host controls every attendee's video";
        // The list still holds the request of the previous round, so the click is checked as one
        // more than before.
        const size_t before = Sent(cVideoRequest).size();
        Main->Realign();
        Click(*row.ButtonVideo);
        ASSERT_TRUE(RunUntil([&] { return Sent(cVideoRequest).size() == before + 1; }, cWaitMs)) << int(state);
        EXPECT_EQ(Sent(cVideoRequest).back().GetUnicodeString(1000), cBob);
        EXPECT_EQ(Sent(cVideoRequest).back().GetInteger(1309), asked);
        EXPECT_TRUE(Panel->TreeViewAttendee->GetSelected() &&
                    Panel->TreeViewAttendee->GetSelected()->GetTagString() == cBob)
            << "the click selects the row";
    }
    Keep(*Main, "attendee-panel-video-button");
}

TEST_F(AttendeePanel, RoomSystemsGetTheVideoOfAtMostSixAttendees) {
    Join();
    Arrive(cRoom, u"Room 1", ulPresenter, TUserKinds{ukWeb, ukSIP});
    std::vector<String> seven;
    for (int i = 1; i <= 7; ++i) {
        seven.push_back(u"cn=p" + IntToStr(i) + u",o=example");
        // The stopped video state gives each of the seven a known state. The host and the room
        // system are sent none, so the chooser has a single group to show.
        Arrive(seven.back(), u"P" + IntToStr(i), ulParticipant, TUserKinds{ukWeb},
               [](TvxExtensibleStringSetter& w) { w.SetInteger(1300, vsStopped); });
    }
    OpenPanel();
    ASSERT_NE(Panel->GetButtonRoomSystem(), nullptr);
    ASSERT_TRUE(Panel->GetButtonRoomSystem()->ParentedVisible());
    // The user ticks the participants (all seven, then one less) in the chooser and clicks OK.
    auto choose = [&](int lCount) {
        bool chosen = false;
        TTimer tick;
        tick.SetInterval(30);
        tick.OnTimer = [&](TObject*) {
            auto* form = ShownForm<TFormRoomSystemSendVideoSelectMember>();
            // Waits for the first resize too, because the click on OK needs the final positions.
            if (!form || !form->GetFirstResizeDone()) return;
            tick.SetEnabled(false);
            TvxColoredTreeView& tree = form->GetTreeViewMember();
            // Groups without a member to choose may still be in the tree but hidden, so the
            // visible ones are collected and exactly one is expected.
            std::vector<TTreeViewItem*> shown;
            for (int i = 0; i < tree.GetCount(); ++i)
                if (tree.GetItem(i)->GetVisible()) shown.push_back(tree.GetItem(i));
            TTreeViewItem* group = shown.size() == 1 ? shown[0] : nullptr;
            EXPECT_NE(group, nullptr) << "only the participants have a known video state";
            // Cancel closes the chooser after the failed check. Returning without it would leave
            // the outer click waiting in the modal loop, since the timer is already off.
            if (!group) return Click(form->GetFrame2ButtonsFooter().GetButtonCancel());
            // Ticking the group ticks its seven rows, then those from index lCount on are
            // unticked. For 7 the loop does not run; for 6 it unticks index 6, the last one.
            tree.ChangeChecked(group, true);
            for (int i = lCount; i < group->GetCount(); ++i)
                tree.ChangeChecked(group->GetItem(i), false);
            EXPECT_EQ(form->GetSelectedUsers().size(), size_t(lCount));
            Keep(*form, "room-system-video-" + std::to_string(lCount));
            chosen = true;
            Click(form->GetFrame2ButtonsFooter().GetButtonOK());
        };
        tick.SetEnabled(true);
        Click(*Panel->GetButtonRoomSystem());
        EXPECT_TRUE(chosen);
    };
    {
        String text;
        // Answers the error dialog by its first button and keeps its text. The enclosing block
        // ends this answer before the round with six, where no dialog is expected.
        vxtest::TaskDialogAnswer error([&](TvxTaskForm& f) {
            text = f.GetTaskPanel().GetContent().GetText().GetTextStr();
            f.GetTaskPanel().GetCustomButtons()[0].GetControl()->Click();
        });
        choose(7);
        EXPECT_NE(text.find(u"Attendees limit reached."), String::npos) << UTF8Encode(text);
    }
    // Must come before the round with six: an empty list now makes the first command found later
    // the one for six.
    EXPECT_FALSE(RunUntil([&] { return !Sent(cRoomSystemMixedUsers).empty(); }, 500)) << "nothing sent for seven";
    choose(6);
    ASSERT_TRUE(RunUntil([&] { return !Sent(cRoomSystemMixedUsers).empty(); }, cWaitMs));
    const TvxExtensibleStringGetter sent = Sent(cRoomSystemMixedUsers)[0];
    // One command carries all six DNs as repeated values of field 1000, read by index. Their order
    // is left open, so each is just looked up among the seven.
    ASSERT_EQ(sent.GetTypeCount(1000), 6);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_NE(std::find(seven.begin(), seven.end(), sent.GetUnicodeString(1000, i)), seven.end());
}

TEST_F(AttendeePanel, TheSortMenuOrdersEachGroupByNameBothWaysAndByArrival) {
    Join();
    TVirtualClockScope clock;
    for (const auto& [dn, name] : {std::pair{cCarl, u"Carl"}, std::pair{cBob, u"Bob"}, std::pair{cFay, u"Fay"}}) {
        // A second between arrivals gives the attendees different joining times, so that sorting
        // by arrival has no ties.
        clock->Advance(1000);
        Arrive(dn, name, ulParticipant, TUserKinds{ukWeb});
    }
    EXPECT_EQ(RowNames(*Panel, agParticipant), (std::vector<String>{u"Carl", u"Bob", u"Fay"}));
    OpenPanel();
    Keep(*Main, "attendee-panel-sort");
    // The arrival order Carl, Bob, Fay differs from both name orders, so each choice must really
    // move rows. Entrance comes last and leaves the sort type at astJoinedAsc, which is checked
    // after the loop.
    for (const auto& [item, order] :
         {std::pair{Panel->MenuItemAscending, std::vector<String>{u"Bob", u"Carl", u"Fay"}},
          std::pair{Panel->MenuItemDescending, std::vector<String>{u"Fay", u"Carl", u"Bob"}},
          std::pair{Panel->MenuItemEntrance, std::vector<String>{u"Carl", u"Bob", u"Fay"}}}) {
        bool clicked = false;
        WhileOpen(*Panel->PopupMenuSort, [&clicked, item = item] {
            Click(*item);
            clicked = true;
        });
        Click(*Panel->ButtonSort);
        ASSERT_TRUE(clicked) << UTF8Encode(item->GetText());
        EXPECT_EQ(RowNames(*Panel, agParticipant), order) << UTF8Encode(item->GetText());
    }
    EXPECT_EQ(Panel->GetSortType(), astJoinedAsc);
    // A later arrival goes to the end of its group until the next choice.
    clock->Advance(1000);
    // Eve's DN comes with the name Adam, which would stand first by name. Finding him last shows
    // he was placed by arrival.
    Arrive(cEve, u"Adam", ulParticipant, TUserKinds{ukWeb});
    EXPECT_EQ(RowNames(*Panel, agParticipant).back(), u"Adam");
}

TEST_F(AttendeePanel, AdmitNextLetsTheEarliestInAndAdmitAllAsksFirst) {
    Join();
    TVirtualClockScope clock;
    // Seconds of waiting: Eve came 30 seconds ago, Fay 20 and Carl 10, so Admit Next must pick
    // Eve.
    for (const auto& [dn, cn, since] :
         {std::tuple{cEve, u"Eve", 30}, std::tuple{cFay, u"Fay", 20}, std::tuple{cCarl, u"Carl", 10}})
        Send(cWaitingRecord, [&, dn = dn, cn = cn, since = since](TvxExtensibleStringSetter& w) {
            w.SetUnicodeString(1000, dn);
            w.SetUnicodeString(1001, cn);
            w.SetInteger(806, osWindows);
            w.SetInteger(807, wsDeny);
            w.SetDateTime(804, TDateTime(double(clock->GetUTCNow()) - since / 86400.0));
            w.SetDateTime(805, clock->GetUTCNow());
        });
    ASSERT_TRUE(RunUntil([&] { return Panel->ListBoxWaitingList->GetCount() == 3; }, cWaitMs));
    EXPECT_TRUE(ConferenceLogic()->UseWaitingList()) << "the server tells of the waiting room";
    OpenPanel();
    Click(*Panel->TabItemWaitingList);
    ASSERT_EQ(Panel->TabControlAttendees->GetActiveTab(), Panel->TabItemWaitingList);
    Main->Realign();
    Click(*Panel->ButtonAdmitNext);
    ASSERT_TRUE(RunUntil([&] { return Sent(cWaitingUserState).size() == 1; }, cWaitMs));
    EXPECT_EQ(Sent(cWaitingUserState)[0].GetUnicodeString(1000), cEve) << "the earliest";

    // "Admit All" of the header's menu: No sends nothing, Yes admits everyone not being expelled.
    for (const bool yes : {false, true}) {
        String instruction;
        vxtest::TaskDialogAnswer answer([&](TvxTaskForm& f) {
            instruction = f.GetTaskPanel().GetContent().GetInstruction();
            f.GetTaskPanel().GetButtonArea().GetControl(yes ? tbYes : tbNo)->Click();
        });
        bool clicked = false;
        // The question opens inside the click on the menu item and is answered by the object
        // above, so that must exist before the menu does.
        WhileOpen(*Panel->PopupMenuWaitingRoomForAll, [&] {
            Click(*Panel->MenuItemAllAdmit);
            clicked = true;
        });
        Click(*Panel->ButtonMore);
        ASSERT_TRUE(clicked);
        EXPECT_EQ(instruction, u"Admit All Attendees");
        if (!yes) EXPECT_FALSE(RunUntil([&] { return Sent(cWaitingUserState).size() > 1; }, 500));
    }
    // One command from Admit Next and three from Admit All make four. Nothing here has taken Eve
    // off the waiting list, so she is admitted a second time; the loop starts at index 1 to skip
    // her first one.
    ASSERT_TRUE(RunUntil([&] { return Sent(cWaitingUserState).size() >= 4; }, cWaitMs));
    std::vector<String> admitted;
    for (size_t i = 1; i < Sent(cWaitingUserState).size(); ++i) {
        EXPECT_EQ(Sent(cWaitingUserState)[i].GetInteger(807), wsAllow);
        admitted.push_back(Sent(cWaitingUserState)[i].GetUnicodeString(1000));
    }
    // Sorted because the order of the commands in Admit All is not part of what is checked.
    std::sort(admitted.begin(), admitted.end());
    EXPECT_EQ(admitted, (std::vector<String>{cCarl, cEve, cFay}));
}

namespace {

// The smallest mode the form can list: it gives back the ID and the name it was made with.
struct TTestMode : ISharedMode {
    TTestMode(const TGUID& lID, const String& lName) : ID(lID), Name(lName) {}
    TGUID GetID() const override { return ID; }
    String GetName() const override { return Name; }
    TGUID ID;
    String Name;
};

// Starts just the GUI. The test that needs a meeting window makes its own and closes it at its
// end.
struct ModeSelect : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
};

std::vector<String> ShownPresets(TFrameShareModeSelect& lFrame) {
    std::vector<String> titles;
    // The same index links a layout on the frame with its row in cPresetBlocks. The title comes
    // from the table and is not read from the control, so the blank at the end of "Meeting "
    // belongs to the expected value.
    for (size_t i = 0; i < cPresetBlockCount; ++i)
        if (lFrame.PresetLayouts[i]->GetVisible()) titles.push_back(cPresetBlocks[i].Title);
    return titles;
}

} // namespace

TEST_F(ModeSelect, ThePresetsOfTheVerticalAndACustomModeChosenWithOK) {
    // Declared before the forms because the closure they keep writes into it by reference; it is
    // destroyed after them.
    std::vector<std::tuple<TPresetModeType, bool, TGUID>> chosen;
    const auto closure = [&](TFormShareModeSelect*, TPresetModeType t, bool d, const TGUID& id) {
        chosen.emplace_back(t, d, id);
    };
    TFormShareModeSelect form(nullptr, closure, vmAECM);
    const TGUID id = StringToGUID(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    form.Add(std::make_shared<TTestMode>(id, u"Design Team"));
    form.Initialize(pmtMeeting, TGUID{}, true);
    form.Update();
    TFrameShareModeSelect& frame = form.GetFrame();
    // The vertical changes the titles but not the modes behind them: the second preset is Working
    // Session here and Collaboration under vmNone below, and choosing it still reports
    // pmtCollaboration.
    EXPECT_EQ(ShownPresets(frame),
              (std::vector<String>{u"Meeting ", u"Working Session", u"Design Review Presentation", u"Boardroom"}));
    EXPECT_TRUE(frame.PresetCheckBoxes[pbiMeeting]->GetIsChecked());
    EXPECT_FALSE(frame.PresetCheckBoxes[pbiMeeting]->GetHitTest()) << "a checked preset cannot be unchecked";
    // Working Session: reported as collaboration, the meeting box unchecked.
    frame.PresetCheckBoxes[pbiProject]->SetIsChecked(true);
    EXPECT_EQ(form.GetSelectedPresetMode(), pmtCollaboration);
    EXPECT_FALSE(frame.PresetCheckBoxes[pbiMeeting]->GetIsChecked());
    form.Show();
    form.Realign();
    Keep(form, "mode-select-presets");

    EXPECT_TRUE(frame.LayoutTab->GetVisible());
    Click(*frame.ButtonCustomized);
    EXPECT_EQ(frame.GetCurrentPageState(), cpsCustom);
    ASSERT_EQ(frame.ColoredCustomizedListBox->GetCount(), 1);
    // The row's tag is the mode's GUID as text without the braces.
    EXPECT_EQ(frame.ColoredCustomizedListBox->GetListItem(0)->GetTagString(), u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    frame.ColoredCustomizedListBox->SetItemIndex(0);
    // The handler is called directly once the index is set, in place of a user's click on the row.
    frame.ColoredCustomizedListBox->OnClick(frame.ColoredCustomizedListBox);
    form.Realign();
    Keep(form, "mode-select-custom");
    Click(*form.GetFooter().ButtonOK);
    // OK calls the closure once, with pmtCustom and the ID of the chosen mode rather than the
    // preset ticked earlier.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(std::get<0>(chosen[0]), pmtCustom);
    EXPECT_EQ(std::get<2>(chosen[0]), id);

    // Without custom modes the main window asks for no tabs; Cancel tells nothing.
    TFormShareModeSelect plain(nullptr, closure, vmNone);
    plain.Initialize(pmtBoardroom, TGUID{}, false);
    EXPECT_FALSE(plain.GetFrame().LayoutTab->GetVisible());
    EXPECT_EQ(ShownPresets(plain.GetFrame()),
              (std::vector<String>{u"Meeting ", u"Collaboration", u"Presentation", u"Boardroom"}));
    EXPECT_TRUE(plain.GetFrame().PresetCheckBoxes[pbiBoardroom]->GetIsChecked());
    plain.Show();
    Click(*plain.GetFooter().ButtonCancel);
    // Still the single entry from the first form, so Cancel did not call the closure.
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(ModeSelect, TheHostsMeetingModeButtonOffersTheRoomsModesAndOKChangesTheMode) {
    const TGUID custom = StringToGUID(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    const TGUID meetingPreset = StringToGUID(u"{00000001-0000-0000-0000-000000000000}");
    const TGUID boardroomPreset = StringToGUID(u"{00000004-0000-0000-0000-000000000000}");
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Join(cWaitMs, [&](TvxMeetingState::TMeetingConfig& c) {
        // Field 3142 is repeated, once for each mode the room offers, and 3141 names the mode in
        // use. That is why the chooser must open with Meeting ticked.
        TvxExtensibleStringSetter data;
        for (const auto& [id, level, name] :
             {std::tuple{meetingPreset, mlPreset, u"Meeting"}, std::tuple{boardroomPreset, mlPreset, u"Boardroom"},
              std::tuple{custom, mlProfile, u"Design Team"}}) {
            TModeTemplate t;
            t.SetModeTemplateID(id);
            t.SetLevel(level);
            t.SetName(name);
            data.SetByteArray(3142, t.ToData());
        }
        data.SetGUID(3141, meetingPreset);
        c.ConferenceData = data.ToByteArray();
    }));
    TFormMain& main = *meeting.Main;
    main.Show();
    ASSERT_TRUE(RunUntil([&] { return main.ButtonMode->ParentedVisible() && main.ButtonMode->GetEnabled(); }, cWaitMs))
        << "a host's button";
    // In the shown chooser the user picks (lPick) and clicks OK.
    auto choose = [&](const std::function<void(TFormShareModeSelect&)>& lPick) {
        bool picked = false;
        TTimer tick;
        tick.SetInterval(30);
        tick.OnTimer = [&](TObject*) {
            // The click on the mode button returns after the chooser has closed, so the timer
            // looks for the form and acts in it. Ticks before it is shown do nothing.
            auto* form = ShownForm<TFormShareModeSelect>();
            if (!form) return;
            tick.SetEnabled(false);
            lPick(*form);
            picked = true;
            Click(*form->GetFooter().ButtonOK);
        };
        tick.SetEnabled(true);
        Click(*main.ButtonMode);
        EXPECT_TRUE(picked);
        EXPECT_EQ(ShownForm<TFormShareModeSelect>(), nullptr) << "the chooser is gone";
    };
    auto selected = [&] {
        // Built anew from the whole list at each call, so the first choice is at index 0 and the
        // second at index 1.
        std::vector<TGUID> ids;
        for (const auto& s : meeting.Sent(1428))
            ids.push_back(s.GetGUID(3141));
        return ids;
    };
    choose([&](TFormShareModeSelect& f) {
        TFrameShareModeSelect& frame = f.GetFrame();
        EXPECT_TRUE(frame.PresetCheckBoxes[pbiMeeting]->GetIsChecked()) << "the meeting's mode";
        EXPECT_TRUE(frame.LayoutTab->GetVisible()) << "the room has a custom mode";
        Click(*frame.ButtonCustomized);
        ASSERT_EQ(frame.ColoredCustomizedListBox->GetCount(), 1);
        frame.ColoredCustomizedListBox->SetItemIndex(0);
        frame.ColoredCustomizedListBox->OnClick(frame.ColoredCustomizedListBox);
        f.Realign();
        Keep(f, "mode-select-main-window");
    });
    ASSERT_TRUE(RunUntil([&] { return selected().size() == 1; }, cWaitMs));
    EXPECT_EQ(selected()[0], custom);
    // The client's own mode must have followed as well; this is what makes the next chooser open
    // on the custom page.
    EXPECT_EQ(HXLogic().GetMode().GetSelectedModeType(), pmtCustom);
    // The chooser opens on the custom page now; the user goes back to the presets.
    choose([&](TFormShareModeSelect& f) {
        EXPECT_EQ(f.GetFrame().GetCurrentPageState(), cpsCustom);
        Click(*f.GetFrame().ButtonPresets);
        f.Realign();
        // A real click on the box, where the test above sets it by code, so the layout is renewed
        // first after the change of page.
        Click(*f.GetFrame().PresetCheckBoxes[pbiBoardroom]);
        EXPECT_EQ(f.GetSelectedPresetMode(), pmtBoardroom);
    });
    ASSERT_TRUE(RunUntil([&] { return selected().size() == 2; }, cWaitMs));
    EXPECT_EQ(selected()[1], boardroomPreset);
    // This fixture has no TearDown to close a meeting, so the test does it and checks the result.
    EXPECT_TRUE(meeting.Close(cWaitMs));
}
