// The main window's notices on a real window: badges that follow the logic's events, balloons that show
// only while the window is active and hide by their timer, the deferred privilege notice, and task dialogs
// whose answers reach the caller.
#include "client/views/HX.Form.Main.h"

#include <gtest/gtest.h>

#include <functional>

#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/views/HX.Frame.Chats.h"
#include "common/vxTestScopes.h"
#include "controls/FMX.vxPopupForm.h"
#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "controls/vxDisplayMessageCommon.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// Lets the tests compare label texts with plain string literals.
std::string U8(const String& s) {
    return UTF8Encode(s);
}

// Searches all forms on the screen, because a notice without an owner cannot be found through the
// main window. Hidden balloons are left out, so the size of the result is the number of notices a
// user would see.
std::vector<TFormBalloonStandard*> ShownBalloons() {
    std::vector<TFormBalloonStandard*> shown;
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (auto* b = dynamic_cast<TFormBalloonStandard*>(Screen->GetForm(i)); b && b->GetVisible()) shown.push_back(b);
    return shown;
}

// Ends a balloon as its hide timer would and waits until it has freed itself.
void FireHideTimer(TFormBalloonStandard* lBalloon) {
    // The raw pointer dangles once the balloon has freed itself, so the wait below watches a weak
    // reference instead.
    TWeak<TCommonCustomForm> weak(lBalloon);
    TvxTimer& timer = lBalloon->GetHideTimer();
    // Calling the handler directly saves the test from waiting out the real hide time.
    timer.OnTimer(&timer);
    ASSERT_TRUE(RunUntil([&] { return !weak; }, 10000));
}

using vxtest::OpenTaskForm;
using TAnswer = vxtest::TaskDialogAnswer;

// One main window per test, shown and active, over a private data folder.
class MainWindowNotices : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        Form = std::make_unique<TFormMain>(nullptr);
        Form->Show();
        // Activation is set by hand, since a notice for the active window would otherwise be
        // dropped and the tests would depend on which window the desktop has in front.
        Form->WindowActivated(true);
    }
    void TearDown() override {
        // Balloons left over are ended while the window still exists. One without an owner would
        // survive the window and be counted by the next test.
        for (TFormBalloonStandard* b : ShownBalloons())
            FireHideTimer(b);
        Form.reset();
    }

    // The order matters: Data needs the path from Home, and members are destroyed in reverse, so
    // the window goes before the data folder it works on.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    std::unique_ptr<TFormMain> Form;
};

TEST_F(MainWindowNotices, TheChatBadgeFollowsTheUnreadCountAndLightsTheSideMenu) {
    // A chat whose lines the logic counts: the recording panel gives it a tab.
    TFakeViews views;
    // From here until the end of the test the logic talks to the recording panel and no longer to
    // the window's own chats frame.
    ChatLogic()->Initialize(&views.Chats);
    ChatLogic()->ConferenceChatAdd(nullptr, u"chat-1");
    EXPECT_FALSE(Form->BadgeChat->GetVisible());
    EXPECT_FALSE(Form->BadgeSideMenu->GetVisible());

    ChatLogic()->ConferenceChatText(nullptr, u"chat-1", u"cn=pat,o=example", u"Pat", {}, u"one");
    ChatLogic()->ConferenceChatText(nullptr, u"chat-1", u"cn=pat,o=example", u"Pat", {}, u"two");
    EXPECT_TRUE(Form->BadgeChat->GetVisible());
    // Two lines arrived and none was read, so the badge reads 2. The side menu's badge is only
    // tested for being visible.
    EXPECT_EQ(U8(Form->BadgeChat->GetText()), "2");
    EXPECT_TRUE(Form->BadgeSideMenu->GetVisible());

    ChatLogic()->ClearUnreadCount(u"chat-1");
    EXPECT_FALSE(Form->BadgeChat->GetVisible());
    EXPECT_FALSE(Form->BadgeSideMenu->GetVisible());

    ChatLogic()->ConferenceChatDelete(nullptr, u"chat-1");
    // views is a local, so the logic must be given the window's frame back before the recording
    // panel is destroyed.
    ChatLogic()->Initialize(Form->GetFrameChats());
}

