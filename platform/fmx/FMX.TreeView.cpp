/*
 * Shows nested items as one flat list of rows and runs selection, mouse and keys on that list.
 * DoRealign walks the items through LayoutLevel and fills two parallel lists, FListed (the items)
 * and FTops (their tops in the content), and writes each item's row numbers back into it.
 * Painting, hit tests, scrolling and keys then read those lists instead of the tree. An item that
 * changes its size, visibility, children or expansion calls StructureChanged, which asks for a new
 * layout. An item about to leave goes through ItemRemoving first, so the lists hold no pointer to
 * it.
 */
#include "platform/fmx/FMX.TreeView.h"

#include <algorithm>

#include "platform/fmx/FMX.RowSpan.h"

namespace {

// The height a new item starts with; it decides the row's height only while the tree's FItemHeight
// is 0 or less.
constexpr float cDefaultItemHeight = 19;

// A copy of the list: the body may change the children.
template <class F> void ForEachSubItem(const TTreeViewItem* AParent, F&& f) {
    // The copy holds bare pointers, so the body must not free a sibling whose turn is still to
    // come.
    const std::vector<TTreeViewItem*> items = AParent->Items();
    for (TTreeViewItem* item : items)
        if (!item->IsDestroying()) f(item);
}

// An item answers from its cached list, any other parent (the tree's content) by casting its
// children one by one. The second way makes no copy of its own, so the body must not add or remove
// children; Clear gathers the items first for that reason.
template <class F> void ForEachItem(const TFmxObject* AParent, F&& f) {
    if (const auto* parent = dynamic_cast<const TTreeViewItem*>(AParent)) return ForEachSubItem(parent, f);
    for (TFmxObject* o : AParent->GetChildren())
        if (auto* item = dynamic_cast<TTreeViewItem*>(o); item && !item->IsDestroying()) f(item);
}

// Parents come before their children. The children are read after f has run on the item, so f must
// leave the item alive.
template <class F> void ForEachItemDeep(const TFmxObject* AParent, F&& f) {
    ForEachItem(AParent, [&](TTreeViewItem* item) {
        f(item);
        ForEachItemDeep(item, f);
    });
}

} // namespace

// ---------------------------------------------------------------- item

TTreeViewItem::TTreeViewItem(TComponent* AOwner) : TTextControl(AOwner) {
    // The tree takes the clicks and decides the selection; controls inside a row still take their own.
    SetHitTest(false);
    SetHeight(cDefaultItemHeight);
    SetStyleLookup(u"treeviewitemstyle");
}

// Called while the object is still a TTreeViewItem: in the base destructors its overrides and
// casts to this type no longer work.
TTreeViewItem::~TTreeViewItem() {
    BeginDestruction();
}

// Climbs past the parent items to the first ancestor that is none, the content, whose parent must
// be the tree. From B in tree > content > A > B it passes A and stops at the content. Null for an
// item that hangs in no tree.
TCustomTreeView* TTreeViewItem::GetTreeView() const {
    for (TFmxObject* p = GetParent(); p; p = p->GetParent()) {
        if (dynamic_cast<TTreeViewItem*>(p)) continue;
        return p->GetParent() ? dynamic_cast<TCustomTreeView*>(p->GetParent()) : nullptr;
    }
    return nullptr;
}

TTreeViewItem* TTreeViewItem::GetParentItem() const {
    return dynamic_cast<TTreeViewItem*>(GetParent());
}

// Built on the first call after a change and kept until FItemsValid falls. Items being destroyed
// may still be in it, so callers test IsDestroying themselves.
const std::vector<TTreeViewItem*>& TTreeViewItem::Items() const {
    if (!FItemsValid) {
        FItems.clear();
        for (TFmxObject* o : GetChildren())
            if (auto* item = dynamic_cast<TTreeViewItem*>(o)) FItems.push_back(item);
        FItemsValid = true;
    }
    return FItems;
}

// Direct children only, hidden ones included.
int TTreeViewItem::GetCount() const {
    int n = 0;
    for (const TTreeViewItem* item : Items())
        if (!item->IsDestroying()) ++n;
    return n;
}

