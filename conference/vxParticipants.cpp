// The participant list, its records, their device lists and the raised-hand and recorder lists.
#include "conference/vxParticipants.h"

#include <algorithm>

#include "common/vxCommon.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxLog.h"
#include "common/vxRecordFields.h"
#include "media/vxH264Codec.h"
#include "media/vxMpeg4SpCodec.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Participant record keys (command 1007) and the nested audio device keys.
enum : int32_t {
    // The enum is unscoped with int32_t underneath, so a key goes straight into the getters and
    // table rows without a cast. The values identify fields inside the received record:
    // renumbering one makes its field read as absent, or picks up another field's data.
    cUserCN = 1001,
    cUserUID = 1002,
    cUserLevel = 1003,
    cUserPrivileges = 1005,
    cUserOwner = 1006,
    cUserKind = 1007,
    cUserGUID = 1010,
    cUserAudioState = 1200,
    cUserAudioANC = 1201,
    cUserAudioAEC = 1202,
    cUserAudioEnabled = 1203,
    cUserRecordingDevices = 1210,
    cUserRecordingDevice = 1211,
    cUserRecordingVolume = 1213,
    cUserRecordingBoost = 1214,
    cUserPlaybackDevices = 1215,
    cUserPlaybackDevice = 1216,
    cUserPlaybackVolume = 1217,
    cUserAudioConferenceType = 1225,
    cUserVideoState = 1300,
    cUserVideoFrames = 1301,
    cUserVideoQuality = 1302,
    cUserVideoDevices = 1320,
    cUserVideoDevice = 1321,
    cUserVideoInputs = 1340,
    cUserVideoInput = 1341,
    cUserSysInfo = 1400,
    cUserConnection = 1401,
    cUserIcName = 1700,
    cUserIcPhone = 1701,
    cUserIcMuted = 1702,
    cUserIcState = 1703,
    cUserIcTalking = 1704,
    cUserIcRoleType = 1705,
    cUserRSShareEnabled = 1800,
    cUserRSProtocol = 1801,
    cUserRSEncrypted = 1802,

    // These five are looked up in the bytes of a single device, by the TConferenceUserAudioDevice
    // constructor. The participant table has no rows for them.
    cDeviceIdentifier = 1220,
    cDeviceDescription = 1221,
    cDeviceController = 1222,
    cDeviceType = 1223,
    cDeviceBoost = 1224,
};

// A voice packet this strong or stronger counts as speech for the talker display.
constexpr int32_t cStrongPacket = 2000;

// Stands for "no identity": the list answers with it for an unknown DN, and GetLowestUID starts
// from it, testing the -1 to see whether a participant has been taken yet.
const TSessionUID cUnknownUID{-1, TGUID{}};

// Reports of a device list: merged so that devices reported again keep their objects.
void MergeDevices(TConferenceUserAudioDevices& lDevices, const TvxExtensibleStringGetter& lReader, int32_t lKey,
                  bool lCurrentEmpty) {
    // No entries can mean two things, and lCurrentEmpty decides. With a device in use, say "Mic
    // A", the list is taken as not reported and the old one stays. With no device in use, the
    // participant has none and the list is emptied.
    const int32_t count = lReader.GetTypeCount(lKey);
    if (count == 0) {
        if (lCurrentEmpty) lDevices.Clear();
        return;
    }
    // The three calls form one update: old devices that are not reported between BeginUpdate and
    // EndUpdate drop out at the end. The caller holds the participant's FLock exclusively for the
    // whole sequence.
    lDevices.BeginUpdate();
    for (int32_t i = 0; i < count; ++i)
        lDevices.AddUpdate(lReader.GetByteArray(lKey, i));
    lDevices.EndUpdate();
}

} // namespace

// ---------------------------------------------------------------- audio devices

TConferenceUserAudioDevice::TConferenceUserAudioDevice(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    FIdentifier = r.GetUnicodeString(cDeviceIdentifier);
    FDescription = r.GetUnicodeString(cDeviceDescription);
    FController = r.GetUnicodeString(cDeviceController);
    const int32_t type = r.GetInteger(cDeviceType);
    // The number comes from the record, so it is range-checked before the cast. A value of -1, or
    // one above adtUnknown, becomes adtUnknown instead of an enum value that no code handles.
    FDeviceType = type < 0 || type > int32_t(adtUnknown) ? adtUnknown : TvxAudioDeviceType(type);
    FBoostAvailable = r.GetBoolean(cDeviceBoost);
}

bool TConferenceUserAudioDevice::Equal(const TConferenceUserAudioDevice& A, const TConferenceUserAudioDevice& B) {
    // All five fields count. A device reported with the same identifier but a changed description
    // is therefore a different device, and AddUpdate gives it a new object.
    return A.FIdentifier == B.FIdentifier && A.FDescription == B.FDescription && A.FController == B.FController &&
           A.FDeviceType == B.FDeviceType && A.FBoostAvailable == B.FBoostAvailable;
}

void TConferenceUserAudioDevices::BeginUpdate() {
    // Starts an empty collection next to FItems. Its presence also marks that an update is
    // running, which AddUpdate and EndUpdate test. Calling this again before EndUpdate destroys
    // what was collected so far, including devices already moved out of FItems.
    FUpdatingItems.emplace();
}

void TConferenceUserAudioDevices::AddUpdate(const TBytes& lData) {
    if (!FUpdatingItems) return;
    auto reported = std::make_unique<TConferenceUserAudioDevice>(lData);
    bool kept = false;
    // Moves the matching old objects over instead of copying them, so pointers to them survive the
    // update. With old devices A and B and reports A and C, the new list holds the old A object
    // and a new C, while B stays behind in FItems. Erasing returns the next position, so the
    // iterator advances only when nothing was erased.
    for (auto it = FItems.begin(); it != FItems.end();) {
        if (TConferenceUserAudioDevice::Equal(**it, *reported)) {
            FUpdatingItems->push_back(std::move(*it));
            it = FItems.erase(it);
            kept = true;
        } else {
            ++it;
        }
    }
    // The freshly parsed object is needed only when no old one matched; otherwise it is dropped on
    // return.
    if (!kept) FUpdatingItems->push_back(std::move(reported));
}

