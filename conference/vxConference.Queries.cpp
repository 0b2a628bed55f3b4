// The public participant API: getters that read the participant model and setters that ask the server for
// a change, which it reports back as a participant record.
#include "conference/vxConference.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxParticipants.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Answers questions about a participant from the model FUsers and turns change requests into
// commands for the server. Most getters are a single read of FUsers, while the display name and
// the talking state also depend on the audio sources and call provider in FData. A setter starts a
// payload with For, which puts in the participant's DN, adds its own value if it has one, and
// passes the bytes to OutData on the data session. Apart from SetUserAudioEnabled, the setters
// leave FUsers as it is, so a getter called right after one still reads the model's old value.
constexpr uint16_t cSetUserLevel = 1001;
constexpr uint16_t cSetUserPrivileges = 1002;
constexpr uint16_t cAddUserPrivilege = 1003;
constexpr uint16_t cDeleteUserPrivilege = 1004;
constexpr uint16_t cSetUserExpel = 1008;
constexpr uint16_t cSetUserAudioState = 1101;
constexpr uint16_t cSetUserAudioANC = 1102;
constexpr uint16_t cSetUserAudioAEC = 1103;
constexpr uint16_t cSetUserAudioEnabled = 1104;
constexpr uint16_t cSetUserAudioRecordingDevice = 1111;
constexpr uint16_t cSetUserAudioRecordingVolume = 1112;
constexpr uint16_t cSetUserAudioRecordingBoost = 1113;
constexpr uint16_t cSetUserAudioPlaybackDevice = 1115;
constexpr uint16_t cSetUserAudioPlaybackVolume = 1116;
constexpr uint16_t cSetUserAudioConferenceType = 1117;
constexpr uint16_t cSetUserVideoRequestState = 1202;
constexpr uint16_t cSetUserVideoRefresh = 1205;
constexpr uint16_t cSetUserVideoDevice = 1211;
constexpr uint16_t cSetUserVideoInput = 1221;

// These are the keys of values inside a payload, a separate number range from the command numbers
// above. The two overlap: 1003 is the command cAddUserPrivilege and also the key kLevel, so
// swapping one for the other would compile without complaint.
constexpr int32_t kUserDN = 1000;
constexpr int32_t kLevel = 1003;
constexpr int32_t kPrivilege = 1004;
constexpr int32_t kPrivileges = 1005;
constexpr int32_t kSelfChange = 1009;
constexpr int32_t kAudioState = 1200;
constexpr int32_t kAudioANC = 1201;
constexpr int32_t kAudioAEC = 1202;
constexpr int32_t kAudioEnabled = 1203;
constexpr int32_t kRecordingDevice = 1211;
constexpr int32_t kRecordingVolume = 1213;
constexpr int32_t kRecordingBoost = 1214;
constexpr int32_t kPlaybackDevice = 1216;
constexpr int32_t kPlaybackVolume = 1217;
constexpr int32_t kAudioConferenceType = 1225;
constexpr int32_t kVideoRequestState = 1309;
constexpr int32_t kVideoDevice = 1321;
constexpr int32_t kVideoInput = 1341;
constexpr int32_t kExpelHangup = 7020;

// The longest age, in milliseconds, at which a strong audio packet still counts as talking; the
// limit itself is included.
constexpr int64_t cTalkingMs = 200;

// A payload that names the participant, for the setter to add its keys to.
TvxExtensibleStringSetter For(const String& lUserDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(kUserDN, lUserDN);
    return w;
}

// Copies the items in order into a new list that the caller owns. An empty vector gives an empty
// list, not a null pointer.
std::unique_ptr<TStringList> ListOf(const std::vector<String>& lItems) {
    auto list = std::make_unique<TStringList>();
    for (const String& s : lItems)
        list->Add(s);
    return list;
}

} // namespace

// Takes the current time as an argument, so the result depends on nothing but the two times. A
// packet 200 ms old still counts and one 201 ms old does not.
bool IsRecentStrongPacket(TDateTime lLastStrongPacket, TDateTime lNow) {
    // A zero time marks a participant with no strong packet so far; it must not be measured as if
    // it were a real time.
    if (lLastStrongPacket.Value() == 0) return false; // none yet
    return MilliSecondsBetween(lNow, lLastStrongPacket) <= cTalkingMs;
}

// ---------------------------------------------------------------- getters