// Index counts down on live items only, so one being destroyed takes no number; a negative or too
// large Index gives null.
TTreeViewItem* TTreeViewItem::GetItem(int Index) const {
    for (TTreeViewItem* item : Items())
        if (!item->IsDestroying() && Index-- == 0) return item;
    return nullptr;
}

// Counts only sibling items, not other controls between them. It is -1 without a parent, and also
// while this item is being destroyed, as ForEachItem skips it.
int TTreeViewItem::GetIndex() const {
    int n = 0, r = -1;
    if (GetParent())
        ForEachItem(GetParent(), [&](TTreeViewItem* item) {
            if (item == this) r = n;
            ++n;
        });
    return r;
}

int TTreeViewItem::GetGlobalIndex() const {
    // As of the last layout (inside BeginUpdate/EndUpdate it waits for the end).
    return GetTreeView() ? FGlobalIndex : -1;
}

// A top item has level 1, while LayoutLevel counts from 0; DoRealign subtracts 1 for that reason.
int TTreeViewItem::GetLevel() const {
    int level = 1;
    for (TTreeViewItem* p = GetParentItem(); p; p = p->GetParentItem())
        ++level;
    return level;
}

// The flag changes before the trigger starts, because GetTriggerState answers from it.
void TTreeViewItem::SetIsExpanded(bool v) {
    if (v == FIsExpanded) return;
    FIsExpanded = v;
    StartTriggerAnimation(this, u"IsExpanded");
    if (TCustomTreeView* tree = GetTreeView()) tree->StructureChanged();
}

// Marks this item only: the tree's current item and OnChange are left to the tree's own methods.
void TTreeViewItem::SetIsSelected(bool v) {
    if (v == FIsSelected) return;
    FIsSelected = v;
    StartTriggerAnimation(this, u"IsSelected");
    Repaint();
}

void TTreeViewItem::SetIsChecked(bool v) {
    if (v == FIsChecked) return;
    FIsChecked = v;
    StartTriggerAnimation(this, u"IsChecked");
    Repaint();
    if (TCustomTreeView* tree = GetTreeView()) tree->ItemCheckChanged(this);
}

bool TTreeViewItem::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (AProperty == u"IsSelected") {
        AValue = FIsSelected;
        return true;
    }
    if (AProperty == u"IsExpanded") {
        AValue = FIsExpanded;
        return true;
    }
    if (AProperty == u"IsChecked") {
        AValue = FIsChecked;
        return true;
    }
    return TTextControl::GetTriggerState(AProperty, AValue);
}

// With no fixed FItemHeight the item's own height moves all rows below it. A resize made by the
// layout itself ends at FLayingOut in StructureChanged.
void TTreeViewItem::Resize() {
    TTextControl::Resize();
    if (TCustomTreeView* tree = GetTreeView()) tree->StructureChanged();
}

void TTreeViewItem::VisibleChanged() {
    TTextControl::VisibleChanged();
    if (TCustomTreeView* tree = GetTreeView()) tree->StructureChanged();
}

void TTreeViewItem::ApplyStyle() {
    TTextControl::ApplyStyle();
    UpdateExpander();
}

// Hides the button's children rather than the button, whose own visibility MouseDown reads to
// choose the area that takes the click.
void TTreeViewItem::UpdateExpander() {
    if (auto* button = dynamic_cast<TControl*>(FindStyleResource(u"button"))) {
        const bool any = GetCount() > 0;
        for (TFmxObject* o : button->GetChildren())
            if (TControl* c = o->AsControl()) c->SetVisible(any);
    }
}

// This is also where the layout put off by ItemRemoving happens, once the child is gone from the
// list.
void TTreeViewItem::ChangeChildren() {
    TTextControl::ChangeChildren();
    if (!IsDestroying()) UpdateExpander();
    if (TCustomTreeView* tree = GetTreeView()) tree->StructureChanged();
}

// The parent's cached list follows the order of its children, so it is built anew at the next
// Items().
void TTreeViewItem::ChangeOrder() {
    TTextControl::ChangeOrder();
    if (TTreeViewItem* parent = GetParentItem()) parent->FItemsValid = false;
}

