// The main window's own media controls: the camera, microphone, speaker and phone buttons of the tool bar
// with their level bars and pop-ups, the meeting-wide video and audio menus, the maximum resolution and
// frame-rate menus; the other tool-bar pop-ups (share, role, layout, meeting information, raise hand) and
// the status bar's security and computer callouts.
#include <algorithm>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Media.h"
#include "client/model/HX.MainWindow.Notices.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Frame.SystemRating.h"
#include "client/views/HX.Placeholders.h"
#include "common/Shared.CommonSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxInstrumentation.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Build.h"

namespace {

// Builds the user's own device buttons and the media menus, wires their clicks to the logic
// singletons and later updates them from the meeting's state. BuildMediaControls has to run before
// ConnectMediaHandlers, which finds many menu items by the names given there. State takes one
// path: an update method passes facts or its arguments to a rule function, and ApplyMediaStates
// puts the resulting TControlStates on the controls, pictures included. The level bars run apart
// from this, on a timer that rests in silence and is woken by the voice thread. Balloons and their
// frames are kept in fields of the form, so a later click shows the same ones again.
constexpr int32_t cLevelBarSteps = 6;
constexpr float cDeviceButtonWidth = 36;
constexpr float cMoreButtonWidth = 18;
constexpr float cLevelBarHeight = 4;
constexpr int cCopiedNoticeMs = 5000;

// Asks the attendee logic afresh at each call and keeps nothing. It makes no check of its own, so
// a caller that may run while the window closes has to pass LogicReady first.
String MyDN() {
    return AttendeeLogic()->GetMyDN();
}

// The logic's answers are read only in an open meeting whose logic is still there: once the window closes the
// singletons are gone, and asking one would make it again on an engine that is going away.
bool LogicReady(bool lClosing) {
    // The order counts: && stops at the first false, so HXLogic() is reached only after
    // HasHXLogic() has said that it exists. The audio and video logic are not asked about here; a
    // true answer covers the main, attendee and conference logic only.
    return !lClosing && HasHXLogic() && HXLogic().GetConferenceHasOpened() && HasAttendeeLogic() &&
           HasConferenceLogic();
}

// The owner and the parent differ on purpose: the form owns the button, while the parent only
// places it. Left alignment suits the groups, where the picture button and its narrow "more"
// button stand side by side; a button put straight into the flow layout has its alignment set back
// to None by the caller.
TvxButton* DeviceButton(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lHint,
                        float lWidth, const char16_t* lText = u"") {
    auto* button = Make<TvxButton>(lOwner, lParent, lName, TAlignLayout::Left, lWidth, 40);
    button->SetText(lText);
    button->GetHint().SetText(lHint);
    button->GetHint().SetEnable(true);
    button->GetMargins().SetRect({0, 4, 0, 4});
    return button;
}

// LEDCount and the maximum are both cLevelBarSteps, so one unit of value is one LED: a value of 3
// lights three of the six. MeterValue is given the same constant when the bar is fed, so the three
// have to change together.
TvxLEDBar* LevelBar(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    // A row of LEDs under the device's buttons.
    auto* bar = Make<TvxLEDBar>(lOwner, lParent, lName, TAlignLayout::Bottom, 40, cLevelBarHeight);
    bar->GetMargins().SetRect({3, 0, 3, 1});
    bar->LEDCount = cLevelBarSteps;
    bar->SetMax(cLevelBarSteps);
    bar->Color = 0xFF00A8C1;
    return bar;
}

// The picture of the image list a device button shows, in an image of its own that takes no mouse.
void SetButtonImage(TvxButton& lButton, const String& lName) {
    // The button's image child is looked up at each call and made only when there is none, so
    // changing the picture reuses one image instead of stacking a new one on the old.
    TvxImage* image = nullptr;
    for (TFmxObject* child : lButton.GetChildren())
        if (auto* i = dynamic_cast<TvxImage*>(child)) image = i;
    if (!image) {
        image = new TvxImage(&lButton);
        image->SetParent(&lButton);
        image->SetAlign(TAlignLayout::Client);
        image->GetMargins().SetRect({6, 4, 6, 4});
        // Without this the image, which covers nearly the whole button, would take the clicks
        // meant for the button beneath it.
        image->SetHitTest(false);
    }
    // The image is renamed to the picture it now shows. Its owner is the button and not the form,
    // so two buttons can show the same picture without two components of one owner sharing a name.
    image->SetName(lName);
    GetFrameImageList()->AssignTo(lName, *image);
}

// Appends the item at the end of its parent menu, so the order of the calls is the order in the
// menu. A text of "-" makes a separator. The name matters for items that ConnectMediaHandlers
// later looks up.
TvxMenuItem* AddItem(TComponent* lOwner, TFmxObject* lParent, const String& lName, const String& lText) {
    auto* item = new TvxMenuItem(lOwner);
    item->SetName(lName);
    item->SetParent(lParent);
    item->SetText(lText);
    return item;
}

} // namespace

// ---------------------------------------------------------------- building

