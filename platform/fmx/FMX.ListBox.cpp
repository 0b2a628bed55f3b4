/*
 * Stacks rows in a scrolling list with selection by mouse and keyboard, and builds a combo box on
 * top of such a list. Items() caches the rows in child order, DoRealign() stacks the visible ones
 * into FRows, and UpdateViewRange() picks the span of FRows on screen. Adding, removing, resizing
 * or hiding a row must pass through the hooks that refresh these, as hit tests and keys read
 * FRows. User moves end in MoveTo(), which settles selection, current row and scrolling before
 * OnChange. The combo box keeps its choice in FListBox; its native kind shows text copies and
 * writes the chosen index back.
 */
#include "platform/fmx/FMX.ListBox.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.RowSpan.h"

namespace {

// Height of a new row, least height of a drop-down list, and the row height that paging assumes
// when the list sets none.
constexpr float cDefaultItemHeight = 19;

float RowBottom(const TListBoxItem* ARow) {
    return ARow->GetPosition().GetY() + ARow->GetHeight();
}

// The first row whose bottom lies below Y (rows ascend).
int FirstRowBelow(const std::vector<TListBoxItem*>& ARows, float Y) {
    // The leading :: reaches the shared search; a plain call would find just this function, which
    // hides it. Callers must expect a result equal to the row count, when no row lies that low.
    return int(::FirstRowBelow(ARows.size(), Y, [&](size_t i) { return RowBottom(ARows[i]); }));
}

} // namespace

// ---------------------------------------------------------------- item

TListBoxItem::TListBoxItem(TComponent* AOwner) : TTextControl(AOwner) {
    // The list takes the clicks and decides the selection; controls inside a row still take their own.
    SetHitTest(false);
    SetHeight(cDefaultItemHeight);
    SetStyleLookup(u"listboxitemstyle");
}

TListBoxItem::~TListBoxItem() {
    BeginDestruction();
}

// A row is a child of the list's scrolled content, so the list is its grandparent. Null while the
// row is outside a list.
TCustomListBox* TListBoxItem::GetListBox() const {
    TFmxObject* content = GetParent();
    return content ? dynamic_cast<TCustomListBox*>(content->GetParent()) : nullptr;
}

int TListBoxItem::GetIndex() const {
    if (TCustomListBox* list = GetListBox()) {
        // Called for its side effect: it renumbers FListIndex if rows have come or gone since the
        // last call. Hidden rows are counted, so this index is not a place in FRows.
        list->Items();
        return FListIndex;
    }
    return -1;
}

// Sets this row's flag and nothing more: other rows keep theirs and the list raises no OnChange.
// Callers that need either go through MoveTo(). The flag changes before the animation starts, as
// GetTriggerState() answers from it.
void TListBoxItem::SetIsSelected(bool v) {
    if (v == FIsSelected) return;
    FIsSelected = v;
    StartTriggerAnimation(this, u"IsSelected");
    Repaint();
}

void TListBoxItem::SetIsChecked(bool v) {
    if (v == FIsChecked) return;
    FIsChecked = v;
    StartTriggerAnimation(this, u"IsChecked");
    Repaint();
    // Last, so that a handler of OnChangeCheck finds the new state. Checks set from code are
    // reported as well.
    if (TCustomListBox* list = GetListBox()) list->ItemCheckChanged(this);
}

// The result tells whether the property is known; its state comes back in AValue. Unknown names go
// on to the base class.
bool TListBoxItem::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (AProperty == u"IsSelected") {
        AValue = FIsSelected;
        return true;
    }
    if (AProperty == u"IsChecked") {
        AValue = FIsChecked;
        return true;
    }
    return TTextControl::GetTriggerState(AProperty, AValue);
}

void TListBoxItem::Resize() {
    TTextControl::Resize();
    // A new height moves the rows below, so the list must stack them again. While the list itself
    // sets the bounds, FLayingOut keeps this call from starting another layout.
    if (TCustomListBox* list = GetListBox()) list->ItemGeometryChanged();
}