void TTreeViewItem::DoInsertObject(int Index, TFmxObject* AObject) {
    TTextControl::DoInsertObject(Index, AObject);
    // Appended items keep the list; one put between others renews it.
    if (FItemsValid)
        if (auto* item = dynamic_cast<TTreeViewItem*>(AObject)) {
            // The child is already inserted here: appended to three children it has Index 3 and
            // the count is 4, so 3 >= 3 and the list just grows. At Index 1 the test fails and the
            // list is dropped.
            if (Index >= GetChildrenCount() - 1)
                FItems.push_back(item);
            else
                FItemsValid = false;
        }
}

// The tree is told before the base detaches the child, while the parent links it searches by still
// stand.
void TTreeViewItem::DoRemoveObject(TFmxObject* AObject) {
    if (FItemsValid) std::erase(FItems, AObject);
    if (auto* item = dynamic_cast<TTreeViewItem*>(AObject))
        if (TCustomTreeView* tree = GetTreeView(); tree && !tree->IsDestroying()) tree->ItemRemoving(item);
    TTextControl::DoRemoveObject(AObject);
}

// Parts of the row itself always count as in view; child items only while this one is expanded and
// the tree has them, or rows below them, in its view range.
bool TTreeViewItem::ChildInView(const TControl& AChild) const {
    const auto* item = dynamic_cast<const TTreeViewItem*>(&AChild);
    if (!item) return true;
    const TCustomTreeView* tree = GetTreeView();
    return FIsExpanded && tree && tree->InView(*item);
}

// ---------------------------------------------------------------- tree

TCustomTreeView::TCustomTreeView(TComponent* AOwner) : TScrollBox(AOwner) {
    SetCanFocus(true);
    SetStyleLookup(u"treeviewstyle");
    // Carries no row: DoRealign puts it at the end of the last row so that the scroll range
    // reaches there. It is no TTreeViewItem, so the item loops pass over it.
    FExtent = new TControl(nullptr);
    FExtent->SetHitTest(false);
    FExtent->SetParent(this);
}

TCustomTreeView::~TCustomTreeView() {
    BeginDestruction();
}

int TCustomTreeView::GetCount() const {
    int n = 0;
    ForEachItem(GetContent(), [&](TTreeViewItem*) { ++n; });
    return n;
}

// The loop runs to its end, but Index is below 0 after the match, so no later item can replace the
// result.
TTreeViewItem* TCustomTreeView::GetItem(int Index) const {
    TTreeViewItem* r = nullptr;
    ForEachItem(GetContent(), [&](TTreeViewItem* item) {
        if (Index-- == 0) r = item;
    });
    return r;
}

// Rows of the last layout, so hidden items and those under a collapsed parent are not counted.
int TCustomTreeView::GetGlobalCount() const {
    return int(FListed.size());
}

TTreeViewItem* TCustomTreeView::ItemByGlobalIndex(int Index) const {
    return Index >= 0 && Index < int(FListed.size()) ? FListed[size_t(Index)] : nullptr;
}

// FLayingOut keeps the size changes made by a layout from asking for another one.
void TCustomTreeView::StructureChanged() {
    if (!FLayingOut && !IsDestroying()) Realign();
}

void TCustomTreeView::ContentChanged() {
    StructureChanged();
}

// Top items leave through the content, deeper ones through TTreeViewItem::DoRemoveObject; both end
// in ItemRemoving.
void TCustomTreeView::ContentBeforeRemoveObject(TFmxObject* AObject) {
    if (auto* item = dynamic_cast<TTreeViewItem*>(AObject)) ItemRemoving(item);
}