void TConferenceUserAudioDevices::EndUpdate() {
    if (!FUpdatingItems) return;
    // The assignment frees the devices still left in FItems, the ones nobody reported. The new
    // order is the order of the reports. The reset afterwards closes the update, so a stray
    // AddUpdate does nothing.
    FItems = std::move(*FUpdatingItems);
    FUpdatingItems.reset();
}

void TConferenceUserAudioDevices::Add(const TBytes& lData) {
    // Appends without looking for an equal device and independently of a running update, whose
    // EndUpdate would replace FItems and drop this entry.
    FItems.push_back(std::make_unique<TConferenceUserAudioDevice>(lData));
}

void TConferenceUserAudioDevices::Clear() {
    FItems.clear();
}

TConferenceUserAudioDevice* TConferenceUserAudioDevices::GetItem(int32_t lIndex) const {
    // An index outside the list gives null, so callers must test the result. The list keeps
    // ownership, and the pointer ends with the device, at Clear or at an update that no longer
    // reports it.
    return lIndex >= 0 && lIndex < Count() ? FItems[size_t(lIndex)].get() : nullptr;
}

// ---------------------------------------------------------------- list entries

TConferenceRaisedUser::TConferenceRaisedUser(TConferenceUsers* lParent, const String& lDN, const String& lCN)
    : FConferenceUsers(lParent), FLibraryDN(NewCompactGuidString()), FDN(lDN), FCN(lCN) {}

TConferenceRecordingUser::TConferenceRecordingUser(TConferenceUsers* lParent, const String& lDN)
    : FConferenceUsers(lParent), FLibraryDN(NewCompactGuidString()), FDN(lDN) {}

// ---------------------------------------------------------------- one participant

namespace {
bool IsLoopback(TConferenceUsers::TSelfFacts& lFacts, const String& lDN, TVideoCodec& lCodec) {
    String self;
    // The codec gets a value before the callback runs, so the caller can read it even when no
    // callback was supplied.
    lCodec = vcMPEG4SP;
    if (lFacts) lFacts(self, lCodec);
    // An empty own DN means that it is not known, and must not match a participant whose DN is
    // empty too.
    return !self.empty() && self == lDN;
}
} // namespace

TConferenceUser::TConferenceUser(TConferenceUsers* lParent, const String& lDN)
    : FConferenceUsers(lParent), FLibraryDN(NewCompactGuidString()), FDN(lDN),
      FAudioRecordingDevices(std::make_unique<TConferenceUserAudioDevices>()),
      FAudioPlaybackDevices(std::make_unique<TConferenceUserAudioDevices>()), FVideoLoopback([&] {
          // Runs while the members are being initialised, and fills FVideoCodec as a side effect
          // of working out the loopback flag. Members initialise in declaration order, so the lock
          // and FVideoCodec have to be declared ahead of FVideoLoopback. TConferenceUsers::Add
          // constructs participants under its exclusive list lock, so the facts callback runs
          // under that lock too and must not wait for a thread that needs the list.
          TVideoCodec codec;
          const bool self = IsLoopback(lParent->FSelfFacts, lDN, codec);
          TWriteLockGuard g(FVideoDecodingLock);
          FVideoCodec = codec;
          return self;
      }()) {}

TConferenceUser::~TConferenceUser() = default;

