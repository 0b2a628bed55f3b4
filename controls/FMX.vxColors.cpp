/*
 * Paints a colour swatch and runs the drop-down picker around it. The colour is kept in one place,
 * the colour panel: the palette swatches and the "No Color" button write to it, and the face of
 * the control reads from it when painting. Picks made in the popup end in DoColorChange, which
 * repaints and then calls OnChange, while closing the popup leads to OnCloseUp. The popup's parts
 * are built once in the constructor, with positions that depend on one another.
 */
#include "controls/FMX.vxColors.h"

#include <cmath>

#include "platform/gettext/Gettext.h"

// An entry's index is row * 8 + column: index 10 is row 1, column 2, which is 0xFF808000. Every
// entry has full alpha.
const std::array<TAlphaColor, cColorPaletteColumns* cColorPaletteRows> cColorPalette = {
    0xFF000000, 0xFF993300, 0xFF333300, 0xFF003300, 0xFF003366, 0xFF000080, 0xFF333399, 0xFF333333, //
    0xFF800000, 0xFFFF6600, 0xFF808000, 0xFF008000, 0xFF008080, 0xFF0000FF, 0xFF666699, 0xFF808080, //
    0xFFFF0000, 0xFFFF9900, 0xFF99CC00, 0xFF339966, 0xFF339999, 0xFF3366FF, 0xFF800080, 0xFF999999, //
    0xFFFF00FF, 0xFFFFCC00, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF00CCFF, 0xFF993366, 0xFFC0C0C0, //
    0xFFFF99CC, 0xFFFFCC99, 0xFFFFFF99, 0xFFCCFFCC, 0xFFCCFFFF, 0xFF99CCFF, 0xFFCC99FF, 0xFFFFFFFF,
};

namespace {

const TAlphaColor cSwatchStroke = 0xFFC0C0C0;
const TAlphaColor cCheckerDark = 0xFFD3D3D3;
const float cCheckerCell = 5;
const float cPopupWidth = 300, cPopupHeight = 160, cPopupMargin = 5;

} // namespace

void PaintColorSwatch(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, float AOpacity) {
    // Together with the shift below, the left and top move in by 3 and the right and bottom by 2.
    // A 60 by 22 rectangle at the origin becomes (3, 3) to (58, 20).
    TRectF R(ARect.Left + 2.5f, ARect.Top + 2.5f, ARect.Right - 2.5f, ARect.Bottom - 2.5f);
    R.Offset(0.5f, 0.5f);
    TCanvasSaveState* state = ACanvas.SaveState();
    // The checkerboard runs past the rectangle, so it has to be clipped; RestoreState at the end
    // lifts the clip again.
    ACanvas.IntersectClipRect(R);
    ACanvas.Fill = TBrush(TBrushKind::Solid, TAlphaColors::White);
    ACanvas.FillRect(R, AOpacity);
    ACanvas.Fill = TBrush(TBrushKind::Solid, cCheckerDark);
    // For a width of 55 this is 55 / 5 + 1 = 12, and the loop includes 12 as well, so a partly
    // covered last cell is always drawn.
    const int columns = int(std::trunc(R.Width() / cCheckerCell)) + 1;
    const int rows = int(std::trunc(R.Height() / cCheckerCell)) + 1;
    // Only cells with an odd i + j get the dark colour; the others keep the white painted before.
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j)
            if ((i + j) % 2) {
                const float x = R.Left + cCheckerCell * float(i), y = R.Top + cCheckerCell * float(j);
                ACanvas.FillRect(TRectF(x, y, x + cCheckerCell, y + cCheckerCell), AOpacity);
            }
    // The colour goes over the checkerboard, which therefore shows through a colour with partial
    // alpha.
    ACanvas.Fill = TBrush(TBrushKind::Solid, AColor);
    ACanvas.FillRect(R, AOpacity);
    // The test is for the exact value 0, whose fill leaves nothing to see. Another colour with
    // zero alpha gets no cross.
    if (AColor == TAlphaColors::Null) {
        ACanvas.Stroke = TStrokeBrush(TBrushKind::Solid, 0xFFFF0000);
        ACanvas.DrawLine(R.TopLeft(), R.BottomRight(), AOpacity);
        ACanvas.DrawLine({R.Right, R.Top}, {R.Left, R.Bottom}, AOpacity);
    }
    // The frame comes last so that neither the colour nor the cross covers it.
    ACanvas.Stroke = TStrokeBrush(TBrushKind::Solid, TAlphaColors::Black);
    ACanvas.DrawRect(R, AOpacity);
    ACanvas.RestoreState(state);
}

