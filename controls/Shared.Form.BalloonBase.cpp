/*
 * Runs a callout balloon from showing to closing. ShowContent takes the anchor and the content and
 * shows the form; the first showing then records the design sizes, fits the form to the content,
 * places it and starts the fade. DoResize is the shared path for the first showing and for
 * TryResize: content size first, then form size, then position, as each step uses the result of
 * the one before. The hide timer, the loss of focus and the standard balloon's close button all
 * end in InnerClose. The standard balloon adds a frame with header and message and frees itself on
 * closing.
 */
#include "controls/Shared.Form.BalloonBase.h"

#include <algorithm>
#include <cmath>

#include "common/vxLog.h"
#include "controls/FMX.vxDialogKeys.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/screen/Composition.h"

namespace {

const float cCalloutLength = 11;
const float cCalloutWidth = 23;

int Round(float v) {
    return int(std::lround(v));
}

} // namespace

// The flag is changed just for this one Show and then put back, so a later plain Show activates
// the form as it did before.
void TUnfocusedForm::ShowWithoutFocus() {
    const bool activated = GetShowActivated();
    SetShowActivated(false);
    Show();
    SetShowActivated(activated);
}

void ApplyCalloutWindowShape(TCommonCustomForm& lForm, TControl& lCallout) {
    auto* panel = dynamic_cast<TStyledControl*>(&lCallout);
    // The style is applied first because the background shape is looked up among the objects that
    // the style creates.
    if (panel) panel->ApplyStyleLookup();
    auto* shape = panel ? dynamic_cast<TCalloutRectangle*>(panel->FindStyleResource(u"background")) : nullptr;
    if (!shape || !lForm.GetHandle() || IsCompositingManagerRunning()) {
        // An empty path removes a shape set earlier, for example one from before a compositing
        // manager was started.
        lForm.SetWindowShape({});
        return;
    }
    // The path is built in the shape's own coordinates, while the window shape counts from the
    // form's corner. Without the shift the outline would be off by the form's padding.
    TPathData path = shape->BuildPath();
    const TPointF at = shape->LocalToAbsolute({0, 0});
    path.Translate(at.X, at.Y);
    lForm.SetWindowShape(path);
}

// ---------------------------------------------------------------- the base balloon

TFormBalloonBase::TFormBalloonBase(TComponent* AOwner, TCalloutPosition lCalloutPosition, bool lUseDummyOwner)
    : TUnfocusedForm(lUseDummyOwner && AOwner ? new TControl(AOwner) : AOwner),
      FOriginalCalloutPosition(lCalloutPosition) {
    // With lUseDummyOwner the form belongs to a control made just for it, which in turn belongs to
    // AOwner. When AOwner is null no such control is made and the form has no owner.
    Guarded(this, u"Create", [&] {
        SetBorderStyle(TFormBorderStyle::None);
        SetPosition(TFormPosition::Designed);
        SetBounds(GetLeft(), GetTop(), 396, 265);
        GetPadding().SetRect({5, 5, 5, 5});
        SetTransparency(true);
        GetFill().Kind = TBrushKind::None;
        // Tool windows: never a task-bar button.
        SetSkipTaskbar(true);
        // A balloon that took the keyboard goes away on Escape, as a pop-up does.
        CloseOnEscape(*this);
        FResizeManager = new TvxResizeManager(this);
        // Off until ShowContent finds a hide time above zero.
        FHideTimer.SetEnabled(false);
        FHideTimer.OnTimer = MakeMethod(this, &TFormBalloonBase::HideTimerTimer);
        FCalloutRectanglePopup = new TvxCalloutPanel(this);
        FCalloutRectanglePopup->SetName(u"CalloutRectanglePopup");
        FCalloutRectanglePopup->SetAlign(TAlignLayout::Client);
        FCalloutRectanglePopup->GetPadding().SetTop(cCalloutLength);
        FCalloutRectanglePopup->SetStyleLookup(u"calloutpanelmrvstyle");
        FCalloutRectanglePopup->SetCalloutWidth(cCalloutWidth);
        FCalloutRectanglePopup->SetCalloutLength(cCalloutLength);
        FCalloutRectanglePopup->SetParent(this);
        FFloatAnimationHide = new TFloatAnimation(this);
        FFloatAnimationHide->PropertyName = u"Opacity";
        FFloatAnimationHide->StartValue = 1;
        FFloatAnimationHide->StopValue = 0;
        FFloatAnimationHide->Duration = 0;
        FFloatAnimationHide->OnFinish = MakeMethod(this, &TFormBalloonBase::FloatAnimationHideFinish);
        FFloatAnimationHide->SetParent(FCalloutRectanglePopup);
        FFloatAnimationShow = new TFloatAnimation(this);
        FFloatAnimationShow->PropertyName = u"Opacity";
        FFloatAnimationShow->StartValue = 0;
        FFloatAnimationShow->StopValue = 1;
        FFloatAnimationShow->Duration = 0.1f;
        FFloatAnimationShow->OnFinish = MakeMethod(this, &TFormBalloonBase::FloatAnimationShowFinish);
        FFloatAnimationShow->SetParent(FCalloutRectanglePopup);
        FShadowEffect = new TShadowEffect(this);
        FShadowEffect->Distance = 1;
        FShadowEffect->Direction = 90;
        FShadowEffect->Softness = 0.1f;
        FShadowEffect->Opacity = 0.4f;
        FShadowEffect->SetParent(FCalloutRectanglePopup);
        // Fits FGetFocus, which starts as true. SetGetFocus changes the handler and the flag
        // together, and they must stay in step.
        OnDeactivate = MakeMethod(this, &TFormBalloonBase::FormDeactivate);
        FormCreate();
    });
}

