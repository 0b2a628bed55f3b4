/*
 * Fills a small picture-and-two-lines row for an audio or a video device. Both draw methods first
 * turn the device type into a picture name and pass it to ShowImage, then set the two labels.
 * Audio types map straight to a picture, while a video type can first be changed by what the
 * description says.
 */
#include "client/views/HX.Frame.ComboBoxDevice.h"

#include "client/model/HX.AttendeeMenu.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/vxLanguage.h"

// Several types can share a picture: adtUnknownDigitalPassthrough gets the adtSPDIF one. A type
// without a case falls to ImageDeviceUnknown, so the result is never empty.
String AudioDeviceImageName(TvxAudioDeviceType lDeviceType) {
    switch (lDeviceType) {
    case adtSpeakers:
        return u"ImageDeviceSpeaker";
    case adtLineLevel:
        return u"ImageDeviceLineLevel";
    case adtHeadPhones:
        return u"ImageDeviceHeadphone";
    case adtMicrophone:
        return u"ImageDeviceMic";
    case adtHeadset:
        return u"ImageDeviceHeadset";
    case adtHandset:
        return u"ImageDeviceHandset";
    case adtUnknownDigitalPassthrough:
    case adtSPDIF:
        return u"ImageDeviceSPDIF";
    case adtHDMI:
        return u"ImageDeviceHDMI";
    default:
        return u"ImageDeviceUnknown";
    }
}

TFrameComboBoxDevice::TFrameComboBoxDevice(TComponent* AOwner) : TFrame(AOwner) {
    SetHeight(34);
    SetHitTest(false);
    LayoutContents = Make<TvxLayout>(this, this, u"LayoutContents", TAlignLayout::Client);
    LayoutContents->SetHitTest(false);
    ImageDeviceType = Make<TvxImage>(this, LayoutContents, u"ImageDeviceType", TAlignLayout::Left);
    ImageDeviceType->SetWidth(24);
    // Left, top, right and bottom: in the 34-high frame the picture keeps 34 - 5 - 5 = 24,
    // matching its width of 24.
    ImageDeviceType->GetMargins().SetRect({2, 5, 6, 5});
    ImageDeviceType->SetHitTest(false);
    LabelDeviceType = Make<TvxLabel>(this, LayoutContents, u"LabelDeviceType", TAlignLayout::Top, 17);
    LabelDeviceType->SetHitTest(false);
    LabelDeviceName = Make<TvxLabel>(this, LayoutContents, u"LabelDeviceName", TAlignLayout::Client);
    LabelDeviceName->SetHitTest(false);
}

void TFrameComboBoxDevice::ShowImage(const String& lName) {
    // Kept because GetImageName reports the name, not the bitmap.
    FImageName = lName;
    GetFrameImageList()->AssignTo(lName, *ImageDeviceType);
}

void TFrameComboBoxDevice::DrawAudioDevice(const String& lDeviceDescription, const String& lDeviceController,
                                           TvxAudioDeviceType lDeviceType) {
    ShowImage(AudioDeviceImageName(lDeviceType));
    LabelDeviceType->SetText(lDeviceDescription);
    if (!lDeviceController.empty()) LabelDeviceName->SetText(lDeviceController);
}

void TFrameComboBoxDevice::DrawVideoDevice(const String& lDeviceDescription, TVideoDeviceType lDeviceType) {
    String second;
    if (lDeviceType == vdtInput) {
        second = Tr(u"Video Input Line");
    } else {
        second = Tr(u"Video Capture Device");
        // Only types other than vdtInput reach this check. A vdtDefault device whose name matches
        // becomes vdtCaptureCard, which changes both the second line and the picture chosen below.
        if (IsCaptureCardName(lDeviceDescription)) {
            lDeviceType = vdtCaptureCard;
            second = Tr(u"Video Capture Card");
        }
    }
    ShowImage(lDeviceType == vdtDefault       ? u"ImageVideoOnEnable"
              : lDeviceType == vdtCaptureCard ? u"ImageDeviceUnknown"
                                              : u"ImageDeviceLineLevel");
    // The upper label takes the description and the lower one the kind, despite their names.
    LabelDeviceType->SetText(lDeviceDescription);
    LabelDeviceName->SetText(second);
}
