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
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/testing/VirtualClock.h"
#include "client/views/HX.Common.PopupMenus.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Privileges.h"
#include "client/views/HX.Frame.AttendeeRow.h"
#include "client/views/Shared.Form.ModeSelect.h"
#include "client/views/Shared.Frame.ModeSelect.h"
#include "client/views/Shared.Frame.TwoButtonsFooter.h"
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"
#include "common/uicTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/DateUtils.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 30000;
constexpr uint16_t cParticipantRecord = 1007, cParticipantLeft = 1005;
constexpr uint16_t cSetUserPrivileges = 1002, cAddUserPrivilege = 1003, cDeleteUserPrivilege = 1004;
constexpr uint16_t cSetAudioState = 1101, cHandRaised = 2900, cWaitingRecord = 400, cWaitingUserState = 402;
const String cBob = u"cn=bob,o=example", cCarl = u"cn=carl,o=example", cDial = u"cn=dial,o=example";
const String cRoom = u"cn=room,o=example", cEve = u"cn=eve,o=example", cFay = u"cn=fay,o=example";

void Keep(TCommonCustomForm& lForm, const std::string& lName) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(lForm.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact(lName + ".png"))));
}

// A click as the mouse gives it, on the control's centre.
void Click(TControl& lControl) {
    TCommonCustomForm* form = FormOfObject(&lControl);
    ASSERT_NE(form, nullptr);
    const TPointF p = form->ScreenToClient(lControl.LocalToScreen({lControl.GetWidth() / 2, lControl.GetHeight() / 2}));
    form->MouseMove({}, p.X, p.Y);
    form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    form->MouseUp(mbLeft, {}, p.X, p.Y);
}

std::vector<String> GroupTexts(TFrameAttendees& lPanel) {
    std::vector<String> texts;
    for (int i = 0; i < lPanel.TreeViewAttendee->GetCount(); ++i)
        texts.push_back(lPanel.TreeViewAttendee->GetItem(i)->GetText());
    return texts;
}

// The dispatcher's events of one id the panel raised, with their DNs.
struct TEventLog {
    explicit TEventLog(int32_t lKey) : Key(lKey) {
        EventDispatcher()->RegisterEvent(Key, MakeMethod(this, &TEventLog::On));
    }
    ~TEventLog() { EventDispatcher()->UnRegisterEvent(Key, MakeMethod(this, &TEventLog::On)); }
    void On(TObject*, const String& lDN) { DNs.push_back(lDN); }
    int32_t Key;
    std::vector<String> DNs;
};

