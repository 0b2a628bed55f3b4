// The feature logic of voice in the meeting: whether audio exists, how each attendee takes part (VoIP,
// dialled in, called back by the telephone bridge, room system), who may mute, unmute or hang up whom, the
// local user's own telephone call while the bridge calls back, push-to-talk and the speaker mute. It keeps
// no state: every answer is computed from the engine and the attendee logic at the moment of the call.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TvxConference;
class TAttendeeLogic;
class TDevices;
class IViewMain;

enum TAudioUserType : uint8_t {
    autRoomSystemVoIP,
    autRoomSystemNoAudio,
    autRoomSystemPhone,
    autVoIP,
    autDialIn,
    autDialMe,
    autDialNoAudio,
    autPhone,
    autUnknown
};

class TAudioLogic : public TObject {
  public:
    // Null arguments: the data module's engine, AttendeeLogic() and the controller's devices at each call.
    explicit TAudioLogic(TvxConference* lConference = nullptr, TAttendeeLogic* lAttendees = nullptr,
                         TDevices* lDevices = nullptr);

    // The controller's main view (optional) and its audio settings command.
    void SetMainView(IViewMain* lViewMain) { FViewMain = lViewMain; }
    IViewMain* GetMainView() const { return FViewMain; }
    void SetShowMyAudioSettings(std::function<void()> lShow) { FShowMyAudioSettings = std::move(lShow); }

    // ---- availability and classification
    TAudioUserType GetAudioUserType(const String& lUserDN);
    bool IsAudioAvailable();
    bool IsMyAudioAvailable();
    bool IsMyAudioVoIPAvailable();
    bool IsExistingMyPlaybackDevice();
    bool IsExistingMyRecordingDevice();
    bool IsExistingUserPlaybackDevice(const String& lUserDN);
    bool IsExistingUserRecordingDevice(const String& lUserDN);
    bool IsVoIPUser(const String& lUserDN);
    bool IsCallUser(const String& lUserDN);
    bool IsRoomSystemVoipUser(const String& lUserDN);
    bool IsRoomSystemNoAudioUser(const String& lUserDN);
    bool IsRoomSystemUser(const String& lUserDN);
    bool IsDialInUser(const String& lUserDN);
    bool IsDialMeUser(const String& lUserDN);
    bool IsDialNoAudioUser(const String& lUserDN);
    bool IsUserAudioAcitve(const String& lUserDN);
    bool IsAudioMuted(const String& lUserDN);
    bool IsAudioUnmuted(const String& lUserDN);
    bool IsMyAudioMuted();
    bool IsMyAudioUnmuted();
    bool IsMyAudioSpeakerMuted();
    bool IsMyAudioSpeakerUnmuted();

    // ---- mute control
    bool IsAudioControlEnabled(const String& lUserDN);
    bool IsMyAudioControlEnabled();
    bool IsAudioMuteEnabled(const String& lUserDN);
    bool IsAudioUnmuteEnabled(const String& lUserDN);
    bool IsMyAudioMuteEnabled();
    bool IsMyAudioUnmuteEnabled();
    bool IsAllAudioMuteEnabled();
    bool IsAllAudioUnmuteEnabled();
    bool IsAudioSettingsEnable(const String& lUserDN);
    // Exactly one DN, then the single form.
    bool IsAudioSettingsEnable(const TStringDynArray& lUserDNs);
    bool IsMyAudioHangupEnabled();
    bool IsPushToTalkAvailable();
    bool IsPushToTalkEnable();

    // ---- the telephone bridge; the list forms hold when the single form holds for one DN at least
    bool IsQVPCHangupAvailable(const String& lDN);
    bool IsQVPCMuteAvailable(const String& lDN);
    bool IsQVPCUnmuteAvailable(const String& lDN);
    bool IsQVPCHangupEnable(const String& lDN);
    bool IsQVPCMuteEnable(const String& lDN);
    bool IsQVPCUnmuteEnable(const String& lDN);
    bool IsQVPCHangupAvailable(const TStringDynArray& lDNs);
    bool IsQVPCMuteAvailable(const TStringDynArray& lDNs);
    bool IsQVPCUnmuteAvailable(const TStringDynArray& lDNs);
    bool IsQVPCHangupEnable(const TStringDynArray& lDNs);
    bool IsQVPCMuteEnable(const TStringDynArray& lDNs);
    bool IsQVPCUnmuteEnable(const TStringDynArray& lDNs);

    // ---- the local user's own call while the bridge calls back
    bool DuringDialMe();
    bool DuringDialing();
    bool IsDialStateDialing();
    bool IsDialStateRinging();
    bool IsDialStateAnswerd();
    bool IsDialStateConnected();

    // ---- readings
    TAudioState GetInitialAudioStateForDialMe();
    int32_t GetMyRecordSignalStrength();
    int32_t GetMyPlaybackSignalStrength();
    // lWake is called (on the voice thread) whenever one of the two rises to lLevel or more.
    void WatchMySignalStrength(int32_t lLevel, std::function<void()> lWake);
    String GetAudioPhoneNumber();
    String GetAudioPhoneConferenceCode();
    String GetAudioPhoneAttendeePin();

    // ---- commands
    void MuteUserAudio(const String& lDN);
    void UnmuteUserAudio(const String& lDN);
    void MuteUserAudios(const TStringDynArray& lDNs);
    void UnmuteUserAudios(const TStringDynArray& lDNs);
    void MuteAllAudio();
    void UnmuteAllAudio();
    void MuteMyAudio();
    void UnmuteMyAudio();
    void ChangeMyAudio();
    void ChangeUserAudio(const String& lDN);
    void MuteMyAudioSpeaker();
    void UnmuteMyAudioSpeaker();
    void ChangeMyAudioSpeaker();
    void HangUpMyCall();
    void HangUpUserCall(const String& lDN);
    void SetConferenceAudioType(TAudioType lAudioType);
    void SetConferenceSelfControl(bool lSelfControl);
    void SetAudioPTTKeyDown(bool lValue);
    void ShowMyAudioSettings();

  private:
    TvxConference& Engine() const;
    TAttendeeLogic& Attendees() const;
    TDevices& Devices() const;
    String MyDN() const;
    bool IsHost() const;
    bool AudioSourcesAre(TAudioSources lSources) const;
    TAudioState GetAudioStateOf(const String& lUserDN);
    // The own call state, or false when the bridge has no context or no data for the own DN.
    bool GetMyCallState(TicState& lState);
    bool IsMyCallStateIn(std::initializer_list<TicState> lStates, const char16_t* lMethod);
    // A failure stops the DNs after it.
    void AudioControl(const TStringDynArray& lDNs, TAudioState lState);
    void ApplySpeakerMute(bool lMute);
    template <class F> bool AnyOf(const TStringDynArray& lDNs, const char16_t* lMethod, F&& lSingle);

    TvxConference* const FConference;
    TAttendeeLogic* const FAttendees;
    TDevices* const FDevices;
    // Main thread only.
    IViewMain* FViewMain = nullptr;
    std::function<void()> FShowMyAudioSettings;
};

// The one audio logic, made on first use and kept until the process ends.
TAudioLogic* AudioLogic();
