// The colour picker of the annotation and font settings: a swatch that drops down a 40-colour palette, a
// "No Color" button, a colour box and a hue, saturation and alpha panel.
#pragma once

#include <array>

#include "controls/FMX.vxControls.Popup.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Colors.h"

class TvxColorPanel : public TvxFocusExit<TColorPanel> {
  public:
    using TvxFocusExit::TvxFocusExit;
};

class TvxColorBox : public TvxFocusExit<TColorBox> {
  public:
    using TvxFocusExit::TvxFocusExit;
};

// The palette, row by row, eight to a row.
inline constexpr int cColorPaletteColumns = 8;
inline constexpr int cColorPaletteRows = 5;
extern const std::array<TAlphaColor, cColorPaletteColumns * cColorPaletteRows> cColorPalette;

class TvxComboColorBox : public TvxFocusExit<TStyledControl> {
  public:
    explicit TvxComboColorBox(TComponent* AOwner = nullptr);
    ~TvxComboColorBox() override;

    // The colour panel's; 0 is no colour.
    TAlphaColor GetColor() const;
    void SetColor(TAlphaColor v);
    bool GetUseAlpha() const;
    void SetUseAlpha(bool v);
    bool GetUseNoColor() const;
    void SetUseNoColor(bool v);
    bool GetDroppedDown() const;
    // Opens the palette below the control, or closes it when open.
    void DropDown();

    TvxPopup& GetPopup() { return *FPopup; }
    TvxButton& GetButtonNoColor() { return *FButtonNoColor; }
    TvxColorPanel& GetColorPanel() { return *FColorPanel; }
    TvxColorBox& GetColorBox() { return *FColorBox; }
    // The swatch of a palette entry (row * 8 + column).
    TRectangle& GetSwatch(int AIndex) { return *FSwatches.at(size_t(AIndex)); }

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    String GetDefaultStyleLookupName() const override { return u"comboboxstyle"; }

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void DoColorChange();

  private:
    void SwatchClick(TObject* Sender);
    void SwatchDblClick(TObject* Sender);
    void NoColorClick(TObject* Sender);
    void PanelChange(TObject* Sender);
    void PopupClosed(TObject* Sender);
    void ContentPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);

    TvxPopup* FPopup;
    TvxButton* FButtonNoColor;
    TvxColorPanel* FColorPanel;
    TvxColorBox* FColorBox;
    TRectangle* FColorBoxBorder;
    std::array<TRectangle*, cColorPaletteColumns * cColorPaletteRows> FSwatches{};
    TWeak<TControl> FContent;
};

// The face of the colour combo box: the colour over a checkerboard in a black frame, a red cross for no
// colour. ARect is the style's content rectangle.
void PaintColorSwatch(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, float AOpacity);
