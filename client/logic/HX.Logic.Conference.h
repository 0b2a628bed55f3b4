// The feature logic of the meeting as a whole: connection, lock, audio sources and telephone-bridge
// facilities, the plan's feature switches, recording on the server, invitations, room systems, the waiting
// room, branding and the default role. Nearly every answer is computed from the engine's meeting record at
// the moment of the call; nothing is cached.
#pragma once

#include <functional>
#include <vector>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TvxConference;
class TAttendeeLogic;
class IViewMain;

// The call provider's texts of the meeting's telephone bridge, which the conference logic passes on.
class ICallProviderTexts {
  public:
    virtual String GetCountries(bool lInternational) = 0;
    virtual String GetCountry(const String& lCountryCode) = 0;
    virtual String GetCountryCode() = 0;
    virtual String GetCountryPrefix(const String& lCountry) = 0;
    virtual String GetPhoneNumbers(const String& lCountry) = 0;
    virtual String GetDefaultCountry() = 0;
    virtual String GetConferenceCode() = 0;
    virtual String GetConferenceCodeOnly() = 0;
    virtual String GetPINCode() = 0;

  protected:
    virtual ~ICallProviderTexts() = default;
};

// What the conference logic asks of the controller and of the parts of the engine still to come; an unset
// hook answers the neutral value (nothing, false, an empty text).
struct TConferenceLogicHooks {
    // The controller's product name (the branding name where the meeting has one).
    std::function<String()> ProductName;
    std::function<TDateTime()> ConferenceOpenTime;
    std::function<bool()> LayoutLoaded;
    // The controller's mode list holds custom modes.
    std::function<bool()> HasCustomMode;
    std::function<ICallProviderTexts*()> CallProvider;
    // The voice engine's playback mute (all remote voices).
    std::function<void(bool lMute)> SetAudioListenerMute;
    // The user's mail program; SendEMail of the common library unless a test replaces it.
    std::function<bool(const String& lSubject, const String& lBody, uint8_t lFormat, String& lErrorMsg)> SendEMail;
    // Opens an address in the default browser; ShellOpen unless a test replaces it.
    std::function<void(const String& lUrl)> OpenUrl;
};

class TConferenceLogic : public TObject {
  public:
    // At most this many entries of the room-system call history are offered.
    static constexpr size_t cMaxRoomSystemHistories = 10;
    // A screen name has at most this many UTF-16 code units.
    static constexpr size_t cMaxScreenNameLength = 127;
    static constexpr const char16_t* cRoomSystemContactsPath = u"/_user/RoomSystemContacts.aspx";

    // Registers for the main window's closing (dispatcher event 1), which frees the object.
    TConferenceLogic(TvxConference* lConference, TAttendeeLogic* lAttendees);
    ~TConferenceLogic() override;
    TConferenceLogic(const TConferenceLogic&) = delete;
    TConferenceLogic& operator=(const TConferenceLogic&) = delete;

    TConferenceLogicHooks& Hooks() { return FHooks; }
    // The controller's main view (optional).
    void SetMainView(IViewMain* lViewMain) { FViewMain = lViewMain; }
    // The engine the logic works on.
    TvxConference* GetConference() const { return FConference; }

    const TConferenceFeatures& GetConferenceFeatures() const { return FFeatures; }
    void SetConferenceFeatures(const TConferenceFeatures& v) { FFeatures = v; }
    TRoomSystemProtocolTypes GetAvailableRoomSystemProtocols() const { return FAvailableRoomSystemProtocols; }
    void SetAvailableRoomSystemProtocols(TRoomSystemProtocolTypes v) { FAvailableRoomSystemProtocols = v; }

    // ---- connection, lock, roles
    bool IsConnected();
    bool IsConferenceLocked();
    bool IsConferenceLockAvailable();
    bool IsConferenceLockEnable();
    bool IsEndMeetingEnable();
    bool IsTakingHostOrPresenterEnable();
    bool IsInviteAvailable();
    bool IsInviteEnable();
    bool IsDefaultRoleEnabled();
    bool IsValidScreenName(const String& lNewScreenName);
    bool IsVerticalStandard();
    bool IsVerticalAECM();
    bool IsCustomBrandingEnabled();
    bool IsWhiteLabelAllowed();
    bool IsWhiteLabelEnabled();
    bool IsFollowMyLayoutEnable();
    bool IsApplyMyLayoutEnable();
    bool IsSecureConnectEnable();
    bool IsRegistration();
    bool IsRequiredRegistration();
    bool isModeEnable();
    bool IsModeCustomOnly();
    bool HasCustomMode();

