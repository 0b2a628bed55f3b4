// The main window's side of the layout manager on a real window: the layout data each screen layout applies
// and reports, and full screen entered and left with F11 with its exit strip on a virtual clock.
#include <gtest/gtest.h>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.Video.h"
#include "client/model/HX.MainWindow.Settings.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Frame.Video.h"
#include "common/Shared.HXSettings.h"
#include "common/vxTestScopes.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

// Each test gets its own main window, built and shown at a fixed size in SetUp and closed and
// freed in TearDown. The tests drive it with layout data, the layout manager, clicks, keys and
// mouse moves, then read the result from the window's own controls. Sizes and positions exist once
// the controls have been aligned, so tests realign before they measure. Tests that follow an
// animation replace the animation clock with a local variable and step it by hand.
struct MainWindowLayout : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override {
        Form = std::make_unique<TFormMain>(nullptr);
        // State and size are fixed before the window is shown, because several expectations depend
        // on the room available, such as the video area being wider than 500 in the video-only
        // layout.
        Form->SetWindowState(wsNormal);
        Form->SetBounds(0, 0, 1118, 641);
        Form->Show();
        Form->Realign();
    }
    void TearDown() override {
        // The window is closed while the object still exists, and the object is destroyed
        // afterwards.
        Form->CloseMainForm(true);
        Form.reset();
    }
    // Fills in just the layout, the side menu width and the video size; the other fields keep what
    // TLayoutData starts with. Data(loStyle1, 260, 321) therefore asks for a side menu of 260 and
    // videos of 321 by 150.
    TLayoutData Data(TScreenLayout lLayout, float lSideMenu, float lVideoWidth = 200, float lVideoHeight = 150) {
        TLayoutData d;
        d.Layout = lLayout;
        d.Panes[cLayoutPaneSideMenu].Width = lSideMenu;
        d.Panes[cLayoutPaneVideo].Width = lVideoWidth;
        d.Panes[cLayoutPaneVideo].Height = lVideoHeight;
        return d;
    }
    // Realigning straight after the data is set lets a test read widths, heights and absolute
    // rectangles on the next line.
    void Apply(const TLayoutData& lData) {
        Form->SetLayoutData(lData);
        Form->Realign();
    }

    // The order of these members matters. Folder is built from Home's path, so Home comes first
    // and, as members are destroyed in reverse, outlives it. Folder and the arguments are both in
    // place before SetUp creates the window.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Folder{Home.Path()};
    vxtest::ProgramArgumentsScope Arguments{{"hx", "/URL"}};
    std::unique_ptr<TFormMain> Form;
};