TFormBalloonBase::~TFormBalloonBase() {
    Guarded(this, u"Destroy", [&] {
        delete FResizeManager;
        FResizeManager = nullptr;
    });
}

void TFormBalloonBase::FormCreate() {
    Guarded(this, u"FormCreate", [&] {
        // The panel starts fully transparent, so the window can be shown, measured and moved
        // before the fade makes anything visible.
        FCalloutRectanglePopup->SetOpacity(0);
        SetFormStyle(TFormStyle::Normal);
    });
}

void TFormBalloonBase::ResetAnchor() {
    FAnchor = nullptr;
}

// Without the focus there is no deactivation to close on, so the handler is taken off. The flag is
// read when the form is shown; set it before showing the balloon.
void TFormBalloonBase::SetGetFocus(bool Value) {
    OnDeactivate = Value ? MakeMethod(this, &TFormBalloonBase::FormDeactivate) : TNotifyEvent{};
    FGetFocus = Value;
}

void TFormBalloonBase::TryResize() {
    Guarded(this, u"TryResize", [&] {
        // Before the first showing the resize manager has no recorded sizes to work from, so the
        // call does nothing; FirstShown does the work later.
        if (FFirstResizeDone) DoResize();
    });
}

void TFormBalloonBase::ShowContent(TControl* lAssociate, TControl* lFrame, bool lFixedFrame) {
    Guarded(this, u"Show", [&] {
        SetFormStyle(TFormStyle::StayOnTop);
        // An earlier placement may have flipped the callout to the opposite side. Each showing
        // starts again from the side asked for in the constructor.
        FCalloutRectanglePopup->SetCalloutPosition(FOriginalCalloutPosition);
        FShadowEffect->SetEnabled(false);
        // Placed first by the previous anchor and content, when there are any; the new ones follow at the
        // first showing or with TryResize.
        SetCalloutPosition();
        FBalloonContent = lFrame;
        if (lFrame) lFrame->SetParent(FCalloutRectanglePopup);
        FAnchor = lAssociate;
        if (lFixedFrame) ApplyFrameSizeToForm();
        InnerShow();
        // Zero or less means that the balloon does not hide by itself.
        if (FAutoHideMilliSecond > 0) {
            FHideTimer.SetInterval(uint32_t(FAutoHideMilliSecond));
            FHideTimer.SetEnabled(true);
        }
        // Runs once in the life of the form and after InnerShow, because ApplyCalloutWindowShape
        // gives no outline to a form without a window handle.
        if (!FFirstResizeDone) FirstShown();
    });
}

