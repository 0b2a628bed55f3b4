// The engine's waiting room: the hosts' view of the people waiting, and the hosts' decisions.
#include "conference/vxConference.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLog.h"
#include "conference/vxWaitingRoom.h"

namespace {

// The number 402 serves both directions: sent from here it carries one person's state, while a
// received 402 goes through HandleMain to InWaitingListStateSync.
constexpr uint16_t cWaitingUserState = 402;
constexpr uint16_t cWaitingRoomState = 403;

} // namespace

bool TvxConference::UseWaitingList() {
    return Guarded(this, u"UseWaitingList", false, [&] { return FData->GetAllowWaitingRoom(); });
}

TWaitingRoomState TvxConference::GetWaitingRoomState() {
    return Guarded(this, u"GetWaitingRoomState", wrOpen, [&] { return FData->GetWaitingRoomState(); });
}

void TvxConference::OutWaitingRoomState(TWaitingRoomState lState) {
    Guarded(this, u"OutWaitingRoomState", [&] { OutData(WaitingRoomStateData(lState), cWaitingRoomState, tcpData); });
}

void TvxConference::OutWaitingUserState(const String& lUserDN, TWaitingState lState) {
    Guarded(this, u"OutWaitingUserState",
            [&] { OutData(WaitingUserStateData(lUserDN, lState), cWaitingUserState, tcpData); });
}

TWaitingState TvxConference::GetWaitingUserState(const String& lUserDN) {
    // This getter and those below go straight to FWaitingUsers without Guarded, so they need the
    // list the constructor makes.
    return FWaitingUsers->GetWaitingUserState(lUserDN);
}
bool TvxConference::GetWaitingUserAudio(const String& lUserDN) {
    return FWaitingUsers->GetWaitingUserAudio(lUserDN);
}
String TvxConference::GetWaitingUserCN(const String& lUserDN) {
    return FWaitingUsers->GetWaitingUserCN(lUserDN);
}
int32_t TvxConference::GetWaitingUserCount() {
    return FWaitingUsers->GetWaitingUserCount();
}
TDateTime TvxConference::GetWaitingUserCreatedAt(const String& lUserDN) {
    return FWaitingUsers->GetWaitingUserCreatedAt(lUserDN);
}
// The caller owns the returned list.
std::unique_ptr<TStringList> TvxConference::GetWaitingUserDNs() {
    return FWaitingUsers->GetWaitingUserDNs();
}
TvxOperatingSystemType TvxConference::GetWaitingUserOSType(const String& lUserDN) {
    return FWaitingUsers->GetWaitingUserOSType(lUserDN);
}
int32_t TvxConference::GetWaitingUserUID(const String& lUserDN) {
    return FWaitingUsers->GetWaitingUserUID(lUserDN);
}
TDateTime TvxConference::GetWaitingUserUpdatedAt(const String& lUserDN) {
    return FWaitingUsers->GetWaitingUserUpdatedAt(lUserDN);
}
bool TvxConference::GetWaitingUserVideo(const String& lUserDN) {
    return FWaitingUsers->GetWaitingUserVideo(lUserDN);
}

// The dispatch-thread half of command 400: it only stores the record. InWaitingListUpdateSync
// raises the event in the main-thread half, so client code isn't called from here.
void TvxConference::InWaitingListUpdate(const TBytes& lData) {
    Guarded(this, u"InWaitingListUpdate", [&] {
        const TWaitingUserData d = TWaitingUserData::FromData(lData);
        FWaitingUsers->Upsert(d.DN, d.UID, d.OSType, d.State, d.CreatedAt, d.UpdatedAt);
        // Name, audio and video are optional in the packet, and only those it carried are written.
        // A packet with just HasAudio set leads to UpdateAudio and to no call for the name or the
        // video.
        if (d.HasCN) FWaitingUsers->UpdateCN(d.DN, d.CN);
        if (d.HasAudio) FWaitingUsers->UpdateAudio(d.DN, d.Audio);
        if (d.HasVideo) FWaitingUsers->UpdateVideo(d.DN, d.Video);
    });
}

void TvxConference::InWaitingListUpdateSync(const TBytes& lData) {
    Guarded(this, u"InWaitingListUpdateSync", [&] {
        // Only the DN is passed on; a handler can look up the rest with the GetWaitingUser
        // methods.
        if (OnWaitingUserUpdate) OnWaitingUserUpdate(this, WaitingUserDNOf(lData));
    });
}

void TvxConference::InWaitingListDeleteSync(const TBytes& lData) {
    Guarded(this, u"InWaitingListDeleteSync", [&] {
        // Declared before deleteAfter and so destroyed after it: the guard holds a reference to
        // this string, which must still exist when its destructor calls Delete.
        const String dn = WaitingUserDNOf(lData);
        // The handler still reads the person's record; it goes afterwards even when the handler fails.
        struct TDeleteAfter {
            TConferenceWaitingUsers& Users;
            const String& DN;
            ~TDeleteAfter() { Users.Delete(DN); }
        } const deleteAfter{*FWaitingUsers, dn};
        // Without a handler the record is deleted all the same, since the guard runs on leaving
        // the scope.
        if (OnWaitingUserDelete) OnWaitingUserDelete(this, dn);
    });
}

void TvxConference::InWaitingListStateSync(const TBytes& lData) {
    Guarded(this, u"InWaitingListStateSync", [&] {
        // The bytes are passed on undecoded; the handler has to read them itself.
        if (OnWaitingListState) OnWaitingListState(this, lData);
    });
}
