// The host's changes to the running meeting, the call provider's dial-out, the own recording notices and
// the questionnaire. Senders never touch the conference data: the server's conference-data commands do,
// the same way on every participant's client.
#include "conference/vxConference.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxShares.h"

namespace {

// Each number goes out as the second argument of OutData beside the payload it belongs to.
// Control_test.cpp repeats them as literals, so changing a value here alone makes its send cases
// fail.
constexpr uint16_t cSetPassword = 1404;
constexpr uint16_t cSetLayout = 1406;
constexpr uint16_t cSetLayoutData = 1407;
constexpr uint16_t cSetEnable = 1414;
constexpr uint16_t cSetAudioType = 1420;
constexpr uint16_t cSetAudioBand = 1421;
constexpr uint16_t cSetVideoType = 1422;
constexpr uint16_t cSetVideoResolution = 1423;
constexpr uint16_t cSetVideoFrames = 1424;
constexpr uint16_t cSetPrivileges = 1427;
constexpr uint16_t cSetModeSelectedID = 1428;
constexpr uint16_t cSetDefaultRole = 1429;
constexpr uint16_t cSetQuestionnaireResult = 1701;
constexpr uint16_t cCallDialout = 2100;
constexpr uint16_t cCallMute = 2101;
constexpr uint16_t cCallHangup = 2102;
constexpr uint16_t cCallLock = 2200;
constexpr uint16_t cStartRecording = 3000;
constexpr uint16_t cStopRecording = 3001;

// Keys of the values inside a payload. A key can serve several commands: kUserDN names the target
// of a layout change but the local user in the recording notices, so the command decides how it is
// read.
constexpr int32_t kUserDN = 1000;
constexpr int32_t kPassword = 3002;
constexpr int32_t kAudioType = 3010;
constexpr int32_t kAudioBand = 3012;
constexpr int32_t kEnabled = 3017;
constexpr int32_t kAudioSelfControl = 3019;
constexpr int32_t kVideoType = 3020;
constexpr int32_t kVideoWidth = 3021;
constexpr int32_t kVideoHeight = 3022;
constexpr int32_t kVideoFrames = 3023;
constexpr int32_t kVideoSelfControl = 3027;
constexpr int32_t kPrivileges = 3051;
constexpr int32_t kLayout = 3070;
constexpr int32_t kFullScreen = 3071;
constexpr int32_t kLayoutData = 3072;
constexpr int32_t kModeSelectedID = 3141;
constexpr int32_t kDefaultRole = 3150;
constexpr int32_t kQuestionnaireId = 5000;
constexpr int32_t kQuestionnaireDefinition = 5001;
constexpr int32_t kQuestionnaireResult = 5002;
constexpr int32_t kCallDN = 7000;
constexpr int32_t kCallName = 7001;
constexpr int32_t kCallPhone = 7002;
constexpr int32_t kCallExtension = 7003;
constexpr int32_t kCallMuted = 7010;
constexpr int32_t kCallLocked = 7011;

// Testing the event first lets a notice arrive while no handler is assigned; the call is then
// skipped.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

} // namespace

// The password is written whatever it holds, so an empty one is sent as well and is not treated as
// "no change".
void TvxConference::SetPassword(const String& lPassword) {
    Guarded(this, u"SetPassword", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kPassword, lPassword);
        OutData(w.ToByteArray(), cSetPassword, tcpData);
    });
}

// Only sends. The event for this command is raised by InConferenceEnableSync, so calling this does
// not itself raise OnConferenceEnable here.
void TvxConference::SetEnable(bool lEnabled) {
    Guarded(this, u"SetEnable", [&] {
        TvxExtensibleStringSetter w;
        w.SetBoolean(kEnabled, lEnabled);
        OutData(w.ToByteArray(), cSetEnable, tcpData);
    });
}

