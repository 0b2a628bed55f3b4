// Raised hands, the participants who record the meeting themselves, and the server's recording notices.
// The lists change on the dispatch thread, so the model already holds the change when the main thread
// raises the event.
#include "conference/vxConference.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxParticipants.h"

namespace {

// The three 29xx commands go out through OutData, while the three recording commands are matched
// against incoming notices. The end of a recording has no constant here: InRecordingNoticeSync
// reaches it through its default branch.
constexpr uint16_t cRaiseHandAdd = 2900;
constexpr uint16_t cRaiseHandDelete = 2901;
constexpr uint16_t cRaiseHandDeleteAll = 2902;
constexpr uint16_t cRecordingPlayBegin = 131;
constexpr uint16_t cRecordingPlayEnd = 132;
constexpr uint16_t cRecordingRecordBegin = 140;

constexpr int32_t kUserDN = 1000;
constexpr int32_t kUserCN = 1001;
constexpr int32_t kSelfCN = 400;
constexpr int32_t kSelfDN = 401;
constexpr int32_t kSelfUID = 402;
constexpr int32_t kFileName = 403;
constexpr int32_t kSelfGUID = 404;

// An event without a handler is skipped. A set handler runs at once on the calling thread, so the
// caller continues only after it returns.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

// Both halves of a command decode the DN through this helper, so the list change and the event
// read the same key.
String DNOf(const TBytes& lData) {
    return TvxExtensibleStringGetter(lData).GetUnicodeString(kUserDN);
}

// Copies the DNs in the order of the vector. The caller owns the result, and later changes to the
// participants do not reach it.
std::unique_ptr<TStringList> ListOf(const std::vector<String>& lDNs) {
    auto list = std::make_unique<TStringList>();
    for (const String& dn : lDNs)
        list->Add(dn);
    return list;
}

} // namespace

// Sends the own DN and CN and leaves FUsers alone. The own hand enters the list through
// InRaiseHandAdd, like a hand raised by somebody else.
void TvxConference::RaiseHand() {
    Guarded(this, u"RaiseHand", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kUserDN, GetDN());
        w.SetUnicodeString(kUserCN, GetCN());
        OutData(w.ToByteArray(), cRaiseHandAdd, tcpData);
    });
}

void TvxConference::DownUserHand(const String& lUserDN) {
    Guarded(this, u"DownUserHand", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kUserDN, lUserDN);
        OutData(w.ToByteArray(), cRaiseHandDelete, tcpData);
    });
}

void TvxConference::DownAllHands() {
    Guarded(this, u"DownAllHands", [&] { OutData(TBytes{}, cRaiseHandDeleteAll, tcpData); });
}

// The count is the size of the DN list that GetRaisedUserDNs copies out, so the two agree unless a
// hand goes up or down between the calls.
int32_t TvxConference::GetRaisedUserCount() {
    return Guarded(this, u"GetRaisedUserCount", 0, [&] { return int32_t(FUsers->GetRaisedUserDNs().size()); });
}

std::unique_ptr<TStringList> TvxConference::GetRaisedUserDNs() {
    return ListOf(FUsers->GetRaisedUserDNs());
}

int32_t TvxConference::GetRecordingUserCount() {
    return Guarded(this, u"GetRecordingUserCount", 0, [&] { return int32_t(FUsers->GetRecordingUserDNs().size()); });
}

std::unique_ptr<TStringList> TvxConference::GetRecordingUserDNs() {
    return ListOf(FUsers->GetRecordingUserDNs());
}

// This half changes the model and raises nothing. InRaiseHandAddSync decodes the same payload
// again for the event, so the event does not depend on what the list holds by then.
void TvxConference::InRaiseHandAdd(const TBytes& lData) {
    Guarded(this, u"InRaiseHandAdd", [&] {
        const TvxExtensibleStringGetter r(lData);
        FUsers->AddRaisedUser(r.GetUnicodeString(kUserDN), r.GetUnicodeString(kUserCN));
    });
}