void TListBoxItem::VisibleChanged() {
    TTextControl::VisibleChanged();
    if (TCustomListBox* list = GetListBox()) list->ItemGeometryChanged();
}

// ---------------------------------------------------------------- list box

TCustomListBox::TCustomListBox(TComponent* AOwner) : TScrollBox(AOwner) {
    SetCanFocus(true);
    SetStyleLookup(u"listboxstyle");
}

TCustomListBox::~TCustomListBox() {
    BeginDestruction();
}

// Rebuilds the cache on first use after a change and numbers the rows from 0 as it goes. The
// result refers to the cache itself, so a caller that removes rows while looping must copy it
// first.
const std::vector<TListBoxItem*>& TCustomListBox::Items() const {
    if (!FItemsValid) {
        FItems.clear();
        for (TFmxObject* o : GetContent()->GetChildren())
            if (auto* item = dynamic_cast<TListBoxItem*>(o); item && !item->IsDestroying()) {
                item->FListIndex = int(FItems.size());
                FItems.push_back(item);
            }
        FItemsValid = true;
    }
    return FItems;
}

int TCustomListBox::GetCount() const {
    return int(Items().size());
}

// An index out of range gives null, which SetItemIndex() relies on to clear the choice.
TListBoxItem* TCustomListBox::GetListItem(int Index) const {
    const auto& items = Items();
    return Index >= 0 && Index < int(items.size()) ? items[size_t(Index)] : nullptr;
}

TListBoxItem* TCustomListBox::AddItem(const String& AText) {
    auto* item = new TListBoxItem(this);
    item->SetText(AText);
    item->SetParent(this);
    return item;
}

void TCustomListBox::Clear() {
    BeginUpdate();
    // A copy, because removing a row invalidates the cache and a rebuild would change the vector
    // under the loop. The current row is dropped without OnChange.
    const std::vector<TListBoxItem*> items = Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        delete *it;
    EndUpdate();
}

// Drops every pointer the list holds to the row before it leaves, so no later click or key reaches
// a row that is gone.
void TCustomListBox::ContentBeforeRemoveObject(TFmxObject* AObject) {
    if (AObject == FCurrent) FCurrent = nullptr;
    if (AObject == FAnchor) FAnchor = nullptr;
    if (AObject == FPressedItem) FPressedItem = nullptr;
    if (auto* item = dynamic_cast<TListBoxItem*>(AObject)) item->FListIndex = -1;
    FItemsValid = false;
    // The rows go with the next layout; until then no stale row may be painted or hit.
    std::erase(FRows, AObject);
    // The view range holds indexes into FRows, which just got shorter: with three rows and a last
    // index of 2, removing one would leave 2 past the end. This reads FRows alone, so Items() is
    // not rebuilt while the row may still be a child.
    UpdateViewRange();
}

void TCustomListBox::ContentChanged() {
    // The cache must be marked stale before the layout, which reads the rows through Items().
    FItemsValid = false;
    ItemGeometryChanged();
}

void TCustomListBox::ItemGeometryChanged() {
    if (!FLayingOut && !IsDestroying()) Realign();
}

// Above 0 this height applies to all visible rows; otherwise each row keeps its own.
void TCustomListBox::SetItemHeight(float v) {
    if (v == FItemHeight) return;
    FItemHeight = v;
    Realign();
}

// Visible rows of height 19 and 30 with a hidden one between them land at 0 to 19 and 19 to 49:
// the hidden row takes no space and stays out of FRows. FLayingOut turns away the requests that
// the rows make when their bounds change.
void TCustomListBox::DoRealign() {
    if (FLayingOut) return;
    FLayingOut = true;
    // Rows stack from the top at their measured heights, as wide as the viewport; nothing here may ask
    // for another layout.
    const float width = GetViewportSize().Width;
    float y = 0;
    FRows.clear();
    for (TListBoxItem* item : Items()) {
        if (!item->GetVisible()) continue;
        const float h = FItemHeight > 0 ? FItemHeight : item->GetHeight();
        const TRectF r(0, y, width, y + h);
        if (item->GetBoundsRect() != r) item->SetBoundsRect(r);
        FRows.push_back(item);
        y += h;
    }
    FLayingOut = false;
    // The base class runs after the stacking, since the need for a scroll bar depends on where the
    // rows end.
    TScrollBox::DoRealign();
    // The vertical bar may have narrowed the viewport.
    if (GetViewportSize().Width != width) {
        // Just the width is corrected, so the tops and heights found above still hold. The flag is
        // needed again because a new width also calls Resize() on the row.
        FLayingOut = true;
        for (TListBoxItem* item : FRows)
            item->SetWidth(GetViewportSize().Width);
        FLayingOut = false;
    }
    UpdateViewRange();
}