void TFormMain::BuildMediaControls() {
    // The flow layout fills LayoutMyDevice, whose width FitMyDevicesGroup sets from the visible
    // children. The children take alignment None so that the flow layout places them one after
    // another.
    FlowLayoutMyDevices =
        Make<TvxFlowLayout>(this, LayoutMyDevice, u"FlowLayoutMyDevices", TAlignLayout::Client, 160, 48);
    ButtonMyAudioSettings = DeviceButton(this, FlowLayoutMyDevices, u"ButtonMyAudioSettings",
                                         u"Choose between VoIP or Dial In (if applicable).", 90, u"My Audio");
    ButtonMyAudioSettings->SetAlign(TAlignLayout::None);
    ButtonMyAudioSettings->SetVisible(false);
    // A group starts hidden and with width 0. Its width is worked out further down, once its
    // buttons exist, and it comes into view when the applied control states say so.
    const auto group = [&](const char16_t* lName) {
        auto* layout = Make<TvxLayout>(this, FlowLayoutMyDevices, lName, TAlignLayout::None, 0, 48);
        layout->SetVisible(false);
        return layout;
    };
    LayoutMyVideoButton = group(u"LayoutMyVideoButton");
    ButtonMyVideo =
        DeviceButton(this, LayoutMyVideoButton, u"ButtonMyVideo", u"Play/Stop my video.", cDeviceButtonWidth);
    ButtonMyVideoMore = DeviceButton(this, LayoutMyVideoButton, u"ButtonMyVideoMore", u"Change my video settings.",
                                     cMoreButtonWidth, u"\u25BE");
    LayoutMyMicButton = group(u"LayoutMyMicButton");
    LEDBarMic = LevelBar(this, LayoutMyMicButton, u"LEDBarMic");
    ButtonMyMic =
        DeviceButton(this, LayoutMyMicButton, u"ButtonMyMic", u"Mute/Unmute my microphone.", cDeviceButtonWidth);
    ButtonMyMicMore = DeviceButton(this, LayoutMyMicButton, u"ButtonMyMicMore", u"Change my microphone settings.",
                                   cMoreButtonWidth, u"\u25BE");
    LayoutMySpeakerButton = group(u"LayoutMySpeakerButton");
    LEDBarSpeaker = LevelBar(this, LayoutMySpeakerButton, u"LEDBarSpeaker");
    ButtonMySpeaker =
        DeviceButton(this, LayoutMySpeakerButton, u"ButtonMySpeaker", u"Mute/Unmute my speaker.", cDeviceButtonWidth);
    ButtonMySpeakerMore = DeviceButton(this, LayoutMySpeakerButton, u"ButtonMySpeakerMore",
                                       u"Change my speaker settings.", cMoreButtonWidth, u"\u25BE");
    LayoutMyPhoneButton = group(u"LayoutMyPhoneButton");
    ButtonMyPhone =
        DeviceButton(this, LayoutMyPhoneButton, u"ButtonMyPhone", u"Mute/Unmute my microphone.", cDeviceButtonWidth);
    ButtonMyPhoneMore = DeviceButton(this, LayoutMyPhoneButton, u"ButtonMyPhoneMore", u"", cMoreButtonWidth, u"\u25BE");
    ButtonPhone = DeviceButton(this, FlowLayoutMyDevices, u"ButtonPhone",
                               u"Check the Telephone number and Conference code.", 70, u"Phone");
    ButtonPhone->SetAlign(TAlignLayout::None);
    ButtonPhone->SetVisible(false);
    // Sizes each group to its buttons plus 4. With a 36 wide picture button, an 18 wide "more"
    // button and side margins of 0, that gives 36 + 18 + 4 = 58. The level bars are no TvxButton
    // and so add nothing; they stretch along the bottom of the group. This has to come after the
    // last button of a group is made.
    for (TvxLayout* layout : {LayoutMyVideoButton, LayoutMyMicButton, LayoutMySpeakerButton, LayoutMyPhoneButton}) {
        float width = 0;
        for (TFmxObject* child : layout->GetChildren())
            if (auto* c = dynamic_cast<TvxButton*>(child))
                width += c->GetWidth() + c->GetMargins().GetLeft() + c->GetMargins().GetRight();
        layout->SetWidth(width + 4);
    }
    // These are only the pictures shown until the first ApplyMediaStates replaces them with those
    // of the real state.
    SetButtonImage(*ButtonMyVideo, u"ImageVideoOffEnable");
    SetButtonImage(*ButtonMyMic, u"ImageMicOffEnable");
    SetButtonImage(*ButtonMySpeaker, u"ImageSpeakerOnEnable");
    SetButtonImage(*ButtonMyPhone, u"ImagePhoneOffEnable");
    // The status bar shows its fields at first: its expander offers to fold them.
    SetButtonImage(*ButtonExpanderStatusBar, u"ImageCollapse");
    ButtonAllDevices->GetHint().SetText(u"Change Audio/Video settings for all attendees.");
    ButtonAllDevices->GetHint().SetEnable(true);

    // ---- the menus: the meeting's control types, the own audio setting, resolution and frame rate
    AddItem(this, MenuItemVideoControl, u"MenuItemVideoControlSeparator", u"-");
    // The position in this list is the type: the click handler turns the same index into
    // TVideoType(i). Texts, cVideoTypeItems and the enumeration therefore have to keep one order,
    // and the list needs a text for each entry of cVideoTypeItems. The audio texts below are bound
    // to TAudioType in the same way.
    const char16_t* const videoTypes[] = {u"Start On For Hosts", u"Start On For Hosts And Presenters",
                                          u"Start On For Everyone", u"Off For Everyone"};
    const char16_t* const audioTypes[] = {u"Start On For Hosts ", u"Start On For Hosts And Presenters ",
                                          u"Start On For Everyone ", u"Off For Everyone "};
    for (size_t i = 0; i < cVideoTypeItems.size(); ++i) {
        TvxMenuItem* item = AddItem(this, MenuItemVideoControl, cVideoTypeItems[i], videoTypes[i]);
        // A radio item excludes the others of its group index. The four menus use 11, 12, 13 and
        // 14, so a choice in one leaves the checks of the others alone.
        item->SetRadioItem(true);
        item->SetGroupIndex(11);
    }
    MenuItemVideoSelfControl =
        AddItem(this, MenuItemVideoControl, u"MenuItemVideoSelfControl", u"Attendees Can Control Their Own Video");
    AddItem(this, MenuItemAudioControl, u"MenuItemAudioControlSeparator", u"-");
    for (size_t i = 0; i < cAudioTypeItems.size(); ++i) {
        TvxMenuItem* item = AddItem(this, MenuItemAudioControl, cAudioTypeItems[i], audioTypes[i]);
        item->SetRadioItem(true);
        item->SetGroupIndex(12);
    }
    MenuItemAudioSelfControl =
        AddItem(this, MenuItemAudioControl, u"MenuItemAudioSelfControl", u"Attendees Can Control Their Own Audio");
    MenuItemMyAudioSetting = AddItem(this, MenuItemAudio, u"MenuItemMyAudioSetting", u"My Audio Setting(TBD)");
    MenuItemMyAudioSetting->SetVisible(false);
    // Beside the frame-rate menu, largest first.
    MenuItemMaxVideoResolution = new TvxMenuItem(this);
    MenuItemMaxVideoResolution->SetName(u"MenuItemMaxVideoResolution");
    MenuItemMaxVideoResolution->SetText(u"Maximum Resolution");
    // Inserting at the frame-rate menu's own index puts the new menu directly before it and moves
    // that one down by one. AddItem could not do this, since it only appends.
    MenuItemVideo->InsertObject(MenuItemMaxVideoFrameRate->GetIndex(), MenuItemMaxVideoResolution);
    // AddItem appends, so the list is walked from its end to bring its last resolution to the top
    // of the menu. The item name comes from ResolutionItemName, which ConnectMediaHandlers calls
    // again to find the item.
    for (auto r = cVideoResolutions.rbegin(); r != cVideoResolutions.rend(); ++r) {
        TvxMenuItem* item = AddItem(this, MenuItemMaxVideoResolution, ResolutionItemName(*r), ResolutionItemText(*r));
        item->SetRadioItem(true);
        item->SetGroupIndex(13);
    }
    for (const int32_t rate : cFrameRates) {
        TvxMenuItem* item = AddItem(this, MenuItemMaxVideoFrameRate, FrameRateItemName(rate), IntToStr(rate));
        // The click handler captures the rate itself and does not read it back from this tag.
        item->SetTag(rate);
        item->SetRadioItem(true);
        item->SetGroupIndex(14);
    }
}

