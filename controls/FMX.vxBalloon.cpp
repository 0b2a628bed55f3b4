/*
 * Places a borderless callout window beside a target, points its arrow there and moves it along
 * with a control. ShowAt works out the target and the work area, has CalcBalloonPlacement choose a
 * side, then sets up the panel's arrow and shows the form. The positions recorded at that moment
 * are what Follow, run by a timer, later measures the control's movement against. Free
 * notifications clear the plain pointers to the associate and the followed control, so a control
 * may be freed while the balloon is up.
 */
#include "controls/FMX.vxBalloon.h"

#include <algorithm>

#include "controls/FMX.vxPlatform.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Popup.h"

namespace {

const int cArrowLength = 11;
const int cArrowWidth = 23;
// 33 is the arrow's width of 23 plus the near inset of 10, so the arrow keeps the same gap of 10
// at either end of a side.
const int cArrowEndInset = 33; // the arrow's offset from the far end of its side
const int cArrowNearInset = 10;
const int cFollowInterval = 25; // ms

} // namespace

// Tries right, below, left and above in that order and keeps the first side with room, but a
// preferred side that fits replaces an earlier find. The centre preferences match none of these
// tests and so get the plain order. For example, a 257 x 247 balloon with arrow, beside a control
// at 100,100 to 200,120 in a 1000 x 800 work area, fits on the right: it starts at 190,90 in state
// 7.
TvxBalloonPlacement CalcBalloonPlacement(const TRect& R, const TRect& W, TSize lSize, bool lPointer, bool lAtPoint,
                                         bool lHasTarget, TvxBalloonPosition lPreferred) {
    const int a = lPointer ? cArrowLength : 0;
    // At a point, 21 is the near inset of 10 plus half the arrow's width, rounded down, which
    // brings the arrow's middle to the point. Otherwise the balloon's edge starts 10 beyond the
    // target's.
    const int g = lPointer && lAtPoint ? 21 : 10;
    // Lets the arrow reach 10 pixels into a control; at a bare point there is nothing to overlap.
    const int i = lPointer && !lAtPoint ? 10 : 0;
    const int w = lSize.cx, h = lSize.cy;
    int state = -1, x = 0, y = 0;
    // Lines the balloon up with the target's top edge, or with its bottom edge when the height
    // does not fit between the target's top and the bottom of the work area. sideX does the same
    // for left and right.
    auto sideY = [&](int lNormal, int lFlipped) {
        y = std::max(W.Top, R.Top - g);
        state = lNormal;
        if (W.Bottom < R.Top + h) {
            y = std::min(W.Bottom, R.Bottom + g) - h;
            state = lFlipped;
        }
    };
    auto sideX = [&](int lNormal, int lFlipped) {
        x = std::max(W.Left, R.Left - g);
        state = lNormal;
        if (W.Right < R.Left + w) {
            x = std::min(W.Right, R.Right + g) - w;
            state = lFlipped;
        }
    };
    if (W.Right >= R.Right + w + a) {
        x = R.Right - i;
        sideY(7, 6);
    }
    if ((lPreferred == bpBelowControl || state < 0) && W.Bottom >= R.Bottom + h + a) {
        y = R.Bottom - i;
        sideX(0, 1);
    }
    if ((lPreferred == bpLeftOfControl || state < 0) && R.Left - w - a >= W.Left) {
        x = R.Left + i - w - a;
        sideY(2, 3);
    }
    // Without a target, R is the bottom-right corner of the work area, and this branch puts the
    // balloon exactly into that corner.
    if ((lPreferred == bpAboveControl || state < 0 || !lHasTarget) && R.Top - h - a >= W.Top) {
        y = R.Top + i - h - a;
        sideX(5, 4);
    }
    TvxBalloonPlacement p;
    p.State = state;
    p.Pointer = lPointer && state >= 0;
    if (state < 0) {
        // No side has room: the corner of the work area, without arrow.
        x = W.Right - w;
        y = W.Bottom - h;
    }
    const bool vertical = state <= 1 || state == 4 || state == 5;
    // The arrow's length is added outside the requested size, on the axis it points along, so the
    // body keeps its width and height.
    const int bw = p.Pointer && !vertical ? w + a : w, bh = p.Pointer && vertical ? h + a : h;
    p.Bounds = {x, y, x + bw, y + bh};
    static const TCalloutPosition cSides[8] = {
        TCalloutPosition::Top,    TCalloutPosition::Top,    TCalloutPosition::Right, TCalloutPosition::Right,
        TCalloutPosition::Bottom, TCalloutPosition::Bottom, TCalloutPosition::Left,  TCalloutPosition::Left};
    if (p.Pointer) {
        p.Callout = cSides[state];
        // States 1, 4, 3 and 6 are the flipped ones, lined up with the target's far edge, so the
        // arrow sits near the far end: a width of 257 gives an offset of 224.
        if (state == 1 || state == 4)
            p.CalloutOffset = float(bw - cArrowEndInset);
        else if (state == 3 || state == 6)
            p.CalloutOffset = float(bh - cArrowEndInset);
        else
            p.CalloutOffset = cArrowNearInset;
    }
    return p;
}