void TCustomListBox::ViewportChanged() {
    UpdateViewRange();
}

// FViewFirst and FViewLast are both inclusive, and a last below the first means that no row shows.
// With rows 19 high, a viewport 40 high scrolled to 30 covers 30 to 70, so rows 1 (19 to 38) to 3
// (57 to 76) are in view.
void TCustomListBox::UpdateViewRange() {
    const float top = GetViewportPosition().Y;
    const float bottom = top + GetViewportSize().Height;
    const TRowSpan shown = RowsInBand(
        FRows.size(), top, bottom, [this](size_t i) { return FRows[i]->GetPosition().GetY(); },
        [this](size_t i) { return RowBottom(FRows[i]); });
    FViewFirst = shown.First;
    FViewLast = shown.Last;
    Repaint();
}

// Compares positions instead of searching FRows for the row, so the cost does not grow with the
// list. Children that are not rows count as in view. The strict comparisons leave out a neighbour
// that merely touches the span.
bool TCustomListBox::ContentChildInView(const TControl& AChild) const {
    const auto* item = dynamic_cast<const TListBoxItem*>(&AChild);
    if (!item) return true;
    if (FViewLast < FViewFirst) return false;
    const float top = FRows[size_t(FViewFirst)]->GetPosition().GetY();
    const float bottom = FRows[size_t(FViewLast)]->GetBoundsRect().Bottom;
    const TRectF r = item->GetBoundsRect();
    return item->GetVisible() && r.Bottom > top && r.Top < bottom;
}

// Turns a place in FRows into an index in Items(): with row 0 hidden, the first place in FRows
// gives 1.
int TCustomListBox::FirstVisibleIndex() const {
    return FViewLast >= FViewFirst ? FRows[size_t(FViewFirst)]->GetIndex() : -1;
}

int TCustomListBox::LastVisibleIndex() const {
    return FViewLast >= FViewFirst ? FRows[size_t(FViewLast)]->GetIndex() : -1;
}

// X and Y count from the viewport's corner, not from the content's. With rows 19 high and the list
// scrolled to 30, Y = 10 means 40 in the content, which falls in row 2 (38 to 57).
TListBoxItem* TCustomListBox::ItemByPoint(float X, float Y) const {
    const TSizeF vp = GetViewportSize();
    if (X < 0 || Y < 0 || X >= vp.Width || Y >= vp.Height) return nullptr;
    const float y = Y + GetViewportPosition().Y;
    const int i = FirstRowBelow(FRows, y);
    // Past the last row there is nothing to hit; the test of the top rejects a point above the row
    // that was found.
    if (i >= int(FRows.size()) || FRows[size_t(i)]->GetPosition().GetY() > y) return nullptr;
    return FRows[size_t(i)];
}

// Adds up the first ACount visible rows; hidden ones neither add height nor use up the count.
// Three rows of 19 with ACount 8 give 57, and an empty list still gives one default row.
float TCustomListBox::DropDownHeight(int ACount) const {
    float rows = 0;
    for (int i = 0, shown = 0; i < GetCount() && shown < ACount; ++i)
        if (TListBoxItem* item = GetListItem(i); item->GetVisible()) {
            rows += FItemHeight > 0 ? FItemHeight : item->GetHeight();
            ++shown;
        }
    return std::max(rows, cDefaultItemHeight);
}

