// Tab strips of the program: the scrolling strip, closable tabs and the flow layout of its buttons.
#include "controls/FMX.vxTabControlSlider.h"

#include <gtest/gtest.h>

#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

struct VxTabs : fmxtest::TFormTest {
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 600, 300);
    }
    template <class T> T* Make() {
        auto* control = new T(&Form);
        control->SetBounds(0, 0, 400, 200);
        control->SetParent(&Form);
        return control;
    }
    // A closable tab of exactly that width: no caption, no close button, the rest in its text margins.
    static TvxClosableTabItem* AddTab(TTabControl& AControl, float AWidth) {
        auto* tab = new TvxClosableTabItem(&AControl);
        tab->SetCloseButtonVisible(false);
        tab->SetParent(&AControl);
        tab->ApplyStyleLookup();
        tab->GetTextObject()->GetMargins().SetRect({AWidth / 2, 0, AWidth / 2, 0});
        tab->UpdateCloseButtonVisible();
        return tab;
    }
    static std::vector<float> Xs(TTabControl& AControl) {
        std::vector<float> r;
        for (int i = 0; i < AControl.GetTabCount(); ++i)
            r.push_back(AControl.GetTab(i)->GetPosition().GetY() == TTabControl::cParkedTabY
                            ? -1
                            : AControl.GetTab(i)->GetPosition().GetX());
        return r;
    }
};

TEST_F(VxTabs, TheSliderShowsWhatFitsNarrowsTheLastTabAndScrollsOneTabAtATime) {
    auto* slider = Make<TvxTabControlSlider>();
    // A button area of 50: "<" 20 + 5, ">" 20 + 5.
    slider->GetPrevButton()->GetMargins().SetRect({0, 0, 5, 0});
    slider->GetNextButton()->GetMargins().SetRect({0, 0, 5, 0});
    std::vector<TvxClosableTabItem*> tabs;
    for (int i = 0; i < 5; ++i)
        tabs.push_back(AddTab(*slider, 100));
    slider->Realign();
    slider->Realign(); // the buttons showed up in the first pass
    ASSERT_FLOAT_EQ(slider->GetCustomControlBase()->GetWidth(), 50);
    EXPECT_EQ(Xs(*slider), (std::vector<float>{0, 100, 200, 300, -1}));
    EXPECT_FLOAT_EQ(tabs[3]->GetWidth(), 50); // 400 − 50 − 300
    EXPECT_FALSE(tabs[3]->GetAutoSize2());
    EXPECT_EQ(slider->GetShowTabNumber(), 4);
    EXPECT_TRUE(slider->GetPrevButton()->GetVisible());
    EXPECT_TRUE(slider->GetNextButton()->GetVisible());
    EXPECT_TRUE(slider->GetNextButton()->GetEnabled());
    EXPECT_FALSE(slider->GetPrevButton()->GetEnabled());
    EXPECT_FALSE(slider->GetSeparator()->GetVisible());

    // The ">" button, clicked where it is on the form.
    Form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("vx-tabslider.png")));
    const TPointF next = slider->GetNextButton()->LocalToAbsolute({10, 10});
    Click(next.X, next.Y);
    EXPECT_EQ(slider->GetHideLeftTabNumber(), 1);
    EXPECT_EQ(Xs(*slider), (std::vector<float>{-1, 0, 100, 200, 300}));
    EXPECT_FLOAT_EQ(tabs[3]->GetWidth(), 100);
    EXPECT_FLOAT_EQ(tabs[4]->GetWidth(), 50);
    EXPECT_FALSE(slider->GetNextButton()->GetEnabled());
    EXPECT_TRUE(slider->GetPrevButton()->GetEnabled());

    // Scrolling on is limited by the tab count only; back never goes below none.
    slider->ShowNext();
    EXPECT_EQ(slider->GetHideLeftTabNumber(), 2);
    EXPECT_EQ(Xs(*slider), (std::vector<float>{-1, -1, 0, 100, 200}));
    for (int i = 0; i < 3; ++i)
        slider->ShowPrevious();
    EXPECT_EQ(slider->GetHideLeftTabNumber(), 0);
    EXPECT_EQ(Xs(*slider), (std::vector<float>{0, 100, 200, 300, -1}));

    // Closing a tab while some are scrolled out brings one of them back.
    slider->ShowNext();
    slider->DeleteTabItem(4);
    EXPECT_EQ(slider->GetHideLeftTabNumber(), 0);
    EXPECT_EQ(Xs(*slider), (std::vector<float>{0, 100, 200, 300}));
    AddTab(*slider, 100);

    // A custom control in the button area brings the separator.
    auto* extra = new TControl(&Form);
    extra->SetSize(10, 18);
    slider->AddCustomControl(extra);
    EXPECT_TRUE(slider->GetSeparator()->GetVisible());
    EXPECT_FLOAT_EQ(slider->GetSeparator()->GetHeight(), 18);

    // Without a strip every tab is parked.
    slider->SetTabPosition(TTabPosition::None);
    EXPECT_EQ(Xs(*slider), (std::vector<float>(5, -1)));
    EXPECT_EQ(slider->GetShowTabNumber(), 0);
}

