// The set-up wizard's video frame: the camera and its input, a live preview of what the camera delivers, the
// camera's own controls ("Properties", for a camera that has any) and the format check. Main thread only.
#pragma once

#include <memory>

#include "common/vxBitmap.h"
#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameVideoSetting : public TFrame, public IvxGetText {
  public:
    explicit TFrameVideoSetting(TComponent* AOwner);
    ~TFrameVideoSetting() override;
    TFrameVideoSetting(const TFrameVideoSetting&) = delete;
    TFrameVideoSetting& operator=(const TFrameVideoSetting&) = delete;

    void UpdateVideoDevices();
    void UpdateVideoInputs();
    void SetTimerEnabled(bool lEnabled);
    void OnChangeLanguage(TObject*) override {}

    // The pictures the preview drew, for those that watch it.
    int32_t GetPreviewPaints() const { return FPreviewPaints; }
    const TvxBitmap* GetPreviewBitmap() const { return FBitmap.get(); }

    TImage* ImageVideo = nullptr;
    TvxButton* ButtonRefresh = nullptr;
    TvxLabel* LabelVideoDevice = nullptr;
    TvxComboBox* ComboBoxVideoDevice = nullptr;
    TvxLabel* LabelNotConnected = nullptr;
    TvxLabel* LabelInput = nullptr;
    TvxComboBox* ComboBoxVideoInput = nullptr;
    TvxRectangle* PanelVideo = nullptr;
    TvxLabel* ImageNoInput = nullptr;
    TPaintBox* PaintBoxCamera = nullptr;
    TvxButton* ImageButtonProperties = nullptr;
    TvxButton* ImageButtonCheckUpdate = nullptr;
    TvxTimer TimerVideo;

  private:
    void SetPropertiesEnabled(bool lEnabled);
    void ComboBoxVideoDeviceChange(TObject* Sender);
    void ComboBoxVideoInputChange(TObject* Sender);
    void SetVideoDeviceOnNotificaiton(const TValue& Param);
    void SetVideoInputOnNotificaiton(const TValue& Param);
    void TimerVideoTimer(TObject* Sender);
    void PaintBoxCameraPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);

    std::unique_ptr<TvxBitmap> FBitmap;
    bool FDeviceChangePending = false;
    bool FInputChangePending = false;
    // The window shows the preview; its timer runs while there is also a camera to preview.
    bool FPreviewShown = false;
    int32_t FPreviewPaints = 0;
};