int TCustomListBox::GetItemIndex() const {
    return FCurrent ? FCurrent->GetIndex() : -1;
}

// Any index without a row, such as -1, clears the selection and the current row. A real change
// raises OnChange here too, though it comes from code.
void TCustomListBox::SetItemIndex(int Value) {
    MoveTo(GetListItem(Value), false, false);
}

// Moves the current row and the anchor without selecting, scrolling or raising OnChange. Null
// clears both; a row of another list is ignored.
void TCustomListBox::SetCurrentItem(TListBoxItem* AItem) {
    if (AItem && AItem->GetListBox() != this) return;
    FCurrent = FAnchor = AItem;
}

// Null deselects all rows. The result tells whether any flag changed, which decides whether
// MoveTo() raises OnChange.
bool TCustomListBox::SetSelectedOnly(const TListBoxItem* AItem) {
    bool changed = false;
    for (TListBoxItem* item : Items())
        if (item->FIsSelected != (item == AItem)) {
            item->SetIsSelected(item == AItem);
            changed = true;
        }
    return changed;
}

// With AKeepSelection the caller has already set the flags, and AChanged says whether that altered
// anything. OnChange comes at most once and last, when selection, current row and scroll position
// agree.
void TCustomListBox::MoveTo(TListBoxItem* AItem, bool AKeepSelection, bool AChanged) {
    bool changed = AChanged;
    // SetSelectedOnly() must stand left of the ||; on the right it would be skipped whenever
    // changed is already true.
    if (!AKeepSelection) changed = SetSelectedOnly(AItem) || changed;
    if (AItem != FCurrent) {
        FCurrent = AItem;
        changed = true;
    }
    if (AItem) ScrollToItem(AItem);
    if (changed) DoChange();
}

// Selects A to B, both included and in either order, and deselects the rest. FListIndex can be
// read directly because the loop's call of Items() has just brought it up to date.
bool TCustomListBox::SelectRangeFlags(int A, int B) {
    if (A > B) std::swap(A, B);
    bool changed = false;
    for (TListBoxItem* item : Items()) {
        const bool in = item->FListIndex >= A && item->FListIndex <= B;
        if (item->FIsSelected != in) {
            item->SetIsSelected(in);
            changed = true;
        }
    }
    return changed;
}

void TCustomListBox::SelectRange(TListBoxItem* AItem1, TListBoxItem* AItem2) {
    if (!AItem1 || !AItem2 || AItem1->GetListBox() != this || AItem2->GetListBox() != this) return;
    // The result is dropped: a range set from code raises no OnChange and leaves the current row
    // and the anchor alone.
    SelectRangeFlags(AItem1->GetIndex(), AItem2->GetIndex());
}

// The current row stays, so GetItemIndex() can still name a row that is no longer selected. No
// OnChange is raised.
void TCustomListBox::ClearSelection() {
    for (TListBoxItem* item : Items())
        item->SetIsSelected(false);
}

void TCustomListBox::SelectAll() {
    for (TListBoxItem* item : Items())
        item->SetIsSelected(true);
}

void TCustomListBox::ScrollToItem(TListBoxItem* AItem) {
    if (!AItem || AItem->GetListBox() != this) return;
    // A row missing from FRows may not have been placed yet, so its bounds could not be trusted
    // without a layout.
    if (FRows.empty() || std::find(FRows.begin(), FRows.end(), AItem) == FRows.end()) Realign();
    const TRectF r = AItem->GetBoundsRect();
    const TPointF vp = GetViewportPosition();
    const float h = GetViewportSize().Height;
    // Scrolls no further than needed. A row at 95 to 114 in a viewport 100 high at 0 moves the
    // view to 14, which puts the row at the bottom edge.
    if (r.Top < vp.Y)
        SetViewportPosition({vp.X, r.Top});
    else if (r.Bottom > vp.Y + h)
        SetViewportPosition({vp.X, r.Bottom - h});
}

void TCustomListBox::DoChange() {
    if (OnChange) OnChange(this);
}

