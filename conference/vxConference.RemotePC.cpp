// Requests between two participants that the server relays: control of another participant's computer
// (1009-1012, 1016), permission to send files (1030-1032) and network tests (1020, 1021). The engine
// carries them and raises events; the application asks the local user and answers. The controlled
// computer makes the desktop shares its controller asked for, only for the participant it allowed.
#include <algorithm>

#include "common/vxCommon.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"
#include "platform/gettext/Gettext.h"

namespace {

// The numbers are what goes over the wire, so both participants must agree on them.
// HandleRemotePCMain has a case for each one except 1016, which appears here only on the sending
// side.
enum : uint16_t {
    cCmdRequestRemotePC = 1009,
    cCmdAllowRemotePC = 1010,
    cCmdDenyRemotePC = 1011,
    cCmdShareMonitorRemotePC = 1012,
    cCmdStopRemotePC = 1016,
    cCmdRequestNetworkTool = 1020,
    cCmdResponseNetworkTool = 1021,
    cCmdRequestFileTransfer = 1030,
    cCmdAllowFileTransfer = 1031,
    cCmdDenyFileTransfer = 1032,
};

// Sender and receiver must agree on a key's number and on the type of its value: cKeyMonitor holds
// an integer, cKeyMonitors a byte array. These are keys inside a payload, so 1030 and 1031 do not
// clash with the file transfer commands of the same numbers.
enum : int32_t {
    cKeyDN = 1000,
    cKeyMonitor = 1030,
    cKeyMonitors = 1031,
    cKeyNetworkTool = 1600,
    cKeyNetworkToolRun = 1601,
    cKeyNetworkToolFrom = 1602,
    cKeyNetworkToolResponse = 1603,
};

TBytes DNData(const String& lDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lDN);
    return w.ToByteArray();
}

// An event without a handler tests false and is skipped. The arguments are evaluated before that
// test, so the payload is read even when nobody listens.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

} // namespace

// True means only that the command belongs to this group. A handler that ignores its payload, as
// InShareMonitorRemotePCSync may, still gives true; false leaves the command to the caller.
bool TvxConference::HandleRemotePCMain(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cCmdRequestRemotePC:
        InRequestRemotePCSync(lData);
        return true;
    case cCmdAllowRemotePC:
        InAllowRemotePCSync(lData);
        return true;
    case cCmdDenyRemotePC:
        InDenyRemotePCSync(lData);
        return true;
    case cCmdShareMonitorRemotePC:
        InShareMonitorRemotePCSync(lData);
        return true;
    // All three payloads hold a single DN, so one handler serves them and uses the command number
    // to choose the event.
    case cCmdRequestFileTransfer:
    case cCmdAllowFileTransfer:
    case cCmdDenyFileTransfer:
        InFileTransferSync(lData, lCommand);
        return true;
    case cCmdRequestNetworkTool:
        InRequestNetworkToolSync(lData);
        return true;
    case cCmdResponseNetworkTool:
        InResponseNetworkToolSync(lData);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- senders

void TvxConference::SetUserAllowRemotePC(const String& lUserDN) {
    // The explicit empty TBytes selects the overload with monitor data, so both forms of
    // permission share one path.
    SetUserAllowRemotePC(lUserDN, TBytes{});
}

// There is no guard here, so an exception from building or sending the payload reaches the caller.
// The monitor number goes out unchecked; the other side reads it under the same key and hands it
// to AddRemotePCDesktop.
void TvxConference::SetUserShareMonitorRemotePC(const String& lUserDN, int32_t lMonitorNum) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    w.SetInteger(cKeyMonitor, lMonitorNum);
    OutData(w.ToByteArray(), cCmdShareMonitorRemotePC, tcpData);
}

// Local state stays untouched: FRemotePCUserDN and the share list describe who controls this
// computer, not whom its user controls.
void TvxConference::SetUserStopRemotePC(const String& lUserDN) {
    OutData(DNData(lUserDN), cCmdStopRemotePC, tcpData);
}

void TvxConference::SetUserAllowFileTransfer(const String& lUserDN) {
    {
        // The name is stored before the permission is sent, so it is already in place when the
        // other side reacts. The inner block releases the lock before OutData. There is one slot,
        // so allowing a second user replaces the first.
        TLockGuard g(FRemotePCLock);
        FFileTransferUserDN = lUserDN;
    }
    OutData(DNData(lUserDN), cCmdAllowFileTransfer, tcpData);
}

void TvxConference::SetUserDenyFileTransfer(const String& lUserDN) {
    OutData(DNData(lUserDN), cCmdDenyFileTransfer, tcpData);
}

void TvxConference::SetUserResponseNetworkTool(const String& lUserDN, const String& lResponse) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    w.SetUnicodeString(cKeyNetworkToolResponse, lResponse);
    OutData(w.ToByteArray(), cCmdResponseNetworkTool, tcpData);
}

String TvxConference::GetRemotePCUserDN() const {
    TLockGuard g(FRemotePCLock);
    return FRemotePCUserDN;
}

// Returns a copy made under the lock, which callers can walk freely; shares may end meanwhile, so
// it can be out of date.
std::vector<String> TvxConference::GetRemotePCShareDNs() const {
    TLockGuard g(FRemotePCLock);
    return FRemotePCShareDNs;
}

String TvxConference::GetFileTransferUserDN() const {
    TLockGuard g(FRemotePCLock);
    return FFileTransferUserDN;
}

void TvxConference::InvalidateAnnotationMode() {
    Guarded(this, u"InvalidateAnnotationMode", [&] {
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->InvalidateAnnotationMode();
    });
}

