// Pop-up windows and their placement.
#include "platform/fmx/FMX.Popup.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.Platform.h"

namespace {
// Shows a control in a borderless window of its own and works out where on the screen that window
// goes. TPopup::Popup creates the window and moves the control into it; ClosePopup puts the
// control back and releases the window. In between, an input hook can close it on outside clicks
// and Escape, and a timer with this interval can make it follow its target. Unless the placement
// is absolute, the window is kept in the work area and may change to the opposite side of its
// target. Event handlers may close or free the popup midway, which is why weak references are held
// around them.
constexpr uint32_t cDragIntervalMs = 20;

// Only a default rectangle counts as not set; one without width at some other place is used as
// given.
bool IsEmptyRect(const TRectF& R) {
    return R == TRectF{};
}

// Position and size are rounded apart, so the size does not change with the position. X 10.4 and W
// 100.4 give 10 to 110, a width of 100; rounding the right edge 110.8 instead would give 101.
TRect RoundRect(float X, float Y, float W, float H) {
    const int l = int(std::lround(X)), t = int(std::lround(Y));
    return {l, t, l + int(std::lround(W)), t + int(std::lround(H))};
}

// The rule of the placement: where the window's top-left goes for a target rectangle on the screen.
TPointF PlaceBeside(TPlacement P, const TRectF& T, float W, float H, float dx, float dy) {
    // The offset along the axis of the placement points away from the target, so it stays a gap
    // after a change of side. For a target from 100 to 120, H 50 and dy 4, Bottom starts at 124,
    // and Top starts at 46 and ends at 96.
    switch (P) {
    case TPlacement::Bottom:
        return {T.Left + dx, T.Bottom + dy};
    case TPlacement::Top:
        return {T.Left + dx, T.Top - H - dy};
    case TPlacement::Left:
        return {T.Left - W - dx, T.Top + dy};
    case TPlacement::Right:
        return {T.Right + dx, T.Top + dy};
    case TPlacement::Center:
        return {T.Left + (T.Width() - W) / 2 + dx, T.Top + (T.Height() - H) / 2 + dy};
    case TPlacement::BottomCenter:
        return {(T.Left + T.Right) / 2 - W / 2 + dx, T.Bottom + dy};
    case TPlacement::TopCenter:
        return {(T.Left + T.Right) / 2 - W / 2 + dx, T.Top - H - dy};
    case TPlacement::LeftCenter:
        return {T.Left - W - dx, (T.Top + T.Bottom) / 2 - H / 2 + dy};
    case TPlacement::RightCenter:
        return {T.Right + dx, (T.Top + T.Bottom) / 2 - H / 2 + dy};
    default:
        return T.TopLeft();
    }
}

// The placement on the other side of the target.
TPlacement Opposite(TPlacement P) {
    switch (P) {
    case TPlacement::Bottom:
        return TPlacement::Top;
    case TPlacement::Top:
        return TPlacement::Bottom;
    case TPlacement::Left:
        return TPlacement::Right;
    case TPlacement::Right:
        return TPlacement::Left;
    case TPlacement::BottomCenter:
        return TPlacement::TopCenter;
    case TPlacement::TopCenter:
        return TPlacement::BottomCenter;
    case TPlacement::LeftCenter:
        return TPlacement::RightCenter;
    case TPlacement::RightCenter:
        return TPlacement::LeftCenter;
    // A centred placement has no other side and comes back unchanged.
    default:
        return P;
    }
}

bool IsVertical(TPlacement P) {
    return P == TPlacement::Bottom || P == TPlacement::Top || P == TPlacement::BottomCenter ||
           P == TPlacement::TopCenter;
}

bool IsHorizontal(TPlacement P) {
    return P == TPlacement::Left || P == TPlacement::Right || P == TPlacement::LeftCenter ||
           P == TPlacement::RightCenter;
}
} // namespace

TCommonCustomForm* FormOfObject(const TFmxObject* AObject) {
    // The search starts with the object itself, so a form gives itself.
    for (const TFmxObject* o = AObject; o; o = o->GetParent())
        if (auto* f = dynamic_cast<const TCommonCustomForm*>(o)) return const_cast<TCommonCustomForm*>(f);
    return nullptr;
}

