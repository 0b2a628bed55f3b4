/*
 * Lends a window to a control and later releases it with its old alignment. SetControl records the
 * control's layout before changing it, and ResetControl puts it back. The sampling form compares
 * each move or resize with the last reported one and calls DoSample only for a large enough
 * change.
 */
#include "client/views/HX.FloatedForm.h"

#include <cmath>

TvxFloatedForm::~TvxFloatedForm() {
    BeginDestruction();
}

void TvxFloatedForm::SetControl(TControl* lControl) {
    // Taking the same control again would record the Client alignment as its original one.
    if (lControl == FControl.Get()) return;
    ResetControl();
    if (!lControl) return;
    SetClientWidth(int(lControl->GetWidth()));
    SetClientHeight(int(lControl->GetHeight()));
    FOriginalAlign = lControl->GetAlign();
    FOriginalWidth = lControl->GetWidth();
    FOriginalHeight = lControl->GetHeight();
    FControl = lControl;
    lControl->SetAlign(TAlignLayout::Client);
    lControl->SetParent(this);
}

void TvxFloatedForm::ResetControl() {
    TControl* control = FControl.Get();
    if (!control) return;
    // Unparented before the old alignment returns, so this window does not lay it out again.
    FControl = nullptr;
    control->SetParent(nullptr);
    control->SetAlign(FOriginalAlign);
    if (FKeepOriginalSizeOnReset) control->SetSize(FOriginalWidth, FOriginalHeight);
}

void TvxSamplingFloatedForm::NotifyMove(const TFormMoveEvent& lEvent) {
    TvxFloatedForm::NotifyMove(lEvent);
    const TPointF at{float(GetLeft()), float(GetTop())};
    // Measured from the last report, so slow moves add up: with 10, steps of 3 pixels report at
    // 12.
    if (std::hypot(at.X - FOldPosition.X, at.Y - FOldPosition.Y) < float(FSampling)) return;
    FOldPosition = at;
    DoSample();
}

void TvxSamplingFloatedForm::Resize() {
    TvxFloatedForm::Resize();
    const TRectF r = GetClientRect(), &o = FOldClientRect;
    const float s = float(FSampling);
    if (std::abs(r.Left - o.Left) < s && std::abs(r.Top - o.Top) < s && std::abs(r.Right - o.Right) < s &&
        std::abs(r.Bottom - o.Bottom) < s)
        return;
    FOldClientRect = r;
    DoSample();
}

void TvxSamplingFloatedForm::DoSample() {
    if (FOnSample) FOnSample(this);
}
