/*
 * Lays out a tab strip so that it can be scrolled. The constructor puts two buttons and a
 * separator line into an area at the right end of the strip. A click changes FHideLeftTabNumber,
 * the count of visible tabs skipped at the left, and RealignTabs then parks or places the tabs and
 * refreshes the buttons. Changing the selection or adding a control ends in the same pass.
 */
#include "controls/FMX.vxTabControlSlider.h"

#include "controls/FMX.vxMultiImageButton.h"

namespace {

// Room kept free between the last tab and the buttons before a tab counts as the last that fits.
constexpr float cSliderReserve = 40;

} // namespace

TvxTabControlSlider::TvxTabControlSlider(TComponent* AOwner) : TvxClosableTabControl(AOwner) {
    FContent = GetStrip();
    // Without a strip the button area and its controls stay null, so the other methods test for
    // them.
    if (!FContent) return;
    FLayout = new TvxFlowLayout(this);
    FLayout->SetAlign(TAlignLayout::Right);
    FLayout->SetParent(FContent);

    FPrevButton = new TvxImageButton(this);
    FPrevButton->SetText(u"<");
    FPrevButton->SetWidth(20);
    FPrevButton->GetMargins().SetRect({4, 0, 8, 0});
    FPrevButton->SetStyleLookup(u"vxtabcontrolsliderbuttonstyle");
    FPrevButton->OnClick = MakeMethod(this, &TvxTabControlSlider::PrevClick);
    FPrevButton->SetParent(FLayout);

    FNextButton = new TvxImageButton(this);
    FNextButton->SetText(u">");
    FNextButton->SetWidth(20);
    FNextButton->GetMargins().SetRight(6);
    FNextButton->SetStyleLookup(u"vxtabcontrolsliderbuttonstyle");
    FNextButton->OnClick = MakeMethod(this, &TvxTabControlSlider::NextClick);
    FNextButton->SetParent(FLayout);

    FSeparator = new TLine(this);
    FSeparator->SetWidth(1);
    FSeparator->LineType = TLineType::Left;
    FSeparator->SetStrokeColor(0xFFB9B9B9);
    FSeparator->GetMargins().SetRect({0, 2, 0, 1});
    FSeparator->SetParent(FLayout);
}

void TvxTabControlSlider::SetNextButtonStyle(const String& v) {
    FNextButtonStyle = v;
    if (!FNextButton) return;
    FNextButton->SetStyleLookup(v);
    FNextButton->SetText(u"");
}

void TvxTabControlSlider::SetPrevButtonStyle(const String& v) {
    FPrevButtonStyle = v;
    if (!FPrevButton) return;
    FPrevButton->SetStyleLookup(v);
    FPrevButton->SetText(u"");
}

void TvxTabControlSlider::ShowPrevious() {
    if (FHideLeftTabNumber > 0) --FHideLeftTabNumber;
    RealignTabs();
}

void TvxTabControlSlider::ShowNext() {
    if (FHideLeftTabNumber < GetTabCount() - 1) ++FHideLeftTabNumber;
    RealignTabs();
}

void TvxTabControlSlider::RealignTabItems() {
    const int index = GetTabIndex();
    // Going through -1 makes the next call a real change although the index stays the same.
    SetTabIndex(-1);
    SetTabIndex(index);
}

void TvxTabControlSlider::AddCustomControl(TControl* AControl) {
    if (!AControl || !FLayout) return;
    AControl->SetParent(FLayout);
    FSeparator->SetHeight(AControl->GetHeight());
    RealignTabs();
}

int TvxTabControlSlider::VisibleTabCount() const {
    int n = 0;
    for (int i = 0; i < GetTabCount(); ++i)
        if (GetTab(i)->GetVisible()) ++n;
    return n;
}

void TvxTabControlSlider::RealignTabs() {
    // The layout below can ask for itself again; the flag ends such a nested call at once.
    if (FUpdatingRealignTabs) return;
    FUpdatingRealignTabs = true;
    TvxClosableTabControl::RealignTabs();
    float x = 0;
    FShowTabNumber = 0;
    bool fits = true;
    int n = 0;
    // This is the width before the pass shows or hides the buttons, so a change there counts from
    // the next pass on.
    const float layoutWidth = FLayout ? FLayout->GetWidth() : 0;
    const bool none = GetTabPosition() == TTabPosition::None;
    BeginUpdate();
    for (int i = 0; i < GetTabCount(); ++i) {
        TTabItem* tab = GetTab(i);
        if (!tab || !tab->GetVisible()) continue;
        auto* closable = dynamic_cast<TvxClosableTabItem*>(tab);
        // A tab narrowed by an earlier pass gets its own width back before it is measured.
        if (closable) closable->SetAutoSize2(true);
        ++n;
        if (n <= FHideLeftTabNumber || none || !fits) {
            tab->GetPosition().SetY(cParkedTabY);
        } else {
            tab->SetPosition({x, 0});
            // With a strip of 400, a button area of 50 and tabs of 100, the tab at 200 fits (390 <
            // 400). The one at 300 reaches 490 and becomes the last; as 450 is still over 400, it
            // is narrowed to 400 - 350 = 50. Its automatic size is off so that this width stays.
            if (x + tab->GetWidth() + layoutWidth + cSliderReserve >= GetWidth()) {
                fits = false;
                if (closable) closable->SetAutoSize2(false);
                if (x + tab->GetWidth() + layoutWidth > GetWidth()) tab->SetWidth(GetWidth() - (layoutWidth + x));
            }
            ++FShowTabNumber;
            x += tab->GetWidth();
        }
        RealignTabContent(*tab);
    }
    if (FLayout) {
        const int visible = VisibleTabCount();
        const bool buttons = FShowTabNumber < visible;
        FPrevButton->SetVisible(buttons);
        FNextButton->SetVisible(buttons);
        FNextButton->SetEnabled(FHideLeftTabNumber + FShowTabNumber < visible);
        FPrevButton->SetEnabled(FHideLeftTabNumber > 0);
        // The two buttons and the line are three children, so a fourth means a custom control was
        // added.
        FSeparator->SetVisible((FPrevButton->GetVisible() || FNextButton->GetVisible()) &&
                               FLayout->GetChildrenCount() > 3);
        // Its children are not aligned, so it does not follow their visibility by itself.
        FLayout->Realign();
    }
    EndUpdate();
    Repaint();
    FUpdatingRealignTabs = false;
}

void TvxTabControlSlider::DoChange() {
    TvxClosableTabControl::DoChange();
    RealignTabs();
}

void TvxTabControlSlider::DeleteTabItem(int AIndex) {
    // Scrolls back by one before the tab goes, so that no gap opens at the right: with 5 tabs, 1
    // skipped and 4 shown, 5 >= 1 + 4 and the count drops to 0.
    if (FHideLeftTabNumber > 0 && VisibleTabCount() >= FHideLeftTabNumber + FShowTabNumber) --FHideLeftTabNumber;
    TvxClosableTabControl::DeleteTabItem(AIndex);
}
