// The attendee list's presenter: one TUser per attendee shown in the attendee panel, the speaking and
// congestion marks repainted on a 250 ms tick, and the attendee commands that ask for confirmation or
// act on the panel's selection.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/logic/HX.Logic.Clock.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Threads.h"

class TvxConference;
class IViewAttendees;
class IViewDialog;
struct TUserSystemInfo;

class TUser : public TObject {
  public:
    TUser(TvxConference* lConference, const String& lDN);

    const String& GetDN() const { return FDN; }
    // Live readings of the engine; the neutral value when it fails.
    String GetCN();
    TUserLevel GetLevel();
    TPrivileges GetPrivileges();
    // Taken once, when the attendee arrived.
    TUserKinds GetUserKinds() const { return FUserKinds; }

    int32_t GetProgress() const { return FProgress; }
    void SetProgress(int32_t v) { FProgress = v; }
    bool GetCongested() const { return FCongested; }
    void SetCongested(bool v) { FCongested = v; }
    bool GetAudioActive() const { return FAudioActive; }
    void SetAudioActive(bool v) { FAudioActive = v; }
    TUserLevel GetPrevLevel() const { return FPrevLevel; }
    void SetPrevLevel(TUserLevel v) { FPrevLevel = v; }
    TPrivileges GetPrevPrivileges() const { return FPrevPrivileges; }
    void SetPrevPrivileges(TPrivileges v) { FPrevPrivileges = v; }
    // UTC of the engine's last congestion report; 0 = never.
    TDateTime GetLastCongestedTime() const { return FLastCongestedTime; }
    void SetLastCongestedTime(TDateTime v) { FLastCongestedTime = v; }
    // UTC at which this client learned of the attendee.
    TDateTime GetCreatedAt() const { return FCreatedAt; }

  private:
    TvxConference* const FConference;
    const String FDN;
    TUserKinds FUserKinds;
    int32_t FProgress = 0;
    bool FCongested = false;
    bool FAudioActive = false;
    TUserLevel FPrevLevel = ulParticipant;
    TPrivileges FPrevPrivileges;
    TDateTime FLastCongestedTime{0.0};
    TDateTime FCreatedAt{0.0};
};

class TUsers : public TObject {
  public:
    // The controller shows the state of a request sent to another attendee (title, attendee's name).
    using TShowRequestStatus = std::function<void(const String& lTitle, const String& lUserCN)>;

    explicit TUsers(TvxConference* lConference);
    ~TUsers() override;
    TUsers(const TUsers&) = delete;
    TUsers& operator=(const TUsers&) = delete;

    void Add(const String& lUserDN) VX_EXCLUDES(FLock);
    void Delete(const String& lUserDN) VX_EXCLUDES(FLock);
    // Found: answers true and keeps the lock until Unlock; the caller must not keep lUser after Unlock.
    bool Lock(const String& lUserDN, TUser*& lUser) VX_TRY_ACQUIRE(true, FLock) VX_NO_THREAD_SAFETY_ANALYSIS;
    void Unlock() VX_RELEASE(FLock);
    std::vector<String> GetDNs() VX_EXCLUDES(FLock);
    // An empty DN repaints every row.
    void Paint(const String& lUserDN) VX_EXCLUDES(FLock);

    void Expel(const std::vector<String>& lUserDNs);
    void RequestRemoteControl(const String& lUserDN);
    void ResetRemoteControlRequest();
    void RequestFileTransfer(const String& lUserDN);
    // The computer and connection of the attendee selected in the panel; false without a selection or
    // without the attendee's report (HX.UserSystemInfo.cpp).
    bool GetSystemInfo(TUserSystemInfo& lSysInfo);
    void UnlinkUI() { FView = nullptr; }

    // Commands on the panel's selection.
    void AudioControl(TAudioState lState);
    void VideoControl(TVideoRequestState lState);
    void Make(TUserLevel lLevel, TPrivileges lPrivileges);
    void SetPrivilege(TPrivilege lPrivilege, bool lEnable);
    void Hangup();
    void HangupSip();
    void NetworkTool(TNetworkTool lTool);
    // The selection with the own DN added when missing; no chat is started from here.
    std::vector<String> StartChat();

    IViewAttendees* GetView() const { return FView; }
    void SetView(IViewAttendees* v) { FView = v; }
    IViewDialog* GetDialogView() const { return FDialogView; }
    void SetDialogView(IViewDialog* v) { FDialogView = v; }
    bool GetRemoteControlRequestPending() const { return FRemoteControlRequestPending; }
    TShowRequestStatus OnShowRequestStatus;

    // The audio-activity and congestion tick runs only while a mark may change: from a talk's start, a
    // congestion report or a telephone line's news until no mark is left lit. Main thread.
    void WakePaintTimer() { FPaintTimer->SetEnabled(true); }
    bool GetPaintTimerRunning() const { return FPaintTimer->GetEnabled(); }

  private:
    void TimerPaintTimer(TObject* Sender) VX_EXCLUDES(FLock);
    std::vector<String> SelectedDNs();
    String SelectedDN();

    TvxConference* const FConference;
    // Main thread, but TUser objects are read between Lock and Unlock by the controller and the feature
    // logic, so every access goes through the lock.
    TCriticalSection FLock;
    // DNs compare without case, as in the engine's participant list: the server may spell a DN differently
    // in a later command than in the one that added the participant.
    struct TNoCaseLess {
        bool operator()(const String& a, const String& b) const;
    };
    std::map<String, std::unique_ptr<TUser>, TNoCaseLess> FUsers VX_GUARDED_BY(FLock);
    // Main thread only.
    IViewAttendees* FView = nullptr;
    IViewDialog* FDialogView = nullptr;
    std::unique_ptr<TLogicTimer> FPaintTimer;
    // Cleared on destruction: a talk start posted from the engine's threads then finds nothing to wake.
    const std::shared_ptr<std::atomic<TUsers*>> FSelf;
    bool FRemoteControlRequestPending = false;
};
