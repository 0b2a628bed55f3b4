/*
 * Carries out what the windows ask for: it opens the wizard and the dialogs, prepares and reopens
 * the audio devices, polls the hot keys and passes stored files to the conference. Initialize
 * supplies the views; before it and after Finalize the dialog commands find null pointers and open
 * nothing. Some views are made once and kept in members, others live for a single call. Wizard
 * requests are filtered by the meeting's features and the user's settings before the view sees
 * them. ApplyAudioDevices writes the device ids that ResetAudio later opens.
 */
#include "client/logic/HX.Logic.Commands.h"

#include "client/logic/HX.Configurator.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Clock.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.NetworkTools.h"
#include "client/logic/HX.View.AudioPreference.h"
#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.Files.h"
#include "client/logic/HX.View.InviteMeetingRoom.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.NetworkTools.h"
#include "client/logic/HX.View.PTT.h"
#include "client/logic/HX.View.Password.h"
#include "client/logic/HX.View.Privileges.h"
#include "client/logic/HX.View.Settings.h"
#include "client/logic/Shared.View.Dialog.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"

namespace {

// Presentations need the meeting's presentation feature, other documents its document feature.
constexpr const char16_t* cPresentationExtensions[] = {u".PPT",  u".PPS",  u".POT", u".PPTX",
                                                       u".PPSX", u".POTX", u".PPTM"};
// The file dialog's filter of documents; an extension is looked up in it as written (case matters).
constexpr const char16_t* cDocumentFilter = u"Common document files|*.doc;*.docx;*.ppt;*.pptx;*.pptm;*.potx;*.pps;"
                                            u"*.ppsx;*.pot;*.txt;*.rtf;*.xls;*.xlsx;*.pdf;*.vsd;*.pot;*.pps";

// Upper-casing makes the test independent of case: "Plan.pptx" yields ".PPTX" and matches. The
// answer decides which meeting feature CanShareDocumentFileFromStorage asks for.
bool IsPresentationFile(const String& lName) {
    const String ext = UpperCase(ExtractFileExt(lName));
    for (const char16_t* e : cPresentationExtensions)
        if (ext == e) return true;
    return false;
}

// Dialogs made for one use are released also after an error.
template <class T> struct TReleaseView {
    // May be null: callers build this holder before they test the view, so the destructor has to
    // check.
    T* View;
    ~TReleaseView() {
        if (View) View->Release();
    }
};

// The marks live in the settings record of no particular account.
template <class F> auto WithDefaultAccount(F&& lBody) {
    // The account is switched on the shared settings object, so lBody has to fetch its settings
    // record inside the call, as both users of this helper do. A record fetched earlier could
    // belong to the user's account.
    TSettings& s = Settings();
    const String account = s.GetAccountDN();
    s.SetAccountDN(String());
    // The destructor runs after the result of lBody has been computed, and also when lBody throws.
    // Without it, later reads and writes of settings would stay on the switched account.
    struct TRestore {
        TSettings& S;
        String Account;
        ~TRestore() { S.SetAccountDN(Account); }
    } restore{s, account};
    return lBody();
}

} // namespace

THXCommands::THXCommands(TvxConference* lConference)
    : FConference(lConference), FConfigurator(std::make_unique<TConfigurator>(lConference)),
      FTimerConfigurator(std::make_unique<TLogicTimer>()) {
    // A timer is enabled from the start, so it is turned off before it gets an interval; it first
    // runs when ConfiguratorPageWaiting enables it.
    FTimerConfigurator->SetEnabled(false);
    FTimerConfigurator->SetInterval(cConfiguratorTimerMs);
    FTimerConfigurator->OnTimer = MakeMethod(this, &THXCommands::TimerConfiguratorExpired);
}

// Defined here because the header only declares the classes held by unique_ptr, and deleting them
// needs their full definitions.
THXCommands::~THXCommands() = default;

void THXCommands::Initialize(const TCommandViews& lViews) {
    // Copies plain pointers and takes no ownership; the views must stay valid until Finalize.
    FViews = lViews;
}

