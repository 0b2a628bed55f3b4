// Controls: geometry, the Align rules, painting order, hit testing and default input handling.
#include "platform/fmx/FMX.Controls.h"

#include "platform/fmx/FMX.TreeView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Both coordinates are stored before OnChange runs, so a handler reads the finished point. SetX
// and SetY come through here too, and writing the value already held fires nothing.
void TPosition::SetPoint(const TPointF& P) {
    if (P.X == FX && P.Y == FY) return;
    FX = P.X;
    FY = P.Y;
    if (OnChange) OnChange();
}

void TBounds::SetRect(const TRectF& R) {
    if (R == FRect) return;
    FRect = R;
    if (OnChange) OnChange();
}

// ---------------------------------------------------------------- the Align rules

namespace {
// A hidden control takes no room in the layout, which is why SetVisible also asks the parent to
// lay out again.
bool IsAligned(const TControl& c) {
    return c.GetAlign() != TAlignLayout::None && c.GetVisible();
}

// Margins wider than the area give a negative size, which becomes 0 here. The call goes through
// the virtual SetBounds, so overrides see layout placements, and TControl's own version returns at
// once when nothing changed.
void Place(TControl& c, float x, float y, float w, float h) {
    c.SetBounds(x, y, std::max(0.f, w), std::max(0.f, h));
}

// Fits the control's aspect into the area: Fit centres it, FitLeft and FitRight push it to a side.
void PlaceFit(TControl& c, const TRectF& area, TAlignLayout a) {
    // The control's current size supplies the aspect ratio. A 100x50 control in a 200x200 area
    // gets k = min(2, 4) = 2, becomes 200x100 and is centred with 50 above and below.
    const float w = c.GetWidth(), h = c.GetHeight();
    // The divisions below need a positive width and height, and an empty area has no room to scale
    // into.
    if (w <= 0 || h <= 0 || area.Width() <= 0 || area.Height() <= 0) {
        Place(c, area.Left, area.Top, 0, 0);
        return;
    }
    const float k = std::min(area.Width() / w, area.Height() / h);
    const float nw = w * k, nh = h * k;
    float x = area.Left + (area.Width() - nw) / 2;
    if (a == TAlignLayout::FitLeft) x = area.Left;
    if (a == TAlignLayout::FitRight) x = area.Right - nw;
    Place(c, x, area.Top + (area.Height() - nh) / 2, nw, nh);
}
} // namespace