    // ---- audio sources and the telephone bridge
    bool IsAudioVoIP();
    bool IsAudioPhone();
    bool IsAudioQVPC();
    bool IsAudioVoIPtoPSTN();
    bool IsAudioDialTypeDialIn();
    bool IsAudioDialTypeDialMe();
    bool IsAudioDialTypeAlreadyDialIn();
    bool IsVoipAvailable();
    bool IsDialInAvailable();
    bool IsDialOutAvailable();
    bool IsInviteDialOutAvailable();
    bool HasBothTollNumbers();

    // ---- waiting room
    bool UseWaitingList();
    bool IsWaitingRoomAvailable();
    bool IsWaitingRoomManualState();
    bool IsWaitingRoomEnable();
    bool IsWaitingRoomManualClosed();
    bool IsWaitingRoomLimitedClosed();
    bool IsWaitingRoomClosed();

    // ---- recording and the plan's feature switches (the meeting record's, not ConferenceFeatures)
    bool IsAutomaticRecordAvailable();
    bool IsFeatureLocalRecordingAvailable();
    bool IsFeatureRecordingAvailable();
    bool IsFeatureRaiseHandAvailable() { return true; }
    bool IsFeatureAnnotationAvailable();
    bool IsFeatureAudioAvailable();
    bool IsFeatureChatAvailable();
    bool IsFeatureInviteAvailable();
    bool IsFeatureJoinLeaveSoundAvailable();
    bool IsFeaturePrintShareAvailable();
    bool IsFeatureRemoteControlAvailable();
    bool IsFeatureRemoteFileAccessAvailable();
    bool IsFeatureRemoteGiveControlAvailable();
    bool IsFeatureSaveShareAvailable();
    bool IsFeatureServerRecordingAvailable();
    bool IsFeatureShareApplicationAvailable();
    bool IsFeatureShareBrowserAvailable();
    bool IsFeatureShareDesktopAvailable();
    bool IsFeatureShareDocumentAvailable();
    bool IsFeatureShareFilesHandoutsAvailable();
    bool IsFeatureShareMediaAvailable();
    bool IsFeatureSharePPTAvailable();
    bool IsFeatureShareRegionAvailable();
    bool IsFeatureShareWhiteboardAvailable();
    bool IsFeatureVideoAvailable();
    bool IsFeatureVoiceActivationAvailable();

    // ---- room systems
    bool IsRoomSystemSIPAvailable();
    bool IsRoomSystemSIPSAvailable();
    bool IsRoomSystemH323Available();
    bool IsRoomSystemShareContactsAvailable();
    // A protocol is enabled, the meeting holds a room-system licence and it uses no waiting list.
    bool IsRoomSystemAvailable();
    bool IsRSDialInAvailable();
    // Both answer whether one more room system may be brought in.
    bool IsRSDialInEnabled();
    bool IsRSDialOutEnabled();

