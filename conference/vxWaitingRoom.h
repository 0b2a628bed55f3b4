// The meeting's waiting room as the hosts' clients see it: the people waiting, keyed by DN, and the
// payloads of the waiting-room commands (400 update, 401 delete, 402 decision, 403 room state).
#pragma once

#include <map>
#include <memory>

#include "common/vxCommonSysInfo.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"

class TConferenceWaitingUsers;

class TConferenceWaitingUser : public TObject {
  public:
    TConferenceWaitingUser(TConferenceWaitingUsers* lParent, const String& lDN, TDateTime lCreatedAt);

    TConferenceWaitingUsers* FConferenceUsers;
    String FDN;
    String FCN;
    int32_t FUID = 0;
    TvxOperatingSystemType FOSType = osUnknown;
    bool FAudio = false;
    bool FVideo = false;
    TWaitingState FWaitingState = wsDeny;
    TDateTime FCreatedAt;
    TDateTime FUpdatedAt;
};

// Written on the data session's dispatch thread (400) and the main thread (401), read on the main thread:
// every operation holds FUsersLock throughout.
class TConferenceWaitingUsers : public TObject {
  public:
    explicit TConferenceWaitingUsers(TComponent* lParent);
    ~TConferenceWaitingUsers() override;
    TComponent* GetConference() const { return FConference; }

    // True when lDN was new; an existing record keeps the time it started waiting.
    bool Upsert(const String& lDN, int32_t lID, TvxOperatingSystemType lOSType, TWaitingState lState,
                TDateTime lCreatedAt, TDateTime lUpdatedAt);
    bool UpdateCN(const String& lDN, const String& lCN);
    bool UpdateAudio(const String& lDN, bool lAudio);
    bool UpdateVideo(const String& lDN, bool lVideo);
    void Delete(const String& lDN);

    TWaitingState GetWaitingUserState(const String& lUserDN);
    bool GetWaitingUserAudio(const String& lUserDN);
    String GetWaitingUserCN(const String& lUserDN);
    int32_t GetWaitingUserUID(const String& lUserDN);
    TvxOperatingSystemType GetWaitingUserOSType(const String& lUserDN);
    bool GetWaitingUserVideo(const String& lUserDN);
    TDateTime GetWaitingUserCreatedAt(const String& lUserDN);
    TDateTime GetWaitingUserUpdatedAt(const String& lUserDN);
    int32_t GetWaitingUserCount();
    // The DNs, longest waiting first, each with its record attached. The caller owns the list, not the records,
    // and reads them on the main thread, where deletions happen.
    std::unique_ptr<TStringList> GetWaitingUserDNs();

  private:
    // The record's field under the lock, or lDefault for an unknown DN.
    template <class T, class F> T Read(const char16_t* lMethod, const String& lDN, T lDefault, F lField);
    template <class F> bool Change(const char16_t* lMethod, const String& lDN, F lChange);

    TComponent* FConference;
    TCriticalSection FUsersLock;
    std::map<String, std::unique_ptr<TConferenceWaitingUser>> FUsers VX_GUARDED_BY(FUsersLock);
};

// ---- payloads

// 400 from the server. The name, audio and video keys are optional: absent, they leave the record alone.
struct TWaitingUserData {
    String DN;                                 // 1000
    int32_t UID = 0;                           // 1002
    TvxOperatingSystemType OSType = osUnknown; // 806
    TWaitingState State = wsDeny;              // 807
    TDateTime CreatedAt;                       // 804
    TDateTime UpdatedAt;                       // 805
    bool HasCN = false, HasAudio = false, HasVideo = false;
    String CN;          // 1001
    bool Audio = false; // 802
    bool Video = false; // 803

    TBytes ToData() const;
    static TWaitingUserData FromData(const TBytes& lData);
};

// 401 from the server and the DN of 402 from the client.
String WaitingUserDNOf(const TBytes& lData);
TBytes WaitingUserDeleteData(const String& lUserDN);
// 402 from a host: the decision on one waiting person.
TBytes WaitingUserStateData(const String& lUserDN, TWaitingState lState);
TWaitingState WaitingUserStateOf(const TBytes& lData);
// 403 from a host: the room's new state.
TBytes WaitingRoomStateData(TWaitingRoomState lState);
TWaitingRoomState WaitingRoomStateOf(const TBytes& lData);