void TFormMain::ConnectMediaHandlers() {
    Guarded(this, u"ConnectMediaHandlers", [&] {
        // The handler outlives this method, so it takes copies of the name pointer and the call.
        // Only the pointer to the name is copied, which is why the names passed in have to be
        // string literals. The control is used without a null check, so it must exist by now.
        const auto on = [this](TControl* lControl, const char16_t* lName, std::function<void()> lCall) {
            lControl->OnClick = [this, lName, lCall](TObject*) { Guarded(this, lName, lCall); };
        };
        on(ButtonMyVideo, u"ButtonMyVideoClick", [] { VideoLogic()->ChangeMyVideo(); });
        on(ButtonMyMic, u"ButtonMyMicClick", [] { AudioLogic()->ChangeMyAudio(); });
        // The phone button runs the same action as the microphone button, and under the same name.
        on(ButtonMyPhone, u"ButtonMyMicClick", [] { AudioLogic()->ChangeMyAudio(); });
        on(ButtonMySpeaker, u"ButtonMySpeakerClick", [this] {
            // The change comes first and the state is read back afterwards, so the controls show
            // what the logic really holds. SpeakerMuteControls wants "speaker on", hence the
            // negation: muted gives false, unmuted gives true.
            AudioLogic()->ChangeMyAudioSpeaker();
            ApplyMediaStates(SpeakerMuteControls(!AudioLogic()->IsMyAudioSpeakerMuted()));
        });
        on(ButtonMyAudioSettings, u"ButtonMyAudioSettingsClick", [] { AudioLogic()->ShowMyAudioSettings(); });
        on(MenuItemMyAudioSetting, u"MenuItemMyAudioSettingClick", [] { AudioLogic()->ShowMyAudioSettings(); });
        on(ButtonPhone, u"ButtonPhoneClick", [] { HXLogic().Commands().ShowAudioSetting(); });
        on(MenuItemAudioDeviceSetting, u"MenuItemAudioDeviceSettingClick",
           [] { HXLogic().Commands().ShowAudioSetting(); });
        on(MenuItemVideoDeviceSettings, u"MenuItemVideoDeviceSettingsClick",
           [] { HXLogic().Commands().ShowVideoSetting(false); });
        on(MenuItemVideoPlay, u"MenuItemVideoPlayClick", [] { VideoLogic()->PlayMyVideo(); });
        on(MenuItemVideoPause, u"MenuItemVideoPauseClick", [] { VideoLogic()->PauseMyVideo(); });
        on(MenuItemVideoStop, u"MenuItemVideoStopClick", [] { VideoLogic()->StopMyVideo(); });
        on(MenuItemVideoPlayAll, u"MenuItemVideoPlayAllClick", [] { VideoLogic()->PlayAllVideo(); });
        on(MenuItemVideoPauseAll, u"MenuItemVideoPauseAllClick", [] { VideoLogic()->PauseAllVideo(); });
        on(MenuItemVideoStopAll, u"MenuItemVideoStopAllClick", [] { VideoLogic()->StopAllVideo(); });
        on(MenuItemAudioMicMute, u"MenuItemAudioMicMuteClick", [] { AudioLogic()->MuteMyAudio(); });
        on(MenuItemAudioMicUnmute, u"MenuItemAudioMicUnmuteClick", [] { AudioLogic()->UnmuteMyAudio(); });
        on(MenuItemAudioSpeakerMute, u"MenuItemAudioSpeakerMuteClick", [] { AudioLogic()->MuteMyAudioSpeaker(); });
        on(MenuItemAudioSpeakerUnmute, u"MenuItemAudioSpeakerUnmuteClick",
           [] { AudioLogic()->UnmuteMyAudioSpeaker(); });
        on(MenuItemAudioMicAllMute, u"MenuItemAudioMicAllMuteClick", [] { AudioLogic()->MuteAllAudio(); });
        on(MenuItemAudioMicAllUnmute, u"MenuItemAudioMicAllUnmuteClick", [] { AudioLogic()->UnmuteAllAudio(); });
        // The own DN is asked for at the click and not when the handler is connected, so it is the
        // one valid at that moment.
        on(MenuItemAudioHangup, u"MenuItemAudioHangupClick", [] { ConferenceLogic()->CallHangup(MyDN()); });
        // The index is captured by value, so each item keeps its own number after the loop has
        // ended: the item at index 2 sends TVideoType(2). The items were named from the same list
        // in BuildMediaControls.
        for (size_t i = 0; i < cVideoTypeItems.size(); ++i)
            on(FindNamedControl(cVideoTypeItems[i]), u"MenuItemVideoTypeClick",
               [i] { VideoLogic()->SetConferenceVideoType(TVideoType(i)); });
        for (size_t i = 0; i < cAudioTypeItems.size(); ++i)
            on(FindNamedControl(cAudioTypeItems[i]), u"MenuItemAudioTypeClick",
               [i] { AudioLogic()->SetConferenceAudioType(TAudioType(i)); });
        // With auto-check the click flips the check mark by itself, and the two handlers below
        // pass on the state they then read from the item. Without it they would send the same
        // value at every click.
        MenuItemVideoSelfControl->SetAutoCheck(true);
        MenuItemAudioSelfControl->SetAutoCheck(true);
        on(MenuItemVideoSelfControl, u"MenuItemVideoSelfControlClick",
           [this] { VideoLogic()->SetConferenceSelfControl(MenuItemVideoSelfControl->GetIsChecked()); });
        on(MenuItemAudioSelfControl, u"MenuItemAudioSelfControlClick",
           [this] { AudioLogic()->SetConferenceSelfControl(MenuItemAudioSelfControl->GetIsChecked()); });
        // Each handler keeps its own copy of the resolution, so width and height are those of the
        // clicked item.
        for (const TVideoResolution& r : cVideoResolutions)
            on(FindNamedControl(ResolutionItemName(r)), u"SetVideoResolution",
               [r] { ConferenceLogic()->SetMaxVideoResolution(r.Width, r.Height); });
        for (const int32_t rate : cFrameRates)
            on(FindNamedControl(FrameRateItemName(rate)), u"MenuItemFrameRateClick",
               [rate] { ConferenceLogic()->SetMaxVideoFrames(rate); });

        // The member handlers from here on are connected directly and not through the helper
        // above, because each of them calls Guarded in its own body.
        ButtonMyVideoMore->OnClick = MakeMethod(this, &TFormMain::ButtonMyVideoMoreClick);
        ButtonMyMicMore->OnClick = MakeMethod(this, &TFormMain::ButtonMyMicMoreClick);
        ButtonMySpeakerMore->OnClick = MakeMethod(this, &TFormMain::ButtonMySpeakerMoreClick);
        ButtonMyPhoneMore->OnClick = MakeMethod(this, &TFormMain::ButtonMyPhoneMoreClick);
        ButtonAllDevices->OnClick = MakeMethod(this, &TFormMain::ButtonAllDevicesClick);
        ButtonShare->OnClick = MakeMethod(this, &TFormMain::ButtonShareClick);
        ButtonLayout->OnClick = MakeMethod(this, &TFormMain::ButtonLayoutClick);
        ButtonMake->OnClick = MakeMethod(this, &TFormMain::ButtonMakeClick);
        ButtonMeetingInfo->OnClick = MakeMethod(this, &TFormMain::ButtonMeetingInfoClick);
        ButtonInvite->OnClick = MakeMethod(this, &TFormMain::ButtonInviteClick);
        // The menu item shares the button's handler, so its pop-up also points at
        // ButtonMeetingInfo.
        MenuItemMeetingInformation->OnClick = MakeMethod(this, &TFormMain::ButtonMeetingInfoClick);
        ButtonRaiseHand->OnClick = MakeMethod(this, &TFormMain::ButtonRaiseHandClick);
        // The fields take the mouse themselves, so that entering and leaving one is one field's event.
        LayoutSecure->SetHitTest(true);
        LayoutSystem->SetHitTest(true);
        for (TControl* c : {static_cast<TControl*>(ImageSecure), static_cast<TControl*>(LabelSecure),
                            static_cast<TControl*>(ImageSystemRating), static_cast<TControl*>(LabelSystemBars)})
            c->SetHitTest(false);
        LayoutSecure->OnMouseEnter = MakeMethod(this, &TFormMain::LayoutSecureMouseEnter);
        LayoutSystem->OnMouseEnter = MakeMethod(this, &TFormMain::LayoutSystemMouseEnter);
        LayoutSecure->OnMouseLeave = MakeMethod(this, &TFormMain::StatusBarFieldMouseLeave);
        LayoutSystem->OnMouseLeave = MakeMethod(this, &TFormMain::StatusBarFieldMouseLeave);
        ButtonExpanderStatusBar->OnClick = MakeMethod(this, &TFormMain::ButtonExpanderStatusBarClick);
        // The timer serves the level bars. Its handler also puts it to rest, and WatchLevelBars
        // arranges for it to be woken.
        TimerUpdate->OnTimer = MakeMethod(this, &TFormMain::UpdateRecordingSignalStrength);
    });
}