void TFormBalloonBase::InnerShow() {
    Guarded(this, u"InnerShow", [&] {
        if (FGetFocus)
            Show();
        else
            ShowWithoutFocus();
    });
}

// What the first paint does: measure, place and fade in with the content hidden until the fade ends.
void TFormBalloonBase::FirstShown() {
    Guarded(this, u"PaintRects", [&] {
        // The sizes must be recorded before DoResize, whose Execute call works from them.
        FFirstResizeDone = true;
        FResizeManager->SetFMXObjInitialMemory(this);
        DoResize();
        FFloatAnimationShow->Start();
        // Hidden only now, after DoResize has measured it. FloatAnimationShowFinish has to run
        // after this line, or the content would stay hidden; the fade's 0.1 seconds leave time for
        // that.
        if (FBalloonContent) FBalloonContent->SetVisible(false);
    });
}

// Brings back the two things held off during the fade: the shadow that ShowContent switched off
// and the content that FirstShown hid.
void TFormBalloonBase::FloatAnimationShowFinish(TObject*) {
    Guarded(this, u"FloatAnimationShowFinish", [&] {
        FShadowEffect->SetEnabled(true);
        if (FBalloonContent) FBalloonContent->SetVisible(true);
    });
}

void TFormBalloonBase::FloatAnimationHideFinish(TObject*) {
    Guarded(this, u"FloatAnimationHideFinish", [&] { InnerClose(); });
}

void TFormBalloonBase::DoResize() {
    Guarded(this, u"DoResize", [&] {
        // With FIsNoNeedResize the content keeps the size its maker gave it, but the form is still
        // fitted to it and placed.
        if (!FIsNoNeedResize) {
            // Sized from its design, not from the form: client-aligned, the content would only take the
            // balloon's last size and could neither grow nor come back to its design.
            if (FBalloonContent) FBalloonContent->SetAlign(TAlignLayout::None);
            FResizeManager->Execute(this);
        }
        ApplyFrameSizeToForm();
        SetCalloutPosition();
    });
}

void TFormBalloonBase::ApplyFrameSizeToForm() {
    Guarded(this, u"ApplyFrameSizeToForm", [&] {
        if (!FBalloonContent) return;
        // Read before the content becomes client-aligned below, since from then on its size
        // follows the form. A 235 by 82 frame with the arrow on top gives 235 + 5 + 5 = 245 wide
        // and 82 + 11 + 5 + 5 = 103 high. A later flip keeps the arrow on the same axis, so this
        // size still holds.
        int w = int(FBalloonContent->GetWidth()), h = int(FBalloonContent->GetHeight());
        const TCalloutPosition pos = FCalloutRectanglePopup->GetCalloutPosition();
        if (pos == TCalloutPosition::Left || pos == TCalloutPosition::Right)
            w += int(cCalloutLength);
        else
            h += int(cCalloutLength);
        FBalloonContent->SetAlign(TAlignLayout::Client);
        TBounds& pad = GetPadding();
        w += int(pad.GetLeft() + pad.GetRight());
        h += int(pad.GetTop() + pad.GetBottom());
        SetBounds(GetLeft(), GetTop(), w, h);
    });
}