TEST_F(MainWindowLayout, EachLayoutPlacesTheVideoAreaAndTheDataSizesIt) {
    TFormMain& f = *Form;
    // 321 differs from the default of 200 and from the 280 used below, so the width check shows
    // that the value came from this data.
    Apply(Data(loStyle1, 260, 321));
    EXPECT_EQ(f.GetCurrentLayout(), loStyle1);
    EXPECT_EQ(f.GetFrameVideo()->GetParent(), f.LayoutVideoContainer);
    EXPECT_TRUE(f.LayoutVideoContainer->GetVisible());
    EXPECT_FALSE(f.LayoutClassicVideoContainer->GetVisible());
    EXPECT_EQ(f.LayoutVideoContainer->GetWidth(), 321);
    // Absolute rectangles are compared because a control's own position is relative to its parent,
    // which would not tell which area lies further left in the window.
    EXPECT_LT(f.LayoutVideoContainer->GetAbsoluteRect().Left, f.LayoutShareContainer->GetAbsoluteRect().Left)
        << "Layout 1: the videos left of the share";
    EXPECT_TRUE(f.ButtonSideMenu->GetIsChecked());
    EXPECT_EQ(f.GetSideMenuWidth(), 260);
    EXPECT_TRUE(f.MenuItemLayout1->GetIsChecked());

    Apply(Data(loStyle2, 260, 280));
    EXPECT_GT(f.LayoutVideoContainer->GetAbsoluteRect().Left, f.LayoutShareContainer->GetAbsoluteRect().Left);
    EXPECT_EQ(f.LayoutVideoContainer->GetWidth(), 280);
    // In this layout the videos lie above the share, so the height of 170 from the data is what
    // counts, where layouts 1 and 2 used the width.
    Apply(Data(loStyle3, 260, 280, 170));
    EXPECT_EQ(f.LayoutVideoContainer->GetHeight(), 170);
    EXPECT_LT(f.LayoutVideoContainer->GetAbsoluteRect().Top, f.LayoutShareContainer->GetAbsoluteRect().Top);
    // The data still carries a video width of 200, but with no share beside them the videos take
    // the free room, hence more than 500.
    Apply(Data(loVideo, 260));
    EXPECT_EQ(f.LayoutShareContainer->GetWidth(), 0);
    EXPECT_GT(f.LayoutVideoContainer->GetWidth(), 500);
    Apply(Data(loShare, 260));
    EXPECT_EQ(f.LayoutVideoContainer->GetWidth(), 0);
    EXPECT_TRUE(f.MenuItemLayoutShareOnly->GetIsChecked());
    EXPECT_FALSE(f.MenuItemLayout1->GetIsChecked());

    // What the window reports: the dock site without the view buttons' column, each docked area's size.
    TLayoutData d;
    f.GetLayoutData(d);
    // The reported width is a whole number while control widths are fractional, so the expected
    // difference is cut to an integer in the same way.
    EXPECT_EQ(d.Width, int32_t(f.LayoutMainContent->GetWidth() - f.LayoutDockSite->GetWidth()));
    EXPECT_EQ(d.Panes[cLayoutPaneSideMenu].State, lpsDocked);
    EXPECT_EQ(d.Panes[cLayoutPaneSideMenu].Width, 260);
    EXPECT_EQ(d.Panes[cLayoutPaneShare].Width, f.LayoutShareContainer->GetWidth());
    // The share-only layout is still active here and the video area is 0 wide, yet it is reported
    // as docked: the state tells docked from floating, not shown from hidden.
    EXPECT_EQ(d.Panes[cLayoutPaneVideo].State, lpsDocked);
    EXPECT_EQ(d.Panes[cLayoutPaneVideo].Width, f.LayoutVideoContainer->GetWidth());
}