// ---------------------------------------------------------------- applying the rules

void TFormMain::ApplyMediaStates(const TControlStates& lStates) {
    ApplyControlStates(lStates);
    // Pictures need this second pass because they belong to the image inside the button, which
    // SetButtonImage finds or makes. A name that is not found, or that belongs to something other
    // than a TvxButton, gives a null cast and is passed over.
    for (const TControlChange& change : lStates.Changes())
        if (change.Property == TControlProperty::Image)
            if (auto* button = dynamic_cast<TvxButton*>(FindNamedControl(change.Control)))
                SetButtonImage(*button, change.Value);
}

// Gives the group exactly the room of its visible children, so it has to run after a device group
// is shown or hidden. With the video and microphone groups of 58 each and the phone button of 70
// visible, the width becomes 58 + 58 + 70 = 186; with nothing visible it is 0. Hidden children
// keep their width but are not counted.
void TFormMain::FitMyDevicesGroup() {
    float width = 0;
    for (TFmxObject* child : FlowLayoutMyDevices->GetChildren())
        if (auto* c = dynamic_cast<TControl*>(child); c && c->GetVisible())
            width += c->GetWidth() + c->GetMargins().GetLeft() + c->GetMargins().GetRight();
    LayoutMyDevice->SetWidth(width);
}

