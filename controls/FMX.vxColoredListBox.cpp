/*
 * Shows each row's state by switching the visibility of named objects in its style, and tracks
 * which row is under the mouse. A row finds those objects when its style is applied and drops the
 * pointers before the style goes; in between, its setters and mouse calls store a flag and then
 * show or hide. The list turns mouse positions into rows and hands them to MoveHotRow, which sends
 * the leave and enter calls. The hot row is held as a plain pointer, so the list asks to be told
 * when that row is freed and clears the pointer then.
 */
#include "controls/FMX.vxColoredListBox.h"

#include <algorithm>

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Platform.Services.h"

// ---------------------------------------------------------------- state objects

void TvxRowBackgrounds::Find(const TStyledControl& ARow) {
    // The order must match TSlot, because the index of a name is the slot its object is stored in:
    // u"selectedbackground" at index 4 fills FSelectedBackgroundBaseObject.
    static constexpr const char16_t* cNames[cObjectCount] = {u"background",
                                                             u"background1",
                                                             u"mouseoverbackground",
                                                             u"mouseoverbackground1",
                                                             u"selectedbackground",
                                                             u"selectedbackground1",
                                                             u"highlightedbackground",
                                                             u"highlightedbackground1",
                                                             u"mouseoverhighlightedbackground",
                                                             u"mouseoverhighlightedbackground1"};
    for (int i = 0; i < cObjectCount; ++i) {
        TFmxObject* o = ARow.FindStyleResource(cNames[i]);
        FObjects[i] = o ? o->AsControl() : nullptr;
    }
}

// The objects belong to the style, so the pointers must not outlive it. With all slots null, Show
// does nothing.
void TvxRowBackgrounds::Forget() {
    for (TControl*& o : FObjects)
        o = nullptr;
}

void TvxRowBackgrounds::Show(TSlot ASlot, bool AVisible) const {
    if (TControl* o = FObjects[ASlot]) o->SetVisible(AVisible);
}

void TvxRowBackgrounds::ApplyBackgroundType(TBackgroundColorType AType) const {
    // Option 1 counts only if its object was found. For bctOption1 with an empty slot the result
    // is false, so the base background shows and the row is not left without one.
    const bool option1 = AType == bctOption1 && FObjects[FBackgroundOption1Object];
    Show(FBackgroundOption1Object, option1);
    Show(FBackgroundBaseObject, !option1);
}

void TvxRowBackgrounds::ApplySelected(bool ASelected) const {
    Show(FSelectedBackgroundBaseObject, ASelected);
    Show(FSelectedBackgroundOption1Object, ASelected);
}

void TvxRowBackgrounds::ApplyHighlighted(bool AHighlighted) const {
    Show(FHighlightedBackgroundBaseObject, AHighlighted);
    Show(FHighlightedBackgroundOption1Object, AHighlighted);
}

// The combined objects need both flags, so a change of either one has to come through here. With
// the mouse over a row that is not highlighted, the two plain objects show and the two combined
// ones hide.
void TvxRowBackgrounds::ApplyMouseOver(bool AMouseOver, bool AHighlighted) const {
    Show(FMouseOverBackgroundBaseObject, AMouseOver);
    Show(FMouseOverBackgroundOption1Object, AMouseOver);
    Show(FMouseoverHighlightedBackgroundBaseObject, AMouseOver && AHighlighted);
    Show(FMouseoverHighlightedBackgroundOption1Object, AMouseOver && AHighlighted);
}

// ---------------------------------------------------------------- row

TvxColoredListBoxItem::TvxColoredListBoxItem(TComponent* AOwner)
    : TvxListBoxItem(AOwner), FHint(std::make_unique<TvxHint>(this)) {
    SetStyleLookup(u"vxcoloredlistboxitemstyle");
}

TvxColoredListBoxItem::~TvxColoredListBoxItem() {
    // The hint was built with a pointer to this row, so it goes while the row is still whole.
    FHint.reset();
    // The host must forget a hot row before it could touch it again.
    RemoveObjectFreeNotifications(this);
    BeginDestruction();
}

void TvxColoredListBoxItem::ApplyStyle() {
    TvxListBoxItem::ApplyStyle();
    FBackgrounds.Find(*this);
    // The background type and the highlight wait for their setters.
    FBackgrounds.ApplySelected(GetIsSelected());
    FBackgrounds.ApplyMouseOver(FMouseOver, FHighlighted);
}

void TvxColoredListBoxItem::FreeStyle() {
    // This comes before the inherited call, which may free the objects the slots point to.
    FBackgrounds.Forget();
    TvxListBoxItem::FreeStyle();
}