void TFormBalloonBase::SetCalloutPosition() {
    Guarded(this, u"SetCalloutPosition", [&] {
        TControl* anchor = FAnchor.Get();
        // On the very first ShowContent call there is neither content nor anchor yet, so nothing
        // is moved.
        if (!FBalloonContent || !anchor) return;
        // Gives the screen point the arrow aims at: the middle of the anchor's edge that faces the
        // balloon. For an anchor 100 wide and 20 high, Top gives (50, 20), as the balloon hangs
        // below, and Left gives (100, 10), as it stands to the right.
        auto pointFor = [anchor](TCalloutPosition pos) {
            const float w = anchor->GetWidth(), h = anchor->GetHeight();
            TPointF local;
            switch (pos) {
            case TCalloutPosition::Top:
                local = {w / 2, h};
                break;
            case TCalloutPosition::Left:
                local = {w, h / 2};
                break;
            case TCalloutPosition::Bottom:
                local = {w / 2, 0};
                break;
            case TCalloutPosition::Right:
                local = {0, h / 2};
                break;
            }
            const TPointF s = anchor->LocalToScreen(local);
            return TPoint{Round(s.X), Round(s.Y)};
        };
        TCalloutPosition pos = FCalloutRectanglePopup->GetCalloutPosition();
        TPoint p = pointFor(pos);
        TvxMonitor* monitor = vxPlatform().GetMonitor(p);
        if (!monitor) return;
        const TRect work = monitor->GetWorkAreaRect();
        const int width = GetWidth(), height = GetHeight();
        // Flips when the balloon would cross the work area's edge on its own side. With the
        // anchor's lower edge at 1000, a height of 103 and a work area ending at 1040, 1103 is too
        // far and Top becomes Bottom. The opposite side is not tested in turn; the limits further
        // down deal with a lack of room there.
        switch (pos) {
        case TCalloutPosition::Top:
            if (p.Y + height > work.Bottom) pos = TCalloutPosition::Bottom;
            break;
        case TCalloutPosition::Left:
            if (p.X + width > work.Right) pos = TCalloutPosition::Right;
            break;
        case TCalloutPosition::Bottom:
            if (p.Y - height < work.Top) pos = TCalloutPosition::Top;
            break;
        case TCalloutPosition::Right:
            if (p.X - width < work.Left) pos = TCalloutPosition::Left;
            break;
        }
        // A flip moves the target to the anchor's opposite edge, so the point is taken again.
        p = pointFor(pos);
        float x = 0, y = 0;
        TRectF padding;
        switch (pos) {
        case TCalloutPosition::Top:
            x = p.X - width / 2.f, y = float(p.Y), padding.Top = cCalloutLength;
            break;
        case TCalloutPosition::Left:
            x = float(p.X), y = p.Y - height / 2.f, padding.Left = cCalloutLength;
            break;
        case TCalloutPosition::Bottom:
            x = p.X - width / 2.f, y = float(p.Y - height), padding.Bottom = cCalloutLength;
            break;
        case TCalloutPosition::Right:
            x = float(p.X - width), y = p.Y - height / 2.f, padding.Right = cCalloutLength;
            break;
        }
        FCalloutRectanglePopup->SetCalloutPosition(pos);
        // Keeps a strip free for the arrow on the side where it now is. The other sides go back to
        // zero, which also clears the strip of an earlier placement.
        FCalloutRectanglePopup->GetPadding().SetRect(padding);
        int ix = Round(x), iy = Round(y);
        const TBounds& pad = GetPadding();
        const int padLeft = int(pad.GetLeft()), padRight = int(pad.GetRight());
        const int padTop = int(pad.GetTop()), padBottom = int(pad.GetBottom());
        const float half = cCalloutWidth / 2;
        float offset = 0;
        // Pushed back into the work area, with the arrow moved so that it still points at P.
        if (ix < work.Left) {
            // The offset runs from the panel's left edge to the start of the arrow. For a width of
            // 200, ix of -30 and a work area from 0, the target is at 70 and the offset is 100 -
            // 30 - 11.5 = 58.5. The form goes to -5, so its padding lies outside and the panel
            // starts at 0; the arrow's middle is at 58.5 + 11.5 = 70.
            offset = width / 2.f + float(ix - work.Left) - half;
            ix = work.Left - padLeft;
        }
        if (ix + width > work.Right) {
            // Here the form's padding on both sides is taken off too, as the panel is narrower
            // than the form. With width 200, ix 1780 and a right edge of 1920, the offset is 100 +
            // 60 - 10 - 11.5 = 138.5. The form moves to 1725 and the panel to 1730, which puts the
            // arrow's middle at 1880, the old target.
            offset = width / 2.f + float(ix + width - work.Right) - float(padLeft + padRight) - half;
            ix = work.Right - width + padRight;
        }
        // A balloon beside a control of a window starts no higher than that window's client area: over its
        // title bar it would hide the window's own caption and buttons.
        int top = work.Top;
        // The limit stays at least one arrow width, 23, above P: with the client area at 300 and P
        // at 310 it is 287. The inner std::max keeps the upper bound from dropping below work.Top,
        // as std::clamp requires. An anchor outside a form keeps the work area's top.
        if (pos == TCalloutPosition::Left || pos == TCalloutPosition::Right)
            if (auto* form = anchor->GetScene() ? dynamic_cast<TCommonCustomForm*>(anchor->GetScene()->GetSceneObject())
                                                : nullptr)
                top = std::clamp(Round(form->ClientToScreen({0, 0}).Y), work.Top,
                                 std::max(work.Top, p.Y - int(cCalloutWidth)));
        if (iy < top) {
            offset = height / 2.f + float(iy - top) - half;
            iy = top;
        }
        if (iy + height > work.Bottom) {
            offset = height / 2.f + float(iy + height - work.Bottom) - half;
            iy = work.Bottom - height;
        }
        // Still zero when nothing was pushed, which puts the arrow back in the middle after an
        // earlier placement had moved it.
        FCalloutRectanglePopup->SetCalloutOffset(offset);
        // For Top and Bottom the form is shifted by its padding, so that the panel's edge and not
        // the form's touches the anchor.
        SetBounds(ix, pos == TCalloutPosition::Top ? iy - padTop : iy + padBottom, width, height);
        // The window shape comes last: its path follows the panel's final size, side and arrow
        // offset, which have to be laid out first.
        Realign();
        ApplyCalloutWindowShape(*this, *FCalloutRectanglePopup);
    });
}

