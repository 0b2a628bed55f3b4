// One entry of the device combo boxes: the device's icon, its name and its kind (or controller).
#pragma once

#include "common/vxSystemDevices.h"
#include "controls/FMX.vxControls.h"

enum TVideoDeviceType : uint8_t { vdtDefault, vdtCaptureCard, vdtInput };

class TFrameComboBoxDevice : public TFrame {
  public:
    explicit TFrameComboBoxDevice(TComponent* AOwner);

    void DrawAudioDevice(const String& lDeviceDescription, const String& lDeviceController,
                         TvxAudioDeviceType lDeviceType);
    void DrawVideoDevice(const String& lDeviceDescription, TVideoDeviceType lDeviceType);
    // The name of the image-list picture shown.
    const String& GetImageName() const { return FImageName; }

    TvxLayout* LayoutContents = nullptr;
    TvxImage* ImageDeviceType = nullptr;
    TvxLabel* LabelDeviceType = nullptr;
    TvxLabel* LabelDeviceName = nullptr;

  private:
    void ShowImage(const String& lName);
    String FImageName;
};

// The picture of an audio device type in the image list.
String AudioDeviceImageName(TvxAudioDeviceType lDeviceType);
