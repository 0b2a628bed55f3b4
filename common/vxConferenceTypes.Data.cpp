/*
 * Implements the meeting record and the smaller records around it: message and mode templates,
 * room-system contacts and dial-in states. Each record lists its fields once in a static table
 * that Fields() returns, and the Record helpers walk that table to clear, copy, compare or convert
 * the object, so a new plain field needs a row there to take part. The small records carry numeric
 * ids and convert to and from bytes, while the rows of the meeting record are marked cNotInData
 * and serve Clear, Assign and IsDifferent. The meeting record owns its date-times, templates and
 * room-system containers, and its date-times ask it for their time zone through a callback. Of the
 * two containers only the dial-in states are guarded by a lock.
 */
#include "common/vxConferenceTypes.Data.h"

#include <climits>
#include <mutex>

#include "common/vxCommon.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "common/vxRecordFields.h"
#include "common/vxXmlClasses.h"
#include "common/vxXmlWriter.h"

namespace {

// Ids of the fields in a record's byte form, one range for each record. They have gaps (603 and
// 608 are not used), so each value is written out; renumbering one would break the exchange with
// data that carries the old number.
enum : int32_t {
    cMsgTemplateID = 600,
    cMsgName = 601,
    cMsgConferenceMessageType = 602,
    cMsgMessage = 604,
    cMsgSubject = 605,
    cMsgContentType = 606,
    cMsgPreviewTemplateID = 607,
    cMsgIsDefault = 609,

    cModeTemplateID = 700,
    cModeDN = 701,
    cModeName = 702,
    cModeLevel = 703,
    cModeAudioType = 704,
    cModeAudioSelfControl = 705,
    cModeVideoType = 706,
    cModeVideoSelfControl = 707,
    cModeMaxVideoWidth = 708,
    cModeMaxVideoHeight = 709,
    cModeLayout = 710,
    cModePrivileges = 711,
    cModeDefaultRole = 712,

    cRSContactId = 8111,
    cRSAccountId = 8112,
    cRSProfileId = 8113,
    cRSName = 8114,
    cRSAddress = 8115,
    cRSProtocol = 8116,
    cRSLastUsed = 8117,
    cRSCreated = 8118,

    cRSDialInAddress = 3171,
    cRSDialInUserDN = 3172,
    cRSDialInConnected = 3173,
};

// "de_DE.UTF-8@euro" -> "de-DE"; empty for "C", "POSIX" and anything that is no locale name.
String LocaleNameOf(const String& Value) {
    // Cuts the encoding and the modifier: "de_DE.UTF-8@euro" leaves "de_DE". With neither mark
    // present, find_first_of gives npos and the whole text stays.
    String name = Value.substr(0, Value.find_first_of(u".@"));
    // Tested after the cut, so "C.UTF-8" is turned down as well.
    if (name.empty() || name == u"C" || name == u"POSIX") return {};
    size_t letters = 0;
    while (letters < name.size() && IsAsciiLetter(name[letters]))
        ++letters;
    // A language code has two or three letters: "de_DE" counts 2 and passes, "english" counts 7
    // and does not.
    if (letters < 2 || letters > 3) return {};
    // Goes on from the first character that is not a letter, so "de_DE" becomes "de-DE" at index
    // 2. A hyphen already in the text is neither letter nor digit and makes the result empty.
    for (size_t i = letters; i < name.size(); ++i) {
        if (name[i] == u'_')
            name[i] = u'-';
        else if (!IsAsciiLetter(name[i]) && !IsAsciiDigit(name[i]))
            return {};
    }
    return name;
}

// The program's locale, read once as the thread locale is at start-up.
const String& ProgramCulture() {
    // A static local is initialised once, even when several threads arrive together; a later
    // change of the environment has no effect.
    static const String culture = [] {
        // LC_ALL comes first because it overrides LANG by the POSIX rules. A value that names no
        // language does not end the search: LC_ALL "C" with LANG "fr_FR.UTF-8" gives "fr-FR".
        for (const char16_t* variable : {u"LC_ALL", u"LANG"}) {
            const String name = LocaleNameOf(GetEnvironmentVariable(variable));
            if (!name.empty()) return name;
        }
        // Keeps the culture from ever being empty, also where neither variable is usable.
        return String(u"en-US");
    }();
    return culture;
}

} // namespace

