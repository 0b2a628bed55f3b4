/*
 * Opens a control in a borderless window of its own and puts it back afterwards. Popup builds the
 * window, saves the control's parent, alignment and bounds, moves the control and its optional
 * detail control in, then places the window; a timer repeats the placement so that the window
 * follows its target. Closing ends in DoClosePopup, which sends the detail control back first,
 * then the control, and drops the window. A non-null FPopupForm means open, while FCreating and
 * FDestroying guard against re-entry. The target, the detail control and the saved parents are raw
 * pointers, cleared through free notifications.
 */
#include "controls/FMX.vxPopup.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.Styles.h"

namespace FmxVxPopup {

namespace {

const int cDragInterval = 10; // ms between two checks of the target's position
const float cDefaultWidth = 190;
const float cDefaultHeight = 250;

// Style files may name the frame shape like the layer's own shapes.
const bool cRegistered = [] {
    RegisterFmxClass(u"TvxPopupShape", [] { return new TvxPopupShape(nullptr); });
    return true;
}();

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, whatever the current rounding mode.
int Round(float v) {
    return int(std::lround(v));
}

} // namespace

// ---------------------------------------------------------------- the frame shape

TvxPopupShape::TvxPopupShape(TComponent* AOwner) : TRectangle(AOwner) {
    (void)cRegistered;
}

TPathData TvxPopupShape::GetPath() const {
    TPathData path;
    const TRectF r = GetShapeRect();
    // A radius never takes more than half the side it lies on.
    float rx = XRadius, ry = YRadius;
    // With a width of 100 and an XRadius of 60, rx becomes 50, so the two corner arcs meet in the
    // middle instead of overlapping.
    if (2 * rx > r.Width()) rx = r.Width() / 2;
    if (2 * ry > r.Height()) ry = r.Height() / 2;
    if (Corners.Empty()) rx = ry = 0;
    path.AddRectangle(r, rx, ry);
    auto& padding = const_cast<TvxPopupShape*>(this)->GetPadding();
    TRectF inner(r.Left + padding.GetLeft(), r.Top + padding.GetTop(), r.Right - padding.GetRight(),
                 r.Bottom - padding.GetBottom());
    // Padding wider than the shape would turn the inner figure inside out; it collapses to zero
    // width or height instead.
    inner.Right = std::max(inner.Right, inner.Left);
    inner.Bottom = std::max(inner.Bottom, inner.Top);
    path.AddRectangle(inner);
    return path;
}

void TvxPopupShape::Paint() {
    PrepareCanvas();
    TCanvas& c = *GetCanvas();
    const TPathData path = GetPath();
    const float o = GetAbsoluteOpacity();
    if (GetFill().Kind != TBrushKind::None) c.FillPath(path, o);
    // The path holds both figures, so the stroke runs along the outer edge and round the content
    // area too.
    if (GetStroke().Kind != TBrushKind::None) c.DrawPath(path, o);
}

// ---------------------------------------------------------------- the pop-up

TvxPopup::TvxPopup(TComponent* AOwner) : TStyledControl(AOwner) {
    SetStyleLookup(u"vxpopupstyle");
    SetSize(cDefaultWidth, cDefaultHeight);
    SetVisible(false);
}

TvxPopup::~TvxPopup() {
    // DoClosePopup returns at once while this flag is set, so it is cleared before the last close.
    FDestroying = false;
    if (FPopupForm) {
        // Must come before DoClosePopup, which asks IsDestroying and then skips putting the
        // controls back and deletes the window at once.
        BeginDestruction();
        DoClosePopup();
    }
    Watch(FPlacementTarget, static_cast<TControl*>(nullptr));
    Watch(FDetailControl, static_cast<TControl*>(nullptr));
    Watch(FSaveParent, static_cast<TFmxObject*>(nullptr));
    Watch(FSaveParentDetail, static_cast<TFmxObject*>(nullptr));
}

bool TvxPopup::Watched(const TFmxObject* AObject) const {
    return AObject && (AObject == FPlacementTarget || AObject == FSaveParent || AObject == FSaveParentDetail ||
                       AObject == FDetailControl);
}

// One free notification per object, however many of the fields name it.
template <class T> void TvxPopup::Watch(T*& AField, T* AValue) {
    // Watched reads the fields themselves, so the order matters: the new value is tested before it
    // is stored, the old one after it has been overwritten. If the target is also the saved
    // parent, clearing one field keeps the notification, because the other still names the object.
    T* old = AField;
    if (old == AValue) return;
    const bool already = Watched(AValue);
    AField = AValue;
    if (AValue && !already) AValue->AddFreeNotify(this);
    if (old && !Watched(old)) old->RemoveFreeNotify(this);
}

void TvxPopup::FreeNotification(TObject* AObject) {
    // No else between the tests: one object can sit in several fields, and each of them has to be
    // cleared.
    if (AObject == FPlacementTarget) FPlacementTarget = nullptr;
    if (AObject == FSaveParent) FSaveParent = nullptr;
    if (AObject == FSaveParentDetail) FSaveParentDetail = nullptr;
    if (AObject == FDetailControl) FDetailControl = nullptr;
}

void TvxPopup::SetPlacementTarget(TControl* v) {
    Watch(FPlacementTarget, v);
}

void TvxPopup::SetDetailControl(TControl* v) {
    Watch(FDetailControl, v);
    if (v) v->SetVisible(false);
}

void TvxPopup::SetShadow(bool v) {
    // The flag is kept even when no style is loaded yet; ApplyStyle calls this again once the
    // effect can be found.
    FShadow = v;
    if (auto* e = dynamic_cast<TEffect*>(FindStyleResource(u"popupshadoweffect"))) e->SetEnabled(v);
}

void TvxPopup::SetTransparent(bool v) {
    FTransparent = v;
    if (v)
        if (auto* c = dynamic_cast<TControl*>(FindStyleResource(u"popupcontainer"))) c->SetVisible(false);
}

void TvxPopup::ApplyStyle() {
    TStyledControl::ApplyStyle();
    if (auto* shape = dynamic_cast<TvxPopupShape*>(FindStyleResource(u"popupcontainer")))
        FControlMargins = shape->GetPadding().GetRect();
    // A newly applied style brings its own container and shadow objects, so both flags are pushed
    // into them again.
    SetTransparent(FTransparent);
    SetShadow(FShadow);
}

TSize TvxPopup::FormSize() const {
    // With the default 190 x 250 and margins of 10 on each side, the window is 210 x 270; a
    // transparent pop-up gets no margins and stays at 190 x 250.
    TSize s{Round(GetWidth()), Round(GetHeight())};
    if (!FTransparent) {
        s.cx += Round(FEffectMargins.Left + FEffectMargins.Right);
        s.cy += Round(FEffectMargins.Top + FEffectMargins.Bottom);
    }
    return s;
}

void TvxPopup::Resize() {
    TStyledControl::Resize();
    ApplyStyleLookup();
    // The control fills the window less the margins, so the window keeps the margins round it.
    if (FPopupForm && !FCreating) {
        const TSize s = FormSize();
        // Resizing the window realigns the control and can lead back here; the comparison ends
        // that loop once the sizes agree.
        if (s.cx != FPopupForm->GetWidth() || s.cy != FPopupForm->GetHeight())
            FPopupForm->SetBounds(FPopupForm->GetLeft(), FPopupForm->GetTop(), s.cx, s.cy);
    }
}

void TvxPopup::ShowPopup(TControl* AControl, TPlacement APlacement) {
    SetPlacementTarget(AControl);
    SetPlacement(APlacement);
    Popup();
}

void TvxPopup::Popup() {
    // Also covers a call made while the window is still being built, when FPopupForm may not be
    // set yet.
    if (FCreating || FPopupForm) return;
    FCreating = true;
    std::mt19937 random{std::random_device{}()};
    auto* form = new TCustomForm(this);
    // The window of the previous opening is released, not deleted at once, and may still belong to
    // this control, so a random suffix makes a clash of names unlikely.
    form->SetName(u"PopupForm" + IntToStr(int(random() % 1000000)));
    form->SetFormStyle(FShowActivated && FStaysOpen ? TFormStyle::Normal : TFormStyle::Popup);
    form->SetBorderStyle(TFormBorderStyle::None);
    form->GetFill().Kind = TBrushKind::None;
    form->SetTransparency(true);
    form->SetSkipTaskbar(true);
    form->SetShowActivated(FShowActivated);
    form->SetPosition(TFormPosition::Designed);
    form->OnClose = MakeMethod(this, &TvxPopup::FormClose);
    form->OnKeyDown = MakeMethod(this, &TvxPopup::FormKeyDown);
    // Has to be read while the control still has its own size; later its size follows from the
    // window.
    const TSize size = FormSize();
    form->SetBounds(form->GetLeft(), form->GetTop(), size.cx, size.cy);
    if (!FTransparent) form->GetPadding().SetRect(FEffectMargins);
    FPopupForm = form;

    // Position, alignment and bounds are saved before SetParent and SetAlign below, after which
    // they would describe the control inside the window.
    FSaveScreenOrigin = LocalToScreen({0, 0});
    FSaveAlign = GetAlign();
    FSaveBounds = GetBoundsRect();
    form->Show();
    Watch(FSaveParent, GetParent());
    SetParent(form);
    SetAlign(TAlignLayout::Client);
    SetVisible(true);
    // The style has to be in place before the search for "popupcontainer" below, or the detail
    // control would land directly in the window.
    NeedStyleLookup();
    ApplyStyleLookup();

    if (FDetailControl) {
        TFmxObject* container = form;
        // SetTransparent hides the container, and a detail control put inside it would be hidden
        // as well; a transparent pop-up therefore uses the window itself.
        if (!FTransparent)
            if (TFmxObject* c = FindStyleResource(u"popupcontainer")) container = c;
        // If it already sits there, saving its parent again would record the container as the
        // place to return to.
        if (FDetailControl->GetParent() != container) {
            Watch(FSaveParentDetail, FDetailControl->GetParent());
            FSaveDetailAlign = FDetailControl->GetAlign();
            FDetailControl->SetParent(container);
            FDetailControl->SetAlign(TAlignLayout::Client);
        }
        FDetailControl->SetVisible(true);
    }
    // Placement reads the control's width and height, so the layout inside the window is settled
    // first.
    form->Realign();
    ApplyPlacement();
    form->Show();
    if (FDragWithParent) {
        FDragTimer = std::make_unique<TTimer>();
        FDragTimer->SetInterval(cDragInterval);
        FDragTimer->OnTimer = [this](TObject*) {
            // The mouse placements are left out, otherwise the window would chase the cursor for
            // as long as it is open.
            if (FPlacement != TPlacement::Mouse && FPlacement != TPlacement::MouseCenter) ApplyPlacement();
        };
        FDragTimer->SetEnabled(true);
    }
    FCreating = false;
}

void TvxPopup::ApplyPlacement() {
    if (!FPopupForm) return;
    TControl* target = FPlacementTarget;
    const TRectF& r = FPlacementRectangle;
    const float w = GetWidth(), h = GetHeight(), dx = FHorizontalOffset, dy = FVerticalOffset;
    // An all-zero rectangle counts as not set, and the target's own bounds are used. Otherwise the
    // rectangle is in the target's coordinates, or relative to the saved screen origin when there
    // is no target.
    const bool empty = r == TRectF{};
    TPointF p;
    const TPointF mouse = Screen->GetMousePos();
    switch (FPlacement) {
    // Absolute and the two mouse placements return early: they ignore the target, the offsets and
    // the effect margins.
    case TPlacement::Absolute:
        FPopupForm->SetBounds(Round(r.Left), Round(r.Top), FPopupForm->GetWidth(), FPopupForm->GetHeight());
        return;
    case TPlacement::Mouse:
        FPopupForm->SetBounds(Round(mouse.X), Round(mouse.Y), FPopupForm->GetWidth(), FPopupForm->GetHeight());
        return;
    case TPlacement::MouseCenter:
        FPopupForm->SetBounds(Round(mouse.X) - Round(w / 2), Round(mouse.Y), FPopupForm->GetWidth(),
                              FPopupForm->GetHeight());
        return;
    default:
        break;
    }
    if (target) {
        const float tw = target->GetWidth(), th = target->GetHeight();
        switch (FPlacement) {
        // For a target 30 high and a vertical offset of 5, p.Y is 35, leaving a gap of 5 below the
        // target.
        case TPlacement::Bottom:
            p = empty ? TPointF{dx, th + dy} : TPointF{r.Left + dx, r.Bottom + dy};
            break;
        // The offset is subtracted here and for Left, so a positive value widens the gap on these
        // sides too: a height of 250 and an offset of 5 give -255.
        case TPlacement::Top:
            p = empty ? TPointF{dx, -h - dy} : TPointF{r.Left + dx, r.Top - h - dy};
            break;
        case TPlacement::Left:
            p = empty ? TPointF{-w - dx, dy} : TPointF{r.Left - w - dx, r.Top + dy};
            break;
        case TPlacement::Right:
            p = empty ? TPointF{tw + dx, dy} : TPointF{r.Right + dx, r.Top + dy};
            break;
        // A pop-up 190 wide over a target 100 wide starts at -45 and so sticks out 45 on both
        // sides.
        case TPlacement::Center:
            p = empty ? TPointF{(tw - w) / 2 + dx, (th - h) / 2 + dy}
                      : TPointF{r.Left + (r.Width() - w) / 2 + dx, r.Top + (r.Height() - h) / 2 + dy};
            break;
        case TPlacement::BottomCenter:
            p = empty ? TPointF{tw / 2 + dx - w / 2, th + dy}
                      : TPointF{(r.Left + r.Right) / 2 - w / 2 + dx, r.Bottom + dy};
            break;
        case TPlacement::TopCenter:
            p = empty ? TPointF{tw / 2 + dx - w / 2, -h - dy}
                      : TPointF{(r.Left + r.Right) / 2 - w / 2 + dx, r.Top - h - dy};
            break;
        case TPlacement::LeftCenter:
            p = empty ? TPointF{-w - dx, th / 2 + dy - h / 2} : TPointF{r.Left - w - dx, r.Top + dy};
            break;
        case TPlacement::RightCenter:
            p = empty ? TPointF{tw + dx, th / 2 + dy - h / 2} : TPointF{r.Right + dx, r.Top + dy};
            break;
        default:
            break;
        }
        p = target->LocalToScreen(p);
    } else {
        switch (FPlacement) {
        case TPlacement::Bottom:
        case TPlacement::BottomCenter:
            p = {r.Left + dx, r.Bottom + dy};
            break;
        case TPlacement::Top:
        case TPlacement::TopCenter:
            p = {r.Left + dx, r.Top - h - dy};
            break;
        case TPlacement::Left:
        case TPlacement::LeftCenter:
            p = {r.Left - w - dx, r.Top + dy};
            break;
        case TPlacement::Right:
        case TPlacement::RightCenter:
            p = {r.Right + dx, r.Top + dy};
            break;
        default:
            p = {r.Left + (r.Width() - w) / 2 + dx, r.Top + (r.Height() - h) / 2 + dy};
            break;
        }
        // Counted from where the control sat before it opened: its own window is moving.
        p = {p.X + FSaveScreenOrigin.X, p.Y + FSaveScreenOrigin.Y};
    }
    int left = Round(p.X), top = Round(p.Y);
    if (!FTransparent) {
        // Moves the window up and left by its padding, so that the control's corner, not the
        // window's, lands on p.
        left -= Round(FEffectMargins.Left);
        top -= Round(FEffectMargins.Top);
    }
    // The timer comes through here every 10 ms; a window already in place is left alone.
    if (left != FPopupForm->GetLeft() || top != FPopupForm->GetTop())
        FPopupForm->SetBounds(left, top, FPopupForm->GetWidth(), FPopupForm->GetHeight());
}

void TvxPopup::SetIsOpen(bool v) {
    if (v)
        Popup();
    else
        DoClosePopup();
}

void TvxPopup::ClosePopup() {
    // Goes through the window's OnClose, so StaysOpen can refuse it, unlike SetIsOpen(false),
    // which calls DoClosePopup directly.
    if (FPopupForm) FPopupForm->Close();
}

void TvxPopup::FormClose(TObject*, TCloseAction& Action) {
    // The window goes with the pop-up's own closing; with StaysOpen it stays as it is.
    Action = caNone;
    if (!FStaysOpen) DoClosePopup();
}

void TvxPopup::FormKeyDown(TObject*, Word& Key, Char& KeyChar, TShiftState Shift) {
    if (Key == vkEscape && !FStaysOpen) {
        // A zero key marks the press as used up, so that it is not handled a second time.
        Key = 0;
        DoClosePopup();
    }
}

void TvxPopup::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // Takes Escape when the key reaches the control instead of the window; while closed, the key
    // passes on to the base class.
    if (Key == vkEscape && !FStaysOpen && FPopupForm) {
        Key = 0;
        DoClosePopup();
        return;
    }
    TStyledControl::KeyDown(Key, KeyChar, Shift);
}