// A host's window joined to a meeting with a waiting room; the other attendees arrive as the server's
// participant records.
struct AttendeePanel : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }

    void Join() {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok);
        ASSERT_TRUE(Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = {u"ada"};
        meeting.WaitingRoom = true;
        TvxExtensibleStringSetter data;
        data.SetBoolean(3184, true); // the meeting has a waiting list
        meeting.ConferenceData = data.ToByteArray();
        Server.Meetings().AddMeeting(meeting);
        const int port = Server.AddPort(TvxMeetingServer::pmTLS);
        Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{
            "hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada&usercn=Ada"});
        Main = std::make_unique<TFormMain>(nullptr);
        ASSERT_TRUE(RunUntil(
            [&] { return HasHXLogic() && HXLogic().GetConferenceHasOpened() && AttendeeLogic()->IsMyUserLevelHost(); },
            cWaitMs));
        for (const auto& c : Server.Connections())
            if (c.SessionType == 0 && !c.Closed) Connection = c.Id;
        ASSERT_GE(Connection, 0);
        Panel = Main->GetFrameAttendees();
        ASSERT_TRUE(RunUntil([&] { return Panel->GetAttendeeRow(AttendeeLogic()->GetMyDN()) != nullptr; }, cWaitMs));
    }
    void TearDown() override {
        if (Main) {
            Main->CloseMainForm(true);
            Main.reset();
        }
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    TvxConference& Engine() { return DataModuleConference()->GetConference(); }
    void Arrive(const String& lDN, const String& lCN, TUserLevel lLevel, TUserKinds lKinds,
                const std::function<void(TvxExtensibleStringSetter&)>& lFill = {}) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(1000, lDN);
        w.SetUnicodeString(1001, lCN);
        w.SetInteger(1007, int32_t(lKinds.Mask()));
        if (lFill) lFill(w);
        w.SetInteger(1003, lLevel);
        Server.Send(Connection, cParticipantRecord, w.ToByteArray());
        ASSERT_TRUE(RunUntil([&] { return Panel->GetAttendeeRow(lDN) != nullptr; }, cWaitMs)) << UTF8Encode(lDN);
    }
    void Send(uint16_t lCommand, const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
        TvxExtensibleStringSetter w;
        lFill(w);
        Server.Send(Connection, lCommand, w.ToByteArray());
    }
    std::vector<TvxExtensibleStringGetter> Sent(uint16_t lCommand) {
        std::vector<TvxExtensibleStringGetter> found;
        for (const auto& l : Server.Log(Connection))
            if (l.Incoming && l.Command == lCommand) found.emplace_back(l.Data);
        return found;
    }
    // Runs lAct inside the menu loop of the click that follows, then closes whatever menu is still open.
    void WhileOpen(TPopupMenu& lMenu, std::function<void()> lAct) {
        TThread::ForceQueue(nullptr, [&lMenu, lAct] {
            if (IMenuView* v = ActiveMenuView()) {
                if (lMenu.GetIsOpen()) lAct();
                if ((v = ActiveMenuView())) EndMenuLoops(v);
            }
        });
    }
    // The side menu opens on the attendee panel, as its button opens it.
    void OpenPanel() {
        Click(*Main->ButtonSideMenu);
        ASSERT_TRUE(RunUntil([&] { return Panel->ParentedVisible() && Panel->GetWidth() > 200; }, cWaitMs));
        Main->Realign();
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TvxMeetingServer Server; // outlives the window's engine
    std::unique_ptr<vxtest::ProgramArgumentsScope> Arguments;
    std::unique_ptr<TFormMain> Main;
    TFrameAttendees* Panel = nullptr;
    int Connection = -1;
};

} // namespace

TEST_F(AttendeePanel, GroupsStandInRankOrderWithTheirCountsAndTheRoomSystemsHaveTheirSendVideoButton) {
    Join();
    EXPECT_EQ(GroupTexts(*Panel), std::vector<String>{u"Hosts (1)"});
    EXPECT_EQ(Panel->TabItemAttendees->GetText(), u"(1)");
    // Arrivals in mixed roles and order.
    Arrive(cRoom, u"Room 1", ulPresenter, TUserKinds{ukWeb, ukSIP}, [](TvxExtensibleStringSetter& w) {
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
    const bool dialIn = AttendeeLogic()->IsDialInUser(cDial);
    std::vector<String> expected{u"Hosts (1)", u"Presenters (1)", dialIn ? u"Participants (2)" : u"Participants (3)"};
    if (dialIn) expected.push_back(u"Dial in User (1)");
    expected.push_back(u"Room Systems (1)");
    EXPECT_EQ(GroupTexts(*Panel), expected);
    EXPECT_TRUE(dialIn) << "a telephone on the call provider is a dial-in user";
    EXPECT_EQ(Panel->TabItemAttendees->GetText(), u"(6)");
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
    EXPECT_EQ(Panel->TabItemAttendees->GetText(), u"(5)");
}

TEST_F(AttendeePanel, AHandRaisedTwiceIsOneEntryCountedSeenOnlyWhileItsTabShows) {
    Join();
    Arrive(cBob, u"Bob", ulParticipant, TUserKinds{ukWeb});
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
    Send(cHandRaised, [](TvxExtensibleStringSetter& w) { w.SetUnicodeString(1000, cCarl); });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetRaiseHandRow(cCarl) != nullptr; }, cWaitMs));
    EXPECT_EQ(Panel->ListBoxRaise->GetCount(), 2);
    EXPECT_TRUE(Panel->TabItemRaise->GetVisible());
    EXPECT_EQ(Panel->GetUncheckedRaiseHand(), 2) << "the side panel is closed";
    EXPECT_EQ(raised.DNs, (std::vector<String>{cBob, cCarl}));
    EXPECT_EQ(changed.DNs.size(), 2u);

    // The panel open on its raise-hand tab: the tab's click counts what is there, a new hand is seen at once.
    OpenPanel();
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
    EXPECT_EQ(Panel->ListBoxRaise->GetCount(), 2);
}

