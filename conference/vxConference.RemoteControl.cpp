// Remote control of a share: request (1340), allow (1341), deny (1342), stop (1345), the server's begin and
// end of being controlled (1343, 1344), the controller's mouse and keys (1310-1314) and clipboard text
// (1336). Input is applied on the dispatch thread and never reaches the main thread.
#include "conference/vxConference.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxShares.h"
#include "net/vxSocketFraming.h"

namespace {

// Commands 1310 to 1314 are the input that HandleControlDispatch takes; those from 1336 on are
// taken by HandleControlMain. A command moved from one function to the other also changes the
// thread its handler runs on.
constexpr uint16_t cShareMousePosition = 1310;
constexpr uint16_t cShareMouseDown = 1311;
constexpr uint16_t cShareMouseUp = 1312;
constexpr uint16_t cShareKeyDown = 1313;
constexpr uint16_t cShareKeyUp = 1314;
constexpr uint16_t cShareClipboard = 1336;
constexpr uint16_t cShareRequestControl = 1340;
constexpr uint16_t cShareAllowControl = 1341;
constexpr uint16_t cShareDenyControl = 1342;
constexpr uint16_t cShareBeginControlled = 1343;
constexpr uint16_t cShareEndControlled = 1344;
constexpr uint16_t cShareStopControl = 1345;

// Field keys, the same for writing and reading. 1000 changes its meaning with the direction: in
// what this client sends it is the participant addressed, in what it receives it is the
// participant the message came from.
constexpr int32_t kUserDN = 1000;
constexpr int32_t kShareDN = 2000;
constexpr int32_t kMouseX = 2030;
constexpr int32_t kMouseY = 2031;
constexpr int32_t kMouseButton = 2032;
constexpr int32_t kCtrl = 2033;
constexpr int32_t kAlt = 2034;
constexpr int32_t kShift = 2035;
constexpr int32_t kKey = 2038;
constexpr int32_t kClipboardText = 2111;

// An event without a handler is skipped, so a program may leave any of the events raised here
// unassigned.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

// Press and release carry the same fields, which lets InShareMouseButton read both with one piece
// of code. The sender is not written here; the owner takes it from key 1000 of the message it
// receives.
TBytes MouseButtonData(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, bool lCtrl, bool lAlt,
                       bool lShift) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(kShareDN, lShareDN);
    w.SetInteger(kMouseX, lX);
    w.SetInteger(kMouseY, lY);
    w.SetInteger(kMouseButton, int32_t(lButton));
    w.SetBoolean(kCtrl, lCtrl);
    w.SetBoolean(kAlt, lAlt);
    w.SetBoolean(kShift, lShift);
    return w.ToByteArray();
}

// The key is widened to an integer for the wire and narrowed back to 16 bits by InShareKey, so 65
// leaves and arrives as 65.
TBytes KeyData(const String& lShareDN, uint16_t lKey) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(kShareDN, lShareDN);
    w.SetInteger(kKey, lKey);
    return w.ToByteArray();
}

// Used by the owner's two answers, allow and deny, which must say whose request they answer.
TBytes ShareAndUser(const String& lShareDN, const String& lUserDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(kShareDN, lShareDN);
    w.SetUnicodeString(kUserDN, lUserDN);
    return w.ToByteArray();
}

// Used for request and stop, where the share alone is named.
TBytes ShareOnly(const String& lShareDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(kShareDN, lShareDN);
    return w.ToByteArray();
}

} // namespace

// True means the command was consumed here. The handlers called for input check the sender
// themselves, so a refused input still counts as consumed.
bool TvxConference::HandleControlDispatch(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cShareMousePosition:
        InShareMousePosition(lData);
        return true;
    case cShareMouseDown:
    case cShareMouseUp:
        // One handler serves both commands: 1311 gives true for a press, 1312 gives false for a
        // release.
        InShareMouseButton(lData, lCommand == cShareMouseDown);
        return true;
    case cShareKeyDown:
    case cShareKeyUp:
        InShareKey(lData, lCommand == cShareKeyDown);
        return true;
    case 1016:
        // The remote session is stopped here on the dispatch thread, yet the result is false, so
        // the command still counts as not consumed.
        InStopRemotePC();
        return false;
    default:
        return false;
    }
}