void TvxPopup::DoClosePopup() {
    if (FDestroying || !FPopupForm) return;
    // Stopped first, so that no tick moves the window while it is being taken apart.
    FDragTimer.reset();
    FDestroying = true;
    const bool destroying = IsDestroying();
    if (FDetailControl && FSaveParentDetail && !destroying) {
        FDetailControl->SetParent(FSaveParentDetail);
        FDetailControl->SetAlign(FSaveDetailAlign);
        FDetailControl->SetVisible(false);
        if (FDetailControl->GetParent()) FDetailControl->SetFocus();
    }
    SetVisible(false);
    // The control leaves the window before the window is freed, since a form frees its children
    // with it.
    SetParent(nullptr);
    if (!destroying && FSaveParent) {
        SetParent(FSaveParent);
        // Alignment comes back before the bounds; under Client alignment the parent's layout would
        // override them.
        SetAlign(FSaveAlign);
        SetBoundsRect(FSaveBounds);
    }
    TCustomForm* form = FPopupForm;
    // Cleared before Hide and the event below, so that code called from there already finds the
    // pop-up closed.
    FPopupForm = nullptr;
    form->OnClose = {};
    form->OnKeyDown = {};
    form->Hide();
    // Release puts off the deletion, because this may be running inside one of the window's own
    // events, such as its OnClose or OnKeyDown. A control being destroyed cannot wait for that.
    if (destroying)
        delete form;
    else
        form->Release();
    if (OnClosePopup) OnClosePopup(this);
    FDestroying = false;
}

} // namespace FmxVxPopup