// The facts are read once and all the rules work on that one reading. When the logic is not ready
// the controls simply stay as they are. The width is fitted last, because applying the states can
// change which groups are visible.
void TFormMain::UpdateAudioVideoControls() {
    Guarded(this, u"UpdateAudioVideoControls", [&] {
        if (!LogicReady(FClosing)) return;
        const TAudioVideoFacts facts = ReadAudioVideoFacts();
        ApplyMediaStates(AudioVideoControls(facts));
        // The phone's pop-up makes sense only during a dialled connection, so it is closed when
        // that ends. The balloon is made at its first use, hence the null check.
        if (!facts.DialConnected && FFormMyQVPC && FFormMyQVPC->GetVisible()) FFormMyQVPC->Close();
        FitMyDevicesGroup();
    });
}

void TFormMain::ReloadAudioSettings(const String&) {
    Guarded(this, u"ReloadAudioSettings", [&] {
        if (!LogicReady(FClosing)) return;
        UpdateAudioVideoControls();
        if (FFrameAttendees) FFrameAttendees->UpdateControls();
    });
}

// Applies the narrower VoIP and dial-in rules first and then the full set through
// UpdateAudioVideoControls, which therefore has the last word on controls that both touch.
void TFormMain::UpdateIntegratedAudio() {
    Guarded(this, u"UpdateIntegratedAudio", [&] {
        if (!LogicReady(FClosing)) return;
        ApplyMediaStates(
            IntegratedAudioControls(AudioLogic()->IsVoIPUser(MyDN()), AudioLogic()->IsDialStateConnected()));
        // The pop-up is anchored to the button in this group, so it must not stay open once the
        // group is hidden. The test has to follow ApplyMediaStates, which decides that visibility.
        if (FFormMyQVPC && FFormMyQVPC->GetVisible() && !LayoutMyPhoneButton->GetVisible()) FFormMyQVPC->Close();
        FitMyDevicesGroup();
        UpdateAudioVideoControls();
    });
}

void TFormMain::HideAudioControls() {
    Guarded(this, u"HideAudioControls", [&] {
        MenuItemAudio->SetVisible(false);
        ButtonMySpeaker->SetVisible(false);
        ButtonMyMic->SetVisible(false);
    });
}

// Hides the whole video group and not just its button, so the space it took, 58, has to be given
// back by fitting the width again.
void TFormMain::HideVideoControls() {
    Guarded(this, u"HideVideoControls", [&] {
        MenuItemVideo->SetVisible(false);
        LayoutMyVideoButton->SetVisible(false);
        FitMyDevicesGroup();
    });
}

// Works from its arguments alone and asks no logic, so it needs no LogicReady test; the user level
// is not used. The video counterpart below is built alike.
void TFormMain::UpdateAudioControlMenu(TAudioType lAudioType, bool lSelfControl, TUserLevel) {
    Guarded(this, u"UpdateAudioControlMenu", [&] { ApplyMediaStates(AudioControlMenu(lAudioType, lSelfControl)); });
}

void TFormMain::UpdateVideoControlMenu(TVideoType lVideoType, bool lSelfControl, TUserLevel) {
    Guarded(this, u"UpdateVideoControlMenu", [&] { ApplyMediaStates(VideoControlMenu(lVideoType, lSelfControl)); });
}

// Keeps two places in step: the tool bar and menus through the rules, and the speaker pop-up
// directly. In the pop-up exactly one of the two buttons is visible: Mute while the speaker is on,
// Unmute while it is off. The frame may not exist, in which case only the first part is done.
void TFormMain::UpdateSpeakerMuteState(bool lSpeakerOn) {
    Guarded(this, u"UpdateSpeakerMuteState", [&] {
        ApplyMediaStates(SpeakerMuteControls(lSpeakerOn));
        if (FFrameMySpeaker) {
            FFrameMySpeaker->ButtonMute->SetVisible(lSpeakerOn);
            FFrameMySpeaker->ButtonUnmute->SetVisible(!lSpeakerOn);
        }
    });
}