String TvxConference::GetUserCN(const String& lUserDN) {
    // The plain name is the answer unless every check below passes, in which case the phone number
    // is appended: "Ann" with phone "555" becomes "Ann (555)". Each failed check returns the name
    // alone, so callers get no sign that a number was held back.
    String cn = FUsers->GetCN(lUserDN);
    if (!FData->GetAudioSources().Contains(asCallProvider) || FData->GetCallProvider() != cpIntercall) return cn;
    // The privilege is looked up for this engine's own DN, not for lUserDN: what counts is whether
    // the local user may see phone numbers.
    if (!FUsers->GetPrivileges(GetDN()).Contains(prViewParticipantPhoneNumbers)) return cn;
    TIntercallUserData intercall;
    // The order matters: GetIntercall has to succeed before State and Phone are looked at. A call
    // that is not connected, or one without a number, leaves the name as it is.
    if (!FUsers->GetIntercall(lUserDN, intercall) || intercall.State != stConnected || intercall.Phone.empty())
        return cn;
    if (!FUsers->GetKind(lUserDN).Contains(ukCall)) return cn;
    return cn + u" (" + intercall.Phone + u")";
}

// Combines two sources of talking: the call provider's own flag and the age of the last strong
// VoIP packet. With both sources on, a participant whose Talking is false but whose last strong
// packet came 150 ms ago is reported as active.
bool TvxConference::GetUserAudioActive(const String& lUserDN) {
    return Guarded(this, u"GetUserAudioActive", false, [&] {
        bool active = false;
        const TAudioSources sources = FData->GetAudioSources();
        if (sources.Contains(asCallProvider) && FData->GetCallProvider() == cpIntercall) {
            TIntercallUserData intercall;
            // If there is no Intercall record, active stays false and the VoIP check below can
            // still decide.
            if (FUsers->GetIntercall(lUserDN, intercall)) active = intercall.Talking;
        }
        // The provider's answer is final if VoIP is not in use or if the participant is already
        // known to be talking; only otherwise is the packet time read.
        if (!sources.Contains(asVoIP) || active) return active;
        return IsRecentStrongPacket(FUsers->GetAudioLastStrongPacket(lUserDN), Now());
    });
}