// Takes the item and all below it out of the lists, the selection and the anchor. FSelected
// becomes null without a call of OnChange.
void TCustomTreeView::ItemRemoving(TTreeViewItem* AItem) {
    auto inSubtree = [AItem](const TTreeViewItem* x) { return x == AItem || AItem->IsChild(x); };
    if (FSelected && inSubtree(FSelected)) FSelected = nullptr;
    if (FAnchor && inSubtree(FAnchor)) FAnchor = nullptr;
    // Until the next layout the remaining rows keep their places; none of the removed may be touched.
    std::vector<int> renumbered(FListed.size());
    // Closes the gaps in place; w never passes i, so no row is overwritten before it is read. With
    // rows A, B, C, D, where A holds B and B holds C, removing B gives renumbered 0, 0, 0, 1: A's
    // last row goes from 2 to 0 and D moves to 1.
    size_t w = 0;
    for (size_t i = 0; i < FListed.size(); ++i)
        if (!inSubtree(FListed[i])) {
            renumbered[i] = int(w);
            FListed[w] = FListed[i];
            FTops[w] = FTops[i];
            ++w;
        } else {
            renumbered[i] = int(w) - 1; // the last row kept before it
            FListed[i]->FGlobalIndex = FListed[i]->FSubtreeLast = -1;
        }
    FListed.resize(w);
    FTops.resize(w);
    for (size_t i = 0; i < FListed.size(); ++i) {
        TTreeViewItem* item = FListed[i];
        item->FGlobalIndex = int(i);
        // An item's old last row is itself or one below it, so the new number is never less than
        // the item's own.
        if (item->FSubtreeLast >= 0) item->FSubtreeLast = renumbered[size_t(item->FSubtreeLast)];
    }
    // The layout waits for the parent's change notification: now it would still list the item.
    UpdateViewRange();
}

// Above 0 every row gets this height; at 0 or less each item keeps its own.
void TCustomTreeView::SetItemHeight(float v) {
    if (v == FItemHeight) return;
    FItemHeight = v;
    Realign();
}

void TCustomTreeView::SetIndent(float v) {
    if (v == FIndent) return;
    FIndent = v;
    Realign();
}

// Y runs on through the whole recursion in content coordinates; AParentTop turns it into the
// parent's. With rows of 19, indent 20, width 200 and no margins, a top item at 0 has its first
// child at x 20, y 19, width 180. That child's own first child is at Y 38, so its bounds are x 20,
// y 38 - 19 = 19, width 160, and all right edges meet at 200.
void TCustomTreeView::LayoutLevel(TFmxObject* AParent, int ALevel, float& Y, float AParentTop, bool AListed) {
    const float width = GetViewportSize().Width;
    // Below the top level the parent is an item (the recursion below), whose list needs no casts.
    const auto each = [&](auto&& f) {
        if (ALevel > 0)
            ForEachSubItem(static_cast<TTreeViewItem*>(AParent), f);
        else
            ForEachItem(AParent, f);
    };
    each([&](TTreeViewItem* item) {
        if (!AListed || !item->GetVisible()) {
            // Not listed: neither it nor anything below it paints or takes hits.
            item->FGlobalIndex = item->FSubtreeLast = -1;
            // Deeper items may still carry numbers of an earlier layout, which would make InView
            // and ListedSelfOrAncestor take them for listed.
            ForEachItemDeep(item, [](TTreeViewItem* sub) { sub->FGlobalIndex = sub->FSubtreeLast = -1; });
            return;
        }
        const float h = FItemHeight > 0 ? FItemHeight : item->GetHeight();
        const float x = ALevel == 0 ? 0 : FIndent;
        // An item's top margin is room above its row, its bottom margin room below its subtree.
        Y += std::max(0.0f, item->GetMargins().GetTop());
        const TRectF r(x, Y - AParentTop, x + std::max(0.0f, width - FIndent * float(ALevel)), Y - AParentTop + h);
        if (item->GetBoundsRect() != r) item->SetBoundsRect(r);
        // The number is taken before both lists grow, so it fits FListed and FTops alike.
        item->FGlobalIndex = int(FListed.size());
        FListed.push_back(item);
        FTops.push_back(Y);
        const float top = Y;
        Y += h;
        // Also done for a collapsed item: AListed is then false and the call only clears the
        // numbers below.
        LayoutLevel(item, ALevel + 1, Y, top, item->FIsExpanded);
        // Parents precede children, so a subtree is the unbroken run from FGlobalIndex to
        // FSubtreeLast; with nothing listed below, both are the same.
        item->FSubtreeLast = int(FListed.size()) - 1;
        Y += std::max(0.0f, item->GetMargins().GetBottom());
    });
}