TEST_F(VxTabs, ClosingATabIsDeferredAndMovesTheSelection) {
    auto* control = Make<TvxClosableTabControl>();
    std::vector<TvxClosableTabItem*> tabs;
    for (const char16_t* text : {u"one", u"two", u"three", u"four"}) {
        auto* tab = new TvxClosableTabItem(control);
        tab->SetText(text);
        tab->SetName(text);
        tab->SetParent(control);
        tabs.push_back(tab);
    }
    Paint();
    // Only the selected tab shows its close button, and is that much wider.
    control->SetTabIndex(1);
    ASSERT_GT(tabs[1]->GetCloseButtonWidth(), 0);
    auto* button = dynamic_cast<TControl*>(tabs[1]->FindStyleResource(u"vxclosabletabitembutton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->GetVisible());
    EXPECT_FALSE(dynamic_cast<TControl*>(tabs[0]->FindStyleResource(u"vxclosabletabitembutton"))->GetVisible());
    TText* caption = tabs[0]->GetTextObject();
    EXPECT_FLOAT_EQ(tabs[0]->GetWidth(), std::ceil(caption->TextSize().Width) + caption->GetMargins().GetLeft() +
                                             caption->GetMargins().GetRight());
    // Side by side at their sizes.
    for (int i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ(tabs[size_t(i)]->GetPosition().GetX(),
                        tabs[size_t(i - 1)]->GetPosition().GetX() + tabs[size_t(i - 1)]->GetWidth());
    TText* selectedCaption = tabs[1]->GetTextObject();
    EXPECT_FLOAT_EQ(tabs[1]->GetWidth(), std::ceil(selectedCaption->TextSize().Width) +
                                             selectedCaption->GetMargins().GetLeft() +
                                             selectedCaption->GetMargins().GetRight() + tabs[1]->GetCloseButtonWidth());

    Form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("vx-closabletabs.png")));
    // A handler may keep the tab.
    int asked = 0;
    tabs[1]->OnCloseTabItem = [&](TObject*) { return ++asked > 1; };
    Paint();
    const TPointF at = button->LocalToAbsolute({8, 8});
    Click(at.X, at.Y);
    ASSERT_EQ(asked, 1);
    EXPECT_FALSE(RunUntil([&] { return control->GetTabCount() < 4; }, 100));

    // The click only asks: the tab (and the button clicked) survive until the event is over.
    Click(at.X, at.Y);
    ASSERT_EQ(asked, 2);
    EXPECT_EQ(control->GetTabCount(), 4);
    ASSERT_TRUE(RunUntil([&] { return control->GetTabCount() == 3; }, 5000));
    // A selected middle tab hands over to the one after it.
    EXPECT_EQ(fmxtest::Name(control->GetActiveTab()), "three");
    EXPECT_TRUE(dynamic_cast<TvxClosableTabItem*>(control->GetActiveTab())->GetCloseButtonWidth() > 0);

    // The selected last tab hands over to the one before it.
    control->SetTabIndex(2);
    control->DeleteTabItem(2);
    EXPECT_EQ(fmxtest::Name(control->GetActiveTab()), "three");
    control->DeleteTabItem(7); // no such tab
    EXPECT_EQ(control->GetTabCount(), 2);

    // Two requests at once delete the two tabs asked for, though the first moves the second.
    auto* extra = new TvxClosableTabItem(control);
    extra->SetName(u"five");
    extra->SetParent(control);
    control->RequestedDeleteTabItem(0);
    control->RequestedDeleteTabItem(1);
    ASSERT_TRUE(RunUntil([&] { return control->GetTabCount() == 1; }, 5000));
    EXPECT_EQ(fmxtest::Name(control->GetTab(0)), "five");

    // A request for a control that is gone is dropped with it.
    control->RequestedDeleteTabItem(0);
    delete control;
    EXPECT_FALSE(RunUntil([] { return false; }, 50));
}

TEST_F(VxTabs, TheFlowLayoutTakesTheSizeOfItsRows) {
    auto* layout = new TvxFlowLayout(&Form);
    layout->SetParent(&Form);
    for (int i = 0; i < 2; ++i) {
        auto* b = new fmxtest::TBox(layout, u"b", {0, 0, 30, 30});
        (void)b;
    }
    layout->Realign();
    EXPECT_FLOAT_EQ(layout->GetWidth(), 60);
    EXPECT_FLOAT_EQ(layout->GetHeight(), 30);

    layout->SetFixedWidth(true);
    layout->SetWidth(40);
    layout->Realign();
    EXPECT_FLOAT_EQ(layout->GetWidth(), 40);
    EXPECT_FLOAT_EQ(layout->GetHeight(), 60);
    EXPECT_FLOAT_EQ(dynamic_cast<TControl*>(layout->GetChild(1))->GetPosition().GetY(), 30);

    // A break starts a row without a fixed width too; margins count.
    layout->SetFixedWidth(false);
    auto* brk = new TFlowLayoutBreak(layout);
    brk->SetSize(0, 0);
    brk->SetParent(layout);
    auto* third = new fmxtest::TBox(layout, u"c", {0, 0, 20, 10});
    third->GetMargins().SetRect({2, 3, 2, 3});
    layout->Realign();
    EXPECT_FLOAT_EQ(layout->GetWidth(), 60);
    EXPECT_FLOAT_EQ(layout->GetHeight(), 46);
}

TEST_F(VxTabs, TheTabOffsetMovesTheStripAndTheContentSizeIsThePages) {
    auto* control = Make<TvxTabControl>();
    auto* first = new TvxTabItem(control);
    first->SetText(u"first");
    first->SetParent(control);
    auto* second = new TvxTabItem(control);
    second->SetText(u"second");
    second->SetParent(control);
    Paint();
    const float x = second->GetPosition().GetX();
    control->SetTabOffset(12);
    EXPECT_FLOAT_EQ(first->GetPosition().GetX(), 12);
    EXPECT_FLOAT_EQ(second->GetPosition().GetX(), x + 12);
    EXPECT_FLOAT_EQ(first->GetContentWidth(), 400);
    EXPECT_FLOAT_EQ(first->GetContentHeight(), 200 - control->GetTabHeight());
    int loaded = 0;
    control->OnLoaded = [&](TObject*) { ++loaded; };
    control->Loaded();
    EXPECT_EQ(loaded, 1);
}

} // namespace
