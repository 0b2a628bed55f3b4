/*
 * Keeps a row of tabs and lays the active tab's page over the rest of the control. Tabs are
 * ordinary children, found afresh by type each time, so a tab's index is its place among the tab
 * children. A click, Ctrl+Tab or an index change ends in SetActiveTab, which sets FActive first
 * because page visibility and the selected state are both read from it. Position, height, text and
 * style changes go through Realign to RealignTabs, which places each visible tab and then its
 * page. Removing the active tab, or adding one when none is active, changes FActive directly.
 */
#include "platform/fmx/FMX.TabControl.h"

#include <cmath>
#include <vector>

namespace {

std::vector<TTabItem*> TabsOf(const TFmxObject& AControl) {
    std::vector<TTabItem*> r;
    for (TFmxObject* o : AControl.GetChildren())
        if (auto* tab = dynamic_cast<TTabItem*>(o)) r.push_back(tab);
    return r;
}

} // namespace

// ---------------------------------------------------------------- tab

TTabItem::TTabItem(TComponent* AOwner) : TTextControl(AOwner) {
    SetStyleLookup(u"tabitemstyle");
    SetSize(80, 32);
    // FContent is still null while the style and size are set, which DoInsertObject allows for.
    // The page stays hidden until RealignTabContent finds its tab active.
    FContent = new TTabItemContent(nullptr);
    FContent->SetHitTest(false);
    FContent->SetVisible(false);
    FContent->SetParent(this);
}

TTabItem::~TTabItem() {
    BeginDestruction();
}

TTabControl* TTabItem::GetTabControl() const {
    return dynamic_cast<TTabControl*>(GetParent());
}

int TTabItem::GetIndex() const {
    if (TTabControl* control = GetTabControl()) {
        const auto tabs = TabsOf(*control);
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i] == this) return int(i);
    }
    return -1;
}

bool TTabItem::GetIsSelected() const {
    TTabControl* control = GetTabControl();
    return control && control->GetActiveTab() == this;
}

void TTabItem::SetIsSelected(bool v) {
    TTabControl* control = GetTabControl();
    // Deselecting a tab that is not active must stop here, or it would clear another tab's
    // selection. Deselecting the active one leaves no tab active.
    if (!control || v == GetIsSelected()) return;
    control->SetActiveTab(v ? this : nullptr);
}

void TTabItem::SetAutoSize(bool v) {
    if (v == FAutoSize) return;
    FAutoSize = v;
    if (TTabControl* control = GetTabControl()) control->Realign();
}

void TTabItem::SetText(const String& v) {
    TTextControl::SetText(v);
    if (TTabControl* control = GetTabControl(); control && FAutoSize) control->Realign();
}

// Measures with a temporary text object in the tab's font, so it works before the style is built;
// until then 20 stands in for the style's margins. The sum is rounded up: a text 40.3 wide with
// margins of 20 gives 61.
float TTabItem::MeasureWidth() const {
    TText probe;
    probe.SetFont(GetFont());
    probe.SetText(GetText());
    float margins = 20;
    if (TText* text = GetTextObject()) margins = text->GetMargins().GetLeft() + text->GetMargins().GetRight();
    return std::ceil(probe.TextSize().Width + margins);
}

bool TTabItem::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (AProperty == u"IsSelected") {
        AValue = GetIsSelected();
        return true;
    }
    return TTextControl::GetTriggerState(AProperty, AValue);
}

void TTabItem::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TTextControl::MouseDown(Button, Shift, X, Y);
    // Selection happens on the press, not on the release.
    if (Button == mbLeft) SetIsSelected(true);
}

void TTabItem::DoInsertObject(int Index, TFmxObject* AObject) {
    // Controls placed on the tab go onto its page; its style and its content stay.
    const bool own = !FContent || AObject == FContent || AObject == GetResourceLink() || !AObject->AsControl();
    if (own) {
        TTextControl::DoInsertObject(Index, AObject);
        return;
    }
    // The insertion index is not passed on to the page.
    FContent->AddObject(AObject);
}

void TTabItem::ApplyStyle() {
    TTextControl::ApplyStyle();
    // The style's text margins and font change the width the tab needs.
    if (TTabControl* control = GetTabControl(); control && FAutoSize) control->Realign();
}

// ---------------------------------------------------------------- tab control