bool TvxConference::GetUserOwner(const String& lUserDN) {
    return FUsers->GetOwner(lUserDN);
}
TUserLevel TvxConference::GetUserLevel(const String& lUserDN) {
    return FUsers->GetLevel(lUserDN);
}
TPrivileges TvxConference::GetUserPrivileges(const String& lUserDN) {
    return FUsers->GetPrivileges(lUserDN);
}
TUserKinds TvxConference::GetUserKind(const String& lUserDN) {
    return FUsers->GetKind(lUserDN);
}
TUserTerminalType TvxConference::GetUserTerminalType(const String& lUserDN) {
    return FUsers->GetTerminalType(lUserDN);
}
int32_t TvxConference::GetUserID(const String& lUserDN) {
    // A DN that the model does not hold gives -1; Exists is asked first, so GetUID is called only
    // for a participant found there.
    return Guarded(this, u"GetUserID", -1,
                   [&] { return FUsers->Exists(lUserDN) ? FUsers->GetUID(lUserDN).UID : int32_t(-1); });
}
String TvxConference::GetUserConnection(const String& lUserDN) {
    // The connection text from the model is passed through TranslateConnectionText, so compare the
    // result with translated text and not with the stored one.
    return Guarded(this, u"GetUserConnection", String{},
                   [&] { return TranslateConnectionText(FUsers->GetConnection(lUserDN)); });
}
std::unique_ptr<TStringList> TvxConference::GetUserDNs() {
    // The list is a copy made at the time of the call; participants who join or leave later do not
    // change it.
    return ListOf(FUsers->GetDNs());
}
int32_t TvxConference::GetUserPing(const String& lUserDN) {
    return FUsers->GetPing(lUserDN);
}
void TvxConference::GetUserPingStatistics(const String& lUserDN, int32_t& lMean, int32_t& lStdDev) {
    // Both outputs are cleared first, so the caller's old values cannot survive if the model has
    // nothing to fill in. The figures cover the data session only, not audio or video.
    lMean = 0;
    lStdDev = 0;
    FUsers->GetPingStatistics(lUserDN, tcpData, lMean, lStdDev);
}
bool TvxConference::GetUserIntercall(const String& lUserDN, TIntercallUserData& lIntercall) {
    return FUsers->GetIntercall(lUserDN, lIntercall);
}
bool TvxConference::GetUserRoomSystemShareEnabled(const String& lUserDN) {
    return FUsers->GetRoomSystemShareEnabled(lUserDN);
}
bool TvxConference::GetUserRoomSystemEncrypted(const String& lUserDN) {
    return FUsers->GetRoomSystemEncrypted(lUserDN);
}
TRoomSystemProtocolType TvxConference::GetUserRoomSystemProtocolType(const String& lUserDN) {
    return FUsers->GetRoomSystemProtocolType(lUserDN);
}
TAudioState TvxConference::GetUserAudioState(const String& lUserDN) {
    return FUsers->GetAudioState(lUserDN);
}
int32_t TvxConference::GetUserAudioStrength(const String& lUserDN) {
    return FUsers->GetAudioStrength(lUserDN);
}
bool TvxConference::GetUserAudioEnabled(const String& lUserDN) {
    return FUsers->GetAudioEnabled(lUserDN);
}
bool TvxConference::GetUserAudioAEC(const String& lUserDN) {
    return FUsers->GetAudioAEC(lUserDN);
}
bool TvxConference::GetUserAudioANC(const String& lUserDN) {
    return FUsers->GetAudioANC(lUserDN);
}
TAudioConferenceType TvxConference::GetUserAudioConferenceType(const String& lUserDN) {
    return FUsers->GetAudioConferenceType(lUserDN);
}
String TvxConference::GetUserAudioRecordingDevice(const String& lUserDN) {
    return FUsers->GetAudioRecordingDevice(lUserDN);
}
String TvxConference::GetUserAudioPlaybackDevice(const String& lUserDN) {
    return FUsers->GetAudioPlaybackDevice(lUserDN);
}
int32_t TvxConference::GetUserAudioRecordingVolume(const String& lUserDN) {
    return FUsers->GetAudioRecordingVolume(lUserDN);
}
int32_t TvxConference::GetUserAudioPlaybackVolume(const String& lUserDN) {
    return FUsers->GetAudioPlaybackVolume(lUserDN);
}
bool TvxConference::GetUserAudioRecordingBoost(const String& lUserDN) {
    return FUsers->GetAudioRecordingBoost(lUserDN);
}
TVideoState TvxConference::GetUserVideoState(const String& lUserDN) {
    return FUsers->GetVideoState(lUserDN);
}
int32_t TvxConference::GetUserVideoFrames(const String& lUserDN) {
    return FUsers->GetVideoFrames(lUserDN);
}
int32_t TvxConference::GetUserVideoMaxFrames(const String& lUserDN) {
    return FUsers->GetVideoMaxFrames(lUserDN);
}
TVideoQuality TvxConference::GetUserVideoQuality(const String& lUserDN) {
    return FUsers->GetVideoQuality(lUserDN);
}
String TvxConference::GetUserVideoDevice(const String& lUserDN) {
    return FUsers->GetVideoDevice(lUserDN);
}
String TvxConference::GetUserVideoInput(const String& lUserDN) {
    return FUsers->GetVideoInput(lUserDN);
}
std::unique_ptr<TStringList> TvxConference::GetUserVideoDevices(const String& lUserDN) {
    // As with GetUserDNs, the caller gets its own copy and may change it without touching the
    // model.
    return ListOf(FUsers->GetVideoDevices(lUserDN));
}
std::unique_ptr<TStringList> TvxConference::GetUserVideoInputs(const String& lUserDN) {
    return ListOf(FUsers->GetVideoInputs(lUserDN));
}
bool TvxConference::GetUserVideoDimensions(const String& lUserDN, int32_t& lWidth, int32_t& lHeight) {
    return FUsers->GetVideoDimensions(lUserDN, lWidth, lHeight);
}
TvxSystemInformation* TvxConference::GetUserSysInfo(const String& lUserDN) {
    return FUsers->GetSysInfo(lUserDN);
}
int32_t TvxConference::GetUserVideoFrameRate(const String& lUserDN) {
    return FUsers->GetVideoFrameRate(lUserDN);
}
int32_t TvxConference::GetUserVideoPaintRate(const String& lUserDN) {
    return FUsers->GetVideoPaintRate(lUserDN);
}
void TvxConference::GetUserVideoResolution(const String& lUserDN, int32_t& lWidth, int32_t& lHeight) {
    FUsers->GetVideoResolution(lUserDN, lWidth, lHeight);
}
int32_t TvxConference::GetUserVideoWidth(const String& lUserDN) {
    int32_t w, h;
    FUsers->GetVideoResolution(lUserDN, w, h);
    return w;
}
int32_t TvxConference::GetUserVideoHeight(const String& lUserDN) {
    int32_t w, h;
    FUsers->GetVideoResolution(lUserDN, w, h);
    return h;
}
TvxBitmap* TvxConference::GetUserVideoBitmap(const String& lUserDN) {
    return FUsers->GetVideoBitmap(lUserDN);
}
void TvxConference::GetUserVideoBitmap(const String& lUserDN, const TBitmapProc& lProc) {
    // Adapts the caller's procedure to the model's callback by dropping the timestamp, which the
    // next overload passes on. The lambda holds lProc by reference, so it is valid only while this
    // call runs.
    FUsers->WithVideoBitmap(lUserDN, [&](TvxBitmap& b, TDateTime) { lProc(b); });
}
void TvxConference::GetUserVideoBitmap(const String& lUserDN, const TGetVideoBitmapWithTimestampProc& lProc) {
    FUsers->WithVideoBitmap(lUserDN, [&](TvxBitmap& b, TDateTime t) { lProc(b, t); });
}