TEST_F(AttendeePanel, AWaitingRowCountsItsTimeAndItsMenuAdmitsOrExpelsAtTheServer) {
    Join();
    auto clock = std::make_shared<TVirtualClock>();
    const std::shared_ptr<ILogicClock> previous = SetLogicClock(clock);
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
            w.SetDateTime(804, TDateTime(double(clock->GetUTCNow()) - since / 86400.0));
            w.SetDateTime(805, clock->GetUTCNow());
        });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetWaitingRow(cFay) && Panel->GetWaitingRow(cEve); }, cWaitMs));
    EXPECT_EQ(waiting.DNs, (std::vector<String>{cEve, cFay}));
    TFrameWaitingRoomRow& eve = *Panel->GetWaitingRow(cEve);
    EXPECT_EQ(eve.LabelUserCN->GetText(), u"Eve");
    EXPECT_EQ(eve.LabelWaitingTime->GetText(), u"59:59");
    EXPECT_EQ(Panel->ListBoxWaitingList->GetListItem(0)->GetTagString(), cEve) << "earliest first";
    EXPECT_TRUE(Panel->TabItemWaitingList->GetVisible());
    EXPECT_EQ(Panel->TabItemWaitingList->GetText(), u"(2)");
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
        WhileOpen(*Panel->PopupMenuWaitingRoomForUser, [&clicked, item = choice] {
            Click(*item);
            clicked = true;
        });
        Click(*Panel->GetWaitingRow(dn)->ButtonMore);
        EXPECT_TRUE(clicked) << UTF8Encode(dn);
    }
    ASSERT_TRUE(RunUntil([&] { return Sent(cWaitingUserState).size() == 2; }, cWaitMs));
    EXPECT_EQ(Sent(cWaitingUserState)[0].GetUnicodeString(1000), cEve);
    EXPECT_EQ(Sent(cWaitingUserState)[0].GetInteger(807), wsAllow);
    EXPECT_EQ(Sent(cWaitingUserState)[1].GetUnicodeString(1000), cFay);
    EXPECT_EQ(Sent(cWaitingUserState)[1].GetInteger(807), wsExpel);
}

TEST_F(AttendeePanel, MutingATelephoneFromItsRowsMenuReachesTheServerAndTheRowShowsIt) {
    Join();
    Arrive(cDial, u"Bob on the phone", ulParticipant, TUserKinds{ukCall}, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(1703, stConnected);
        w.SetBoolean(1702, false);
    });
    ASSERT_TRUE(RunUntil([] { return AudioLogic()->IsDialInUser(cDial); }, cWaitMs));
    OpenPanel();
    Panel->PaintUser(cDial);
    TFrameAttendeeRow& row = *Panel->GetAttendeeRow(cDial);
    EXPECT_EQ(row.GetNowMicState(), araCallUnmuted);
    EXPECT_FALSE(row.ButtonVideo->GetVisible()) << "a telephone has no video";
    TMenuItem* mute = Panel->CommonPopupMenus->Item(u"MenuItemQVPCMute");
    ASSERT_NE(mute, nullptr);
    bool clicked = false;
    WhileOpen(*Panel->CommonPopupMenus->PopupMenuAttendee, [&] {
        if (TCommonCustomForm* window = FormOfObject(mute)) Keep(*window, "attendee-panel-row-menu");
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
        w.SetUnicodeString(1000, cDial);
        w.SetBoolean(1702, true);
    });
    ASSERT_TRUE(RunUntil(
        [&] {
            Panel->PaintUser(cDial);
            return row.GetNowMicState() == araCallMuted;
        },
        cWaitMs));
    EXPECT_EQ(row.ButtonMic->GetTagObject(), AttendeePicture(u"ImageUserPhoneOff"));
}

