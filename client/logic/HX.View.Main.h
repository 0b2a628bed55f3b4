// The main window as the application controller drives it: caption, commands, audio and video controls,
// chat and attendee panels, recording indicators and the prompts it asks for the logic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/MessageWindows.h"
#include "platform/rtl/SysUtils.h"

class IvxDeviceMessage;
class TMediaShare;
class TConferenceMediaSharePresenter;
class TXMLHXSettings;

// Methods keep their order (the slot order of the windows that implement them), also those that a view
// implements as doing nothing: the logic calls them.
class IViewMain {
  public:
    // When lForce, or while the terms of service are not agreed, the close cannot be cancelled.
    virtual void CloseMainForm(bool lForce) = 0;
    virtual bool IsClosing() = 0;
    virtual void UpdateCaption(const String& lText) = 0;
    virtual void UpdateControls() = 0;
    // Clears the meeting's state before a reconnect to another server.
    virtual void Reset() = 0;
    virtual void VoIPAudioLockup() = 0;
    virtual HWND GetWindowHandle() = 0;
    // Modal; true when accepted.
    virtual bool ShowTermsOfService() = 0;
    virtual void ProcessMessages() = 0;
    virtual void PrivilegesChanged(const String& lUserDN, TPrivileges lPrivileges, const String& lTitle,
                                   const String& lMessage, int32_t lDisplayTimeMs) = 0;
    // Empty texts for other users than the own.
    virtual void UserLevelChanged(const String& lUserDN, TUserLevel lLevel, const String& lTitle,
                                  const String& lMessage) = 0;
    virtual void UpdateAttendeeNumber() = 0;
    virtual void ActivateMainForm() = 0;
    virtual void CloseMainMenu() = 0;
    virtual void UpdateAudioEnabled(bool lEnabled) = 0;
    virtual void HideAudioControls() = 0;
    // Two places without a use; they keep the order of the methods after them.
    virtual void Reserved16() = 0;
    virtual void Reserved17() = 0;
    virtual void UpdateAudioControlMenu(TAudioType lAudioType, bool lSelfControl, TUserLevel lOwnLevel) = 0;
    virtual void UpdateSpeakerMuteState(bool lMuted) = 0;
    virtual void UpdateAudioVideoControls() = 0;
    // An empty DN: all users.
    virtual void ReloadAudioSettings(const String& lUserDN) = 0;
    virtual void UpdateIntegratedAudio() = 0;
    virtual void UpdateAudioSourceControls() = 0;
    virtual void UpdateVideoQuality(TUserLevel lOwnLevel, TVideoQuality lQuality) = 0;
    // The logic passes 2147483647 for a default maximum of 0.
    virtual void UpdateVideoResolutionControls(TUserLevel lOwnLevel, int32_t lMaxWidth, int32_t lMaxHeight,
                                               int32_t lDefaultMaxWidth, int32_t lDefaultMaxHeight) = 0;
    virtual void HideVideoControls() = 0;
    virtual void UpdateVideoControlMenu(TVideoType lVideoType, bool lSelfControl, TUserLevel lOwnLevel) = 0;
    virtual void ReloadVideoSettings(const String& lUserDN) = 0;
    virtual void UpdateFrameRateMenu(int32_t lFrames, bool lIsHost) = 0;
    virtual void ShowChat(bool lActivate) = 0;
    virtual void HideChat() = 0;
    virtual void ShowAttendees() = 0;
    virtual void HideAttendees() = 0;
    // Runs the media profiler modally; answers the speed factor it measured (0: nothing measured).
    virtual double ShowMediaProfiling(TConferenceMediaSharePresenter* lShare) = 0;
    // Proxy credentials; true when confirmed.
    virtual bool GetUserNamePassword(String& lUser, String& lPassword, bool& lSave) = 0;
    virtual void UpdateDefaultRoleMenu(TUserLevel lRole) = 0;
    virtual void StopRecordingCloud() = 0;
    virtual void ShowRecordingByOthers(const String& lUserDN) = 0;
    virtual void HideRecordingByOthers() = 0;
    virtual void SetRecordingCloudState(TRecordingState lState, int32_t lSeconds) = 0;
    virtual void NotifyLocalRecordingError() = 0;
    virtual void NotifyLocalRecordingWarning() = 0;
    virtual void PhoneBridgeConnection(bool lConnected) = 0;
    // Modal; the answer goes to THXLogic.NewScreenName, cancel closes the main window.
    virtual void AskScreenName(const String& lDefaultName) = 0;
    // True when the user wants to use the device.
    virtual bool ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage, bool& lDoNotShowAgain) = 0;
    // lMonitors is the monitor list as the engine received it.
    virtual bool SelectMonitor(const TBytes& lMonitors, int32_t& lMonitor) = 0;
    // False when cancelled.
    virtual bool SelectMonitors(const TBytes& lMonitors, std::vector<int32_t>& lChosen) = 0;
    virtual bool ShowShareLiveOptions(TXMLHXSettings& lSettings) = 0;
    // The window fills the controller's hot-key states from the settings.
    virtual void ApplyHotKeys(TXMLHXSettings& lSettings) = 0;
    // lApply: the apply-my-layout hot key, else follow-my-layout.
    virtual void HotKeyPressed(bool lApply) = 0;
    virtual bool IsKeyDown(int32_t lVirtualKey) = 0;
    virtual void SetContactsMenuVisible(bool lVisible) = 0;
    virtual void ShowGuidance(bool lAutomatically) = 0;
    virtual void CloseGuidance() = 0;

  protected:
    virtual ~IViewMain() = default;
};