// The client rectangle starts as the parent less its padding and shrinks as side-aligned children
// take strips from it, so child order matters. With no padding or margins in a 200x100 parent, a
// Top child 20 high gets (0, 0, 200, 20), a Left child 50 wide then gets x 0, y 20, height 80, and
// a Client child is left with x 50, y 20, 150x80.
void AlignObjects(const std::vector<TFmxObject*>& AChildren, float AWidth, float AHeight, const TRectF& APadding,
                  float ALastWidth, float ALastHeight) {
    TRectF client(APadding.Left, APadding.Top, AWidth - APadding.Right, AHeight - APadding.Bottom);
    // Snapshot: placing a child may not change the list, but a handler might.
    std::vector<TControl*> controls;
    controls.reserve(AChildren.size());
    for (TFmxObject* o : AChildren)
        if (TControl* c = o->AsControl(); c && IsAligned(*c)) controls.push_back(c);
    if (controls.empty()) return;

    // A side-aligned child keeps its own size across the edge and takes the client's length along
    // it. The strip removed is measured after Place, so a SetBounds override that settles on
    // another size is charged for what it really has.
    auto sideAlign = [&](TControl& c, TAlignLayout a) {
        const TRectF m = c.GetMargins().GetRect();
        switch (a) {
        case TAlignLayout::Top:
        case TAlignLayout::MostTop:
            Place(c, client.Left + m.Left, client.Top + m.Top, client.Width() - m.Left - m.Right, c.GetHeight());
            // The min stops the client area from turning inside out when the children need more
            // than there is. With 30 left and a child 40 high, Top stops at Bottom and later
            // children find zero height.
            client.Top = std::min(client.Bottom, client.Top + m.Top + c.GetHeight() + m.Bottom);
            break;
        case TAlignLayout::Bottom:
        case TAlignLayout::MostBottom:
            Place(c, client.Left + m.Left, client.Bottom - m.Bottom - c.GetHeight(), client.Width() - m.Left - m.Right,
                  c.GetHeight());
            client.Bottom = std::max(client.Top, client.Bottom - m.Bottom - c.GetHeight() - m.Top);
            break;
        case TAlignLayout::Left:
        case TAlignLayout::MostLeft:
            Place(c, client.Left + m.Left, client.Top + m.Top, c.GetWidth(), client.Height() - m.Top - m.Bottom);
            client.Left = std::min(client.Right, client.Left + m.Left + c.GetWidth() + m.Right);
            break;
        case TAlignLayout::Right:
        case TAlignLayout::MostRight:
            Place(c, client.Right - m.Right - c.GetWidth(), client.Top + m.Top, c.GetWidth(),
                  client.Height() - m.Top - m.Bottom);
            client.Right = std::max(client.Left, client.Right - m.Right - c.GetWidth() - m.Left);
            break;
        default:
            break;
        }
    };
    auto isMost = [](TAlignLayout a) {
        return a == TAlignLayout::MostTop || a == TAlignLayout::MostBottom || a == TAlignLayout::MostLeft ||
               a == TAlignLayout::MostRight;
    };
    auto isSide = [](TAlignLayout a) {
        return a == TAlignLayout::Top || a == TAlignLayout::Bottom || a == TAlignLayout::Left ||
               a == TAlignLayout::Right;
    };
    // The Most sides take the whole edge before the plain sides; each group in child order.
    for (TControl* c : controls)
        if (isMost(c->GetAlign())) sideAlign(*c, c->GetAlign());
    for (TControl* c : controls)
        if (isSide(c->GetAlign())) sideAlign(*c, c->GetAlign());

    // Everything else shares what the sides left.
    for (TControl* c : controls) {
        const TAlignLayout a = c->GetAlign();
        if (isMost(a) || isSide(a)) continue;
        const TRectF m = c->GetMargins().GetRect();
        // Margins are four sides, not a rectangle: only all four at 0 leave the area as it is.
        const TRectF area = m == TRectF{} ? client
                                          : TRectF(client.Left + m.Left, client.Top + m.Top, client.Right - m.Right,
                                                   client.Bottom - m.Bottom);
        const float w = c->GetWidth(), h = c->GetHeight();
        switch (a) {
        // The client area is not reduced here, so several Client children get the same area and
        // lie over one another in z-order.
        case TAlignLayout::Client:
            Place(*c, area.Left, area.Top, area.Width(), area.Height());
            break;
        case TAlignLayout::Contents:
            // The whole parent, ignoring its padding and the other aligned controls.
            Place(*c, m.Left, m.Top, AWidth - m.Left - m.Right, AHeight - m.Top - m.Bottom);
            break;
        case TAlignLayout::Center:
            Place(*c, area.Left + (area.Width() - w) / 2, area.Top + (area.Height() - h) / 2, w, h);
            break;
        case TAlignLayout::VertCenter:
            Place(*c, area.Left, area.Top + (area.Height() - h) / 2, area.Width(), h);
            break;
        case TAlignLayout::HorzCenter:
            Place(*c, area.Left + (area.Width() - w) / 2, area.Top, w, area.Height());
            break;
        // Horizontal takes over x and width and leaves the child's own y and height. Vertical
        // below does the reverse.
        case TAlignLayout::Horizontal:
            Place(*c, area.Left, c->GetPosition().GetY(), area.Width(), h);
            break;
        case TAlignLayout::Vertical:
            Place(*c, c->GetPosition().GetX(), area.Top, w, area.Height());
            break;
        case TAlignLayout::Scale:
            // At the first layout the last size is still 0, so there is no ratio and the child
            // stays as it was set. An unchanged parent size is skipped too. When the parent grows
            // from 100 to 200 wide, kx is 2 and a child at x 10, 30 wide, moves to x 20, 60 wide.
            if (ALastWidth > 0 && ALastHeight > 0 && (ALastWidth != AWidth || ALastHeight != AHeight)) {
                const float kx = AWidth / ALastWidth, ky = AHeight / ALastHeight;
                Place(*c, c->GetPosition().GetX() * kx, c->GetPosition().GetY() * ky, w * kx, h * ky);
            }
            break;
        case TAlignLayout::Fit:
        case TAlignLayout::FitLeft:
        case TAlignLayout::FitRight:
            PlaceFit(*c, area, a);
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------- TControl

namespace {
// The size of a new control; classes with another default set theirs in their constructors.
constexpr TSizeF cDefaultControlSize{50, 50};
} // namespace

// The change events are wired to the work each property needs: position, rotation centre and scale
// change the control's own geometry, margins concern the parent's layout, and padding concerns the
// layout of the children.
TControl::TControl(TComponent* AOwner) : TFmxObject(AOwner) {
    FWidth = cDefaultControlSize.Width;
    FHeight = cDefaultControlSize.Height;
    FPosition.OnChange = [this] { GeometryChanged(true, false); };
    FMargins.OnChange = [this] { NotifyParentLayout(); };
    FPadding.OnChange = [this] { Realign(); };
    FRotationCenter.OnChange = [this] { GeometryChanged(true, false); };
    FScale.OnChange = [this] { GeometryChanged(true, false); };
}

TControl::~TControl() {
    // The area last painted is reported first, while the control still knows its scene, so that
    // what lay under it gets painted again.
    InvalidatePainted();
    // The form holds weak references: the free notifications clear its focus, capture and hover.
    BeginDestruction();
}

void TControl::SetSize(float AWidth, float AHeight) {
    SetBounds(FPosition.GetX(), FPosition.GetY(), AWidth, AHeight);
}

// SetSize, SetWidth, SetHeight, SetBoundsRect and the Align rules all end here, so an override
// sees those changes. Setting GetPosition() directly does not pass through it.
void TControl::SetBounds(float X, float Y, float AWidth, float AHeight) {
    // Clamping comes before the comparison, so asking a control of width 0 for width -5 counts as
    // no change.
    AWidth = std::max(0.f, AWidth);
    AHeight = std::max(0.f, AHeight);
    const bool moved = X != FPosition.GetX() || Y != FPosition.GetY();
    const bool resized = AWidth != FWidth || AHeight != FHeight;
    if (!moved && !resized) return;
    // Assign skips the change event. SetPoint would call GeometryChanged while the old size is
    // still stored, and the call below would then repeat the work.
    FPosition.Assign({X, Y});
    FWidth = AWidth;
    FHeight = AHeight;
    GeometryChanged(moved, resized);
}

// The old painted area is invalidated before the new one, so a moved control leaves no trace
// behind. Children are laid out before Resize, so an OnResize handler finds them in place.
void TControl::GeometryChanged(bool lMoved, bool lResized) {
    if (IsDestroying()) return;
    InvalidatePainted();
    Repaint();
    if (lResized) {
        Realign();
        Resize();
    }
    // When the parent's own layout caused this change, its FAligning flag makes the nested Realign
    // return at once, which ends the recursion.
    NotifyParentLayout();
    if (FScene) FScene->ChildrenChanged();
}

void TControl::NotifyParentLayout() {
    if (FAlign != TAlignLayout::None) RealignParent();
}

// A control inside another control asks that control for a layout. One directly under the scene's
// root object asks the scene, and one in a detached tree asks nobody.
void TControl::RealignParent() {
    if (IsDestroying()) return;
    if (FParentControl)
        FParentControl->Realign();
    else if (FScene && GetParent() == FScene->GetSceneObject())
        FScene->RealignScene();
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

TRectF TControl::GetAbsoluteRect() const {
    return GetAbsoluteMatrix().TransformRect(GetLocalRect());
}

void TControl::SetAlign(TAlignLayout v) {
    if (v == FAlign) return;
    const bool wasAligned = FAlign != TAlignLayout::None;
    FAlign = v;
    // RealignParent is called directly because NotifyParentLayout looks at the new FAlign and
    // would do nothing on a change to None, when the siblings should get the room back.
    if (wasAligned || v != TAlignLayout::None) RealignParent();
}

void TControl::SetRotationAngle(float v) {
    if (v == FRotationAngle) return;
    FRotationAngle = v;
    GeometryChanged(true, false);
}

// The left factor of a product applies first: a point is scaled, then turned about the rotation
// centre, then moved to the position.
TMatrix TControl::GetLocalMatrix() const {
    TMatrix m = TMatrix::CreateTranslation(FPosition.GetX(), FPosition.GetY());
    const float sx = FScale.GetX(), sy = FScale.GetY();
    if (FRotationAngle != 0) {
        // The turn works on already scaled coordinates, so the centre is scaled as well. With
        // width 100, scale 2 and centre 0.5, cx is 100, the middle of the 200 drawn.
        const float cx = FRotationCenter.GetX() * FWidth * sx, cy = FRotationCenter.GetY() * FHeight * sy;
        const float rad = FRotationAngle * std::numbers::pi_v<float> / 180;
        m = TMatrix::CreateTranslation(-cx, -cy) * TMatrix::CreateRotation(rad) * TMatrix::CreateTranslation(cx, cy) *
            m;
    }
    if (sx != 1 || sy != 1) m = TMatrix::CreateScaling(sx, sy) * m;
    return m;
}

// Each parent's matrix is multiplied on the right, going outwards to the topmost control. Painting
// and hit testing carry the product down the tree instead, which saves this climb for each
// control.
TMatrix TControl::GetAbsoluteMatrix() const {
    TMatrix m = GetLocalMatrix();
    for (const TControl* p = FParentControl; p; p = p->FParentControl)
        m = m * p->GetLocalMatrix();
    return m;
}

TPointF TControl::LocalToAbsolute(const TPointF& P) const {
    return GetAbsoluteMatrix().Transform(P);
}

TPointF TControl::AbsoluteToLocal(const TPointF& P) const {
    return GetAbsoluteMatrix().Inverse().Transform(P);
}

// Without a scene there is no screen origin to add, so the absolute point is returned as it is.
// ScreenToLocal mirrors this.
TPointF TControl::LocalToScreen(const TPointF& P) const {
    const TPointF a = LocalToAbsolute(P);
    return FScene ? FScene->LocalToScreen(a) : a;
}

TPointF TControl::ScreenToLocal(const TPointF& P) const {
    return AbsoluteToLocal(FScene ? FScene->ScreenToLocal(P) : P);
}

// The right and bottom edges are excluded, so two controls side by side do not both claim the
// shared edge: a width of 50 covers x from 0 up to but not including 50.
bool TControl::PointInObjectLocal(float X, float Y) const {
    return X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
}

bool TControl::PointInObject(float X, float Y) const {
    const TPointF l = AbsoluteToLocal({X, Y});
    return PointInObjectLocal(l.X, l.Y);
}

void TControl::SetVisible(bool v) {
    if (v == FVisible) return;
    // Repaint does nothing for a hidden control, so the area to clear is reported separately. For
    // the same reason the Repaint on showing has to follow the assignment to FVisible.
    if (!v) InvalidatePainted();
    FVisible = v;
    if (v) Repaint();
    if (!v && FScene) FScene->ControlLeaving(this);
    VisibleChanged();
    // Aligned siblings take or give back its room.
    NotifyParentLayout();
    if (FScene) FScene->ChildrenChanged();
}

bool TControl::ParentedVisible() const {
    for (const TControl* c = this; c; c = c->FParentControl)
        if (!c->FVisible) return false;
    return true;
}

void TControl::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    // A disabled control may not stay focused, captured or hovered, so the scene is told to forget
    // it and its subtree before EnabledChanged runs.
    if (!v && FScene) FScene->ControlLeaving(this);
    EnabledChanged();
    Repaint();
}

bool TControl::GetAbsoluteEnabled() const {
    for (const TControl* c = this; c; c = c->FParentControl)
        if (!c->FEnabled) return false;
    return true;
}

void TControl::SetOpacity(float v) {
    v = std::clamp(v, 0.f, 1.f);
    if (v == FOpacity) return;
    FOpacity = v;
    Repaint();
}

// Opacities multiply along the parent chain, while the disabled factor is applied at most once. A
// control at 0.5 in a parent at 0.8, with both disabled, gives 0.5 * 0.8 * 0.45 = 0.18.
float TControl::GetAbsoluteOpacity() const {
    float o = 1;
    bool enabled = true;
    for (const TControl* c = this; c; c = c->FParentControl) {
        o *= c->FOpacity;
        enabled = enabled && c->FEnabled;
    }
    // A disabled control and everything in it are drawn faded, once however many of its parents are disabled,
    // as the class library draws them; styles need no trigger of their own for it.
    return enabled ? o : o * cDisabledOpacity;
}

void TControl::SetClipChildren(bool v) {
    if (v == FClipChildren) return;
    // Without clipping, the painted area can reach beyond the control's own rectangle, and Repaint
    // covers just that rectangle. The old area therefore has to be invalidated first.
    InvalidatePainted();
    FClipChildren = v;
    Repaint();
}

bool TControl::GetIsFocused() const {
    return FScene && FScene->GetFocused() == this;
}

// Effects and other children that are not controls are left out. An applied style is a control and
// counts when it is among the children.
int TControl::GetControlsCount() const {
    int n = 0;
    for (TFmxObject* o : GetChildren())
        n += o->AsControl() != nullptr;
    return n;
}

TControl* TControl::GetControl(int Index) const {
    // Index goes down only at children that are controls, because the && stops before the
    // decrement for others. An index out of range ends in null.
    for (TFmxObject* o : GetChildren())
        if (TControl* c = o->AsControl(); c && Index-- == 0) return c;
    return nullptr;
}

TControl* TControl::ObjectAtPoint(const TPointF& AScreenPoint) {
    if (!FScene) return nullptr;
    return FindTarget(FScene->ScreenToLocal(AScreenPoint));
}

// The parent's matrix is worked out once here, and FindTargetIn then extends it step by step on
// the way down.
TControl* TControl::FindTarget(const TPointF& AAbsolutePoint) {
    TMatrix parent;
    if (FParentControl) parent = FParentControl->GetAbsoluteMatrix();
    return FindTargetIn(AAbsolutePoint, parent);
}

TControl* TControl::FindTargetIn(const TPointF& AAbsolutePoint, const TMatrix& AParentMatrix) {
    // A hidden or disabled control takes its whole subtree out of the search. A control with
    // HitTest off withholds only itself, and its children can still be found.
    if (!FVisible || !FEnabled) return nullptr;
    const TMatrix m = GetLocalMatrix() * AParentMatrix;
    const TPointF local = m.Inverse().Transform(AAbsolutePoint);
    const bool inside = PointInObjectLocal(local.X, local.Y);
    if (FClipChildren && !inside) return nullptr;
    const auto& children = GetChildren();
    // Later children are painted over earlier ones, so the search runs backwards and the first hit
    // is the topmost. Children are asked before the control itself, and unless it clips they can
    // be hit outside its bounds.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (TControl* c = (*it)->AsControl(); c && ChildInView(*c))
            if (TControl* t = c->FindTargetIn(AAbsolutePoint, m)) return t;
    return FHitTest && inside ? this : nullptr;
}

// A tree places its items itself: its update defers that, and does not reach into the items, so that a
// long tree's update costs what the tree holds, not every control of every row.
static bool UpdatesWithParent(const TControl& AChild) {
    return !dynamic_cast<const TTreeViewItem*>(&AChild);
}

// Updates nest by counting, and the count is raised in the descendants too, so that their layouts
// wait as well. Each call needs its matching EndUpdate.
void TControl::BeginUpdate() {
    ++FUpdating;
    for (TFmxObject* o : GetChildren())
        if (TControl* c = o->AsControl(); c && UpdatesWithParent(*c)) c->BeginUpdate();
}

void TControl::EndUpdate() {
    // A child inserted after BeginUpdate has no count of its own, and this lets the EndUpdate
    // passed down from its parent go by without effect.
    if (FUpdating == 0) return;
    // This control first, so that its children are placed once before they lay themselves out.
    if (--FUpdating == 0 && FNeedAlign) Realign();
    for (TFmxObject* o : GetChildren())
        if (TControl* c = o->AsControl(); c && UpdatesWithParent(*c)) c->EndUpdate();
    if (FUpdating == 0) Repaint();
}

// Requests made during a layout are dropped, since placing children calls back here through
// NotifyParentLayout. Requests made during an update are remembered in FNeedAlign and carried out
// by EndUpdate.
void TControl::Realign() {
    if (IsDestroying() || FAligning) return;
    if (FUpdating > 0) {
        FNeedAlign = true;
        return;
    }
    FAligning = true;
    try {
        DoRealign();
    } catch (...) {
        // Were the flag left set after an exception, this control would refuse all later layouts.
        FAligning = false;
        throw;
    }
    FAligning = false;
    FNeedAlign = false;
    // The size is recorded after DoRealign, because Scale children need the size of the previous
    // layout while the new one runs.
    FLastAlignWidth = FWidth;
    FLastAlignHeight = FHeight;
}

void TControl::DoRealign() {
    AlignObjects(GetChildren(), FWidth, FHeight, FPadding.GetRect(), FLastAlignWidth, FLastAlignHeight);
}

void TControl::ParentChanged() {
    TFmxObject* parent = GetParent();
    FParentControl = parent ? parent->AsControl() : nullptr;
    // A parent control passes on its own scene. Any other parent is asked whether it is a scene
    // itself, and a null parent or a plain object gives null.
    IScene* scene = FParentControl ? FParentControl->FScene : dynamic_cast<IScene*>(parent);
    if (scene != FScene) SetNewScene(scene);
    Repaint();
}

// The scene that a subtree leaves is told once, by the subtree's root: what it forgets of the root (focus,
// capture, the hovered control) covers every control under it. Main thread only.
static IScene* gSceneLeftBySubtree = nullptr;

// When a root leaves scene S, it calls ControlLeaving and stores S in the static. Its children
// then find their own scene equal to that value and skip the call, though each still invalidates
// what it painted.
void TControl::SetNewScene(IScene* AScene) {
    IScene* const left = gSceneLeftBySubtree;
    if (FScene && FScene != AScene) {
        // This uses FScene, so it has to run before the new scene is assigned below.
        InvalidatePainted();
        if (FScene != left) {
            FScene->ControlLeaving(this);
            gSceneLeftBySubtree = FScene;
        }
    }
    FScene = AScene;
    try {
        for (TFmxObject* o : GetChildren())
            if (TControl* c = o->AsControl()) c->SetNewScene(AScene);
    } catch (...) {
        // A value left behind here would keep the next subtree that leaves the same scene from
        // being reported.
        gSceneLeftBySubtree = left;
        throw;
    }
    gSceneLeftBySubtree = left;
}

void TControl::ChangeChildren() {
    Realign();
    Repaint();
    if (FScene) FScene->ChildrenChanged();
}

void TControl::ChangeOrder() {
    Repaint();
}

// FPaintedRect can be larger than the control's rectangle, as it includes an effect's reach and
// children that stick out. It is emptied afterwards, so the same area is not reported twice.
void TControl::InvalidatePainted() {
    if (FScene && !FPaintedRect.IsEmpty()) FScene->AddUpdateRect(FPaintedRect);
    FPaintedRect = {};
}

// This marks the control's own bounding box at its current place, and InvalidatePainted deals with
// where it was before. Changes that move or shrink the painted area need both.
void TControl::Repaint() {
    if (!FScene || !FVisible || IsDestroying()) return;
    FScene->AddUpdateRect(GetAbsoluteRect());
}

void TControl::InvalidateRect(const TRectF& ALocalRect) {
    if (!FScene || !FVisible) return;
    FScene->AddUpdateRect(GetAbsoluteMatrix().TransformRect(ALocalRect));
}

void TControl::PrepareTree() {
    if (!FVisible) return;
    PrepareForPaint();
    // The size is read again on each round because PrepareForPaint may add or remove children. An
    // iterator would not survive that.
    for (size_t i = 0; i < GetChildren().size(); ++i)
        if (TControl* c = GetChildren()[i]->AsControl(); c && ChildInView(*c)) c->PrepareTree();
}

// The preparation pass finishes for the whole subtree before anything is drawn, so changes it
// makes are already there when painting starts.
void TControl::PaintTo(TCanvas& ACanvas, const TRectF& AUpdateRect) {
    PrepareTree();
    PaintInternal(ACanvas, AUpdateRect, ACanvas.GetMatrix(), 1);
}

void TControl::Painting() {
    if (OnPainting) OnPainting(this, FCanvas, GetLocalRect());
}

// The accent of the default style, drawn inside the control so no parent's clip cuts it.
void TControl::PaintFocusRing(TCanvas& ACanvas) {
    constexpr TAlphaColor cFocusColor = 0xFF2F6FEB;
    // The canvas's stroke is shared by whatever paints next, so it is put back afterwards.
    const TStrokeBrush saved = ACanvas.Stroke;
    ACanvas.Stroke = TStrokeBrush(TBrushKind::Solid, cFocusColor);
    ACanvas.Stroke.Thickness = 2;
    // A stroke 2 thick extends 1 to either side of its line, so moving the line in by 1 keeps the
    // ring within the control.
    ACanvas.DrawRect(GetLocalRect().Inflate(-1, -1), 4, 4, AllCorners, 1);
    ACanvas.Stroke = saved;
}

void TControl::PaintChildren() {
    // PaintInternal does it with the matrices it carries.
}

namespace {
// While a form paints: the opaque controls' device rectangles (TControl::CollectOpaqueCovers).
thread_local const std::vector<std::pair<const TControl*, TRectF>>* gOpaqueCovers = nullptr;
} // namespace

// Only a pointer to the list is kept, so the list must outlive this object. The previous pointer
// is restored at the end, which lets scopes nest.
TOpaqueCoversScope::TOpaqueCoversScope(const std::vector<std::pair<const TControl*, TRectF>>& ACovers)
    : FPrevious(gOpaqueCovers) {
    gOpaqueCovers = &ACovers;
}

TOpaqueCoversScope::~TOpaqueCoversScope() {
    gOpaqueCovers = FPrevious;
}

// A translucent or effect-drawn control ends the search for its whole subtree, because nothing
// inside it hides what lies behind. Each rectangle is cut to the clipping parents, so no area is
// claimed that the control does not paint.
void TControl::CollectOpaqueCovers(const TMatrix& AParentMatrix, float AParentOpacity, const TRectF& AClip,
                                   std::vector<std::pair<const TControl*, TRectF>>& ACovers) const {
    if (!FVisible || AParentOpacity * FOpacity < 1 || ActiveEffect()) return;
    const TMatrix m = GetLocalMatrix() * AParentMatrix;
    if (m.m12 != 0 || m.m21 != 0) return; // turned: the bounding box is more than it covers
    const TRectF abs = m.TransformRect(GetLocalRect());
    if (FPaintsOpaque) {
        const TRectF r = TRectF::Intersect(abs, AClip);
        if (!r.IsEmpty()) ACovers.emplace_back(this, r);
    }
    const TRectF clip = FClipChildren ? TRectF::Intersect(abs, AClip) : AClip;
    for (TFmxObject* o : GetChildren())
        if (const TControl* c = o->AsControl(); c && ChildInView(*c)) c->CollectOpaqueCovers(m, 1, clip, ACovers);
}

// A cover counts when this control is found on its parent chain. The control itself is passed
// over, or it would cut away its own painting. The result is null when nothing was cut, and the
// caller then has no state to restore.
TCanvasSaveState* TControl::CutOpaqueDescendants(TCanvas& ACanvas, const TRectF& AAbsolute) const {
    if (!gOpaqueCovers) return nullptr;
    std::vector<TRectF> holes;
    for (const auto& [control, rect] : *gOpaqueCovers) {
        if (control == this || !rect.IntersectsWith(AAbsolute)) continue;
        for (const TControl* p = control->FParentControl; p; p = p->FParentControl)
            if (p == this) {
                holes.push_back(rect);
                break;
            }
    }
    if (holes.empty()) return nullptr;
    TCanvasSaveState* state = ACanvas.SaveState();
    ACanvas.ExcludeCanvasRects(holes);
    return state;
}

void TControl::PaintInternal(TCanvas& ACanvas, const TRectF& AUpdateRect, const TMatrix& AParentMatrix,
                             float AParentOpacity) {
    if (!FVisible) return;
    const float opacity = AParentOpacity * FOpacity;
    const TMatrix m = GetLocalMatrix() * AParentMatrix;
    const TRectF abs = m.TransformRect(GetLocalRect());
    // The rectangle is recorded even if the opacity check below ends the painting. Later steps
    // widen it for an effect's reach or for children that stick out.
    FPaintedRect = abs;
    if (opacity <= 0) return;
    const bool selfDirty = abs.IntersectsWith(AUpdateRect);
    // Without clipping, children may lie in the update area although this control does not, so the
    // walk goes on. With clipping nothing of them can show outside.
    if (FClipChildren && !selfDirty) return;

    // PaintWithEffect calls this method again for the same control with FInEffect set. That second
    // entry takes the plain path below; otherwise the two would call each other without end.
    if (!FInEffect) {
        if (TEffect* effect = ActiveEffect()) {
            const TRectF reach = m.TransformRect(effect->GetEffectRect(GetLocalRect()));
            FPaintedRect = reach;
            if (reach.IntersectsWith(AUpdateRect)) PaintWithEffect(ACanvas, *effect, m, opacity);
            return;
        }
    }
    ACanvas.SetMatrix(m);
    FCanvas = &ACanvas;
    if (selfDirty) {
        // Not under what opaque children paint over anyway.
        TCanvasSaveState* cut = CutOpaqueDescendants(ACanvas, abs);
        Painting();
        Paint();
        if (OnPaint) OnPaint(this, &ACanvas, GetLocalRect());
        if (cut) {
            // The cut has to go before the children paint, since the excluded areas are exactly
            // where the opaque ones draw.
            ACanvas.RestoreState(cut);
            ACanvas.SetMatrix(m);
        }
    }
    if (!GetChildren().empty()) {
        TCanvasSaveState* state = nullptr;
        if (FClipChildren) {
            state = ACanvas.SaveState();
            ACanvas.IntersectClipRect(GetLocalRect());
        }
        PaintChildren();
        // Index loop: a paint handler must not change the tree, but a pre-paint step may have.
        for (size_t i = 0; i < GetChildren().size(); ++i)
            if (TControl* c = GetChildren()[i]->AsControl(); c && ChildInView(*c)) {
                c->PaintInternal(ACanvas, AUpdateRect, m, opacity);
                // A clipping control's own rectangle already bounds its children, so the union is
                // needed only without clipping.
                if (!FClipChildren) FPaintedRect = TRectF::Union(FPaintedRect, c->FPaintedRect);
            }
        if (state) ACanvas.RestoreState(state);
        // The children have set matrices of their own, so this control's matrix is put back for
        // AfterPaint and the focus ring, which are drawn over the children.
        ACanvas.SetMatrix(m);
    }
    if (selfDirty) AfterPaint();
    if (selfDirty && FCanFocus && GetIsFocused() && !ShowsOwnFocus()) PaintFocusRing(ACanvas);
    FCanvas = nullptr;
}

// The request is dropped silently unless the control can take focus and is visible and enabled
// together with all its parent controls.
void TControl::SetFocus() {
    if (FScene && FCanFocus && ParentedVisible() && GetAbsoluteEnabled()) FScene->SetFocused(this);
}

void TControl::ResetFocus() {
    if (GetIsFocused()) FScene->SetFocused(nullptr);
}

// FPressed changes before the trigger is started because GetTriggerState reports from it. A double
// click raises DblClick on the press, and FDoubleClick then makes the following MouseClick skip
// Click, so a double click yields one Click and one DblClick.
void TControl::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
    if (Button == mbLeft) {
        FPressed = true;
        FDoubleClick = Shift.Contains(ssDouble);
        StartTriggerAnimation(this, u"IsPressed");
        if (FDoubleClick) DblClick();
    }
}

void TControl::MouseMove(TShiftState Shift, float X, float Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
    if (Button == mbLeft && FPressed) {
        FPressed = false;
        StartTriggerAnimation(this, u"IsPressed");
    }
}

void TControl::MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (Button != mbLeft) return;
    if (FDoubleClick) {
        FDoubleClick = false;
        return;
    }
    Click();
}

void TControl::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, Handled);
}