TvxBalloon::TvxBalloon(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(TFormBorderStyle::None);
    SetBorderIcons({});
    SetBounds(GetLeft(), GetTop(), 257, 247);
    SetShowActivated(false);
    SetTransparency(true);
    GetFill().Kind = TBrushKind::None;
    SetFormStyle(TFormStyle::StayOnTop);
    SetSkipTaskbar(true);
    FCalloutPanel = new TvxCalloutPanel(this);
    FCalloutPanel->SetName(u"CalloutPanel");
    FCalloutPanel->SetAlign(TAlignLayout::Client);
    FCalloutPanel->SetStyleLookup(u"balloonstyle");
    FCalloutPanel->SetCalloutWidth(cArrowWidth);
    FCalloutPanel->SetCalloutLength(cArrowLength);
    FCalloutPanel->SetCalloutPosition(TCalloutPosition::Bottom);
    // Parenting the panel may resize it before the close button exists, which is why
    // PlaceCloseButton checks for null.
    FCalloutPanel->OnResize = MakeMethod(this, &TvxBalloon::CalloutPanelResize);
    FCalloutPanel->SetParent(this);
    FCloseButton = new TvxImageButton(this);
    FCloseButton->SetName(u"CloseButton");
    FCloseButton->SetBounds(4, 4, 20, 20);
    FCloseButton->SetStyleLookup(u"imagebuttonstyle");
    FCloseButton->OnClick = [this](TObject*) { CloseButtonAction(); };
    FCloseButton->SetParent(FCalloutPanel);
    SetOptions({boShowPointer});
    // The size without arrow, from which every placement starts. Using the current size instead
    // would add the arrow's length again at each showing.
    FOrigSize = {GetWidth(), GetHeight()};
}

TvxBalloon::~TvxBalloon() {
    // The timer goes first, so that Follow cannot run on a half-destroyed balloon.
    FPosTimer.reset();
    if (FAssociate) FAssociate->RemoveFreeNotify(this);
    if (FMoveWith && FMoveWith != FAssociate) FMoveWith->RemoveFreeNotify(this);
}

void TvxBalloon::SetOptions(TvxBalloonOptions v) {
    FOptions = v;
    FCloseButton->SetVisible(v.Contains(boCloseButton));
}

void TvxBalloon::SetAssociate(TControl* v) {
    if (v && v->GetOwner() == this)
        throw EInvalidOperation(u"You can only associate the balloon with a control on another form");
    if (v == FAssociate) return;
    // The registration stays while the same control is still followed as FMoveWith, since its
    // pointer must still be cleared when it is freed.
    if (FAssociate && FAssociate != FMoveWith) FAssociate->RemoveFreeNotify(this);
    FAssociate = v;
    if (v) v->AddFreeNotify(this);
}