void TCustomTreeView::DoRealign() {
    if (FLayingOut) return;
    FLayingOut = true;
    FListed.clear();
    FTops.clear();
    float y = 0;
    LayoutLevel(GetContent(), 0, y, 0, true);
    // Empty rectangles count for no bounds: one pixel ending at the last row's bottom.
    FExtent->SetBounds(0, y - 1, 1, 1);
    FExtent->SetVisible(y > 0);
    FLayingOut = false;
    // Kept from before the base's realign, to be compared with the width after it.
    const float width = GetViewportSize().Width;
    TScrollBox::DoRealign();
    // The vertical bar may have narrowed the viewport.
    if (GetViewportSize().Width != width) {
        FLayingOut = true;
        // Tops and heights don't depend on the width, so setting the widths is enough. If the
        // viewport went from 200 to 184, an item of level 3 with indent 20 gets 184 - 40 = 144.
        for (TTreeViewItem* item : FListed)
            item->SetWidth(std::max(0.0f, GetViewportSize().Width - FIndent * float(item->GetLevel() - 1)));
        FLayingOut = false;
    }
    UpdateViewRange();
}

void TCustomTreeView::ViewportChanged() {
    UpdateViewRange();
}

// Needs FTops and FListed to agree, so it runs after each change of them as well as after
// scrolling. A row's bottom here leaves out its children, which have rows of their own.
void TCustomTreeView::UpdateViewRange() {
    const float top = GetViewportPosition().Y;
    const float bottom = top + GetViewportSize().Height;
    const auto rowBottom = [this](size_t i) {
        return FTops[i] + (FItemHeight > 0 ? FItemHeight : FListed[i]->GetHeight());
    };
    const TRowSpan shown = RowsInBand(
        FListed.size(), top, bottom, [this](size_t i) { return FTops[i]; }, rowBottom);
    FViewFirst = shown.First;
    FViewLast = shown.Last;
    Repaint();
}

// Compares the item's whole run of rows with the view, as children are drawn inside their parent.
// An item at row 3 with rows down to 40 is in a view of 20 to 30, though its own row is scrolled
// away.
bool TCustomTreeView::InView(const TTreeViewItem& AItem) const {
    return AItem.FGlobalIndex >= 0 && AItem.FGlobalIndex <= FViewLast && AItem.FSubtreeLast >= FViewFirst;
}

bool TCustomTreeView::ContentChildInView(const TControl& AChild) const {
    const auto* item = dynamic_cast<const TTreeViewItem*>(&AChild);
    return !item || InView(*item);
}

int TCustomTreeView::FirstVisibleGlobalIndex() const {
    return FViewLast >= FViewFirst ? FViewFirst : -1;
}

int TCustomTreeView::LastVisibleGlobalIndex() const {
    return FViewLast >= FViewFirst ? FViewLast : -1;
}

// Finds the last top not below the point: with tops 0, 19, 38 and y 25 the search stops at 38 and
// one back is row 1. The final height test gives null for the room left by margins and below the
// last row. X only has to lie in the viewport.
TTreeViewItem* TCustomTreeView::ItemByPoint(float X, float Y) const {
    const TSizeF vp = GetViewportSize();
    if (X < 0 || Y < 0 || X >= vp.Width || Y >= vp.Height) return nullptr;
    const float y = Y + GetViewportPosition().Y;
    auto it = std::upper_bound(FTops.begin(), FTops.end(), y);
    if (it == FTops.begin()) return nullptr;
    const size_t i = size_t(it - FTops.begin()) - 1;
    TTreeViewItem* item = FListed[i];
    const float h = FItemHeight > 0 ? FItemHeight : item->GetHeight();
    return y < FTops[i] + h ? item : nullptr;
}

// Scrolls no further than needed: a row from 95 to 114 in a viewport of 100 at 0 moves it to 14.
// Items that are not listed are ignored; their parents are not expanded.
void TCustomTreeView::ScrollToItem(TTreeViewItem* AItem) {
    if (!AItem || AItem->GetTreeView() != this) return;
    const int g = AItem->GetGlobalIndex();
    if (g < 0) return;
    const float top = FTops[size_t(g)];
    const float bottom = top + (FItemHeight > 0 ? FItemHeight : AItem->GetHeight());
    const TPointF vp = GetViewportPosition();
    const float h = GetViewportSize().Height;
    if (top < vp.Y)
        SetViewportPosition({vp.X, top});
    else if (bottom > vp.Y + h)
        SetViewportPosition({vp.X, bottom - h});
}