// ---------------------------------------------------------------- TMessageTemplate

// The write order is the order of the bytes on the wire.
std::span<const TvxRecordField<TMessageTemplate>> TMessageTemplate::Fields() {
    using T = TMessageTemplate;
    // Built at the first call and shared by all objects, so the returned span stays valid. The
    // rows must not be sorted by id: the preview id, 607, stands second, ahead of 601.
    static const TvxRecordField<T> fields[] = {
        VxField<fkGUID, &T::FMessageTemplateID>(cMsgTemplateID),
        VxField<fkGUID, &T::FPreviewMessageTemplateID>(cMsgPreviewTemplateID),
        VxField<fkText, &T::FName>(cMsgName),
        VxField<fkInteger, &T::FConferenceMessageType>(cMsgConferenceMessageType),
        VxField<fkText, &T::FMessage>(cMsgMessage),
        VxField<fkText, &T::FSubject>(cMsgSubject),
        VxField<fkInteger, &T::FContentType>(cMsgContentType),
        VxField<fkBoolean, &T::FIsDefault>(cMsgIsDefault),
    };
    return fields;
}

// A null source, or the object itself, leaves everything as it is.
void TMessageTemplate::Assign(const TMessageTemplate* Source) {
    Guarded(this, u"Assign", [&] {
        if (Source && Source != this) RecordAssign(Fields(), *this, *Source);
    });
}

TBytes TMessageTemplate::ToData() const {
    return Guarded(this, u"ToData", TBytes{}, [&] { return RecordToData(Fields(), *this); });
}

// Reads into the object as it stands; unlike the dial-in record further down, it does no clearing
// of its own first.
void TMessageTemplate::FromData(const TBytes& Data) {
    Guarded(this, u"FromData", [&] { RecordFromData(Fields(), *this, Data); });
}

// ---------------------------------------------------------------- TModeTemplate

std::span<const TvxRecordField<TModeTemplate>> TModeTemplate::Fields() {
    using T = TModeTemplate;
    // The rows name no defaults. A new template gets its starting values, such as mlUnknown or
    // true for both self controls, from the member initialisers in the class, so a changed default
    // belongs there.
    static const TvxRecordField<T> fields[] = {
        VxField<fkGUID, &T::FModeTemplateID>(cModeTemplateID),
        VxField<fkText, &T::FDN>(cModeDN),
        VxField<fkText, &T::FName>(cModeName),
        VxField<fkInteger, &T::FLevel>(cModeLevel),
        VxField<fkInteger, &T::FAudioType>(cModeAudioType),
        VxField<fkBoolean, &T::FAudioSelfControl>(cModeAudioSelfControl),
        VxField<fkInteger, &T::FVideoType>(cModeVideoType),
        VxField<fkBoolean, &T::FVideoSelfControl>(cModeVideoSelfControl),
        VxField<fkInteger, &T::FMaxVideoWidth>(cModeMaxVideoWidth),
        VxField<fkInteger, &T::FMaxVideoHeight>(cModeMaxVideoHeight),
        VxField<fkInteger, &T::FLayout>(cModeLayout),
        VxField<fkSet, &T::FPrivileges>(cModePrivileges),
        VxField<fkInteger, &T::FDefaultRole>(cModeDefaultRole),
    };
    return fields;
}

TBytes TModeTemplate::ToData() const {
    return Guarded(this, u"ToData", TBytes{}, [&] { return RecordToData(Fields(), *this); });
}