TEST_F(MainWindowNotices, ANoticeShowsOnlyWhileTheWindowIsActiveAndHidesAfterFiveSeconds) {
    Form->WindowActivated(false);
    // Sent through the dispatcher and not by calling OnNotifyFilesAdd, so the window's
    // subscription to the event is tested as well.
    EventDispatcher()->NotifyEvent(nullptr, cEventFileAdded, u"plan.pdf");
    EXPECT_TRUE(ShownBalloons().empty()) << "another window is active";

    Form->WindowActivated(true);
    EventDispatcher()->NotifyEvent(nullptr, cEventFileAdded, u"plan.pdf");
    std::vector<TFormBalloonStandard*> shown = ShownBalloons();
    ASSERT_EQ(shown.size(), 1u);
    TFormBalloonStandard* balloon = shown[0];
    EXPECT_EQ(U8(balloon->GetFrame()->GetLabelHeader().GetText()), "Handout added");
    EXPECT_EQ(U8(balloon->GetFrame()->GetLabelMessage().GetText()), "plan.pdf has been shared.");
    EXPECT_EQ(balloon->GetAnchor(), Form->ButtonSideMenu) << "the side menu is closed";
    ASSERT_NE(balloon->GetOwner(), nullptr);
    EXPECT_EQ(balloon->GetOwner()->GetOwner(), Form.get()) << "through the balloon's own owner";
    EXPECT_FALSE(balloon->GetActive());
    EXPECT_TRUE(Form->GetActive()) << "the notice takes no focus";
    EXPECT_TRUE(balloon->GetHideTimer().GetEnabled());
    EXPECT_EQ(balloon->GetHideTimer().GetInterval(), 5000u);
    FireHideTimer(balloon);
    EXPECT_TRUE(ShownBalloons().empty());
}

TEST_F(MainWindowNotices, WhileTheSideMenuIsOpenANoticePointsAtItsPanelsButton) {
    // The checked button is all that IsSideMenuOpen looks at, so no panel has to be opened.
    Form->ButtonSideMenu->SetIsChecked(true);
    struct TCase {
        int32_t Event;
        const char* Caption;
        TControl* Anchor;
    };
    // Four events but three buttons: raised hands and waiting-room entries both point at the
    // attendees button.
    const TCase cases[] = {
        {cEventFileAdded, "Handout added", Form->ButtonViewFiles},
        {cEventRaiseHandAdded, "Raised hand", Form->ButtonViewAttendees},
        {cEventWaitingUserAdded, "New Entry", Form->ButtonViewAttendees},
        {cEventChatViewCreated, "New chat is opened", Form->ButtonViewChat},
    };
    for (const TCase& c : cases) {
        // The same DN serves all four events. Only caption and anchor are compared, so it does not
        // matter whether a name can be found for it.
        EventDispatcher()->NotifyEvent(nullptr, c.Event, u"cn=ann,o=example");
        std::vector<TFormBalloonStandard*> shown = ShownBalloons();
        ASSERT_EQ(shown.size(), 1u) << c.Caption;
        EXPECT_EQ(U8(shown[0]->GetFrame()->GetLabelHeader().GetText()), c.Caption);
        EXPECT_EQ(shown[0]->GetAnchor(), c.Anchor) << c.Caption;
        // Each balloon is ended before the next event, or the following pass would find two.
        FireHideTimer(shown[0]);
    }
}

TEST_F(MainWindowNotices, APrivilegeNoticeWaitsUntilTheRoleNoticeHadItsTime) {
    Form->ShowUserLevelChangedBalloon(u"Role changed", u"You are now a presenter.");
    ASSERT_EQ(ShownBalloons().size(), 1u);
    TFormBalloonStandard* role = ShownBalloons()[0];
    EXPECT_TRUE(Form->IsUserLevelChangedBalloonOpen());

    // The 7000 is how long the notice will stay, not how long it waits. The wait is the timer's
    // own interval, 3000 as checked below.
    Form->NoticePrivilegesChanged(u"Privileges", u"You may share.", 7000);
    EXPECT_EQ(ShownBalloons().size(), 1u) << "deferred";
    TvxTimer& timer = Form->GetPrivilegesChangedBalloonTimer();
    EXPECT_TRUE(timer.GetEnabled());
    EXPECT_EQ(timer.GetInterval(), 3000u);

    // The role balloon goes first, so the single balloon found after the timer has fired can only
    // be the privilege notice.
    FireHideTimer(role);
    EXPECT_FALSE(Form->IsUserLevelChangedBalloonOpen());
    timer.OnTimer(&timer);
    EXPECT_FALSE(timer.GetEnabled());
    std::vector<TFormBalloonStandard*> shown = ShownBalloons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(U8(shown[0]->GetFrame()->GetLabelMessage().GetText()), "You may share.");
    EXPECT_EQ(shown[0]->GetAutoHideMilliSecond(), 7000);
    // Without an owner, destroying the window would not free this balloon; only its own closing
    // does.
    EXPECT_EQ(shown[0]->GetOwner(), nullptr);

    // Due while another window is active: dropped.
    FireHideTimer(shown[0]);
    Form->ShowUserLevelChangedBalloon(u"Role changed", u"You are now a host.");
    Form->NoticePrivilegesChanged(u"Privileges", u"You may record.", 5000);
    FireHideTimer(ShownBalloons().at(0));
    // The window was active when the notice was deferred. What counts is its state when the timer
    // fires.
    Form->WindowActivated(false);
    timer.OnTimer(&timer);
    EXPECT_TRUE(ShownBalloons().empty());
}