void TCustomTreeView::ExpandAll() {
    BeginUpdate();
    ForEachItemDeep(GetContent(), [](TTreeViewItem* item) {
        // Items without children stay unmarked, so they don't appear expanded when children are
        // added later.
        if (item->GetCount() > 0) item->SetIsExpanded(true);
    });
    EndUpdate();
}

void TCustomTreeView::CollapseAll() {
    BeginUpdate();
    ForEachItemDeep(GetContent(), [](TTreeViewItem* item) { item->SetIsExpanded(false); });
    EndUpdate();
}

void TCustomTreeView::Clear() {
    BeginUpdate();
    std::vector<TTreeViewItem*> top;
    ForEachItem(GetContent(), [&](TTreeViewItem* item) { top.push_back(item); });
    // The items were gathered first because each delete changes the content's children.
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        delete *it;
    EndUpdate();
}

// Sets the flags only and tells whether one changed; FSelected and OnChange are the caller's
// concern.
bool TCustomTreeView::UnselectAllBut(const TTreeViewItem* AItem) {
    bool changed = false;
    ForEachItemDeep(GetContent(), [&](TTreeViewItem* item) {
        if (item->FIsSelected != (item == AItem)) {
            item->SetIsSelected(item == AItem);
            changed = true;
        }
    });
    return changed;
}

// FSelected stays, so the keys go on from the same item.
void TCustomTreeView::ClearSelection() {
    UnselectAllBut(nullptr);
}

// Null is allowed and leaves no current item; an item of another tree is ignored. With MultiSelect
// the former item keeps its mark. OnChange comes only if the current item or the new item's mark
// changed.
void TCustomTreeView::SetSelected(TTreeViewItem* AItem) {
    if (AItem && AItem->GetTreeView() != this) return;
    bool changed = AItem != FSelected;
    if (!MultiSelect && changed && FSelected) FSelected->SetIsSelected(false);
    FSelected = AItem;
    if (AItem && !AItem->FIsSelected) {
        AItem->SetIsSelected(true);
        changed = true;
    }
    if (AItem) ScrollToItem(AItem);
    if (changed) DoChange();
}

// Moves the current item and the anchor without marking, scrolling or calling OnChange.
void TCustomTreeView::SetCurrentItem(TTreeViewItem* AItem) {
    if (AItem && AItem->GetTreeView() != this) return;
    FSelected = FAnchor = AItem;
}

void TCustomTreeView::DoChange() {
    if (OnChange) OnChange(this);
}

void TCustomTreeView::ItemCheckChanged(TTreeViewItem* AItem) {
    if (OnChangeCheck) OnChangeCheck(AItem);
}

// The ends may come in either order (5, 2 selects 2 to 5) but must be listed rows. Items not
// listed have -1 and so lose their mark.
bool TCustomTreeView::SelectListedRange(int A, int B) {
    if (A > B) std::swap(A, B);
    bool changed = false;
    ForEachItemDeep(GetContent(), [&](TTreeViewItem* item) {
        const bool in = item->FGlobalIndex >= A && item->FGlobalIndex <= B;
        if (item->FIsSelected != in) {
            item->SetIsSelected(in);
            changed = true;
        }
    });
    return changed;
}

// After a collapse the current item may have no row; its nearest listed ancestor then stands in
// for it.
TTreeViewItem* TCustomTreeView::ListedSelfOrAncestor(TTreeViewItem* AItem) const {
    for (TTreeViewItem* p = AItem; p; p = p->GetParentItem())
        if (p->FGlobalIndex >= 0) return p;
    return nullptr;
}

