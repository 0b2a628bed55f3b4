/*
 * Builds a small frame that shows one user's video state and lets it be played, paused, stopped or
 * switched to another device or input. Initialize names the user, and UpdateVideoSettings then
 * reads the state from the video logic and the device lists from the device layer. User actions go
 * the other way, from the buttons and combo boxes to those two. FSendVideoChanges separates a
 * user's choice from a selection made while the lists are filled. A change of device takes an
 * extra step through the notification center, whereas a change of input is sent directly.
 */
#include "client/views/HX.Frame.PopupVideoSettings.h"

#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ComboBoxDevice.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/rtl/Values.h"

namespace {

constexpr float cItemHeight = 34;

// Each button takes 72 plus a right margin of 6, so three need 234 of the 280 that the frame's
// width of 300 leaves inside its paddings of 10.
TvxButton* StateButton(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText) {
    auto* button = Make<TvxButton>(lOwner, lParent, lName, TAlignLayout::Left);
    button->SetWidth(72);
    button->GetMargins().SetRight(6);
    button->SetText(lText);
    return button;
}

} // namespace

TFramePopupVideoSettings::TFramePopupVideoSettings(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"Create", [&] {
        SetWidth(300);
        // The rows stacked from the top add up to 194 and the vertical paddings to 14, so 208 of
        // the 250 is used while every row is visible.
        SetHeight(250);
        auto* rectangle = Make<TvxRectangle>(this, this, u"Rectangle", TAlignLayout::Client);
        rectangle->GetPadding().SetRect({10, 6, 10, 8});
        rectangle->SetFillColor(TAlphaColors::White);
        rectangle->SetStrokeColor(0xFFC8C8C8);
        new TShadowEffect(rectangle);
        auto* header = Make<TvxLayout>(this, rectangle, u"LayoutHeader", TAlignLayout::Top, 28);
        auto* title = Make<TvxLabel>(this, header, u"LabelHeader", TAlignLayout::Client);
        title->SetStyleLookup(u"LargeLabelStyle");
        title->SetText(u"Video");
        ButtonRefresh = Make<TvxButton>(this, header, u"ButtonRefresh", TAlignLayout::Right);
        ButtonRefresh->SetWidth(28);
        ButtonRefresh->SetText(u"\u21BB");
        ButtonRefresh->GetHint().SetText(u"Refresh");
        ButtonRefresh->OnClick = MakeMethod(this, &TFramePopupVideoSettings::ButtonRefreshClick);
        auto* buttons = Make<TvxLayout>(this, rectangle, u"LayoutButtons", TAlignLayout::Top, 30);
        ButtonPlay = StateButton(this, buttons, u"ButtonPlay", u"Play");
        ButtonPause = StateButton(this, buttons, u"ButtonPause", u"Pause");
        ButtonStop = StateButton(this, buttons, u"ButtonStop", u"Stop");
        // The three handlers read FUserDN when clicked, so they act on the user of the latest
        // Initialize.
        ButtonPlay->OnClick = [this](TObject*) {
            Guarded(this, u"ButtonPlayClick", [&] { VideoLogic()->PlayUserVideo(FUserDN); });
        };
        ButtonPause->OnClick = [this](TObject*) {
            Guarded(this, u"ButtonPauseClick", [&] { VideoLogic()->PauseUserVideo(FUserDN); });
        };
        ButtonStop->OnClick = [this](TObject*) {
            Guarded(this, u"ButtonStopClick", [&] { VideoLogic()->StopUserVideo(FUserDN); });
        };
        LabelDevice = Make<TvxLabel>(this, rectangle, u"LabelDevice", TAlignLayout::Top, 22);
        LabelDevice->SetText(u"Selected Device");
        ComboBoxVideoDevice = Make<TvxComboBox>(this, rectangle, u"ComboBoxVideoDevice", TAlignLayout::Top, 36);
        ComboBoxVideoDevice->OnChange = MakeMethod(this, &TFramePopupVideoSettings::ComboBoxVideoDeviceChange);
        // Being a child of the combo box, the label lies over its area and takes the place of a
        // selected item when there is no device.
        LabelNotConnected = Make<TvxLabel>(this, ComboBoxVideoDevice, u"LabelNotConnected", TAlignLayout::Client);
        LabelNotConnected->GetMargins().SetLeft(8);
        LabelNotConnected->SetText(u"Not Connected");
        LabelProperties = Make<TvxLabel>(this, rectangle, u"LabelProperties", TAlignLayout::Top, 20);
        LabelProperties->SetText(u"Properties");
        LabelInput = Make<TvxLabel>(this, rectangle, u"LabelInput", TAlignLayout::Top, 22);
        LabelInput->SetText(u"Selected Input");
        ComboBoxVideoInput = Make<TvxComboBox>(this, rectangle, u"ComboBoxVideoInput", TAlignLayout::Top, 36);
        ComboBoxVideoInput->OnChange = MakeMethod(this, &TFramePopupVideoSettings::ComboBoxVideoInputChange);
        UILanguage().RegisterComponent(this, true);
    });
}

TFramePopupVideoSettings::~TFramePopupVideoSettings() {
    Guarded(this, u"Destroy", [&] {
        // A device change may still be waiting here; removing it keeps the notification center
        // from calling a destroyed frame.
        TvxNotificationCenter::RemoveNotifications(
            false, MakeMethod(this, &TFramePopupVideoSettings::SetVideoDeviceOnNotificaiton));
        UILanguage().UnregisterComponent(this);
    });
}

