/*
 * Each arrangement starts from scratch: DoRealign takes the controls back out of the pop-up, puts
 * them at their old places among the children, lets the inherited pass lay out the full set and
 * then moves out whatever lies beyond the layout's bounds. FOutsides carries the moved controls
 * and their places from one pass to the next, so emptying the holders must come before restoring.
 * A click on the drop button repeats this and opens the pop-up at the rectangle computed last;
 * while it is open, its content stays put.
 */
#include "controls/FMX.vxFlowLayoutWithDrop.h"

#include <algorithm>
#include <cmath>

#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.StdCtrls.h"

namespace {

// With no work area known, the pop-up keeps this much room below the button to the screen's bottom.
constexpr float cNoWorkAreaMargin = 60;
constexpr uint32_t cRealignParentIntervalMs = 1;

// The class library's rounding: ties to even.
TRect RoundedRect(const TRectF& r) {
    return TRect{int32_t(std::nearbyint(r.Left)), int32_t(std::nearbyint(r.Top)), int32_t(std::nearbyint(r.Right)),
                 int32_t(std::nearbyint(r.Bottom))};
}

bool Contains(const TRect& outer, const TRect& inner) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

// Points on the edges count as inside, so even an empty rectangle contains (0, 0). PlaceOutsides
// therefore also checks that a work area is known.
bool Contains(const TRect& r, const TPointF& p) {
    return p.X >= float(r.Left) && p.X <= float(r.Right) && p.Y >= float(r.Top) && p.Y <= float(r.Bottom);
}

// The work area of the monitor under the mouse; empty when neither is known.
TRect WorkAreaUnderMouse() {
    auto mouse = MouseService();
    if (!mouse) return {};
    const TPointF p = mouse->GetMousePos();
    // Rounded down rather than towards zero, so that -0.5 becomes -1 and stays on a monitor left
    // of or above the origin.
    TvxMonitor* m = vxPlatform().GetMonitor(TPoint{int32_t(std::floor(p.X)), int32_t(std::floor(p.Y))});
    return m ? m->GetWorkAreaRect() : TRect{};
}

float ScreenHeight() {
    TvxMonitor* m = vxPlatform().GetPrimaryMonitor();
    return m ? float(m->GetBoundsRect().Height()) : 0;
}

} // namespace

TvxFlowLayoutWithDrop::TvxFlowLayoutWithDrop(TComponent* AOwner) : TFlowLayout(AOwner) {
    FOutsideParent = new TPopup(this);
    FOutsideParent->SetStored(false);
    FOutsideParent->SetDragWithParent(true);
    FOutsideParent->SetParent(this);
    FRealignParentTimer = std::make_unique<TTimer>();
    FRealignParentTimer->SetEnabled(false);
    FRealignParentTimer->SetInterval(cRealignParentIntervalMs);
    FRealignParentTimer->OnTimer = MakeMethod(this, &TvxFlowLayoutWithDrop::RealignParentTimer);
}

TvxFlowLayoutWithDrop::~TvxFlowLayoutWithDrop() {
    FRealignParentTimer.reset();
    // An open pop-up first gives its content back to its holders, so that everything comes home.
    FOutsideParent->ClosePopup();
    // Putting the children back can ask for a new arrangement; the flag makes DoRealign return
    // instead of moving them out again.
    FDisableAlign2 = true;
    EmptyOutsideParent();
    RestoreOutsides();
    SetDropButton(nullptr);
    delete FOutsideParent;
    FOutsideParent = nullptr;
    BeginDestruction();
}

// The layout takes over the button's OnClick and OnExit: handlers set before are replaced, and
// both are cleared on release. Nothing is rearranged here, so a new button takes effect with the
// next Realign.
void TvxFlowLayoutWithDrop::SetDropButton(TControl* v) {
    if (v == FDropButton) return;
    if (FDropButton) {
        FDropButton->RemoveFreeNotify(this);
        FDropButton->OnClick = nullptr;
        FDropButton->OnExit = nullptr;
    }
    FDropButton = v;
    if (FDropButton) {
        FDropButton->AddFreeNotify(this);
        FDropButton->OnClick = MakeMethod(this, &TvxFlowLayoutWithDrop::DropButtonClick);
        FDropButton->OnExit = MakeMethod(this, &TvxFlowLayoutWithDrop::DropButtonExit);
    }
}

void TvxFlowLayoutWithDrop::FreeNotification(TObject* AObject) {
    if (AObject == FDropButton) {
        FDropButton = nullptr;
        FRealignParentTimer->SetEnabled(false);
    }
}

void TvxFlowLayoutWithDrop::DropButtonClick(TObject*) {
    IScene* scene = GetScene();
    if (!FOutsideParent || !FDropButton || !scene || !dynamic_cast<TCommonCustomForm*>(scene->GetSceneObject())) return;
    // Arranged again first: the window may have moved since the last arrangement placed the pop-up, and
    // the mouse is now over the button, on the monitor the pop-up should open on.
    Realign();
    FOutsideParent->SetPlacement(TPlacement::Absolute);
    FOutsideParent->Popup(false);
}

