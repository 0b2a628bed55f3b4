// A compact font chooser: rows for the size, the colour and the styles; each change is reported at once.
#pragma once

#include "common/vxFontSettings.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColors.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

// Names the style rows that can be shown. It is separate from TFontStyle, which says what styles
// are set: a row can be hidden while its style stays on.
enum TFontStyleSelection : uint8_t { fssBold, fssItalic, fssUnderline, fssStrikeOut };
using TFontStyleSelections = TSet<TFontStyleSelection>;
// Names the rows of the upper group; the set built from it decides on visibility, not on values.
enum TFontPropertySelection : uint8_t { fpsFamily, fpsSize, fpsColor };
using TFontPropertySelections = TSet<TFontPropertySelection>;

using TFontSizeChangeEvent = TDelegate<void(TObject* Sender, float lSize)>;
using TFontColorChangeEvent = TDelegate<void(TObject* Sender, TAlphaColor lColor)>;
using TFontStyleChangeEvent = TDelegate<void(TObject* Sender, TFontStyles lStyles)>;

// All controls are created with the frame as their owner, so they live as long as it does and are
// not deleted one by one. Values and visible rows are independent: hiding a row leaves its value
// alone and raises no change event.
class TFrameFontSettings : public TFrame, public IvxGetText {
  public:
    explicit TFrameFontSettings(TComponent* AOwner = nullptr);
    ~TFrameFontSettings() override;
    // No copies: the controls' handlers are bound to this very object, and the language
    // registration holds its address.
    TFrameFontSettings(const TFrameFontSettings&) = delete;
    TFrameFontSettings& operator=(const TFrameFontSettings&) = delete;

    TAlphaColor GetFontColor() const { return FFontColor; }
    void SetFontColor(TAlphaColor v);
    float GetFontSize() const { return FFontSize; }
    // Selects the nearest size of the table.
    void SetFontSize(float v);
    TFontStyles GetFontStyles() const { return FFontStyles; }
    void SetFontStyles(TFontStyles v);

    // Each of these switches one member of a selection set and passes the result to the set's own
    // setter, so an unchanged choice costs no new layout.
    void SetShowFontFamily(bool v);
    void SetShowFontSize(bool v);
    void SetShowFontColor(bool v);
    void SetShowBold(bool v);
    void SetShowItalic(bool v);
    void SetShowUnderline(bool v);
    void SetShowStrikeOut(bool v);
    void SetShowSample(bool v);
    TFontPropertySelections GetFontPropertySelections() const { return FFontPropertySelections; }
    // Replaces the choice of rows as a whole, which computes the layout once where several single
    // switches would do it each time.
    void SetFontPropertySelections(TFontPropertySelections v);
    TFontStyleSelections GetFontStyleSelections() const { return FFontStyleSelections; }
    void SetFontStyleSelections(TFontStyleSelections v);

    // Closes the drop-downs that are open.
    void Close();
    // Shows the stored values again without raising the events below.
    void UpdateControls();
    void OnChangeLanguage(TObject* Sender) override;

    // Each is raised after the new value is stored and the controls are updated, and also when the
    // program calls the setter. It may be left empty.
    TFontSizeChangeEvent OnChangeFontSize;
    TFontColorChangeEvent OnChangeFontColor;
    TFontStyleChangeEvent OnChangeFontStyle;

    // Null only until BuildControls has run in the constructor; the other methods rely on that and
    // do not test these pointers.
    TvxPanel* PanelMain = nullptr;
    TvxRectangle* RectangleFontTitle = nullptr;
    TvxLabel* LabelFontTitle = nullptr;
    TvxLayout* LayoutFontFamily = nullptr;
    TvxComboBox* ComboBoxFontFamily = nullptr;
    TvxLayout* LayoutFontSize = nullptr;
    TvxComboBox* ComboBoxFontSize = nullptr;
    TvxLayout* LayoutFontColor = nullptr;
    TvxComboColorBox* ComboColorBoxFontColor = nullptr;
    TvxRectangle* RectangleStyleTitle = nullptr;
    TvxLabel* LabelStyleTitle = nullptr;
    TvxLayout* LayoutStyleBold = nullptr;
    TvxCheckBox* ImageCheckBoxBold = nullptr;
    TvxLabel* LabelStyleBold = nullptr;
    TvxLayout* LayoutStyleItalic = nullptr;
    TvxCheckBox* ImageCheckBoxItalic = nullptr;
    TvxLabel* LabelStyleItalic = nullptr;
    TvxLayout* LayoutStyleUnderline = nullptr;
    TvxCheckBox* ImageCheckBoxUnderline = nullptr;
    TvxLabel* LabelStyleUnderline = nullptr;
    TvxLayout* LayoutStyleStrikeOut = nullptr;
    TvxCheckBox* ImageCheckBoxStrikeOut = nullptr;
    TvxLabel* LabelStyleStrikeOut = nullptr;
    TvxRectangle* RectangleSampleText = nullptr;
    TvxLabel* LabelSample = nullptr;

  private:
    void BuildControls();
    TvxLayout* AddRow(const char16_t* lName, float lTop);
    void AddStyleRow(TvxLayout*& lRow, TvxCheckBox*& lBox, TvxLabel*& lLabel, const char16_t* lName,
                     const char16_t* lText, TFontStyle lStyle, float lTop);
    void FillSizes();
    void UpdateLayoutSelections();
    void ComboBoxFontSizeClosePopup(TObject* Sender);
    void ComboColorBoxFontColorChange(TObject* Sender);
    void StyleCheckChange(TObject* Sender);
    void StyleLabelClick(TObject* Sender);

    // These zeros last only until the constructor assigns the defaults of TFontSettings.
    TAlphaColor FFontColor = 0;
    float FFontSize = 0;
    TFontStyles FFontStyles;
    bool FShowSample = true;
    // Both sets start full because the rows are built visible. The constructor then asks for fewer
    // and the setters hide the rest; if a set started with the constructor's choice, its setter
    // would find no change and the unwanted rows would stay.
    TFontStyleSelections FFontStyleSelections{fssBold, fssItalic, fssUnderline, fssStrikeOut};
    TFontPropertySelections FFontPropertySelections{fpsFamily, fpsSize, fpsColor};
    // While the controls follow the values, their change events report nothing.
    bool FUpdating = false;
};