// The participant record in its order; each key applies only when present (Update), except the device-list
// rules, which also decide what an absent list means.
std::span<const TvxRecordField<TConferenceUser>> TConferenceUser::Fields() {
    using T = TConferenceUser;
    using G = TvxExtensibleStringGetter;
// Update holds FLock exclusively around the whole table, which the analysis cannot see through the table.
#define VX_RULE [](T & u, const G& r, int32_t key) VX_NO_THREAD_SAFETY_ANALYSIS
    // Row order matters. The current recording and playback device come before their lists,
    // because MergeDevices tests the name just read. The video device comes before the video lists
    // because its rule clears the old inputs, and with an empty name the old devices as well;
    // lists in the same record then fill in again. Were the device row last, it would wipe the
    // inputs that had just arrived. The table is built once and shared, so the rules capture
    // nothing and receive the participant as an argument.
    static const TvxRecordField<T> fields[] = {
        VxRule<T>(
            cUserUID,
            VX_RULE {
                u.FUID = TSessionUID{r.GetInteger(key), TGUID{}};
                TGUID guid;
                if (r.TryGetGUID(cUserGUID, guid)) u.FUID.UUID = guid;
            }),
        VxField<fkText, &T::FCN>(cUserCN),
        VxField<fkBoolean, &T::FOwner>(cUserOwner),
        VxRule<T>(
            cUserKind, VX_RULE { u.FKind = TUserKinds::FromMask(uint8_t(r.GetInteger(key))); }),
        VxField<fkInteger, &T::FUserLevel>(cUserLevel),
        VxRule<T>(
            cUserPrivileges, VX_RULE { u.FPrivileges = TPrivileges::FromMask(uint16_t(r.GetInteger(key))); }),
        VxRule<T>(
            cUserSysInfo,
            VX_RULE {
                // Absent until the participant reports it: telephone and room-system lines never do. Made
                // once, so a pointer handed out stays valid while the participant exists.
                if (!u.FSysInfo) u.FSysInfo = std::make_unique<TvxSystemInformation>();
                u.FSysInfo->LoadFromXml(DecompressBytes(r.GetByteArray(key)));
            }),
        VxField<fkText, &T::FConnection>(cUserConnection),
        VxField<fkBoolean, &T::FAudioEnabled>(cUserAudioEnabled),
        VxField<fkInteger, &T::FAudioState>(cUserAudioState),
        VxField<fkInteger, &T::FAudioConferenceType>(cUserAudioConferenceType),
        VxField<fkText, &T::FAudioRecordingDevice>(cUserRecordingDevice),
        VxField<fkInteger, &T::FAudioRecordingVolume>(cUserRecordingVolume),
        VxField<fkBoolean, &T::FAudioRecordingBoost>(cUserRecordingBoost),
        VxRule<T>(
            cUserRecordingDevices,
            VX_RULE { MergeDevices(*u.FAudioRecordingDevices, r, key, u.FAudioRecordingDevice.empty()); },
            fuApplyAlways),
        VxField<fkText, &T::FAudioPlaybackDevice>(cUserPlaybackDevice),
        VxField<fkInteger, &T::FAudioPlaybackVolume>(cUserPlaybackVolume),
        VxRule<T>(
            cUserPlaybackDevices,
            VX_RULE { MergeDevices(*u.FAudioPlaybackDevices, r, key, u.FAudioPlaybackDevice.empty()); }, fuApplyAlways),
        VxField<fkBoolean, &T::FAudioANC>(cUserAudioANC),
        VxField<fkBoolean, &T::FAudioAEC>(cUserAudioAEC),
        VxField<fkInteger, &T::FVideoState>(cUserVideoState),
        VxField<fkInteger, &T::FVideoFrames>(cUserVideoFrames),
        VxField<fkInteger, &T::FVideoQuality>(cUserVideoQuality),
        VxRule<T>(
            cUserVideoDevice,
            VX_RULE {
                u.FVideoDevice = r.GetUnicodeString(key);
                u.FVideoInputs.clear();
                if (u.FVideoDevice.empty()) u.FVideoDevices.clear();
            }),
        VxField<fkTextList, &T::FVideoDevices>(cUserVideoDevices),
        VxField<fkText, &T::FVideoInput>(cUserVideoInput),
        VxField<fkTextList, &T::FVideoInputs>(cUserVideoInputs),
        VxRule<T>(
            cUserIcName, VX_RULE { u.FIntercall.Name = r.GetUnicodeString(key); }),
        VxRule<T>(
            cUserIcPhone, VX_RULE { u.FIntercall.Phone = r.GetUnicodeString(key); }),
        VxRule<T>(
            cUserIcMuted, VX_RULE { u.FIntercall.Muted = r.GetBoolean(key); }),
        VxRule<T>(
            cUserIcState, VX_RULE { u.FIntercall.State = TicState(r.GetInteger(key)); }),
        VxRule<T>(
            cUserIcRoleType, VX_RULE { u.FIntercall.RoleType = uint8_t(r.GetInteger(key)); }),
        VxRule<T>(
            cUserIcTalking, VX_RULE { u.FIntercall.Talking = r.GetBoolean(key); }),
        VxField<fkBoolean, &T::FRoomSystemShareEnabled>(cUserRSShareEnabled),
        VxField<fkInteger, &T::FRoomSystemProtocolType>(cUserRSProtocol),
        VxField<fkBoolean, &T::FRoomSystemEncrypted>(cUserRSEncrypted),
    };
#undef VX_RULE
    return fields;
}

// Merges one record into the participant. The rules write directly into the members, so the
// exclusive lock spans the whole pass and a reader under FLock sees the state before or after it,
// not a mixture. FESGetter is a member reused for each record, and needs the same lock.
void TConferenceUser::Update(const TBytes& lData) {
    Guarded(this, u"Update", [&] {
        TWriteLockGuard g(FLock);
        FESGetter.Initialize(lData);
        RecordApplyPresent(Fields(), *this, FESGetter);
    });
}

// Every read takes FLock shared; a failure is logged under the property's name and gives the default.
#define VX_USER_READ(Type, Name, Expr)                                                                                 \
    Type TConferenceUser::Get##Name() {                                                                                \
        return Guarded(this, u"Get" #Name, Type{}, [&]() -> Type {                                                     \
            TReadLockGuard g(FLock);                                                                                   \
            return Expr;                                                                                               \
        });                                                                                                            \
    }

// The results are returned by value, copied while the lock is held, so a later Update can't change
// what a caller already has. Two reads are more than a copy: with audio disabled, AudioState gives
// asUnknown and AudioConferenceType gives actNone, whatever is stored. The stored values are kept
// and show again once audio is enabled.
VX_USER_READ(String, CN, FCN)
VX_USER_READ(TSessionUID, UID, FUID)
VX_USER_READ(bool, Owner, FOwner)
VX_USER_READ(TUserLevel, UserLevel, FUserLevel)
VX_USER_READ(TPrivileges, Privileges, FPrivileges)
VX_USER_READ(TUserKinds, Kind, FKind)
VX_USER_READ(String, Connection, FConnection)
VX_USER_READ(int32_t, PingData, FPingData)
VX_USER_READ(TVideoState, VideoState, FVideoState)
VX_USER_READ(int32_t, VideoFrames, FVideoFrames)
VX_USER_READ(int32_t, VideoMaxFrames, FVideoMaxFrames)
VX_USER_READ(TVideoQuality, VideoQuality, FVideoQuality)
VX_USER_READ(String, VideoDevice, FVideoDevice)
VX_USER_READ(String, VideoInput, FVideoInput)
VX_USER_READ(std::vector<String>, VideoDevices, FVideoDevices)
VX_USER_READ(std::vector<String>, VideoInputs, FVideoInputs)
VX_USER_READ(bool, AudioEnabled, FAudioEnabled)
VX_USER_READ(TAudioState, AudioState, FAudioEnabled ? FAudioState : asUnknown)
VX_USER_READ(TAudioConferenceType, AudioConferenceType, FAudioEnabled ? FAudioConferenceType : actNone)
VX_USER_READ(String, AudioRecordingDevice, FAudioRecordingDevice)
VX_USER_READ(int32_t, AudioRecordingVolume, FAudioRecordingVolume)
VX_USER_READ(bool, AudioRecordingBoost, FAudioRecordingBoost)
VX_USER_READ(String, AudioPlaybackDevice, FAudioPlaybackDevice)
VX_USER_READ(int32_t, AudioPlaybackVolume, FAudioPlaybackVolume)
VX_USER_READ(bool, AudioANC, FAudioANC)
VX_USER_READ(bool, AudioAEC, FAudioAEC)
VX_USER_READ(TDateTime, AudioLastStrongPacket, FAudioLastStrongPacket)
VX_USER_READ(int32_t, AudioAverageStrength, FAudioAverageStrength)
VX_USER_READ(bool, RoomSystemShareEnabled, FRoomSystemShareEnabled)
VX_USER_READ(TRoomSystemProtocolType, RoomSystemProtocolType, FRoomSystemProtocolType)
VX_USER_READ(bool, RoomSystemEncrypted, FRoomSystemEncrypted)
VX_USER_READ(TIntercallUserData, Intercall, FIntercall)
#undef VX_USER_READ