void TControl::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, KeyChar, Shift);
}

void TControl::KeyUp(Word& Key, Char& KeyChar, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, KeyChar, Shift);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::DoMouseEnter() {
    FIsMouseOver = true;
    StartTriggerAnimation(this, u"IsMouseOver");
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::DoMouseLeave() {
    FIsMouseOver = false;
    StartTriggerAnimation(this, u"IsMouseOver");
    if (OnMouseLeave) OnMouseLeave(this);
}

// For an unknown name AValue is left untouched and the answer is false. IsVisible means the
// control's own flag, regardless of its parents.
bool TControl::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (SameText(AProperty, u"IsMouseOver"))
        AValue = FIsMouseOver;
    else if (SameText(AProperty, u"IsPressed"))
        AValue = FPressed;
    else if (SameText(AProperty, u"IsFocused"))
        AValue = GetIsFocused();
    else if (SameText(AProperty, u"IsVisible"))
        AValue = FVisible;
    else
        return false;
    return true;
}

// IsFocused is answered from the scene, so the scene must have changed its focused control before
// it calls DoEnter or DoExit, or the trigger would read the old state.
void TControl::DoEnter() {
    Repaint();
    StartTriggerAnimation(this, u"IsFocused");
    if (OnEnter) OnEnter(this);
}