void TCustomListBox::ItemCheckChanged(TListBoxItem* AItem) {
    // The sender is the row, not the list, so a handler knows which check changed.
    if (OnChangeCheck) OnChangeCheck(AItem);
}

void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TScrollBox::MouseDown(Button, Shift, X, Y);
    SetFocus();
    TListBoxItem* item = ItemByPoint(X, Y);
    // Kept for MouseUp(), which reports a click when the button is released over the same row.
    FPressedItem = Button == mbLeft ? item : nullptr;
    if (!item || Button != mbLeft || !item->GetEnabled()) return;
    switch (MultiSelectStyle) {
    case TMultiSelectStyle::None:
        FAnchor = item;
        MoveTo(item, false, false);
        break;
    case TMultiSelectStyle::Default:
        FAnchor = item;
        // Other rows keep their state. The toggle is itself a change, so MoveTo() is told so even
        // if the row was already current.
        item->SetIsSelected(!item->FIsSelected);
        MoveTo(item, true, true);
        break;
    case TMultiSelectStyle::Extended:
        if (Shift.Contains(ssShift)) {
            // The anchor stays put between clicks with Shift, so the range turns around it: from
            // anchor 2, a click on 5 selects 2 to 5, and one on 1 then selects 1 to 2.
            if (!FAnchor) FAnchor = FCurrent ? FCurrent : item;
            const bool changed = SelectRangeFlags(FAnchor->GetIndex(), item->GetIndex());
            MoveTo(item, true, changed);
        } else if (Shift.Contains(ssCtrl)) {
            FAnchor = item;
            item->SetIsSelected(!item->FIsSelected);
            MoveTo(item, true, true);
        } else {
            FAnchor = item;
            MoveTo(item, false, false);
        }
        break;
    }
}

void TCustomListBox::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TListBoxItem* pressed = FPressedItem;
    // Cleared before any handler runs, so the press cannot count for a later release.
    FPressedItem = nullptr;
    TScrollBox::MouseUp(Button, Shift, X, Y);
    if (Button == mbLeft && pressed && pressed == ItemByPoint(X, Y) && OnItemClick) OnItemClick(this, pressed);
}

void TCustomListBox::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    TScrollBox::KeyDown(Key, KeyChar, Shift);
    // A key of 0 was used up by the base class.
    if (Key == 0 || FRows.empty()) return;
    // Moves go over the rows that show and are enabled.
    const auto row = std::find(FRows.begin(), FRows.end(), FCurrent);
    // -1 stands for no current row, or one that is hidden. Down then starts at the first row, and
    // Up at the last.
    const int at = row == FRows.end() ? -1 : int(row - FRows.begin());
    const int n = int(FRows.size());
    // A viewport 100 high with rows of 19 gives a page of 5. At least 1, so paging still moves in
    // a very low list.
    const int page = std::max(1, int(GetViewportSize().Height / (FItemHeight > 0 ? FItemHeight : cDefaultItemHeight)));
    int to = at;
    switch (Key) {
    case vkUp:
        to = at < 0 ? n - 1 : at - 1;
        break;
    case vkDown:
        to = at + 1;
        break;
    case vkHome:
        to = 0;
        break;
    case vkEnd:
        to = n - 1;
        break;
    case vkPrior:
        to = std::max(0, at - page);
        break;
    case vkNext:
        to = std::min(n - 1, std::max(0, at) + page);
        break;
    case vkSpace:
        // Space toggles the current row where several may be selected; with MultiSelectStyle None
        // the key is left for others.
        if (FCurrent && MultiSelectStyle != TMultiSelectStyle::None) {
            FCurrent->SetIsSelected(!FCurrent->FIsSelected);
            DoChange();
            Key = 0;
        }
        return;
    default:
        return;
    }
    // From here the key counts as used, even when the move leads nowhere.
    Key = 0;
    // Disabled rows are passed in the direction of the move: Down from 2 with 3 disabled lands on
    // 4. Running off either end leaves the current row as it is.
    const int step = to < at ? -1 : 1;
    while (to >= 0 && to < n && !FRows[size_t(to)]->GetEnabled())
        to += step;
    if (to < 0 || to >= n || to == at) return;
    TListBoxItem* target = FRows[size_t(to)];
    // FAnchor stays in place here, as with the mouse, so further keys with Shift grow or shrink
    // the same range.
    if (MultiSelectStyle == TMultiSelectStyle::Extended && Shift.Contains(ssShift)) {
        if (!FAnchor) FAnchor = FCurrent ? FCurrent : target;
        const bool changed = SelectRangeFlags(FAnchor->GetIndex(), target->GetIndex());
        MoveTo(target, true, changed);
        return;
    }
    FAnchor = target;
    MoveTo(target, false, false);
}

