/*
 * Paints a control into a bitmap and shows that bitmap in a borderless window. SetContent takes
 * the snapshot and ContentChanged fits the window around it. Frame size and colour feed FormPaint,
 * which draws the ring, while opacity goes to the picture alone. The picture is a copy, so later
 * changes to the control do not show until SetContent is called again.
 */
#include "client/views/HX.Form.ControlImage.h"

#include <cmath>

std::unique_ptr<TBitmap> MakeControlScreenshot(TControl& lControl) {
    const float scale = lControl.GetScene() ? lControl.GetScene()->GetSceneScale() : 1;
    auto bmp = std::make_unique<TBitmap>(int(std::lround(lControl.GetWidth() * scale)),
                                         int(std::lround(lControl.GetHeight() * scale)));
    bmp->SetBitmapScale(scale);
    bmp->Clear(0);
    TCanvas& c = bmp->Canvas();
    // If the canvas can't begin a scene, the caller still gets a bitmap of the right size, fully
    // transparent.
    if (c.BeginScene()) {
        // The control's parent space, shifted so that its own top left lands on the picture's.
        const TPointF at = lControl.GetPosition().GetPoint();
        c.SetMatrix(TMatrix::CreateTranslation(-at.X, -at.Y));
        lControl.PaintTo(c, lControl.GetLocalRect());
        c.EndScene();
    }
    return bmp;
}

TwControlImageForm::TwControlImageForm(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(TFormBorderStyle::None);
    SetTransparency(true);
    SetCaption(u"Form1");
    SetSkipTaskbar(true);
    SetFormStyle(TFormStyle::StayOnTop);
    // Showing the window must not take the focus from the window the user is dragging in.
    SetShowActivated(false);
    GetFill() = TBrush(TBrushKind::Solid, 0);
    OnPaint = MakeMethod(this, &TwControlImageForm::FormPaint);
}

TwControlImageForm::~TwControlImageForm() {
    BeginDestruction();
}

void TwControlImageForm::SetContent(TControl* lContent) {
    delete FContentImage;
    FContentImage = nullptr;
    if (lContent) {
        FContentImage = new TImage(this);
        std::unique_ptr<TBitmap> shot = MakeControlScreenshot(*lContent);
        FContentImage->GetBitmap() = *shot;
        FContentImage->GetBitmap().SetBitmapScale(shot->GetBitmapScale());
        FContentImage->SetHitTest(false);
        FContentImage->SetOpacity(FOpacity);
    }
    ContentChanged();
}

// Converts pixels back to form units and adds the ring on both sides. A 200 x 50 control at scale
// 1.5 gives a 300 x 75 bitmap; with a frame of 3 the window becomes 206 x 56. With the overwrapped
// frame the margin is 0 and the window stays 200 x 50. That flag is read only here, so set it
// before the content.
void TwControlImageForm::ResizeToContent() {
    if (!FContentImage) return;
    const int thickness = FUseOverwrappedFrame ? 0 : FFrameSize;
    const TBitmap& b = FContentImage->GetBitmap();
    const float scale = b.GetBitmapScale() > 0 ? b.GetBitmapScale() : 1;
    SetBounds(GetLeft(), GetTop(), int(float(b.GetWidth()) / scale) + 2 * thickness,
              int(float(b.GetHeight()) / scale) + 2 * thickness);
    const float t = float(thickness);
    if (t != FContentImage->GetMargins().GetLeft()) FContentImage->GetMargins().SetRect({t, t, t, t});
}

void TwControlImageForm::ContentChanged() {
    if (FContentImage) {
        ResizeToContent();
        FContentImage->SetAlign(TAlignLayout::Client);
        FContentImage->SetParent(this);
    } else {
        SetBounds(GetLeft(), GetTop(), 0, 0);
    }
}

void TwControlImageForm::SetFrameSize(int v) {
    if (v == FFrameSize) return;
    FFrameSize = v;
    if (!FContentImage) return;
    ResizeToContent();
    Invalidate();
}

void TwControlImageForm::SetFrameColor(TAlphaColor v) {
    if (v == FFrameColor) return;
    FFrameColor = v;
    if (FContentImage) Invalidate();
}

void TwControlImageForm::SetOpacity(float v) {
    if (v == FOpacity) return;
    FOpacity = v;
    OpacityChanged();
}

void TwControlImageForm::OpacityChanged() {
    if (FContentImage) FContentImage->SetOpacity(FOpacity);
}

void TwControlImageForm::FormPaint(TObject*, TCanvas* Canvas, const TRectF&) {
    if (!Canvas || FFrameSize == 0 || FFrameColor == 0) return;
    TCanvasSaveState* state = Canvas->SaveState();
    const TRectF r = GetClientRect();
    const float f = float(FFrameSize);
    // Cutting the inner area out of the clip leaves only the ring for the fill below; restoring
    // the state brings the clip back.
    Canvas->ExcludeClipRect(r.Inflate(-f, -f));
    Canvas->Fill = TBrush(TBrushKind::Solid, FFrameColor);
    Canvas->FillRect(r, 1);
    Canvas->RestoreState(state);
}