void TvxConference::RemotePCShareEnded(const String& lShareDN) {
    TLockGuard g(FRemotePCLock);
    const auto it = std::find(FRemotePCShareDNs.begin(), FRemotePCShareDNs.end(), lShareDN);
    // An unlisted share must leave before the empty test below. Otherwise, the end of an unrelated
    // share would clear a controller who has been allowed but has no desktop yet.
    if (it == FRemotePCShareDNs.end()) return;
    FRemotePCShareDNs.erase(it);
    // Control lasts as long as its last desktop. With two shares listed, ending the first keeps
    // the controller and ending the second clears the name.
    if (FRemotePCShareDNs.empty()) FRemotePCUserDN.clear();
}

// Unlike InStopRemotePC, this drops the file transfer permission as well.
void TvxConference::ClearRemotePC() {
    TLockGuard g(FRemotePCLock);
    FRemotePCUserDN.clear();
    FRemotePCShareDNs.clear();
    FFileTransferUserDN.clear();
}

// ---------------------------------------------------------------- handlers

void TvxConference::InRequestRemotePCSync(const TBytes& lData) {
    // The request changes no state, so a monitor request from a user not yet recorded as
    // controller still fails the check in InShareMonitorRemotePCSync.
    Guarded(this, u"InRequestRemotePCSync",
            [&] { Raise(OnRequestRemotePC, this, TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyDN)); });
}

void TvxConference::InAllowRemotePCSync(const TBytes& lData) {
    Guarded(this, u"InAllowRemotePCSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(cKeyDN);
        // This runs on the controlling side. The shares learn of the permission before the event
        // is raised, so a handler already finds control switched on. The monitor data is passed on
        // as raw bytes.
        FShares->SetControl(dn, true);
        FShares->SetControlDN(dn, GetDN());
        Raise(OnAllowRemotePC, this, dn, r.GetByteArray(cKeyMonitors));
    });
}

void TvxConference::InDenyRemotePCSync(const TBytes& lData) {
    Guarded(this, u"InDenyRemotePCSync",
            [&] { Raise(OnDenyRemotePC, this, TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyDN)); });
}

void TvxConference::InShareMonitorRemotePCSync(const TBytes& lData) {
    Guarded(this, u"InShareMonitorRemotePCSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(cKeyDN);
        // Only the recorded controller may open desktops. The empty test matters because
        // FRemotePCUserDN is empty while nobody is in control, and a payload without a name would
        // otherwise match it.
        if (dn.empty() || dn != GetRemotePCUserDN()) return;
        IvxLiveShares* live = FShares->GetLiveShares();
        if (!live) return;
        const String shareDN = NewCompactGuidString();
        const String shareCN = DefaultGettextInstance().GetText(u"Desktop") + u":" + GetCN();
        // When the desktop cannot be added, nothing has been recorded or announced yet, so there
        // is nothing to undo.
        if (!live->AddRemotePCDesktop(shareDN, shareCN, r.GetInteger(cKeyMonitor))) return;
        {
            // The share is listed before it is announced, so RemotePCShareEnded can find it
            // however soon it ends. The lock covers just the list and is released before the calls
            // that follow.
            TLockGuard g(FRemotePCLock);
            FRemotePCShareDNs.push_back(shareDN);
        }
        // Control is granted to the requester before the share is shown.
        SetShareAllowControl(shareDN, dn);
        OutShareShow(shareDN, 0, 0);
    });
}

// Once the name is empty, later monitor requests are refused, and RemotePCShareEnded ignores the
// shares that were listed. The file transfer permission survives.
void TvxConference::InStopRemotePC() {
    Guarded(this, u"InStopRemotePC", [&] {
        TLockGuard g(FRemotePCLock);
        FRemotePCUserDN.clear();
        FRemotePCShareDNs.clear();
    });
}

void TvxConference::InFileTransferSync(const TBytes& lData, uint16_t lCommand) {
    // The three commands share one body, so the name given to the guard is what tells them apart.
    const char16_t* name = lCommand == cCmdRequestFileTransfer ? u"InRequestFileTransferSync"
                           : lCommand == cCmdAllowFileTransfer ? u"InAllowFileTransferSync"
                                                               : u"InDenyFileTransferSync";
    Guarded(this, name, [&] {
        const String dn = TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyDN);
        if (lCommand == cCmdRequestFileTransfer)
            Raise(OnRequestFileTransfer, this, dn);
        else if (lCommand == cCmdAllowFileTransfer)
            Raise(OnAllowFileTransfer, this, dn);
        else
            Raise(OnDenyFileTransfer, this, dn);
    });
}

void TvxConference::InRequestNetworkToolSync(const TBytes& lData) {
    Guarded(this, u"InRequestNetworkToolSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const int32_t tool = r.GetInteger(cKeyNetworkTool);
        // A number outside the enumeration, such as -1, becomes ntNone instead of an invalid
        // enumerator. The check relies on ntRouting being the last tool: one added after it would
        // arrive as ntNone until this bound is moved.
        const TNetworkTool kind =
            tool >= 0 && tool <= int32_t(TNetworkTool::ntRouting) ? TNetworkTool(tool) : TNetworkTool::ntNone;
        Raise(OnNetworkTool, this, kind, r.GetBoolean(cKeyNetworkToolRun), r.GetUnicodeString(cKeyNetworkToolFrom));
    });
}

void TvxConference::InResponseNetworkToolSync(const TBytes& lData) {
    Guarded(this, u"InResponseNetworkToolSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        // The event takes the response text first and the DN second, the reverse of the order in
        // SetUserResponseNetworkTool.
        Raise(OnNetworkToolResponse, this, r.GetUnicodeString(cKeyNetworkToolResponse), r.GetUnicodeString(cKeyDN));
    });
}
