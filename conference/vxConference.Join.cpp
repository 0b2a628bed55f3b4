// Joining a meeting: opening it by DN, entering (with a password or key), the server's answers (waiting,
// denied, password needed, relocated), the conference data it sends on entry and on every change, leaving
// and ending, and clearing the meeting model.
#include <algorithm>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "conference/vxShares.h"

namespace {

// Keys of the fields in the payloads. Both directions use them: cDataDN is written by Open and
// read back by InConferenceOpenSync, so changing a number changes what is exchanged with the
// server.
enum : int32_t {
    cRedirectPort = 300,
    cDataDN = 3000,
    cDataCN = 3001,
    cDataPassword = 3002,
    cDataRelocation = 3005,
    cDataProductName = 3008,
    cDataAudioType = 3010,
    cDataAudioSources = 3011,
    cDataAudioBand = 3012,
    cDataStorage = 3018,
    cDataAudioSelfControl = 3019,
    cDataVideoType = 3020,
    cDataMaxVideoWidth = 3021,
    cDataMaxVideoHeight = 3022,
    cDataMaxVideoFrames = 3023,
    cDataVideoQuality = 3024,
    cDataVideoCodec = 3025,
    cDataVideoDisplayAspectRatio = 3026,
    cDataVideoSelfControl = 3027,
    cDataPrivileges = 3051,
    cDataMeetingSettings = 3053,
    cDataLayout = 3070,
    cDataFullScreen = 3071,
    cDataLayoutData = 3072,
    cDataCallProvider = 3090,
    cDataDefaultRole = 3150,
    cDataRoomSystemDialInInfos = 3170,
    cDataOpenFlag = 3186,
    cDataWLEnabled = 3220,
    cDataWLAdvancedEnabled = 3221,
    cDataProductLogoData = 3222,
    cDataTOSURL = 3226,
    cDataPrivacyPolicyURL = 3227,
};

// Steps reported to the server while entering.
constexpr int32_t cStepEnterBegin = 1150;
constexpr int32_t cStepEnterApplied = 1151;
constexpr int32_t cStepEnterUpdating = 1152;
constexpr int32_t cStepEntered = 1199;

// The product of the default deployment, as its name reads in upper case.
constexpr const char16_t* cDefaultProductMark = u"TOBREL";

template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

// The filler runs before this returns, so the callers' lambdas may capture their arguments by
// reference. The setter is local, and only the finished bytes leave.
TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

} // namespace

// ---------------------------------------------------------------- the client's commands

void TvxConference::Open(const String& lDN) {
    Guarded(this, u"Open", [&] {
        // Takes back the mark that Close or EndConference left, so it does not carry over into the
        // meeting being opened.
        FCloseRequested = false;
        OutData(Payload([&](auto& w) {
                    w.SetUnicodeString(cDataDN, lDN);
                    w.SetBoolean(cDataOpenFlag, true);
                }),
                1400, tcpData);
    });
}

void TvxConference::Enter(const String& lPassword) {
    OutConferenceEnter(lPassword);
}

// The DN comes from FData and not from the caller, so FData must already name the meeting.
// InConferenceOpenSync sees to that by storing the DN before it calls this. The text always
// travels in the password field, and an empty one is sent as well.
void TvxConference::OutConferenceEnter(const String& lData) {
    Guarded(this, u"OutConferenceEnter", [&] {
        OutData(Payload([&](auto& w) {
                    w.SetUnicodeString(cDataDN, FData->GetDN());
                    w.SetUnicodeString(cDataPassword, lData);
                }),
                1415, tcpData);
    });
}

void TvxConference::Close() {
    Guarded(this, u"Close", [&] {
        // The participant with the lowest identity hands the annotations on to those who stay.
        if (FUsers && SameSessionUID(FUsers->GetLowestUID(), TSessionUID{FSelfUID, GetSelfGUID()}))
            FShares->SendAnnotations(String());
        // Set before the command goes out, so the flag already stands when an answer arrives. The
        // annotations above are sent earlier still, while this client has not yet asked to leave.
        FCloseRequested = true;
        OutData({}, 1401, tcpData);
    });
}

void TvxConference::EndConference() {
    Guarded(this, u"EndConference", [&] {
        // Same mark as in Close, but the command is another one and no annotations are handed on
        // first.
        FCloseRequested = true;
        OutData({}, 1402, tcpData);
    });
}

// ---------------------------------------------------------------- opening and entering