void TFormMain::UpdateVideoResolutionControls(TUserLevel lOwnLevel, int32_t lMaxWidth, int32_t lMaxHeight,
                                              int32_t lDefaultMaxWidth, int32_t lDefaultMaxHeight) {
    Guarded(this, u"UpdateVideoResolutionControls", [&] {
        ApplyMediaStates(
            VideoResolutionControls(lOwnLevel, lMaxWidth, lMaxHeight, lDefaultMaxWidth, lDefaultMaxHeight));
    });
}

void TFormMain::UpdateFrameRateMenu(int32_t lFrames, bool) {
    Guarded(this, u"UpdateFrameRateMenu", [&] {
        // Unlike the resolution menu, whose defaults arrive as arguments, this one asks the
        // conference logic for the default rate and so needs the logic to be there. The second
        // parameter is ignored.
        if (LogicReady(FClosing))
            ApplyMediaStates(FrameRateMenu(lFrames, ConferenceLogic()->GetDefaultMaxVideoFrames()));
    });
}

void TFormMain::PhoneBridgeConnection(bool lConnected) {
    Guarded(this, u"PhoneBridgeConnection", [&] {
        // The flag is stored even when the logic is not ready; only the refresh of the status bar
        // depends on that.
        FConnectedPhoneBridge = lConnected;
        if (LogicReady(FClosing)) UpdateStatusBar();
    });
}

void TFormMain::VoIPAudioLockup() {
    Guarded(this, u"VoIPAudioLockup", [&] {
        TXMLCommonSettings* common = GetCommonSettings();
        // A user who once ticked the box is not asked again. Without common settings there is
        // nowhere to look this up, so the warning is shown and the choice is not kept.
        if (common && common->GetAudioLockupVerification().GetValue()) return;
        bool checked = false;
        const int32_t result = TaskMessageDlgWithVerification(
            itWarning, Tr(u"You may experience audio issues"),
            // The service's text speaks of a Windows hotfix; here the user can only check the device.
            Tr(u"Your audio device may have stopped working.\r\nCheck that it is still connected, or choose "
               u"another device in Audio > Audio Device Settings..."),
            Tr(u"Don't show this again"), checked, {}, TvxTaskButtons{tbOK}, cDialogScreenCenter, 0);
        // The tick counts only when the dialog is confirmed with OK; leaving it another way keeps
        // the stored setting as it was.
        if (result == mrOk && common) common->GetAudioLockupVerification().SetValue(checked);
    });
}

// Asks the audio logic to call back once a strength reaches the lowest value that would light an
// LED. The callback carries its own copy of the wake function and not a pointer to the form, as it
// is called from the voice thread. There is no LogicReady test here, so the caller has to make
// sure that the audio logic exists.
void TFormMain::WatchLevelBars() {
    AudioLogic()->WatchMySignalStrength(LowestShownStrength(cLevelBarSteps), [wake = FLevelBarsWake] { wake(); });
}

void TFormMain::UpdateRecordingSignalStrength(TObject*) {
    Guarded(this, u"UpdateRecordingSignalStrength", [&] {
        if (!LogicReady(FClosing)) return;
        TAudioLogic& audio = *AudioLogic();
        // While neither strength would light a bar, muted or not, the ticks would change nothing: the timer
        // rests until one rises (the voice thread wakes it). Rested before the strengths are read, so that a
        // rise meanwhile wakes it.
        TimerUpdate->Rest();
        // Both strengths are read once and used for the two decisions below, so that waking the
        // timer and drawing the bars rest on the same numbers.
        const int32_t recorded = audio.GetMyRecordSignalStrength(), played = audio.GetMyPlaybackSignalStrength();
        // The mute state is deliberately passed as false: a muted microphone that still picks up
        // sound keeps the timer running, so unmuting shows on the bar at the next tick. If both
        // values come out as 0, the timer stays at rest.
        if (MeterValue(recorded, false, cLevelBarSteps) > 0 || MeterValue(played, false, cLevelBarSteps) > 0)
            FLevelBarsWake();
        const int32_t mic = MeterValue(recorded, audio.IsMyAudioMuted(), cLevelBarSteps);
        const int32_t speaker = MeterValue(played, audio.IsMyAudioSpeakerMuted(), cLevelBarSteps);
        // The bar is touched only when its step changes: going from 2 to 2 does nothing, going
        // from 2 to 3 stores 3 and shows it. The tick that leaves the timer at rest still gets
        // here, so a bar falls to 0 before the ticks stop.
        if (mic != FLEDBarMicValue) LEDBarMic->SetValue(FLEDBarMicValue = mic);
        if (speaker != FLEDBarSpeakerValue) LEDBarSpeaker->SetValue(FLEDBarSpeakerValue = speaker);
    });
}

// ---------------------------------------------------------------- pop-ups

TFormBalloonFrame* TFormMain::GetShownBalloon(const TControl* lFrame) const {
    // A balloon counts only if it exists, is visible and currently holds the given frame;
    // otherwise the answer is null. The list is written out by hand, so a new pop-up has to be
    // added to it to be found.
    for (TFormBalloonFrame* balloon :
         {FFormMyVideo, FFormMyMic, FFormMySpeaker, FFormMyQVPC, FFormAllDevices, FFormShare, FFormLayout, FFormMake,
          FFormRaiseHand, FFormMeetingInformation, FFormInvite, FFormStatusBarInfoSecure, FFormStatusBarInfoSystem})
        if (balloon && balloon->GetVisible() && balloon->GetBalloonContent() == lFrame) return balloon;
    return nullptr;
}