TTabControl::TTabControl(TComponent* AOwner) : TStyledControl(AOwner) {
    SetStyleLookup(u"tabcontrolstyle");
    SetCanFocus(true);
    FStrip = new TContent(nullptr);
    FStrip->SetHitTest(false);
    FStrip->SetParent(this);
}

TTabControl::~TTabControl() {
    BeginDestruction();
}

int TTabControl::GetTabCount() const {
    return int(TabsOf(*this).size());
}

TTabItem* TTabControl::GetTab(int Index) const {
    const auto tabs = TabsOf(*this);
    // Null for an index out of range, so SetTabIndex(-1) clears the active tab and Delete does
    // nothing.
    return Index >= 0 && Index < int(tabs.size()) ? tabs[size_t(Index)] : nullptr;
}

TTabItem* TTabControl::AddTab(const String& AText) {
    auto* tab = new TTabItem(this);
    // Set before the tab has a parent, so the text alone causes no realign.
    tab->SetText(AText);
    tab->SetParent(this);
    return tab;
}

void TTabControl::Delete(int Index) {
    delete GetTab(Index);
}

int TTabControl::GetTabIndex() const {
    return FActive ? FActive->GetIndex() : -1;
}

void TTabControl::SetTabIndex(int Value) {
    SetActiveTab(GetTab(Value));
}

void TTabControl::SetActiveTab(TTabItem* ATab) {
    // A tab of another control, or one without a parent, is ignored.
    if (ATab && ATab->GetTabControl() != this) return;
    if (ATab == FActive) return;
    TTabItem* old = FActive;
    // Must come before both RealignTabContent calls: they compare the tab with FActive to hide the
    // old page and show the new one.
    FActive = ATab;
    if (old) {
        RealignTabContent(*old);
        old->StartTriggerAnimation(old, u"IsSelected");
        old->Repaint();
    }
    if (ATab) {
        RealignTabContent(*ATab);
        ATab->StartTriggerAnimation(ATab, u"IsSelected");
        ATab->Repaint();
    }
    // Focus inside a page that goes away would stay on an invisible control.
    if (old && GetScene())
        if (TControl* focused = GetScene()->GetFocused(); focused && old->GetContent()->IsChild(focused))
            focused->ResetFocus();
    // Last, so that a handler finds the pages switched and the focus already moved off the old
    // page.
    DoChange();
}

void TTabControl::DoChange() {
    if (OnChange) OnChange(this);
}

void TTabControl::SetTabPosition(TTabPosition v) {
    if (v == FTabPosition) return;
    FTabPosition = v;
    Realign();
}

float TTabControl::GetTabHeight() const {
    // A height of 0 or less falls back to the style's, which is 32 until a style supplies another.
    return FTabHeight > 0 ? FTabHeight : FStyleTabHeight;
}

void TTabControl::SetTabHeight(float v) {
    if (v == FTabHeight) return;
    FTabHeight = v;
    Realign();
}

// For a 400 × 300 control with a 32 px strip, Top gives 0,32 to 400,300 and Bottom gives 0,0 to
// 400,268. The max calls keep the page's height at 0 rather than negative when the control is
// lower than its strip. None and Dots use the whole control.
TRectF TTabControl::GetPageRect() const {
    const float h = GetTabHeight();
    switch (FTabPosition) {
    case TTabPosition::Top:
    case TTabPosition::PlatformDefault:
        return {0, h, GetWidth(), std::max(h, GetHeight())};
    case TTabPosition::Bottom:
        return {0, 0, GetWidth(), std::max(0.0f, GetHeight() - h)};
    case TTabPosition::None:
    case TTabPosition::Dots:
        break;
    }
    return GetLocalRect();
}

void TTabControl::ApplyStyle() {
    TStyledControl::ApplyStyle();
    if (auto* tabs = dynamic_cast<TControl*>(FindStyleResource(u"tabs")); tabs && tabs->GetHeight() > 0)
        FStyleTabHeight = tabs->GetHeight();
    // The style's own strip follows the position; with no strip the page is all there is.
    if (auto* tabs = dynamic_cast<TControl*>(FindStyleResource(u"tabs"))) {
        tabs->SetAlign(FTabPosition == TTabPosition::Bottom ? TAlignLayout::Bottom : TAlignLayout::Top);
        tabs->SetVisible(FTabPosition == TTabPosition::Top || FTabPosition == TTabPosition::Bottom ||
                         FTabPosition == TTabPosition::PlatformDefault);
    }
    Realign();
}

