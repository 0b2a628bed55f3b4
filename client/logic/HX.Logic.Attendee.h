// The feature logic of the people in the meeting: who the local user is, each attendee's level,
// privileges, terminal type, audio and video, raised hands, the waiting room and room systems, the rules
// of the attendee panel's commands and the host's commands to other attendees. Every answer is read from
// the engine on demand.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/uicTypes.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TvxConference;
class TUsers;
class IViewAttendees;
class IViewMain;
class IViewNotification;

enum TAttendeeTerminalType : uint8_t { attPC, attMobile, attPhone, attSIP, attUnknown };

// What the attendee logic asks of the controller and the other feature logic; each unset hook answers
// the neutral value.
struct TAttendeeLogicHooks {
    std::function<void(const String& lCN)> SetNewScreenName;
    std::function<bool()> IsAutomaticRecordAvailable;
    // The layout manager applies the local layout to the others.
    std::function<bool()> LayoutFollowing;
    std::function<void(const String& lUserDN)> ApplyMyLayoutToUser;
    // Milliseconds since the meeting opened (the controller's open time).
    std::function<int64_t()> MillisecondsSinceOpen;
    // The current account's notification settings: balloon on join / leave, sound file on join / leave
    // (empty: no sound).
    std::function<bool(bool lJoin)> NotifyBalloon;
    std::function<String(bool lJoin)> NotifySoundFile;
    std::function<void(const String& lFileName)> PlaySound;
    std::function<void()> RoomSystemUpdateControls;
    std::function<void(const String& lTitle, const String& lUserCN)> ShowRemoteRequestStatus;
};

class TAttendeeLogic : public TObject {
  public:
    explicit TAttendeeLogic(TvxConference* lConference);
    ~TAttendeeLogic() override;
    TAttendeeLogic(const TAttendeeLogic&) = delete;
    TAttendeeLogic& operator=(const TAttendeeLogic&) = delete;

    void Initialize(IViewAttendees* lViewAttendees);
    void Finalize();
    void InitializeFields() {}
    // The controller's views that the arrival and departure handlers use (optional).
    void SetMainViews(IViewMain* lViewMain, IViewNotification* lViewNotification);
    TAttendeeLogicHooks& Hooks() { return FHooks; }
    TUsers& GetAttendees() { return *FAttendees; }

    // ---- identity, levels and attendee data
    String GetMyDN();
    String GetMyCN();
    String GetCN(const String& lUserDN);
    int32_t GetID(const String& lUserDN);
    String GetUserConnection(const String& lUserDN);
    int32_t GetUserPing(const String& lUserDN);
    int32_t GetUserPingRating(const String& lUserDN);
    TvxOperatingSystemType GetUserOSType(const String& lUserDN);
    TvxSystemInformation* GetUserSystemInformation(const String& lUserDN);
    void GetMyPingLowHighAverage(std::vector<int32_t>& lRes);
    std::vector<String> GetDNs();
    bool IsExistingAttendee(const String& lUserDN);
    bool IsExistingOtherAttendees();
    bool IsSelf(const String& lUserDN);
    bool IsConferenceOwner(const String& lUserDN);
    TUserLevel GetUserLevel(const String& lUserDN);
    TUserLevel GetMyUserLevel();
    bool IsUserLevelHost(const String& lUserDN);
    bool IsUserLevelPresenter(const String& lUserDN);
    bool IsUserLevelParticipant(const String& lUserDN);
    bool IsMyUserLevelHost();
    bool IsMyUserLevelPresenter();
    bool IsMyUserLevelParticipant();
    bool IsMyUserLevelHostOrPresenter();
    bool IsMyUserLevelPresenterOrParticipant();
    TPrivileges GetUserPrivileges(const String& lUserDN);
    TPrivileges GetMyPrivileges();
    TUserLevel GetPrevUserLevel(const String& lUserDN);
    void SetPrevUserLevel(const String& lUserDN, TUserLevel lUserLevel);
    TDateTime GetCreatedAt(const String& lUserDN);
    bool IsCongested(const String& lUserDN);
    void SetMyCN(const String& lCN);
    String GetTranslatedCN(const String& lUserDN);
    bool IsAutomaticRecordUser(const String& lUserDN);

    // ---- classification
    TAttendeeTerminalType GetAttendeeTerminalType(const String& lUserDN);
    bool IsPCUser(const String& lUserDN);
    bool IsMobileUser(const String& lUserDN);
    bool IsCallOnlyUser(const String& lUserDN);
    bool IsPhoneBridgeCallUser(const String& lUserDN);
    bool IsDialInUser(const String& lUserDN);
    bool IsRoomSystemUser(const String& lUserDN);
    bool AreAllRoomSystemUsers(const TStringDynArray& lUserDNs);
    bool IsAudioVoIPAvailable(const String& lUserDN);
    bool IsAudioDialAvailable(const String& lUserDN);
    bool IsOsWindows(const String& lUserDN);
    bool IsOsMac(const String& lUserDN);
    bool IsOsIos(const String& lUserDN);
    bool IsOsAndroid(const String& lUserDN);