void TControl::DoExit() {
    Repaint();
    StartTriggerAnimation(this, u"IsFocused");
    if (OnExit) OnExit(this);
}

// The first enabled effect in child order is the one used, and further ones have no influence
// while it is enabled.
TEffect* TControl::ActiveEffect() const {
    for (TFmxObject* c : GetChildren())
        if (!c->AsControl())
            if (auto* e = dynamic_cast<TEffect*>(c); e && e->GetEnabled()) return e;
    return nullptr;
}

void TControl::PaintWithEffect(TCanvas& ACanvas, TEffect& AEffect, const TMatrix& AMatrix, float AOpacity) {
    // The subtree is drawn unrotated into a picture at the canvas's scale, with room around it for what
    // the effect adds, and the effect draws that picture through the control's own matrix.
    const TRectF reach = AEffect.GetEffectRect(GetLocalRect());
    const float scale = ACanvas.GetScale();
    // Sizes are rounded up so that no partial pixel is lost: a reach 10.5 wide at scale 1.5 needs
    // 15.75, hence 16 pixels. The minimum of 1 covers controls without area.
    TBitmap picture(std::max(1, int(std::ceil(reach.Width() * scale))),
                    std::max(1, int(std::ceil(reach.Height() * scale))));
    picture.SetBitmapScale(scale);
    picture.Clear(TAlphaColors::Null);
    TCanvas& pc = picture.Canvas();
    if (pc.BeginScene()) {
        FInEffect = true;
        // PaintInternal puts the local matrix in front again, so the inverse here cancels
        // position, rotation and scale. What remains is the shift that brings the reach to the
        // picture's origin: a reach starting at -5 is moved by +5.
        const TMatrix toPicture = GetLocalMatrix().Inverse() * TMatrix::CreateTranslation(-reach.Left, -reach.Top);
        // The huge update rectangle makes the whole subtree paint, not just the dirty part.
        // Opacity is 1 here because ApplyEffect applies the real value once to the finished
        // picture.
        PaintInternal(pc, TRectF(-1e6f, -1e6f, 1e6f, 1e6f), toPicture, 1);
        FInEffect = false;
        pc.EndScene();
    }
    // The nested PaintInternal recorded a rectangle in picture coordinates, so the one on the
    // canvas is stored again.
    FPaintedRect = AMatrix.TransformRect(reach);
    ACanvas.SetMatrix(AMatrix);
    AEffect.ApplyEffect(ACanvas, picture, reach, GetLocalRect(), AOpacity);
}