void TvxColoredListBoxItem::SetBackgroundColorType(TBackgroundColorType v) {
    FBackgroundColorType = v;
    FBackgrounds.ApplyBackgroundType(v);
}

void TvxColoredListBoxItem::SetHighlighted(bool v) {
    FHighlighted = v;
    FBackgrounds.ApplyHighlighted(v);
    // The combined mouse-over objects depend on the highlight too, so they are worked out again
    // with the stored mouse flag.
    FBackgrounds.ApplyMouseOver(FMouseOver, v);
}

void TvxColoredListBoxItem::RefreshBackground() {
    FBackgrounds.ApplySelected(GetIsSelected());
}

void TvxColoredListBoxItem::ItemMouseEnter(TObject*) {
    // The flag is kept so that ApplyStyle can show the state again on newly found objects.
    FMouseOver = true;
    FBackgrounds.ApplyMouseOver(true, FHighlighted);
}

void TvxColoredListBoxItem::ItemMouseLeave(TObject*) {
    FMouseOver = false;
    FBackgrounds.ApplyMouseOver(false, FHighlighted);
}

void TvxColoredListBoxItem::DoChange() {
    RefreshBackground();
    TvxListBoxItem::DoChange();
}

// ---------------------------------------------------------------- host

TvxColoredListBox::TvxColoredListBox(TComponent* AOwner) : TvxListBox(AOwner) {
    SetStyleLookup(u"vxcoloredlistboxstyle");
}

TvxColoredListBox::~TvxColoredListBox() {
    // From here on, a row freed later no longer reports to a list that is being torn down.
    RemoveInterfaceFreeNotifications(this);
    FPreviousSelectedItem = nullptr;
    BeginDestruction();
}

void TvxColoredListBox::FreeNotification(TObject* Object) {
    // The row is on its way out, so only the pointer is cleared and no leave call is sent to it.
    if (Object == FPreviousSelectedItem) FPreviousSelectedItem = nullptr;
}

void TvxColoredListBox::ForgetHotItem() {
    RemoveInterfaceFreeNotifications(this);
    FPreviousSelectedItem = nullptr;
}

void TvxColoredListBox::MouseMove(TShiftState Shift, float X, float Y) {
    // ItemByPoint gives null over empty space and the cast gives null for a row of another class,
    // so both mean no hot row. Going from row 0 to row 1, row 0 hears the leave, row 1 the entry,
    // the watch on row 0 ends and row 1 is watched.
    TvxListBox::MouseMove(Shift, X, Y);
    MoveHotRow(
        this, dynamic_cast<TvxColoredListBoxItem*>(ItemByPoint(X, Y)), FPreviousSelectedItem, Shift, X, Y,
        [this] { ForgetHotItem(); }, [this](TvxColoredListBoxItem* lRow) { AddFreeNotification(this, lRow); });
}

void TvxColoredListBox::DoMouseLeave() {
    TvxListBox::DoMouseLeave();
    // The mouse may leave through a child control while it is still over a row: then the row stays hot.
    TListBoxItem* under = nullptr;
    // The leave call brings no position, so it is read from the mouse service in screen
    // coordinates. Without a service, under stays null and the hot row is dropped.
    if (const auto mouse = MouseService()) {
        const TPointF p = ScreenToLocal(mouse->GetMousePos());
        under = ItemByPoint(p.X, p.Y);
    }
    if (!under && FPreviousSelectedItem && FPreviousSelectedItem->GetListBox() == this) {
        FPreviousSelectedItem->ItemMouseLeave(this);
        ForgetHotItem();
    }
}

void TvxColoredListBox::Painting() {
    if (GetCount() > 0) {
        const int first = std::max(0, FirstVisibleIndex());
        // A negative index means no known limit here: first becomes 0 and last the final row.
        const int last = LastVisibleIndex() >= 0 ? LastVisibleIndex() : GetCount() - 1;
        // Rows are refreshed only when the visible range changes, so a repaint in place skips the
        // loop. Scrolling from rows 0 to 9 to rows 3 to 12 refreshes 3 to 12.
        if (first != FFirstVisibleItemIndex || last != FLastVisibleItemIndex) {
            FFirstVisibleItemIndex = first;
            FLastVisibleItemIndex = last;
            for (int i = first; i <= last; ++i)
                if (auto* row = dynamic_cast<TvxColoredListBoxItem*>(GetListItem(i))) row->RefreshBackground();
        }
    }
    TvxListBox::Painting();
}
