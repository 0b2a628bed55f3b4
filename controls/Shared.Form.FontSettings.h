// The font chooser as a pop-up beside a control; at most one is shown at a time.
#pragma once

#include "controls/Shared.Frame.FontSettings.h"
#include "platform/fmx/FMX.Popup.h"

class TFontSettingForm : public TCustomPopupForm {
  public:
    // Offers size, colour, bold, italic and underline.
    TFontSettingForm(TComponent* AOwner, TControl* APlacementTarget);
    ~TFontSettingForm() override;
    TFontSettingForm(const TFontSettingForm&) = delete;
    TFontSettingForm& operator=(const TFontSettingForm&) = delete;

    void ShowFontSize(bool lVisible) { FFrameFontSettings->SetShowFontSize(lVisible); }
    void ShowFontColor(bool lVisible) { FFrameFontSettings->SetShowFontColor(lVisible); }
    // When another one is shown, this one frees itself and nothing shows.
    void ShowAsPopup(TControl* lPlacementTarget, TPlacement lPlacement);

    TAlphaColor GetFontColor() const { return FFrameFontSettings->GetFontColor(); }
    void SetFontColor(TAlphaColor v) { FFrameFontSettings->SetFontColor(v); }
    float GetFontSize() const { return FFrameFontSettings->GetFontSize(); }
    void SetFontSize(float v) { FFrameFontSettings->SetFontSize(v); }
    TFontStyles GetFontStyles() const { return FFrameFontSettings->GetFontStyles(); }
    void SetFontStyles(TFontStyles v) { FFrameFontSettings->SetFontStyles(v); }
    TFrameFontSettings& GetFrame() const { return *FFrameFontSettings; }

    void SetOnChangeFontSize(const TFontSizeChangeEvent& v) { FFrameFontSettings->OnChangeFontSize = v; }
    void SetOnChangeFontColor(const TFontColorChangeEvent& v) { FFrameFontSettings->OnChangeFontColor = v; }
    void SetOnChangeFontStyle(const TFontStyleChangeEvent& v) { FFrameFontSettings->OnChangeFontStyle = v; }
    TNotifyEvent OnDone;

    // The one shown now, or null.
    static TFontSettingForm* Shown();

  protected:
    void DoClose(TCloseAction& Action) override;

  private:
    void Done();
    void FormDeactivate(TObject* Sender);
    TFrameFontSettings* FFrameFontSettings;
    TFmxObject* FOriginalParent = nullptr;
};