void THXCommands::Finalize() {
    // With the factory pointer gone as well, a later command can't create a view again, so the
    // null checks in the commands turn them into no-ops.
    FViews = TCommandViews();
    FViewConfigurator = nullptr;
    FViewAudioPreference = nullptr;
    FViewInviteMeetingRoom = nullptr;
    FViewNetworkTools = nullptr;
    FViewPTT = nullptr;
    // Running tests are stopped while the tools object still exists, then it is destroyed.
    if (FNetworkTools) FNetworkTools->StopAllTests();
    FNetworkTools.reset();
}

TvxConference* THXCommands::Engine() const {
    // A conference given to the constructor wins for good. Otherwise the data module is asked at
    // each call, so the result can change between calls and can be null.
    if (FConference) return FConference;
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

IViewConfigurator* THXCommands::ConfiguratorView() {
    // Made at the first request and kept until Finalize. Without a factory the result stays null,
    // and the next call tries again.
    if (!FViewConfigurator && FViews.Factory) FViewConfigurator = FViews.Factory->CreateConfiguratorView();
    return FViewConfigurator;
}

bool THXCommands::UsesComputerAudio() {
    return HasConferenceLogic() && ConferenceLogic()->IsVoipAvailable();
}

bool THXCommands::UsesPhoneAudio() {
    return HasConferenceLogic() && ConferenceLogic()->IsAudioPhone();
}

// ---------------------------------------------------------------- the set-up wizard

bool THXCommands::IncludeConfiguratorPages(TConfiguratorParts& lParts) {
    // Only adds pages: what the caller already put into lParts stays, and the result says whether
    // the set holds any page at all, not whether one was added here.
    return Guarded(this, u"IncludeConfiguratorPages", false, [&] {
        TXMLHXSettings* hx = GetHXSettings();
        TvxConference* engine = Engine();
        if (!hx || !engine) return !lParts.Empty();
        const TVCSConferenceData& data = engine->GetData();
        const TAudioSources sources = data.GetAudioSources();
        // With a call provider as audio source no page is added, the camera page included, because
        // this returns before the video test.
        if (sources.Contains(asCallProvider)) return !lParts.Empty();
        // At most one audio page is added, and computer audio goes first. A meeting with video and
        // VoIP, both enabled in the settings, adds cpVoIP and cpCamera; the phone page is tried
        // only when the VoIP condition fails.
        if (data.GetFeatures().FAudio && sources.Contains(asVoIP) && hx->GetAudioEnable().GetValue())
            lParts.Include(cpVoIP);
        else if (UsesPhoneAudio())
            lParts.Include(cpPhone);
        if (data.GetFeatures().FVideo && hx->GetVideoEnable().GetValue()) lParts.Include(cpCamera);
        return !lParts.Empty();
    });
}

void THXCommands::ExcludeConfiguratorPages(TConfiguratorParts& lParts) {
    Guarded(this, u"ExcludeConfiguratorPages", [&] {
        // Counterpart of IncludeConfiguratorPages that only removes. The phone page is never
        // removed here, and without settings or a conference the set stays as it came. For
        // example, cpVoIP and cpCamera with video disabled in the settings leaves cpVoIP, provided
        // the meeting offers VoIP and audio is enabled.
        TXMLHXSettings* hx = GetHXSettings();
        TvxConference* engine = Engine();
        if (!hx || !engine) return;
        const TVCSConferenceData& data = engine->GetData();
        if (!(data.GetFeatures().FAudio && data.GetAudioSources().Contains(asVoIP) && hx->GetAudioEnable().GetValue()))
            lParts.Exclude(cpVoIP);
        if (!(data.GetFeatures().FVideo && hx->GetVideoEnable().GetValue())) lParts.Exclude(cpCamera);
    });
}

void THXCommands::ShowConfigurator(bool lWithVerification, TConfiguratorParts lParts, bool lAutomatically) {
    Guarded(this, u"ShowConfigurator", [&] {
        const TConfiguratorParts requested = lParts;
        ExcludeConfiguratorPages(lParts);
        if (lParts.Empty()) return;
        IViewConfigurator* view = ConfiguratorView();
        if (!view) return;
        // Pages already on screen join the request, so the view receives the complete set and not
        // just the new page. An audio page joins only while the meeting uses that kind of audio.
        if (view->IsVideoSettingsShowing()) lParts.Include(cpCamera);
        if (UsesComputerAudio() && view->IsAudioSettingsShowing()) lParts.Include(cpVoIP);
        if (UsesPhoneAudio() && view->IsPhoneSettingsShowing()) lParts.Include(cpPhone);
        // Verification always rules out the single-page form. Without it, cpCamera alone gives
        // true, cpCamera with cpVoIP gives false, and cpVoIP alone gives true, since only the
        // camera together with an audio page needs more than one.
        bool singlePage = !lWithVerification;
        if (lParts.Contains(cpCamera)) singlePage = singlePage && !lParts.Contains(cpVoIP) && !lParts.Contains(cpPhone);
        view->ShowConfigurator(lWithVerification, lParts, singlePage, lAutomatically);
        if (requested.Contains(cpVoIP)) FAudioRecordDeviceSelected = true;
    });
}

void THXCommands::ShowAudioSetting() {
    Guarded(this, u"ShowConfigurator", [&] {
        IViewConfigurator* view = ConfiguratorView();
        if (!view) return;
        TConfiguratorParts parts;
        if (view->IsVideoSettingsShowing()) parts.Include(cpCamera);
        // Tells a new audio page from a camera page that is merely carried along; when the audio
        // page is already open, the view isn't called at all.
        bool added = false;
        if (UsesComputerAudio() && !view->IsAudioSettingsShowing()) {
            parts.Include(cpVoIP);
            added = true;
        }
        if (UsesPhoneAudio() && !view->IsPhoneSettingsShowing()) {
            parts.Include(cpPhone);
            added = true;
        }
        // An open camera page makes this a wizard of several pages: cpCamera with cpVoIP passes
        // false for the single page, cpVoIP alone passes true.
        if (added) view->ShowConfigurator(false, parts, !parts.Contains(cpCamera), false);
    });
}

void THXCommands::ShowVideoSetting(bool lAutomatically) {
    Guarded(this, u"ShowConfigurator", [&] {
        IViewConfigurator* view = ConfiguratorView();
        if (!view || view->IsVideoSettingsShowing()) return;
        TConfiguratorParts parts{cpCamera};
        // The reverse of ShowAudioSetting: the camera is the new page, and this records whether an
        // open audio page comes along. If none does, the wizard is a single page.
        bool added = false;
        if (UsesComputerAudio() && view->IsAudioSettingsShowing()) {
            parts.Include(cpVoIP);
            added = true;
        }
        if (UsesPhoneAudio() && view->IsPhoneSettingsShowing()) {
            parts.Include(cpPhone);
            added = true;
        }
        view->ShowConfigurator(false, parts, !added, lAutomatically);
    });
}

void THXCommands::ShowCall(bool lAutomatically) {
    Guarded(this, u"ShowConfigurator", [&] {
        IViewConfigurator* view = ConfiguratorView();
        // Nothing to do when the page is already open or the meeting has no phone audio.
        if (!view || view->IsPhoneSettingsShowing() || !UsesPhoneAudio()) return;
        TConfiguratorParts parts{cpPhone};
        if (view->IsVideoSettingsShowing()) parts.Include(cpCamera);
        view->ShowConfigurator(false, parts, !parts.Contains(cpCamera), lAutomatically);
    });
}

bool THXCommands::PromptForConfigurator() {
    return Guarded(this, u"PromptForConfigurator", false, [&] {
        TXMLHXSettings* hx = GetHXSettings();
        // Once this setting is true, the wizard no longer comes up by itself on entering a
        // meeting.
        if (!hx || hx->GetConfiguratorVerification().GetValue()) return false;
        TConfiguratorParts parts;
        // The set starts empty, so false here means that neither an audio nor a camera page
        // applies to this meeting.
        if (!IncludeConfiguratorPages(parts)) return false;
        // A read-only setting can't take the user's answer, so the wizard is then shown without
        // verification.
        ShowConfigurator(!hx->GetConfiguratorVerification().GetReadOnly(), parts, true);
        return true;
    });
}

void THXCommands::ConfiguratorPageWaiting(TConfiguratorPart lPart, bool lConferenceHasOpened) {
    // The pages are kept as a set, so a page asked for twice is shown once. Before the meeting has
    // opened they only collect; the first request after that starts the timer, which then handles
    // the earlier ones too.
    FConfiguratorPartsToShow.Include(lPart);
    if (lConferenceHasOpened) FTimerConfigurator->SetEnabled(true);
}

void THXCommands::TimerConfiguratorExpired(TObject*) {
    Guarded(this, u"TimerConfiguratorExpired", [&] {
        // The timer repeats, so it is turned off first to act once per request; left on, it would
        // fire again every 1000 ms.
        FTimerConfigurator->SetEnabled(false);
        if (FConfiguratorPartsToShow.Empty()) return;
        // The filter works on a copy, because the full set is still consulted below.
        TConfiguratorParts parts = FConfiguratorPartsToShow;
        ExcludeConfiguratorPages(parts);
        ShowConfigurator(false, parts, true);
        if (FConfiguratorPartsToShow.Contains(cpVoIP)) FAudioRecordDeviceSelected = true;
        // Empties the whole set, so pages that the filter removed are not kept for a later
        // attempt.
        FConfiguratorPartsToShow = TConfiguratorParts();
    });
}

// ---------------------------------------------------------------- dialogs

bool THXCommands::ShowSettings() {
    return Guarded(this, u"ShowSettings", false, [&] {
        IViewSettings* view = FViews.Factory ? FViews.Factory->CreateSettingsView() : nullptr;
        // Set up before the null test, so the view is released on every way out. Without a factory
        // there is no view and the result is false.
        TReleaseView<IViewSettings> release{view};
        return view && view->ShowSettings(cSettingsPageFirst);
    });
}

bool THXCommands::ShowConnectionSettings() {
    return Guarded(this, u"ShowConnectionSettings", false, [&] {
        IViewSettings* view = FViews.Factory ? FViews.Factory->CreateSettingsView() : nullptr;
        TReleaseView<IViewSettings> release{view};
        return view && view->ShowSettings(cSettingsPageConnection);
    });
}

void THXCommands::ShowSharingSetting() {
    Guarded(this, u"ShowSharingSetting", [&] {
        IViewSettings* view = FViews.Factory ? FViews.Factory->CreateSettingsView() : nullptr;
        TReleaseView<IViewSettings> release{view};
        if (view) view->ShowSettings(cSettingsPageSharing);
    });
}

void THXCommands::ShowPrivileges(const String& lUserDN) {
    Guarded(this, u"ButtonNetworkToolsClick", [&] {
        IViewPrivileges* view = FViews.Factory ? FViews.Factory->CreatePrivilegesView() : nullptr;
        TReleaseView<IViewPrivileges> release{view};
        if (!view) return;
        // ShowPrivileges takes no argument, so the user has to be set before it is called.
        view->SetUserDN(lUserDN);
        view->ShowPrivileges();
    });
}

void THXCommands::ShowInviteMeetingRoom(bool lDialInPage) {
    Guarded(this, u"ShowInviteMeetingRoom", [&] {
        // Unlike the settings dialogs, this view is kept and shown again by later calls; only
        // Finalize forgets it.
        if (!FViewInviteMeetingRoom && FViews.Factory)
            FViewInviteMeetingRoom = FViews.Factory->CreateInviteMeetingRoomView();
        if (FViewInviteMeetingRoom) FViewInviteMeetingRoom->Show(lDialInPage);
    });
}

void THXCommands::ShowMyAudioSettings() {
    ShowAudioPreference(false);
}

void THXCommands::ShowAudioPreference(bool lForPhoneBridge) {
    Guarded(this, u"ShowAudioPreference", [&] {
        if (!FViewAudioPreference && FViews.Factory) FViewAudioPreference = FViews.Factory->CreateAudioPreferenceView();
        if (FViewAudioPreference) FViewAudioPreference->Show(lForPhoneBridge);
    });
}

void THXCommands::UpdateAudioPreference() {
    Guarded(this, u"UpdateAudioPreference", [&] {
        // Creates nothing: if the window was never asked for, there are no controls to refresh.
        if (FViewAudioPreference) FViewAudioPreference->UpdateControls();
    });
}

void THXCommands::ShowNetworkTools(TNetworkTool lTool, const String& lServerAddress, bool lRun, const String& lUserDN) {
    Guarded(this, u"ButtonNetworkToolsClick", [&] {
        // Made at the first request with the conference and dialog view of that moment; later
        // requests reuse the object.
        if (!FNetworkTools) {
            FNetworkTools = std::make_unique<TNetworkTools>(Engine());
            FNetworkTools->SetDialogView(FViews.Dialog);
        }
        // The view is created with a plain pointer to the tools object, so that object has to
        // exist first. Finalize drops both together, and the next request pairs a new view with
        // new tools.
        if (!FViewNetworkTools && FViews.Factory)
            FViewNetworkTools = FViews.Factory->CreateNetworkToolsView(FNetworkTools.get());
        FNetworkTools->Show(FViewNetworkTools, lServerAddress, lUserDN, lRun, lTool);
    });
}

void THXCommands::TakeHostOrPresenter() {
    Guarded(this, u"TakeHostOrPresenter", [&] {
        IViewPassword* view = FViews.Factory ? FViews.Factory->CreatePasswordView() : nullptr;
        TReleaseView<IViewPassword> release{view};
        String password;
        // The password is passed on only when Execute returns true. The conference is looked up
        // after the dialog has returned, so no pointer to it is held while the dialog is open.
        if (view && view->Execute(1, password))
            if (TvxConference* engine = Engine()) engine->SetPassword(password);
    });
}

void THXCommands::UpdatePTT() {
    Guarded(this, u"UpdatePTT", [&] {
        // Each hook is tested before its call, because calling an empty std::function throws. An
        // unset PTTAvailable counts as not available, an unset PTTEnabled as not enabled.
        if (FHooks.PTTAvailable && FHooks.PTTAvailable()) {
            if (!FViewPTT && FViews.Factory) FViewPTT = FViews.Factory->CreatePTTView();
            if (FViewPTT) FViewPTT->UpdateEnable(FHooks.PTTEnabled && FHooks.PTTEnabled());
        } else if (FViewPTT) {
            // When push-to-talk is no longer available, an existing view is disabled and kept;
            // none is created just to be disabled.
            FViewPTT->UpdateEnable(false);
        }
    });
}

// ---------------------------------------------------------------- audio devices

void THXCommands::ApplyAudioDevices() {
    auto& mixer = AudioMixerDeviceManager();
    // Has to come before the lookups below, which search the mixer's device lists.
    mixer.InitializeIfNeeded();
    if (TvxConference* engine = Engine()) engine->ValidateAudioDevices();
    TXMLHXSettings* hx = GetHXSettings();
    TXMLAudioDeviceData& devices = *Settings().GetAudioDeviceData();
    const auto listed = [](TvxAudioMixerDeviceList& lList, const String& lId) {
        TvxAudioMixerDevice* d = nullptr;
        // An empty id means that nothing was stored and is not searched for. The found device
        // itself isn't needed, only whether it is there.
        return !lId.empty() && lList.FindDevice(lId, d);
    };
    const String play = hx ? hx->GetAudioPlayDevice().GetValue() : String();
    // The setting itself is not changed when its device is missing; only the working device data
    // gets the default. A device that is plugged in again is therefore picked up by the next call.
    devices.SetPlayDeviceId(listed(mixer.GetPlaybackDevices(), play) ? play : GetDefaultPlaybackDeviceId());
    const String record = hx ? hx->GetAudioRecordDevice().GetValue() : String();
    const bool stored = listed(mixer.GetRecordingDevices(), record);
    devices.SetRecordDeviceId(stored ? record : GetDefaultRecordingDeviceId());
    // Only ever sets the flag. If the stored microphone is gone, a choice noted earlier stays as
    // it was.
    if (stored) FAudioRecordDeviceSelected = true;
}

bool THXCommands::ResetAudio() {
    Guarded(this, u"ResetAudio", [&] {
        TvxConference* engine = Engine();
        if (!engine) return;
        // Audio is closed first and opened last, so the levels and processing options in between
        // are in place before the devices start.
        engine->CloseAudio();
        TXMLAudioDeviceData& devices = *Settings().GetAudioDeviceData();
        auto& mixer = AudioMixerDeviceManager();
        TvxAudioMixerDevice* m = nullptr;
        // The level is applied only if the mixer still lists the device; otherwise this step is
        // left out and the reset goes on.
        if (TXMLAudioDevice* play = devices.GetPlayDevice())
            if (mixer.GetPlaybackDevices().FindDevice(devices.GetPlayDeviceId(), m))
                m->SetVolume(play->GetPlayVolume());
        if (TXMLAudioDevice* record = devices.GetRecordDevice()) {
            if (mixer.GetRecordingDevices().FindDevice(devices.GetRecordDeviceId(), m)) {
                m->SetVolume(record->GetRecordVolume());
                m->SetBoost(record->GetRecordBoost());
            }
            // Outside the mixer lookup, because these options go to the conference engine and so
            // apply even when the microphone isn't listed.
            ApplyAudioProcessingOptions(record);
        }
        if (TXMLHXSettings* hx = GetHXSettings()) {
            ApplyAudioVAD(hx->GetAudioVAD().GetValue());
            ApplyAudioDoDUDCallback(hx->GetAudiobdSESCallback().GetValue());
        }
        // This may ask the user about an earlier failed start. If the answer is to skip, audio
        // stays closed after the reset.
        if (CanOpenAudio()) engine->OpenAudio(devices.GetRecordDeviceId(), devices.GetPlayDeviceId());
    });
    return true;
}

void THXCommands::ApplyAudioProcessingOptions(TXMLAudioDevice* lDevice) {
    TvxConference* engine = Engine();
    if (!lDevice || !engine) return;
    // The current options are read, only two of them changed, and the set written back. The VAD
    // and callback functions below work the same way, so none of the three undoes the choices of
    // the others.
    TvxAudioProcessingOptions o = engine->GetAudioProcessingOptions();
    lDevice->GetANC() ? o.Include(apoAdaptiveNoiseCancellation) : o.Exclude(apoAdaptiveNoiseCancellation);
    lDevice->GetAEC() ? o.Include(apoAcousticEchoCancellation) : o.Exclude(apoAcousticEchoCancellation);
    engine->SetAudioProcessingOptions(o);
}

void THXCommands::ApplyAudioVAD(bool lEnable) {
    TvxConference* engine = Engine();
    if (!engine) return;
    TvxAudioProcessingOptions o = engine->GetAudioProcessingOptions();
    // The user's setting alone isn't enough: if the meeting doesn't offer voice activation, the
    // option is removed even with lEnable true, which also clears one set earlier.
    const bool offered = engine->GetData().GetFeatures().FVoiceActivation;
    offered&& lEnable ? o.Include(apoVoiceActivityDetection) : o.Exclude(apoVoiceActivityDetection);
    engine->SetAudioProcessingOptions(o);
}

void THXCommands::ApplyAudioDoDUDCallback(bool lEnable) {
    TvxConference* engine = Engine();
    if (!engine) return;
    // No meeting feature is consulted here; the setting alone decides.
    TvxAudioProcessingOptions o = engine->GetAudioProcessingOptions();
    lEnable ? o.Include(apoDoDUDCallback) : o.Exclude(apoDoDUDCallback);
    engine->SetAudioProcessingOptions(o);
}

bool THXCommands::GetAVInitializing(bool lAudio) {
    return Guarded(this, u"GetAVInitializing", false, [&] {
        return WithDefaultAccount([&] {
            TXMLHXSettings* hx = GetHXSettings();
            // Without settings there is no mark, which reads as no failed start, so nothing holds
            // up the opening of a device.
            if (!hx) return false;
            return lAudio ? hx->GetAudioInitializing().GetValue() : hx->GetVideoInitializing().GetValue();
        });
    });
}

void THXCommands::SetAVInitializing(bool lAudio, bool lInitializing) {
    Guarded(this, u"SetAVInitializing", [&] {
        WithDefaultAccount([&] {
            TXMLHXSettings* hx = GetHXSettings();
            if (!hx) return;
            if (lAudio)
                hx->GetAudioInitializing().SetValue(lInitializing);
            else
                hx->GetVideoInitializing().SetValue(lInitializing);
            // Saved at once and not at exit, because the mark has to survive a process that dies
            // during the device start. It also has to happen inside this body, while the account
            // is still switched.
            Settings().Save();
        });
    });
}

bool THXCommands::AskTryAgain(const String& lTitle, const String& lFirst, const String& lSecond) {
    // Without a dialog nobody can be asked, and the answer is the same as for Skip: the device
    // isn't opened.
    if (!FViews.Dialog) return false;
    // Any result other than the Try Again button counts as Skip.
    return FViews.Dialog->TaskMessageDlg(itWarning, lTitle, lFirst + u"\n" + lSecond, {u"Try Again", u"Skip"},
                                         TvxTaskButtons{}, cDialogScreenCenter, nullptr, 2) == cButtonTryAgain;
}

bool THXCommands::CanOpenAudio() {
    return Guarded(this, u"CanOpenAudio", false, [&] {
        // The question comes up only when the mark of an unfinished audio start is still set;
        // normally audio opens without asking.
        if (!GetAVInitializing(true)) return true;
        return AskTryAgain(u"Failed to initialize audio", u"A previous session failed to initialize the audio system.",
                           u"You can try to start the audio system again, or you can skip it and disable audio for "
                           u"this session.");
    });
}

bool THXCommands::CanOpenVideo() {
    return Guarded(this, u"CanOpenVideo", false, [&] {
        TvxConference* engine = Engine();
        if (!GetAVInitializing(false) || !engine) return true;
        const std::unique_ptr<TStringList> devices = engine->GetVideoDevices();
        // With no camera present, starting video can't repeat the failure, so the user isn't
        // asked.
        if (!devices || devices->GetCount() == 0) return true;
        return AskTryAgain(u"Failed to initialize video", u"A previous session failed to initialize the video system.",
                           u"You can try to start the video system again, or you can skip it and disable video for "
                           u"this session.");
    });
}

// ---------------------------------------------------------------- hot keys

void THXCommands::HotKeyTimerExpired() {
    Guarded(this, u"TimerHotKeyTimer", [&] {
        IViewMain* main = FViews.Main;
        if (!main) return;
        // The modifiers held now are gathered into one value and compared as a whole. Ctrl with
        // Shift gives 4 + 1 = 5; holding Alt as well gives 7, which no longer matches a hot key
        // set to 5.
        uint8_t modifiers = 0;
        if (main->IsKeyDown(cVirtualKeyShift)) modifiers |= cHotKeyShift;
        if (main->IsKeyDown(cVirtualKeyAlt)) modifiers |= cHotKeyAlt;
        if (main->IsKeyDown(cVirtualKeyCtrl)) modifiers |= cHotKeyCtrl;
        // FHotKeys has five entries, indexed by THotKey. A new hot key needs a place in this list,
        // in the array and in the switch.
        for (const THotKey key : {hkStopSharing, hkAudio, hkStopControl, hkFollowMyLayout, hkApplyMyLayout}) {
            THotKeyState& s = FHotKeys[key];
            // Key 0 means no hot key and never counts as down. Letting go of a modifier first ends
            // the match too, so it counts as a release even while the main key is still held.
            const bool down = s.Key != 0 && main->IsKeyDown(s.Key) && s.Shift == modifiers;
            const bool changed = down != s.Down;
            // The state is stored before the action runs, so a nested call made from the action
            // sees no change and doesn't trigger it a second time.
            s.Down = down;
            if (!changed) continue;
            // The commands act on release, once per press however long the key is held.
            // Push-to-talk is the exception and needs both edges, to start and to stop talking.
            const bool released = !down;
            switch (key) {
            case hkStopSharing:
                if (released && FHooks.StopSharing) FHooks.StopSharing();
                break;
            case hkAudio:
                AudioLogic()->SetAudioPTTKeyDown(down);
                break;
            case hkStopControl:
                if (released && FHooks.StopControl) FHooks.StopControl();
                break;
            case hkFollowMyLayout:
                if (released) main->HotKeyPressed(false);
                break;
            case hkApplyMyLayout:
                if (released) main->HotKeyPressed(true);
                break;
            }
        }
    });
}

// ---------------------------------------------------------------- invitations and the content storage

void THXCommands::InviteByCall(const String& lPrefix, const String& lPhone, const String& lExtension) {
    Guarded(this, u"InviteByCall", [&] {
        // Each call gets a new GUID, so repeated invitations of the same number stay distinct.
        // Prefix and number are joined without a separator.
        if (TvxConference* engine = Engine())
            engine->CallDialout(GUIDToString(TGUID::NewGuid()), String(), lPrefix + lPhone, lExtension);
    });
}

void THXCommands::ShowDialog(int lKind, const String& lTitle, const String& lText) {
    // Without a dialog view the message is dropped, and the caller carries on as if it had been
    // shown.
    if (FViews.Dialog)
        FViews.Dialog->TaskMessageDlg(TvxTaskIconType(lKind), lTitle, lText, {}, TvxTaskButtons{tbOK},
                                      cDialogScreenCenter, nullptr, 2);
}

bool THXCommands::CanShareDocumentFileFromStorage(const String&, const String& lContentName) {
    TvxConference* engine = Engine();
    if (!engine) return false;
    const TConferenceFeatures& features = engine->GetData().GetFeatures();
    // The two features don't stand in for each other: a .pptx needs FSharePowerPoint even where
    // FShareDocument is on, and a .pdf needs FShareDocument.
    if (!(IsPresentationFile(lContentName) ? features.FSharePowerPoint : features.FShareDocument)) return false;
    const String ext = ExtractFileExt(lContentName);
    // "notes.pdf" gives ".pdf", which occurs in the filter; "notes.zip" gives ".zip", which
    // doesn't. A name without an extension is refused first, because a search for an empty string
    // succeeds in any text.
    return !ext.empty() && String(cDocumentFilter).find(ext) != String::npos;
}

bool THXCommands::ShareDocumentFileFromStorage(const String& lContentId, const String& lContentName) {
    return Guarded(this, u"ShareDocumentFileFromStorage", false, [&] {
        if (CanShareDocumentFileFromStorage(lContentId, lContentName)) {
            // The check above returns true only with a conference present, so the pointer isn't
            // tested again.
            Engine()->ShareContentFromStorage(lContentId, shDocument);
            return true;
        }
        ShowDialog(itError, u"Unable to share the document.", u"Unable to share this document type.");
        return false;
    });
}

bool THXCommands::ShareFilesFromStorage(const std::vector<String>& lContentIds,
                                        const std::vector<String>& lContentNames,
                                        const std::vector<int64_t>& lContentSizes) {
    return Guarded(this, u"ShareFilesFromStorage", false, [&] {
        TvxConference* engine = Engine();
        if (!engine) return false;
        // Taken once before the loop, so names are compared with the Files list as it was at the
        // start. Without a files view the duplicate test is left out.
        std::unique_ptr<TStringList> listed = FViews.Files ? FViews.Files->GetDstSharedFiles() : nullptr;
        bool shared = false, duplicates = false;
        // The three lists run in parallel; stopping at the shortest keeps every index valid in all
        // of them.
        const size_t count = std::min({lContentIds.size(), lContentNames.size(), lContentSizes.size()});
        for (size_t i = 0; i < count; ++i) {
            const String& name = lContentNames[i];
            // The tests run in the order empty, too large, already listed, and each one skips just
            // its own file. A file of exactly 15000000 bytes is still shared, one of 15000001 is
            // not.
            if (lContentSizes[i] == 0) {
                ShowDialog(itWarning, u"Empty file",
                           Format(u"The file \"%s\" is empty and will not be shared.", {name}));
            } else if (lContentSizes[i] > cMaxHandoutBytes) {
                ShowDialog(itError, Format(u"Share Handouts size is limited to %d MB.", {15}), name);
            } else if (listed && listed->IndexOf(name) >= 0) {
                // Only noted here, so that any number of duplicates leads to one message after the
                // loop, while empty and oversized files are reported one by one.
                duplicates = true;
            } else {
                engine->ShareContentFromStorage(lContentIds[i], shFile);
                shared = true;
            }
        }
        if (duplicates)
            ShowDialog(itWarning, u"Duplicate files",
                       String(u"One or more files you selected are already shared with the same name. These files "
                              u"are ignored.") +
                           u"\n" + u"You can only share files whose names do not already appear in the Files list.");
        // True as soon as one file was handed to the conference, even if others were refused.
        return shared;
    });
}
