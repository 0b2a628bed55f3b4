// Controls grow to their (translated) texts from their designed bounds, push their neighbours away
// keeping the designed gaps, and never shrink below the design.
#include "controls/FMX.vxResizeManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "controls/FMX.vxTabControlSlider.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

struct VxResizeManager : fmxtest::TFormTest {
    TvxResizeManager* Manager = nullptr;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 600, 400);
        Manager = new TvxResizeManager(&Form);
    }
    template <class T> T* Add(TFmxObject* AParent, const TRectF& ABounds, const String& AText = u"") {
        auto* c = new T(&Form);
        c->SetBoundsRect(ABounds);
        if constexpr (std::is_base_of_v<TTextControl, T>) c->SetText(AText);
        c->SetParent(AParent);
        return c;
    }
    // The first paint lays the styles out; then the form records its design.
    void Record() {
        Paint();
        Manager->SetFMXObjInitialMemory(&Form);
    }
    // The width the control's text needs in the style's font.
    static float TextWidth(TTextControl& AControl) {
        TTextLayout l;
        l.Text = AControl.GetText();
        l.Font = AControl.GetTextObject()->GetFont();
        return std::ceil(l.TextRect().Right);
    }
    // The style's text side margins.
    static float TextMargins(TTextControl& AControl) {
        TText* t = AControl.GetTextObject();
        return t->GetMargins().GetLeft() + t->GetMargins().GetRight();
    }
};

constexpr const char16_t* cLong = u"A translation that is a good deal longer than the designed caption";

TEST_F(VxResizeManager, ALabelGrowsToItsTextAndFallsBackToItsDesignButNeverBelow) {
    auto* label = Add<TLabel>(&Form, {20, 20, 120, 40}, u"Short");
    Record();
    struct {
        const char16_t* Text;
        bool Grows;
    } const steps[] = {{u"Short", false}, {cLong, true}, {u"Tiny", false}, {cLong, true}, {u"", false}};
    for (const auto& s : steps) {
        label->SetText(s.Text);
        Manager->Execute(&Form);
        Paint();
        const float expected = s.Grows ? TextWidth(*label) + TextMargins(*label) : 100;
        EXPECT_FLOAT_EQ(label->GetWidth(), expected) << UTF8Encode(s.Text);
        EXPECT_FLOAT_EQ(label->GetPosition().GetX(), 20);
        EXPECT_FLOAT_EQ(label->GetHeight(), 20);
        // The text fits its object once the style is laid out again.
        EXPECT_GE(label->GetTextObject()->GetWidth() + 0.5f, label->GetTextObject()->TextSize().Width);
    }
}

TEST_F(VxResizeManager, AGrownControlPushesItsNeighboursAndKeepsTheGaps) {
    struct {
        const char* Name;
        TRectF Right; // the right-hand button's design; the left one is at (10, 10) 60 × 24
        float Expected(float ALeftRight) const { return Gap < 0 ? ALeftRight + (Right.Left - 10) : ALeftRight + Gap; }
        float Gap;
    } const cases[] = {
        {"gap of 8", {78, 10, 138, 34}, 8},
        {"overlapping", {60, 10, 120, 34}, -10},
    };
    for (const auto& c : cases) {
        auto* panel = Add<TPanel>(&Form, {0, 0, 600, 100});
        auto* left = Add<TButton>(panel, {10, 10, 70, 34}, u"OK");
        auto* right = Add<TButton>(panel, c.Right, u"Cancel");
        auto* below = Add<TButton>(panel, {10, 60, 70, 84}, u"Help");
        Record();
        left->SetText(cLong);
        Manager->Execute(&Form);
        EXPECT_FLOAT_EQ(left->GetWidth(), TextWidth(*left) + TextMargins(*left)) << c.Name;
        EXPECT_FLOAT_EQ(right->GetPosition().GetX(), c.Expected(10 + left->GetWidth())) << c.Name;
        EXPECT_FLOAT_EQ(right->GetWidth(), 60) << c.Name;
        // The panel grows by as far as the pushed button now reaches beyond the design.
        EXPECT_FLOAT_EQ(panel->GetWidth(), 600 + right->GetPosition().GetX() + 60 - c.Right.Right) << c.Name;
        // The one below is not in the way.
        EXPECT_FLOAT_EQ(below->GetPosition().GetX(), 10) << c.Name;
        EXPECT_FLOAT_EQ(below->GetPosition().GetY(), 60) << c.Name;
        // Back to the design with the designed text.
        left->SetText(u"OK");
        Manager->Execute(&Form);
        EXPECT_FLOAT_EQ(right->GetPosition().GetX(), c.Right.Left) << c.Name;
        EXPECT_FLOAT_EQ(panel->GetWidth(), 600) << c.Name;
        delete panel;
    }
}