TEST_F(MainWindowNotices, ATaskDialogsAnswerReachesTheCaller) {
    {
        // The answer is set up before the call, because TaskMessageDlg does not return until the
        // dialog has been answered.
        TAnswer answer([](TvxTaskForm& f) { f.GetTaskPanel().GetCustomButtons()[1].GetControl()->Click(); });
        // The clicked button has index 1 in the list, and the caller gets 101.
        EXPECT_EQ(Form->TaskMessageDlg(itConfirmation, u"Leave", u"Leave or end?", {u"Leave", u"End", u"Cancel"},
                                       TvxTaskButtons{}, cDialogScreenCenter, nullptr, 2),
                  101);
    }
    {
        // The meeting closed under an open question.
        TAnswer answer([&](TvxTaskForm&) { Form->CloseAllTaskDlg(); });
        // Takes the overload with the additional string, and shows that a dialog ended from
        // outside returns mrClose although neither Yes nor No was clicked.
        EXPECT_EQ(Form->TaskMessageDlg(itWarning, u"Stop", u"Stop sharing?", {}, u"extra", TvxTaskButtons{tbYes, tbNo},
                                       cDialogScreenCenter, nullptr, 2),
                  mrClose);
    }
    {
        bool checked = false;
        TAnswer answer([](TvxTaskForm& f) {
            // The box is ticked before OK, since OK ends the dialog and fixes the state that comes
            // back in checked.
            f.GetTaskPanel().GetVerification().GetControl()->Click();
            f.GetTaskPanel().GetButtonArea().GetControl(tbOK)->Click();
        });
        EXPECT_EQ(Form->TaskMessageDlgWithVerification(itInformation, u"Tip", u"Text", u"Don't ask again", checked, {},
                                                       TvxTaskButtons{tbOK}, cDialogScreenCenter, 2),
                  mrOk);
        EXPECT_TRUE(checked);
    }
    Form->CloseAllTaskDlg(); // none open: nothing happens
}

TEST_F(MainWindowNotices, AServersBalloonMessageIsShownAsACornerPopup) {
    TvxDisplayMessageCommon message;
    message.SetMessageType(dmtBalloon);
    message.SetHeader(u"Server notice");
    message.SetMessage(u"The meeting restarts at noon.");
    // The bytes come from SaveToByteArray, so the test covers the whole way from the written
    // message to the popup on screen.
    Form->DisplayMessage(message.SaveToByteArray());
    TvxPopupForm* popup = nullptr;
    // DisplayMessage returns nothing, so the popup has to be found by its type among the screen's
    // forms.
    for (int i = 0; i < Screen->GetFormCount() && !popup; ++i)
        if (auto* p = dynamic_cast<TvxPopupForm*>(Screen->GetForm(i)); p && p->GetVisible()) popup = p;
    ASSERT_NE(popup, nullptr);
    TWeak<TCommonCustomForm> weak(popup);
    popup->HidePopup();
    ASSERT_TRUE(RunUntil([&] { return !weak; }, 10000)) << "the message frees itself with its window";
}

TEST_F(MainWindowNotices, WithoutAMeetingLinkNothingIsCopiedAndNothingSaid) {
    // The precondition is checked first: with an address set, a link would be copied and the test
    // would prove nothing.
    ASSERT_TRUE(HXLogic().GetConferenceAddress().empty());
    // A known text goes in beforehand, so that an overwritten or emptied clipboard would be
    // noticed.
    ASSERT_TRUE(SetClipboardText(u"kept"));
    Form->OnInviteCopyLinkClick(nullptr);
    EXPECT_EQ(U8(GetClipboardText()), "kept");
    EXPECT_TRUE(ShownBalloons().empty());
}

} // namespace
