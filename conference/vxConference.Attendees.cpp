// Commands a host or the local user gives about attendees, and the speaking reading of the attendee list.
#include "conference/vxConference.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxParticipants.h"
#include "platform/rtl/DateUtils.h"

namespace {

enum : uint16_t {
    cCmdUserLevel = 1001,
    cCmdUserPrivileges = 1002,
    cCmdAddUserPrivilege = 1003,
    cCmdDeleteUserPrivilege = 1004,
    cCmdUserExpel = 1008,
    cCmdRequestRemotePC = 1009,
    cCmdAllowRemotePC = 1010,
    cCmdDenyRemotePC = 1011,
    cCmdRequestNetworkTool = 1020,
    cCmdRequestFileTransfer = 1030,
    cCmdUserAudioState = 1101,
    cCmdUserVideoRequestState = 1202,
    cCmdCallHangup = 2102,
    cCmdSipHangup = 2411,
    cCmdRaiseHand = 2900,
    cCmdDownUserHand = 2901,
    cCmdDownAllHands = 2902,
};

enum : int32_t {
    cKeyDN = 1000,
    cKeyCN = 1001,
    cKeyLevel = 1003,
    cKeyPrivilege = 1004,
    cKeyPrivileges = 1005,
    cKeyMonitors = 1031,
    cKeyAudioState = 1200,
    cKeyVideoRequestState = 1309,
    cKeyNetworkTool = 1600,
    cKeyNetworkToolRun = 1601,
    cKeyNetworkToolFrom = 1602,
    cKeyCallDN = 7000,
    cKeyHangup = 7020,
};

constexpr int64_t cSpeakingMs = 200;

TBytes DNData(int32_t lKey, const String& lDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(lKey, lDN);
    return w.ToByteArray();
}

TBytes DNIntegerData(const String& lDN, int32_t lKey, int32_t lValue) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lDN);
    w.SetInteger(lKey, lValue);
    return w.ToByteArray();
}

} // namespace

void TvxConference::SetUserLevel(const String& lUserDN, TUserLevel lUserLevel) {
    OutData(DNIntegerData(lUserDN, cKeyLevel, int32_t(lUserLevel)), cCmdUserLevel, tcpData);
}

void TvxConference::SetUserPrivileges(const String& lUserDN, TPrivileges lPrivileges) {
    OutData(DNIntegerData(lUserDN, cKeyPrivileges, int32_t(lPrivileges.Mask())), cCmdUserPrivileges, tcpData);
}

void TvxConference::AddUserPrivilege(const String& lUserDN, TPrivilege lPrivilege) {
    OutData(DNIntegerData(lUserDN, cKeyPrivilege, int32_t(lPrivilege)), cCmdAddUserPrivilege, tcpData);
}

void TvxConference::DeleteUserPrivilege(const String& lUserDN, TPrivilege lPrivilege) {
    OutData(DNIntegerData(lUserDN, cKeyPrivilege, int32_t(lPrivilege)), cCmdDeleteUserPrivilege, tcpData);
}

void TvxConference::SetUserExpel(const String& lUserDN, bool lHangup) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    w.SetBoolean(cKeyHangup, lHangup);
    OutData(w.ToByteArray(), cCmdUserExpel, tcpData);
}

void TvxConference::RaiseHand() {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, FSelfDN);
    w.SetUnicodeString(cKeyCN, FSelfCN);
    OutData(w.ToByteArray(), cCmdRaiseHand, tcpData);
}

void TvxConference::DownAllHands() {
    OutData(TBytes(), cCmdDownAllHands, tcpData);
}

void TvxConference::DownUserHand(const String& lUserDN) {
    OutData(DNData(cKeyDN, lUserDN), cCmdDownUserHand, tcpData);
}

void TvxConference::SetUserAudioState(const String& lUserDN, TAudioState lAudioState) {
    OutData(DNIntegerData(lUserDN, cKeyAudioState, int32_t(lAudioState)), cCmdUserAudioState, tcpData);
}

void TvxConference::SetUserVideoRequestState(const String& lUserDN, TVideoRequestState lVideoRequestState) {
    OutData(DNIntegerData(lUserDN, cKeyVideoRequestState, int32_t(lVideoRequestState)), cCmdUserVideoRequestState,
            tcpData);
}

void TvxConference::CallHangup(const String& lDN) {
    OutData(DNData(cKeyCallDN, lDN), cCmdCallHangup, tcpData);
}

void TvxConference::SipHangup(const String& lDN) {
    OutData(DNData(cKeyDN, lDN), cCmdSipHangup, tcpData);
}

void TvxConference::SetUserRequestRemotePC(const String& lUserDN) {
    OutData(DNData(cKeyDN, lUserDN), cCmdRequestRemotePC, tcpData);
}

void TvxConference::SetUserAllowRemotePC(const String& lUserDN, const TBytes& lMonitors) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    w.SetByteArray(cKeyMonitors, lMonitors);
    OutData(w.ToByteArray(), cCmdAllowRemotePC, tcpData);
}

void TvxConference::SetUserDenyRemotePC(const String& lUserDN) {
    OutData(DNData(cKeyDN, lUserDN), cCmdDenyRemotePC, tcpData);
}

void TvxConference::SetUserRequestFileTransfer(const String& lUserDN) {
    OutData(DNData(cKeyDN, lUserDN), cCmdRequestFileTransfer, tcpData);
}

void TvxConference::SetUserRequestNetworkTool(const String& lUserDN, TNetworkTool lTool, bool lRun) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    w.SetInteger(cKeyNetworkTool, int32_t(lTool));
    w.SetBoolean(cKeyNetworkToolRun, lRun);
    w.SetUnicodeString(cKeyNetworkToolFrom, FSelfDN);
    OutData(w.ToByteArray(), cCmdRequestNetworkTool, tcpData);
}

bool TvxConference::GetUserAudioActive(const String& lUserDN) {
    return Guarded(this, u"GetUserAudioActive", false, [&] {
        const TAudioSources sources = FData->GetAudioSources();
        if (sources.Contains(asCallProvider)) {
            TIntercallUserData intercall;
            if (FUsers->GetIntercall(lUserDN, intercall)) return intercall.Talking;
        }
        if (!sources.Contains(asVoIP)) return false;
        const TDateTime last = FUsers->GetAudioLastStrongPacket(lUserDN);
        if (last.Value() <= 0) return false;
        const int64_t age = MilliSecondsBetween(Now(), last);
        return age <= cSpeakingMs;
    });
}

int32_t TvxConference::GetPingRating(int32_t lPing) {
    if (lPing < 0) return 0;
    if (lPing <= 40) return 5;
    if (lPing <= 60) return 4;
    if (lPing <= 100) return 3;
    if (lPing <= 140) return 2;
    if (lPing <= 190) return 1;
    return 0;
}