void TFramePopupVideoSettings::Initialize(const String& lUserDN) {
    Guarded(this, u"Initialize", [&] {
        // Sending stops before the user changes, so that a selection belonging to the previous
        // user is not sent for the new one. UpdateVideoSettings turns it on again at its end.
        FSendVideoChanges = false;
        FUserDN = lUserDN;
        UpdateVideoSettings();
    });
}

// Rebuilds the list from scratch; a null or empty list leaves the combo box empty with index -1.
// The names are copied into the items, so lNames has to live only for the call.
void TFramePopupVideoSettings::Fill(TvxComboBox& lCombo, const TStringList* lNames, const String& lSelected,
                                    TVideoDeviceType lType) {
    lCombo.Clear();
    int selected = -1;
    for (int i = 0; lNames && i < lNames->GetCount(); ++i) {
        const String name = lNames->Get(i);
        TListBoxItem* item = lCombo.AddItem(name);
        // The change handlers send this string back as the chosen device or input.
        item->SetTagString(name);
        item->SetHeight(cItemHeight);
        // The item owns its drawing, so the drawing goes when the item is freed.
        auto* drawing = new TFrameComboBoxDevice(item);
        drawing->SetAlign(TAlignLayout::Client);
        drawing->SetParent(item);
        drawing->DrawVideoDevice(name, lType);
        item->SetTagObject(drawing);
        // The comparison ignores case and the first match wins: with "Cam A", "Cam B" and a
        // selected "cam b", the index is 1. Without a match it stays -1 and nothing is selected.
        if (selected < 0 && SameText(name, lSelected)) selected = i;
    }
    lCombo.SetItemIndex(selected);
}

void TFramePopupVideoSettings::UpdateVideoSettings() {
    Guarded(this, u"UpdateVideoSettings", [&] {
        // Filling the combo boxes below can raise their OnChange; with the flag off, the handlers
        // drop those calls instead of sending the current values back as new choices.
        FSendVideoChanges = false;
        TVideoLogic& video = *VideoLogic();
        const bool playing = video.IsVideoStatePlay(FUserDN);
        const bool control = video.IsVideoControlEnabled(FUserDN);
        ButtonPlay->SetVisible(video.IsVideoStatePause(FUserDN) || video.IsVideoStateStop(FUserDN));
        ButtonPause->SetVisible(playing);
        ButtonStop->SetVisible(playing);
        for (TvxButton* b : {ButtonPlay, ButtonPause, ButtonStop})
            b->SetEnabled(control);
        // When the video is neither playing, paused nor stopped, the row would be empty. Play is
        // then shown disabled, even if control of the video is allowed.
        if (!ButtonPlay->GetVisible() && !playing) {
            ButtonPlay->SetVisible(true);
            ButtonPlay->SetEnabled(false);
        }
        TDevices& devices = HXDevices();
        // The list returned here is a temporary that lives until Fill returns, which is long
        // enough because Fill keeps no pointer to it.
        Fill(*ComboBoxVideoDevice, devices.GetUserVideoDevices(FUserDN).get(), devices.GetUserVideoDevice(FUserDN),
             vdtDefault);
        ComboBoxVideoDevice->SetEnabled(ComboBoxVideoDevice->GetCount() > 0);
        LabelNotConnected->SetVisible(!ComboBoxVideoDevice->GetEnabled());
        Fill(*ComboBoxVideoInput, devices.GetUserVideoInputs(FUserDN).get(), devices.GetUserVideoInput(FUserDN),
             vdtInput);
        ComboBoxVideoInput->SetEnabled(ComboBoxVideoInput->GetCount() > 0);
        // The capture device's own property dialog does not exist on this system.
        LabelProperties->SetVisible(false);
        FSendVideoChanges = true;
    });
}

void TFramePopupVideoSettings::ButtonRefreshClick(TObject*) {
    Guarded(this, u"ButtonRefreshClick", [&] { HXDevices().SetUserVideoRefresh(FUserDN); });
}

void TFramePopupVideoSettings::ComboBoxVideoInputChange(TObject*) {
    Guarded(this, u"ComboBoxVideoInputChange", [&] {
        if (!FSendVideoChanges) return;
        if (const TListBoxItem* item = ComboBoxVideoInput->GetSelected())
            HXDevices().SetUserVideoInput(FUserDN, item->GetTagString());
    });
}

void TFramePopupVideoSettings::ComboBoxVideoDeviceChange(TObject*) {
    Guarded(this, u"ComboBoxVideoDeviceChange", [&] {
        // While one change is waiting, further ones queue nothing. They are not lost, because the
        // handler reads the selection only when it runs: picking B and then C before that sends C
        // once.
        if (!FSendVideoChanges || !ComboBoxVideoDevice->GetSelected() || FIsSetVideoDeviceDoing) return;
        FIsSetVideoDeviceDoing = true;
        TvxNotificationCenter::AddNotification(
            MakeMethod(this, &TFramePopupVideoSettings::SetVideoDeviceOnNotificaiton), TValue());
    });
}

void TFramePopupVideoSettings::SetVideoDeviceOnNotificaiton(const TValue&) {
    Guarded(this, u"SetVideoDeviceOnNotificaiton", [&] {
        // With nothing selected by now, nothing is sent, but the flag below is still released so
        // that later changes get through.
        if (const TListBoxItem* item = ComboBoxVideoDevice->GetSelected())
            HXDevices().SetUserVideoDevice(FUserDN, item->GetTagString());
        // Released only after the device is set, so a change event raised during that call does
        // not queue another round.
        FIsSetVideoDeviceDoing = false;
    });
}