bool IsFormOrItsPopup(const TCommonCustomForm& AForm, const TCommonCustomForm* AClicked) {
    // Climbs from the clicked form through the popup parents, so a popup opened from within
    // another counts as part of it and a click there leaves the first one open. The limit of 64
    // ends the walk should the parents form a ring.
    for (int depth = 0; AClicked && depth < 64; ++depth) {
        if (AClicked == &AForm) return true;
        auto* popup = dynamic_cast<const TCustomPopupForm*>(AClicked);
        if (!popup) return false;
        AClicked = FormOfObject(popup->GetPopupParent());
    }
    return false;
}

// ---------------------------------------------------------------- TCustomPopupForm

TCustomPopupForm::TCustomPopupForm(TComponent* AOwner, TControl* APlacementTarget)
    : TCustomForm(AOwner), FPlacementTarget(APlacementTarget) {
    SetFormStyle(TFormStyle::Popup);
    SetBorderStyle(TFormBorderStyle::None);
    SetPosition(TFormPosition::Designed);
    // Showing the window leaves the focus where it was; Popup overrides this on request and for a
    // modal popup.
    SetShowActivated(false);
    SetBounds(0, 0, int(FSize.Width), int(FSize.Height));
}

TCustomPopupForm::~TCustomPopupForm() {
    BeginDestruction();
}

void TCustomPopupForm::SetPlacement(TPlacement v) {
    FPlacement = v;
    if (GetVisible()) ApplyPlacement();
}

void TCustomPopupForm::SetPlacementTarget(TControl* v) {
    FPlacementTarget = v;
    if (GetVisible()) ApplyPlacement();
}

void TCustomPopupForm::SetPlacementRectangle(const TRectF& v) {
    FPlacementRectangle = v;
    if (GetVisible()) ApplyPlacement();
}

void TCustomPopupForm::SetOffset(const TPointF& v) {
    FOffset = v;
    if (GetVisible()) ApplyPlacement();
}

void TCustomPopupForm::SetSize(const TSizeF& v) {
    FSize = v;
    // Unlike the other setters, this one places the window even while it is hidden, so the bounds
    // have the new size before it is first shown.
    ApplyPlacement();
}

// Without a target the placement rectangle is taken as screen coordinates. With one it is in the
// target's own coordinates, and a default rectangle stands for the whole control.
TRectF TCustomPopupForm::TargetScreenRect() const {
    TControl* t = FPlacementTarget.Get();
    if (!t) return FPlacementRectangle;
    const TRectF local = IsEmptyRect(FPlacementRectangle) ? t->GetLocalRect() : FPlacementRectangle;
    // The bounding box of the corners: a rotated target still gets a sensible rectangle.
    const TPointF c[4] = {t->LocalToScreen(local.TopLeft()), t->LocalToScreen({local.Right, local.Top}),
                          t->LocalToScreen({local.Left, local.Bottom}), t->LocalToScreen(local.BottomRight())};
    TRectF r{c[0].X, c[0].Y, c[0].X, c[0].Y};
    for (const TPointF& p : c) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// Takes the display nearest to the point, so a point outside all displays still gets an area. The
// result is empty without a service or a display, and callers test for that.
TRect PopupWorkArea(const TPointF& P) {
    auto displays = MultiDisplayService();
    if (!displays) return {};
    const int n = displays->GetDisplayCount();
    TRect best{};
    double bestDistance = -1;
    for (int i = 0; i < n; ++i) {
        const TDisplay d = displays->GetDisplay(i);
        const TRect& b = d.BoundsRect;
        // The distance along an axis is 0 between the edges: for a display from 0 to 1920, a point
        // at 500 gives 0 and one at 2000 gives 80.
        const double dx = std::max({double(b.Left) - P.X, 0.0, P.X - double(b.Right)});
        const double dy = std::max({double(b.Top) - P.Y, 0.0, P.Y - double(b.Bottom)});
        const double distance = dx * dx + dy * dy;
        // A negative value marks that no display was measured yet. On equal distances the earlier
        // display wins.
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = d.WorkareaRect.IsEmpty() ? d.BoundsRect : d.WorkareaRect;
        }
    }
    return best;
}

