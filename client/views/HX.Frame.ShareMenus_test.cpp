// The share window's tool bar and context menu, clicked as a user clicks them: zoom steps and their limits,
// the fits, the stored zoom read back, the check entries and the zoom chooser of the context menu.
#include "client/views/HX.Frame.ShareMenus.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/views/HX.Frame.PopupPageSetting.h"
#include "client/views/HX.Frame.PopupZoomSetting.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Each test gets a new frame, owned by the form, so no test deletes it. The form is 1800 wide to
// give the tool bar room in one row. Every zoom change the frame raises lands in Raised, with its
// sender at the same index in Senders.
struct ShareMenus : fmxtest::TFormTest {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    ShareMenus() {
        Form.SetBounds(0, 0, 1800, 200);
        Menus = new TFrameShareMenus(&Form);
        Menus->SetAlign(TAlignLayout::Top);
        Menus->SetParent(&Form);
        // Attached after construction, so nothing raised while the frame builds itself is
        // recorded.
        Menus->OnChangeZoom = [this](TObject* Sender, int32_t lZoom) {
            Raised.push_back(lZoom);
            Senders.push_back(Sender);
        };
        Paint();
    }
    // Paints first so that the rectangle belongs to the current layout, then clicks its middle:
    // left 100 and width 24 give x 112. A failed assertion leaves only this helper, so the calling
    // test runs on without the click.
    void ClickOn(TControl& lControl) {
        Paint();
        const TRectF r = lControl.GetAbsoluteRect();
        ASSERT_GT(r.Width(), 0) << fmxtest::Name(&lControl) << " is not shown";
        Click(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    }
    TFrameShareMenus* Menus = nullptr;
    std::vector<int32_t> Raised;
    std::vector<TObject*> Senders;
};

// The path is 100 to 50, back to actual size, then on to 125. Actual size is raised as its code
// -3, not as 100.
TEST_F(ShareMenus, FromActualSizeTheButtonsStepToFiftyAndOneHundredTwentyFivePercent) {
    ASSERT_EQ(Menus->GetZoomPercent(), szr100);
    ClickOn(*Menus->ButtonZoomSmall);
    ClickOn(*Menus->ButtonZoomBig);
    ClickOn(*Menus->ButtonZoomBig);
    EXPECT_EQ(Raised, (std::vector<int32_t>{50, -3, 125}));
    EXPECT_EQ(Menus->ComboBoxZoom->GetSelected()->GetText(), u"125%");
    EXPECT_FALSE(Menus->GetIsFitOriginal());
}

TEST_F(ShareMenus, AtTheLimitsAndInTheFitsTheStepsAreDisabled) {
    // 25 is the lowest percentage and 300 the highest, so each end disables one step and leaves
    // the other enabled.
    Menus->SetDefaultZoomValue(25);
    EXPECT_FALSE(Menus->ButtonZoomSmall->GetEnabled());
    EXPECT_FALSE(Menus->MenuItemZoomSmall->GetEnabled()) << "the paired entry follows its button";
    EXPECT_TRUE(Menus->ButtonZoomBig->GetEnabled());
    Menus->SetDefaultZoomValue(300);
    EXPECT_TRUE(Menus->ButtonZoomSmall->GetEnabled());
    EXPECT_FALSE(Menus->ButtonZoomBig->GetEnabled());
    // SetDefaultZoomValue raises its rate too; without clearing, 25 and 300 would still be in the
    // list.
    Raised.clear();
    ClickOn(*Menus->ButtonZoomBig);
    EXPECT_TRUE(Raised.empty()) << "a disabled step does nothing";
    // With a fit current both steps are off, whatever percentage came before it.
    for (TvxImageCheckbox* fit : {Menus->ImageCheckboxFitSize, Menus->ImageCheckboxFitWidth}) {
        ClickOn(*fit);
        EXPECT_TRUE(fit->GetIsChecked());
        EXPECT_FALSE(Menus->ButtonZoomSmall->GetEnabled());
        EXPECT_FALSE(Menus->ButtonZoomBig->GetEnabled());
    }
    // Exactly two entries: -1 for the size fit and -2 for the width fit, with nothing added by the
    // click on the disabled button.
    EXPECT_EQ(Raised, (std::vector<int32_t>{-1, -2}));
    // A ticked fit is not unticked by its own click; another choice unticks it.
    ClickOn(*Menus->ImageCheckboxFitWidth);
    EXPECT_TRUE(Menus->GetIsFitWidth());
    EXPECT_FALSE(Menus->GetIsFitSize());
    EXPECT_TRUE(Menus->MenuItemFitWidth->GetIsChecked());
}

TEST_F(ShareMenus, AStoredZoomWithoutARateIsActualSizeRaisedWithoutSender) {
    // Neither value is raised as a percentage: both end as actual size, code -3.
    for (const int32_t stored : {100, 175}) {
        // Starting each round at 200 makes the move to actual size a real change, and keeps the
        // second round from passing on the result of the first.
        Menus->SetDefaultZoomValue(200);
        Raised.clear();
        Senders.clear();
        Menus->SetDefaultZoomValue(stored);
        EXPECT_EQ(Raised, std::vector<int32_t>{-3}) << stored;
        // Handlers of OnChangeZoom must accept a null sender, since a stored value arrives that
        // way.
        EXPECT_EQ(Senders, std::vector<TObject*>{nullptr}) << stored;
        EXPECT_EQ(Menus->ComboBoxZoom->GetSelected()->GetText(), u"Actual Size") << stored;
        EXPECT_TRUE(Menus->GetIsFitOriginal()) << stored;
    }
}

TEST_F(ShareMenus, ChoosingStayOnTopTwiceLeavesBoxAndEntryUnchecked) {
    for (const bool expected : {true, false}) {
        // The first click must check both the box and its entry, the second must uncheck both.
        // Comparing the two after each click catches an entry that drifts from its box.
        Menus->MenuItemStayOnTop->Click();
        EXPECT_EQ(Menus->GetIsStayOnTop(), expected);
        EXPECT_EQ(Menus->MenuItemStayOnTop->GetIsChecked(), expected);
    }
    Menus->MenuItemScroll->Click();
    EXPECT_TRUE(Menus->GetIsScroll());
    EXPECT_TRUE(Menus->MenuItemScroll->GetIsChecked());
}

TEST_F(ShareMenus, OnlyTheQualityGroupGoesForAShareViewer) {
    Menus->HideUnnecessaryMenus(false);
    // The groups are read only after this call, which brings their visibility in line with their
    // controls.
    Menus->UpdateControls();
    EXPECT_FALSE(Menus->LayoutQuality->GetVisible());
    for (TControl* group :
         {static_cast<TControl*>(Menus->LayoutPage), static_cast<TControl*>(Menus->LayoutZoom),
          static_cast<TControl*>(Menus->LayoutFit), static_cast<TControl*>(Menus->LayoutRotation),
          static_cast<TControl*>(Menus->LayoutScroll), static_cast<TControl*>(Menus->LayoutStayOnTop),
          static_cast<TControl*>(Menus->LayoutRemoteControl), static_cast<TControl*>(Menus->LayoutOutput)})
        EXPECT_TRUE(group->GetVisible()) << fmxtest::Name(group);
    EXPECT_TRUE(Menus->ImageCheckboxAnnotation->GetVisible());
}

TEST_F(ShareMenus, TheZoomChooserRaisesTheUsersChoiceNotItsOwnStart) {
    TFramePopupZoomSetting& chooser = *Menus->GetFrameZoom();
    Menus->SetDefaultZoomValue(150);
    Raised.clear();
    // Opening the menu shows the current entry in the chooser and raises nothing, whether it changed or not.
    Menus->InitializePopupMenu();
    // The second opening finds the chooser already at the current entry, which covers the
    // unchanged case.
    Menus->InitializePopupMenu();
    EXPECT_EQ(chooser.ComboBoxZoom->GetItemIndex(), Menus->ComboBoxZoom->GetItemIndex());
    EXPECT_TRUE(Raised.empty());
    // The user's next choice there goes to the tool bar's box, which raises it.
    chooser.ComboBoxZoom->SetItemIndex(ShareZoomEntryIndex(szrFitWidth));
    // A single -2 shows that the choice, passed from the chooser to the tool bar's box, is raised
    // once and not by both.
    EXPECT_EQ(Raised, std::vector<int32_t>{-2});
    EXPECT_TRUE(Menus->GetIsFitWidth());
}

TEST_F(ShareMenus, APageChosenInTheChooserIsKeptAndTheWindowsOwnChangesAreNot) {
    TFramePopupPageSetting& pages = *Menus->GetFramePage();
    for (const char16_t* page : {u"1", u"2", u"3"})
        pages.ComboBoxPage->AddItem(page);
    // RefreshPage takes a page number counted from 1, so page 2 selects item index 1.
    pages.RefreshPage(2);
    EXPECT_EQ(pages.ComboBoxPage->GetItemIndex(), 1);
    EXPECT_EQ(pages.GetSelectedIndex(), -1) << "the window's own change";
    pages.ComboBoxPage->SetItemIndex(2);
    EXPECT_EQ(pages.GetSelectedIndex(), 2);
    // The result is the item index counted from 0: choosing the entry "3" gives 2.
    EXPECT_EQ(Menus->GetPopupPageNum(), 2);
}

} // namespace
