// The controller's handlers of the engine events that report how the meeting goes once it runs: errors,
// waiting, the meeting's name, messages and lock state, and the attendees' levels and privileges; and the
// binding of those events, with the attendee events the attendee logic takes directly.
#pragma once

#include <functional>

#include "client/logic/HX.Logic.Clock.h"
#include "client/logic/HX.View.Configurator.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"

class TvxConference;
class IViewMain;
class IViewAttendees;
class IViewConference;
class IViewNotification;
class IViewDisplayMessage;
class IViewDialog;
class IViewFiles;
class IViewPrivileges;
class IViewMyVideo;
class IViewMyMic;
class IViewMyQVPC;
class IViewMySpeaker;
class IViewAllDevices;
struct TIntercallUserData;
class TClientSettings;

// The views of the main window these handlers talk to; each may be missing.
struct TEngineEventViews {
    IViewMain* Main = nullptr;
    IViewAttendees* Attendees = nullptr;
    IViewConference* Conference = nullptr;
    IViewNotification* Notification = nullptr;
    IViewNotification* Error = nullptr;
    IViewDisplayMessage* DisplayMessage = nullptr;
    IViewDialog* Dialog = nullptr;
    IViewFiles* Files = nullptr;
    IViewPrivileges* Privileges = nullptr;
    // The device pop-ups.
    IViewMyVideo* MyVideo = nullptr;
    IViewMyMic* MyMic = nullptr;
    IViewMyQVPC* MyQVPC = nullptr;
    IViewMySpeaker* MySpeaker = nullptr;
    IViewAllDevices* AllDevices = nullptr;
};

// What the handlers ask of the rest of the controller; an unset hook answers the neutral value.
struct TEngineEventHooks {
    std::function<String()> ProductName;
    // Milliseconds since the meeting was entered; unset or negative: not entered.
    std::function<int64_t()> MillisecondsSinceEntered;
    // The video settings, opened by the engine's video errors.
    std::function<void()> ShowVideoSettings;
    // The own audio preference follows the call provider's states.
    std::function<void()> UpdateAudioPreference;
    std::function<String(const String& lMessage)> TranslateProxyErrorMessage;
    // The path of the first registered preferred application (empty when none).
    std::function<String()> FirstPreferredApplicationPath;
    // The controller's settings step after the server's client settings arrived.
    std::function<void()> ApplySettings;
    // The meeting records by itself, and the question of its recording state, asked again when the own
    // record privilege changes.
    std::function<bool()> IsAutomaticRecordAvailable;
    std::function<void()> InquireRecordingState;
    // The own microphone opened before a recording device was chosen brings the wizard's audio page: whether
    // the meeting has opened, whether a device was chosen, how many the mixer lists, and the page's waiting.
    std::function<bool()> ConferenceHasOpened;
    std::function<bool()> AudioRecordDeviceSelected;
    std::function<int()> RecordingDeviceCount;
    std::function<void(TConfiguratorPart lPart)> ConfiguratorPageWaiting;
    // The push-to-talk window follows the own audio and the meeting's audio settings.
    std::function<void()> UpdatePTT;
};

class THXEngineEvents : public TObject {
  public:
    // Error types of the engine.
    static constexpr int32_t cErrorSession = 100;
    static constexpr int32_t cPrivilegesBaseMs = 3000;
    static constexpr int32_t cPrivilegesPerGainMs = 500;

    explicit THXEngineEvents(TvxConference* lConference);

    void Initialize(const TEngineEventViews& lViews) { FViews = lViews; }
    void Finalize() { FViews = TEngineEventViews(); }
    TEngineEventHooks& Hooks() { return FHooks; }
    // Points the engine's events at these handlers and at the attendee logic.
    void Bind();

    void ConferenceError(TObject* Sender, int32_t lErrorType, int32_t lErrorCode, const String& lDescription);
    void ConferenceWaiting(TObject* Sender, const TBytes& lData);
    void ConferenceDoneWaiting(TObject* Sender, const TBytes& lData);
    void ConferenceUpdate(TObject* Sender, const String& lDN);
    void ConferenceCN(TObject* Sender, const String& lCN);
    void ConferenceMessage(TObject* Sender, const TBytes& lData);
    void ConferenceDefaultRole(TObject* Sender, TDefaultRole lDefaultRole);
    void ConferenceUserLevel(TObject* Sender, const String& lUserDN, TUserLevel lUserLevel);
    void ConferenceUserPrivileges(TObject* Sender, const String& lUserDN, TPrivileges lPrivileges);
    void ConferenceUserRoomSystemShareEnabled(TObject* Sender, const String& lUserDN, bool lEnabled);
    void ConferenceAudioType(TObject* Sender, TAudioType lAudioType, bool lSelfControl);
    void ConferenceCallProvider(TObject* Sender, TCallProvider lCallProvider);
    void ConferenceUserAudioState(TObject* Sender, const String& lUserDN, TAudioState lAudioState);
    void ConferenceUserAudioChange(TObject* Sender, const String& lUserDN);
    void ConferenceUserAudioConferenceType(TObject* Sender, const String& lUserDN,
                                           TAudioConferenceType lAudioConferenceType);
    void ConferenceUserIntercall(TObject* Sender, const String& lUserDN, const TIntercallUserData& lIntercall);

    // ---- the meeting's settings and recording (HX.Logic.EngineEvents.Conference.cpp)
    void ConferenceSettings(TObject* Sender, const TClientSettings& lSettings);
    void ConferenceRecordingUserAdd(TObject* Sender, const String& lUserDN);
    void ConferenceRecordingUserDelete(TObject* Sender, const String& lUserDN);
    void ConferenceSSRecordingError(TObject* Sender, const String& lMessage, bool lStopRecording);
    void ConferenceSSRecordingState(TObject* Sender, TRecordingState lRecordingState, int32_t lRecordedTime);

    // ---- raised hands (HX.Logic.EngineEvents.Hands.cpp)
    void ConferenceRaiseHandAdd(TObject* Sender, const String& lUserDN, const String& lUserCN);
    void ConferenceRaiseHandDelete(TObject* Sender, const String& lUserDN);
    void ConferenceRaiseHandDeleteAll(TObject* Sender);

    // The privileges message of a change from lPrevious to lPrivileges: the lines of the gained ones and the
    // time it stays.
    static String GainedPrivilegesText(TPrivileges lPrevious, TPrivileges lPrivileges, int32_t& lDisplayTimeMs);

  private:
    void BindConference();
    void BindHands();
    void ShowErrorNotification(const String& lText);
    void UpdateDevicePopups();
    void UpdatePTT();
    void UpdateChats();
    String ProductName() const;
    bool UsesWaitingRoom() const;

    TvxConference* const FConference;
    // Main thread only.
    TEngineEventViews FViews;
    TEngineEventHooks FHooks;
    bool FLastConferenceEnable = true;
    TWaitingRoomState FLastWaitingRoomState = wrOpen;
};