// Whether classic opens the side menu depends on the layout before it, so the order of the Apply
// calls is part of the test: layout 1, classic, classic again, then webinar.
TEST_F(MainWindowLayout, ClassicOpensTheSideMenuOnlyWhenComingFromAnotherLayoutAndWidthZeroClosesIt) {
    TFormMain& f = *Form;
    Apply(Data(loStyle1, 0));
    EXPECT_FALSE(f.ButtonSideMenu->GetIsChecked()) << "a side menu 0 wide is closed";
    EXPECT_EQ(f.GetSideMenuWidth(), 0);

    // Opened animated on a virtual clock: 0.2 s, linear, the button taking no click meanwhile.
    double now = 100;
    // The clock reads the local variable through a reference, so it must be taken out again before
    // this function returns.
    SetAnimationClock([&] { return now; });
    // The data asks for a side menu 0 wide, which on its own would close it; the change from
    // layout 1 to classic overrides that.
    Apply(Data(loClassic, 0, 200, 240));
    EXPECT_TRUE(f.ButtonSideMenu->GetIsChecked()) << "classic opens it, coming from Layout 1";
    // The button is already checked while the width is still 0, because the animation has started
    // but the clock has not moved.
    EXPECT_EQ(f.GetSideMenuWidth(), 0);
    EXPECT_FALSE(f.ButtonSideMenu->GetHitTest());
    now += 0.1;
    TAnimation::ProcessAnimations();
    const float half = f.GetSideMenuWidth();
    // 0.1 and 0.15 make 0.25 s, past the 0.2 s the animation lasts, so this step ends it and the
    // width read next is the final one.
    now += 0.15;
    TAnimation::ProcessAnimations();
    const float open = f.GetSideMenuWidth();
    EXPECT_GE(open, 230);
    // The tolerance grows with the final width: for an open menu of 240, the halfway value may be
    // 120 plus or minus 24.
    EXPECT_NEAR(half, open / 2, open / 10) << "halfway after 0.1 s";
    EXPECT_TRUE(f.ButtonSideMenu->GetHitTest());
    EXPECT_EQ(f.SplitterSideMenu->GetWidth(), 5);
    EXPECT_EQ(f.GetFrameVideo()->GetParent(), f.LayoutClassicVideoContainer);
    EXPECT_TRUE(f.LayoutClassicVideoContainer->GetVisible());
    EXPECT_FALSE(f.LayoutVideoContainer->GetVisible());
    EXPECT_EQ(f.LayoutClassicVideoContainer->GetHeight(), 240);
    EXPECT_TRUE(f.MenuItemLayoutClassic->GetIsChecked());

    // The same data as before, but now classic is already the current layout, so the width of 0 is
    // obeyed and the menu closes.
    Apply(Data(loClassic, 0, 200, 240));
    EXPECT_FALSE(f.ButtonSideMenu->GetIsChecked()) << "classic again does not open it";
    // Closing is animated too, so the clock passes 0.2 s once more before the width and the
    // splitter are expected to be 0.
    now += 0.25;
    TAnimation::ProcessAnimations();
    SetAnimationClock(nullptr);
    EXPECT_EQ(f.GetSideMenuWidth(), 0);
    EXPECT_EQ(f.SplitterSideMenu->GetWidth(), 0);

    // The webinar layout records itself and changes nothing else.
    Apply(Data(loWebinar, 0));
    EXPECT_EQ(f.GetCurrentLayout(), loWebinar);
    EXPECT_EQ(f.GetFrameVideo()->GetParent(), f.LayoutClassicVideoContainer);
    EXPECT_TRUE(f.LayoutClassicVideoContainer->GetVisible());
    EXPECT_FALSE(f.LayoutVideoContainer->GetVisible());
    // The classic item loses its check although the videos stay in the classic container: the
    // check follows the recorded layout, not the place of the videos.
    EXPECT_FALSE(f.MenuItemLayoutClassic->GetIsChecked());
}

TEST_F(MainWindowLayout, EachLayoutChecksItsEntryOfTheLayoutPopup) {
    TFormMain& f = *Form;
    TFramePopupLayout& popup = *f.GetFrameLayout();
    // Webinar has no box of its own here and is expected to check the one of layout 1. It follows
    // classic, so the check really has to move for that case to pass.
    const std::pair<TScreenLayout, TvxImageCheckbox*> cases[] = {
        {loStyle2, popup.ImageCheckboxLayout2},        {loStyle3, popup.ImageCheckboxLayout3},
        {loShare, popup.ImageCheckboxLayoutShare},     {loVideo, popup.ImageCheckboxLayoutVideo},
        {loClassic, popup.ImageCheckboxLayoutClassic}, {loWebinar, popup.ImageCheckboxLayout1},
        {loStyle1, popup.ImageCheckboxLayout1},
    };
    for (const auto& [layout, box] : cases) {
        SCOPED_TRACE(int(layout));
        Apply(Data(layout, 260));
        // All six boxes are compared each time, so a box left checked from the previous layout
        // fails as well as a missing check.
        for (TvxImageCheckbox* b :
             {popup.ImageCheckboxLayout1, popup.ImageCheckboxLayout2, popup.ImageCheckboxLayout3,
              popup.ImageCheckboxLayoutShare, popup.ImageCheckboxLayoutVideo, popup.ImageCheckboxLayoutClassic})
            EXPECT_EQ(b->GetIsChecked(), b == box) << UTF8Encode(b->GetName());
    }
}

