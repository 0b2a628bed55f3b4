// The main window's menus and tool bar on a real window: before a meeting nothing changes, and in a
// meeting of the local meeting server the rules' states reach the controls and the commands reach the
// server.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.PopupNewChat.h"
#include "client/views/HX.Placeholders.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 30000;
// The engine's command that enables (unlocks) or disables (locks) the meeting.
constexpr uint16_t cSetEnable = 1414;

// Every named control's visibility and enabling.
std::map<String, std::pair<bool, bool>> ControlStates(TFormMain& lForm) {
    std::map<String, std::pair<bool, bool>> states;
    for (int i = 0; i < lForm.GetComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(lForm.GetComponent(i)); c && !c->GetName().empty())
            states[c->GetName()] = {c->GetVisible(), c->GetEnabled()};
    return states;
}

// A click as the mouse gives it: moved to the control's centre, pressed and released on its window.
void ClickControl(TControl& lControl) {
    TCommonCustomForm* form = FormOfObject(&lControl);
    ASSERT_NE(form, nullptr);
    const TPointF p = form->ScreenToClient(lControl.LocalToScreen({lControl.GetWidth() / 2, lControl.GetHeight() / 2}));
    form->MouseMove({}, p.X, p.Y);
    form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    form->MouseUp(mbLeft, {}, p.X, p.Y);
}

// The visible texts of a window that do not fit the room their style gives them, at a scene scale (the
// text measured with the font grown by the scale, against the room grown by it).
std::vector<std::string> ClippedTexts(TFmxObject& lRoot, float lScale) {
    std::vector<std::string> clipped;
    for (TFmxObject* child : lRoot.GetChildren()) {
        auto* control = dynamic_cast<TTextControl*>(child);
        if (control && control->ParentedVisible() && !control->GetText().empty() && !control->GetWordWrap())
            if (TText* text = control->GetTextObject(); text && text->GetVisible()) {
                TTextLayout layout;
                layout.Font = text->GetFont();
                layout.Font.Size *= lScale;
                layout.Text = control->GetText();
                const float need = layout.TextWidth() / lScale;
                if (need > text->GetWidth() + 0.5f)
                    clipped.push_back(UTF8Encode(control->GetName()) + " \"" + UTF8Encode(control->GetText()) +
                                      "\" needs " + std::to_string(int(need + 0.5f)) + " has " +
                                      std::to_string(int(text->GetWidth())));
            }
        const std::vector<std::string> inner = ClippedTexts(*child, lScale);
        clipped.insert(clipped.end(), inner.begin(), inner.end());
    }
    return clipped;
}

// Visible controls of the tool bar that overlap the leave button.
std::vector<std::string> ControlsOverLeave(TFormMain& lForm) {
    std::vector<std::string> over;
    const TRectF leave = lForm.ButtonLeaveMeetingRed->GetAbsoluteRect();
    std::function<void(TFmxObject&)> walk = [&](TFmxObject& lObject) {
        for (TFmxObject* child : lObject.GetChildren()) {
            auto* button = dynamic_cast<TvxButton*>(child);
            if (button && button != lForm.ButtonLeaveMeetingRed && button->ParentedVisible() &&
                button->GetAbsoluteRect().IntersectsWith(leave))
                over.push_back(UTF8Encode(button->GetName()));
            walk(*child);
        }
    };
    walk(*lForm.PanelHeader);
    return over;
}

struct MainWindowMenus : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
};

TEST_F(MainWindowMenus, BeforeAMeetingTheMenusStayHiddenAndUpdateControlsChangesNothing) {
    // No join link: the logic waits for a meeting id.
    vxtest::ProgramArgumentsScope arguments{{"hx", "/URL"}};
    TFormMain form(nullptr);
    for (TControl* c :
         {static_cast<TControl*>(form.MenuItemMeeting), static_cast<TControl*>(form.MenuItemLayout),
          static_cast<TControl*>(form.MenuItemAudio), static_cast<TControl*>(form.FlowLayoutAction),
          static_cast<TControl*>(form.LayoutHostControllerContainer), static_cast<TControl*>(form.FlowLayoutRecord)})
        EXPECT_FALSE(c->GetVisible()) << UTF8Encode(c->GetName());
    EXPECT_TRUE(form.MenuItemHelp->GetVisible());

    const auto before = ControlStates(form);
    form.UpdateControls();
    EXPECT_EQ(before, ControlStates(form));
}

