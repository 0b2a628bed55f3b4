// The tab control on an offscreen form with the default style.
#include "platform/fmx/FMX.TabControl.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

struct FmxTabControl : ::testing::Test {
    TForm Form;
    TTabControl* Tabs = nullptr;
    int Changes = 0;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 400, 300);
        Tabs = new TTabControl(&Form);
        Tabs->SetBounds(0, 0, 400, 300);
        Tabs->SetParent(&Form);
        Tabs->OnChange = [this](TObject*) { ++Changes; };
    }
    void Paint() { Form.MakeScreenshot(1); }
    void Click(float X, float Y) {
        Form.MouseMove({}, X, Y);
        Form.MouseDown(mbLeft, {ssLeft}, X, Y);
        Form.MouseUp(mbLeft, {}, X, Y);
    }
};

TEST_F(FmxTabControl, ClickingATabSwitchesThePageOnce) {
    TTabItem* first = Tabs->AddTab(u"First");
    TTabItem* second = Tabs->AddTab(u"A longer second");
    auto* onFirst = new fmxtest::TBox(first, u"onFirst", {10, 10, 110, 60}, TAlphaColors::Red);
    auto* onSecond = new fmxtest::TBox(second, u"onSecond", {10, 10, 110, 60}, TAlphaColors::Blue);
    Paint();
    EXPECT_EQ(Tabs->GetActiveTab(), first);
    EXPECT_EQ(Changes, 1); // the first tab became active
    // Controls placed on a tab live on its page, below the strip.
    EXPECT_EQ(onFirst->GetParent(), first->GetContent());
    const float strip = Tabs->GetTabHeight();
    EXPECT_FLOAT_EQ(onSecond->GetAbsoluteRect().Top, strip + 10);
    // Tabs are as wide as their texts, side by side.
    EXPECT_GT(second->GetWidth(), first->GetWidth());
    EXPECT_FLOAT_EQ(second->GetPosition().GetX(), first->GetWidth());
    EXPECT_EQ(Form.ObjectAtPoint(Form.ClientToScreen({50, strip + 20})), onFirst);

    Click(second->GetPosition().GetX() + 5, 5);
    EXPECT_EQ(Tabs->GetTabIndex(), 1);
    EXPECT_TRUE(second->GetIsSelected());
    EXPECT_FALSE(first->GetIsSelected());
    EXPECT_EQ(Changes, 2);
    Click(second->GetPosition().GetX() + 5, 5);
    EXPECT_EQ(Changes, 2);
    EXPECT_EQ(Form.ObjectAtPoint(Form.ClientToScreen({50, strip + 20})), onSecond);
    Paint();
    Form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("tabcontrol.png")));

    // The strip at the bottom puts the pages above it; without a strip tabs are parked out of sight.
    Tabs->SetTabPosition(TTabPosition::Bottom);
    EXPECT_FLOAT_EQ(second->GetPosition().GetY(), 300 - strip);
    EXPECT_FLOAT_EQ(onSecond->GetAbsoluteRect().Top, 10);
    Tabs->SetTabPosition(TTabPosition::None);
    EXPECT_FLOAT_EQ(second->GetPosition().GetY(), TTabControl::cParkedTabY);
    EXPECT_FLOAT_EQ(onSecond->GetAbsoluteRect().Top, 10);
    EXPECT_EQ(Form.ObjectAtPoint(Form.ClientToScreen({50, 20})), onSecond);
    Paint();
}

TEST_F(FmxTabControl, DeletingTheActiveTabActivatesItsNeighbour) {
    for (const char16_t* t : {u"a", u"b", u"c"})
        Tabs->AddTab(t);
    // Ctrl+Tab walks the tabs (keys from the pages bubble up to the control), Ctrl+Shift+Tab back.
    Tabs->SetFocus();
    auto ctrlTab = [&](TShiftState AShift) {
        Word k = vkTab;
        Char c = 0;
        Form.KeyDown(k, c, AShift);
    };
    ctrlTab({ssCtrl});
    EXPECT_EQ(Tabs->GetTabIndex(), 1);
    ctrlTab({ssCtrl, ssShift});
    ctrlTab({ssCtrl, ssShift});
    EXPECT_EQ(Tabs->GetTabIndex(), 2);
    Tabs->SetTabIndex(1);
    Paint();
    Changes = 0;
    double now = 10;
    SetAnimationClock([&] { return now; });
    Tabs->Delete(1); // a middle tab: the next one
    EXPECT_EQ(Tabs->GetActiveTab()->GetText(), u"c");
    EXPECT_TRUE(Tabs->GetActiveTab()->GetContent()->GetVisible());
    // Its style shows it selected.
    now += 1;
    TAnimation::ProcessAnimations();
    auto* selection = dynamic_cast<TControl*>(Tabs->GetActiveTab()->FindStyleResource(u"selection"));
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->GetOpacity(), 1);
    SetAnimationClock(nullptr);
    Tabs->Delete(1); // the last tab: the one before
    EXPECT_EQ(Tabs->GetActiveTab()->GetText(), u"a");
    EXPECT_EQ(Changes, 2);
    Tabs->Delete(0);
    EXPECT_EQ(Tabs->GetActiveTab(), nullptr);
    EXPECT_EQ(Tabs->GetTabIndex(), -1);
    Tabs->SetTabIndex(5); // out of range: nothing
    EXPECT_EQ(Changes, 3);
    Paint();
}

} // namespace
