/*
 * Lets the user resize a wrapped control by eight dots and move it by its edge or whole area. A
 * press picks the dot or starts a move and records where the pointer took hold; each later move
 * and the release go through Track, which works out a new rectangle and sets it, and the release
 * then ends the drag. The base class handles each pointer event first, so the wrapped control gets
 * it too. While a control is wrapped, the wrapper's bounds and the control's margins are both
 * larger by half a dot, and GrowBy changes them together to keep it so.
 */
#include "controls/uResizableControlWrapper.h"

#include <algorithm>

namespace {
TRectF Inflated(const TRectF& r, float d) {
    return r.Inflate(d, d);
}
// Puts the sides back in order after a drag has taken one past its opposite.
TRectF Normalized(const TRectF& r) {
    return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)};
}
} // namespace

// ---------------------------------------------------------------- direction

void TResizableControlWrapper::TDirectionIndex::FlipNS() {
    // The index counts the cells of a 3 by 3 grid row by row, with north in row 0 and south in row
    // 2. NW (0) and SW (6) change places; the middle row and 9, for no direction, stay.
    if (FIndex / 3 == 0)
        FIndex += 6;
    else if (FIndex / 3 == 2 && FIndex != 9)
        FIndex -= 6;
}

void TResizableControlWrapper::TDirectionIndex::FlipWE() {
    // Moves two cells within the row, so 0 (NW) becomes 2 (NE). The else matters: after the first
    // branch the index already counts as east.
    if (HasW())
        FIndex += 2;
    else if (HasE())
        FIndex -= 2;
}

void TResizableControlWrapper::TDirectionIndex::FlipNSWE() {
    // Mirrors through the centre: 0 becomes 8 and 1 becomes 7, while 9 is left alone.
    if (FIndex >= 0 && FIndex <= 8) FIndex = 8 - FIndex;
}

void TResizableControlWrapper::TDirectionIndex::FromDotPos(TDotPos lDotPos) {
    if (lDotPos == dpNone)
        FIndex = 9;
    else
        FIndex = int(lDotPos) + (lDotPos >= dpE ? 1 : 0); // the centre cell has no dot
}

TResizableControlWrapper::TDotPos TResizableControlWrapper::TDirectionIndex::ToDotPos() const {
    if (FIndex == 9) return dpNone;
    // Undoes the shift past the centre: cell 3 is dot 3, but cell 5 is dot 4.
    return TDotPos(FIndex < 4 ? FIndex : FIndex - 1);
}

// ---------------------------------------------------------------- wrapper

TResizableControlWrapper::TResizableControlWrapper(TComponent* AOwner) : TControlWrapper(AOwner) {
    FResizeDirectionIndex.Clear();
}

TResizableControlWrapper::~TResizableControlWrapper() {
    BeginDestruction();
}

void TResizableControlWrapper::SetSelectionDotVisible(bool v) {
    if (v == FSelectionDotVisible) return;
    FSelectionDotVisible = v;
    NeedRepaint();
}

void TResizableControlWrapper::SetSelectionDotColor(TAlphaColor v) {
    if (v == FSelectionDotColor) return;
    FSelectionDotColor = v;
    NeedRepaint();
}

void TResizableControlWrapper::SetEnableResize(bool v) {
    if (v == FEnableResize) return;
    FEnableResize = v;
    NeedRepaint();
}

void TResizableControlWrapper::SetSelectionDotWidth(int v) {
    if (v == FSelectionDotWidth) return;
    // Only half of the change goes to each side: from 6 to 10 the bounds and margins grow by 2.
    const float delta = float(v - FSelectionDotWidth) / 2;
    FSelectionDotWidth = v;
    // With nothing wrapped there is nothing to grow; EmbedControl adds the half dot later.
    if (GetControl()) GrowBy(delta);
    // Needed here as well because without a wrapped control the size does not change, and so
    // Resize would not update the dots.
    CalcDots();
    NeedRepaint();
}

// The wrapper's bounds without the half dot around them: with dots 6 wide, 97 to 203 gives 100 to
// 200. SetContentBounds is the inverse.
TRectF TResizableControlWrapper::GetContentBounds() const {
    return Inflated(GetBoundsRect(), -float(FSelectionDotWidth) / 2);
}

