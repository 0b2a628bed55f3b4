/*
 * Builds the audio, video and phone settings window in code and fits it anew to the parts asked
 * for at each showing. ShowConfigurator calls Initialize, which turns the request and the state of
 * the meeting into a layout, shows or hides the frames accordingly and sizes the window around
 * them. Closing only hides the window, so one object serves many showings, and what Initialize
 * stored about the current one decides what happens at closing. Guidance is opened and closed
 * through the notification center, and the destructor withdraws whatever is still waiting there.
 */
#include "client/views/HX.Form.Configurator.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.DeviceSetup.h"
#include "client/model/HX.MainWindow.Notices.h"
#include "client/views/HX.Frame.AudioSetting.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.PhoneSetting.h"
#include "client/views/HX.Frame.VideoSetting.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.HXSettings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxDialogKeys.h"
#include "controls/HX.View.Layout.h"

namespace {

// FitToContent adds these sizes up by hand, and the constructor builds the message and the footer
// from the same constants. Changing one here keeps both in step.
constexpr float cMargin = 8;
constexpr float cFooterHeight = 44;
constexpr float cMessageHeight = 40;
// ButtonInfoClick casts these numbers to TManualTopicType, so they have to agree with that
// enumeration.
constexpr int cHelpTopicAudio = 13, cHelpTopicVideo = 14;

} // namespace

// lSettings may be null: the check box is then neither loaded nor saved, and everything else works
// as usual.
TFormConfigurator::TFormConfigurator(TComponent* AOwner, TXMLHXSettings* lSettings)
    : TForm(AOwner), FSettings(lSettings) {
    SetName(u"FormConfigurator");
    CloseOnEscape(*this);
    // Holds the untranslated text. OnChangeLanguage translates it afresh each time, which would
    // not work from an already translated caption.
    FCaption = u"Configurator";
    SetCaption(Tr(FCaption));
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    // A starting size only; FitToContent replaces it before the first showing through
    // ShowConfigurator.
    SetClientWidth(int(cConfiguratorMinWidth));
    SetClientHeight(int(cDesignHeight));
    auto* background = Make<TvxRectangle>(this, this, u"RectangleBackground", TAlignLayout::Client);
    background->SetFillColor(0xFFFFFFFF);
    background->SetStrokeColor(0x00000000);
    LabelMessage = Make<TvxLabel>(this, background, u"LabelMessage", TAlignLayout::Top, cMessageHeight);
    LabelMessage->GetMargins().SetRect({12, cMargin, 12, 0});
    LabelMessage->SetWordWrap(true);
    LabelMessage->SetText(Tr(u"This is the audio and video configurator. To ensure a high-quality experience please "
                             u"choose the appropriate settings."));
    RectangleLayoutButton =
        Make<TvxRectangle>(this, background, u"RectangleLayoutButton", TAlignLayout::Bottom, cFooterHeight);
    RectangleLayoutButton->SetFillColor(0xFFF0F0F0);
    RectangleLayoutButton->SetStrokeColor(0x00000000);
    const auto button = [&](const char16_t* lName, const String& lText, float lWidth) {
        auto* b = Make<TvxButton>(this, RectangleLayoutButton, lName, TAlignLayout::Right);
        b->SetWidth(lWidth);
        b->SetText(lText);
        b->GetMargins().SetRect({4, 8, 8, 8});
        return b;
    };
    ButtonFinish = button(u"ButtonFinish", Tr(u"Finish"), 80);
    ButtonFinish->SetVisible(false);
    ButtonOK = button(u"ButtonOK", Tr(u"OK"), 80);
    // The footer is 44 high and the margins take 8 above and 8 below, which leaves 28 for a
    // button. A width of 28 therefore makes this one square.
    ButtonInfo = button(u"ButtonInfo", u"?", 28);
    CheckBoxVerification =
        Make<TvxCheckBox>(this, RectangleLayoutButton, u"CheckBoxVerification", TAlignLayout::Client);
    CheckBoxVerification->GetMargins().SetRect({12, 8, 4, 8});
    CheckBoxVerification->SetText(Tr(u"Do not show this again"));
    // Has no alignment of its own, because ArrangeFrames sets its size and FitToContent its
    // position.
    FlowLayoutSettings = Make<TLayout>(this, background, u"FlowLayoutSettings", TAlignLayout::None);
    FlowLayoutSettings->SetPosition({0, cMargin + cMessageHeight + cMargin});
    FrameVideoSetting = new TFrameVideoSetting(this);
    FrameAudioSetting = new TFrameAudioSetting(this);
    FramePhoneSetting = new TFramePhoneSetting(this);
    for (TControl* f : std::initializer_list<TControl*>{FrameVideoSetting, FrameAudioSetting, FramePhoneSetting})
        f->SetParent(FlowLayoutSettings);
    // The audio frame can change its height or width while the window is open, and the window has
    // to follow.
    FrameAudioSetting->OnResize = [this](TObject*) { FitToContent(); };
    FrameAudioSetting->ButtonChangeAudioSetting->OnClick =
        MakeMethod(this, &TFormConfigurator::ButtonChangeAudioSettingClick);
    // Neither button has anything to save: the check box stores its value at the moment it is
    // changed.
    for (TvxButton* b : {ButtonOK, ButtonFinish})
        b->OnClick = [this](TObject*) { Close(); };
    ButtonInfo->OnClick = MakeMethod(this, &TFormConfigurator::ButtonInfoClick);
    CheckBoxVerification->OnChange = MakeMethod(this, &TFormConfigurator::CheckBoxVerificationChange);
    OnShow = MakeMethod(this, &TFormConfigurator::FormShow);
    OnClose = MakeMethod(this, &TFormConfigurator::FormClose);
    // Comes last, when all the controls exist. The destructor undoes it.
    UILanguage().RegisterComponent(this, false);
}