// Whatever is not a control command goes on to HandleRemotePCMain, so a new case added here takes
// its command away from that function.
void TvxConference::HandleControlMain(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cShareClipboard:
        InShareClipboardSync(lData);
        break;
    case cShareRequestControl:
        InShareRequestControlSync(lData);
        break;
    case cShareAllowControl:
        InShareAllowControlSync(lData);
        break;
    case cShareDenyControl:
        InShareDenyControlSync(lData);
        break;
    case cShareBeginControlled:
        InShareBeginControlledSync(lData);
        break;
    case cShareEndControlled:
        InShareEndControlledSync(lData);
        break;
    case cShareStopControl:
        InShareStopControlSync(lData);
        break;
    default:
        HandleRemotePCMain(lData, lCommand);
        break;
    }
}

// ---------------------------------------------------------------- senders

void TvxConference::SetShareMousePosition(const String& lShareDN, int32_t lX, int32_t lY) {
    Guarded(this, u"SetShareMousePosition", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lShareDN);
        w.SetInteger(kMouseX, lX);
        w.SetInteger(kMouseY, lY);
        // Dropping the stale position and queueing the new one under one lock keeps a single one waiting;
        // buttons and keys queued among them stay where they are.
        WithActive(tcpData, [&](TvxTCPSession& s) {
            // The share's DN limits what is dropped: with positions of s1 and s2 waiting, a new
            // one for s1 replaces that of s1 and leaves that of s2.
            s.OutClear(cShareMousePosition, lShareDN);
            // The DN given as a command value marks the queued position, and it is what the next
            // OutClear for this share matches on. Without it stale positions would pile up.
            s.OutData(w.ToByteArray(), cShareMousePosition, TTCPCommandValues{lShareDN});
        });
    });
}

// Nothing is dropped from the queue here, unlike with positions: each press must reach the owner,
// as must the release that belongs to it.
void TvxConference::SetShareMouseDown(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, bool lCtrl,
                                      bool lAlt, bool lShift) {
    Guarded(this, u"SetShareMouseDown", [&] {
        OutData(MouseButtonData(lShareDN, lX, lY, lButton, lCtrl, lAlt, lShift), cShareMouseDown, tcpData);
    });
}

void TvxConference::SetShareMouseUp(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, bool lCtrl,
                                    bool lAlt, bool lShift) {
    Guarded(this, u"SetShareMouseUp",
            [&] { OutData(MouseButtonData(lShareDN, lX, lY, lButton, lCtrl, lAlt, lShift), cShareMouseUp, tcpData); });
}

// Keys are queued one by one as well. A repeated key is sent as often as it is pressed.
void TvxConference::SetShareKeyDown(const String& lShareDN, uint16_t lKey) {
    Guarded(this, u"SetShareKeyDown", [&] { OutData(KeyData(lShareDN, lKey), cShareKeyDown, tcpData); });
}

void TvxConference::SetShareKeyUp(const String& lShareDN, uint16_t lKey) {
    Guarded(this, u"SetShareKeyUp", [&] { OutData(KeyData(lShareDN, lKey), cShareKeyUp, tcpData); });
}

// Key 1000 names the participant who is to get the text. InShareClipboardSync at the other end
// reads just the share and the text.
void TvxConference::SetShareClipboard(const String& lShareDN, const String& lUserDN, const String& lText) {
    Guarded(this, u"SetShareClipboard", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kUserDN, lUserDN);
        w.SetUnicodeString(kShareDN, lShareDN);
        w.SetUnicodeString(kClipboardText, lText);
        OutData(w.ToByteArray(), cShareClipboard, tcpData);
    });
}

// Asking changes nothing on this side. The share is marked as controlled when the owner's answer
// arrives in InShareAllowControlSync.
void TvxConference::SetShareRequestControl(const String& lShareDN) {
    Guarded(this, u"SetShareRequestControl", [&] { OutData(ShareOnly(lShareDN), cShareRequestControl, tcpData); });
}

// Three things are set: the controller's DN at the live shares, the share's control flag, and the
// controller's DN in the share's record. ControlledLiveShare needs the first two,
// StopControlOfUser the record.
void TvxConference::SetShareAllowControl(const String& lShareDN, const String& lUserDN) {
    Guarded(this, u"SetShareAllowControl", [&] {
        // The owner accepts the controller's input from now on, before the server has passed the answer on.
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->SetControlDN(lShareDN, lUserDN);
        // Without this flag ControlledLiveShare turns the input away, even when the live shares
        // already know the controller.
        FShares->SetControl(lShareDN, true);
        // The owner's record names the controller too, so that StopControlOfUser finds what it gave away.
        FShares->SetControlDN(lShareDN, lUserDN);
        // Sent last, so the state above is in place before the controller can learn of the grant
        // and send its first input.
        OutData(ShareAndUser(lShareDN, lUserDN), cShareAllowControl, tcpData);
    });
}

