/*
 * Sizes tabs to their caption and close button, shows that button on the selected tab, and removes
 * a tab after its button was clicked. A change of style, text or selection measures with
 * CalcAutoSize and applies the result with ApplyMeasuredSize, the two sharing FAutoWidth2 and
 * FAutoHeight2. A click passes through OnCloseTabItem to the control, which queues the tab and
 * deletes it in a later notification.
 */
#include "controls/FMX.vxClosableTabControl.h"

#include <cmath>

#include "common/vxNotificationCenter.h"

// ---------------------------------------------------------------- tab

TvxClosableTabItem::TvxClosableTabItem(TComponent* AOwner) : TvxTabItem(AOwner) {
    SetStyleLookup(u"vxclosabletabitemstyle");
    SetAutoSize(false);
}

bool TvxClosableTabItem::IsParked() const {
    return GetPosition().GetY() == TTabControl::cParkedTabY;
}

// Looks the button up on first need and keeps the pointer, which holds only as long as the current
// style. Every call also applies FCloseButtonShown, so that flag must be set first.
TControl* TvxClosableTabItem::CloseButton() {
    if (!FCloseButton)
        if (TFmxObject* o = FindStyleResource(u"vxclosabletabitembutton")) FCloseButton = o->AsControl();
    if (FCloseButton) FCloseButton->SetVisible(FCloseButtonShown);
    return FCloseButton;
}

float TvxClosableTabItem::GetCloseButtonWidth() {
    TControl* b = CloseButton();
    return b ? b->GetWidth() + b->GetMargins().GetLeft() + b->GetMargins().GetRight() : 0;
}

void TvxClosableTabItem::CalcAutoSize() {
    TText* t = GetTextObject();
    // Without a text object the previous measurement stays.
    if (!t) return;
    const TAlignLayout align = t->GetAlign();
    const TRectF m = t->GetMargins().GetRect();
    t->SetText(GetText());
    t->WordWrap = false;
    // Alignment is lifted while measuring so that the layout does not set the text's size, and put
    // back at the end.
    t->SetAlign(TAlignLayout::None);
    t->SetAutoSize(true);
    const TSizeF size = t->TextSize();
    float width = std::ceil(size.Width) + m.Left + m.Right;
    const float height = std::ceil(size.Height) + m.Top + m.Bottom;
    // Only a shown button takes up room, so a tab grows when selected: text 50.3 wide with margins
    // of 5 needs 61, and a 16 wide button with margins of 2 makes it 81.
    if (TControl* b = CloseButton(); b && FCloseButtonShown)
        width += b->GetMargins().GetRight() + b->GetMargins().GetLeft() + b->GetWidth();
    FAutoWidth2 = width;
    FAutoHeight2 = height;
    t->SetAutoSize(false);
    t->SetAlign(align);
}

void TvxClosableTabItem::ApplyMeasuredSize() {
    if (GetWidth() == FAutoWidth2 && GetHeight() == FAutoHeight2) return;
    SetSize(FAutoWidth2, FAutoHeight2);
    // The strip places the tabs by their sizes.
    if (TTabControl* control = GetTabControl()) control->Realign();
}

void TvxClosableTabItem::ApplyStyle() {
    TvxTabItem::ApplyStyle();
    // A pointer from the earlier style must go before CloseButton looks up the new one.
    FCloseButton = nullptr;
    FCloseButtonShown = GetIsSelected() && FCloseButtonVisible;
    if (TControl* b = CloseButton()) {
        b->SetHitTest(true);
        b->OnClick = MakeMethod(this, &TvxClosableTabItem::CloseClick);
    }
    CalcAutoSize();
    if (!GetTextObject()) return;
    ApplyMeasuredSize();
    for (TFmxObject* p = GetParent(); p; p = p->GetParent())
        if (auto* control = dynamic_cast<TTabControl*>(p)) {
            control->SetTabHeight(FAutoHeight2);
            break;
        }
}