TFormConfigurator::~TFormConfigurator() {
    // Both callbacks are bound to this object. One still waiting after the form's end would be
    // called on a destroyed object.
    TvxNotificationCenter::RemoveNotifications(false,
                                               MakeMethod(this, &TFormConfigurator::CloseGuidanceOnNotification));
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormConfigurator::ShowGuidanceOnNotification));
    UILanguage().UnregisterComponent(this);
}

void TFormConfigurator::OnChangeLanguage(TObject*) {
    SetCaption(Tr(FCaption));
}

// ---------------------------------------------------------------- IViewConfigurator

void TFormConfigurator::ShowConfigurator(bool lWithVerification, TConfiguratorParts lParts, bool lSinglePage,
                                         bool lAutomatically) {
    // The content and the size are settled before Show, so the window does not appear with the
    // parts of its last use.
    Guarded(this, u"ShowConfigurator", [&] {
        Initialize(lWithVerification, lParts, lSinglePage, lAutomatically);
        Show();
    });
}

void TFormConfigurator::UpdateAudioDevices() {
    Guarded(this, u"UpdateAudioDevices", [&] {
        FrameAudioSetting->UpdatePlayDevices();
        FrameAudioSetting->UpdatePlayDeviceSettings();
        FrameAudioSetting->UpdateRecordDevices();
        FrameAudioSetting->UpdateRecordDeviceSettings();
    });
}

void TFormConfigurator::UpdateVideoDevices() {
    Guarded(this, u"UpdateVideoDevices", [&] {
        FrameVideoSetting->UpdateVideoDevices();
        FrameVideoSetting->UpdateVideoInputs();
    });
}

// Closing hides the window but leaves each frame's own flag as it was. The frame alone would still
// answer yes after closing, so the window is asked as well.
bool TFormConfigurator::IsVideoSettingsShowing() {
    return Guarded(this, u"IsVideoSettingsShowing", false,
                   [&] { return GetVisible() && FrameVideoSetting->GetVisible(); });
}

bool TFormConfigurator::IsAudioSettingsShowing() {
    return Guarded(this, u"IsAudioSettingsShowing", false,
                   [&] { return GetVisible() && FrameAudioSetting->GetVisible(); });
}

bool TFormConfigurator::IsPhoneSettingsShowing() {
    return Guarded(this, u"IsPhoneSettingsShowing", false,
                   [&] { return GetVisible() && FramePhoneSetting->GetVisible(); });
}

// ---------------------------------------------------------------- content