TvxComboColorBox::TvxComboColorBox(TComponent* AOwner) : TvxFocusExit(AOwner) {
    SetSize(60, 22);
    SetCanFocus(true);
    SetAutoCapture(true);

    FPopup = new TvxPopup(this);
    FPopup->SetStyleLookup(u"combopopupstyle");
    FPopup->SetPlacementTarget(this);
    FPopup->SetDragWithParent(true);
    // The margins sit around the 300 × 160 content, so the window grows by them.
    FPopup->SetSize(cPopupWidth + 2 * cPopupMargin, cPopupHeight + 2 * cPopupMargin);
    FPopup->GetMargins().SetRect({cPopupMargin, cPopupMargin, cPopupMargin, cPopupMargin});
    FPopup->SetVisible(false);
    FPopup->SetParent(this);
    FPopup->OnClosePopup = MakeMethod(this, &TvxComboColorBox::PopupClosed);

    FButtonNoColor = new TvxButton(this);
    FButtonNoColor->SetParent(FPopup);
    FButtonNoColor->SetBounds(5, 5, 138, 18);
    FButtonNoColor->SetText(DefaultGettextInstance().GetText(u"No Color"));
    // Without focus of its own, the button can be clicked while the focus stays where it is.
    FButtonNoColor->SetCanFocus(false);
    FButtonNoColor->OnClick = MakeMethod(this, &TvxComboColorBox::NoColorClick);

    for (int r = 0; r < cColorPaletteRows; ++r)
        for (int c = 0; c < cColorPaletteColumns; ++c) {
            const int index = r * cColorPaletteColumns + c;
            auto* swatch = new TRectangle(this);
            swatch->SetParent(FPopup);
            // The last swatch, row 4 and column 7, lies at (131, 96) and ends at (143, 107): flush
            // with the right edge of the button above and clear of the colour box, which starts at
            // 113.
            swatch->SetBounds(float(18 * c + 5), float(17 * r + 28), 12, 11);
            swatch->SetStrokeColor(cSwatchStroke);
            swatch->SetFillColor(cColorPalette[size_t(index)]);
            swatch->OnClick = MakeMethod(this, &TvxComboColorBox::SwatchClick);
            swatch->OnDblClick = MakeMethod(this, &TvxComboColorBox::SwatchDblClick);
            // The same index is used as in cColorPalette, so GetSwatch(i) shows entry i.
            FSwatches[size_t(index)] = swatch;
        }

    FColorBoxBorder = new TRectangle(this);
    FColorBoxBorder->SetParent(FPopup);
    FColorBoxBorder->SetBounds(5, 113, 138, 42);
    FColorBoxBorder->SetFill(TBrush(TBrushKind::None, TAlphaColors::Null));
    FColorBoxBorder->SetStrokeColor(cSwatchStroke);
    FColorBox = new TvxColorBox(this);
    FColorBox->SetParent(FPopup);
    // One unit inside the border on each side: the border spans 5 to 143 across, the box 6 to 142.
    FColorBox->SetBounds(6, 114, 136, 40);

    FColorPanel = new TvxColorPanel(this);
    FColorPanel->SetParent(FPopup);
    // Half of the 300 wide content; the palette side ends at 143, so the two do not meet.
    FColorPanel->SetWidth(150);
    FColorPanel->SetAlign(TAlignLayout::Right);
    FColorPanel->SetColorBox(FColorBox);
    FColorPanel->OnChange = MakeMethod(this, &TvxComboColorBox::PanelChange);
    FColorPanel->GetHueTrack().SetStyleLookup(u"bitmaptrackbarstyle");
    FColorPanel->GetAlphaTrack().SetStyleLookup(u"bitmaptrackbarstyle");
}

TvxComboColorBox::~TvxComboColorBox() {
    // Closing runs the handlers while every part still lives.
    OnCloseUp = nullptr;
    FPopup->ClosePopup();
}