// ---------------------------------------------------------------- combo box

TComboBox::TComboBox(TComponent* AOwner) : TStyledControl(AOwner) {
    SetCanFocus(true);
    SetStyleLookup(u"comboboxstyle");
    FPopup = new TPopup(this);
    FPopup->SetStyleLookup(u"combopopupstyle");
    FPopup->SetPlacementTarget(this);
    FPopup->SetPlacement(TPlacement::Bottom);
    FPopup->GetPadding().SetRect({2, 2, 2, 2});
    FPopup->OnClosePopup = [this](TObject*) { PopupClosed(); };
    FPopup->SetParent(this);
    FListBox = new TListBox(this);
    FListBox->SetAlign(TAlignLayout::Client);
    FListBox->SetParent(FPopup);
    // The face shows the selected row, so it is repainted before the combo box passes the change
    // on under its own name.
    FListBox->OnChange = [this](TObject*) {
        Repaint();
        if (OnChange) OnChange(this);
    };
    // Closing hangs on the click, not on OnChange, so picking the row that is already chosen
    // closes the list as well.
    FListBox->OnItemClick = [this](TCustomListBox*, TListBoxItem*) { CloseDropDown(); };
}

TComboBox::~TComboBox() {
    BeginDestruction();
}

void TComboBox::DoInsertObject(int Index, TFmxObject* AObject) {
    // Items placed on the combo box belong to its list.
    if (FListBox && dynamic_cast<TListBoxItem*>(AObject)) {
        FListBox->AddObject(AObject);
        return;
    }
    TStyledControl::DoInsertObject(Index, AObject);
}

void TComboBox::ApplyStyle() {
    TStyledControl::ApplyStyle();
    // The face draws the item in the style's "content" (above the background, below the rest).
    FContentObject = dynamic_cast<TControl*>(FindStyleResource(u"content"));
    if (FContentObject)
        FContentObject->OnPaint = [this](TObject*, TCanvas* ACanvas, const TRectF& ARect) {
            PaintContent(*ACanvas, ARect);
        };
    // PaintContent() draws the text, so the style's own text part is hidden to keep it from
    // showing as well.
    if (auto* text = dynamic_cast<TText*>(FindStyleResource(u"text"))) text->SetVisible(false);
}

void TComboBox::FreeStyle() {
    // Dropped before the base class releases the style, since the pointer leads to one of its
    // parts.
    FContentObject = nullptr;
    TStyledControl::FreeStyle();
}

void TComboBox::AfterPaint() {
    TStyledControl::AfterPaint();
    // Without a style part to draw in, over the whole face.
    if (!FContentObject)
        if (TCanvas* canvas = GetCanvas()) PaintContent(*canvas, GetLocalRect());
}

void TComboBox::PaintContent(TCanvas& ACanvas, const TRectF& AFace) {
    TListBoxItem* item = GetSelected();
    if (!item) return;
    // Font and colour come from the chosen row, so the face looks like that row in the list.
    ACanvas.Font = item->GetFont();
    ACanvas.Fill = TBrush(TBrushKind::Solid, item->GetFontColor());
    ACanvas.FillText(AFace, item->GetText(), false, GetAbsoluteOpacity(), {}, TTextAlign::Leading);
}

bool TComboBox::GetDroppedDown() const {
    return FPopup->GetIsOpen() || (FNativePopup && FNativePopup->GetIsOpen());
}