// Just an answer: no flag or DN is touched, so a grant already made on this share stays in force.
void TvxConference::SetShareDenyControl(const String& lShareDN, const String& lUserDN) {
    Guarded(this, u"SetShareDenyControl",
            [&] { OutData(ShareAndUser(lShareDN, lUserDN), cShareDenyControl, tcpData); });
}

// Serves both sides, the owner taking control back and the controller giving it up. The flag falls
// at once, but the controller's DN stays until the server's 1344 or 1345 clears it.
void TvxConference::SetShareStopControl(const String& lShareDN) {
    Guarded(this, u"SetShareStopControl", [&] {
        OutData(ShareOnly(lShareDN), cShareStopControl, tcpData);
        FShares->SetControl(lShareDN, false);
    });
}

// The flag reads differently by side: at the owner it says that control was given away, at the
// viewer that it holds control.
bool TvxConference::GetShareControl(const String& lShareDN) {
    return Guarded(this, u"GetShareControl", false, [&] { return FShares->GetControl(lShareDN); });
}

bool TvxConference::InShareControlOfUser(const String& lUserDN) {
    return Guarded(this, u"InShareControlOfUser", false, [&] { return FShares->InControlOfUser(lUserDN); });
}

bool TvxConference::InShareControlOfUserAndShare(const String& lUserDN, const String& lShareDN) {
    return Guarded(this, u"InShareControlOfUserAndShare", false,
                   [&] { return FShares->InControlOfUserAndShare(lUserDN, lShareDN); });
}

// Sends one stop for each share found. With s1 and s3 given to cn=bob and s2 to cn=carl, stopping
// cn=bob ends s1 and s3 and leaves s2 controlled.
void TvxConference::StopControlOfUser(const String& lUserDN) {
    Guarded(this, u"StopControlOfUser", [&] {
        for (const String& dn : FShares->GetControlDNsOfUser(lUserDN))
            SetShareStopControl(dn);
    });
}

// An unknown share or user is ignored without an error; otherwise the work is left to the event's
// handler.
void TvxConference::RunAsAdmin(const String& lShareDN, const String& lControlUserDN) {
    Guarded(this, u"RunAsAdmin", [&] {
        if (FShares->Exists(lShareDN) && IsUser(lControlUserDN)) Raise(OnRunAsAdmin, this, lShareDN, lControlUserDN);
    });
}

// Checks the same two conditions as RunAsAdmin and raises its own event.
void TvxConference::SetRelaunch(const String& lShareDN, const String& lControlUserDN) {
    Guarded(this, u"SetRelaunch", [&] {
        if (FShares->Exists(lShareDN) && IsUser(lControlUserDN)) Raise(OnSetRelaunch, this, lShareDN, lControlUserDN);
    });
}

// ---------------------------------------------------------------- input at the owner (dispatch thread)

IvxLiveShares* TvxConference::ControlledLiveShare(const String& lShareDN, const String& lUserDN) {
    // The server names the sender in 1000. Input counts only while this client has granted that very
    // participant control of that very share; anything else is somebody else's mouse.
    if (lShareDN.empty() || lUserDN.empty() || !FShares->GetControl(lShareDN)) return nullptr;
    // The flag tested above and the DN compared below are both needed. After SetShareStopControl
    // the DN is still there for a while, and the lowered flag is what stops the input in that
    // time.
    IvxLiveShares* live = FShares->GetLiveShares();
    return live && live->GetControlDN(lShareDN) == lUserDN ? live : nullptr;
}

// Input that ControlledLiveShare refuses is dropped silently; neither the sender nor the owner's
// program is told.
void TvxConference::InShareMousePosition(const TBytes& lData) {
    Guarded(this, u"InShareMousePosition", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        if (IvxLiveShares* live = ControlledLiveShare(dn, r.GetUnicodeString(kUserDN)))
            live->SetMousePosition(dn, TPoint{r.GetInteger(kMouseX), r.GetInteger(kMouseY)});
    });
}