void TTabControl::DoRealign() {
    TStyledControl::DoRealign();
    RealignTabs();
}

void TTabControl::RealignTabs() {
    // A realign requested while tabs are being moved returns here instead of starting the pass
    // again.
    if (FRealigning) return;
    FRealigning = true;
    const float h = GetTabHeight();
    const bool strip = FTabPosition == TTabPosition::Top || FTabPosition == TTabPosition::Bottom ||
                       FTabPosition == TTabPosition::PlatformDefault;
    const float stripY = FTabPosition == TTabPosition::Bottom ? GetHeight() - h : 0;
    FStrip->SetBounds(0, stripY, GetWidth(), h);
    FStrip->SetVisible(strip);
    float x = 0;
    for (TTabItem* tab : TabsOf(*this)) {
        // Hidden tabs take no room, so the following tabs close up.
        if (!tab->GetVisible()) continue;
        // A parked tab is not seen: its text is measured once the strip shows it.
        const float w = strip && tab->GetAutoSize() ? tab->MeasureWidth() : tab->GetWidth();
        if (strip) {
            tab->SetBounds(x, stripY, w, h);
            x += w;
        } else {
            // Width and height are kept while parked; the page is brought back into view by the
            // offset in RealignTabContent.
            tab->SetBounds(0, cParkedTabY, w, h);
        }
        // Must follow SetBounds, since the page's offset is computed from the tab's new position.
        RealignTabContent(*tab);
    }
    FRealigning = false;
}

// The page is a child of its tab, so the tab's position is subtracted to reach control
// coordinates. With a 32 px strip on top and a tab at x 60, the page sits at -60,32 relative to
// the tab; for a parked tab the vertical offset is -65535.
void TTabControl::RealignTabContent(TTabItem& ATab) {
    TTabItemContent* content = ATab.GetContent();
    const TRectF page = GetPageRect();
    const TPointF at = ATab.GetPosition().GetPoint();
    content->SetBounds(page.Left - at.X, page.Top - at.Y, page.Width(), page.Height());
    content->SetVisible(&ATab == FActive);
}

void TTabControl::DoRemoveObject(TFmxObject* AObject) {
    if (AObject == FActive && !IsDestroying()) {
        // The next tab takes over, else the one before.
        const auto tabs = TabsOf(*this);
        const int at = FActive->GetIndex();
        // Chosen while the leaving tab still counts. Of a, b, c, removing b picks c; removing c
        // from a, c then picks a; removing the sole tab picks null.
        TTabItem* next = at + 1 < int(tabs.size()) ? tabs[size_t(at + 1)] : at > 0 ? tabs[size_t(at - 1)] : nullptr;
        FActive = nullptr;
        TStyledControl::DoRemoveObject(AObject);
        FActive = next;
        if (next) {
            RealignTabContent(*next);
            next->StartTriggerAnimation(next, u"IsSelected");
            next->Repaint();
        }
        // Fires even when no tab is left. Removing an inactive tab fires nothing, although the
        // active tab's index may drop by one.
        DoChange();
        return;
    }
    TStyledControl::DoRemoveObject(AObject);
}

void TTabControl::ChangeChildren() {
    // The first tab placed on an empty control becomes active.
    if (!FActive && !IsDestroying())
        if (TTabItem* first = GetTab(0)) {
            FActive = first;
            DoChange();
        }
    TStyledControl::ChangeChildren();
}

void TTabControl::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    TStyledControl::KeyDown(Key, KeyChar, Shift);
    if (Key != vkTab || !Shift.Contains(ssCtrl) || GetTabCount() == 0) return;
    const int n = GetTabCount();
    // Stepping back is n - 1 forward, which avoids a negative remainder: with 3 tabs, going back
    // from 0 gives (0 + 2) % 3 = 2. With no active tab the walk starts from 0, so a forward step
    // lands on 1.
    const int step = Shift.Contains(ssShift) ? n - 1 : 1;
    SetTabIndex((std::max(0, GetTabIndex()) + step) % n);
    // Marks the key as handled, even when a single tab leaves nothing to switch.
    Key = 0;
}