TListBox* TComboBox::OpenList() const {
    return FNativePopup && FNativePopup->GetIsOpen() ? FNativeList : FListBox;
}

// The popup and its list are made on first use and kept, while the rows are copied afresh at each
// opening. FListBox goes on holding the real choice.
void TComboBox::DropDownNative() {
    if (!FNativePopup) {
        FNativePopup = new TPopup(this);
        FNativePopup->SetStyleLookup(u"combopopupstyle");
        FNativePopup->SetPlacementTarget(this);
        FNativePopup->SetPlacement(TPlacement::Bottom);
        FNativePopup->GetPadding().SetRect({2, 2, 2, 2});
        FNativePopup->OnClosePopup = [this](TObject*) { PopupClosed(); };
        FNativePopup->SetVisible(false);
        FNativePopup->SetParent(this);
        FNativeList = new TListBox(this);
        FNativeList->SetAlign(TAlignLayout::Client);
        FNativeList->SetParent(FNativePopup);
        // Copies stand in the same order as the rows of FListBox, so the index can be carried over
        // as it is. OnChange of the combo box then comes from FListBox.
        FNativeList->OnChange = [this](TObject*) { SetItemIndex(FNativeList->GetItemIndex()); };
        // As in the platform's list, the rows themselves hear the pointer: their own handlers run.
        auto toItem = [this](TListBoxItem* AItem, float& X, float& Y) {
            const TPointF p = AItem->AbsoluteToLocal(FNativeList->LocalToAbsolute({X, Y}));
            X = p.X;
            Y = p.Y;
        };
        FNativeList->OnMouseMove = [this, toItem](TObject*, TShiftState Shift, float X, float Y) {
            TListBoxItem* item = FNativeList->ItemByPoint(X, Y);
            // X and Y are turned into the row's own coordinates just when the row has a handler to
            // receive them.
            if (!item || !item->OnMouseMove) return;
            toItem(item, X, Y);
            item->OnMouseMove(item, Shift, X, Y);
        };
        FNativeList->OnMouseDown = [this, toItem](TObject*, TMouseButton Button, TShiftState Shift, float X, float Y) {
            TListBoxItem* item = FNativeList->ItemByPoint(X, Y);
            if (!item || !item->OnMouseDown) return;
            toItem(item, X, Y);
            item->OnMouseDown(item, Button, Shift, X, Y);
        };
        FNativeList->OnItemClick = [this](TCustomListBox*, TListBoxItem* AItem) {
            // The row's OnClick may destroy the combo box, so it is closed only if it still
            // exists.
            TFmxWeakRef self(this);
            if (AItem && AItem->OnClick) AItem->OnClick(AItem);
            if (self.Get()) CloseDropDown();
        };
    }
    // Clearing raises no OnChange, so the old choice is not overwritten through the handler above.
    FNativeList->Clear();
    for (int i = 0; i < GetCount(); ++i)
        FNativeList->AddItem(GetListItem(i)->GetText());
    // The handler is taken off while the copy takes over the present choice, as this is no choice
    // by the user.
    const TNotifyEvent change = FNativeList->OnChange;
    FNativeList->OnChange = nullptr;
    FNativeList->SetItemIndex(GetItemIndex());
    FNativeList->OnChange = change;
    // The list is filled before OnPopup, so its handlers may reach the copies.
    TFmxWeakRef self(this);
    if (OnPopup) OnPopup(this);
    // The handler may have destroyed the combo box or opened or closed lists itself; if one is
    // open now, there is nothing left to do.
    if (!self.Get() || GetDroppedDown()) return;
    const TRectF pad = FNativePopup->GetPadding().GetRect();
    // Three copies of 19 with a padding of 2 above and below make 61.
    FNativePopup->SetSize(GetWidth(), FNativeList->DropDownHeight(DropDownCount) + pad.Top + pad.Bottom);
    FNativePopup->Popup();
    if (TListBoxItem* current = FNativeList->GetSelected()) FNativeList->ScrollToItem(current);
}