void TvxConference::InConferenceOpen(const TBytes& lData) {
    Guarded(this, u"InConferenceOpen", [&] {
        const TvxExtensibleStringGetter r(lData);
        int32_t port;
        // A payload without the port leaves the earlier FRedirectPort in force.
        if (r.TryGetInteger(cRedirectPort, port)) FRedirectPort = port;
    });
}

void TvxConference::InConferenceOpenSync(const TBytes& lData) {
    Guarded(this, u"InConferenceOpenSync", [&] {
        // The meeting's data is written here on the main thread, which reads it everywhere, not on the
        // dispatch thread that received it; as before, only while events are on.
        if (FEvents) {
            const TvxExtensibleStringGetter r(lData);
            TVCSConferenceData& d = *FData;
            // The DN is written unconditionally, whereas each field below is written only if its
            // key is present. A shorter payload thus keeps the earlier product name, logo and
            // links.
            d.SetDN(r.GetUnicodeString(cDataDN));
            bool b;
            String text;
            TBytes bytes;
            if (r.TryGetBoolean(cDataWLAdvancedEnabled, b)) d.SetWLAdvancedEnabled(b);
            if (r.TryGetBoolean(cDataWLEnabled, b)) d.SetWLEnabled(b);
            if (r.TryGetUnicodeString(cDataTOSURL, text)) d.SetTOSURL(text);
            if (r.TryGetUnicodeString(cDataPrivacyPolicyURL, text)) d.SetPrivacyPolicyURL(text);
            if (r.TryGetByteArray(cDataProductLogoData, bytes)) d.SetProductLogoData(bytes);
            if (r.TryGetUnicodeString(cDataProductName, text)) d.SetProductName(text);
            // Published after the setters, so the copy that PublishedMeetingDN returns names the
            // new meeting before the event below is raised.
            PublishConferenceData();
        }
        String password;
        // The handler may fill in the password and may clear allowEnter to stay out. With no
        // handler both keep their starting values, and the client enters at once with an empty
        // password.
        bool allowEnter = true;
        Raise(OnConferenceOpen, this, FData->GetDN(), password, allowEnter);
        if (allowEnter) OutConferenceEnter(password);
    });
}

void TvxConference::InConferenceEnter() {
    Guarded(this, u"InConferenceEnter", [&] {
        // The audio and video sessions are started here, on entry, and not already when the
        // meeting is opened.
        ConnectTCPSession(tcpAudio, 0);
        ConnectTCPSession(tcpVideo, 0);
    });
}

void TvxConference::InConferenceEnterSync(const TBytes& lData) {
    Guarded(this, u"InConferenceEnterSync", [&] {
        // The order matters to handlers. OnConferenceEnter comes before the payload is applied,
        // the update events come after it, and OnConferenceEntered marks the point where both are
        // done. ApplyConference must precede UpdateConference, which takes most of its event
        // arguments from FData. The steps in between tell the server how far the entry has got.
        Raise(OnConferenceEnter, this, FData->GetDN());
        OutStep(cStepEnterBegin, {}, {});
        ApplyConference(lData);
        OutStep(cStepEnterApplied, {}, {});
        OutStep(cStepEnterUpdating, {}, {});
        UpdateConference(lData);
        Raise(OnConferenceEntered, this);
        OutStep(cStepEntered, {}, {});
    });
}

// ---------------------------------------------------------------- the server's other answers

void TvxConference::InConferenceUpdateSync(const TBytes& lData) {
    Guarded(this, u"InConferenceUpdateSync", [&] {
        // Store first, announce second, as on entry: UpdateConference reports what FData holds, so
        // the reverse order would send out the old values.
        ApplyConference(lData);
        UpdateConference(lData);
    });
}

void TvxConference::InConferencePasswordSync() {
    Guarded(this, u"InConferencePasswordSync", [&] { Raise(OnConferencePassword, this); });
}

void TvxConference::InConferenceMessageSync(const TBytes& lData) {
    Guarded(this, u"InConferenceMessageSync", [&] { Raise(OnConferenceMessage, this, lData); });
}

void TvxConference::InConferenceDeniedSync(const TBytes& lData) {
    Guarded(this, u"InConferenceDeniedSync", [&] {
        // Applied before the event, so a handler that reads the meeting's data finds what came
        // with the refusal. UpdateConference is not called, so no events for single fields are
        // raised.
        ApplyConference(lData);
        Raise(OnConferenceDenied, this, lData);
    });
}

void TvxConference::InConferenceWaitingSync(const TBytes& lData) {
    Guarded(this, u"InConferenceWaitingSync", [&] { Raise(OnConferenceWaiting, this, lData); });
}