TEST_F(MainWindowLayout, TheHostGroupIsAsWideAsItsPartsAndTheBadgesFollowTheirButtons) {
    TFormMain& f = *Form;
    // The room a control takes in the row: its width plus its left and right margins.
    const auto outer = [](TControl* c) {
        return c->GetMargins().GetLeft() + c->GetWidth() + c->GetMargins().GetRight();
    };
    // The expected width is worked out afresh on each call. LayoutHostController counts just while
    // it is visible; a hidden one contributes neither width nor margins.
    const auto parts = [&] {
        return outer(f.FlowLayoutHostController) +
               (f.LayoutHostController->GetVisible() ? outer(f.LayoutHostController) : 0) +
               outer(f.LayoutHostControllerLine);
    };
    f.LayoutHostControllerContainer->SetVisible(true);
    f.ResizeLayoutHostControllerContainerWidth();
    const float all = f.LayoutHostControllerContainer->GetWidth();
    EXPECT_EQ(all, parts());
    // A button less: the row narrows and the group with it.
    f.ButtonInvite->SetVisible(false);
    // ResizeLayoutHostControllerContainerWidth is not called here: realigning the row must by
    // itself bring the group to its new width.
    f.FlowLayoutHostController->Realign();
    EXPECT_LT(f.LayoutHostControllerContainer->GetWidth(), all);
    EXPECT_EQ(f.LayoutHostControllerContainer->GetWidth(), parts());
    f.LayoutHostControllerContainer->SetVisible(false);
    // A hidden group is 0 wide whatever its parts measure, so it takes no room in its row.
    f.ResizeLayoutHostControllerContainerWidth();
    EXPECT_EQ(f.LayoutHostControllerContainer->GetWidth(), 0);

    // A visible badge is placed again over its button's picture when the button changes size; a hidden one stays.
    f.BadgeChat->SetVisible(true);
    // Both badges are put at 0 as a marker. After their buttons grow by 20, a horizontal position
    // other than 0 shows that a badge was placed again.
    f.BadgeChat->SetPosition({0, 0});
    f.BadgeFiles->SetPosition({0, 0});
    f.ButtonViewChat->SetWidth(f.ButtonViewChat->GetWidth() + 20);
    f.ButtonViewFiles->SetWidth(f.ButtonViewFiles->GetWidth() + 20);
    EXPECT_NE(f.BadgeChat->GetPosition().GetX(), 0);
    EXPECT_EQ(f.BadgeFiles->GetPosition().GetX(), 0);
}