void TComboBox::DropDown() {
    if (GetDroppedDown()) {
        CloseDropDown();
        return;
    }
    if (!GetScene()) return;
    if (DropDownKind == TDropDownKind::Native) {
        DropDownNative();
        return;
    }
    // Raised before the list is measured, so rows that the handler adds count towards the height.
    if (OnPopup) OnPopup(this);
    // As wide as the face, as high as DropDownCount rows (fewer when the list is shorter).
    const TRectF pad = FPopup->GetPadding().GetRect();
    FPopup->SetSize(GetWidth(), FListBox->DropDownHeight(DropDownCount) + pad.Top + pad.Bottom);
    FPopup->Popup();
    if (TListBoxItem* current = FListBox->GetSelected()) FListBox->ScrollToItem(current);
}

void TComboBox::CloseDropDown() {
    if (FNativePopup) FNativePopup->ClosePopup();
    FPopup->ClosePopup();
}

// A press on the face while the list is open first closes it and sets FClosedByThisPress;
// MouseDown() then sees the flag and does not open the list again.
void TComboBox::PopupClosed() {
    // A click outside closes the list before the form routes it; when it lands on the face, it stays
    // closed.
    FClosedByThisPress = true;
    // If the press lands elsewhere, MouseDown() does not clear the flag, so a queued call does it
    // after the current event. The weak reference covers a combo box destroyed before then.
    TFmxWeakRef self(this);
    TThread::ForceQueue(nullptr, [self] {
        if (auto* combo = static_cast<TComboBox*>(self.Get())) combo->FClosedByThisPress = false;
    });
    Repaint();
    if (OnClosePopup) OnClosePopup(this);
}

void TComboBox::SetNewScene(IScene* AScene) {
    // A combo box leaving its form closes its list.
    if (AScene != GetScene()) CloseDropDown();
    // Comes after the closing, so the popup closes while the combo box still has its old scene.
    TStyledControl::SetNewScene(AScene);
}

void TComboBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    SetFocus();
    if (Button == mbLeft && !FClosedByThisPress) DropDown();
    FClosedByThisPress = false;
}

void TComboBox::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    TStyledControl::MouseWheel(Shift, WheelDelta, Handled);
    // An open list leaves the face's choice alone.
    if (Handled || WheelDelta == 0 || GetDroppedDown() || !GetEnabled() || GetCount() == 0) return;
    // Set even at either end of the list, so that the wheel does not start to scroll a surrounding
    // control there.
    Handled = true;
    const int index = GetItemIndex();
    // One row per event, whatever the size of WheelDelta, and held at both ends. Without a choice
    // (-1), both directions give row 0.
    const int to = WheelDelta < 0 ? std::min(GetCount() - 1, index + 1) : std::max(0, index - 1);
    if (to != index) SetItemIndex(to);
}

void TComboBox::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    TStyledControl::KeyDown(Key, KeyChar, Shift);
    if (Key == 0) return;
    if (GetDroppedDown()) {
        // Moves in the open list take effect at once, so both keys just close it; Escape does not
        // bring back the earlier choice.
        if (Key == vkEscape || Key == vkReturn) {
            CloseDropDown();
            Key = 0;
            return;
        }
        OpenList()->KeyDown(Key, KeyChar, Shift);
        return;
    }
    // Function key codes follow one another, so vkF1 + 3 is F4.
    if ((Key == vkDown && Shift.Contains(ssAlt)) || Key == vkF1 + 3) {
        DropDown();
        Key = 0;
        return;
    }
    // With the list closed, the keys change the choice directly and stop at both ends. In an empty
    // list the index has no row, which SetItemIndex() treats as no choice.
    int to = GetItemIndex();
    if (Key == vkUp)
        to = std::max(0, to - 1);
    else if (Key == vkDown)
        to = std::min(GetCount() - 1, to + 1);
    else if (Key == vkHome)
        to = 0;
    else if (Key == vkEnd)
        to = GetCount() - 1;
    else
        return;
    Key = 0;
    SetItemIndex(to);
}