void TFormConfigurator::Initialize(bool lWithVerification, TConfiguratorParts lParts, bool lSinglePage,
                                   bool lAutomatically) {
    // Stored first, since FitToContent at the end reads it to choose the width.
    FType = lSinglePage ? ctSetting : ctConfigurator;
    FShownAutomatically = lAutomatically;
    CheckBoxVerification->SetVisible(lWithVerification);
    if (lWithVerification && FSettings) {
        // The tag marks a change made by the program. Without it, loading the stored value would
        // run CheckBoxVerificationChange and write the setting back.
        CheckBoxVerification->SetTagFloat(1);
        CheckBoxVerification->SetIsChecked(FSettings->GetConfiguratorVerification().GetValue());
        CheckBoxVerification->SetTagFloat(0);
    }
    TConfiguratorInput in;
    in.Parts = lParts;
    in.SettingPage = lSinglePage;
    in.Automatically = lAutomatically;
    // Outside a meeting the logic objects may not exist. Both answers are then false, and the
    // layout is decided from the request alone.
    in.VoIPtoPSTN = HasConferenceLogic() && ConferenceLogic()->IsAudioVoIPtoPSTN();
    in.MyAudioIsVoIP = HasAttendeeLogic() && AttendeeLogic()->GetMyAudioConferenceType() == actVoIP;
    const TConfiguratorLayout l = ConfiguratorLayout(in);
    FrameVideoSetting->SetVisible(l.VideoFrame);
    FrameAudioSetting->LayoutMic->SetVisible(l.AudioDevices);
    FrameAudioSetting->LayoutSpeaker->SetVisible(l.AudioDevices);
    FrameAudioSetting->LayoutMyAudioSetting->SetVisible(l.ChangeAudioSetting);
    FrameAudioSetting->SetVisible(l.AudioFrame);
    FramePhoneSetting->SetVisible(l.PhoneFrame);
    FCaption = l.Caption;
    SetCaption(Tr(FCaption));
    LabelMessage->SetVisible(l.Message);
    // VoIP goes before phone: if both parts are asked for, the audio devices are refreshed and the
    // phone frame is not initialized.
    if (lParts.Contains(cpVoIP))
        UpdateAudioDevices();
    else if (lParts.Contains(cpPhone))
        FramePhoneSetting->Initialize();
    // Puts the video frame back to its "no input" picture, so that nothing remains from an earlier
    // showing. This must stay ahead of UpdateVideoDevices, which may find a camera.
    FrameVideoSetting->ImageNoInput->SetVisible(true);
    FrameVideoSetting->PaintBoxCamera->SetVisible(false);
    FrameVideoSetting->PanelVideo->Repaint();
    if (lParts.Contains(cpCamera)) UpdateVideoDevices();
    ButtonInfo->SetVisible(l.HelpButton);
    // The audio frame's content is laid out again after parts of it were shown or hidden, because
    // FitToContent goes by the sizes of the frames. The explicit call after it covers the case in
    // which no resize event came.
    FrameAudioSetting->FlowLayoutAudioSettings->Realign();
    FitToContent();
}

// The visible frames stand side by side in the order video, audio, phone.
void TFormConfigurator::ArrangeFrames() {
    // Example: with video 300 wide, audio hidden and phone 200 wide, video stands at 0, phone at
    // 300, and the layout becomes 500 wide and as high as the taller of the two. With no frame
    // visible it shrinks to 0 by 0.
    float x = 0, height = 0;
    for (TControl* f : std::initializer_list<TControl*>{FrameVideoSetting, FrameAudioSetting, FramePhoneSetting}) {
        if (!f->GetVisible()) continue;
        f->SetPosition({x, 0});
        x += f->GetWidth();
        height = std::max(height, f->GetHeight());
    }
    FlowLayoutSettings->SetSize(x, height);
}