// One window joined to a meeting of the local meeting server, as host or not.
struct MainWindowInMeeting : MainWindowMenus {
    void Join(bool lHost) {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok);
        ASSERT_TRUE(Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        if (lHost) meeting.Hosts = {u"ada"};
        Server.Meetings().AddMeeting(meeting);
        const int port = Server.AddPort(TvxMeetingServer::pmTLS);
        Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{
            "hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada&usercn=Ada"});
        Form = std::make_unique<TFormMain>(nullptr);
        ASSERT_TRUE(RunUntil(
            [&] {
                return HasHXLogic() && HXLogic().GetConferenceHasOpened() &&
                       AttendeeLogic()->IsMyUserLevelHost() == lHost;
            },
            cWaitMs));
        Form->UpdateControls();
    }
    void TearDown() override {
        if (Form) {
            Form->CloseMainForm(true);
            Form.reset();
        }
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    int DataConnection() {
        for (const auto& c : Server.Connections())
            if (c.SessionType == 0 && !c.Closed) return c.Id;
        return -1;
    }

    TvxMeetingServer Server; // outlives the window's engine
    std::unique_ptr<vxtest::ProgramArgumentsScope> Arguments;
    std::unique_ptr<TFormMain> Form;
};

TEST_F(MainWindowInMeeting, AHostGetsTheRoleAndLockControlsAndTheLockMenuReachesTheServer) {
    Join(true);
    TFormMain& f = *Form;
    EXPECT_TRUE(f.ButtonMode->GetVisible());
    EXPECT_TRUE(f.ButtonMake->GetVisible());
    EXPECT_FALSE(f.ButtonTakeHost->GetVisible());
    EXPECT_FALSE(f.MenuItemTakeHost->GetEnabled());
    EXPECT_TRUE(f.MenuItemEndMeeting->GetEnabled());
    EXPECT_TRUE(f.CheckboxSyncView->GetEnabled());
    EXPECT_TRUE(f.ButtonLock->GetVisible());
    EXPECT_TRUE(f.ButtonLock->GetEnabled());
    EXPECT_TRUE(f.MenuItemLock->GetVisible());
    EXPECT_TRUE(f.MenuItemLock->GetEnabled());
    EXPECT_FALSE(f.MenuItemUnlock->GetEnabled());

    // The lock state: text, hint, picture and the two items.
    f.UpdateLockControls(true);
    EXPECT_EQ(f.ButtonLock->GetText(), u"Locked");
    EXPECT_EQ(f.ButtonLock->GetHint().GetText(),
              u"Unlock the meeting room to allow new and waiting attendees to join the meeting.");
    EXPECT_FALSE(f.MenuItemLock->GetEnabled());
    EXPECT_TRUE(f.MenuItemUnlock->GetEnabled());
    TImage* picture = nullptr;
    for (TFmxObject* child : f.ButtonLock->GetChildren())
        if (child->GetName() == u"ImageButtonLock") picture = dynamic_cast<TImage*>(child);
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->GetBitmap().IsEmpty());
    f.UpdateLockControls(false);
    EXPECT_EQ(f.ButtonLock->GetText(), u"Unlocked");
    EXPECT_TRUE(f.MenuItemLock->GetEnabled());

    f.UpdateDefaultRoleMenu(ulPresenter);
    EXPECT_FALSE(f.MenuItemDefaultRoleHost->GetIsChecked());
    EXPECT_TRUE(f.MenuItemDefaultRolePresenter->GetIsChecked());
    EXPECT_FALSE(f.MenuItemDefaultRoleParticipant->GetIsChecked());

    f.UserLevelChanged(AttendeeLogic()->GetMyDN(), ulHost, String(), String());
    EXPECT_TRUE(f.LayoutHostController->GetVisible());
    EXPECT_EQ(f.LabelHostController->GetText(), u"Host");
    // Another attendee's new role leaves the own role area alone.
    f.UserLevelChanged(u"someone-else", ulParticipant, String(), String());
    EXPECT_TRUE(f.LayoutHostController->GetVisible());
    EXPECT_EQ(f.LabelHostController->GetText(), u"Host");

    // The share tabs show only to who may see any share or control the focus.
    f.PrivilegesChanged(AttendeeLogic()->GetMyDN(), TPrivileges{prViewParticipantList}, String(), String(), 0);
    EXPECT_EQ(f.TabControlSliderShare->GetTabPosition(), TTabPosition::None);
    f.PrivilegesChanged(AttendeeLogic()->GetMyDN(), TPrivileges{prViewAnyShare}, String(), String(), 0);
    EXPECT_EQ(f.TabControlSliderShare->GetTabPosition(), TTabPosition::Top);

    const int connection = DataConnection();
    ASSERT_GE(connection, 0);
    f.MenuItemLock->Click();
    EXPECT_TRUE(RunUntil([&] { return Server.Received(connection, cSetEnable) == 1; }, cWaitMs));
    // Without a waiting room the lock button toggles the lock.
    f.ButtonLock->Click();
    EXPECT_TRUE(RunUntil([&] { return Server.Received(connection, cSetEnable) == 2; }, cWaitMs));
}