TEST_F(VxResizeManager, AlignedControlsGrowWithinTheFormsUpdateAndHiddenOnesTakeNoRoom) {
    // A header row: a hidden icon on the far left, a button on the right, the caption in between.
    auto* row = Add<TLayout>(&Form, {10, 10, 210, 40});
    auto* icon = Add<TLayout>(row, {0, 0, 30, 30});
    icon->SetAlign(TAlignLayout::MostLeft);
    icon->SetVisible(false);
    auto* button = Add<TLayout>(row, {0, 0, 30, 30});
    button->SetAlign(TAlignLayout::Right);
    auto* caption = Add<TLabel>(row, {0, 0, 10, 10}, u"Short");
    caption->SetAlign(TAlignLayout::Client);
    Record();
    ASSERT_FLOAT_EQ(caption->GetWidth(), 170);
    caption->SetText(cLong);
    Manager->Execute(&Form);
    const float grow = TextWidth(*caption) + TextMargins(*caption) - 170;
    ASSERT_GT(grow, 0);
    EXPECT_FLOAT_EQ(row->GetWidth(), 200 + grow);
    EXPECT_FLOAT_EQ(caption->GetWidth(), 170 + grow);
    EXPECT_FLOAT_EQ(button->GetPosition().GetX(), 170 + grow);
    EXPECT_FLOAT_EQ(row->GetHeight(), 30) << "the hidden icon was pushed below the caption";
    EXPECT_FLOAT_EQ(icon->GetPosition().GetY(), 0);
    caption->SetText(u"Short");
    Manager->Execute(&Form);
    EXPECT_FLOAT_EQ(row->GetWidth(), 200);
    EXPECT_FLOAT_EQ(button->GetPosition().GetX(), 170);
}

TEST_F(VxResizeManager, SideBySideOnlyDifferentXMovesButDownwardsEqualYMovesToo) {
    // Two labels in one place: the horizontal pass leaves them (same x), the vertical one stacks them.
    auto* first = Add<TLabel>(&Form, {10, 10, 70, 30}, cLong);
    auto* second = Add<TLabel>(&Form, {10, 10, 70, 30}, u"B");
    Record();
    Manager->Execute(&Form);
    EXPECT_FLOAT_EQ(second->GetPosition().GetX(), 10);
    EXPECT_FLOAT_EQ(second->GetPosition().GetY(), first->GetPosition().GetY() + first->GetHeight());
}