TEST_F(AttendeePanel, ThePrivilegesDialogFollowsSyncViewAndOKWritesOnlyWhatChanged) {
    Join();
    Arrive(cBob, u"Bob", ulParticipant, TUserKinds{ukWeb}, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(1005, int32_t(TPrivileges{prControlFocus, prViewAnyPage, prChat}.Mask()));
    });
    // The user changes the boxes in the shown dialog, then clicks OK or Cancel.
    auto run = [&](bool lOK, const std::function<void(TFormPrivileges&)>& lChange) {
        TFormPrivileges form(nullptr);
        form.SetUserDN(cBob);
        TvxButton& button = lOK ? form.GetFooter().GetButtonOK() : form.GetFooter().GetButtonCancel();
        TTimer click;
        click.SetInterval(30);
        click.OnTimer = [&](TObject*) {
            if (!form.GetVisible() || !button.ParentedVisible()) return;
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
        f.CheckBox(pbSyncView).SetIsChecked(false);
        for (auto i : {pbViewAnyShare, pbViewAnyPage, pbViewThumbnails}) {
            EXPECT_TRUE(f.CheckBox(i).GetEnabled()) << i;
            EXPECT_TRUE(f.CheckBox(i).GetIsChecked()) << i;
        }
        f.CheckBox(pbViewAnyPage).SetIsChecked(false);
        EXPECT_FALSE(f.CheckBox(pbViewThumbnails).GetEnabled());
        f.UpdatePrivileges(cCarl);
        EXPECT_FALSE(f.CheckBox(pbViewAnyPage).GetIsChecked()) << "another attendee's update leaves the form";
    });
    auto written = [&] {
        return Sent(cSetUserPrivileges).size() + Sent(cAddUserPrivilege).size() + Sent(cDeleteUserPrivilege).size();
    };
    EXPECT_EQ(written(), 0u) << "Cancel writes nothing";
    // All fourteen are written; only the one changed reaches the server.
    run(true, [&](TFormPrivileges& f) { f.CheckBox(pbRecord).SetIsChecked(true); });
    ASSERT_TRUE(RunUntil([&] { return written() > 0; }, cWaitMs));
    EXPECT_FALSE(RunUntil([&] { return written() > 1; }, 1000)) << "one command";
    ASSERT_EQ(Sent(cAddUserPrivilege).size(), 1u);
    EXPECT_EQ(Sent(cAddUserPrivilege)[0].GetUnicodeString(1000), cBob);
    EXPECT_EQ(Sent(cAddUserPrivilege)[0].GetInteger(1004), prRecord);
}

namespace {

struct TMode : ISharedMode {
    TMode(const TGUID& lID, const String& lName) : ID(lID), Name(lName) {}
    TGUID GetID() const override { return ID; }
    String GetName() const override { return Name; }
    TGUID ID;
    String Name;
};

struct ModeSelect : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
};

std::vector<String> ShownPresets(TFrameShareModeSelect& lFrame) {
    std::vector<String> titles;
    for (size_t i = 0; i < cPresetBlockCount; ++i)
        if (lFrame.PresetLayouts[i]->GetVisible()) titles.push_back(cPresetBlocks[i].Title);
    return titles;
}

} // namespace

TEST_F(ModeSelect, ThePresetsOfTheVerticalAndACustomModeChosenWithOK) {
    std::vector<std::tuple<TPresetModeType, bool, TGUID>> chosen;
    const auto closure = [&](TFormShareModeSelect*, TPresetModeType t, bool d, const TGUID& id) {
        chosen.emplace_back(t, d, id);
    };
    TFormShareModeSelect form(nullptr, closure, vmAECM);
    const TGUID id = StringToGUID(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    form.Add(std::make_shared<TMode>(id, u"Design Team"));
    form.Initialize(pmtMeeting, TGUID{}, true);
    form.Update();
    TFrameShareModeSelect& frame = form.GetFrame();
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
    EXPECT_EQ(frame.ColoredCustomizedListBox->GetListItem(0)->GetTagString(), u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    frame.ColoredCustomizedListBox->SetItemIndex(0);
    frame.ColoredCustomizedListBox->OnClick(frame.ColoredCustomizedListBox);
    form.Realign();
    Keep(form, "mode-select-custom");
    Click(*form.GetFooter().ButtonOK);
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
    EXPECT_EQ(chosen.size(), 1u);
}