TEST_F(MainWindowInMeeting, AHostStartsAChatFromTheToolBarsChatButtonAndFromTheShareMenu) {
    Join(true);
    TFormMain& f = *Form;
    f.Show();
    ASSERT_TRUE(RunUntil([&] { return f.ButtonNewChat->GetWidth() > 0; }, cWaitMs));
    f.Realign();
    ASSERT_TRUE(f.ButtonNewChat->ParentedVisible());
    ASSERT_TRUE(f.ButtonNewChat->GetEnabled());
    EXPECT_TRUE(f.MenuItemNewChat->GetVisible());
    EXPECT_TRUE(f.MenuItemNewChat->GetEnabled());

    // Chat opens the new-chat pop-up at the button; "All Attendees" there starts the chat, and the side
    // menu opens on it.
    ClickControl(*f.ButtonNewChat);
    // Its content shows once the balloon has faded in.
    ASSERT_TRUE(RunUntil([&] { return f.GetFrameNewChat() && f.GetFrameNewChat()->ButtonAllUsers->ParentedVisible(); },
                         cWaitMs));
    ClickControl(*f.GetFrameNewChat()->ButtonAllUsers);
    ASSERT_TRUE(RunUntil([&] { return f.GetFrameChats()->GetChatCount() == 1; }, cWaitMs));
    EXPECT_TRUE(RunUntil([&] { return f.GetFrameNewChat() == nullptr; }, cWaitMs)) << "the pop-up closed";
    EXPECT_EQ(f.GetSideMenuActiveType(), smtChat);
    EXPECT_TRUE(f.ButtonSideMenu->GetIsChecked());
    // The panel takes its width with the next layout pass.
    EXPECT_TRUE(RunUntil([&] { return f.GetSideMenuWidth() > 0; }, cWaitMs)) << f.GetSideMenuWidth();
    EXPECT_TRUE(f.GetFrameChats()->ParentedVisible());

    // Share, New Chat, with All Attendees: a second chat.
    ASSERT_EQ(f.MenuItemNewChatAllUsers->GetParentMenuItem(), f.MenuItemNewChat);
    f.MenuItemNewChatAllUsers->Click();
    EXPECT_TRUE(RunUntil([&] { return f.GetFrameChats()->GetChatCount() == 2; }, cWaitMs));
}

TEST_F(MainWindowInMeeting, TheSideMenuButtonOpensAndClosesThePanelsAndAViewButtonShowsItsPanel) {
    Join(false);
    TFormMain& form = *Form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.ButtonSideMenu->ParentedVisible() && form.ButtonSideMenu->GetWidth() > 0; },
                         cWaitMs));
    form.Realign();
    // Closed at the start, on the attendee list.
    EXPECT_EQ(form.GetSideMenuWidth(), 0);
    EXPECT_EQ(form.GetSideMenuActiveType(), smtAttendee);
    EXPECT_TRUE(form.GetFrameAttendees()->GetVisible());
    EXPECT_TRUE(form.ButtonViewAttendees->GetIsChecked());

    // The side menu opens and closes animated; the button takes the mouse again when it is done.
    const auto settled = [&] { return RunUntil([&] { return form.ButtonSideMenu->GetHitTest(); }, cWaitMs); };
    ClickControl(*form.ButtonSideMenu);
    EXPECT_TRUE(form.ButtonSideMenu->GetIsChecked());
    ASSERT_TRUE(settled());
    EXPECT_GE(form.GetSideMenuWidth(), 230);
    EXPECT_GT(form.GetFrameAttendees()->GetWidth(), 200) << "the open panel has room";

    ClickControl(*form.ButtonViewChat);
    EXPECT_EQ(form.GetSideMenuActiveType(), smtChat);
    EXPECT_TRUE(form.GetFrameChats()->GetVisible());
    EXPECT_FALSE(form.GetFrameAttendees()->GetVisible());
    EXPECT_FALSE(form.GetFrameFiles()->GetVisible());
    EXPECT_TRUE(form.ButtonViewChat->GetIsChecked());
    EXPECT_FALSE(form.ButtonViewAttendees->GetIsChecked());
    // The active panel's button cannot be cleared by a click.
    ClickControl(*form.ButtonViewChat);
    EXPECT_TRUE(form.ButtonViewChat->GetIsChecked());
    EXPECT_TRUE(form.GetFrameChats()->GetVisible());

    const float width = form.GetSideMenuWidth();
    ClickControl(*form.ButtonSideMenu);
    EXPECT_FALSE(form.ButtonSideMenu->GetIsChecked());
    ASSERT_TRUE(settled());
    EXPECT_EQ(form.GetSideMenuWidth(), 0);
    // A view button opens a closed side menu again, to the width it had, on its panel.
    ClickControl(*form.ButtonViewFiles);
    EXPECT_TRUE(form.ButtonSideMenu->GetIsChecked());
    ASSERT_TRUE(settled());
    EXPECT_NEAR(form.GetSideMenuWidth(), width, 1);
    EXPECT_EQ(form.GetSideMenuActiveType(), smtFile);
    EXPECT_TRUE(form.GetFrameFiles()->GetVisible());
    EXPECT_FALSE(form.GetFrameChats()->GetVisible());
    // The button of the panel that stays active opens the closed side menu too.
    ClickControl(*form.ButtonSideMenu);
    ASSERT_TRUE(settled());
    ASSERT_EQ(form.GetSideMenuWidth(), 0);
    ClickControl(*form.ButtonViewFiles);
    EXPECT_TRUE(form.ButtonSideMenu->GetIsChecked());
    ASSERT_TRUE(settled());
    EXPECT_NEAR(form.GetSideMenuWidth(), width, 1);
    EXPECT_TRUE(form.ButtonViewFiles->GetIsChecked());
    EXPECT_EQ(form.GetSideMenuActiveType(), smtFile);
}