#define VX_USER_VIDEO_READ(Type, Name, Expr)                                                                           \
    Type TConferenceUser::Get##Name() {                                                                                \
        return Guarded(this, u"Get" #Name, Type{}, [&]() -> Type {                                                     \
            TReadLockGuard g(FVideoDecodingLock);                                                                      \
            return Expr;                                                                                               \
        });                                                                                                            \
    }
VX_USER_VIDEO_READ(int32_t, VideoWidth, FVideoWidth)
VX_USER_VIDEO_READ(int32_t, VideoHeight, FVideoHeight)
VX_USER_VIDEO_READ(int32_t, VideoFrameRate, FVideoFrameRate)
VX_USER_VIDEO_READ(int32_t, VideoPaintRate, FVideoPaintRate)
VX_USER_VIDEO_READ(TVideoCodec, VideoCodec, FVideoCodec)
#undef VX_USER_VIDEO_READ

TvxSystemInformation* TConferenceUser::GetSysInfo() {
    // The lock covers only fetching the pointer. It is null until the first system information
    // arrives, and it belongs to the participant, so it must not be kept beyond the participant's
    // removal from the list.
    TReadLockGuard g(FLock);
    return FSysInfo.get();
}

void TConferenceUser::SetConnection(const String& v) {
    // The record key cUserConnection writes the same field, so the later of the two writers wins.
    TWriteLockGuard g(FLock);
    FConnection = v;
}

void TConferenceUser::SetVideoState(TVideoState v) {
    TWriteLockGuard g(FLock);
    FVideoState = v;
}

void TConferenceUser::SetVideoMaxFrames(int32_t v) {
    // No row of the record table touches this field, so the value set here survives each Update.
    TWriteLockGuard g(FLock);
    FVideoMaxFrames = v;
}

void TConferenceUser::SetAudioEnabled(bool v) {
    // Switches what GetAudioState and GetAudioConferenceType report without altering the values
    // stored behind them.
    TWriteLockGuard g(FLock);
    FAudioEnabled = v;
}

void TConferenceUser::SetAudioState(TAudioState v) {
    TWriteLockGuard g(FLock);
    FAudioState = v;
}

TUserTerminalType TConferenceUser::GetTerminalType() {
    return Guarded(this, u"GetTerminalType", uttUnknown, [&] {
        TReadLockGuard g(FLock);
        // Only the web and call flags are compared: call without web is a telephone, while call
        // together with web falls through to the checks below. This test precedes the SIP one, so
        // a participant flagged as both call and SIP, without web, counts as a phone.
        if (FKind * TUserKinds{ukWeb, ukCall} == TUserKinds{ukCall}) return uttPhone;
        if (FKind.Contains(ukSIP)) return uttSIP;
        // Phone and SIP lines were settled above from the kind alone, since they report no system
        // information. For the others, its absence means that the type is not known yet.
        if (!FSysInfo) return uttUnknown;
        const TvxOperatingSystemType os = FSysInfo->OperatingSystem().OperatingSystemType;
        // Anything other than Windows or macOS counts as mobile, including a system that the
        // report did not identify.
        return os == osWindows || os == osMacOSX ? uttPC : uttMobile;
    });
}

void TConferenceUser::SetPing(int32_t lPingData, int32_t lMeanData, int32_t lStdDevData, int32_t lPingAudio,
                              int32_t lMeanAudio, int32_t lStdDevAudio, int32_t lPingVideo, int32_t lMeanVideo,
                              int32_t lStdDevVideo) {
    // All nine figures change under one lock, so GetPingStatistics can't pair a new mean with an
    // old deviation.
    TWriteLockGuard g(FLock);
    FPingData = lPingData;
    FPingMeanData = lMeanData;
    FPingStdDevData = lStdDevData;
    FPingAudio = lPingAudio;
    FPingMeanAudio = lMeanAudio;
    FPingStdDevAudio = lStdDevAudio;
    FPingVideo = lPingVideo;
    FPingMeanVideo = lMeanVideo;
    FPingStdDevVideo = lStdDevVideo;
}

bool TConferenceUser::GetPingStatistics(int32_t lSessionType, int32_t& lMean, int32_t& lStdDev) {
    TReadLockGuard g(FLock);
    // Session type 0 selects the data figures, 1 audio and 2 video. Another number zeroes both
    // outputs and returns false, so the outputs are set on each path.
    switch (lSessionType) {
    case 0:
        lMean = FPingMeanData, lStdDev = FPingStdDevData;
        return true;
    case 1:
        lMean = FPingMeanAudio, lStdDev = FPingStdDevAudio;
        return true;
    case 2:
        lMean = FPingMeanVideo, lStdDev = FPingStdDevVideo;
        return true;
    default:
        lMean = 0, lStdDev = 0;
        return false;
    }
}