void TModeTemplate::FromData(const TBytes& Data) {
    Guarded(this, u"FromData", [&] { RecordFromData(Fields(), *this, Data); });
}

// ---------------------------------------------------------------- TRoomSystemContact

std::span<const TvxRecordField<TRoomSystemContact>> TRoomSystemContact::Fields() {
    using T = TRoomSystemContact;
    static const TvxRecordField<T> fields[] = {
        VxField<fkText, &T::FContactId>(cRSContactId),   VxField<fkText, &T::FAccountId>(cRSAccountId),
        VxField<fkText, &T::FProfileId>(cRSProfileId),   VxField<fkText, &T::FName>(cRSName),
        VxField<fkText, &T::FAddress>(cRSAddress),       VxField<fkInteger, &T::FProtocol>(cRSProtocol),
        VxField<fkDateTime, &T::FLastUsed>(cRSLastUsed), VxField<fkDateTime, &T::FCreated>(cRSCreated),
    };
    return fields;
}

// The protocol row of the table names no default, so ptUnknown is set by hand, and after
// RecordClear, which would otherwise have the last word. The constructor relies on this too.
void TRoomSystemContact::Clear() {
    RecordClear(Fields(), *this);
    FProtocol = ptUnknown;
}

TBytes TRoomSystemContact::ToData() const {
    return Guarded(this, u"ToData", TBytes{}, [&] { return RecordToData(Fields(), *this); });
}

void TRoomSystemContact::FromData(const TBytes& Data) {
    Guarded(this, u"FromData", [&] { RecordFromData(Fields(), *this, Data); });
}

// Replaces the whole contact. The fields are cleared before the null check, so a null element
// leaves an empty contact and not the old one. The element's own name is not checked; only its
// children are looked up.
void TRoomSystemContact::FromXml(const TvxXmlElement* Element) {
    Guarded(this, u"FromXml", [&] {
        Clear();
        if (!Element) return;
        const struct {
            const char16_t* Name;
            String* Field;
        } texts[] = {{u"contactId", &FContactId},
                     {u"accountId", &FAccountId},
                     {u"profileId", &FProfileId},
                     {u"name", &FName},
                     {u"address", &FAddress}};
        // A child that is absent leaves its field as Clear set it, so partial elements are
        // accepted.
        for (const auto& t : texts)
            if (const TvxXmlElement* child = Element->ElementByName(t.Name)) *t.Field = child->GetContentAsString();
        // The protocol travels as the number of its enum value, the same form that ToXml writes.
        if (const TvxXmlElement* child = Element->ElementByName(u"protocol"))
            FProtocol = TRoomSystemProtocolType(child->GetContentAsInteger());
        if (const TvxXmlElement* child = Element->ElementByName(u"lastUsed")) FLastUsed = child->GetContentAsDateTime();
        if (const TvxXmlElement* child = Element->ElementByName(u"created")) FCreated = child->GetContentAsDateTime();
    });
}

// Writes only the address and the protocol. A contact read back from this text by FromXml
// therefore has no id, name or times.
TBytes TRoomSystemContact::ToXml() const {
    return Guarded<TBytes>(this, u"ToXml", {}, [&]() -> TBytes {
        TvxXmlWriter w(false);
        w.SetIndent(true);
        w.WriteStartElement(u"history");
        w.WriteStartElement(u"address");
        w.WriteContent(FAddress);
        w.WriteEndElement();
        w.WriteStartElement(u"protocol");
        w.WriteContent(int32_t(FProtocol));
        w.WriteEndElement();
        // Closes the history element; the two ends before it closed its children.
        w.WriteEndElement();
        return w.AsXml();
    });
}

// ---------------------------------------------------------------- TRoomSystemContacts

TRoomSystemContacts::TRoomSystemContacts() : FContacts(TDictionaryOwnerships{doOwnsValues}) {}