void TvxConference::InRaiseHandAddSync(const TBytes& lData) {
    Guarded(this, u"InRaiseHandAddSync", [&] {
        // The event carries the CN of this command, even where the list keeps the first one.
        const TvxExtensibleStringGetter r(lData);
        Raise(OnRaiseHandAdd, this, r.GetUnicodeString(kUserDN), r.GetUnicodeString(kUserCN));
    });
}

void TvxConference::InRaiseHandDelete(const TBytes& lData) {
    Guarded(this, u"InRaiseHandDelete", [&] { FUsers->DeleteRaisedUser(DNOf(lData)); });
}

void TvxConference::InRaiseHandDeleteSync(const TBytes& lData) {
    Guarded(this, u"InRaiseHandDeleteSync", [&] { Raise(OnRaiseHandDelete, this, DNOf(lData)); });
}

// The command needs no payload, because the whole list is emptied whoever is in it. The Sync half
// raises one event for that, not one per participant.
void TvxConference::InRaiseHandDeleteAll() {
    Guarded(this, u"InRaiseHandDeleteAll", [&] { FUsers->DeleteAllRaisedUsers(); });
}

void TvxConference::InRaiseHandDeleteAllSync() {
    Guarded(this, u"InRaiseHandDeleteAllSync", [&] { Raise(OnRaiseHandDeleteAll, this); });
}

void TvxConference::InRecordingUserAdd(const TBytes& lData) {
    Guarded(this, u"InRecordingUserAdd", [&] { FUsers->AddRecordingUser(DNOf(lData)); });
}

void TvxConference::InRecordingUserAddSync(const TBytes& lData) {
    Guarded(this, u"InRecordingUserAddSync", [&] { Raise(OnRecordingUserAdd, this, DNOf(lData)); });
}

void TvxConference::InRecordingUserDelete(const TBytes& lData) {
    Guarded(this, u"InRecordingUserDelete", [&] { FUsers->DeleteRecordingUser(DNOf(lData)); });
}

void TvxConference::InRecordingUserDeleteSync(const TBytes& lData) {
    Guarded(this, u"InRecordingUserDeleteSync", [&] { Raise(OnRecordingUserDelete, this, DNOf(lData)); });
}

void TvxConference::InRecordingSettings(const TBytes& lData) {
    Guarded(this, u"InRecordingSettings", [&] {
        const TvxExtensibleStringGetter r(lData);
        {
            TLockGuard g(FSelfLock);
            // Cleared first, so a payload without the GUID leaves an empty one and not the GUID of
            // an earlier identity. The lock keeps a reader that also takes it from seeing a new
            // GUID beside an old DN or CN.
            FSelfGUID = TGUID{};
            TGUID guid;
            if (r.TryGetGUID(kSelfGUID, guid)) FSelfGUID = guid;
            FSelfDN = r.GetUnicodeString(kSelfDN);
            FSelfCN = r.GetUnicodeString(kSelfCN);
        }
        // The UID last: a thread that reads the new UID also sees the DN and CN written before it.
        FSelfUID = r.GetInteger(kSelfUID);
    });
}

void TvxConference::InRecordingNoticeSync(uint16_t lCommand, const TBytes& lData) {
    Guarded(this, u"InRecordingNoticeSync", [&] {
        // Read once ahead of the switch, since each branch passes the file name on.
        const String file = TvxExtensibleStringGetter(lData).GetUnicodeString(kFileName);
        switch (lCommand) {
        case cRecordingPlayBegin:
            Raise(OnConferencePlayBegin, this, file);
            break;
        case cRecordingPlayEnd:
            Raise(OnConferencePlayEnd, this, file);
            break;
        case cRecordingRecordBegin:
            Raise(OnConferenceRecordBegin, this, file);
            break;
        // Whatever is not 131, 132 or 140 ends up as the end of a recording. A further notice
        // routed to this method therefore needs its own case, or its arrival would be announced as
        // a recording that stopped.
        default:
            Raise(OnConferenceRecordEnd, this, file);
            break;
        }
    });
}