TEST_F(MainWindowLayout, FloatingVideosWhileClassicShowShareOnlyWithTheSideMenuAndClosingTheirWindowGoesBack) {
    TFormMain& f = *Form;
    // The layout goes through the manager here instead of Apply; the next line checks that it
    // reached the window before the videos are floated.
    LayoutManager()->SetLayout(loClassic);
    ASSERT_EQ(f.GetCurrentLayout(), loClassic);
    // The numbers are left, top, right and bottom, so the window is 520 - 200 = 320 wide and 390 -
    // 150 = 240 high, as checked further down.
    f.FloatVideos({200, 150, 520, 390});
    TvxSamplingFloatedForm* floated = f.GetFloatedVideoAreaForm();
    ASSERT_NE(floated, nullptr);
    EXPECT_TRUE(f.IsVideoAreaFloating());
    EXPECT_EQ(f.GetFrameVideo()->GetParent(), floated);
    EXPECT_EQ(floated->GetCaption(), u"Videos");
    // While the videos float, the window counts as share-only. The items for classic and layout 1
    // are therefore disabled, and the side menu is opened at 400.
    EXPECT_EQ(f.GetCurrentLayout(), loShare);
    EXPECT_EQ(f.GetSideMenuWidth(), 400);
    EXPECT_TRUE(f.ButtonSideMenu->GetIsChecked());
    EXPECT_FALSE(f.MenuItemLayoutClassic->GetEnabled());
    EXPECT_FALSE(f.MenuItemLayout1->GetEnabled());
    EXPECT_TRUE(f.MenuItemLayoutShareOnly->GetEnabled());
    EXPECT_TRUE(f.GetFrameVideo()->ButtonDock->GetVisible());
    EXPECT_FALSE(f.GetFrameVideo()->ButtonFloat->GetVisible());
    TRect bounds;
    int32_t monitor = -1;
    ASSERT_TRUE(f.GetFloatingVideosBounds(bounds, monitor));
    EXPECT_EQ(bounds.Width(), 320);
    EXPECT_EQ(bounds.Height(), 240);
    TLayoutData d;
    f.GetLayoutData(d);
    EXPECT_EQ(d.Panes[cLayoutPaneSideMenu].Width, 400);

    // Asked for a place far off: minimised instead.
    f.FloatVideos({-20000, -20000, -19680, -19760});
    EXPECT_TRUE(f.IsFloatingAreaMinimized(0));
    f.FloatVideos({200, 150, 520, 390});
    EXPECT_FALSE(f.IsFloatingAreaMinimized(0));

    // The user closes the floating window: the videos come back to the classic layout.
    floated->Close();
    EXPECT_FALSE(f.IsVideoAreaFloating());
    EXPECT_EQ(f.GetCurrentLayout(), loClassic);
    EXPECT_EQ(f.GetFrameVideo()->GetParent(), f.LayoutClassicVideoContainer);
    EXPECT_TRUE(f.MenuItemLayoutClassic->GetEnabled());
    EXPECT_TRUE(f.GetFrameVideo()->ButtonFloat->GetVisible());
}

TEST_F(MainWindowLayout, FloatingChatsLeaveANoticeWithADockButtonThatBringsThemBack) {
    TFormMain& f = *Form;
    // The chat view is switched on first, so that the notice left in place of the chats can be
    // seen.
    f.ButtonViewChat->SetIsChecked(true);
    f.FloatChats({400, 300, 700, 700});
    ASSERT_TRUE(f.IsChatFloating());
    EXPECT_EQ(f.GetFloatedChatAreaForm()->GetCaption(), u"Chats");
    EXPECT_EQ(f.GetFrameChats()->GetParent(), f.GetFloatedChatAreaForm());
    EXPECT_TRUE(f.RectangleChatFloating->GetVisible());
    EXPECT_EQ(f.LabelChatFloating->GetText(), u"Chat window floated");
    EXPECT_TRUE(f.GetFrameChats()->ButtonDock->GetVisible());
    // Docking must undo each change made by floating: the parent goes back to the side menu
    // panels, the notice disappears and the float button returns in place of the dock button.
    f.ButtonChatFloatingDock->Click();
    EXPECT_FALSE(f.IsChatFloating());
    EXPECT_EQ(f.GetFrameChats()->GetParent(), f.LayoutSideMenuPanels);
    EXPECT_FALSE(f.RectangleChatFloating->GetVisible());
    EXPECT_TRUE(f.GetFrameChats()->ButtonFloat->GetVisible());
}