// The balloon is passed as a reference to the form's field, so one made here is kept there and
// reused at the next click. For the same reason the position matters only at the first call: a
// balloon that already exists keeps the one it was made with.
void TFormMain::ShowPopup(TFormBalloonFrame*& lBalloon, TControl* lFrame, TControl* lAt, TCalloutPosition lPosition) {
    if (!lBalloon) lBalloon = new TFormBalloonFrame(this, lPosition);
    lFrame->SetVisible(true);
    lBalloon->TryResize();
    lBalloon->Show(lAt, lFrame, true);
}

void TFormMain::ButtonMyVideoMoreClick(TObject*) {
    Guarded(this, u"ButtonMyVideoMoreClick", [&] {
        // The frame lives on between clicks, so it is refreshed before each showing; otherwise it
        // would open with the state of the last time. It is not made here and has to exist
        // already.
        FFrameMyVideo->UpdateControls();
        ShowPopup(FFormMyVideo, FFrameMyVideo, ButtonMyVideoMore);
    });
}

void TFormMain::ButtonMyMicMoreClick(TObject*) {
    Guarded(this, u"ButtonMyMicMoreClick", [&] {
        // The device settings are brought up to date before the controls that show them. The
        // speaker's handler keeps the same order.
        FFrameMyMic->UpdateRecordDeviceSettings();
        FFrameMyMic->UpdateControls();
        ShowPopup(FFormMyMic, FFrameMyMic, ButtonMyMicMore);
    });
}

void TFormMain::ButtonMySpeakerMoreClick(TObject*) {
    Guarded(this, u"ButtonMySpeakerMoreClick", [&] {
        FFrameMySpeaker->UpdatePlayDeviceSettings();
        FFrameMySpeaker->UpdateControls();
        ShowPopup(FFormMySpeaker, FFrameMySpeaker, ButtonMySpeakerMore);
    });
}

void TFormMain::ButtonMyPhoneMoreClick(TObject*) {
    Guarded(this, u"ButtonMyPhoneMoreClick", [&] {
        FFrameMyQVPC->UpdateControls();
        // The balloon points at the phone button itself and not at the small "more" button that
        // was clicked, unlike the camera, microphone and speaker pop-ups.
        ShowPopup(FFormMyQVPC, FFrameMyQVPC, ButtonMyPhone);
    });
}

void TFormMain::ButtonAllDevicesClick(TObject*) {
    Guarded(this, u"ButtonAllDevicesClick", [&] {
        FFrameAllDevices->UpdateControls();
        ShowPopup(FFormAllDevices, FFrameAllDevices, ButtonAllDevices);
    });
}

void TFormMain::ButtonShareClick(TObject*) {
    Guarded(this, u"ButtonShareClick", [&] {
        // The frame is made at the first click and connected only then, so its handlers are
        // attached once.
        if (!FFrameShare) {
            FFrameShare = new TFramePopupShare(this);
            ConnectSharePopup(*FFrameShare);
        }
        FFrameShare->UpdateControls();
        if (!FFormShare) FFormShare = new TFormBalloonFrame(this);
        // Sharing does not go through ShowPopup, because its balloon is marked as needing no
        // resize and is shown without the TryResize that ShowPopup would do.
        FFormShare->SetIsNoNeedResize(true);
        FFrameShare->SetPreferredAppIcon();
        FFrameShare->SetVisible(true);
        FFormShare->Show(ButtonShare, FFrameShare, true);
    });
}

void TFormMain::ButtonLayoutClick(TObject*) {
    Guarded(this, u"ButtonLayoutClick", [&] {
        FFrameLayout->UpdateCheckedBox();
        ShowPopup(FFormLayout, FFrameLayout, ButtonLayout);
    });
}

void TFormMain::ButtonMakeClick(TObject*) {
    Guarded(this, u"ButtonMakeClick", [&] {
        if (!FFrameMake) FFrameMake = new TFramePopupMake(this);
        FFrameMake->UpdateControls();
        ShowPopup(FFormMake, FFrameMake, ButtonMake);
    });
}

void TFormMain::ButtonRaiseHandClick(TObject*) {
    Guarded(this, u"ButtonRaiseHandClick", [&] {
        if (!FFrameRaiseHand) {
            FFrameRaiseHand = new TFramePopupRaiseHand(this);
            // Set once, together with the frame. The balloon is closed before the message comes
            // up, so that the pop-up does not stay open behind the dialog.
            FFrameRaiseHand->OnclickRaiseHand = [this](TObject*) {
                if (FFormRaiseHand) FFormRaiseHand->Close();
                TaskMessageDlg(itInformation, Tr(u"Raised hand"), Tr(u"You sought help from the host"), {},
                               TvxTaskButtons{tbOK}, cDialogScreenCenter, nullptr, 0);
            };
        }
        ShowPopup(FFormRaiseHand, FFrameRaiseHand, ButtonRaiseHand);
    });
}