    // ---- privileges
    bool IsAttendeeListEnable();
    bool IsAnnotationEnable(const String& lUserDN);
    bool IsViewAnyPageEnable(const String& lUserDN);
    bool IsViewThumbnailsEnable(const String& lUserDN);
    bool IsSyncViewingEnabled(const String& lUserDN);
    bool IsRecordEnabled(const String& lUserDN);
    bool IsControlLayoutEnabled(const String& lUserDN);
    bool IsFollowMyLayoutEnabled();
    bool IsApplyMyLayoutEnabled();
    bool IsAutomaticRecordEnabled();

    // ---- role, privilege and expulsion rules
    bool IsMakeEnabled(const String& lUserDN);
    bool IsMakeEnabled(const TStringDynArray& lUserDNs);
    bool IsMakeHostEnabled();
    bool IsMakePresenterEnabled();
    bool IsMakeParticipantEnabled();
    bool IsChangePrivilegesEnabled(const String& lUserDN);
    bool IsChangePrivilegesEnabled(const TStringDynArray& lUserDNs);
    bool IsExpelEnabled(const String& lUserDN);
    bool IsExpelEnabled(const TStringDynArray& lUserDNs);
    bool IsChangeScreenNameEnabled(const String& lUserDN);
    bool IsChangeScreenNameEnabled(const TStringDynArray& lUserDNs);
    bool IsIncludeSelf(const TStringDynArray& lUserDNs);
    bool IsIncludeConferenceOwner(const TStringDynArray& lUserDNs);
    bool IsIncludeCallOnlyUser(const TStringDynArray& lUserDNs);
    bool IsIncludeMultipleUserLevel(const TStringDynArray& lUserDNs);

    // ---- raised hands
    bool IsRaiseHandAvailable() { return true; }
    void RaiseHand();
    void DownAllHands();
    void DownUserHand(const String& lUserDN);
    bool IsDownHandEnabled(const String& lUserDN);
    bool IsDownHandEnabled(const TStringDynArray& lUserDNs);
    bool IsAvailableShowRaiseHand();
    bool IsAvailableHideRaiseHand();
    // The user's own hand is up (until the host lowers it).
    bool IsMyHandRaised();

    // ---- waiting room
    int32_t GetWaitingUserCount();
    std::unique_ptr<TStringList> GetWaitingUserDNs();
    String GetWaitingUserCN(const String& lUserDN);
    TvxOperatingSystemType GetWaitingUserOSType(const String& lUserDN);
    TWaitingState GetWaitingUserState(const String& lUserDN);
    TDateTime GetWaitingUserCreatedAt(const String& lUserDN);
    TDateTime GetWaitingUserUpdatedAt(const String& lUserDN);
    bool IsWaitingUserAudio(const String& lUserDN);
    bool IsWaitingUserVideo(const String& lUserDN);
    bool IsWaitingUserAllowToJoin(const String& lUserDN);
    bool IsWaitingUserAllowToExpel(const String& lUserDN);
    void AllowToJoin(const String& lUserDN);
    void ExpelToJoin(const String& lUserDN);
    void AllAllowToJoin();
    void NextAllowToJoin();
    void AllExpelToJoin();
    bool IsAvailableShowWaitingRoom();
    bool IsAvailableHideWaitingRoom();

    // ---- audio and video of attendees
    TAudioConferenceType GetMyAudioConferenceType();
    void SetMyAudioConferenceType(TAudioConferenceType lAudioConferenceType);
    TAudioConferenceType GetUserAudioConferenceType(const String& lUserDN);
    TAudioState GetUserAudioState(const String& lUserDN);
    bool IsUserAudioStateMuted(const String& lUserDN);
    bool IsUserAudioStateUnmuted(const String& lUserDN);
    bool IsMyAudioStateMuted();
    bool IsMyAudioStateUnmuted();
    bool IsUserAudioMuteAvailable(const String& lUserDN);
    bool IsUserAudioUnmuteAvailable(const String& lUserDN);
    bool IsUserCallProviderAvailable(const String& lUserDN);
    bool IsUserCallProviderAudioMuted(const String& lUserDN);
    TicState GetUserCallProviderStatus(const String& lUserDN);
    bool IsUserCallProviderStatusDisconnected(const String& lUserDN);
    String GetUserCallProviderStatusString(const String& lUserDN);
    TicState GetDialState();
    TVideoState GetUserVideoState(const String& lUserDN);
    bool IsUserVideoPlayAvailable(const String& lUserDN);
    bool IsUserVideoPauseAvailable(const String& lUserDN);
    bool IsUserVideoStopAvailable(const String& lUserDN);