TEST_F(MainWindowLayout, TheVideoStyleItemsChangeTheStyleAndAreCheckedByIt) {
    TFormMain& f = *Form;
    TVideos* videos = VideoLogic()->GetVideos();
    ASSERT_NE(videos, nullptr);
    // Without a tile there is nothing to arrange: the items are disabled until one docks, as here.
    for (TvxMenuItem* item : {f.MenuItemTabs, f.MenuItemConversation, f.MenuItemBestFit}) {
        EXPECT_FALSE(item->GetEnabled()) << UTF8Encode(item->GetText());
        item->SetEnabled(true);
    }
    f.MenuItemTabs->Click();
    EXPECT_EQ(videos->GetStyle(), vsTabs);
    // The click sets the style; the check marks are expected after the style event, which the test
    // sends itself.
    EventDispatcher()->NotifyEvent(nullptr, cEventVideoStyleChanged);
    EXPECT_TRUE(f.MenuItemTabs->GetIsChecked());
    EXPECT_FALSE(f.MenuItemBestFit->GetIsChecked());
    f.MenuItemConversation->Click();
    EXPECT_EQ(videos->GetStyle(), vsConversation);
    f.MenuItemBestFit->Click();
    EXPECT_EQ(videos->GetStyle(), vsBestFit);
    // Conversation was clicked without an event in between, so this event takes the checks
    // straight from Tabs to Best Fit.
    EventDispatcher()->NotifyEvent(nullptr, cEventVideoStyleChanged);
    EXPECT_TRUE(f.MenuItemBestFit->GetIsChecked());
    EXPECT_FALSE(f.MenuItemTabs->GetIsChecked());
    // No videos yet: no one to choose in the sub-menus.
    EXPECT_EQ(f.MenuItemPictureInPicture->GetItemsCount(), 0);
    EXPECT_EQ(f.MenuItemComposition->GetItemsCount(), 0);
}

TEST_F(MainWindowLayout, TheSettingsHotKeysReachTheControllerAndAnEmptyTextClearsOne) {
    TXMLHXSettings* settings = ActiveHXSettings();
    ASSERT_NE(settings, nullptr);
    settings->GetAudioHotKey().SetValue(u"Ctrl+F9");
    settings->GetHotKeyStopSharing().SetValue(u"Shift+Ctrl+4");
    // Written in lower case, with ^ for Ctrl and the modifiers in another order, to show that the
    // parser accepts these forms too.
    settings->GetHotKeyFollowMyLayout().SetValue(u"alt+^f10");
    Form->ApplyHotKeys(*settings);
    THXCommands& commands = HXLogic().Commands();
    // Function keys count up from F1, so F9 is vkF1 + 8 and F10 is vkF1 + 9. A digit key has the
    // code of its character.
    EXPECT_EQ(commands.HotKey(hkAudio).Key, vkF1 + 8);
    EXPECT_EQ(commands.HotKey(hkAudio).Shift, cHotKeyCtrl);
    EXPECT_EQ(commands.HotKey(hkStopSharing).Key, '4');
    EXPECT_EQ(commands.HotKey(hkStopSharing).Shift, cHotKeyShift | cHotKeyCtrl);
    EXPECT_EQ(commands.HotKey(hkFollowMyLayout).Key, vkF1 + 9);
    EXPECT_EQ(commands.HotKey(hkFollowMyLayout).Shift, cHotKeyAlt | cHotKeyCtrl);
    // Both keys were set above, so a key of 0 after the second ApplyHotKeys shows that the old
    // value was removed and not merely left unset.
    settings->GetAudioHotKey().SetValue(u"");
    settings->GetHotKeyStopSharing().SetValue(u"Ctrl+NoSuchKey");
    Form->ApplyHotKeys(*settings);
    EXPECT_EQ(commands.HotKey(hkAudio).Key, 0);
    EXPECT_EQ(commands.HotKey(hkStopSharing).Key, 0) << "a text that does not parse is no key";

    // Follow My Layout disabled: its hot key changes nothing.
    Form->MenuItemFollowMyLayout->SetEnabled(false);
    Form->HotKeyPressed(false);
    EXPECT_FALSE(Form->MenuItemFollowMyLayout->GetIsChecked());
    Form->MenuItemFollowMyLayout->SetEnabled(true);
    Form->HotKeyPressed(false);
    EXPECT_TRUE(Form->MenuItemFollowMyLayout->GetIsChecked());
    EXPECT_TRUE(Form->IsFollowMyLayoutChecked());
}