void TCustomTreeView::MoveSelection(TTreeViewItem* AItem, TShiftState Shift) {
    if (MultiSelect && Shift.Contains(ssShift)) {
        // The anchor stays put over repeated Shift moves, so the range grows and shrinks from the
        // same end.
        TTreeViewItem* anchor = ListedSelfOrAncestor(FAnchor ? FAnchor : FSelected);
        if (!anchor) anchor = AItem;
        FAnchor = anchor;
        bool changed = SelectListedRange(anchor->FGlobalIndex, AItem->FGlobalIndex);
        // Compared before FSelected is overwritten: a move of the current item counts even when no
        // mark changed.
        changed = AItem != FSelected || changed;
        FSelected = AItem;
        ScrollToItem(AItem);
        if (changed) DoChange();
        return;
    }
    if (MultiSelect && Shift.Contains(ssCtrl)) {
        FAnchor = AItem;
        AItem->SetIsSelected(!AItem->FIsSelected);
        // An item switched off by Ctrl does not become current, though it is the anchor for the
        // next Shift.
        if (AItem->FIsSelected) FSelected = AItem;
        DoChange();
        return;
    }
    FAnchor = AItem;
    // A new item clears every mark here, and SetSelected then sets its own. If the item is already
    // current it is kept and only the others go, with OnChange only if a mark changed.
    const bool changed = UnselectAllBut(FSelected == AItem ? AItem : nullptr);
    if (FSelected == AItem) {
        if (changed) DoChange();
        return;
    }
    FSelected = nullptr;
    SetSelected(AItem);
}

void TCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TScrollBox::MouseDown(Button, Shift, X, Y);
    SetFocus();
    TTreeViewItem* item = ItemByPoint(X, Y);
    if (!item || Button != mbLeft || !item->GetEnabled()) return;
    // The expander: the style's "button", else the indent before the text.
    if (item->GetCount() > 0) {
        // The button lies somewhere inside the item's style, so the point goes through absolute
        // coordinates to reach it.
        const TPointF abs = LocalToAbsolute({X, Y});
        const TPointF p = item->AbsoluteToLocal(abs);
        bool onExpander = p.X >= 0 && p.X < FIndent;
        if (auto* button = dynamic_cast<TControl*>(item->FindStyleResource(u"button"));
            button && button->GetVisible()) {
            const TPointF b = button->AbsoluteToLocal(abs);
            onExpander = button->PointInObjectLocal(b.X, b.Y);
        }
        if (onExpander) {
            item->SetIsExpanded(!item->FIsExpanded);
            // A click on the expander leaves the selection as it was.
            return;
        }
    }
    MoveSelection(item, Shift);
    if (Shift.Contains(ssDouble) && item->GetCount() > 0) item->SetIsExpanded(!item->FIsExpanded);
}

void TCustomTreeView::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    TScrollBox::KeyDown(Key, KeyChar, Shift);
    // Key 0 means the base has already used the key.
    if (Key == 0 || FListed.empty()) return;
    TTreeViewItem* at = ListedSelfOrAncestor(FSelected);
    const int g = at ? at->FGlobalIndex : -1;
    const int n = int(FListed.size());
    int to = g;
    switch (Key) {
    case vkUp:
        // With no current row Up starts at the last row; Down gets there from g = -1, which makes
        // 0, the first.
        to = g < 0 ? n - 1 : g - 1;
        break;
    case vkDown:
        to = g + 1;
        break;
    case vkHome:
        to = 0;
        break;
    case vkEnd:
        to = n - 1;
        break;
    case vkLeft:
        if (!at) return;
        Key = 0;
        // Left first closes an open item; only on a closed or childless one does it go to the
        // parent.
        if (at->FIsExpanded && at->GetCount() > 0) {
            at->SetIsExpanded(false);
            return;
        }
        if (TTreeViewItem* parent = at->GetParentItem()) MoveSelection(parent, Shift);
        return;
    case vkRight:
        if (!at) return;
        Key = 0;
        if (at->GetCount() == 0) return;
        if (!at->FIsExpanded) {
            at->SetIsExpanded(true);
            return;
        }
        // Rows list parents before children, so an open item's first listed child is the next row.
        to = g + 1;
        break;
    default:
        return;
    }
    Key = 0;
    // Disabled rows are passed in the direction of the move: Down from 4 with row 5 disabled lands
    // on 6. Leaving the list at either end changes nothing, though the key is used up.
    const int step = to < g ? -1 : 1;
    while (to >= 0 && to < n && !FListed[size_t(to)]->GetEnabled())
        to += step;
    if (to < 0 || to >= n) return;
    // When the current item has no row, at is its ancestor, and landing on that same row still
    // selects it.
    if (to == g && at == FSelected) return;
    MoveSelection(FListed[size_t(to)], Shift);
}
