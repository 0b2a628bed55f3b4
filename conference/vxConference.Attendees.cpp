// Commands a host or the local user gives about attendees: remote control, file transfer and network tools,
// and the ping rating of the attendee list.
#include "conference/vxConference.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxParticipants.h"

namespace {

// These numbers are sent as the command of a message, while the keys below name the fields inside
// its data.
enum : uint16_t {
    cCmdRequestRemotePC = 1009,
    cCmdAllowRemotePC = 1010,
    cCmdDenyRemotePC = 1011,
    cCmdRequestNetworkTool = 1020,
    cCmdRequestFileTransfer = 1030,
};

enum : int32_t {
    cKeyDN = 1000,
    cKeyMonitors = 1031,
    cKeyNetworkTool = 1600,
    cKeyNetworkToolRun = 1601,
    cKeyNetworkToolFrom = 1602,
};

// Builds the data of those commands that carry nothing but a user's DN.
TBytes DNData(int32_t lKey, const String& lDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(lKey, lDN);
    return w.ToByteArray();
}

} // namespace

void TvxConference::SetUserRequestRemotePC(const String& lUserDN) {
    OutData(DNData(cKeyDN, lUserDN), cCmdRequestRemotePC, tcpData);
}

void TvxConference::SetUserAllowRemotePC(const String& lUserDN, const TBytes& lMonitors) {
    {
        // Granted before the answer leaves, so that the first 1012 finds it.
        TLockGuard g(FRemotePCLock);
        // There is room for one user, so a new grant replaces the one before. The block ends here
        // so that the lock is not held while sending.
        FRemotePCUserDN = lUserDN;
    }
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

// The data names both ends: the user addressed by the command and, with the local DN, the one who
// gave it.
void TvxConference::SetUserRequestNetworkTool(const String& lUserDN, TNetworkTool lTool, bool lRun) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    w.SetInteger(cKeyNetworkTool, int32_t(lTool));
    w.SetBoolean(cKeyNetworkToolRun, lRun);
    w.SetUnicodeString(cKeyNetworkToolFrom, GetDN());
    OutData(w.ToByteArray(), cCmdRequestNetworkTool, tcpData);
}

// The upper bounds are inclusive: 40 gives 5, 41 gives 4, 190 still gives 1 and 191 gives 0. A
// negative ping also gives 0, so the result cannot tell it from a very slow one.
int32_t TvxConference::GetPingRating(int32_t lPing) {
    if (lPing < 0) return 0;
    if (lPing <= 40) return 5;
    if (lPing <= 60) return 4;
    if (lPing <= 100) return 3;
    if (lPing <= 140) return 2;
    if (lPing <= 190) return 1;
    return 0;
}