// ---------------------------------------------------------------- setters

void TvxConference::SetUserLevel(const String& lUserDN, TUserLevel lUserLevel) {
    // Sends without comparing with the model first, so asking for the level a participant already
    // has still produces a command.
    auto w = For(lUserDN);
    w.SetInteger(kLevel, lUserLevel);
    OutData(w.ToByteArray(), cSetUserLevel, tcpData);
}

void TvxConference::SetUserPrivileges(const String& lUserDN, TPrivileges lPrivileges) {
    auto w = For(lUserDN);
    // Only the low 16 bits of the set are sent, so members 0 to 15 can be expressed: a mask of
    // 0x10005 goes out as 0x0005. A privilege placed at bit 16 or above would be dropped here
    // without notice.
    w.SetInteger(kPrivileges, int32_t(lPrivileges.Mask() & 0xFFFF));
    OutData(w.ToByteArray(), cSetUserPrivileges, tcpData);
}

void TvxConference::AddUserPrivilege(const String& lUserDN, TPrivilege lPrivilege) {
    auto w = For(lUserDN);
    // Adding and deleting build the same payload, one privilege under kPrivilege, and differ only
    // in the command number. A single privilege can thus be changed without first reading the
    // whole set, as SetUserPrivileges would need.
    w.SetInteger(kPrivilege, lPrivilege);
    OutData(w.ToByteArray(), cAddUserPrivilege, tcpData);
}

void TvxConference::DeleteUserPrivilege(const String& lUserDN, TPrivilege lPrivilege) {
    auto w = For(lUserDN);
    w.SetInteger(kPrivilege, lPrivilege);
    OutData(w.ToByteArray(), cDeleteUserPrivilege, tcpData);
}

void TvxConference::SetUserExpel(const String& lUserDN, bool lHangup) {
    auto w = For(lUserDN);
    // The flag is written even when false, so the payload states the choice either way.
    w.SetBoolean(kExpelHangup, lHangup);
    OutData(w.ToByteArray(), cSetUserExpel, tcpData);
}

void TvxConference::SetUserAudioState(const String& lUserDN, TAudioState lAudioState) {
    auto w = For(lUserDN);
    w.SetInteger(kAudioState, lAudioState);
    OutData(w.ToByteArray(), cSetUserAudioState, tcpData);
}

void TvxConference::SetUserAudioANC(const String& lUserDN, bool lANC) {
    // Nothing is sent if the model already holds this value. The model is not changed here, so a
    // second identical call made before FUsers is updated sends the command again.
    if (lANC == FUsers->GetAudioANC(lUserDN)) return;
    auto w = For(lUserDN);
    w.SetBoolean(kAudioANC, lANC);
    OutData(w.ToByteArray(), cSetUserAudioANC, tcpData);
}

void TvxConference::SetUserAudioAEC(const String& lUserDN, bool lAEC) {
    if (lAEC == FUsers->GetAudioAEC(lUserDN)) return;
    auto w = For(lUserDN);
    w.SetBoolean(kAudioAEC, lAEC);
    OutData(w.ToByteArray(), cSetUserAudioAEC, tcpData);
}

void TvxConference::SetUserAudioEnabled(const String& lUserDN, bool lEnabled) {
    // Unlike the other setters, this one writes the model at once, before the command goes out. An
    // equality check like the one in SetUserAudioANC must not be placed after this line, since it
    // would compare with the value just written and hold the command back.
    FUsers->SetAudioEnabled(lUserDN, lEnabled);
    auto w = For(lUserDN);
    w.SetBoolean(kAudioEnabled, lEnabled);
    OutData(w.ToByteArray(), cSetUserAudioEnabled, tcpData);
}

