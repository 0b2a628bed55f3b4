// The video pop-up of the attendee menu: an attendee's camera and camera input, and play, pause and stop of
// the attendee's video. Filling the controls sends nothing. Main thread only.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"

class TStringList;
class TValue;
enum TVideoDeviceType : uint8_t;

class TFramePopupVideoSettings : public TFrame, public IvxGetText {
  public:
    explicit TFramePopupVideoSettings(TComponent* AOwner);
    ~TFramePopupVideoSettings() override;
    TFramePopupVideoSettings(const TFramePopupVideoSettings&) = delete;
    TFramePopupVideoSettings& operator=(const TFramePopupVideoSettings&) = delete;

    void OnChangeLanguage(TObject*) override {}
    void Initialize(const String& lUserDN);
    void UpdateVideoSettings();

    TvxButton* ButtonRefresh = nullptr;
    TvxButton* ButtonPlay = nullptr;
    TvxButton* ButtonPause = nullptr;
    TvxButton* ButtonStop = nullptr;
    TvxLabel* LabelDevice = nullptr;
    TvxComboBox* ComboBoxVideoDevice = nullptr;
    TvxLabel* LabelNotConnected = nullptr;
    TvxLabel* LabelProperties = nullptr;
    TvxLabel* LabelInput = nullptr;
    TvxComboBox* ComboBoxVideoInput = nullptr;

  private:
    void Fill(TvxComboBox& lCombo, const TStringList* lNames, const String& lSelected, TVideoDeviceType lType);
    void ButtonRefreshClick(TObject* Sender);
    void ComboBoxVideoDeviceChange(TObject* Sender);
    void ComboBoxVideoInputChange(TObject* Sender);
    void SetVideoDeviceOnNotificaiton(const TValue& lParam);

    String FUserDN;
    bool FSendVideoChanges = true;
    bool FIsSetVideoDeviceDoing = false;
};