    // ---- privilege and control commands
    void Make(const String& lDN, TUserLevel lLevel, TPrivileges lPrivileges);
    void MakeHost(const TStringDynArray& lUserDNs);
    void MakePresenter(const TStringDynArray& lUserDNs);
    void MakeParticipant(const TStringDynArray& lUserDNs);
    void SetUserPrivilege(const String& lUserDN, TPrivilege lPrivilege, bool lEnable);
    void SetSyncViewing(const String& lUserDN, bool lEnable);
    void UsersExpel(const TStringDynArray& lUserDNs);
    void UserRequestRemoteControl(const String& lUserDN);
    void UserRequestFileTransfer(const String& lUserDN);
    void AllowUserRemoteControl(const String& lUserDN, const TBytes& lMonitors);
    void DenyUserRemoteControl(const String& lUserDN);
    void UserNetworkTools(const String& lUserDN, TNetworkTool lTool);

    // ---- system information and network tools
    bool IsSystemInfoAvailable();
    bool IsSystemInfoEnabled(const String& lUserDN);
    bool IsSystemInfoEnabled(const TStringDynArray& lUserDNs);
    bool IsNetworkToolsAvailable();
    bool IsNetworkToolsEnabled(const String& lUserDN);
    // An empty list answers false.
    bool IsNetworkToolsEnabled(const TStringDynArray& lUserDNs);

    // ---- room systems
    bool IsControlRoomSystemVideoEnabled(const String& lUserDN);
    bool IsControlRoomSystemMicEnabled(const String& lUserDN);
    bool IsControlRoomSystemShareEnabled(const String& lUserDN);
    bool IsControlRoomSystemSendDtmfEnabled(const String& lUserDN);
    bool IsDisconnectRoomSystemEnabled(const String& lUserDN);
    bool IsRoomSystemConnectionStatusEnabled(const String& lUserDN);
    bool IsRoomSystemShareStateEnabled(const String& lUserDN);
    bool IsControlRoomSystemVideoEnabled(const TStringDynArray& lUserDNs);
    bool IsControlRoomSystemMicEnabled(const TStringDynArray& lUserDNs);
    bool IsControlRoomSystemShareEnabled(const TStringDynArray& lUserDNs);
    bool IsControlRoomSystemSendDtmfEnabled(const TStringDynArray& lUserDNs);
    bool IsDisconnectRoomSystemEnabled(const TStringDynArray& lUserDNs);
    bool IsRoomSystemConnectionStatusEnabled(const TStringDynArray& lUserDNs);
    bool IsRoomSystemShareStateEnabled(const TStringDynArray& lUserDNs);
    std::vector<String> GetRoomSystemMixedUsers();
    TRoomSystemProtocolType GetRoomSystemProtocolType(const String& lUserDN);
    bool GetRoomSystemEncrypted(const String& lUserDN);

    // ---- engine events forwarded by the controller
    void ConferenceUserAdd(TObject* Sender, const String& lUserDN);
    void ConferenceUserDelete(TObject* Sender, const String& lUserDN);
    void ConferenceUserCN(TObject* Sender, const String& lUserDN, const String& lCN);
    void ConferenceUserCongested(TObject* Sender, const String& lUserDN);
    void ConferenceWaitingUserUpdate(TObject* Sender, const String& lUserDN);
    void ConferenceWaitingUserDelete(TObject* Sender, const String& lUserDN);
    void ConferenceAudioType(TObject* Sender);
    void ConferenceVideoType(TObject* Sender);

  private:
    void MainFormClosing(TObject* Sender, const String& lNotifyDN);
    bool HasAudioSource(TAudioSource lSource);
    bool IsAudioOnly(TAudioSources lSources);
    bool IsOs(const String& lUserDN, TvxOperatingSystemType lType);
    bool HasMyPrivilege(TPrivilege lPrivilege);
    bool HasUserPrivilege(const String& lUserDN, TPrivilege lPrivilege);
    bool IsRoomSystemHostRule(const String& lUserDN);
    template <class F> bool ExactlyOne(const TStringDynArray& lUserDNs, F&& lSingle);
    bool IsMakeLevelEnabled(TUserLevel lLevel);
    void Notify(bool lJoin, const String& lName);

    TvxConference* const FConference;
    std::unique_ptr<TUsers> FAttendees;
    // Main thread only.
    IViewAttendees* FViewAttendees = nullptr;
    IViewMain* FViewMain = nullptr;
    IViewNotification* FViewNotification = nullptr;
    TAttendeeLogicHooks FHooks;
};

// The engine the attendee logic is made with; the data module sets it before the first AttendeeLogic().
void SetAttendeeLogicConference(TvxConference* lConference);
// The singleton, made on first use; it frees itself when the main window closes (dispatcher event 1). From
// then until the engine is set again it is not made anew: AttendeeLogic() raises Exception (a guarded caller
// answers its neutral value) and HasAttendeeLogic() is false.
TAttendeeLogic* AttendeeLogic();
bool HasAttendeeLogic();
// The attendee logic freed itself with the main window and is not made again until the next meeting.
bool AttendeeLogicEnded();