// ---------------------------------------------------------------- TEffect

void TEffect::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    EffectChanged();
}

void TEffect::EffectChanged() {
    if (TFmxObject* p = GetParent())
        if (TControl* c = p->AsControl()) {
            // The old reach may be larger than the control, for example when an effect is switched
            // off, and Repaint alone would miss the part outside its rectangle.
            c->InvalidatePainted();
            c->Repaint();
        }
}

// ---------------------------------------------------------------- TStyledControl

namespace {
TStyledControl::TStyleProvider& StyleProvider() {
    // A static inside the function is created on first use, so a provider can be set during static
    // initialisation in any order.
    static TStyledControl::TStyleProvider provider;
    return provider;
}
} // namespace

TStyledControl::TStyledControl(TComponent* AOwner) : TControl(AOwner) {}

TStyledControl::~TStyledControl() {
    // This runs here as well as in ~TControl because at this point the styled control's own
    // members and overrides still exist.
    BeginDestruction();
}

void TStyledControl::SetStyleProvider(TStyleProvider AProvider) {
    StyleProvider() = std::move(AProvider);
}

void TStyledControl::SetStyleLookup(const String& v) {
    if (v == FStyleLookup) return;
    FStyleLookup = v;
    NeedStyleLookup();
}

// TButton gives "Buttonstyle". The first letter is dropped whenever it is a T in either case.
String TStyledControl::GetDefaultStyleLookupName() const {
    String n = ClassName();
    if (!n.empty() && (n[0] == u'T' || n[0] == u't')) n.erase(0, 1);
    return n + u"style";
}