void TvxConference::InConferenceDoneWaitingSync(const TBytes& lData) {
    Guarded(this, u"InConferenceDoneWaitingSync", [&] { Raise(OnConferenceDoneWaiting, this, lData); });
}

void TvxConference::InConferenceAudioCallSync() {
    Guarded(this, u"InConferenceAudioCallSync", [&] { Raise(OnConferenceAudioCall, this); });
}

// The data session is dropped quietly: its loss must not look like a lost connection. It stays in the
// session list, so the next full disconnect closes it.
void TvxConference::InConferenceRelocated(TvxTCPSession& lSession) {
    Guarded(this, u"InConferenceRelocated", [&] {
        TSessionSlot& slot = FSlots[tcpData];
        TvxTCPSession* active;
        {
            TLockGuard g(slot.Lock);
            active = slot.Active;
            // Acts only if the session that brought the command is still the active one. A
            // relocation from a session already replaced must not tear down its successor. The
            // return leaves the lambda and releases the lock.
            if (active != &lSession) return;
            slot.Active = nullptr;
            slot.Handshaken = false;
        }
        // The slot was emptied under its lock, but detaching and disconnecting happen outside it,
        // so the lock is not held during Disconnect. The handlers have to go before Disconnect, or
        // the drop would be reported through them.
        active->OnTCPDisconnect = nullptr;
        active->OnTCPError = nullptr;
        active->OnTCPDataCorrupt = nullptr;
        active->Disconnect();
        Reset();
    });
}

void TvxConference::InConferenceRelocatedSync(const TBytes& lData) {
    Guarded(this, u"InConferenceRelocatedSync", [&] {
        const String address = TvxExtensibleStringGetter(lData).GetUnicodeString(cDataRelocation);
        // Reset comes before the event. A handler may start connecting to the new address right
        // away, and a later Reset would hit that new attempt.
        Reset();
        Raise(OnConferenceRelocated, this, address);
    });
}

// ---------------------------------------------------------------- leaving

void TvxConference::InConferenceCloseSync() {
    Guarded(this, u"InConferenceCloseSync", [&] {
        // Nothing after the meeting's close is dispatched any more.
        FDispatch = false;
        // The model is emptied before OnConferenceClose, so the handler of that event sees a
        // finished clean-up, after the events that removed the single participants.
        ClearConference();
        Raise(OnConferenceClose, this);
    });
}

void TvxConference::ClearConference() {
    Guarded(this, u"ClearConference", [&] {
        if (FData) FData->Clear();
        // Publishing right after Clear keeps the copies for other threads from naming the meeting
        // just left.
        PublishConferenceData();
        if (FUsers)
            for (const String& dn : FUsers->GetDNs()) {
                // Each participant's video is reported as stopped before the participant is
                // reported as deleted. Both events come ahead of the actual Delete, so a handler
                // can still look the DN up in FUsers.
                Raise(OnUserVideoState, this, dn, vsStopped);
                Raise(OnUserDelete, this, dn);
                FUsers->Delete(dn);
            }
        ClearShares();
        ClearMediaShares();
        ClearChats();
        ClearRemotePC();
    });
}

// ---------------------------------------------------------------- the conference data

void TvxConference::ApplyConference(const TBytes& lData) {
    Guarded(this, u"ApplyConference", [&] {
        const TvxExtensibleStringGetter r(lData);
        TVCSConferenceData& d = *FData;
        // Stores the payload in FData and raises no event itself. Entry, update and refusal share
        // this step, and the first two follow it with UpdateConference.
        d.ApplyConferenceData(r);
        bool storage;
        if (r.TryGetBoolean(cDataStorage, storage)) FStorage = storage;
        // Fills the gap when neither this payload nor an earlier one named a host. The scheme is
        // set together with the default host, and a host that is already known keeps its own
        // scheme.
        if (d.GetHostName().empty()) {
            d.SetHostName(FDefaultHostName);
            d.SetScheme(TScheme::SchemeHttps);
        }
        // The meeting's maximum caps the own camera's rate.
        const int32_t maximum = d.GetMaxVideoFrames();
        // The cap only lowers the rate. With a maximum of 15 a camera at 30 goes to 15, and a
        // later maximum of 30 leaves it at 15. A maximum of 0 or less caps nothing, and a camera
        // rate of 0 or less is left as it is. A payload without the key skips the step, even if
        // FData still holds a maximum.
        if (r.GetTypeExist(cDataMaxVideoFrames) && maximum > 0 && FVideoFrames > 0)
            FVideoFrames = std::min(maximum, FVideoFrames.load());
        PublishConferenceData();
    });
}