TEST_F(VxResizeManager, AContainerGrowsWithItsChildrenButTabsAndScrollBoxesDoNot) {
    auto* panel = Add<TPanel>(&Form, {0, 0, 100, 100});
    auto* label = Add<TLabel>(panel, {0, 0, 100, 20}, u"x");
    auto* other = Add<TLabel>(panel, {0, 40, 10, 60}, u"");
    auto* box = Add<TScrollBox>(&Form, {0, 120, 100, 220});
    auto* boxed = Add<TLabel>(box, {0, 0, 100, 20}, u"x");
    auto* tabs = Add<TvxTabControl>(&Form, {120, 120, 220, 220});
    auto* tab = new TvxTabItem(tabs);
    tab->SetParent(tabs);
    auto* tabbed = Add<TLabel>(tab, {0, 0, 100, 20}, u"x");
    Record();
    // Texts 30 wider than the design.
    label->SetText(cLong);
    const float needed = TextWidth(*label) + TextMargins(*label);
    label->SetText(u"x");
    for (TLabel* l : {label, boxed, tabbed})
        l->SetText(cLong);
    std::vector<std::pair<std::string, TSizeF>> asked;
    Manager->OnSuggestedSize = [&](TObject*, TFmxObject* c, float& w, float& h) {
        asked.push_back({fmxtest::Name(c), {w, h}});
    };
    panel->SetName(u"panel");
    Manager->Execute(&Form);
    EXPECT_FLOAT_EQ(label->GetWidth(), needed);
    EXPECT_FLOAT_EQ(panel->GetWidth(), needed);
    EXPECT_FLOAT_EQ(panel->GetHeight(), 100);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "panel");
    EXPECT_FLOAT_EQ(asked[0].second.Width, needed);
    EXPECT_FLOAT_EQ(other->GetPosition().GetY(), 40);
    // The scroll box's content was made at run time: skipped until marked.
    EXPECT_FLOAT_EQ(boxed->GetWidth(), 100);
    EXPECT_FLOAT_EQ(tabbed->GetWidth(), needed);
    EXPECT_FLOAT_EQ(tabs->GetWidth(), 100);

    // A handler may change the size.
    Manager->OnSuggestedSize = [&](TObject*, TFmxObject*, float& w, float& h) { w = 333; };
    Manager->Execute(&Form);
    EXPECT_FLOAT_EQ(panel->GetWidth(), 333);

    Manager->OnSuggestedSize = nullptr;
    Manager->ForceToMarkAsResizeTarget(box);
    Manager->Execute(&Form);
    EXPECT_FLOAT_EQ(boxed->GetWidth(), needed);
    EXPECT_FLOAT_EQ(box->GetWidth(), 100);
}

TEST_F(VxResizeManager, AComboBoxTakesItsWidestItemAndAnEmptyOneKeepsItsSize) {
    auto* combo = Add<TComboBox>(&Form, {10, 10, 110, 34});
    auto* empty = Add<TComboBox>(&Form, {10, 50, 110, 74});
    for (const char16_t* t : {u"one", cLong, u"three"})
        combo->AddItem(t);
    Record();
    Manager->Execute(&Form);
    EXPECT_FLOAT_EQ(empty->GetWidth(), 100);
    TText probe;
    probe.SetText(cLong);
    probe.SetFont(combo->GetListItem(1)->GetTextObject()->GetFont());
    // At least the text plus the face's content margins (8 + 4) and the item text's own margins.
    EXPECT_GE(combo->GetWidth(), std::ceil(probe.TextSize().Width) + 12);
    EXPECT_LT(combo->GetWidth(), std::ceil(probe.TextSize().Width) + 80);
    EXPECT_FLOAT_EQ(combo->GetHeight(), 24);
}

TEST_F(VxResizeManager, MenusNilAndUnrecordedControlsAreLeftAlone) {
    auto* menu = new TPopupMenu(&Form);
    menu->SetParent(&Form);
    Manager->Execute(nullptr);
    Manager->SetFMXObjInitialMemory(nullptr);
    Manager->SetFMXObjInitialMemory(menu);
    Manager->Execute(menu);
    EXPECT_FALSE(Manager->HasRecord(menu));
    // A control made after the recording keeps whatever it is given.
    Record();
    auto* late = Add<TLabel>(&Form, {0, 0, 10, 20}, cLong);
    Manager->Execute(&Form);
    EXPECT_FLOAT_EQ(late->GetWidth(), 10);
    // A freed control takes its record along.
    delete late;
    auto* again = Add<TLabel>(&Form, {0, 0, 10, 20}, u"x");
    Manager->Execute(again);
    EXPECT_FLOAT_EQ(again->GetWidth(), 10);
}

} // namespace