// The window at its default size and at its least width: every text has room at scale 1 and 2, and no
// tool-bar button lies over "Leave". Pictures of each go to the artefacts.
void ExpectTextsFitAndLeaveFree(TFormMain& f, const std::string& lName) {
    f.Show();
    ASSERT_TRUE(RunUntil([&] { return f.GetFirstResizeDone() && f.ButtonLeaveMeetingRed->GetWidth() > 0; }, cWaitMs));
    f.SetWindowState(wsNormal);
    for (const int width : {1118, 1000}) {
        SCOPED_TRACE(width);
        f.SetBounds(0, 0, width, 641);
        f.Realign();
        for (const float scale : {1.0f, 2.0f}) {
            ASSERT_TRUE(RenderFormToPNG(f, scale,
                                        std::string(VX_FMX_ARTEFACTS) + "/main-" + lName + "-" + std::to_string(width) +
                                            "-x" + std::to_string(int(scale)) + ".png"));
            EXPECT_EQ(ClippedTexts(f, scale), std::vector<std::string>{}) << "scale " << scale;
        }
        EXPECT_EQ(ControlsOverLeave(f), std::vector<std::string>{});
    }
}

TEST_F(MainWindowInMeeting, AParticipantsTextsFitAtScaleOneAndTwoAndNothingCoversLeave) {
    Join(false);
    EXPECT_TRUE(Form->ButtonTakeHost->GetVisible());
    ExpectTextsFitAndLeaveFree(*Form, "participant");
}

TEST_F(MainWindowInMeeting, AHostsTextsFitAtScaleOneAndTwoAndNothingCoversLeave) {
    Join(true);
    ExpectTextsFitAndLeaveFree(*Form, "host");
}

TEST_F(MainWindowInMeeting, AParticipantCanTakeTheRoleButNotLeadTheMeeting) {
    Join(false);
    TFormMain& f = *Form;
    EXPECT_FALSE(f.ButtonMode->GetVisible());
    EXPECT_FALSE(f.ButtonMake->GetVisible());
    EXPECT_TRUE(f.ButtonTakeHost->GetVisible());
    EXPECT_TRUE(f.MenuItemTakeHost->GetEnabled());
    EXPECT_TRUE(f.ButtonRaiseHand->GetVisible());
    EXPECT_FALSE(f.MenuItemEndMeeting->GetEnabled());
    EXPECT_FALSE(f.MenuItemDefaultRole->GetVisible());
    EXPECT_TRUE(f.ButtonLock->GetVisible());
    EXPECT_FALSE(f.MenuItemLock->GetEnabled());

    f.UserLevelChanged(AttendeeLogic()->GetMyDN(), ulParticipant, String(), String());
    EXPECT_FALSE(f.LayoutHostController->GetVisible());
}

} // namespace