void TvxFlowLayoutWithDrop::DropButtonExit(TObject*) {
    CloseDrop();
}

void TvxFlowLayoutWithDrop::CloseDrop() {
    if (FOutsideParent) FOutsideParent->ClosePopup();
}

void TvxFlowLayoutWithDrop::RealignParentTimer(TObject*) {
    FRealignParentTimer->SetEnabled(false);
    if (TControl* p = GetParentControl()) p->Realign();
}

void TvxFlowLayoutWithDrop::EmptyOutsideParent() {
    for (TControl* holder : FHolders) {
        // Copied, because detaching a child changes the holder's list. The controls must be
        // detached before the holder is deleted, since it would free its children with it. They
        // then have no parent until RestoreOutsides runs.
        const std::vector<TFmxObject*> content = holder->GetChildren();
        for (TFmxObject* c : content)
            c->SetParent(nullptr);
        delete holder;
    }
    FHolders.clear();
    delete FBackgroundPanel;
    FBackgroundPanel = nullptr;
}

void TvxFlowLayoutWithDrop::RestoreOutsides() {
    // The records are in ascending index order, so each insertion finds the earlier places already
    // filled: with B and C moved out of A B C D, A D becomes A B D and then A B C D. Controls
    // freed meanwhile are skipped, and the index is capped because the list may have become
    // shorter.
    for (const TControlData& d : FOutsides)
        if (TControl* c = d.Control.Get()) InsertObject(std::min(d.Index, GetChildrenCount()), c);
    FOutsides.clear();
}

void TvxFlowLayoutWithDrop::CollectOutsides() {
    // Needs the positions of a finished inherited pass. Rounding both rectangles keeps a child
    // that sticks out by a fraction: a right edge at 250.4 still fits a layout ending at 250.
    const TRect lOwn = RoundedRect(GetAbsoluteRect());
    const std::vector<TFmxObject*> children = GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        TControl* c = children[i]->AsControl();
        if (!c || !c->GetVisible()) continue;
        if (!Contains(lOwn, RoundedRect(c->GetAbsoluteRect()))) FOutsides.push_back({int(i), TWeak<TControl>(c)});
    }
}

void TvxFlowLayoutWithDrop::DoRealign() {
    // Emptying an open pop-up would pull the controls away while they are in use, so just the
    // remaining children are arranged.
    if (FOutsideParent->GetIsOpen()) {
        TFlowLayout::DoRealign();
        return;
    }
    if (FDisableAlign2) return;
    FDisableAlign2 = true;
    // Clears the flag on each way out, including the early return without a drop button.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } lReset{FDisableAlign2};

    EmptyOutsideParent();
    if (FBackgroundVisible) {
        // Added before the holders, so that it is painted behind them.
        auto* panel = new TPanel(this);
        panel->SetStored(false);
        panel->SetParent(FOutsideParent);
        panel->SetAlign(TAlignLayout::Client);
        FBackgroundPanel = panel;
    }
    RestoreOutsides();
    TFlowLayout::DoRealign();
    if (!FDropButton) return;

    CollectOutsides();
    const bool lShow = !FOutsides.empty();
    const bool lVisibilityChanged = FDropButton->GetVisible() != lShow;
    FDropButton->SetVisible(lShow);
    if (lShow) PlaceOutsides();
    TControl* lParent = GetParentControl();
    // A drop button that appears or vanishes changes the room left for this layout in their common
    // parent. The parent is realigned from the timer, after this pass has ended, and that may move
    // more out: of six 80 wide buttons five fit into 420, but once a 24 wide drop button leaves
    // 396, only four do.
    if (lVisibilityChanged && lParent && FDropButton->GetParent() == GetParent()) FRealignParentTimer->SetEnabled(true);
    // Closes the gaps left by the children that moved out.
    TFlowLayout::DoRealign();
}