// The id is read once, as the key. Set it before adding: a later SetContactId does not move the
// entry, and GetContact would still find it under the old id. A null contact is refused with
// false.
bool TRoomSystemContacts::Add(TRoomSystemContact* Contact) {
    return Guarded<bool>(this, u"Add", false, [&]() -> bool {
        if (!Contact) return false;
        return FContacts.TryAdd(Contact->GetContactId(), Contact);
    });
}

// The dictionary owns its values, so this destroys the contacts. Pointers obtained earlier from
// GetContact, GetAddressBooks or GetHistories must not be used afterwards.
void TRoomSystemContacts::Clear() {
    Guarded(this, u"Clear", [&] { FContacts.Clear(); });
}

// Looks the contact up by its key; an unknown id gives null. The container keeps owning the
// result, so the caller must not delete it.
TRoomSystemContact* TRoomSystemContacts::GetContact(const String& ContactId) const {
    return Guarded<TRoomSystemContact*>(this, u"GetContact", nullptr, [&]() -> TRoomSystemContact* {
        TRoomSystemContact* contact = nullptr;
        FContacts.TryGetValue(ContactId, contact);
        return contact;
    });
}

TRoomSystemContact* TRoomSystemContacts::GetContact(const String& RemoteAddress,
                                                    TRoomSystemProtocolType Protocol) const {
    try {
        // Normalised once before the loop, while each stored address is normalised as it is
        // compared. Under the same protocol, "sip: Room1" finds a contact stored as "room1".
        const String wanted = NormalizeRoomSystemAddress(RemoteAddress);
        for (const auto& entry : FContacts) {
            TRoomSystemContact* c = entry.second;
            // The protocol is tested first, which spares normalising the addresses of other
            // protocols.
            if (c->GetProtocol() == Protocol && SameText(NormalizeRoomSystemAddress(c->GetAddress()), wanted)) return c;
        }
        return nullptr;
    } catch (const std::exception& E) {
        // A failure is logged and then looks to the caller like a contact that was not found.
        LogMethodException(this, E, u"GetContact");
        return nullptr;
    }
}

String TRoomSystemContacts::NormalizeRoomSystemAddress(const String& Address) {
    // "h323:ta:" has to stand before "h323:". The other way round, the shorter prefix would match
    // first and "h323:ta:10" would give "ta:10" instead of "10".
    static const char16_t* const prefixes[] = {u"h323:ta:", u"h323:", u"sips:", u"sip:"};
    for (const char16_t* prefix : prefixes) {
        const String p(prefix);
        if (!StartsText(p, Address)) continue;
        size_t i = p.size();
        // Every character up to and including the blank is skipped, so "sip:  42" gives "42". The
        // size check ends the loop for an address that is nothing but a prefix, which gives an
        // empty text.
        while (i < Address.size() && Address[i] <= u' ')
            ++i;
        // Only one prefix goes: "sip:sip:42" gives "sip:42".
        return Address.substr(i);
    }
    // Without a known prefix the address comes back unchanged, leading blanks included; a blank in
    // front of a prefix also keeps it from being recognised.
    return Address;
}

// The contacts are appended, so the result tells whether List holds anything at the end, counting
// what the caller had already put in. The pointers stay valid only as long as the container keeps
// the contacts.
bool TRoomSystemContacts::GetAddressBooks(std::vector<TRoomSystemContact*>* List) const {
    return Guarded<bool>(this, u"GetAddressBooks", false, [&]() -> bool {
        if (!List) return false;
        for (const auto& entry : FContacts)
            if (!entry.second->GetName().empty()) List->push_back(entry.second);
        return !List->empty();
    });
}

bool TRoomSystemContacts::GetHistories(std::vector<TRoomSystemContact*>* List) const {
    return Guarded<bool>(this, u"GetHistories", false, [&]() -> bool {
        if (!List) return false;
        // A default TDateTime marks a contact that was never used. A contact that has both a name
        // and a time of use appears in this list and in the address book.
        for (const auto& entry : FContacts)
            if (entry.second->GetLastUsed() != TDateTime()) List->push_back(entry.second);
        return !List->empty();
    });
}