// Takes the strength of one voice packet and returns true only when it opens a new stretch of
// speech, which the list turns into a talk-start notification.
bool TConferenceUser::AddAudioPacket(int32_t lStrength) {
    TWriteLockGuard g(FLock);
    // Each packet weighs as much as all earlier ones together, so the average follows quickly:
    // from 1000, a packet of 3000 gives 2000, and a following 0 gives 1000 again. Weak packets
    // count too, hence the position before the threshold test. The 64-bit sum keeps two large
    // values from overflowing.
    FAudioAverageStrength = int32_t((int64_t(lStrength) + FAudioAverageStrength) / 2); // truncates toward zero
    // A strength of 1999 ends here and leaves the last strong time alone; 2000 goes on.
    if (lStrength < cStrongPacket) return false;
    const TDateTime now = Now();
    // Must be worked out before the time is overwritten below. Afterwards the packet would be
    // compared with itself, and speech would not be seen to start.
    const bool starts = !IsRecentStrongPacket(FAudioLastStrongPacket, now);
    FAudioLastStrongPacket = now;
    return starts;
}

// ---------------------------------------------------------------- the list

size_t TConferenceUsers::TNoCaseHash::operator()(const String& s) const {
    // Keys that TNoCaseEqual treats as equal must have equal hashes, or a lookup searches the
    // wrong bucket. Upper-casing first gives "room1" and "ROOM1" the same hash. Change this and
    // the comparison only together.
    return std::hash<String>{}(AnsiUpperCase(s));
}

bool TConferenceUsers::TNoCaseEqual::operator()(const String& a, const String& b) const {
    return AnsiSameText(a, b);
}

// The callback is kept for the life of the list, because each participant's constructor asks it
// for the own DN and codec.
TConferenceUsers::TConferenceUsers(TSelfFacts lSelfFacts) : FSelfFacts(std::move(lSelfFacts)) {}

TConferenceUsers::~TConferenceUsers() {
    // Participants hold a pointer back to this list, so they go first, while its members still
    // exist. DeleteAll takes FUsersLock itself and leaves the three side lists alone, which is why
    // they are cleared separately.
    DeleteAll();
    TWriteLockGuard g(FUsersLock);
    FRaisedUsers.clear();
    FRecordingUsers.clear();
    FRoomSystemMixedUsers.clear();
}

// Takes no lock: the caller must hold FUsersLock, shared or exclusive, and may use the pointer
// only while holding it, since Delete can free the record afterwards.
TConferenceUser* TConferenceUsers::Find(const String& lDN) {
    const auto it = FUsers.find(lDN);
    return it == FUsers.end() ? nullptr : it->second.get();
}

template <class R, class F>
R TConferenceUsers::WithUser(const char16_t* lMethod, const String& lDN, R lDefault, F&& lBody) {
    // The common path for work on one participant. The shared list lock is held while lBody runs,
    // so the participant can't be removed meanwhile, and the participant's own locks are taken
    // inside it. New code must keep that order, list first and participant second. An unknown DN
    // and a failure both give lDefault, so the caller can't tell them apart.
    return Guarded(this, lMethod, lDefault, [&]() -> R {
        TReadLockGuard g(FUsersLock);
        TConferenceUser* u = Find(lDN);
        if (!u) return lDefault;
        return lBody(*u);
    });
}

bool TConferenceUsers::Add(const String& lDN) {
    return Guarded(this, u"Add", false, [&] {
        TWriteLockGuard g(FUsersLock);
        // A DN already listed keeps its record and yields false; nothing is reset. The new
        // participant has no entry in FUserUIDs until an Update brings its UID.
        if (FUsers.count(lDN)) return false;
        auto user = std::make_unique<TConferenceUser>(this, lDN);
        FUsers.emplace(lDN, std::move(user));
        return true;
    });
}

bool TConferenceUsers::Delete(const String& lDN) {
    return Guarded(this, u"Delete", false, [&] {
        // Declared outside the inner block so that it outlives the lock guard.
        std::unique_ptr<TConferenceUser> gone;
        {
            TWriteLockGuard g(FUsersLock);
            const auto it = FUsers.find(lDN);
            if (it == FUsers.end()) return false;
            // Only the entries that point to this participant: its identity looked up as a key could match
            // another participant's (a UID with the null GUID matches that UID under any GUID).
            TConferenceUser* u = it->second.get();
            // FUserUIDs holds plain pointers. An entry left behind would make GetDN by UID follow
            // a pointer to a freed record, so the whole index is walked and one participant's
            // entries under several UIDs all go.
            for (auto i = FUserUIDs.begin(); i != FUserUIDs.end();)
                i = i->second == u ? FUserUIDs.erase(i) : std::next(i);
            // Ownership has to leave the map before the erase, which would otherwise destroy the
            // participant while the list is locked. Raised-hand and recorder entries under this DN
            // are separate and stay.
            gone = std::move(it->second);
            FUsers.erase(it);
        }
        return true; // the record is freed here, outside the list lock
    });
}

void TConferenceUsers::DeleteAll() {
    Guarded(this, u"DeleteAll", [&] {
        // Declared before the guard, so it is destroyed after it: the lock is released first and
        // the participants are freed outside it. Swapping the two declarations would free them
        // under the lock.
        decltype(FUsers) gone;
        TWriteLockGuard g(FUsersLock);
        // The index goes together with the participants it points to, under one lock, so no reader
        // finds a UID that leads nowhere.
        FUserUIDs.clear();
        gone.swap(FUsers);
    });
}

bool TConferenceUsers::Exists(const String& lDN) {
    return WithUser(u"Exists", lDN, false, [](TConferenceUser&) { return true; });
}

std::vector<String> TConferenceUsers::GetDNs() {
    return Guarded(this, u"GetDNs", std::vector<String>{}, [&] {
        TReadLockGuard g(FUsersLock);
        std::vector<String> dns;
        // The result is a snapshot in the map's own order, which callers should not rely on. A
        // participant in it may be gone by the time the caller uses the DN.
        dns.reserve(FUsers.size());
        for (const auto& [dn, u] : FUsers)
            dns.push_back(u->GetDN());
        return dns;
    });
}