// Nothing is applied here. The flag waits until Painting or a direct ApplyStyleLookup call, so
// several changes before one paint cost one application.
void TStyledControl::NeedStyleLookup() {
    FNeedStyle = true;
    Repaint();
}

void TStyledControl::ApplyStyleLookup() {
    if (!FNeedStyle) return;
    // The flag is cleared first, so a nested call returns at once, while a NeedStyleLookup made
    // during ApplyStyle stays pending for the next paint. It also means a lookup that finds no
    // style is not tried again at each paint.
    FNeedStyle = false;
    if (FResourceLink) {
        // FreeStyle runs while the old style still exists, so that a derived class can let go of
        // the parts it holds. The pointer is then cleared because the new lookup may return null.
        FreeStyle();
        delete FResourceLink;
        FResourceLink = nullptr;
    }
    const String lookup = FStyleLookup.empty() ? GetDefaultStyleLookupName() : FStyleLookup;
    TControl* style = StyleProvider() ? StyleProvider()(*this, lookup) : FindStyleObject(*this, lookup);
    if (!style) return;
    // The style is the control's first child, laid over its whole area, and takes no mouse itself.
    style->SetAlign(TAlignLayout::Contents);
    style->SetHitTest(false);
    // Known before it is inserted, so that containers which pass children on keep the style.
    FResourceLink = style;
    InsertObject(0, style);
    // The triggers are brought to the current states after insertion and before ApplyStyle, so
    // derived classes and the OnApplyStyleLookup handler get a style already in step with the
    // control.
    SyncStyleTriggers(*this, *style);
    ApplyStyle();
    if (OnApplyStyleLookup) OnApplyStyleLookup(this);
}