// The fields are read in any case, but nothing is injected until both the sender and the button
// have passed the check.
void TvxConference::InShareMouseButton(const TBytes& lData, bool lDown) {
    Guarded(this, lDown ? u"InShareMouseDown" : u"InShareMouseUp", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        IvxLiveShares* live = ControlledLiveShare(dn, r.GetUnicodeString(kUserDN));
        // Kept as a plain integer until its range is checked, because the number comes from the
        // network. A value outside mbLeft to mbMiddle is dropped before it could become a
        // TMouseButton.
        const int32_t button = r.GetInteger(kMouseButton);
        if (!live || button < int32_t(mbLeft) || button > int32_t(mbMiddle)) return;
        const TPoint p{r.GetInteger(kMouseX), r.GetInteger(kMouseY)};
        const bool ctrl = r.GetBoolean(kCtrl), alt = r.GetBoolean(kAlt), shift = r.GetBoolean(kShift);
        if (lDown)
            live->SetMouseDown(dn, p, TMouseButton(button), ctrl, alt, shift);
        else
            live->SetMouseUp(dn, p, TMouseButton(button), ctrl, alt, shift);
    });
}

void TvxConference::InShareKey(const TBytes& lData, bool lDown) {
    Guarded(this, lDown ? u"InShareKeyDown" : u"InShareKeyUp", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        IvxLiveShares* live = ControlledLiveShare(dn, r.GetUnicodeString(kUserDN));
        if (!live) return;
        // KeyData writes a 16-bit key, so this narrowing loses nothing from such a sender.
        const auto key = uint16_t(r.GetInteger(kKey));
        if (lDown)
            live->SetKeyDown(dn, key);
        else
            live->SetKeyUp(dn, key);
    });
}

// ---------------------------------------------------------------- control changes (main thread)

void TvxConference::InShareClipboardSync(const TBytes& lData) {
    // The text is handed to the event's handler and not placed on the clipboard here.
    Guarded(this, u"InShareClipboardSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        Raise(OnShareClipboard, this, r.GetUnicodeString(kShareDN), r.GetUnicodeString(kClipboardText));
    });
}

void TvxConference::InShareRequestControlSync(const TBytes& lData) {
    Guarded(this, u"InShareRequestControlSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        const String requester = r.GetUnicodeString(kUserDN);
        // May be null, and then there is no controller to compare with, so the request is passed
        // on to the program.
        IvxLiveShares* live = FShares->GetLiveShares();
        // The participant in control already asking again is not asked about.
        if (live && live->GetControlDN(dn) == requester) return;
        Raise(OnShareRequestControl, this, dn, requester);
    });
}

// Runs at the viewer whose request was granted. It enters its own DN as the controller, so
// InShareControlOfUserAndShare can answer for this client too, and sets the state before the
// event, so a handler sees the control it was given.
void TvxConference::InShareAllowControlSync(const TBytes& lData) {
    Guarded(this, u"InShareAllowControlSync", [&] {
        const String dn = TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN);
        FShares->SetControl(dn, true);
        FShares->SetControlDN(dn, GetDN());
        Raise(OnShareAllowControl, this, dn);
    });
}

// A request set no state on this side, so a refusal has nothing to undo.
void TvxConference::InShareDenyControlSync(const TBytes& lData) {
    Guarded(this, u"InShareDenyControlSync",
            [&] { Raise(OnShareDenyControl, this, TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN)); });
}

// Clears both the flag and the controller's name before the event, so a handler that asks
// GetShareControl gets false.
void TvxConference::InShareStopControlSync(const TBytes& lData) {
    Guarded(this, u"InShareStopControlSync", [&] {
        const String dn = TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN);
        FShares->SetControl(dn, false);
        FShares->SetControlDN(dn, String());
        Raise(OnShareStopControl, this, dn);
    });
}

// Changes no state: SetShareAllowControl already did so when the owner gave its answer.
void TvxConference::InShareBeginControlledSync(const TBytes& lData) {
    Guarded(this, u"InShareBeginControlledSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        Raise(OnShareBeginControlled, this, r.GetUnicodeString(kShareDN), r.GetUnicodeString(kUserDN));
    });
}

// Undoes all that SetShareAllowControl set, so the next request from the same participant is asked
// about again instead of being taken for one from the controller.
void TvxConference::InShareEndControlledSync(const TBytes& lData) {
    Guarded(this, u"InShareEndControlledSync", [&] {
        const String dn = TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN);
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->SetControlDN(dn, String());
        FShares->SetControl(dn, false);
        FShares->SetControlDN(dn, String());
        // Comes after the share's state is cleared and before the event, so a handler of
        // OnShareEndControlled finds the remote session already brought up to date.
        RemotePCShareEnded(dn);
        Raise(OnShareEndControlled, this, dn);
    });
}