String TConferenceUsers::GetDN(int32_t lUID) {
    // The null GUID matches any GUID, so this finds a participant by number alone: 5 finds the one
    // indexed as 5 with a full GUID.
    return GetDN(TSessionUID{lUID, TGUID{}});
}

String TConferenceUsers::GetDN(const TSessionUID& lUID) {
    return Guarded(this, u"GetDN", String{}, [&] {
        TReadLockGuard g(FUsersLock);
        // Only participants whose record carried a UID are in the index. One that was added but
        // not yet updated is not found, and the answer is an empty string.
        const auto it = FUserUIDs.find(lUID);
        return it == FUserUIDs.end() ? String{} : it->second->GetDN();
    });
}

TSessionUID TConferenceUsers::GetLowestUID() {
    return Guarded(this, u"GetLowestUID", cUnknownUID, [&] {
        TReadLockGuard g(FUsersLock);
        TSessionUID lowest = cUnknownUID;
        for (const auto& [dn, u] : FUsers) {
            const TSessionUID uid = u->GetUID();
            // While lowest still holds -1, the first participant is taken whatever its number;
            // after that only a smaller one replaces it. UIDs 12, 7 and 9 give 7, and an empty
            // list gives cUnknownUID.
            if (lowest.UID == -1 || uid.UID < lowest.UID) lowest = uid;
        }
        return lowest;
    });
}

void TConferenceUsers::Update(const String& lDN, const TBytes& lData) {
    Guarded(this, u"Update", [&] {
        // Exclusive: the identity index may change.
        TWriteLockGuard g(FUsersLock);
        TConferenceUser* u = Find(lDN);
        // A record for an unknown DN is dropped and creates nothing, so Add has to come before the
        // first Update.
        if (!u) return;
        const TvxExtensibleStringGetter r(lData);
        int32_t uid;
        // The identity is read here as well as in the participant's own table, because the index
        // belongs to the list. Both build it alike, from the number plus the GUID when present. A
        // record without a UID leaves the index as it is.
        if (r.TryGetInteger(cUserUID, uid)) {
            TSessionUID id{uid, TGUID{}};
            TGUID guid;
            if (r.TryGetGUID(cUserGUID, guid)) id.UUID = guid;
            // emplace does not replace an existing key, so without the erase a UID that passed to
            // another participant would still lead to the former one. Because a null GUID matches
            // any, the erase also removes an entry stored earlier under the number alone, making
            // room for the full identity.
            FUserUIDs.erase(id);
            FUserUIDs.emplace(id, u);
        }
        // Takes the participant's lock inside the list lock, the same order as in WithUser.
        u->Update(lData);
    });
}