void TvxBalloon::FreeNotification(TObject* AObject) {
    // One control can be both, so the two pointers are checked independently.
    if (AObject == FMoveWith) FMoveWith = nullptr;
    if (AObject == FAssociate) FAssociate = nullptr;
}

bool TvxBalloon::GetMouseOver() const {
    return FCalloutPanel->GetIsMouseOver() || (GetHovered() && FCalloutPanel->IsChild(GetHovered()));
}

TPoint TvxBalloon::ControlScreenPos(TControl& AControl) const {
    const TPointF p = AControl.LocalToScreen({0, 0});
    return {int(p.X), int(p.Y)};
}

void TvxBalloon::ShowAt(const TPointF* lLocation, TControl* lMoveWith) {
    // A balloon that is up ignores a new location and a new control to follow; it has to be hidden
    // first.
    if (FShowing) return;
    if (FMoveWith && FMoveWith != FAssociate) FMoveWith->RemoveFreeNotify(this);
    FMoveWith = lMoveWith;
    if (FMoveWith) FMoveWith->AddFreeNotify(this);
    switch (FPreferredPosition) {
    case bpDesktopCenter:
        SetPosition(TFormPosition::DesktopCenter);
        break;
    case bpMainFormCenter:
        SetPosition(TFormPosition::MainFormCenter);
        break;
    case bpOwnerFormCenter:
        SetPosition(TFormPosition::OwnerFormCenter);
        break;
    case bpScreenCenter:
        SetPosition(TFormPosition::ScreenCenter);
        break;
    default:
        SetPosition(TFormPosition::Designed);
        break;
    }
    TvxPlatform& platform = vxPlatform();
    TCommonCustomForm* main = Application->GetMainForm();
    TvxMonitor* monitor = main ? platform.GetMonitor(main) : nullptr;
    TRect work = monitor ? monitor->GetWorkAreaRect() : platform.GetWorkAreaRect();
    TRect target;
    bool hasTarget = true;
    FOrigAssociatePos = FLastAssociatePos = cNoPoint;
    if (lLocation) {
        target = {int(lLocation->X), int(lLocation->Y), int(lLocation->X), int(lLocation->Y)};
        if (FMoveWith) FOrigAssociatePos = FLastAssociatePos = ControlScreenPos(*FMoveWith);
    } else if (FAssociate) {
        const TPoint at = ControlScreenPos(*FAssociate);
        target = {at.X, at.Y, at.X + int(FAssociate->GetWidth()), at.Y + int(FAssociate->GetHeight())};
        FOrigAssociatePos = FLastAssociatePos = at;
        // The associate may be on another monitor than the main form, and the balloon has to fit
        // on the associate's.
        if (TvxMonitor* m = platform.GetMonitor(at)) work = m->GetWorkAreaRect();
    } else {
        target = {work.Right, work.Bottom, work.Right, work.Bottom};
        hasTarget = false;
    }
    const bool pointer = FOptions.Contains(boShowPointer) && hasTarget;
    const TvxBalloonPlacement p =
        CalcBalloonPlacement(target, work, FOrigSize, pointer, lLocation != nullptr, hasTarget, FPreferredPosition);
    FPlacementState = p.State;
    SetBounds(p.Bounds.Left, p.Bounds.Top, p.Bounds.Width(), p.Bounds.Height());
    FOrigPos = {p.Bounds.Left, p.Bounds.Top};
    TRectF insets;
    if (p.Pointer) {
        FCalloutPanel->SetCalloutLength(cArrowLength);
        FCalloutPanel->SetCalloutWidth(cArrowWidth);
        FCalloutPanel->SetCalloutPosition(p.Callout);
        FCalloutPanel->SetCalloutOffset(p.CalloutOffset);
        switch (p.Callout) {
        case TCalloutPosition::Top:
            insets.Top = cArrowLength;
            break;
        case TCalloutPosition::Right:
            insets.Right = cArrowLength;
            break;
        case TCalloutPosition::Bottom:
            insets.Bottom = cArrowLength;
            break;
        case TCalloutPosition::Left:
            insets.Left = cArrowLength;
            break;
        }
        // Children that are not laid out by alignment keep their place clear of the arrow.
        const float dl = insets.Left - FControlOffset.Left, dt = insets.Top - FControlOffset.Top;
        // Only the difference from the shift already applied is added, so repeated showings do not
        // push the children further. Going from an arrow on top to one on the left moves them by
        // 11 across and -11 down.
        if (insets != FControlOffset)
            for (int n = 0; n < FCalloutPanel->GetControlsCount(); ++n) {
                TControl* c = FCalloutPanel->GetControl(n);
                if (c == FCloseButton) continue;
                if (c->GetAlign() == TAlignLayout::None)
                    c->SetPosition({c->GetPosition().GetX() + dl, c->GetPosition().GetY() + dt});
            }
        FControlOffset = insets;
    } else {
        FCalloutPanel->SetCalloutLength(0);
        FCalloutPanel->SetCalloutWidth(0);
    }
    Realign();
    // Comes after Realign because it reads the panel's new width.
    PlaceCloseButton();
    // A location given without lMoveWith records no control position, so the balloon stays put
    // even if it has an associate.
    const bool known = FOrigPos.X != INT_MAX && FOrigAssociatePos.X != INT_MAX;
    if ((FAssociate || FMoveWith) && known) {
        if (!FPosTimer) {
            FPosTimer = std::make_unique<TTimer>();
            FPosTimer->SetInterval(cFollowInterval);
            FPosTimer->OnTimer = [this](TObject*) { Follow(); };
        }
        FPosTimer->SetEnabled(true);
    } else if (FPosTimer) {
        FPosTimer->SetEnabled(false);
    }
    // Set before the form is shown, so that a call to ShowAt made during Show returns at once.
    FShowing = true;
    TForm::Show();
    ApplyCalloutWindowShape(*this, *FCalloutPanel);
}