// ---------------------------------------------------------------- TRoomSystemDialInInfo

std::span<const TvxRecordField<TRoomSystemDialInInfo>> TRoomSystemDialInInfo::Fields() {
    using T = TRoomSystemDialInInfo;
    // This table also drives Clear, so a field without a row here would be neither sent nor reset.
    static const TvxRecordField<T> fields[] = {
        VxField<fkTextList, &T::FAddress>(cRSDialInAddress),
        VxField<fkText, &T::FUserDN>(cRSDialInUserDN),
        VxField<fkBoolean, &T::FConnected>(cRSDialInConnected),
    };
    return fields;
}

// A plain record: logged without an object.
void TRoomSystemDialInInfo::FromData(const TBytes& Data) {
    Guarded(nullptr, u"FromData", [&] {
        // The record may be reused: clearing first keeps the addresses and the state of an earlier
        // call from surviving where Data does not supply them.
        Clear();
        RecordFromData(Fields(), *this, Data);
    });
}

TBytes TRoomSystemDialInInfo::ToData() const {
    return Guarded(nullptr, u"ToData", TBytes{}, [&] { return RecordToData(Fields(), *this); });
}

String TRoomSystemDialInInfo::GetAddressText() const {
    return JoinStrings(FAddress, sLineBreak);
}

void TRoomSystemDialInInfo::Clear() {
    RecordClear(Fields(), *this);
}

// ---------------------------------------------------------------- TRoomSystemDialInInfos

bool TRoomSystemDialInInfos::Add(const TRoomSystemDialInInfo& Info) {
    return Guarded<bool>(this, u"Add", false, [&]() -> bool {
        // The guard lives inside the lambda, so the lock is released on every way out of it, also
        // when an exception leaves the body.
        std::lock_guard<TCriticalSection> guard(FLock);
        // The user DN is the key. A second record with the same DN is refused and the stored one
        // stays; Update is the way to change its state.
        return FInfos.TryAdd(Info.FUserDN, Info);
    });
}

bool TRoomSystemDialInInfos::Delete(const String& UserDN) {
    return Guarded<bool>(this, u"Delete", false, [&]() -> bool {
        std::lock_guard<TCriticalSection> guard(FLock);
        // Test and removal run under one lock, so true means that this very call removed the
        // entry. An unknown DN gives false.
        if (!FInfos.ContainsKey(UserDN)) return false;
        FInfos.Remove(UserDN);
        return true;
    });
}

// Changes only the connected flag of a known system; an unknown DN gives false and is not added.
bool TRoomSystemDialInInfos::Update(const String& UserDN, bool Connected) {
    return Guarded<bool>(this, u"Update", false, [&]() -> bool {
        std::lock_guard<TCriticalSection> guard(FLock);
        // The dictionary holds its records by value, so the entry is copied out, changed and put
        // back. The lock spans all three steps; otherwise a Delete in between could be undone by
        // the write.
        TRoomSystemDialInInfo info;
        if (!FInfos.TryGetValue(UserDN, info)) return false;
        info.FConnected = Connected;
        // Without this the new state would stay in the local copy.
        FInfos.SetItem(UserDN, info);
        return true;
    });
}

void TRoomSystemDialInInfos::Clear() {
    Guarded(this, u"Clear", [&] {
        std::lock_guard<TCriticalSection> guard(FLock);
        FInfos.Clear();
    });
}

TRSDialInInfosArray TRoomSystemDialInInfos::GetInfos() const {
    return Guarded<TRSDialInInfosArray>(this, u"GetInfos", {}, [&]() -> TRSDialInInfosArray {
        std::lock_guard<TCriticalSection> guard(FLock);
        // The caller can walk the result without the lock, but an Update made after this call does
        // not show in it.
        return FInfos.GetValues();
    });
}

