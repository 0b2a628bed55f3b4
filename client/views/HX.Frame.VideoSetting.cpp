/*
 * Lets the user pick a camera and one of its inputs, and shows what the camera delivers. The two
 * lists are filled from code; a choice made by the user is queued through the notification center
 * and applied by a later step, which writes the settings and passes the choice on to the devices.
 * While the preview is shown, a timer asks for repaints, and a paint copies the current frame into
 * FBitmap and draws from that copy. The pending flags keep one queued step per list, and the
 * destructor removes steps that still wait.
 */
#include "client/views/HX.Frame.VideoSetting.h"

#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.DeviceChoice.h"
#include "client/views/HX.Form.VideoCaptureProperties.h"
#include "client/views/HX.Form.VideoDeviceConfiguration.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

// Ten ticks a second, so the timer asks for about ten preview repaints a second whatever rate the
// camera runs at.
constexpr uint32_t cPreviewMs = 100;
constexpr float cFrameWidth = 258;

// Missing settings count as "not initializing", so they do not hold the preview back.
bool VideoInitializing() {
    TXMLHXSettings* hx = GetHXSettings();
    return hx && hx->GetVideoInitializing().GetValue();
}

TvxLabel* Caption(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
                  const String& lHint) {
    auto* l = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, 20);
    l->SetText(lText);
    l->GetMargins().SetRect({12, 4, 12, 0});
    l->GetHint().SetText(lHint);
    l->GetHint().SetEnable(true);
    return l;
}

} // namespace