void TFormConfigurator::FitToContent() {
    Guarded(this, u"FitToContent", [&] {
        ArrangeFrames();
        const bool message = LabelMessage->GetVisible();
        // The frames start at 8 + 40 + 8 = 56 below a message, and at 8 without one.
        const float top = message ? cMargin + cMessageHeight + cMargin : cMargin;
        FlowLayoutSettings->SetPosition({cMargin, top});
        const int32_t width =
            ConfiguratorClientWidth(FlowLayoutSettings->GetWidth(), 2 * cMargin, FType == ctConfigurator);
        // Example: frames 300 high give 316 with the margins, 364 with the message and its gap,
        // and 408 with the footer. That matches the sum from top to bottom: 56 + 300 + 8 + 44.
        float height = FlowLayoutSettings->GetHeight() + 2 * cMargin;
        if (message) height += cMessageHeight + cMargin;
        if (RectangleLayoutButton->GetVisible()) height += cFooterHeight;
        SetClientWidth(width);
        SetClientHeight(int32_t(height));
    });
}

// ---------------------------------------------------------------- showing and closing

void TFormConfigurator::FormShow(TObject*) {
    Guarded(this, u"FormShow", [&] {
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormConfigurator::CloseGuidanceOnNotification),
                                               TValue(), false);
        FAlreadyShow = true;
        // The timer runs only while the window is open; FormClose switches it off.
        FrameVideoSetting->SetTimerEnabled(true);
        FrameAudioSetting->SetMetersRunning(true);
    });
}

void TFormConfigurator::FormClose(TObject*, TCloseAction& Action) {
    // Set ahead of the guarded part, so the window is hidden and kept even if something below
    // fails.
    Action = TCloseAction::caHide;
    Guarded(this, u"FormClose", [&] {
        FrameAudioSetting->StopAudioPlayback();
        FrameVideoSetting->SetTimerEnabled(false);
        // The steps after this belong only to a window that opened by itself. One the user opened
        // ends here, with playback and timer already stopped.
        if (!FShownAutomatically) return;
        if (HasHXLogic()) HXLogic().Commands().UpdatePTT();
        // The value passed is true whenever this line is reached, and the handler does not read
        // it.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormConfigurator::ShowGuidanceOnNotification),
                                               TValue(FShownAutomatically), false);
    });
}

void TFormConfigurator::CloseGuidanceOnNotification(const TValue&) {
    Guarded(this, u"CloseGuidanceOnNotification", [&] {
        if (HasConferenceLogic()) ConferenceLogic()->CloseGuidance();
    });
}

// The conference logic may be gone by the time the notification arrives, so it is checked here and
// not when the notification is added.
void TFormConfigurator::ShowGuidanceOnNotification(const TValue&) {
    Guarded(this, u"ShowGuidanceOnNotification", [&] {
        if (HasConferenceLogic()) ConferenceLogic()->ShowGuidance(true);
    });
}

void TFormConfigurator::CheckBoxVerificationChange(TObject*) {
    Guarded(this, u"CheckBoxVerificationChange", [&] {
        // Ignores changes made by Initialize, which sets the tag to 1 meanwhile, and those made
        // while the box is hidden. Only a choice the user could see is stored.
        if (CheckBoxVerification->GetTagFloat() == 1 || !CheckBoxVerification->GetVisible() || !FSettings) return;
        FSettings->GetConfiguratorVerification().SetValue(CheckBoxVerification->GetIsChecked());
    });
}

void TFormConfigurator::ButtonInfoClick(TObject*) {
    Guarded(this, u"ButtonInfoClick", [&] {
        if (!FrameVideoSetting->GetVisible() && !FrameAudioSetting->GetVisible() && !FramePhoneSetting->GetVisible())
            return;
        // Video decides if it is visible, even beside audio. The phone page has no topic of its
        // own and opens the audio one.
        const int topic = FrameVideoSetting->GetVisible() ? cHelpTopicVideo : cHelpTopicAudio;
        // Stays empty when there is no conference logic; HelpAddress is given the standard topic
        // address as well.
        const String branded = HasConferenceLogic() ? ConferenceLogic()->WLOnlineManualURL() : String();
        OpenDocument(HelpAddress(branded, GetHelpTopicURL(TManualTopicType(topic))));
    });
}

void TFormConfigurator::ButtonChangeAudioSettingClick(TObject*) {
    // The window closes even when there is no main logic to show the audio choice. Close also runs
    // FormClose, with its further steps if the window had opened by itself.
    Guarded(this, u"ButtonChangeAudioSettingClick", [&] {
        if (HasHXLogic()) HXLogic().Commands().ShowAudioPreference(false);
        Close();
    });
}