// Moves the recorded children into holders in the pop-up, in columns that fit the room above or below the
// drop button, and puts the pop-up where it opens.
void TvxFlowLayoutWithDrop::PlaceOutsides() {
    // Expects a drop button and at least one record fresh from CollectOutsides; the controls are
    // used below without checking whether they still exist.
    float lNeeded = 0;
    for (const TControlData& d : FOutsides)
        lNeeded += float(FClearanceY) + d.Control->GetHeight();

    const TRect wa = WorkAreaUnderMouse();
    const bool lHasWorkArea = !(wa == TRect{});
    bool lDown = true;
    TPointF lAnchor{0, 0};
    auto* form = GetScene() ? dynamic_cast<TCommonCustomForm*>(GetScene()->GetSceneObject()) : nullptr;
    const TRectF b = FDropButton->GetAbsoluteRect();
    if (form) {
        const TPointF bl = FDropButton->LocalToScreen({0, FDropButton->GetHeight()});
        const TPointF br = FDropButton->LocalToScreen({FDropButton->GetWidth(), FDropButton->GetHeight()});
        const TPointF tl = FDropButton->LocalToScreen({0, 0});
        const TPointF tr = FDropButton->LocalToScreen({FDropButton->GetWidth(), 0});
        // The pop-up opens downwards if one of the button's bottom corners lies in the work area,
        // otherwise upwards. An anchor with x = 0 is brought into the work area by the limits at
        // the end.
        if (Contains(wa, bl) && lHasWorkArea) {
            lAnchor = bl;
        } else if (Contains(wa, br) && lHasWorkArea) {
            lAnchor = TPointF{0, br.Y};
        } else {
            lDown = false;
            lAnchor = Contains(wa, tl) && lHasWorkArea ? tl : TPointF{0, tr.Y};
        }
    }
    const TPointF lOrigin = form ? form->ClientToScreen({0, 0}) : TPointF{0, 0};
    float lAvailable;
    if (!lHasWorkArea)
        lAvailable = ScreenHeight() - (lOrigin.Y + b.Bottom + cNoWorkAreaMargin);
    else if (lDown)
        lAvailable = float(wa.Bottom) - (lOrigin.Y + b.Bottom);
    else
        lAvailable = (lOrigin.Y + b.Top) - float(wa.Top);

    int lColumns = 1;
    // Rounds the quotient up: 140 needed with 70 available gives 2 columns, 150 gives 3. Without
    // any room it stays at one column.
    if (lNeeded > lAvailable && lAvailable > 0) {
        lColumns = int(std::trunc(lNeeded / lAvailable));
        if (lNeeded - float(lColumns) * lAvailable > 0) ++lColumns;
    }
    // Rounded down, so the remainder can open a further column: 5 controls in 2 columns gives 2
    // per column, placed as 2, 2 and 1.
    const int lPerColumn = int(FOutsides.size()) / lColumns;

    float x = float(FClearanceX), y = float(FClearanceY), lColumnWidth = 0, lMaxRight = 0, lMaxBottom = 0;
    int lCounter = 0;
    for (const TControlData& d : FOutsides) {
        TControl* c = d.Control.Get();
        const float w = c->GetWidth(), h = c->GetHeight();
        // The holder carries the position in the pop-up while the control sits at its origin with
        // its size unchanged.
        auto* holder = new TLayout(FOutsideParent);
        holder->SetStored(false);
        c->SetParent(holder);
        c->SetBounds(0, 0, w, h);
        holder->SetBounds(x, y, w, h);
        holder->SetParent(FOutsideParent);
        FHolders.push_back(holder);
        lMaxRight = std::max(lMaxRight, x + w);
        lMaxBottom = std::max(lMaxBottom, y + h);
        lColumnWidth = std::max(lColumnWidth, w);
        if (++lCounter == lPerColumn) {
            lCounter = 0;
            // The next column starts after the widest control of this one: with 80 wide controls
            // and a clearance of 4, the columns start at 4, 88 and 172.
            x += lColumnWidth + float(FClearanceX);
            y = float(FClearanceY);
            lColumnWidth = 0;
        } else {
            y += h + float(FClearanceY);
        }
    }
    const float lWidth = float(FClearanceX) + lMaxRight, lHeight = float(FClearanceY) + lMaxBottom;
    FOutsideParent->SetSize(lWidth, lHeight);

    TRectF p{lAnchor.X, lAnchor.Y, lAnchor.X + lWidth, lAnchor.Y + lHeight};
    if (lHasWorkArea) {
        if (lDown) {
            // The anchor is the button's bottom edge here, so subtracting the button's height as
            // well puts the pop-up's bottom on the button's top edge. This happens with 30 left
            // below and a pop-up 32 high.
            if (p.Top + lHeight > float(wa.Bottom)) p.Top = lAnchor.Y - FDropButton->GetHeight() - lHeight;
            if (p.Top < float(wa.Top)) p.Top = float(wa.Top);
        } else {
            p.Top = lAnchor.Y - lHeight;
        }
        if (p.Left + lWidth > float(wa.Right)) p.Left = float(wa.Right) - lWidth;
        // Checked after the right edge, so a pop-up wider than the work area keeps its left side
        // visible.
        if (p.Left < float(wa.Left)) p.Left = float(wa.Left);
    }
    // Left and Top may have moved since p was set up, so the far edges are derived again to keep
    // the size.
    p.Right = p.Left + lMaxRight + float(FClearanceX);
    p.Bottom = p.Top + lMaxBottom + float(FClearanceY);
    FOutsideParent->SetPlacementRectangle(p);
}