// The Top-aligned rows are made in the order in which they stand. The change and click handlers
// are attached after that, when the controls they touch exist.
TFrameVideoSetting::TFrameVideoSetting(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameVideoSetting");
    // The rows with their top margins take 36 + 24 + 26 + 24 + 26 + 184 + 64 = 384, which leaves
    // 14 free at the bottom. A new row needs a greater height here.
    SetSize(cFrameWidth, 398);
    auto* titleRow = Make<TvxLayout>(this, this, nullptr, TAlignLayout::Top, 28);
    titleRow->GetMargins().SetRect({12, 8, 12, 0});
    ButtonRefresh = Make<TvxButton>(this, titleRow, u"ButtonRefresh", TAlignLayout::Right);
    ButtonRefresh->SetWidth(70);
    ButtonRefresh->SetText(Tr(u"Refresh"));
    ButtonRefresh->GetHint().SetText(Tr(u"Refresh"));
    ButtonRefresh->GetHint().SetEnable(true);
    ImageVideo = Make<TImage>(this, titleRow, u"ImageVideo", TAlignLayout::Left);
    ImageVideo->SetWidth(16);
    ImageVideo->GetMargins().SetRect({0, 6, 6, 6});
    auto* title = Make<TvxLabel>(this, titleRow, u"LabelVideoTitle", TAlignLayout::Client);
    title->SetText(Tr(u"Video"));
    TFont f;
    f.Style = TFontStyles{fsBold};
    f.Size = 14;
    title->SetFont(f);
    LabelVideoDevice =
        Caption(this, this, u"LabelVideoDevice", Tr(u"Selected Device"),
                Tr(u"To select another video device on your computer, choose an item from the list of video devices."));
    auto* row = Make<TvxLayout>(this, this, nullptr, TAlignLayout::Top, 24);
    row->GetMargins().SetRect({12, 2, 12, 0});
    LabelNotConnected = Make<TvxLabel>(this, row, u"LabelNotConnected", TAlignLayout::Right);
    LabelNotConnected->SetWidth(90);
    LabelNotConnected->SetText(Tr(u"Not Connected"));
    LabelNotConnected->SetFontColor(0xFFD00000);
    ComboBoxVideoDevice = Make<TvxComboBox>(this, row, u"ComboBoxVideoDevice", TAlignLayout::Client);
    LabelInput = Caption(this, this, u"LabelInput", Tr(u"Selected Input"),
                         Tr(u"If the video device supports multiple inputs, you can choose the desired input here."));
    ComboBoxVideoInput = Make<TvxComboBox>(this, this, u"ComboBoxVideoInput", TAlignLayout::Top, 24);
    ComboBoxVideoInput->GetMargins().SetRect({12, 2, 12, 0});
    PanelVideo = Make<TvxRectangle>(this, this, u"PanelVideo", TAlignLayout::Top, 176);
    PanelVideo->GetMargins().SetRect({12, 8, 12, 0});
    PanelVideo->SetFillColor(0xFF202020);
    PanelVideo->SetStrokeColor(0xFFAFAFAF);
    ImageNoInput = Make<TvxLabel>(this, PanelVideo, u"ImageNoInput", TAlignLayout::Client);
    ImageNoInput->SetText(Tr(u"No video input"));
    ImageNoInput->SetFontColor(0xFFE0E0E0);
    ImageNoInput->SetTextAlign(TTextAlign::Center);
    // The paint box and the "No video input" label fill the same panel, so only one may be visible
    // at a time. The label has the panel until a tick of TimerVideo finds a running video.
    PaintBoxCamera = Make<TPaintBox>(this, PanelVideo, u"PaintBoxCamera", TAlignLayout::Client);
    PaintBoxCamera->SetVisible(false);
    PaintBoxCamera->OnPaint = MakeMethod(this, &TFrameVideoSetting::PaintBoxCameraPaint);
    // The two link buttons stand under the preview, one a row: the frame's width holds either text, not both.
    auto* links = Make<TvxLayout>(this, this, u"LayoutLinks", TAlignLayout::Top, 56);
    links->GetMargins().SetRect({12, 8, 12, 0});
    auto* propertiesRow = Make<TvxLayout>(this, links, u"LayoutProperties", TAlignLayout::Top, 24);
    // With this 8 the two rows of 24 fill the 56 of the links layout exactly.
    propertiesRow->GetMargins().SetBottom(8);
    ImageButtonProperties = Make<TvxButton>(this, propertiesRow, u"ImageButtonProperties", TAlignLayout::Left);
    ImageButtonProperties->SetWidth(96);
    ImageButtonProperties->SetText(Tr(u"Properties"));
    // Off until UpdateVideoDevices or a device change has asked whether the camera has a controls
    // dialog.
    SetPropertiesEnabled(false);
    // The camera's controls dialog is this program's window.
    SetCaptureControlsDialog(ShowVideoCaptureProperties);
    ImageButtonCheckUpdate = Make<TvxButton>(this, links, u"ImageButtonCheckUpdate", TAlignLayout::Top, 24);
    ImageButtonCheckUpdate->SetText(Tr(u"Check for updated video formats"));

    ComboBoxVideoDevice->OnChange = MakeMethod(this, &TFrameVideoSetting::ComboBoxVideoDeviceChange);
    ComboBoxVideoInput->OnChange = MakeMethod(this, &TFrameVideoSetting::ComboBoxVideoInputChange);
    // Sets the selected device once more, by its tag and not by the text in the list. With nothing
    // selected the click does nothing.
    ButtonRefresh->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonRefreshClick", [&] {
            if (ComboBoxVideoDevice->GetSelected() && VideoLogic())
                VideoLogic()->SetVideoDevice(SelectedTag(ComboBoxVideoDevice), true);
        });
    };
    // The form is looked up at the click, because the frame may not stand on one yet while it is
    // being constructed.
    ImageButtonProperties->OnClick = [this](TObject*) {
        Guarded(this, u"ImageButtonPropertiesClick", [&] { HXLogic().ShowVideoCaptureDialog(FormOfObject(this)); });
    };
    ImageButtonCheckUpdate->OnClick = [this](TObject*) {
        Guarded(this, u"ImageButtonCheckUpdateClick", [&] {
            if (ComboBoxVideoDevice->GetSelected()) VideoDeviceConfiguration(SelectedTag(ComboBoxVideoDevice));
        });
    };
    // The timer stays off until the owner calls SetTimerEnabled(true).
    TimerVideo.SetEnabled(false);
    TimerVideo.SetInterval(cPreviewMs);
    TimerVideo.OnTimer = MakeMethod(this, &TFrameVideoSetting::TimerVideoTimer);
    UILanguage().RegisterComponent(this, false);
}