void TvxBalloon::Follow() {
    TControl* c = FMoveWith ? FMoveWith : FAssociate;
    if (!c) {
        FPosTimer->SetEnabled(false);
        return;
    }
    const TPoint at = ControlScreenPos(*c);
    if (at == FLastAssociatePos) return;
    FLastAssociatePos = at;
    // Moves by the control's total shift since ShowAt, not by steps, so no error builds up: a
    // control gone from 100,100 to 130,95 takes a balloon from 190,90 to 220,85.
    SetBounds(FOrigPos.X + at.X - FOrigAssociatePos.X, FOrigPos.Y + at.Y - FOrigAssociatePos.Y, GetWidth(),
              GetHeight());
}

void TvxBalloon::Hide(bool lForce) {
    // With lForce the form is hidden and OnBalloonHide is raised even if the balloon was not
    // showing.
    if (!FShowing && !lForce) return;
    TForm::Hide();
    FShowing = false;
    if (FPosTimer) FPosTimer->SetEnabled(false);
    // Called last, with the state already reset and the timer stopped, so a handler can show the
    // balloon again without this method undoing it.
    if (OnBalloonHide) OnBalloonHide(this);
}

void TvxBalloon::CalloutPanelResize(TObject*) {
    PlaceCloseButton();
}

void TvxBalloon::PlaceCloseButton() {
    if (!FCloseButton) return;
    const TBounds& m = FCalloutPanel->GetMargins();
    FCloseButton->SetPosition(
        {FCalloutPanel->GetWidth() - m.GetRight() - FCloseButton->GetWidth() - 5, m.GetTop() + 5});
}