// ---------------------------------------------------------------- TCommonConferenceData

TCommonConferenceData::TCommonConferenceData()
    : FCreated(std::make_unique<TvxDateTime>()), FStart(std::make_unique<TvxDateTime>()),
      FStarted(std::make_unique<TvxDateTime>()), FDeleted(std::make_unique<TvxDateTime>()),
      FLastUpdated(std::make_unique<TvxDateTime>()), FProcessedAt(std::make_unique<TvxDateTime>()),
      FMessageTemplates(std::make_unique<TvxObjectList<TMessageTemplate>>()),
      FModeTemplates(std::make_unique<TvxObjectList<TModeTemplate>>()),
      FRoomSystemContacts(std::make_unique<TRoomSystemContacts>()),
      FRoomSystemDialInInfos(std::make_unique<TRoomSystemDialInInfos>()) {
    // The date-times receive a callback bound to this object and not a copy of the zone, so all
    // six depend on the one FTimeZone.
    const TGetTZEvent meetingZone = MakeMethod(this, &TCommonConferenceData::GetMeetingTimeZone);
    for (TvxDateTime* t :
         {FCreated.get(), FStart.get(), FStarted.get(), FDeleted.get(), FLastUpdated.get(), FProcessedAt.get()})
        t->SetOnGetTimeZone(meetingZone);
    // A borrowed pointer: the date-time belongs to this object. It is set before Clear runs,
    // because Clear also clears IntercallData.
    IntercallData.ProcessedAt = FProcessedAt.get();
    // Needs the lists and containers created above, since Clear dereferences them. It also
    // replaces some member initialisers with the defaults of the table: FMaxVideos starts at
    // INT32_MAX, not at the 0 in the class.
    TCommonConferenceData::Clear();
}

TCommonConferenceData::~TCommonConferenceData() = default;

// Reads FTimeZone at the moment of the call, so a zone set later is given at the next request
// without touching the date-times.
void TCommonConferenceData::GetMeetingTimeZone(TObject*, String& TimeZone) {
    TimeZone = FTimeZone;
}

// Empties the message templates only; the mode templates have their own method below.
void TCommonConferenceData::ClearTemplates() {
    FMessageTemplates->Clear();
}
void TCommonConferenceData::ClearModeTenplates() {
    FModeTemplates->Clear();
}

// Resets the plain fields through the table and then empties what has no row there. The contacts
// are destroyed with their container's content, so pointers to them end here.
void TCommonConferenceData::Clear() {
    Guarded(this, u"Clear", [&] {
        RecordClear(Fields(), *this);
        FMessageTemplates->Clear();
        FModeTemplates->Clear();
        FRoomSystemContacts->Clear();
        FRoomSystemDialInInfos->Clear();
        IntercallData.Clear();
    });
}

namespace {
// Named in the table as a function, so each clearing draws a new DN instead of repeating one fixed
// value.
String NewMeetingDN() {
    return NewRandomIdText(4);
}
// Wraps the constant so that the table can name it the way it names the computed defaults.
TPrivileges DefaultPrivileges() {
    return cDefaultPrivileges;
}
} // namespace