// The timer stops first, so that no tick meets a half-destroyed frame. The queued device and input
// steps are bound to this object and must leave the queue before its memory goes, or they would
// run on a dead frame.
TFrameVideoSetting::~TFrameVideoSetting() {
    TimerVideo.SetEnabled(false);
    FBitmap.reset();
    TvxNotificationCenter::RemoveNotifications(false,
                                               MakeMethod(this, &TFrameVideoSetting::SetVideoDeviceOnNotificaiton));
    TvxNotificationCenter::RemoveNotifications(false,
                                               MakeMethod(this, &TFrameVideoSetting::SetVideoInputOnNotificaiton));
    UILanguage().UnregisterComponent(this);
}

// Refills the device list and sets everything that depends on it: the picture, the "Not Connected"
// label, the timer and the Properties button. Without settings the box is given a null list, even
// when the video logic has names.
void TFrameVideoSetting::UpdateVideoDevices() {
    Guarded(this, u"UpdateVideoDevices", [&] {
        const std::unique_ptr<TStringList> names = VideoLogic() ? VideoLogic()->GetVideoDevices() : nullptr;
        TXMLHXSettings* hx = GetHXSettings();
        const String stored = hx ? hx->GetVideoDevice().GetValue() : String();
        // The result only picks the picture. Whether the box is enabled depends on the count, so a
        // list of other cameras can be open for choice while the picture still says "not found".
        const bool found = FillNameBox(*ComboBoxVideoDevice, hx ? names.get() : nullptr, &stored);
        if (TFrameImageList* images = GetFrameImageList())
            images->AssignTo(found ? u"ImageDeviceFound" : u"ImageDeviceNotfound", *ImageVideo);
        const bool any = ComboBoxVideoDevice->GetCount() > 0;
        ComboBoxVideoDevice->SetEnabled(any);
        LabelNotConnected->SetVisible(!ComboBoxVideoDevice->GetEnabled());
        // TimerVideoTimer switches itself off when the list is empty, so a camera that appears
        // later has to start it again here. FPreviewShown keeps a hidden preview from ticking.
        if (any && FPreviewShown) TimerVideo.SetEnabled(true);
        SetPropertiesEnabled(HXLogic().IsVideoCaptureDialogExist());
    });
}

void TFrameVideoSetting::SetPropertiesEnabled(bool lEnabled) {
    ImageButtonProperties->SetEnabled(lEnabled);
    // Dimmed, so that a camera without controls does not seem to offer them.
    ImageButtonProperties->SetOpacity(lEnabled ? 1.0f : 0.45f);
}

// Works from the device box, so it has to run after that box has its new selection, as
// SetVideoDeviceOnNotificaiton does.
void TFrameVideoSetting::UpdateVideoInputs() {
    Guarded(this, u"UpdateVideoInputs", [&] { FillVideoInputBox(*ComboBoxVideoInput, *ComboBoxVideoDevice); });
}

// A second change while the first waits is dropped: the queued step reads the list when it runs.
void TFrameVideoSetting::ComboBoxVideoDeviceChange(TObject*) {
    Guarded(this, u"ComboBoxVideoDeviceChange", [&] {
        // Changes that come from filling the list are ignored; otherwise a refill would write its
        // own selection back to the settings as if the user had made it.
        if (SetByCode(ComboBoxVideoDevice) || FDeviceChangePending) return;
        FDeviceChangePending = true;
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFrameVideoSetting::SetVideoDeviceOnNotificaiton),
                                               TValue(), false);
    });
}

void TFrameVideoSetting::SetVideoDeviceOnNotificaiton(const TValue&) {
    Guarded(this, u"SetVideoDeviceOnNotificaiton", [&] {
        // Clears the flag on every way out, early return and exception included. A flag left true
        // would make ComboBoxVideoDeviceChange ignore all later choices.
        struct TClear {
            bool& Flag;
            ~TClear() { Flag = false; }
        } clear{FDeviceChangePending};
        // The list may have been refilled between the change and this step, so the selection is
        // tested again.
        if (!ComboBoxVideoDevice->GetSelected()) return;
        const String name = SelectedTag(ComboBoxVideoDevice);
        // The settings record takes the new name first, because the input handlers reach the
        // device's record through GetDevice.
        Settings().GetVideoDeviceData()->SetDeviceName(name);
        HXDevices().SetVideoDevice(name, true);
        if (TXMLHXSettings* hx = GetHXSettings()) hx->GetVideoDevice().SetValue(name);
        UpdateVideoInputs();
        // Another camera has other controls, or none.
        SetPropertiesEnabled(HXLogic().IsVideoCaptureDialogExist());
    });
}