// Besides returning the bounds, this sets FRealPlacement to the side that is really used.
TRect TCustomPopupForm::CalcScreenBounds() {
    const float W = FSize.Width, H = FSize.Height, dx = FOffset.X, dy = FOffset.Y;
    FRealPlacement = FPlacement;
    TPointF p;
    TPointF anchor;
    switch (FPlacement) {
    case TPlacement::Absolute:
        // Exactly where it is asked to go: neither offsets nor the display's edges count.
        return RoundRect(FPlacementRectangle.Left, FPlacementRectangle.Top, W, H);
    case TPlacement::Mouse:
    case TPlacement::MouseCenter: {
        auto mouse = MouseService();
        anchor = mouse ? mouse->GetMousePos() : TPointF{};
        // MouseCenter centres the window across the pointer only; its top edge starts there as
        // with Mouse.
        p = FPlacement == TPlacement::Mouse ? anchor + TPointF{dx, dy} : TPointF{anchor.X - W / 2 + dx, anchor.Y + dy};
        break;
    }
    default: {
        const TRectF t = TargetScreenRect();
        // The middle of the target decides which display counts, not the place where the window
        // would land.
        anchor = t.CenterPoint();
        p = PlaceBeside(FPlacement, t, W, H, dx, dy);
        const TRect wa = PopupWorkArea(anchor);
        if (!wa.IsEmpty()) {
            // Not enough room on the asked side: the other side when it has more.
            const bool overflows = IsVertical(FPlacement)
                                       ? (p.Y + H > wa.Bottom || p.Y < wa.Top)
                                       : IsHorizontal(FPlacement) && (p.X + W > wa.Right || p.X < wa.Left);
            if (overflows) {
                const TPlacement other = Opposite(FPlacement);
                const TPointF q = PlaceBeside(other, t, W, H, dx, dy);
                // Adds up what sticks out beyond both edges along the axis. With an area from 0 to
                // 1040, a target from 1000 to 1020, height 100 and no offset, Bottom starts at
                // 1020 and sticks out by 80, while Top starts at 900 and fits, so Top wins.
                auto overflow = [&](const TPointF& at) {
                    return IsVertical(FPlacement)
                               ? std::max(0.f, at.Y + H - float(wa.Bottom)) + std::max(0.f, float(wa.Top) - at.Y)
                               : std::max(0.f, at.X + W - float(wa.Right)) + std::max(0.f, float(wa.Left) - at.X);
                };
                // A tie keeps the side asked for.
                if (overflow(q) < overflow(p)) {
                    p = q;
                    FRealPlacement = other;
                }
            }
        }
        break;
    }
    }
    const TRect wa = PopupWorkArea(anchor);
    if (!wa.IsEmpty()) {
        // Pushed into the work area; a window larger than the area keeps its left or top edge visible.
        p.X = std::max(float(wa.Left), std::min(p.X, float(wa.Right) - W));
        // With an area from 0 to 1040 and a height of 1200, min gives -160 or less and max then
        // raises it to 0. In the other order the top edge would end up outside.
        p.Y = std::max(float(wa.Top), std::min(p.Y, float(wa.Bottom) - H));
    }
    return RoundRect(p.X, p.Y, W, H);
}

