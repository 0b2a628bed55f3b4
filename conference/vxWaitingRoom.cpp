// The waiting list under its lock, and the waiting-room commands' payloads.
#include "conference/vxWaitingRoom.h"

#include <algorithm>
#include <vector>

#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "common/vxRecordFields.h"

namespace {

// Holds the people waiting for a meeting in one map keyed by DN, and converts the waiting-room
// commands to and from keyed payloads. The single-field getters go through Read and the
// single-field updates through Change; both take FUsersLock, look the DN up and add nothing when
// it is unknown, so Upsert is the one way in. The list and the payload functions do not call each
// other: a caller decodes a payload and applies its values to the list. Both ends of the
// connection must agree on the key numbers below.
enum : int32_t {
    cKeyAudio = 802,
    cKeyVideo = 803,
    cKeyCreatedAt = 804,
    cKeyUpdatedAt = 805,
    cKeyOSType = 806,
    cKeyState = 807,
    cKeyDN = 1000,
    cKeyCN = 1001,
    cKeyUID = 1002,
    cKeyRoomState = 3187,
};

// The keys every 400 carries; the optional ones are read apart so that absence can be told from a value.
const TvxRecordField<TWaitingUserData> cUserFields[] = {
    VxField<fkText, &TWaitingUserData::DN>(cKeyDN),
    VxField<fkInteger, &TWaitingUserData::UID>(cKeyUID),
    VxField<fkInteger, &TWaitingUserData::OSType>(cKeyOSType),
    VxField<fkInteger, &TWaitingUserData::State>(cKeyState),
    VxField<fkDateTime, &TWaitingUserData::CreatedAt>(cKeyCreatedAt),
    VxField<fkDateTime, &TWaitingUserData::UpdatedAt>(cKeyUpdatedAt),
};

} // namespace

// The creation time is set here and Upsert does not write it again, which is what keeps a person's
// place in the queue.
TConferenceWaitingUser::TConferenceWaitingUser(TConferenceWaitingUsers* lParent, const String& lDN,
                                               TDateTime lCreatedAt)
    : FConferenceUsers(lParent), FDN(lDN), FCreatedAt(lCreatedAt) {}

TConferenceWaitingUsers::TConferenceWaitingUsers(TComponent* lParent) : FConference(lParent) {}

TConferenceWaitingUsers::~TConferenceWaitingUsers() {
    // The lock is taken inside the guarded body, here and in the methods below, so it is released
    // as soon as the body ends, also by an exception.
    Guarded(this, u"Destroy", [&] {
        TLockGuard g(FUsersLock);
        FUsers.clear();
    });
}

// lField runs while the lock is held and its result is converted to T, so the caller gets a value
// of its own and no reference into a record that another thread may change. Two reads in a row are
// two separate locks, and an update may fall between them.
template <class T, class F>
T TConferenceWaitingUsers::Read(const char16_t* lMethod, const String& lDN, T lDefault, F lField) {
    return Guarded(this, lMethod, lDefault, [&] {
        TLockGuard g(FUsersLock);
        const auto it = FUsers.find(lDN);
        return it == FUsers.end() ? lDefault : T(lField(*it->second));
    });
}

// Applies lChange to an existing record under the lock. An unknown DN gives false and creates no
// record, so a name or an audio flag that arrives before the person's Upsert is dropped.
template <class F> bool TConferenceWaitingUsers::Change(const char16_t* lMethod, const String& lDN, F lChange) {
    return Guarded(this, lMethod, false, [&] {
        TLockGuard g(FUsersLock);
        const auto it = FUsers.find(lDN);
        if (it == FUsers.end()) return false;
        lChange(*it->second);
        return true;
    });
}

bool TConferenceWaitingUsers::Upsert(const String& lDN, int32_t lID, TvxOperatingSystemType lOSType,
                                     TWaitingState lState, TDateTime lCreatedAt, TDateTime lUpdatedAt) {
    return Guarded(this, u"Upsert", false, [&] {
        TLockGuard g(FUsersLock);
        // One lookup both finds the DN and reserves its place. A new entry starts as an empty
        // pointer, so the next line has to fill it before the record is dereferenced.
        auto [it, added] = FUsers.try_emplace(lDN);
        if (added) it->second = std::make_unique<TConferenceWaitingUser>(this, lDN, lCreatedAt);
        TConferenceWaitingUser& u = *it->second;
        // These four are overwritten for new and known people alike. Name, audio and video are
        // left alone here and have their own updates.
        u.FUID = lID;
        u.FOSType = lOSType;
        u.FWaitingState = lState;
        u.FUpdatedAt = lUpdatedAt;
        return added;
    });
}

bool TConferenceWaitingUsers::UpdateCN(const String& lDN, const String& lCN) {
    return Change(u"UpdateCN", lDN, [&](TConferenceWaitingUser& u) { u.FCN = lCN; });
}

bool TConferenceWaitingUsers::UpdateAudio(const String& lDN, bool lAudio) {
    return Change(u"UpdateAudio", lDN, [&](TConferenceWaitingUser& u) { u.FAudio = lAudio; });
}

bool TConferenceWaitingUsers::UpdateVideo(const String& lDN, bool lVideo) {
    return Change(u"UpdateVideo", lDN, [&](TConferenceWaitingUser& u) { u.FVideo = lVideo; });
}

// Destroys the record with its entry, so a pointer obtained from GetWaitingUserDNs must not be
// used afterwards. An unknown DN is no error.
void TConferenceWaitingUsers::Delete(const String& lDN) {
    Guarded(this, u"Delete", [&] {
        TLockGuard g(FUsersLock);
        FUsers.erase(lDN);
    });
}