void TResizableControlWrapper::SetContentBounds(const TRectF& v) {
    SetBoundsRect(Inflated(v, float(FSelectionDotWidth) / 2));
}

// Bounds and margins change by the same amount, so the wrapped control itself stays where it is:
// with a delta of 3 the wrapper's left goes from 100 to 97 and the margin from 1 to 4, and both
// give 101. A negative delta shrinks.
void TResizableControlWrapper::GrowBy(float lDelta) {
    if (TControl* c = GetControl()) {
        const TRectF m = c->GetMargins().GetRect();
        c->GetMargins().SetRect({m.Left + lDelta, m.Top + lDelta, m.Right + lDelta, m.Bottom + lDelta});
    }
    SetBoundsRect(Inflated(GetBoundsRect(), lDelta));
}

void TResizableControlWrapper::Resize() {
    CalcDots();
    TControlWrapper::Resize();
}

void TResizableControlWrapper::CalcDots() {
    const float w = GetWidth(), h = GetHeight(), d = float(FSelectionDotWidth);
    // The order must match TDotPos, because MouseDown turns an index into this array directly into
    // a dot position.
    const TPointF at[8] = {
        {0, 0},     {w / 2 - d / 2, 0},     {w - d, 0},    {0, h / 2 - d / 2}, {w - d, h / 2 - d / 2},
        {0, h - d}, {w / 2 - d / 2, h - d}, {w - d, h - d}};
    for (size_t i = 0; i < 8; ++i)
        FDotBounds[i] = {at[i].X, at[i].Y, at[i].X + d, at[i].Y + d};
}

void TResizableControlWrapper::NeedRepaint() {
    if (TControl* layer = GetEventReceiver()) layer->Repaint();
}

void TResizableControlWrapper::SaveControlState(TControl& lControl) {
    TControlWrapper::SaveControlState(lControl);
    // Taken before EmbedControl grows the margins, so these are the control's own values.
    FOriginalControlMargin = lControl.GetMargins().GetRect();
    FOriginalControlBounds = lControl.GetBoundsRect();
}

void TResizableControlWrapper::RestoreControlState(TControl& lControl) {
    TControlWrapper::RestoreControlState(lControl);
    lControl.GetMargins().SetRect(FOriginalControlMargin);
    // Runs after the wrapper's placement was copied to the control, and so overrides any move or
    // resize made while wrapped.
    if (FTakebackBoundsInUnassign) lControl.SetBoundsRect(FOriginalControlBounds);
}

void TResizableControlWrapper::EmbedControl(TControl& lControl) {
    TControlWrapper::EmbedControl(lControl);
    GrowBy(float(FSelectionDotWidth) / 2);
}

void TResizableControlWrapper::ReleaseControl(TControl& lControl) {
    // Must come before the base class copies the bounds, or the control would come back half a dot
    // larger on each side.
    GrowBy(-float(FSelectionDotWidth) / 2);
    TControlWrapper::ReleaseControl(lControl);
}

void TResizableControlWrapper::PaintLayer(TCanvas& ACanvas, const TRectF&) {
    if (!FEnableResize || !FSelectionDotVisible || FSelectionDotWidth <= 0 || FSelectionDotColor == 0) return;
    TCanvasSaveState* state = ACanvas.SaveState();
    ACanvas.Fill = TBrush(TBrushKind::Solid, FSelectionDotColor);
    for (const TRectF& dot : FDotBounds)
        ACanvas.FillRect(dot, 1);
    ACanvas.RestoreState(state);
}

bool TResizableControlWrapper::InGrabableArea(float X, float Y) const {
    if (FGrabableArea == gbWhole) return true;
    const float w = GetWidth(), h = GetHeight(), d = float(FSelectionDotWidth);
    // A band as wide as a dot along each side, with both limits excluded: at width 106 and dots of
    // 6, X = 93 is outside it and X = 103 inside.
    return (0 < X && X < d) || (w - d < X && X < w) || (0 < Y && Y < d) || (h - d < Y && Y < h);
}