void TFormBalloonBase::InnerClose() {
    Guarded(this, u"InnerClose", [&] {
        // The timer is stopped first so that it cannot fire for a closed balloon. OnBalloonClose
        // is read from the form after Close, so the form must still exist at that point, also when
        // its close action is caFree.
        FHideTimer.SetEnabled(false);
        Close();
        if (OnBalloonClose) OnBalloonClose();
    });
}

void TFormBalloonBase::FormDeactivate(TObject*) {
    Guarded(this, u"FormDeactivate", [&] {
        // Closing can itself take the focus away. The test keeps a balloon that is already hidden
        // from closing again and calling OnBalloonClose twice.
        if (GetVisible()) InnerClose();
    });
}

void TFormBalloonBase::HideTimerTimer(TObject*) {
    Guarded(this, u"HideTimerTimer", [&] {
        FHideTimer.SetEnabled(false);
        // A balloon with the focus would close through its deactivation; ours closes either way.
        InnerClose();
    });
}

// ---------------------------------------------------------------- frame and standard balloons

void TFormBalloonFrame::Show(TControl* lAssociate, TControl* lFrame, bool lFixedFrame) {
    ShowContent(lAssociate, lFrame, lFixedFrame);
}

void SetBalloonHeaderLook(TvxLabel& lLabel) {
    lLabel.SetStyleLookup(u"labelstyle");
    TFont font;
    font.Size = 14;
    font.Style = {fsBold};
    lLabel.SetFont(font);
    lLabel.SetFontColor(0xFF0072D2);
    lLabel.SetWordWrap(false);
}