// One command serves both the whole meeting and a single participant; the presence of kUserDN
// tells them apart. SetConferenceLayout(loVideo, true, u"") sends just 3070 = 5 and 3071 = true.
void TvxConference::SetConferenceLayout(TScreenLayout lLayout, bool lFullScreen, const String& lTargetUserDN) {
    Guarded(this, u"SetConferenceLayout", [&] {
        TvxExtensibleStringSetter w;
        w.SetInteger(kLayout, lLayout);
        w.SetBoolean(kFullScreen, lFullScreen);
        // An empty DN must leave the key out altogether. Writing it as an empty string would
        // change the payload that stands for everyone.
        if (!lTargetUserDN.empty()) w.SetUnicodeString(kUserDN, lTargetUserDN);
        OutData(w.ToByteArray(), cSetLayout, tcpData);
    });
}

// Follows the target rule of SetConferenceLayout. The layout bytes are passed on unread, so
// nothing here checks their form.
void TvxConference::SetConferenceLayoutData(const TBytes& lData, const String& lTargetUserDN) {
    Guarded(this, u"SetConferenceLayoutData", [&] {
        TvxExtensibleStringSetter w;
        w.SetByteArray(kLayoutData, lData);
        if (!lTargetUserDN.empty()) w.SetUnicodeString(kUserDN, lTargetUserDN);
        OutData(w.ToByteArray(), cSetLayoutData, tcpData);
    });
}

namespace {

// A type ordinal with its self-control switch, the pair the server always receives together.
TBytes TypePair(int32_t lTypeKey, int32_t lType, int32_t lSelfControlKey, bool lSelfControl) {
    TvxExtensibleStringSetter w;
    // Every caller gets the type first and the switch second. The tests compare whole payloads, so
    // keep the two writes together and in step with the expected keys.
    w.SetInteger(lTypeKey, lType);
    w.SetBoolean(lSelfControlKey, lSelfControl);
    return w.ToByteArray();
}

// Shared by the setters whose command carries a single number: audio band, video frames,
// privileges and default role.
TBytes OneInteger(int32_t lKey, int32_t lValue) {
    TvxExtensibleStringSetter w;
    w.SetInteger(lKey, lValue);
    return w.ToByteArray();
}

} // namespace

// The command carries both halves of the pair, so the half the caller did not give is filled in
// from the current conference data.
void TvxConference::SetConferenceAudioType(TAudioType lAudioType) {
    Guarded(this, u"SetConferenceAudioType", [&] {
        // FData is read at the moment of the call and is not changed by sending. Two partial
        // setters called in a row therefore both fill in the old value of the other half; use the
        // AndSelfControl form to change both together.
        OutData(TypePair(kAudioType, lAudioType, kAudioSelfControl, FData->GetAudioSelfControl()), cSetAudioType,
                tcpData);
    });
}

void TvxConference::SetConferenceAudioTypeAndSelfControl(TAudioType lAudioType, bool lSelfControl) {
    Guarded(this, u"SetConferenceAudioTypeAndSelfControl", [&] {
        OutData(TypePair(kAudioType, lAudioType, kAudioSelfControl, lSelfControl), cSetAudioType, tcpData);
    });
}

// The mirror of SetConferenceAudioType: here the type comes from FData. With type 2 in the data,
// passing true sends 3010 = 2 and 3019 = true.
void TvxConference::SetConferenceAudioSelfControl(bool lSelfControl) {
    Guarded(this, u"SetConferenceAudioSelfControl", [&] {
        OutData(TypePair(kAudioType, FData->GetAudioType(), kAudioSelfControl, lSelfControl), cSetAudioType, tcpData);
    });
}

void TvxConference::SetConferenceAudioBand(TAudioBand lAudioBand) {
    Guarded(this, u"SetConferenceAudioBand",
            [&] { OutData(OneInteger(kAudioBand, lAudioBand), cSetAudioBand, tcpData); });
}

// Works as the audio setters do, with the video keys and the video half of FData; audio and video
// switches stay independent of each other.
void TvxConference::SetConferenceVideoType(TVideoType lVideoType) {
    Guarded(this, u"SetConferenceVideoType", [&] {
        OutData(TypePair(kVideoType, lVideoType, kVideoSelfControl, FData->GetVideoSelfControl()), cSetVideoType,
                tcpData);
    });
}