// The plain fields of the meeting record. A new or cleared meeting gets a fresh id and DN, the computer's zone and
// culture and no limits; the owner, the host address and the chosen modes survive Clear.
std::span<const TvxRecordField<TCommonConferenceData>> TCommonConferenceData::Fields() {
    using T = TCommonConferenceData;
    // A third template argument is the default that Clear restores, either a constant or a
    // function to call. Rows with flags take part only in the operations named: FHostName is
    // copied and compared but not cleared, while FVerticalMarket is copied and cleared, so a
    // change in it alone does not make two records different. cNotInData stands where the other
    // tables have an id. Choose the flags of a new row with Assign and IsDifferent together in
    // mind: a field compared but not copied makes a fresh copy count as different whenever its
    // value differs.
    static const TvxRecordField<T> fields[] = {
        VxField<fkGUID, &T::FConferenceID, &TGUID::NewGuid>(cNotInData),
        VxField<fkGUID, &T::FOwnerAccountID>(cNotInData, fuAssign | fuCompare),
        VxField<fkGUID, &T::FOrganizationID>(cNotInData, fuAssign | fuCompare),
        VxField<fkText, &T::FDN, &NewMeetingDN>(cNotInData),
        VxField<fkText, &T::FCN>(cNotInData),
        VxField<fkText, &T::FTimeZone, &GetLocalTimeZoneID>(cNotInData),
        VxField<fkInteger, &T::FDuration>(cNotInData),
        VxField<fkBoolean, &T::FEnabled, true>(cNotInData),
        VxField<fkInteger, &T::FRecurring, rtNever>(cNotInData),
        VxField<fkText, &T::FHostPassword>(cNotInData),
        VxField<fkText, &T::FPresenterPassword>(cNotInData),
        VxField<fkText, &T::FParticipantPassword>(cNotInData),
        VxField<fkInteger, &T::FDefaultRole, TDefaultRole::Password>(cNotInData),
        VxField<fkBoolean, &T::FListed>(cNotInData),
        VxField<fkInteger, &T::FAudioConferenceType, actNone>(cNotInData),
        VxField<fkInteger, &T::FAudioDialType, dtNone>(cNotInData),
        VxField<fkInteger, &T::FMaxVideos, INT32_MAX>(cNotInData),
        VxField<fkInteger, &T::FMaxAudios, INT32_MAX>(cNotInData),
        VxField<fkInteger, &T::FMaxLiveFrames>(cNotInData),
        VxField<fkInteger, &T::FMaxLiveQuality>(cNotInData),
        VxField<fkInteger, &T::FMaxHosts, INT32_MAX>(cNotInData),
        VxField<fkInteger, &T::FMaxPresenters, INT32_MAX>(cNotInData),
        VxField<fkSet, &T::FPrivileges, &DefaultPrivileges>(cNotInData),
        VxField<fkInteger, &T::FInviteReminder, -1>(cNotInData),
        VxField<fkInteger, &T::FRequireRegistration, rgNone>(cNotInData),
        VxField<fkBoolean, &T::FIsUserMeeting, true>(cNotInData),
        VxField<fkBoolean, &T::FIsUserTemplate>(cNotInData),
        VxField<fkBoolean, &T::FIsUserDefaultTemplate>(cNotInData),
        VxField<fkBoolean, &T::FIsProfileTemplate>(cNotInData),
        VxField<fkBoolean, &T::FIsProfileDefaultTemplate>(cNotInData),
        VxField<fkText, &T::FCulture, &ProgramCulture>(cNotInData),
        VxField<fkText, &T::FVCSAddress>(cNotInData),
        VxField<fkInteger, &T::FRegionID, -1>(cNotInData),
        VxField<fkText, &T::FHostName>(cNotInData, fuAssign | fuCompare),
        VxField<fkInteger, &T::FScheme>(cNotInData, fuAssign | fuCompare),
        VxField<fkInteger, &T::FCallProvider, cpNone>(cNotInData),
        VxField<fkText, &T::FCallProviderConferenceID>(cNotInData),
        VxField<fkText, &T::FCountryCode>(cNotInData),
        VxField<fkText, &T::FDefaultCountryCode>(cNotInData),
        VxField<fkInteger, &T::FSeats>(cNotInData),
        VxField<fkGUID, &T::FEmailInviteID>(cNotInData),
        VxField<fkGUID, &T::FEmailReminderID>(cNotInData),
        VxField<fkGUID, &T::FEmailRsvpID>(cNotInData),
        VxField<fkGUID, &T::FEmailConfirmationID>(cNotInData),
        VxField<fkGUID, &T::FMessageJoinID>(cNotInData),
        VxField<fkGUID, &T::FMessageDenyID>(cNotInData),
        VxField<fkText, &T::FReplyTo>(cNotInData, fuAssign | fuCompare),
        VxField<fkBytes, &T::FWatermark>(cNotInData, fuAssign | fuCompare),
        VxField<fkInteger, &T::FMinVersion>(cNotInData),
        VxField<fkBoolean, &T::FEmailToSelf>(cNotInData),
        VxField<fkBoolean, &T::FSendICal>(cNotInData),
        VxField<fkText, &T::FRegistrationFields>(cNotInData),
        VxField<fkBoolean, &T::FLecture>(cNotInData),
        VxField<fkBoolean, &T::FWLAdvancedEnabled>(cNotInData),
        VxField<fkBoolean, &T::FWLEnabled>(cNotInData),
        VxField<fkBytes, &T::FProductLogoData>(cNotInData),
        VxField<fkBytes, &T::FCompanyLogoData>(cNotInData),
        VxField<fkText, &T::FProductName>(cNotInData),
        VxField<fkText, &T::FOnlineManualURL>(cNotInData),
        VxField<fkText, &T::FHomeURL>(cNotInData),
        VxField<fkText, &T::FTOSURL>(cNotInData),
        VxField<fkText, &T::FPrivacyPolicyURL>(cNotInData),
        VxField<fkText, &T::FTroubleShootingURL>(cNotInData),
        VxField<fkText, &T::FTutorialURL>(cNotInData),
        VxField<fkInteger, &T::FVerticalMarket, vmNone>(cNotInData, fuAssign | fuClear),
        // The modes chosen count as a difference, yet a copy keeps its own (the mode templates stay too).
        VxField<fkGUID, &T::FDefaultMode>(cNotInData, fuCompare),
        VxField<fkGUID, &T::FSelectedMode>(cNotInData, fuCompare),
    };
    return fields;
}