void TCustomPopupForm::ApplyPlacement() {
    const TRect r = CalcScreenBounds();
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

// ---------------------------------------------------------------- TPopup

// Closes the pop-up on a click outside its window (the click goes on) and on Escape.
class TPopup::THook final : public IFormInputHook {
  public:
    // The hook is registered exactly as long as it lives, so creating and resetting FHook switches
    // it on and off.
    explicit THook(TPopup& APopup) : FPopup(APopup) { AddFormInputHook(this); }
    ~THook() { RemoveFormInputHook(this); }
    THook(const THook&) = delete;
    THook& operator=(const THook&) = delete;

    bool FormMouseDown(TCommonCustomForm& AForm, TMouseButton, TShiftState, float, float) override {
        TCustomPopupForm* own = FPopup.FPopupForm;
        // ClosePopup resets FHook and so destroys this object during its own call. No member may
        // be touched afterwards, here or in FormKeyDown.
        if (own && !FPopup.FStaysOpen && !IsFormOrItsPopup(*own, &AForm)) FPopup.ClosePopup();
        return false;
    }
    bool FormKeyDown(TCommonCustomForm& AForm, Word& Key, Char& KeyChar, TShiftState) override {
        // Only keys of the window it opened from (where the focus stayed) or of its own.
        TCustomPopupForm* own = FPopup.FPopupForm;
        if (!own || Key != vkEscape || FPopup.FStaysOpen) return false;
        if (&AForm != own && FormOfObject(own->GetPopupParent()) != &AForm) return false;
        FPopup.ClosePopup();
        Key = 0;
        KeyChar = 0;
        return true;
    }

  private:
    TPopup& FPopup;
};

TPopup::TPopup(TComponent* AOwner) : TStyledControl(AOwner) {
    SetSize(160, 120);
    SetVisible(false);
    FPlacementRectangle.OnChange = [this] { UpdateFormPlacement(); };
}

TPopup::~TPopup() {
    // The hook and the timer both call into this object, so they go first.
    FHook.reset();
    FDragTimer.reset();
    if (FPopupForm) {
        // Freed while open: the window goes, nobody is told.
        TCustomPopupForm* form = FPopupForm;
        FPopupForm = nullptr;
        // The handler is bound to this object and must not run once it is gone.
        form->OnClose = nullptr;
        if (GetParent() == form) SetParent(nullptr);
        form->Hide();
        form->Release();
    }
    BeginDestruction();
}

TCustomPopupForm* TPopup::CreatePopupForm() {
    // The window has no owner; TPopup releases it itself.
    return new TCustomPopupForm(nullptr, GetPlacementTarget() ? GetPlacementTarget() : GetParentControl());
}

void TPopup::DoPopup() {
    if (OnPopup) OnPopup(this);
}

void TPopup::DoClosePopup() {
    if (OnClosePopup) OnClosePopup(this);
}

void TPopup::UpdateFormPlacement() {
    TCustomPopupForm* f = FPopupForm;
    if (!f) return;
    // Without a target of its own the window keeps the parent control that Popup gave it. It could
    // not be looked up here, as the control's parent is now the window.
    if (FPlacementTarget) f->SetPlacementTarget(FPlacementTarget.Get());
    f->SetPlacement(FPlacement);
    f->SetPlacementRectangle(FPlacementRectangle.GetRect());
    f->SetOffset({FHorizontalOffset, FVerticalOffset});
    // The setters above place only a visible window; this call also covers changes made while it
    // is still hidden, as in OnPopup.
    f->ApplyPlacement();
}

void TPopup::Popup(bool AShowModal) {
    if (FPopupForm || FClosing) return;
    FModalResult = mrNone;
    TFmxObject* oldParent = GetParent();
    // This has to be found before SetParent below makes the window the parent.
    TControl* target = FPlacementTarget ? FPlacementTarget.Get() : GetParentControl();
    TCustomPopupForm* form = CreatePopupForm();
    FPopupForm = form;
    // IsFormOrItsPopup and the hook's Escape rule follow this link back to the form it opened
    // from.
    form->SetPopupParent(oldParent);
    form->SetPlacementTarget(target);
    form->SetPlacement(FPlacement);
    form->SetPlacementRectangle(FPlacementRectangle.GetRect());
    form->SetOffset({FHorizontalOffset, FVerticalOffset});
    form->SetShowActivated(FShowActivated || AShowModal);
    form->OnClose = MakeMethod(this, &TPopup::PopupFormClosed);
    FSavedParent = oldParent;
    FSavedAlign = GetAlign();
    FSavedBounds = GetBoundsRect();
    // The window takes its size from the control before the client alignment turns that round.
    form->SetSize({GetWidth(), GetHeight()});
    SetParent(form);
    SetAlign(TAlignLayout::Client);
    SetVisible(true);
    NeedStyleLookup();
    form->ApplyPlacement();
    // OnPopup runs before the window is shown and may close or free the popup. The weak reference
    // reveals a freed one, the comparison with form a closed or reopened one.
    TFmxWeakRef self(this);
    DoPopup();
    if (!self.Get() || FPopupForm != form) return; // closed or freed by the handler
    form->Show();
    FHook = std::make_unique<THook>(*this);
    if (FDragWithParent && target) {
        // Noting the starting place keeps the first tick from placing the window again for
        // nothing.
        FLastTarget = TRectF(target->LocalToScreen({0, 0}), target->GetWidth(), target->GetHeight()).Round();
        FDragTimer = std::make_unique<TTimer>();
        FDragTimer->SetInterval(cDragIntervalMs);
        FDragTimer->OnTimer = [this](TObject*) {
            TCustomPopupForm* f = FPopupForm;
            TControl* t = f ? f->GetPlacementTarget() : nullptr;
            // With a mouse placement, a new calculation would pull the window after the pointer.
            if (!t || FPlacement == TPlacement::Mouse || FPlacement == TPlacement::MouseCenter) return;
            const TRect now = TRectF(t->LocalToScreen({0, 0}), t->GetWidth(), t->GetHeight()).Round();
            if (now == FLastTarget) return;
            FLastTarget = now;
            f->ApplyPlacement();
        };
    }
}

// Returns mrNone when the popup is already open and mrCancel when it ends without a result.
TModalResult TPopup::PopupModal() {
    if (FPopupForm) return mrNone;
    Popup(true);
    TFmxWeakRef self(this);
    {
        TModalLoopScope modalLoop;
        // The test for a freed popup must come first, because the next ones read its members.
        FmxPlatform::RunModalLoop(
            [&] { return !self.Get() || !FPopupForm || FModalResult != mrNone || Application->GetTerminated(); });
    }
    if (!self.Get()) return mrCancel;
    // The result is copied before ClosePopup, whose handlers may free the popup.
    const TModalResult result = FModalResult == mrNone ? mrCancel : FModalResult;
    ClosePopup();
    return result;
}

void TPopup::SetModalResult(TModalResult v) {
    FModalResult = v;
    // This does not close the popup; it wakes the loop in PopupModal, which sees the result and
    // closes it.
    FmxPlatform::WakeModalLoops();
}

void TPopup::ClosePopup() {
    if (!FPopupForm || FClosing) return;
    // Until this is cleared, Popup and ClosePopup called from a handler return at once, and so
    // does PopupFormClosed.
    FClosing = true;
    FHook.reset();
    FDragTimer.reset();
    TCustomPopupForm* form = FPopupForm;
    // The window closes as any form does: its close handlers run (whoever chained to them sees it).
    TFmxWeakRef self(this);
    // Skipped when the close began at the window, or its handlers would run twice. What they leave
    // in action is not used.
    if (form->OnClose && !FFormClosing) {
        TCloseAction action = TCloseAction::caFree;
        form->OnClose(form, action);
        // The destructor has already dealt with the window, so nothing is left to do.
        if (!self.Get()) return;
    }
    form->OnClose = nullptr;
    // Hands back what Popup changed. The control has to leave the window before that is released.
    SetVisible(false);
    SetAlign(FSavedAlign);
    SetParent(FSavedParent.Get());
    SetBoundsRect(FSavedBounds);
    FPopupForm = nullptr;
    form->Hide();
    form->Release();
    FClosing = false;
    FmxPlatform::WakeModalLoops();
    // This comes after FPopupForm and FClosing are reset, so the handler can open the popup again.
    DoClosePopup();
}

void TPopup::SetIsOpen(bool v) {
    // Setting the state it already has does nothing, as both methods return early.
    if (v)
        Popup();
    else
        ClosePopup();
}

void TPopup::PopupFormClosed(TObject*, TCloseAction& Action) {
    if (FClosing) return;          // ClosePopup runs the handlers itself
    Action = TCloseAction::caNone; // the window is ours to hide and free
    if (FStaysOpen) return;
    FFormClosing = true; // its close handlers are running already
    ClosePopup();
    FFormClosing = false;
}

void TPopup::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // The hook's Escape rule again, for a key that reaches the control itself.
    if (Key == vkEscape && FPopupForm && !FStaysOpen) {
        ClosePopup();
        Key = 0;
        KeyChar = 0;
        return;
    }
    TStyledControl::KeyDown(Key, KeyChar, Shift);
}

void TPopup::SetPlacement(TPlacement v) {
    FPlacement = v;
    UpdateFormPlacement();
}

void TPopup::SetPlacementTarget(TControl* v) {
    FPlacementTarget = v;
    UpdateFormPlacement();
}

void TPopup::SetPlacementRectangle(const TRectF& v) {
    FPlacementRectangle.SetRect(v); // its OnChange places an open window again
}

void TPopup::SetHorizontalOffset(float v) {
    FHorizontalOffset = v;
    UpdateFormPlacement();
}

void TPopup::SetVerticalOffset(float v) {
    FVerticalOffset = v;
    UpdateFormPlacement();
}

void TPopup::ApplyPlacement() {
    if (FPopupForm) FPopupForm->ApplyPlacement();
}