void TvxConference::SetConferenceVideoTypeAndSelfControl(TVideoType lVideoType, bool lSelfControl) {
    Guarded(this, u"SetConferenceVideoTypeAndSelfControl", [&] {
        OutData(TypePair(kVideoType, lVideoType, kVideoSelfControl, lSelfControl), cSetVideoType, tcpData);
    });
}

void TvxConference::SetConferenceVideoSelfControl(bool lSelfControl) {
    Guarded(this, u"SetConferenceVideoSelfControl", [&] {
        OutData(TypePair(kVideoType, FData->GetVideoType(), kVideoSelfControl, lSelfControl), cSetVideoType, tcpData);
    });
}

// Both sides travel in one message, so a receiver cannot apply a new width with the old height.
// The values are not range-checked here.
void TvxConference::SetConferenceVideoResolution(int32_t lWidth, int32_t lHeight) {
    Guarded(this, u"SetConferenceVideoResolution", [&] {
        TvxExtensibleStringSetter w;
        w.SetInteger(kVideoWidth, lWidth);
        w.SetInteger(kVideoHeight, lHeight);
        OutData(w.ToByteArray(), cSetVideoResolution, tcpData);
    });
}

void TvxConference::SetConferenceVideoFrames(int32_t lFrames) {
    Guarded(this, u"SetConferenceVideoFrames",
            [&] { OutData(OneInteger(kVideoFrames, lFrames), cSetVideoFrames, tcpData); });
}

void TvxConference::SetConferencePrivileges(TPrivileges lPrivileges) {
    // Bit n of the mask stands for the privilege with ordinal n, and only the low 16 bits are
    // sent. A set with bits 1 and 15 goes out as 0x8002, the full set as 65535, which still fits a
    // positive int32_t.
    Guarded(this, u"SetConferencePrivileges",
            [&] { OutData(OneInteger(kPrivileges, int32_t(lPrivileges.Mask() & 0xFFFF)), cSetPrivileges, tcpData); });
}

void TvxConference::SetConferenceModeSelectedID(const TGUID& lModeID) {
    Guarded(this, u"SetConferenceModeSelectedID", [&] {
        TvxExtensibleStringSetter w;
        w.SetGUID(kModeSelectedID, lModeID);
        OutData(w.ToByteArray(), cSetModeSelectedID, tcpData);
    });
}

// The ordinal of the role is what goes out, so the order of TDefaultRole's values is part of the
// protocol: Presenter is sent as 2.
void TvxConference::SetConferenceDefaultRole(TDefaultRole lDefaultRole) {
    Guarded(this, u"SetConferenceDefaultRole",
            [&] { OutData(OneInteger(kDefaultRole, int32_t(lDefaultRole)), cSetDefaultRole, tcpData); });
}

// All four keys are written even when a string is empty, so a call without an extension still
// carries kCallExtension.
void TvxConference::CallDialout(const String& lDN, const String& lName, const String& lPhone,
                                const String& lExtension) {
    Guarded(this, u"CallDialout", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kCallDN, lDN);
        w.SetUnicodeString(kCallName, lName);
        w.SetUnicodeString(kCallPhone, lPhone);
        w.SetUnicodeString(kCallExtension, lExtension);
        OutData(w.ToByteArray(), cCallDialout, tcpData);
    });
}

// Muting and unmuting share one command; the boolean alone tells them apart.
void TvxConference::CallMute(const String& lDN, bool lMuted) {
    Guarded(this, u"CallMute", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kCallDN, lDN);
        w.SetBoolean(kCallMuted, lMuted);
        OutData(w.ToByteArray(), cCallMute, tcpData);
    });
}

void TvxConference::CallHangup(const String& lDN) {
    Guarded(this, u"CallHangup", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kCallDN, lDN);
        OutData(w.ToByteArray(), cCallHangup, tcpData);
    });
}

// Unlike CallMute and CallHangup this names no DN, just the new lock state.
void TvxConference::CallLock(bool lLocked) {
    Guarded(this, u"CallLock", [&] {
        TvxExtensibleStringSetter w;
        w.SetBoolean(kCallLocked, lLocked);
        OutData(w.ToByteArray(), cCallLock, tcpData);
    });
}