void TvxClosableTabItem::FreeStyle() {
    // Cleared before the inherited call, which lets the style's objects go.
    FCloseButton = nullptr;
    TvxTabItem::FreeStyle();
}

void TvxClosableTabItem::SetText(const String& v) {
    TvxTabItem::SetText(v);
    // A parked tab takes the text but keeps its measurement and size.
    if (IsParked()) return;
    CalcAutoSize();
    if (FAutoSize2 && GetTextObject()) ApplyMeasuredSize();
}

void TvxClosableTabItem::SetAutoSize2(bool v) {
    if (v == FAutoSize2) return;
    FAutoSize2 = v;
    CalcAutoSize();
    if (FAutoSize2 && GetTextObject()) ApplyMeasuredSize();
}

void TvxClosableTabItem::UpdateCloseButtonVisible() {
    FCloseButtonShown = GetIsSelected() && FCloseButtonVisible;
    // Called for its effect on visibility, since CalcAutoSize returns before reaching the button
    // when there is no text object.
    CloseButton();
    CalcAutoSize();
    if (FAutoSize2 && GetTextObject()) ApplyMeasuredSize();
}

void TvxClosableTabItem::DoActiveChanged() {
    UpdateCloseButtonVisible();
}

void TvxClosableTabItem::Painting() {
    if (!IsParked()) TvxTabItem::Painting();
}

void TvxClosableTabItem::PrepareForPaint() {
    TTabControl* control = GetTabControl();
    const bool none = control && control->GetTabPosition() == TTabPosition::None;
    if (GetIsSelected() && (!IsParked() || none)) TvxTabItem::PrepareForPaint();
}

void TvxClosableTabItem::CloseClick(TObject*) {
    // Without a handler the tab may close.
    const bool allowed = OnCloseTabItem ? OnCloseTabItem(this) : true;
    if (!allowed) return;
    if (auto* control = dynamic_cast<TvxClosableTabControl*>(GetTabControl()))
        control->RequestedDeleteTabItem(GetIndex());
}

// ---------------------------------------------------------------- control

TvxClosableTabControl::~TvxClosableTabControl() {
    // A call still queued would otherwise reach a destroyed control.
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TvxClosableTabControl::DeferredDelete));
}

void TvxClosableTabControl::RequestedDeleteTabItem(int Index) {
    TTabItem* tab = GetTab(Index);
    if (!tab) return;
    // The tab itself is remembered: an earlier deletion may move it to another index meanwhile.
    FPendingDeletes.emplace_back(tab);
    TvxNotificationCenter::AddNotification(MakeMethod(this, &TvxClosableTabControl::DeferredDelete), TValue(Index));
}

void TvxClosableTabControl::DeferredDelete(const TValue&) {
    if (FPendingDeletes.empty()) return;
    // Each call takes one entry, even if its tab has been freed meanwhile, so entries and queued
    // calls stay in step. The index is asked for afresh: with tabs 0 and 2 requested, the second
    // is at 1 once the first is gone.
    TTabItem* tab = FPendingDeletes.front().Get();
    FPendingDeletes.pop_front();
    if (tab && tab->GetTabControl() == this) DeleteTabItem(tab->GetIndex());
}

void TvxClosableTabControl::DeleteTabItem(int AIndex) {
    const int count = GetTabCount();
    if (AIndex < 0 || AIndex >= count) return;
    // The selection moves before the deletion: of three tabs, deleting a selected 2 selects 1, and
    // deleting a selected 0 selects 1. A sole tab gives -1.
    if (GetTab(AIndex)->GetIsSelected()) SetTabIndex(AIndex == count - 1 ? AIndex - 1 : AIndex + 1);
    Delete(AIndex);
}

void TvxClosableTabControl::DoChange() {
    TvxTabControl::DoChange();
    for (int i = 0; i < GetTabCount(); ++i)
        if (auto* tab = dynamic_cast<TvxClosableTabItem*>(GetTab(i))) tab->ChangeActive();
}