void TResizableControlWrapper::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TControlWrapper::MouseDown(Button, Shift, X, Y);
    if (!FEnableResize) return;
    FResizeDirectionIndex.Clear();
    FIsMoving = false;
    for (size_t i = 0; i < FDotBounds.size(); ++i) {
        if (!FDotBounds[i].Contains({X, Y})) continue;
        FResizeDirectionIndex.FromDotPos(TDotPos(i));
        // Keeps the distance from the pointer to the edge being dragged, measured from the left or
        // top for west and north and from the right or bottom otherwise. Resized holds this
        // distance constant.
        FKeepPos = {FResizeDirectionIndex.HasW() ? X : GetWidth() - X,
                    FResizeDirectionIndex.HasN() ? Y : GetHeight() - Y};
        return;
    }
    // Reached only when no dot was hit, so the dots take precedence over moving.
    if (InGrabableArea(X, Y)) {
        FIsMoving = true;
        FKeepPos = {X, Y};
    }
}

TRectF TResizableControlWrapper::Moved(float X, float Y) const {
    TRectF r = GetBoundsRect();
    // X and Y are relative to the wrapper, which moves along, so each call gives only the shift
    // since the last one.
    const float ox = X - FKeepPos.X, oy = Y - FKeepPos.Y;
    r = r.Offset(ox, oy);
    if (FLimitScreenBounds.IsEmpty()) return r;
    const TRectF& l = FLimitScreenBounds;
    // Pushes the rectangle back whole, keeping its size: a left side at 17 with a limit of 50
    // gives +33. If it sticks out on both sides, the left is the one aligned.
    const float dx = r.Left < l.Left ? l.Left - r.Left : r.Right > l.Right ? l.Right - r.Right : 0;
    const float dy = r.Top < l.Top ? l.Top - r.Top : r.Bottom > l.Bottom ? l.Bottom - r.Bottom : 0;
    return r.Offset(dx, dy);
}

TRectF TResizableControlWrapper::Resized(float X, float Y) {
    const TRectF old = GetBoundsRect();
    TRectF r = old;
    const TDirectionIndex& dir = FResizeDirectionIndex;
    if (dir.HasN())
        r.Top += Y - FKeepPos.Y;
    else if (dir.HasS())
        r.Bottom += Y - GetHeight() + FKeepPos.Y;
    if (dir.HasW())
        r.Left += X - FKeepPos.X;
    else if (dir.HasE())
        r.Right += X - GetWidth() + FKeepPos.X;
    // A negative size means the dragged edge has passed the opposite one.
    const bool flipWE = r.Width() < 0, flipNS = r.Height() < 0;
    if (flipWE || flipNS) {
        // Past the opposite edge the drag goes on from the opposite dot, a dot's width beyond it.
        r = Normalized(r);
        const float d = float(FSelectionDotWidth);
        // dir refers to the member that is flipped further down, so the offsets have to be worked
        // out while it still names the old direction.
        const float dx = flipWE ? (dir.HasW() ? -d : d) : 0;
        const float dy = flipNS ? (dir.HasN() ? -d : d) : 0;
        r = r.Offset(dx, dy);
        if (flipWE && flipNS)
            FResizeDirectionIndex.FlipNSWE();
        else if (flipWE)
            FResizeDirectionIndex.FlipWE();
        else
            FResizeDirectionIndex.FlipNS();
        // Covers where the wrapper was and where it goes, as it jumps across its opposite edge
        // here.
        if (OnNeedRepaintingContainer) OnNeedRepaintingContainer(this, TRectF::Union(old, r));
    }
    // Resizing cuts the rectangle off at the limit, whereas Moved shifts it back at full size.
    if (!FLimitScreenBounds.IsEmpty() && !r.IsEmpty()) r = TRectF::Intersect(r, FLimitScreenBounds);
    return r;
}

void TResizableControlWrapper::Track(float X, float Y) {
    // With no drag in progress the current bounds are simply set again, so hovering changes
    // nothing.
    TRectF r = GetBoundsRect();
    if (FResizeDirectionIndex.HasValue())
        r = Resized(X, Y);
    else if (FIsMoving)
        r = Moved(X, Y);
    SetBoundsRect(r);
}

void TResizableControlWrapper::MouseMove(TShiftState Shift, float X, float Y) {
    TControlWrapper::MouseMove(Shift, X, Y);
    if (FEnableResize) Track(X, Y);
}

void TResizableControlWrapper::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TControlWrapper::MouseUp(Button, Shift, X, Y);
    if (!FEnableResize) return;
    // The release position still counts, so the drag is ended only after this last step.
    Track(X, Y);
    FResizeDirectionIndex.Clear();
    FIsMoving = false;
}