TAlphaColor TvxComboColorBox::GetColor() const {
    return FColorPanel->GetColor();
}

void TvxComboColorBox::SetColor(TAlphaColor v) {
    FColorPanel->SetColor(v);
    if (FColorPanel->GetUseAlpha()) {
        // With alpha in use, the alpha is read back from the track and replaces the one in v. A
        // track value of 0.5 gives 127.5, rounded to 128, so red becomes 0x80FF0000.
        const auto alpha = TAlphaColor(std::lround(FColorPanel->GetAlphaTrack().GetValue() * 255));
        FColorPanel->SetColor((v & 0x00FFFFFF) | alpha << 24);
    }
}

bool TvxComboColorBox::GetUseAlpha() const {
    return FColorPanel->GetUseAlpha();
}

void TvxComboColorBox::SetUseAlpha(bool v) {
    FColorPanel->SetUseAlpha(v);
}

bool TvxComboColorBox::GetUseNoColor() const {
    // The button's enabled state is the only record of this setting; turning it off disables the
    // button but does not hide it.
    return FButtonNoColor->GetEnabled();
}

void TvxComboColorBox::SetUseNoColor(bool v) {
    FButtonNoColor->SetEnabled(v);
}

bool TvxComboColorBox::GetDroppedDown() const {
    return FPopup->GetIsOpen();
}

void TvxComboColorBox::DropDown() {
    if (FPopup->GetIsOpen()) {
        FPopup->ClosePopup();
        return;
    }
    // The OnDropDown handler may destroy this control. The weak reference then reads null, and the
    // method returns without touching a member.
    TFmxWeakRef self(this);
    if (OnDropDown) OnDropDown(this);
    if (!self.Get()) return;
    FPopup->SetPlacement(TPlacement::Bottom);
    FPopup->Popup();
}

void TvxComboColorBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TvxFocusExit::MouseDown(Button, Shift, X, Y);
    // This is a toggle, so a second left click closes the popup. It stands last because the
    // control may be gone when DropDown returns.
    if (Button == mbLeft) DropDown();
}

void TvxComboColorBox::ApplyStyle() {
    TvxFocusExit::ApplyStyle();
    auto* content = dynamic_cast<TControl*>(FindStyleResource(u"Content"));
    // A style without "Content" leaves this null: the swatch is not painted, and the other methods
    // check for it.
    FContent = content;
    if (content) content->OnPaint = MakeMethod(this, &TvxComboColorBox::ContentPaint);
}

void TvxComboColorBox::FreeStyle() {
    // The content object belongs to the style, so the handler is taken off while the object can
    // still be reached.
    if (FContent) FContent->OnPaint = nullptr;
    FContent = nullptr;
    TvxFocusExit::FreeStyle();
}

void TvxComboColorBox::ContentPaint(TObject*, TCanvas* Canvas, const TRectF& ARect) {
    // The swatch is drawn straight to the canvas, so the control's opacity has to be handed to
    // each fill and line.
    PaintColorSwatch(*Canvas, ARect, GetColor(), GetAbsoluteOpacity());
}

void TvxComboColorBox::DoColorChange() {
    Repaint();
    if (FContent) FContent->Repaint();
    // The handler comes last, when the new colour is already stored and both repaints have been
    // asked for.
    if (OnChange) OnChange(this);
}

void TvxComboColorBox::SwatchClick(TObject* Sender) {
    auto* swatch = dynamic_cast<TRectangle*>(Sender);
    if (!swatch) return;
    // The colour is taken from the swatch's own fill, so no index is needed. The popup stays open
    // after a single click.
    SetColor(swatch->GetFill().Color);
    DoColorChange();
}

// Only closes the popup; setting the colour is left to SwatchClick.
void TvxComboColorBox::SwatchDblClick(TObject*) {
    FPopup->ClosePopup();
}

void TvxComboColorBox::NoColorClick(TObject*) {
    SetColor(TAlphaColors::Null);
    // The change is reported before the popup closes, so OnChange comes ahead of OnCloseUp.
    DoColorChange();
    FPopup->ClosePopup();
}

void TvxComboColorBox::PanelChange(TObject*) {
    DoColorChange();
}

void TvxComboColorBox::PopupClosed(TObject*) {
    if (OnCloseUp) OnCloseUp(this);
}