    // ---- readings
    String GetConferenceCN();
    String GetParticipantPassword();
    String GetReplyTo();
    bool GetEmailToSelf();
    TMessageTemplate* GetEmailInvite();
    TGUID GetEmailInviteID();
    // The list is the caller's; the templates stay the meeting record's.
    std::vector<TMessageTemplate*> GetInviteTemplates();
    int32_t GetMaxVideoWidth();
    int32_t GetMaxVideoHeight();
    int32_t GetMaxVideoFrames();
    int32_t GetDefaultMaxVideoWidth();
    int32_t GetDefaultMaxVideoHeight();
    int32_t GetDefaultMaxVideoFrames();
    int32_t GetRemotePort();
    String GetConnection();
    String GetSSLCipherString();
    TDateTime GetConferenceOpenTime();
    static TUserLevel GetRoleLevel(TDefaultRole lDefaultRole);
    String GetCountries(bool lInternational);
    String GetCountry(const String& lCountryCode);
    String GetCountryCode();
    String GetCountryPrefix(const String& lCountry);
    String GetPhoneNumbers(const String& lCountry);
    String GetDefaultCountry();
    String GetConferenceCode();
    String GetConferenceCodeOnly();
    String GetPINCode();
    // The contacts stay the meeting record's; a null list answers false.
    bool GetRoomSystemAddressBooks(std::vector<TRoomSystemContact*>* lContacts);
    TRoomSystemContact* GetRoomSystemContact(const String& lContactId);
    // Appends the most recently used entries of the call history, at most cMaxRoomSystemHistories.
    bool GetRoomSystemHistories(std::vector<TRoomSystemContact*>* lHistories);
    // Empty unless the local user is host.
    TRSDialInInfosArray GetRoomSystemDialInInfos();
    String GetRoomSystemInvitationSubject();
    String GetRoomSystemInvitationMessage(const String& lAddress);
    // The branding texts and logos; empty unless IsWhiteLabelEnabled.
    String WLHomeURL();
    String WLOnlineManualURL();
    String WLPrivacyPolicyURL();
    String WLTOSURL();
    String WLTroubleShootingURL();
    String WLTutorialURL();
    TBytes WLProductLogoData();
    TBytes WLCompanyLogoData();

    // ---- commands
    void LockConference();
    void UnlockConference();
    void ChangeConferenceLockStatus();
    void OpenWaitingRoom();
    void CloseWaitingRoom();
    void CallDialOut(const String& lUserDN, const String& lName, const String& lPhone, const String& lExtension);
    void CallHangup(const String& lUserDN);
    void SetAudioDialType(TAudioDialType lAudioDialType);
    void SetMaxVideoResolution(int32_t lWidth, int32_t lHeight);
    void SetMaxVideoFrames(int32_t lFrames);
    void SendInvitation(TObject* Sender, const TGUID& lConferenceID, const TGUID& lMessageTemplateID,
                        const String& lMessage, const String& lSubject, const String& lReplyTo,
                        TContentType lContentType, const String& lEMails, bool lEMailToSelf, bool& SendResult);
    bool InviteByEmailForRoomSystem(const String& lAddress, String& lErrorMsg);
    void OpenEditAddressPage();
    void CreateAddress();
    void DeleteAddress(const String& lDN);
    void MakeIPCall(const String& lAddress);
    void HangUpIPCall(const String& lDN);
    void HangUpRoomSystem(const String& lDN);
    bool ValidateAddress(const String& lAddress) { return !lAddress.empty(); }
    void SendDtmf(const String& lDN, const String& lDtmf, TRoomSystemDtmfMode lMode);
    void UpdateRoomSystemMixedUsers(const std::vector<String>& lDNs);
    void NotifyStartRecording();
    void NotifyStopRecording();
    void SSRecordingPause();
    void SSRecordingResume();
    void SSRecordingStop();
    void SSRecordingSharedStop();
    void SSRecordingInquireState();
    void ChangeDefaultRoleLevel(TDefaultRole lDefaultRole);
    // Moves the local user's audio between VoIP and the telephone bridge.
    void UpdateIntegratedAudio(bool lSwitched);
    void ShowGuidance(bool lIsAutomatically);
    void CloseGuidance();

  private:
    void MainFormClosing(TObject* Sender, const String& lNotifyDN);
    TVCSConferenceData& Data();
    bool IsHost();
    bool AudioSourcesAre(TAudioSources lSources);
    bool HasCallProviderSource();
    TWaitingRoomState WaitingRoomState();
    String WebServerUrl();
    String ProductName();
    template <class F> String ForwardToCallProvider(const char16_t* lName, F&& lCall);

    TvxConference* const FConference;
    TAttendeeLogic* const FAttendees;
    // Main thread only.
    IViewMain* FViewMain = nullptr;
    TConferenceLogicHooks FHooks;
    TConferenceFeatures FFeatures;
    TRoomSystemProtocolTypes FAvailableRoomSystemProtocols;
    TAudioState FPrevAudioState = asUnknown;
};

// The engine the conference logic is made with; the data module sets it before the first ConferenceLogic().
void SetConferenceLogicConference(TvxConference* lConference);
// The singleton, made on first use with the attendee logic; it frees itself when the main window closes.
TConferenceLogic* ConferenceLogic();
bool HasConferenceLogic();
