// The connection settings dialog of the sign-in window: proxy and server settings between a header and the
// OK and Cancel buttons. OK writes the settings files.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TFrameSettingsConnectionItems;

class TFormConnectionSettings : public TForm, public IvxGetText {
  public:
    explicit TFormConnectionSettings(TComponent* AOwner);
    ~TFormConnectionSettings() override;
    TFormConnectionSettings(const TFormConnectionSettings&) = delete;
    TFormConnectionSettings& operator=(const TFormConnectionSettings&) = delete;

    void OnChangeLanguage(TObject* Sender) override {}
    TvxButton& GetButtonOK() { return *ButtonOK; }
    TvxButton& GetButtonCancel() { return *ButtonCancel; }
    // Where the proxy and server settings frame goes.
    TvxLayout& GetLayoutSettingItems() { return *LayoutSettingItems; }
    TFrameSettingsConnectionItems& GetFrameSettingsConnectionItems() { return *FrameSettingsConnectionItems; }

  private:
    void BuildControls();
    void ButtonOKClick(TObject* Sender);
    void SaveToXML();

    TvxLayout* LayoutHeader = nullptr;
    TvxImage* ImageHeader = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxRectangle* RectanglePanel = nullptr;
    TvxRectangle* RectangleSettingHeader = nullptr;
    TvxLabel* LabelSetting = nullptr;
    TvxLayout* LayoutSettingItems = nullptr;
    TFrameSettingsConnectionItems* FrameSettingsConnectionItems = nullptr;
    TvxLayout* LayoutFooter = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;
};