void TFrameVideoSetting::ComboBoxVideoInputChange(TObject*) {
    Guarded(this, u"ComboBoxVideoInputChange", [&] {
        // Without a device record there is nowhere to keep the input, so nothing is queued.
        if (SetByCode(ComboBoxVideoInput) || !Settings().GetVideoDeviceData()->GetDevice() || FInputChangePending)
            return;
        FInputChangePending = true;
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFrameVideoSetting::SetVideoInputOnNotificaiton),
                                               TValue(), false);
    });
}

void TFrameVideoSetting::SetVideoInputOnNotificaiton(const TValue&) {
    Guarded(this, u"SetVideoInputOnNotificaiton", [&] {
        struct TClear {
            bool& Flag;
            ~TClear() { Flag = false; }
        } clear{FInputChangePending};
        // Fetched again here, since a device change may have run after this step was queued; the
        // input belongs to the record that is current now.
        TXMLVideoDevice* record = Settings().GetVideoDeviceData()->GetDevice();
        if (!record || !ComboBoxVideoInput->GetSelected()) return;
        const String input = SelectedTag(ComboBoxVideoInput);
        // Choosing the stored input again leaves the device alone.
        if (input == record->GetInput()) return;
        record->SetInput(input);
        HXDevices().SetVideoInput(input);
    });
}

void TFrameVideoSetting::SetTimerEnabled(bool lEnabled) {
    Guarded(this, u"SetTimerEnabled", [&] {
        // Remembered apart from the timer's own state, because the timer also stops by itself when
        // there is no camera.
        FPreviewShown = lEnabled;
        TimerVideo.SetEnabled(lEnabled);
        if (VideoLogic()) VideoLogic()->SetVideoPrevewEnabled(lEnabled);
    });
}

void TFrameVideoSetting::TimerVideoTimer(TObject*) {
    Guarded(this, u"TimerVideoTimer", [&] {
        const bool started = VideoLogic() && VideoLogic()->GetVideoStarted();
        // A listed camera whose video has not started shows the label, but the timer goes on, so
        // the picture appears at the first tick after the start.
        const bool noInput = !started || ComboBoxVideoDevice->GetCount() == 0 || VideoInitializing();
        ImageNoInput->SetVisible(noInput);
        PaintBoxCamera->SetVisible(!noInput);
        if (!noInput) PaintBoxCamera->Repaint();
        // Without a camera nothing can start: the device list starts the timer again when one comes.
        if (ComboBoxVideoDevice->GetCount() == 0) TimerVideo.SetEnabled(false);
    });
}

void TFrameVideoSetting::PaintBoxCameraPaint(TObject*, TCanvas* Canvas, const TRectF& ARect) {
    Guarded(this, u"PaintBoxCameraPaint", [&] {
        if (VideoInitializing() || !VideoLogic()) return;
        // The frame is copied and not drawn directly: a paint that gets no new frame draws the
        // last copy again, and GetPreviewBitmap has a picture to return.
        VideoLogic()->GetVideoPreviewBitmap([&](TvxBitmap& lFrame) {
            // The copy is made anew only when the frame size changes, for example from 640 x 480
            // to 1280 x 720; otherwise the same memory is used again.
            if (!FBitmap || FBitmap->Width() != lFrame.Width() || FBitmap->Height() != lFrame.Height())
                FBitmap = std::make_unique<TvxBitmap>(lFrame.Width(), lFrame.Height());
            TBitmapData d;
            if (!lFrame.Map(TMapAccess::Read, d)) return;
            FBitmap->CopyAndMakeOpaque(d.Data, false, d.Pitch);
            lFrame.Unmap(d);
        });
        if (!FBitmap) return;
        TBitmapData d;
        if (!FBitmap->Map(TMapAccess::Read, d)) return;
        // The whole frame is stretched over the paint box without keeping its proportions. At the
        // default width the panel is 258 - 24 = 234 by 176, close to 4:3.
        Canvas->DrawRawBitmap(d.Data, d.Width, d.Height, d.Pitch, TRectF(0, 0, float(d.Width), float(d.Height)), ARect,
                              1, false);
        FBitmap->Unmap(d);
        // Reached only after a draw, so the paints that returned early are not counted.
        ++FPreviewPaints;
    });
}
