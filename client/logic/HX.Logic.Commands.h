// THXCommands: the commands the application controller offers the windows. The set-up wizard and its pages,
// the settings, privileges, invitation, audio-preference and network-tool dialogs, the audio reset with its
// processing options and the guard against device starts that crashed a previous run, the hot keys, the
// invitation by phone and the sharing of content from the storage. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/logic/HX.View.Configurator.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"

class TvxConference;
class TLogicTimer;
class TNetworkTools;
class TConfigurator;
class IViewMain;
class IViewDialog;
class IViewFactory;
class IViewFiles;
class IViewNotification;
class IViewConfigurator;
class IViewAudioPreference;
class IViewInviteMeetingRoom;
class IViewNetworkTools;
class IViewPTT;
class TXMLAudioDevice;

// The modifier bits of a hot key.
inline constexpr uint8_t cHotKeyShift = 1;
inline constexpr uint8_t cHotKeyAlt = 2;
inline constexpr uint8_t cHotKeyCtrl = 4;

struct THotKeyState {
    int32_t Key = 0; // virtual key; 0: no hot key
    uint8_t Shift = 0;
    bool Down = false;
};

enum THotKey : uint8_t { hkStopSharing, hkAudio, hkStopControl, hkFollowMyLayout, hkApplyMyLayout };

struct TCommandViews {
    IViewMain* Main = nullptr;
    IViewDialog* Dialog = nullptr;
    IViewFactory* Factory = nullptr;
    IViewFiles* Files = nullptr;
    IViewNotification* Notification = nullptr;
    IViewNotification* Error = nullptr;
};

// What the commands ask of feature logic that lives elsewhere; an unset hook does nothing.
struct TCommandHooks {
    // Closes the active share (media share first) when the own user may.
    std::function<void()> StopSharing;
    std::function<void()> StopControl;
    // Whether push-to-talk is available and enabled now.
    std::function<bool()> PTTAvailable;
    std::function<bool()> PTTEnabled;
};

class THXCommands : public TObject {
  public:
    static constexpr uint32_t cConfiguratorTimerMs = 1000;
    static constexpr int64_t cMaxHandoutBytes = 15000000;
    static constexpr int32_t cButtonTryAgain = 100;
    static constexpr int32_t cVirtualKeyShift = 16;
    static constexpr int32_t cVirtualKeyCtrl = 17;
    static constexpr int32_t cVirtualKeyAlt = 18;

    // lConference: null, the data module's at each call.
    explicit THXCommands(TvxConference* lConference = nullptr);
    ~THXCommands() override;
    THXCommands(const THXCommands&) = delete;
    THXCommands& operator=(const THXCommands&) = delete;

    void Initialize(const TCommandViews& lViews);
    // Lets go of the views and the dialogs made through them.
    void Finalize();
    TCommandHooks& Hooks() { return FHooks; }
    TConfigurator& GetConfigurator() { return *FConfigurator; }
    IViewConfigurator* GetConfiguratorView() const { return FViewConfigurator; }

    // ---- the set-up wizard
    void ShowConfigurator(bool lWithVerification, TConfiguratorParts lParts, bool lAutomatically);
    void ShowAudioSetting();
    void ShowVideoSetting(bool lAutomatically);
    void ShowCall(bool lAutomatically);
    // When the meeting is entered: true when the wizard was shown.
    bool PromptForConfigurator();
    // A device event asks for a page; once the meeting has opened the wizard timer shows the waiting pages.
    void ConfiguratorPageWaiting(TConfiguratorPart lPart, bool lConferenceHasOpened);
    TConfiguratorParts GetConfiguratorPartsToShow() const { return FConfiguratorPartsToShow; }
    void TimerConfiguratorExpired(TObject* Sender);
    bool GetAudioRecordDeviceSelected() const { return FAudioRecordDeviceSelected; }
    void SetAudioRecordDeviceSelected(bool lSelected) { FAudioRecordDeviceSelected = lSelected; }
    bool IncludeConfiguratorPages(TConfiguratorParts& lParts);
    void ExcludeConfiguratorPages(TConfiguratorParts& lParts);

    // ---- dialogs
    bool ShowSettings();
    bool ShowConnectionSettings();
    void ShowSharingSetting();
    void ShowPrivileges(const String& lUserDN);
    void ShowInviteMeetingRoom(bool lDialInPage);
    // Null until the room-system window was first asked for.
    IViewInviteMeetingRoom* GetInviteMeetingRoomView() const { return FViewInviteMeetingRoom; }
    void ShowMyAudioSettings();
    // The audio-preference view, made through the factory when missing.
    void ShowAudioPreference(bool lForPhoneBridge);
    // The audio preference, when it exists, shows the call's state.
    void UpdateAudioPreference();
    // The user's command, or a host's request (lRun, lUserDN: the host that gets the report).
    void ShowNetworkTools(TNetworkTool lTool, const String& lServerAddress, bool lRun = false,
                          const String& lUserDN = String());
    TNetworkTools* GetNetworkTools() const { return FNetworkTools.get(); }
    void TakeHostOrPresenter();
    void UpdatePTT();

    // ---- audio devices
    // The devices voice opens: the stored choice while the sound server still lists it, else the system's
    // default device; a stored microphone that is still there counts as chosen.
    void ApplyAudioDevices();
    bool ResetAudio();
    void ApplyAudioProcessingOptions(TXMLAudioDevice* lDevice);
    void ApplyAudioVAD(bool lEnable);
    void ApplyAudioDoDUDCallback(bool lEnable);
    bool CanOpenAudio();
    bool CanOpenVideo();
    // The installation-wide marks of a device start in progress (audio: true, video: false).
    bool GetAVInitializing(bool lAudio);
    void SetAVInitializing(bool lAudio, bool lInitializing);

    // ---- hot keys
    THotKeyState& HotKey(THotKey lKey) { return FHotKeys[lKey]; }
    void HotKeyTimerExpired();

    // ---- invitations and the content storage
    void InviteByCall(const String& lPrefix, const String& lPhone, const String& lExtension);
    bool CanShareDocumentFileFromStorage(const String& lContentId, const String& lContentName);
    bool ShareDocumentFileFromStorage(const String& lContentId, const String& lContentName);
    bool ShareFilesFromStorage(const std::vector<String>& lContentIds, const std::vector<String>& lContentNames,
                               const std::vector<int64_t>& lContentSizes);

  private:
    TvxConference* Engine() const;
    IViewConfigurator* ConfiguratorView();
    bool UsesComputerAudio();
    bool UsesPhoneAudio();
    bool AskTryAgain(const String& lTitle, const String& lFirst, const String& lSecond);
    void ShowDialog(int lKind, const String& lTitle, const String& lText);

    TvxConference* const FConference;
    TCommandViews FViews;
    TCommandHooks FHooks;
    IViewConfigurator* FViewConfigurator = nullptr;
    IViewAudioPreference* FViewAudioPreference = nullptr;
    IViewInviteMeetingRoom* FViewInviteMeetingRoom = nullptr;
    IViewNetworkTools* FViewNetworkTools = nullptr;
    IViewPTT* FViewPTT = nullptr;
    std::unique_ptr<TNetworkTools> FNetworkTools;
    std::unique_ptr<TConfigurator> FConfigurator;
    std::unique_ptr<TLogicTimer> FTimerConfigurator;
    TConfiguratorParts FConfiguratorPartsToShow;
    bool FAudioRecordDeviceSelected = false;
    THotKeyState FHotKeys[5];
};