// Makes copies of two facts so that other threads need not read FData, which belongs to the main
// thread. It has to be called again after each change to the DN or the audio sources. Without
// FData the copies become false and an empty DN. Both values are worked out before the lock is
// taken, so the lock covers just the string assignment.
void TvxConference::PublishConferenceData() {
    const bool voip = FData && FData->GetAudioSources().Contains(asVoIP);
    const String dn = FData ? FData->GetDN() : String();
    FPublishedVoIP = voip;
    TLockGuard g(FPublishedLock);
    FPublishedMeetingDN = dn;
}

// Returns a copy made under the lock, so the caller's string stays intact when the next
// publication replaces the member.
String TvxConference::PublishedMeetingDN() const {
    TLockGuard g(FPublishedLock);
    return FPublishedMeetingDN;
}

void TvxConference::UpdateConference(const TBytes& lData) {
    Guarded(this, u"UpdateConference", [&] {
        const TvxExtensibleStringGetter r(lData);
        const TVCSConferenceData& d = *FData;
        // True if at least one of the keys is in this payload. It tests presence, not change: a
        // field sent again with the same value raises its event again.
        const auto has = [&](std::initializer_list<int32_t> lKeys) {
            return std::any_of(lKeys.begin(), lKeys.end(), [&](int32_t k) { return r.GetTypeExist(k); });
        };
        // Raised for every payload and ahead of the events for single fields, even if none of the
        // keys below is present.
        Raise(OnConferenceUpdate, this, d.GetDN());
        if (has({cDataCN})) Raise(OnConferenceCN, this, d.GetCN());
        if (has({cDataMeetingSettings})) Raise(OnConferenceSettings, this, d.GetMeetingSettings());
        if (has({cDataAudioType, cDataAudioSelfControl}))
            Raise(OnConferenceAudioType, this, d.GetAudioType(), d.GetAudioSelfControl());
        if (has({cDataAudioSources})) Raise(OnConferenceAudioSources, this, d.GetAudioSources());
        if (has({cDataAudioBand})) Raise(OnConferenceAudioBand, this, d.GetAudioBand());
        if (has({cDataVideoType, cDataVideoSelfControl}))
            Raise(OnConferenceVideoType, this, d.GetVideoType(), d.GetVideoSelfControl());
        // Fields reported as a pair raise one event when either key arrives. If the payload holds
        // only a new height, the event carries that height and the width FData already had.
        if (has({cDataMaxVideoWidth, cDataMaxVideoHeight}))
            Raise(OnConferenceVideoResolution, this, d.GetMaxVideoWidth(), d.GetMaxVideoHeight());
        if (has({cDataMaxVideoFrames})) Raise(OnConferenceVideoFrames, this, d.GetMaxVideoFrames());
        if (has({cDataVideoCodec})) Raise(OnConferenceVideoCodec, this, d.GetVideoCodec());
        if (has({cDataVideoDisplayAspectRatio}))
            Raise(OnConferenceVideoDisplayAspectRatio, this, d.GetVideoDisplayAspectRatio());
        if (has({cDataVideoQuality})) Raise(OnConferenceVideoQuality, this, d.GetVideoQuality());
        if (has({cDataPrivileges})) Raise(OnConferencePrivileges, this, d.GetPrivileges());
        if (has({cDataLayout, cDataFullScreen})) Raise(OnConferenceLayout, this, d.GetLayout(), d.GetFullScreen());
        // The layout bytes are taken from the payload itself, unlike the arguments around them,
        // which come from FData.
        if (has({cDataLayoutData})) Raise(OnConferenceLayoutData, this, r.GetByteArray(cDataLayoutData));
        if (has({cDataCallProvider})) Raise(OnConferenceCallProvider, this, d.GetCallProvider());
        if (has({cDataDefaultRole})) Raise(OnConferenceDefaultRole, this, d.GetDefaultRole());
        if (has({cDataRoomSystemDialInInfos})) Raise(OnConferenceRoomSystemDialInInfoUpdate, this);
    });
}

// ---------------------------------------------------------------- templates and product facts

TMessageTemplate* TvxConference::GetMessageTemplateById(const TGUID& lId) {
    // The pointer found is the one in FData's own list, so the caller must not delete it. An
    // unknown id gives null. The casts give both returns of the lambda the same type, which its
    // deduced return type requires.
    return Guarded(this, u"GetMessageTemplateById", static_cast<TMessageTemplate*>(nullptr), [&] {
        for (TMessageTemplate* t : FData->GetMessageTemplates())
            if (t->GetMessageTemplateID() == lId) return t;
        return static_cast<TMessageTemplate*>(nullptr);
    });
}