TFrameBalloonStandard::TFrameBalloonStandard(TComponent* AOwner) : TFrame(AOwner) {
    SetSize(235, 82);
    GetPadding().SetRect({13, 8, 8, 17});
    FLayoutHeader = new TvxLayout(this);
    FLayoutHeader->SetAlign(TAlignLayout::Top);
    FLayoutHeader->SetHeight(35);
    FLayoutHeader->SetParent(this);
    FImageIcon = new TImage(this);
    FImageIcon->SetAlign(TAlignLayout::MostLeft);
    FImageIcon->SetSize(32, 32);
    // The top margin of 3 and the icon's 32 add up to the header's height of 35.
    FImageIcon->GetMargins().SetRect({0, 3, 8, 0});
    FImageIcon->SetParent(FLayoutHeader);
    // The button sits in a layout of its own. SetHeader hides just the button, so the header text
    // keeps the same width with or without it.
    FLayoutClose = new TvxLayout(this);
    FLayoutClose->SetAlign(TAlignLayout::Right);
    FLayoutClose->SetWidth(24);
    FLayoutClose->SetParent(FLayoutHeader);
    FButtonClose = new TvxMultiImageButton(this);
    FButtonClose->SetAlign(TAlignLayout::Top);
    FButtonClose->SetSize(24, 24);
    FButtonClose->SetStyleLookup(u"ImageButtonWithoutTextStyle");
    FButtonClose->OnClick = MakeMethod(this, &TFrameBalloonStandard::ButtonCloseClick);
    FButtonClose->SetParent(FLayoutClose);
    FLabelHeader = new TvxLabel(this);
    FLabelHeader->SetAlign(TAlignLayout::Client);
    SetBalloonHeaderLook(*FLabelHeader);
    FLabelHeader->GetMargins().SetRect({0, 1, 5, 0});
    FLabelHeader->SetParent(FLayoutHeader);
    FLabelMessage = new TvxLabel(this);
    FLabelMessage->SetAlign(TAlignLayout::Client);
    FLabelMessage->GetMargins().SetTop(10);
    FLabelMessage->SetStyleLookup(u"labelstyle");
    FLabelMessage->SetWordWrap(true);
    FLabelMessage->SetParent(this);
}

void TFrameBalloonStandard::SetHeader(const TBitmap* lIcon, const String& lHeader, bool lCloseButtonVisible,
                                      TNotifyEvent lOnCloseClick) {
    Guarded(this, u"SetHeader", [&] {
        FLayoutHeader->SetVisible(true);
        // Without an icon the image is hidden and the header text, being client-aligned, moves
        // into its place.
        FImageIcon->SetVisible(lIcon != nullptr);
        if (lIcon) FImageIcon->GetBitmap() = *lIcon;
        FLabelHeader->SetText(lHeader);
        FButtonClose->SetVisible(lCloseButtonVisible);
        FOnCloseClick = lOnCloseClick;
    });
}

void TFrameBalloonStandard::SetMessage(const String& lMessage) {
    Guarded(this, u"SetMessage", [&] { FLabelMessage->SetText(lMessage); });
}

void TFrameBalloonStandard::ButtonCloseClick(TObject*) {
    Guarded(this, u"ButtonCloseClick", [&] {
        // The frame does not close anything itself; it passes the click to the handler from
        // SetHeader, which in a standard balloon is CloseClick and leads to InnerClose.
        if (FOnCloseClick) FOnCloseClick(this);
    });
}

TFormBalloonStandard::TFormBalloonStandard(TComponent* AOwner, TCalloutPosition lCalloutPosition, bool lUseDummyOwner)
    : TFormBalloonBase(AOwner, lCalloutPosition, lUseDummyOwner) {
    SetCaption(u"FormBalloonBase1");
    GetCalloutRectanglePopup().SetStyleLookup(u"calloutpanelnotifystyle");
    TCommonCustomForm::OnClose = MakeMethod(this, &TFormBalloonStandard::FormClose);
}

void TFormBalloonStandard::Show(TControl* lAssociate, const TBitmap* lIcon, const String& lHeader,
                                const String& lMessage, bool lCloseButtonVisible) {
    Guarded(this, u"Show", [&] {
        // The form owns the frame. Header and message are filled in before ShowContent because the
        // first showing measures them; a text changed later needs TryResize.
        FFrame = new TFrameBalloonStandard(this);
        if (lIcon || !lHeader.empty() || lCloseButtonVisible)
            FFrame->SetHeader(lIcon, lHeader, lCloseButtonVisible, MakeMethod(this, &TFormBalloonStandard::CloseClick));
        FFrame->SetMessage(lMessage);
        ShowContent(lAssociate, FFrame, false);
    });
}

void TFormBalloonStandard::FormClose(TObject*, TCloseAction& Action) {
    // The form frees itself after closing, and its frame goes with it. Pointers to either must not
    // be used after that, and another notice needs a new form.
    Action = caFree;
}

void TFormBalloonStandard::CloseClick(TObject*) {
    Guarded(this, u"OnCloseClick", [&] { InnerClose(); });
}