// An unknown person reads as denied, the same value a fresh record starts with.
TWaitingState TConferenceWaitingUsers::GetWaitingUserState(const String& lUserDN) {
    return Read(u"GetWaitingUserState", lUserDN, wsDeny, [](const auto& u) { return u.FWaitingState; });
}

bool TConferenceWaitingUsers::GetWaitingUserAudio(const String& lUserDN) {
    return Read(u"GetWaitingUserAudio", lUserDN, false, [](const auto& u) { return u.FAudio; });
}

String TConferenceWaitingUsers::GetWaitingUserCN(const String& lUserDN) {
    return Read(u"GetWaitingUserCN", lUserDN, String(), [](const auto& u) { return u.FCN; });
}

// Gives 0 for an unknown DN, which cannot be told from a stored 0.
int32_t TConferenceWaitingUsers::GetWaitingUserUID(const String& lUserDN) {
    return Read(u"GetWaitingUserUID", lUserDN, int32_t(0), [](const auto& u) { return u.FUID; });
}

TvxOperatingSystemType TConferenceWaitingUsers::GetWaitingUserOSType(const String& lUserDN) {
    return Read(u"GetWaitingUserOSType", lUserDN, osUnknown, [](const auto& u) { return u.FOSType; });
}

bool TConferenceWaitingUsers::GetWaitingUserVideo(const String& lUserDN) {
    return Read(u"GetWaitingUserVideo", lUserDN, false, [](const auto& u) { return u.FVideo; });
}

TDateTime TConferenceWaitingUsers::GetWaitingUserCreatedAt(const String& lUserDN) {
    return Read(u"GetWaitingUserCreatedAt", lUserDN, TDateTime(), [](const auto& u) { return u.FCreatedAt; });
}

TDateTime TConferenceWaitingUsers::GetWaitingUserUpdatedAt(const String& lUserDN) {
    return Read(u"GetWaitingUserUpdatedAt", lUserDN, TDateTime(), [](const auto& u) { return u.FUpdatedAt; });
}

int32_t TConferenceWaitingUsers::GetWaitingUserCount() {
    return Guarded(this, u"GetWaitingUserCount", int32_t(0), [&] {
        TLockGuard g(FUsersLock);
        return int32_t(FUsers.size());
    });
}

std::unique_ptr<TStringList> TConferenceWaitingUsers::GetWaitingUserDNs() {
    return Guarded(this, u"GetWaitingUserDNs", std::make_unique<TStringList>(), [&] {
        std::vector<TConferenceWaitingUser*> users;
        // Held until the list is filled, because the vector and the list carry plain pointers to
        // records that the map owns.
        TLockGuard g(FUsersLock);
        for (auto& [dn, u] : FUsers)
            users.push_back(u.get());
        // The map's DN order breaks ties, so people who started waiting at the same moment keep one order.
        std::stable_sort(users.begin(), users.end(),
                         [](const auto* a, const auto* b) { return a->FCreatedAt < b->FCreatedAt; });
        auto list = std::make_unique<TStringList>();
        for (TConferenceWaitingUser* u : users)
            list->AddObject(u->FDN, u);
        return list;
    });
}

// ---------------------------------------------------------------- payloads

TBytes TWaitingUserData::ToData() const {
    TvxExtensibleStringSetter w;
    // The six table fields are written whatever their values, so a default such as UID 0 is sent
    // too.
    for (const auto& f : cUserFields)
        f.Write(*this, w, f.Key);
    // The flag decides, not the value: an empty name with HasCN set is still sent and tells the
    // receiver to take it.
    if (HasCN) w.SetUnicodeString(cKeyCN, CN);
    if (HasAudio) w.SetBoolean(cKeyAudio, Audio);
    if (HasVideo) w.SetBoolean(cKeyVideo, Video);
    return w.ToByteArray();
}

TWaitingUserData TWaitingUserData::FromData(const TBytes& lData) {
    TWaitingUserData d;
    // The table fields are read first; the three optional keys then go through a getter of their
    // own, whose results become the Has flags.
    RecordFromData(FieldTable(cUserFields), d, lData);
    const TvxExtensibleStringGetter r(lData);
    d.HasCN = r.TryGetUnicodeString(cKeyCN, d.CN);
    d.HasAudio = r.TryGetBoolean(cKeyAudio, d.Audio);
    d.HasVideo = r.TryGetBoolean(cKeyVideo, d.Video);
    return d;
}

String WaitingUserDNOf(const TBytes& lData) {
    return TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyDN);
}

TBytes WaitingUserDeleteData(const String& lUserDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    return w.ToByteArray();
}

// Writes the person under 1000 and the decision under 807, the keys a 400 uses for the same two
// values, so WaitingUserDNOf reads the DN of either.
TBytes WaitingUserStateData(const String& lUserDN, TWaitingState lState) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    w.SetInteger(cKeyState, int32_t(lState));
    return w.ToByteArray();
}

TWaitingState WaitingUserStateOf(const TBytes& lData) {
    return TWaitingState(TvxExtensibleStringGetter(lData).GetInteger(cKeyState));
}

// The room's state has its own key, 3187, apart from a person's state under 807.
TBytes WaitingRoomStateData(TWaitingRoomState lState) {
    TvxExtensibleStringSetter w;
    w.SetInteger(cKeyRoomState, int32_t(lState));
    return w.ToByteArray();
}

TWaitingRoomState WaitingRoomStateOf(const TBytes& lData) {
    return TWaitingRoomState(TvxExtensibleStringGetter(lData).GetInteger(cKeyRoomState));
}