// Takes the first template of the type that either has no id or is marked as default. A template
// of the right type with an id but without the mark is passed over, so the result can be null
// although the type occurs in the list.
TMessageTemplate* TvxConference::GetMessageTemplateByType(TConferenceMessageType lType) {
    return Guarded(this, u"GetMessageTemplateByType", static_cast<TMessageTemplate*>(nullptr), [&] {
        for (TMessageTemplate* t : FData->GetMessageTemplates())
            if (t->GetConferenceMessageType() == lType && (t->GetMessageTemplateID().IsEmpty() || t->GetIsDefault()))
                return t;
        return static_cast<TMessageTemplate*>(nullptr);
    });
}

namespace {
// The chosen id wins, and the type is the fallback in two cases: when no id was chosen, and when
// the id matches no template in the list. Null comes back only if the lookup by type finds nothing
// either.
template <class FById, class FByType>
TMessageTemplate* ChosenTemplate(const TGUID& lId, TConferenceMessageType lType, FById&& lById, FByType&& lByType) {
    TMessageTemplate* t = lId.IsEmpty() ? nullptr : lById(lId);
    return t ? t : lByType(lType);
}
} // namespace

// Defines one getter per line below: the method's name, the FData getter that holds the chosen id,
// and the type to fall back on. A new kind of template needs one more line here and its
// declaration in the class.
#define VX_CHOSEN_TEMPLATE(Name, Id, Type)                                                                             \
    TMessageTemplate* TvxConference::Name() {                                                                          \
        return ChosenTemplate(                                                                                         \
            FData->Id(), Type, [&](const TGUID& id) { return GetMessageTemplateById(id); },                            \
            [&](TConferenceMessageType type) { return GetMessageTemplateByType(type); });                              \
    }
VX_CHOSEN_TEMPLATE(GetEmailInvite, GetEmailInviteID, cmtInvite)
VX_CHOSEN_TEMPLATE(GetEmailRsvp, GetEmailRsvpID, cmtRsvp)
VX_CHOSEN_TEMPLATE(GetMessageJoin, GetMessageJoinID, cmtJoinMessage)
VX_CHOSEN_TEMPLATE(GetMessageDeny, GetMessageDenyID, cmtDenyMessage)
#undef VX_CHOSEN_TEMPLATE

String TvxConference::GetProduct() {
    // A product name set on the client hides the one the meeting sent. GetWhiteLabel tests the
    // same member, so it is true exactly when this returns FProduct.
    return FProduct.empty() ? FData->GetProductName() : FProduct;
}

bool TvxConference::GetDefaultProduct() {
    // The name is put in upper case before the search, so its case does not matter, and the mark
    // may stand anywhere within it. The mark itself must stay in upper case, or it would never
    // match.
    return AnsiUpperCase(GetProduct()).find(cDefaultProductMark) != String::npos;
}

bool TvxConference::GetWhiteLabel() {
    return !FProduct.empty();
}

String TvxConference::GetZRTHostName() {
    // The first name that is not empty wins: the one set for ZRTP, then the meeting's host, then
    // the default. ApplyConference writes the default into an empty host name, so the last step
    // matters mainly before any meeting data has been applied.
    if (!FZrtHostName.empty()) return FZrtHostName;
    if (!FData->GetHostName().empty()) return FData->GetHostName();
    return FDefaultHostName;
}

bool TvxConference::IsUpdateRequired() {
    return Guarded(this, u"IsUpdateRequired", false, [&] {
        // Without a positive minimum no update is demanded, whatever the version reads.
        if (FMinVersion <= 0) return false;
        // The build number is the fourth dotted number of the program's version.
        const String version = GetProgramVersionText();
        size_t start = 0;
        // Each round moves start past the next dot. For 5.2.10.1234 it goes from 0 to 2, 4 and 7,
        // where the build begins. With fewer than three dots, as in 5.2.10, a search fails and the
        // answer is false.
        for (int i = 0; i < 3; ++i) {
            start = version.find(u'.', start);
            if (start == String::npos) return false;
            ++start;
        }
        // The build ends at a fourth dot if there is one. Otherwise find returns npos, the length
        // becomes huge, and substr cuts it at the end of the text.
        const String build = version.substr(start, version.find(u'.', start) - start);
        const int32_t number = StrToIntDef(build, -1);
        // Text that is no number became -1 and demands no update. Build 1234 against a minimum of
        // 1300 gives true, and a build equal to the minimum gives false.
        return number >= 0 && number < FMinVersion;
    });
}

bool TvxConference::IsUser(const String& lUserDN) {
    return FUsers->Exists(lUserDN);
}