TEST_F(MainWindowLayout, F11EntersFullScreenAndTheStripCollapsesFiveSecondsAfterTheMouseLeftItAndExpandsOnReturn) {
    TFormMain& f = *Form;
    double now = 100;
    SetAnimationClock([&] { return now; });
    // The key and character are fresh variables on every call, so a change KeyDown makes to them
    // cannot affect the next press.
    const auto key = [&](Word lKey) {
        Word k = lKey;
        Char c = 0;
        f.KeyDown(k, c, {});
    };
    const auto mouseAt = [&](TControl& lControl) {
        const TRectF r = lControl.GetAbsoluteRect();
        f.MouseMove({}, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    };
    const auto advance = [&](double lSeconds) {
        now += lSeconds;
        TAnimation::ProcessAnimations();
    };
    // The bottom margin measures how far the strip is drawn in: 0 when fully shown, 29 when
    // collapsed.
    const auto margin = [&] { return f.RectangleFullScreen->GetMargins().GetRect().Bottom; };

    key(122);
    EXPECT_TRUE(f.IsFullScreenBarVisible());
    EXPECT_TRUE(f.MenuItemFullScreen->GetIsChecked());
    EXPECT_TRUE(LayoutManager()->IsFullScreen());
    EXPECT_FALSE(f.PanelHeader->GetVisible());
    EXPECT_FALSE(f.PanelFooter->GetVisible());
    EXPECT_TRUE(f.RectangleFullScreen->ParentedVisible());
    EXPECT_TRUE(f.TimerFullScreenButton->GetEnabled()) << "the strip collapses 5 s after it appeared";
    EXPECT_EQ(f.TimerFullScreenButton->GetInterval(), 5000u);
    // The header and footer have just gone, so the controls are aligned again before mouseAt works
    // out their centres.
    f.Realign();

    // The mouse comes and goes: leaving starts the 5 s again.
    mouseAt(*f.RectangleFullScreen);
    EXPECT_FALSE(f.TimerFullScreenButton->GetEnabled());
    mouseAt(*f.LayoutShareContainer);
    ASSERT_TRUE(f.TimerFullScreenButton->GetEnabled());
    // The 5 s pass: the strip slides up in half a second to a thin edge and its buttons take no click.
    f.TimerFullScreenButton->OnTimer(f.TimerFullScreenButton.get());
    EXPECT_FALSE(f.TimerFullScreenButton->GetEnabled());
    EXPECT_FALSE(f.ButtonExitFullScreen->GetHitTest());
    // Half of the 0.5 s has passed. The wide range from 5 to 25 shows that the strip is on its way
    // without fixing the curve; a linear one would give 14.5.
    advance(0.25);
    EXPECT_GT(margin(), 5);
    EXPECT_LT(margin(), 25);
    // 0.25 and 0.3 make 0.55 s, past the end of the animation, so the margin must be exactly at
    // its final value.
    advance(0.3);
    EXPECT_FLOAT_EQ(margin(), 29);
    f.Realign();
    EXPECT_GT(f.RectangleFullScreen->GetHeight(), 0) << "a tab of the strip is left to point at";
    // Back over the tab (its part below the strip's top edge): at once fully there, without an animation.
    const TRectF tab = f.RectangleFullScreen->GetAbsoluteRect();
    f.MouseMove({}, tab.Left + tab.Width() / 2, tab.Bottom - 1);
    EXPECT_EQ(f.GetHovered(), f.RectangleFullScreen);
    // The clock has not been advanced since the mouse moved, so a margin of 0 can only come from a
    // direct jump.
    EXPECT_FLOAT_EQ(margin(), 0);
    EXPECT_TRUE(f.ButtonExitFullScreen->GetHitTest());
    // The countdown stays off while the mouse is on the strip; it is leaving the strip that starts
    // it.
    EXPECT_FALSE(f.TimerFullScreenButton->GetEnabled());

    key(122);
    EXPECT_FALSE(f.IsFullScreenBarVisible());
    EXPECT_FALSE(f.MenuItemFullScreen->GetIsChecked());
    EXPECT_TRUE(f.PanelHeader->GetVisible());
    EXPECT_TRUE(f.PanelFooter->GetVisible());
    SetAnimationClock(nullptr);
}

} // namespace