// The style's root is compared by name before its parts are searched. Before a style is applied
// the answer is null, so callers need ApplyStyleLookup first.
TFmxObject* TStyledControl::FindStyleResource(const String& AStyleLookup) const {
    if (!FResourceLink) return nullptr;
    if (SameText(FResourceLink->GetStyleName(), AStyleLookup)) return FResourceLink;
    return FResourceLink->FindStyleResource(AStyleLookup);
}

// AInstance is passed on unchanged, so the style's animations receive the control whose state
// changed and not the style object.
void TStyledControl::StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty) {
    // The control's own animations and its style react; child controls have states of their own.
    for (size_t i = 0; i < GetChildren().size(); ++i) {
        TFmxObject* c = GetChildren()[i];
        if (!c->AsControl() || c == FResourceLink) c->StartTriggerAnimation(AInstance, AProperty);
    }
}

bool TStyledControl::ShowsOwnFocus() const {
    return FResourceLink && StyleReactsTo(*FResourceLink, u"IsFocused");
}

// Applying the style here inserts it before PaintInternal walks the children, so a new style shows
// in the same paint. It also comes before OnPainting, whose handler can then find the style's
// parts.
void TStyledControl::Painting() {
    ApplyStyleLookup();
    TControl::Painting();
}

void TStyledControl::DoRealign() {
    TControl::DoRealign();
}
