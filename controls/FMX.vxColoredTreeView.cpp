/*
 * Gives tree rows the same state backgrounds as the coloured list's rows and tracks the row under
 * the mouse. The tree listens to its own OnMouseMove, finds the row at that point and lets
 * MoveHotRow send enter, leave or move to the rows, which update their backgrounds and then call
 * their own handlers. The hot row is a plain pointer guarded by a free notification, so whatever
 * drops the pointer also ends the notification, or runs because of it.
 */
#include "controls/FMX.vxColoredTreeView.h"

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Platform.Services.h"

// ---------------------------------------------------------------- row

TvxColoredTreeViewItem::TvxColoredTreeViewItem(TComponent* AOwner)
    : TvxTreeViewItem(AOwner), FHint(std::make_unique<TvxHint>(this)) {
    SetStyleLookup(u"vxcoloredtreeviewitemstyle");
}

TvxColoredTreeViewItem::~TvxColoredTreeViewItem() {
    FHint.reset();
    // The host must forget a hot row before it could touch it again.
    RemoveObjectFreeNotifications(this);
    BeginDestruction();
}

// Unlike the list's row, this one also shows the stored highlight again, so a highlight survives a
// change of style without another setter call.
void TvxColoredTreeViewItem::ApplyStyle() {
    TvxTreeViewItem::ApplyStyle();
    FBackgrounds.Find(*this);
    // The background type waits for its setter.
    FBackgrounds.ApplyHighlighted(FHighlighted);
    FBackgrounds.ApplySelected(GetIsSelected());
    FBackgrounds.ApplyMouseOver(FMouseOver, FHighlighted);
}

void TvxColoredTreeViewItem::FreeStyle() {
    FBackgrounds.Forget();
    TvxTreeViewItem::FreeStyle();
}

void TvxColoredTreeViewItem::SetBackgroundColorType(TBackgroundColorType v) {
    FBackgroundColorType = v;
    FBackgrounds.ApplyBackgroundType(v);
}

void TvxColoredTreeViewItem::SetHighlighted(bool v) {
    FHighlighted = v;
    FBackgrounds.ApplyHighlighted(v);
    FBackgrounds.ApplyMouseOver(FMouseOver, v);
}

void TvxColoredTreeViewItem::RefreshBackground() {
    FBackgrounds.ApplySelected(GetIsSelected());
}

void TvxColoredTreeViewItem::ItemMouseEnter(TObject*) {
    FMouseOver = true;
    FBackgrounds.ApplyMouseOver(true, FHighlighted);
    // The handler comes last, so it already sees GetMouseOver as true and the backgrounds
    // switched.
    if (OnMouseEnter) OnMouseEnter(this);
}

void TvxColoredTreeViewItem::ItemMouseLeave(TObject*) {
    FMouseOver = false;
    FBackgrounds.ApplyMouseOver(false, FHighlighted);
    if (OnMouseLeave) OnMouseLeave(this);
}

// MoveHotRow calls this only when the row is already hot; the first move onto a row arrives as
// ItemMouseEnter instead. X and Y are passed on as the tree got them, so they are relative to the
// tree and not to the row.
void TvxColoredTreeViewItem::ItemMouseMove(TObject*, TShiftState Shift, float X, float Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TvxColoredTreeViewItem::DoChange() {
    RefreshBackground();
    TvxTreeViewItem::DoChange();
}

// ---------------------------------------------------------------- host

TvxColoredTreeView::TvxColoredTreeView(TComponent* AOwner) : TvxTreeView(AOwner) {
    SetStyleLookup(u"vxcoloredtreeviewstyle");
    // The tracking hangs on this event. Assigning another handler to the tree's OnMouseMove
    // replaces it, and moves then no longer change the hot row.
    OnMouseMove = MakeMethod(this, &TvxColoredTreeView::TreeMouseMove);
}

TvxColoredTreeView::~TvxColoredTreeView() {
    RemoveInterfaceFreeNotifications(this);
    FPreviousSelectedItem = nullptr;
    BeginDestruction();
}

// The mouse and paint code casts to the coloured row class and passes over other rows, so nodes
// have to be made as this class to take part.
TvxTreeViewItem* TvxColoredTreeView::CreateNode() {
    return new TvxColoredTreeViewItem(nullptr);
}

void TvxColoredTreeView::FreeNotification(TObject* Object) {
    if (Object == FPreviousSelectedItem) FPreviousSelectedItem = nullptr;
}

void TvxColoredTreeView::ForgetHotItem() {
    RemoveInterfaceFreeNotifications(this);
    FPreviousSelectedItem = nullptr;
}

void TvxColoredTreeView::ClearAll() {
    // The pointer and its notification go before the rows do, so nothing refers to a hot row while
    // the rows are being freed.
    ForgetHotItem();
    Clear();
}

void TvxColoredTreeView::TreeMouseMove(TObject*, TShiftState Shift, float X, float Y) {
    MoveHotRow(
        this, dynamic_cast<TvxColoredTreeViewItem*>(ItemByPoint(X, Y)), FPreviousSelectedItem, Shift, X, Y,
        [this] { ForgetHotItem(); }, [this](TvxColoredTreeViewItem* lRow) { AddFreeNotification(this, lRow); });
}

void TvxColoredTreeView::DoMouseLeave() {
    TvxTreeView::DoMouseLeave();
    // The mouse may leave through a child control while it is still over a row: then the row stays hot.
    TTreeViewItem* under = nullptr;
    if (const auto mouse = MouseService()) {
        const TPointF p = ScreenToLocal(mouse->GetMousePos());
        under = ItemByPoint(p.X, p.Y);
    }
    // The hot row is told only if it still belongs to this tree. It hears the leave before the
    // pointer to it is dropped.
    if (!under && FPreviousSelectedItem && FPreviousSelectedItem->GetTreeView() == this) {
        FPreviousSelectedItem->ItemMouseLeave(this);
        ForgetHotItem();
    }
}

void TvxColoredTreeView::Painting() {
    if (GetGlobalCount() > 0) {
        const int first = FirstVisibleItemIndex();
        const int last = LastVisibleItemIndex();
        // Refreshing is tied to a change of the visible range. The stored limits start at -1, so
        // the first paint with a row in view runs the loop.
        if (first != FFirstVisibleItemIndex || last != FLastVisibleItemIndex) {
            FFirstVisibleItemIndex = first;
            FLastVisibleItemIndex = last;
            for (int i = first; i <= last; ++i)
                if (auto* row = dynamic_cast<TvxColoredTreeViewItem*>(ItemByGlobalIndex(i))) row->RefreshBackground();
        }
    }
    TvxTreeView::Painting();
}