void TFormMain::ButtonMeetingInfoClick(TObject*) {
    Guarded(this, u"ButtonMeetingInfoClick", [&] {
        if (!FFrameMeetingInformation) {
            FFrameMeetingInformation = new TFrameMeetingInformationHX(this);
            // The meeting ID and the address are filled in only when the frame is made; later
            // clicks run just UpdateForRoomSystem on it.
            FFrameMeetingInformation->LabelMeetingID->SetText(HXLogic().GetJoinUrl().ConferenceDN);
            // The label shows every "&" of the address doubled, so that none is taken for an accelerator.
            FFrameMeetingInformation->LabelMeetingURL->SetText(MeetingUrlLabelText(
                MeetingParticipantUrl(HXLogic().GetConferenceAddress(), ConferenceLogic()->GetParticipantPassword())));
            // Each copy shows a new balloon owned by the form, which hides after cCopiedNoticeMs,
            // 5000 ms or five seconds, and does not take the focus. The lambda is copied into both
            // handlers below, so it may outlive this method; the texts are translated only when
            // the notice is shown.
            const auto notice = [this](const char16_t* lCaption, const char16_t* lMessage) {
                auto* balloon = new TFormBalloonStandard(this, TCalloutPosition::Bottom);
                balloon->SetAutoHideMilliSecond(cCopiedNoticeMs);
                balloon->SetGetFocus(false);
                balloon->Show(ButtonMeetingInfo, nullptr, Tr(lCaption), Tr(lMessage), true);
            };
            FFrameMeetingInformation->OnCopyIDClick = [notice](TObject*) {
                notice(u"Meeting ID Copied", u"Meeting ID of the meeting room has been copied to the clipboard.");
            };
            FFrameMeetingInformation->OnCopyURLClick = [notice](TObject*) {
                notice(u"Meeting URL Copied", u"Meeting URL of the meeting room has been copied to the clipboard.");
            };
            FFrameMeetingInformation->OnDetailButtonClick = [](TObject*, int32_t) {
                HXLogic().Commands().ShowInviteMeetingRoom(true);
            };
        }
        FFrameMeetingInformation->UpdateForRoomSystem();
        ShowPopup(FFormMeetingInformation, FFrameMeetingInformation, ButtonMeetingInfo, TCalloutPosition::Bottom);
    });
}

// ---------------------------------------------------------------- status-bar callouts

void TFormMain::LayoutSecureMouseEnter(TObject*) {
    Guarded(this, u"LayoutSecureMouseEnter", [&] {
        // No callout appears while the window is inactive or the secure connection is not enabled.
        if (!GetActive() || !ConferenceLogic()->IsSecureConnectEnable()) return;
        if (!FFormStatusBarInfoSecure) {
            FFormStatusBarInfoSecure = new TFormBalloonFrame(this, TCalloutPosition::Bottom);
            FFormStatusBarInfoSecure->GetCalloutRectanglePopup().SetStyleLookup(u"calloutpanelnotifystyle");
            // The time is set to 0 because the callout is to last as long as the mouse stays on
            // the field; StatusBarFieldMouseLeave closes it. It also leaves the focus where it
            // was, since merely moving the mouse must not take it from the user's work.
            FFormStatusBarInfoSecure->SetAutoHideMilliSecond(0);
            FFormStatusBarInfoSecure->SetGetFocus(false);
        }
        if (FFormStatusBarInfoSecure->GetVisible()) return;
        // The balloon owns this frame, so it has to be made first. The system rating frame further
        // down is owned by the form instead.
        if (!FFrameSecure) FFrameSecure = new TFrameSecureInformation(FFormStatusBarInfoSecure);
        FFormStatusBarInfoSecure->Show(LayoutSecure, FFrameSecure, true);
    });
}

// Follows the same steps as the security callout, but appears only when there is system
// information for the user's own DN. The frame is given that DN once, when it is made, and its
// values are refreshed before each showing.
void TFormMain::LayoutSystemMouseEnter(TObject*) {
    Guarded(this, u"LayoutSystemMouseEnter", [&] {
        if (!GetActive() || !AttendeeLogic()->GetUserSystemInformation(MyDN())) return;
        if (!FFormStatusBarInfoSystem) {
            FFormStatusBarInfoSystem = new TFormBalloonFrame(this, TCalloutPosition::Bottom);
            FFormStatusBarInfoSystem->GetCalloutRectanglePopup().SetStyleLookup(u"calloutpanelnotifystyle");
            FFormStatusBarInfoSystem->SetAutoHideMilliSecond(0);
            FFormStatusBarInfoSystem->SetGetFocus(false);
        }
        if (FFormStatusBarInfoSystem->GetVisible()) return;
        if (!FFrameSystemRating) FFrameSystemRating = new TFrameSystemRating(this, MyDN());
        FFrameSystemRating->UpdateControls();
        FFormStatusBarInfoSystem->Show(LayoutSystem, FFrameSystemRating, true);
    });
}

void TFormMain::StatusBarFieldMouseLeave(TObject* Sender) {
    Guarded(this, u"StatusBarFieldMouseLeave", [&] {
        // Both fields share this handler, and the sender tells them apart: anything other than
        // LayoutSecure is taken to be the system field. It is connected to these two only.
        TFormBalloonFrame* balloon = Sender == LayoutSecure ? FFormStatusBarInfoSecure : FFormStatusBarInfoSystem;
        if (balloon && balloon->GetVisible()) balloon->Close();
    });
}

void TFormMain::ButtonExpanderStatusBarClick(TObject*) {
    Guarded(this, u"ButtonExpanderStatusBarClick", [&] {
        float fields = 0;
        for (TControl* c : {static_cast<TControl*>(LayoutConnectionInfo), static_cast<TControl*>(LayoutSecure),
                            static_cast<TControl*>(LayoutSystem)})
            fields += c->GetWidth();
        // Hidden fields keep their width, so the sum is the same folded or unfolded. With fields
        // of 100, 80 and 60 the sum is 240: a container at least that wide means they are all in
        // view and the click folds them, a narrower one means the click unfolds them.
        const bool collapse = FlowLayoutExpandableStatus->GetWidth() >= fields;
        for (TControl* c : {static_cast<TControl*>(LayoutConnectionInfo), static_cast<TControl*>(LayoutSecure),
                            static_cast<TControl*>(LayoutSystem)})
            c->SetVisible(!collapse);
        // The picture shows what the next click will do and not the present state, so folding the
        // fields brings up ImageExpand.
        SetButtonImage(*ButtonExpanderStatusBar, collapse ? u"ImageExpand" : u"ImageCollapse");
    });
}