// Sends the own DN so that the receivers know who records. The list of recording users changes
// when the server's notice comes in, not here.
void TvxConference::NotifyStartRecording() {
    Guarded(this, u"NotifyStartRecording", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kUserDN, GetDN());
        OutData(w.ToByteArray(), cStartRecording, tcpData);
    });
}

void TvxConference::NotifyStopRecording() {
    Guarded(this, u"NotifyStopRecording", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kUserDN, GetDN());
        OutData(w.ToByteArray(), cStopRecording, tcpData);
    });
}

// Only the result bytes are sent. The id handed out by GetQuestionnaireDefinition is not added.
void TvxConference::SetQuestionnaireResult(const TBytes& lResult) {
    Guarded(this, u"SetQuestionnaireResult", [&] {
        TvxExtensibleStringSetter w;
        w.SetByteArray(kQuestionnaireResult, lResult);
        OutData(w.ToByteArray(), cSetQuestionnaireResult, tcpData);
    });
}

// The object that reported the error is dropped: handlers get the conference as the sender.
void TvxConference::NotifyLSRecordingError(TObject*) {
    Guarded(this, u"NotifyLSRecordingError", [&] { Raise(OnLSRecordingError, this); });
}

void TvxConference::NotifyLSRecordingWarning(TObject*) {
    Guarded(this, u"NotifyLSRecordingWarning", [&] { Raise(OnLSRecordingWarning, this); });
}

void TvxConference::KeepCurrentActiveShareLive() {
    Guarded(this, u"KeepCurrentActiveShareLive", [&] {
        // GetLiveShares can give null, and then there is no share to keep and the call does
        // nothing.
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->KeepActiveShare(GetShareDN());
    });
}

bool TvxConference::GetQuestionnaireDefinition(int32_t& lID, TBytes& lDefinition) {
    // Cleared before anything else, so a false result never leaves the caller's old bytes behind.
    // lID, by contrast, keeps its value until a definition has arrived.
    lDefinition.clear();
    return Guarded(this, u"GetQuestionnaireDefinition", false, [&] {
        // The same lock as in InQuestionnaireDefinition. Holding it over both copies keeps the id
        // and the definition from the same notice.
        TLockGuard g(FQuestionnaireLock);
        // A flag of its own marks the arrival, so an id of 0 or an empty definition still counts
        // as received.
        if (!FQuestionnaireReceived) return false;
        lID = FQuestionnaireId;
        lDefinition = FQuestionnaireDefinition;
        return true;
    });
}

// An empty path is a valid argument: it makes GetPath fall back to the data folder again.
void TvxConference::SetPath(const String& lPath) {
    Guarded(this, u"SetPath", [&] { FPath = lPath; });
}

String TvxConference::GetPath() const {
    return FPath.empty() ? GetDataFolder() : FPath;
}

// The payload is handed on undecoded; a handler that wants the new state has to read kEnabled
// itself.
void TvxConference::InConferenceEnableSync(const TBytes& lData) {
    Guarded(this, u"InConferenceEnableSync", [&] { Raise(OnConferenceEnable, this, lData); });
}

void TvxConference::InQuestionnaireDefinition(const TBytes& lData) {
    Guarded(this, u"InQuestionnaireDefinition", [&] {
        // Decoding happens before the lock is taken, which keeps the locked part down to
        // assignments. Should decoding throw, the questionnaire received earlier stays whole.
        const TvxExtensibleStringGetter r(lData);
        const int32_t id = r.GetInteger(kQuestionnaireId);
        TBytes definition = r.GetByteArray(kQuestionnaireDefinition);
        TLockGuard g(FQuestionnaireLock);
        // Flag, id and definition change under one lock, so a reader cannot see the flag with
        // values not yet stored. A later notice replaces the earlier one.
        FQuestionnaireReceived = true;
        FQuestionnaireId = id;
        FQuestionnaireDefinition = std::move(definition);
    });
}

void TvxConference::InViral(const TBytes& lData) {
    Guarded(this, u"InViral", [&] {
        // FViral has no lock of its own and shares the questionnaire's, so other code that touches
        // it must take that one. The payload is kept as it came.
        TLockGuard g(FQuestionnaireLock);
        FViral = lData;
    });
}