void TCommonConferenceData::Assign(const TCommonConferenceData* Source) {
    Guarded(this, u"Assign", [&] {
        // Nothing to copy from null, and copying an object onto itself is skipped.
        if (!Source || Source == this) return;
        const TCommonConferenceData& s = *Source;
        RecordAssign(Fields(), *this, s);
        // The date-times are separate objects without rows in the table, so their values are
        // copied and each record keeps its own. This follows RecordAssign because FTimeZone is
        // then already the source's, and a date-time that asks for its zone meanwhile gets the new
        // one.
        FCreated->Assign(s.FCreated.get());
        FStart->Assign(s.FStart.get());
        FStarted->Assign(s.FStarted.get());
        FDeleted->Assign(s.FDeleted.get());
        FLastUpdated->Assign(s.FLastUpdated.get());
        IntercallData.Assign(s.IntercallData);
        Ads = s.Ads;
    });
}

// The watermark and the logos count by content; the mode templates, like the message templates, are not
// compared (Assign does not copy them, so a copy must not count as different for them).
bool TCommonConferenceData::IsDifferent(const TCommonConferenceData* Other) const {
    return Guarded(this, u"IsDifferent", false, [&] {
        // A missing record counts as different; the false handed to Guarded above is the result
        // for a comparison that fails.
        if (!Other) return true;
        const TCommonConferenceData& o = *Other;
        // The time of the last update is left out, so a record that differs in nothing else counts
        // as unchanged.
        const bool timesDiffer = !FCreated->Equals(o.FCreated.get()) || !FStart->Equals(o.FStart.get()) ||
                                 !FStarted->Equals(o.FStarted.get()) || !FDeleted->Equals(o.FDeleted.get());
        // The table is walked only when the four times agree.
        return timesDiffer || RecordIsDifferent(Fields(), *this, o);
    });
}