void TvxConference::SetUserAudioRecordingDevice(const String& lUserDN, const String& lDevice) {
    // Devices are compared by their full text, so a name that differs in any character counts as a
    // change and is sent.
    if (lDevice == FUsers->GetAudioRecordingDevice(lUserDN)) return;
    auto w = For(lUserDN);
    w.SetUnicodeString(kRecordingDevice, lDevice);
    OutData(w.ToByteArray(), cSetUserAudioRecordingDevice, tcpData);
}

void TvxConference::SetUserAudioRecordingVolume(const String& lUserDN, int32_t lVolume) {
    // Keeps repeated calls with the same level, for instance from a slider, from each sending a
    // command. With 60 in the model, a call with 60 ends here and one with 61 is sent.
    if (lVolume == FUsers->GetAudioRecordingVolume(lUserDN)) return;
    auto w = For(lUserDN);
    // Tells whether the participant being changed is the local one: true if lUserDN is this
    // engine's own DN, false if someone else's volume is being set. Of the setters here, only the
    // two for volume send this key.
    w.SetBoolean(kSelfChange, lUserDN == GetDN());
    w.SetInteger(kRecordingVolume, lVolume);
    OutData(w.ToByteArray(), cSetUserAudioRecordingVolume, tcpData);
}

void TvxConference::SetUserAudioRecordingBoost(const String& lUserDN, bool lBoost) {
    if (lBoost == FUsers->GetAudioRecordingBoost(lUserDN)) return;
    auto w = For(lUserDN);
    w.SetBoolean(kRecordingBoost, lBoost);
    OutData(w.ToByteArray(), cSetUserAudioRecordingBoost, tcpData);
}

void TvxConference::SetUserAudioPlaybackDevice(const String& lUserDN, const String& lDevice) {
    if (lDevice == FUsers->GetAudioPlaybackDevice(lUserDN)) return;
    auto w = For(lUserDN);
    w.SetUnicodeString(kPlaybackDevice, lDevice);
    OutData(w.ToByteArray(), cSetUserAudioPlaybackDevice, tcpData);
}

void TvxConference::SetUserAudioPlaybackVolume(const String& lUserDN, int32_t lVolume) {
    // Compared with the playback volume alone; the recording volume is held and sent separately.
    if (lVolume == FUsers->GetAudioPlaybackVolume(lUserDN)) return;
    auto w = For(lUserDN);
    w.SetBoolean(kSelfChange, lUserDN == GetDN());
    w.SetInteger(kPlaybackVolume, lVolume);
    OutData(w.ToByteArray(), cSetUserAudioPlaybackVolume, tcpData);
}

void TvxConference::SetUserAudioConferenceType(const String& lUserDN, TAudioConferenceType lAudioConferenceType) {
    // No comparison with the model here, although GetUserAudioConferenceType could supply the
    // current value; each call sends a command.
    auto w = For(lUserDN);
    w.SetInteger(kAudioConferenceType, lAudioConferenceType);
    OutData(w.ToByteArray(), cSetUserAudioConferenceType, tcpData);
}

void TvxConference::SetUserVideoRequestState(const String& lUserDN, TVideoRequestState lVideoRequestState) {
    auto w = For(lUserDN);
    w.SetInteger(kVideoRequestState, lVideoRequestState);
    OutData(w.ToByteArray(), cSetUserVideoRequestState, tcpData);
}

void TvxConference::SetUserVideoRefresh(const String& lUserDN) {
    // The DN is the whole payload. A refresh carries no value that could be compared with the
    // model, so each call is sent.
    OutData(For(lUserDN).ToByteArray(), cSetUserVideoRefresh, tcpData);
}

void TvxConference::SetUserVideoDevice(const String& lUserDN, const String& lDevice) {
    // Choosing the device the model already shows sends nothing; to ask for the picture again
    // without changing device, use SetUserVideoRefresh.
    if (lDevice == FUsers->GetVideoDevice(lUserDN)) return;
    auto w = For(lUserDN);
    w.SetUnicodeString(kVideoDevice, lDevice);
    OutData(w.ToByteArray(), cSetUserVideoDevice, tcpData);
}

void TvxConference::SetUserVideoInput(const String& lUserDN, const String& lInput) {
    // Unlike SetUserVideoDevice, this sends even if the model already shows the same input.
    auto w = For(lUserDN);
    w.SetUnicodeString(kVideoInput, lInput);
    OutData(w.ToByteArray(), cSetUserVideoInput, tcpData);
}