// The default passes through a typed variable because a bare {} can't serve as an argument from
// which WithUser deduces its result type.
#define VX_USERS_READ(Type, Name, Default, Expr)                                                                       \
    Type TConferenceUsers::Name(const String& lDN) {                                                                   \
        Type lDefault = Default;                                                                                       \
        return WithUser(u"" #Name, lDN, lDefault, [&](TConferenceUser& u) -> Type { return Expr; });                   \
    }

// The default given here applies when the DN is unknown. A failed read inside the participant is
// caught there and gives that getter's zero value instead: a recording volume is 65535 for an
// unknown DN, but 0 after a failed read. The system information and device list pointers are
// returned after the list lock is released, so they hold only while the participant stays in the
// list.
VX_USERS_READ(String, GetCN, {}, u.GetCN())
VX_USERS_READ(String, GetConnection, {}, u.GetConnection())
VX_USERS_READ(TSessionUID, GetUID, cUnknownUID, u.GetUID())
VX_USERS_READ(bool, GetOwner, false, u.GetOwner())
VX_USERS_READ(TvxSystemInformation*, GetSysInfo, nullptr, u.GetSysInfo())
VX_USERS_READ(TUserTerminalType, GetTerminalType, uttUnknown, u.GetTerminalType())
VX_USERS_READ(TUserLevel, GetLevel, ulParticipant, u.GetUserLevel())
VX_USERS_READ(TPrivileges, GetPrivileges, {}, u.GetPrivileges())
VX_USERS_READ(TUserKinds, GetKind, {}, u.GetKind())
VX_USERS_READ(int32_t, GetPing, 0, u.GetPingData())
VX_USERS_READ(bool, GetRoomSystemShareEnabled, false, u.GetRoomSystemShareEnabled())
VX_USERS_READ(bool, GetRoomSystemEncrypted, false, u.GetRoomSystemEncrypted())
VX_USERS_READ(TRoomSystemProtocolType, GetRoomSystemProtocolType, ptUnknown, u.GetRoomSystemProtocolType())
VX_USERS_READ(TDateTime, GetAudioLastStrongPacket, {}, u.GetAudioLastStrongPacket())
VX_USERS_READ(int32_t, GetAudioStrength, 0, u.GetAudioAverageStrength())
VX_USERS_READ(TAudioState, GetAudioState, asUnknown, u.GetAudioState())
VX_USERS_READ(bool, GetAudioEnabled, false, u.GetAudioEnabled())
VX_USERS_READ(TAudioConferenceType, GetAudioConferenceType, actNone, u.GetAudioConferenceType())
VX_USERS_READ(bool, GetAudioANC, false, u.GetAudioANC())
VX_USERS_READ(bool, GetAudioAEC, false, u.GetAudioAEC())
VX_USERS_READ(bool, GetAudioRecordingBoost, false, u.GetAudioRecordingBoost())
VX_USERS_READ(String, GetAudioRecordingDevice, {}, u.GetAudioRecordingDevice())
VX_USERS_READ(String, GetAudioPlaybackDevice, {}, u.GetAudioPlaybackDevice())
VX_USERS_READ(TConferenceUserAudioDevices*, GetAudioRecordingDevices, nullptr, u.GetAudioRecordingDevices())
VX_USERS_READ(TConferenceUserAudioDevices*, GetAudioPlaybackDevices, nullptr, u.GetAudioPlaybackDevices())
VX_USERS_READ(int32_t, GetAudioRecordingVolume, 65535, u.GetAudioRecordingVolume())
VX_USERS_READ(int32_t, GetAudioPlaybackVolume, 65535, u.GetAudioPlaybackVolume())
VX_USERS_READ(TVideoState, GetVideoState, vsUnknown, u.GetVideoState())
VX_USERS_READ(int32_t, GetVideoFrames, 0, u.GetVideoFrames())
VX_USERS_READ(int32_t, GetVideoMaxFrames, 0, u.GetVideoMaxFrames())
VX_USERS_READ(TVideoQuality, GetVideoQuality, vqNormal, u.GetVideoQuality())
VX_USERS_READ(String, GetVideoDevice, {}, u.GetVideoDevice())
VX_USERS_READ(String, GetVideoInput, {}, u.GetVideoInput())
VX_USERS_READ(std::vector<String>, GetVideoDevices, {}, u.GetVideoDevices())
VX_USERS_READ(std::vector<String>, GetVideoInputs, {}, u.GetVideoInputs())
VX_USERS_READ(int32_t, GetVideoFrameRate, 0, u.GetVideoFrameRate())
VX_USERS_READ(int32_t, GetVideoPaintRate, 0, u.GetVideoPaintRate())
VX_USERS_READ(TVideoCodec, GetVideoCodec, vcMPEG4SP, u.GetVideoCodec())
VX_USERS_READ(int32_t, GetVideoDecoderWidth, 0, u.GetVideoWidth())
VX_USERS_READ(int32_t, GetVideoDecoderHeight, 0, u.GetVideoHeight())
#undef VX_USERS_READ

void TConferenceUsers::SetConnection(const String& lDN, const String& lConnection) {
    // WithUser needs a value to return, so the comma expression supplies true after the void
    // setter, as in the other setters below. The result is ignored, and an unknown DN changes
    // nothing.
    WithUser(u"SetConnection", lDN, false, [&](TConferenceUser& u) { return u.SetConnection(lConnection), true; });
}

void TConferenceUsers::SetPing(const String& lDN, int32_t lPingData, int32_t lMeanData, int32_t lStdDevData,
                               int32_t lPingAudio, int32_t lMeanAudio, int32_t lStdDevAudio, int32_t lPingVideo,
                               int32_t lMeanVideo, int32_t lStdDevVideo) {
    WithUser(u"SetPing", lDN, false, [&](TConferenceUser& u) {
        u.SetPing(lPingData, lMeanData, lStdDevData, lPingAudio, lMeanAudio, lStdDevAudio, lPingVideo, lMeanVideo,
                  lStdDevVideo);
        return true;
    });
}

void TConferenceUsers::GetPingStatistics(const String& lDN, int32_t lSessionType, int32_t& lMean, int32_t& lStdDev) {
    // Zeroed first because the body does not run for an unknown DN, and the caller gets no success
    // flag to tell it that the figures were not filled in.
    lMean = 0;
    lStdDev = 0;
    WithUser(u"GetPingStatistics", lDN, false,
             [&](TConferenceUser& u) { return u.GetPingStatistics(lSessionType, lMean, lStdDev); });
}

// For an unknown DN the result is false and lIntercall keeps its previous content, so the caller
// must test the result before using it.
bool TConferenceUsers::GetIntercall(const String& lDN, TIntercallUserData& lIntercall) {
    return WithUser(u"GetIntercall", lDN, false, [&](TConferenceUser& u) {
        lIntercall = u.GetIntercall();
        return true;
    });
}

void TConferenceUsers::AddAudioPacket(const String& lDN, int32_t lStrength) {
    // By the time the test is decided, WithUser has released the list lock and the participant's
    // lock. The handler below therefore runs with neither held and may call back into the list.
    if (!WithUser(u"AddAudioPacket", lDN, false, [&](TConferenceUser& u) { return u.AddAudioPacket(lStrength); }))
        return;
    // Held during the call, so the handler can't be replaced or destroyed while it runs. Handlers
    // should be quick, since the thread delivering the packet waits for them.
    TLockGuard g(FTalkStartLock);
    if (FOnTalkStart) FOnTalkStart(lDN);
}

void TConferenceUsers::SetOnTalkStart(std::function<void(const String& lDN)> lOnTalkStart) {
    // Waits for a handler that another thread is running, so once this returns the old one is no
    // longer in use. An empty function switches the notification off.
    TLockGuard g(FTalkStartLock);
    FOnTalkStart = std::move(lOnTalkStart);
}

void TConferenceUsers::SetAudioState(const String& lDN, TAudioState lValue) {
    WithUser(u"SetAudioState", lDN, false, [&](TConferenceUser& u) { return u.SetAudioState(lValue), true; });
}

void TConferenceUsers::SetAudioEnabled(const String& lDN, bool lValue) {
    WithUser(u"SetAudioEnabled", lDN, false, [&](TConferenceUser& u) { return u.SetAudioEnabled(lValue), true; });
}

void TConferenceUsers::SetVideoMaxFrames(const String& lDN, int32_t lValue) {
    WithUser(u"SetVideoMaxFrames", lDN, false, [&](TConferenceUser& u) { return u.SetVideoMaxFrames(lValue), true; });
}

bool TConferenceUsers::GetVideoDimensions(const String& lDN, int32_t& lWidth, int32_t& lHeight) {
    lWidth = 0;
    lHeight = 0;
    return WithUser(u"GetVideoDimensions", lDN, false, [&](TConferenceUser& u) {
        lWidth = u.GetVideoWidth();
        lHeight = u.GetVideoHeight();
        // Only a size with both sides positive counts as known. On false the outputs may still
        // hold one side, for example 640 and 0, so callers should go by the result.
        return lWidth > 0 && lHeight > 0;
    });
}

// ---------------------------------------------------------------- raised hands, recorders, mixed users

template <class T> bool TConferenceUsers::FindDN(const TDNList<T>& lList, const String& lDN, size_t& lIndex) {
    // Binary search, which works only while the list is sorted by AnsiCompareText. On a miss
    // lIndex is the place where the DN belongs: with "a" and "c" listed, "b" gives false and 1,
    // "C" gives true and 1, and "d" gives false and 2, one past the end. The caller must hold
    // FUsersLock, and the index is good only until the list changes.
    const auto it = std::lower_bound(lList.begin(), lList.end(), lDN, [](const TDNEntry<T>& e, const String& dn) {
        return AnsiCompareText(e.DN, dn) < 0;
    });
    lIndex = size_t(it - lList.begin());
    return it != lList.end() && AnsiCompareText(it->DN, lDN) == 0;
}

bool TConferenceUsers::AddRaisedUser(const String& lDN, const String& lCN) {
    return Guarded(this, u"AddRaisedUser", false, [&] {
        TWriteLockGuard g(FUsersLock);
        size_t i;
        if (FindDN(FRaisedUsers, lDN, i)) return false;
        // Inserting at the position FindDN returned keeps the list sorted for the next search. The
        // DN is not checked against the participants, so a hand can be listed for someone who is
        // not among them.
        FRaisedUsers.insert(FRaisedUsers.begin() + ptrdiff_t(i),
                            {lDN, std::make_unique<TConferenceRaisedUser>(this, lDN, lCN)});
        return true;
    });
}

bool TConferenceUsers::DeleteRaisedUser(const String& lDN) {
    return Guarded(this, u"DeleteRaisedUser", false, [&] {
        TWriteLockGuard g(FUsersLock);
        size_t i;
        if (!FindDN(FRaisedUsers, lDN, i)) return false;
        FRaisedUsers.erase(FRaisedUsers.begin() + ptrdiff_t(i));
        return true;
    });
}

String TConferenceUsers::GetRaisedUserCN(const String& lDN) {
    return Guarded(this, u"GetRaisedUserCN", String{}, [&] {
        TReadLockGuard g(FUsersLock);
        size_t i;
        // The name comes from the raised-hand entry, not from the participant's record, so a later
        // record update does not alter it. An empty result may mean no raised hand or an entry
        // without a name.
        return FindDN(FRaisedUsers, lDN, i) ? FRaisedUsers[i].Entry->GetCN() : String{};
    });
}

std::vector<String> TConferenceUsers::GetRaisedUserDNs() {
    return Guarded(this, u"GetRaisedUserDNs", std::vector<String>{}, [&] {
        TReadLockGuard g(FUsersLock);
        // The DNs come out in the list's sorted order, not in the order in which the hands were
        // raised.
        std::vector<String> dns;
        for (const auto& e : FRaisedUsers)
            dns.push_back(e.DN);
        return dns;
    });
}

void TConferenceUsers::DeleteAllRaisedUsers() {
    Guarded(this, u"DeleteAllRaisedUsers", [&] {
        // Only the hands of participants go down; the lock is re-entrant for this writer.
        TWriteLockGuard g(FUsersLock);
        // GetDNs returns a copy, so deleting inside the loop does not disturb the iteration.
        // Participants without a raised hand simply yield false. The outer lock makes the whole
        // run one step for other threads.
        for (const String& dn : GetDNs())
            DeleteRaisedUser(dn);
    });
}

bool TConferenceUsers::AddRecordingUser(const String& lDN) {
    return Guarded(this, u"AddRecordingUser", false, [&] {
        TWriteLockGuard g(FUsersLock);
        size_t i;
        // A second start by the same recorder is refused and leaves its entry as it was. FindDN
        // also sets the insertion point that keeps this list sorted.
        if (FindDN(FRecordingUsers, lDN, i)) return false;
        FRecordingUsers.insert(FRecordingUsers.begin() + ptrdiff_t(i),
                               {lDN, std::make_unique<TConferenceRecordingUser>(this, lDN)});
        return true;
    });
}

bool TConferenceUsers::DeleteRecordingUser(const String& lDN) {
    return Guarded(this, u"DeleteRecordingUser", false, [&] {
        TWriteLockGuard g(FUsersLock);
        size_t i;
        // Recorders are removed only by this call or with the whole list; deleting the participant
        // does not end the entry.
        if (!FindDN(FRecordingUsers, lDN, i)) return false;
        FRecordingUsers.erase(FRecordingUsers.begin() + ptrdiff_t(i));
        return true;
    });
}

std::vector<String> TConferenceUsers::GetRecordingUserDNs() {
    return Guarded(this, u"GetRecordingUserDNs", std::vector<String>{}, [&] {
        TReadLockGuard g(FUsersLock);
        std::vector<String> dns;
        for (const auto& e : FRecordingUsers)
            dns.push_back(e.DN);
        return dns;
    });
}

bool TConferenceUsers::UpdateRoomSystemMixedUsers(const std::vector<String>& lDNs) {
    return Guarded(this, u"UpdateRoomSystemMixedUsers", false, [&] {
        TWriteLockGuard g(FUsersLock);
        // Replaces the whole list instead of merging, and keeps the given order and any
        // duplicates, since nothing searches it with FindDN. An empty vector clears it.
        FRoomSystemMixedUsers = lDNs;
        return true;
    });
}

std::vector<String> TConferenceUsers::GetRoomSystemMixedUserDNs() {
    return Guarded(this, u"GetRoomSystemMixedUserDNs", std::vector<String>{}, [&] {
        TReadLockGuard g(FUsersLock);
        // The copy is made while the shared lock is held, so a concurrent replacement can't affect
        // what the caller receives.
        return FRoomSystemMixedUsers;
    });
}
