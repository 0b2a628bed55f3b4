#include "common/vxConferenceTypes.Data.h"

#include <climits>
#include <mutex>

#include "common/vxCommon.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "common/vxXmlWriter.h"

namespace {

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
    String name = Value.substr(0, Value.find_first_of(u".@"));
    if (name.empty() || name == u"C" || name == u"POSIX") return {};
    size_t letters = 0;
    while (letters < name.size() && IsAsciiLetter(name[letters]))
        ++letters;
    if (letters < 2 || letters > 3) return {};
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
    static const String culture = [] {
        for (const char16_t* variable : {u"LC_ALL", u"LANG"}) {
            const String name = LocaleNameOf(GetEnvironmentVariable(variable));
            if (!name.empty()) return name;
        }
        return String(u"en-US");
    }();
    return culture;
}

} // namespace

// ---------------------------------------------------------------- TMessageTemplate

void TMessageTemplate::Assign(const TMessageTemplate* Source) {
    try {
        if (!Source || Source == this) return;
        FMessageTemplateID = Source->FMessageTemplateID;
        FPreviewMessageTemplateID = Source->FPreviewMessageTemplateID;
        FName = Source->FName;
        FConferenceMessageType = Source->FConferenceMessageType;
        FMessage = Source->FMessage;
        FSubject = Source->FSubject;
        FContentType = Source->FContentType;
        FIsDefault = Source->FIsDefault;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Assign");
    }
}

TBytes TMessageTemplate::ToData() const {
    try {
        TvxExtensibleStringSetter w;
        w.SetGUID(cMsgTemplateID, FMessageTemplateID);
        w.SetGUID(cMsgPreviewTemplateID, FPreviewMessageTemplateID);
        w.SetUnicodeString(cMsgName, FName);
        w.SetInteger(cMsgConferenceMessageType, FConferenceMessageType);
        w.SetUnicodeString(cMsgMessage, FMessage);
        w.SetUnicodeString(cMsgSubject, FSubject);
        w.SetInteger(cMsgContentType, FContentType);
        w.SetBoolean(cMsgIsDefault, FIsDefault);
        return w.ToByteArray();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"ToData");
        return {};
    }
}

void TMessageTemplate::FromData(const TBytes& Data) {
    try {
        const TvxExtensibleStringGetter r(Data);
        FMessageTemplateID = r.GetGUID(cMsgTemplateID);
        FName = r.GetUnicodeString(cMsgName);
        FConferenceMessageType = TConferenceMessageType(r.GetInteger(cMsgConferenceMessageType));
        FMessage = r.GetUnicodeString(cMsgMessage);
        FSubject = r.GetUnicodeString(cMsgSubject);
        FContentType = TContentType(r.GetInteger(cMsgContentType));
        FPreviewMessageTemplateID = r.GetGUID(cMsgPreviewTemplateID);
        FIsDefault = r.GetBoolean(cMsgIsDefault);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"FromData");
    }
}

// ---------------------------------------------------------------- TModeTemplate

TBytes TModeTemplate::ToData() const {
    try {
        TvxExtensibleStringSetter w;
        w.SetGUID(cModeTemplateID, FModeTemplateID);
        w.SetUnicodeString(cModeDN, FDN);
        w.SetUnicodeString(cModeName, FName);
        w.SetInteger(cModeLevel, FLevel);
        w.SetInteger(cModeAudioType, FAudioType);
        w.SetBoolean(cModeAudioSelfControl, FAudioSelfControl);
        w.SetInteger(cModeVideoType, FVideoType);
        w.SetBoolean(cModeVideoSelfControl, FVideoSelfControl);
        w.SetInteger(cModeMaxVideoWidth, FMaxVideoWidth);
        w.SetInteger(cModeMaxVideoHeight, FMaxVideoHeight);
        w.SetInteger(cModeLayout, FLayout);
        w.SetInteger(cModePrivileges, int32_t(FPrivileges.Mask()));
        w.SetInteger(cModeDefaultRole, int32_t(FDefaultRole));
        return w.ToByteArray();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"ToData");
        return {};
    }
}

void TModeTemplate::FromData(const TBytes& Data) {
    try {
        const TvxExtensibleStringGetter r(Data);
        FModeTemplateID = r.GetGUID(cModeTemplateID);
        FDN = r.GetUnicodeString(cModeDN);
        FName = r.GetUnicodeString(cModeName);
        FLevel = TModeLevel(r.GetInteger(cModeLevel));
        FAudioType = TAudioType(r.GetInteger(cModeAudioType));
        FAudioSelfControl = r.GetBoolean(cModeAudioSelfControl);
        FVideoType = TVideoType(r.GetInteger(cModeVideoType));
        FVideoSelfControl = r.GetBoolean(cModeVideoSelfControl);
        FMaxVideoWidth = r.GetInteger(cModeMaxVideoWidth);
        FMaxVideoHeight = r.GetInteger(cModeMaxVideoHeight);
        FLayout = TScreenLayout(r.GetInteger(cModeLayout));
        FPrivileges = TPrivileges::FromMask(uint16_t(r.GetInteger(cModePrivileges)));
        FDefaultRole = TDefaultRole(r.GetInteger(cModeDefaultRole));
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"FromData");
    }
}

// ---------------------------------------------------------------- TRoomSystemContact

void TRoomSystemContact::Clear() {
    FContactId.clear();
    FAccountId.clear();
    FProfileId.clear();
    FName.clear();
    FAddress.clear();
    FProtocol = ptUnknown;
    FLastUsed = TDateTime();
    FCreated = TDateTime();
}

TBytes TRoomSystemContact::ToData() const {
    try {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cRSContactId, FContactId);
        w.SetUnicodeString(cRSAccountId, FAccountId);
        w.SetUnicodeString(cRSProfileId, FProfileId);
        w.SetUnicodeString(cRSName, FName);
        w.SetUnicodeString(cRSAddress, FAddress);
        w.SetInteger(cRSProtocol, FProtocol);
        w.SetDateTime(cRSLastUsed, FLastUsed);
        w.SetDateTime(cRSCreated, FCreated);
        return w.ToByteArray();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"ToData");
        return {};
    }
}

void TRoomSystemContact::FromData(const TBytes& Data) {
    try {
        const TvxExtensibleStringGetter r(Data);
        FContactId = r.GetUnicodeString(cRSContactId);
        FAccountId = r.GetUnicodeString(cRSAccountId);
        FProfileId = r.GetUnicodeString(cRSProfileId);
        FName = r.GetUnicodeString(cRSName);
        FAddress = r.GetUnicodeString(cRSAddress);
        FProtocol = TRoomSystemProtocolType(r.GetInteger(cRSProtocol));
        FLastUsed = r.GetDateTime(cRSLastUsed);
        FCreated = r.GetDateTime(cRSCreated);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"FromData");
    }
}

void TRoomSystemContact::FromXml(const TvxXmlElement* Element) {
    try {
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
        for (const auto& t : texts)
            if (const TvxXmlElement* child = Element->ElementByName(t.Name)) *t.Field = child->GetContentAsString();
        if (const TvxXmlElement* child = Element->ElementByName(u"protocol"))
            FProtocol = TRoomSystemProtocolType(child->GetContentAsInteger());
        if (const TvxXmlElement* child = Element->ElementByName(u"lastUsed")) FLastUsed = child->GetContentAsDateTime();
        if (const TvxXmlElement* child = Element->ElementByName(u"created")) FCreated = child->GetContentAsDateTime();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"FromXml");
    }
}

TBytes TRoomSystemContact::ToXml() const {
    try {
        TvxXmlWriter w(false);
        w.SetIndent(true);
        w.WriteStartElement(u"history");
        w.WriteStartElement(u"address");
        w.WriteContent(FAddress);
        w.WriteEndElement();
        w.WriteStartElement(u"protocol");
        w.WriteContent(int32_t(FProtocol));
        w.WriteEndElement();
        w.WriteEndElement();
        return w.AsXml();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"ToXml");
        return {};
    }
}

// ---------------------------------------------------------------- TRoomSystemContacts

TRoomSystemContacts::TRoomSystemContacts() : FContacts(TDictionaryOwnerships{doOwnsValues}) {}

bool TRoomSystemContacts::Add(TRoomSystemContact* Contact) {
    try {
        if (!Contact) return false;
        return FContacts.TryAdd(Contact->GetContactId(), Contact);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Add");
        return false;
    }
}

void TRoomSystemContacts::Clear() {
    try {
        FContacts.Clear();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Clear");
    }
}

TRoomSystemContact* TRoomSystemContacts::GetContact(const String& ContactId) const {
    try {
        TRoomSystemContact* contact = nullptr;
        FContacts.TryGetValue(ContactId, contact);
        return contact;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetContact");
        return nullptr;
    }
}

TRoomSystemContact* TRoomSystemContacts::GetContact(const String& RemoteAddress,
                                                    TRoomSystemProtocolType Protocol) const {
    try {
        const String wanted = NormalizeRoomSystemAddress(RemoteAddress);
        for (const auto& entry : FContacts) {
            TRoomSystemContact* c = entry.second;
            if (c->GetProtocol() == Protocol && SameText(NormalizeRoomSystemAddress(c->GetAddress()), wanted)) return c;
        }
        return nullptr;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetContact");
        return nullptr;
    }
}

String TRoomSystemContacts::NormalizeRoomSystemAddress(const String& Address) {
    static const char16_t* const prefixes[] = {u"h323:ta:", u"h323:", u"sips:", u"sip:"};
    for (const char16_t* prefix : prefixes) {
        const String p(prefix);
        if (!StartsText(p, Address)) continue;
        size_t i = p.size();
        while (i < Address.size() && Address[i] <= u' ')
            ++i;
        return Address.substr(i);
    }
    return Address;
}

bool TRoomSystemContacts::GetAddressBooks(std::vector<TRoomSystemContact*>* List) const {
    try {
        if (!List) return false;
        for (const auto& entry : FContacts)
            if (!entry.second->GetName().empty()) List->push_back(entry.second);
        return !List->empty();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetAddressBooks");
        return false;
    }
}

bool TRoomSystemContacts::GetHistories(std::vector<TRoomSystemContact*>* List) const {
    try {
        if (!List) return false;
        for (const auto& entry : FContacts)
            if (entry.second->GetLastUsed() != TDateTime()) List->push_back(entry.second);
        return !List->empty();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetHistories");
        return false;
    }
}

// ---------------------------------------------------------------- TRoomSystemDialInInfo

void TRoomSystemDialInInfo::FromData(const TBytes& Data) {
    try {
        Clear();
        const TvxExtensibleStringGetter r(Data);
        const int32_t count = r.GetTypeCount(cRSDialInAddress);
        for (int32_t i = 0; i < count; ++i)
            FAddress.push_back(r.GetUnicodeString(cRSDialInAddress, i));
        FUserDN = r.GetUnicodeString(cRSDialInUserDN);
        FConnected = r.GetBoolean(cRSDialInConnected);
    } catch (const std::exception& E) {
        LogMethodException(nullptr, E, u"FromData");
    }
}

TBytes TRoomSystemDialInInfo::ToData() const {
    try {
        TvxExtensibleStringSetter w;
        for (const String& address : FAddress)
            w.SetUnicodeString(cRSDialInAddress, address);
        w.SetUnicodeString(cRSDialInUserDN, FUserDN);
        w.SetBoolean(cRSDialInConnected, FConnected);
        return w.ToByteArray();
    } catch (const std::exception& E) {
        LogMethodException(nullptr, E, u"ToData");
        return {};
    }
}

String TRoomSystemDialInInfo::GetAddressText() const {
    return JoinStrings(FAddress, sLineBreak);
}

void TRoomSystemDialInInfo::Clear() {
    FAddress.clear();
    FUserDN.clear();
    FConnected = false;
}

// ---------------------------------------------------------------- TRoomSystemDialInInfos

bool TRoomSystemDialInInfos::Add(const TRoomSystemDialInInfo& Info) {
    try {
        std::lock_guard<TCriticalSection> guard(FLock);
        return FInfos.TryAdd(Info.FUserDN, Info);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Add");
        return false;
    }
}

bool TRoomSystemDialInInfos::Delete(const String& UserDN) {
    try {
        std::lock_guard<TCriticalSection> guard(FLock);
        if (!FInfos.ContainsKey(UserDN)) return false;
        FInfos.Remove(UserDN);
        return true;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Delete");
        return false;
    }
}

bool TRoomSystemDialInInfos::Update(const String& UserDN, bool Connected) {
    try {
        std::lock_guard<TCriticalSection> guard(FLock);
        TRoomSystemDialInInfo info;
        if (!FInfos.TryGetValue(UserDN, info)) return false;
        info.FConnected = Connected;
        FInfos.SetItem(UserDN, info);
        return true;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Update");
        return false;
    }
}

void TRoomSystemDialInInfos::Clear() {
    try {
        std::lock_guard<TCriticalSection> guard(FLock);
        FInfos.Clear();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Clear");
    }
}

TRSDialInInfosArray TRoomSystemDialInInfos::GetInfos() const {
    try {
        std::lock_guard<TCriticalSection> guard(FLock);
        return FInfos.GetValues();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetInfos");
        return {};
    }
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
    const TGetTZEvent meetingZone = MakeMethod(this, &TCommonConferenceData::GetMeetingTimeZone);
    for (TvxDateTime* t :
         {FCreated.get(), FStart.get(), FStarted.get(), FDeleted.get(), FLastUpdated.get(), FProcessedAt.get()})
        t->SetOnGetTimeZone(meetingZone);
    IntercallData.ProcessedAt = FProcessedAt.get();
    TCommonConferenceData::Clear();
}

TCommonConferenceData::~TCommonConferenceData() = default;

void TCommonConferenceData::GetMeetingTimeZone(TObject*, String& TimeZone) {
    TimeZone = FTimeZone;
}

void TCommonConferenceData::ClearTemplates() {
    FMessageTemplates->Clear();
}
void TCommonConferenceData::ClearModeTenplates() {
    FModeTemplates->Clear();
}

void TCommonConferenceData::Clear() {
    try {
        FConferenceID = TGUID::NewGuid();
        FDN = NewRandomIdText(4);
        FCN.clear();
        FTimeZone = GetLocalTimeZoneID();
        FDuration = 0;
        FEnabled = true;
        FRecurring = rtNever;
        FHostPassword.clear();
        FPresenterPassword.clear();
        FParticipantPassword.clear();
        FDefaultRole = TDefaultRole::Password;
        FListed = false;
        FAudioConferenceType = actNone;
        FAudioDialType = dtNone;
        FMaxVideos = INT32_MAX;
        FMaxAudios = INT32_MAX;
        FMaxLiveFrames = 0;
        FMaxLiveQuality = 0;
        FMaxHosts = INT32_MAX;
        FMaxPresenters = INT32_MAX;
        FPrivileges = cDefaultPrivileges;
        FInviteReminder = -1;
        FRequireRegistration = rgNone;
        FIsUserMeeting = true;
        FIsUserTemplate = false;
        FIsUserDefaultTemplate = false;
        FIsProfileTemplate = false;
        FIsProfileDefaultTemplate = false;
        FCulture = ProgramCulture();
        FVCSAddress.clear();
        FRegionID = -1;
        FCallProvider = cpNone;
        FCallProviderConferenceID.clear();
        FCountryCode.clear();
        FDefaultCountryCode.clear();
        FSeats = 0;
        FEmailInviteID = TGUID{};
        FEmailReminderID = TGUID{};
        FEmailRsvpID = TGUID{};
        FEmailConfirmationID = TGUID{};
        FMessageJoinID = TGUID{};
        FMessageDenyID = TGUID{};
        FMinVersion = 0;
        FMessageTemplates->Clear();
        FModeTemplates->Clear();
        FEmailToSelf = false;
        FSendICal = false;
        FRegistrationFields.clear();
        FLecture = false;
        FRoomSystemContacts->Clear();
        FRoomSystemDialInInfos->Clear();
        FVerticalMarket = vmNone;
        FWLAdvancedEnabled = false;
        FWLEnabled = false;
        FProductLogoData.clear();
        FCompanyLogoData.clear();
        FProductName.clear();
        FOnlineManualURL.clear();
        FHomeURL.clear();
        FTOSURL.clear();
        FPrivacyPolicyURL.clear();
        FTroubleShootingURL.clear();
        FTutorialURL.clear();
        IntercallData.Clear();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Clear");
    }
}

void TCommonConferenceData::Assign(const TCommonConferenceData* Source) {
    try {
        if (!Source || Source == this) return;
        const TCommonConferenceData& s = *Source;
        FConferenceID = s.FConferenceID;
        FOwnerAccountID = s.FOwnerAccountID;
        FOrganizationID = s.FOrganizationID;
        FDN = s.FDN;
        FCN = s.FCN;
        FCreated->Assign(s.FCreated.get());
        FStart->Assign(s.FStart.get());
        FStarted->Assign(s.FStarted.get());
        FDeleted->Assign(s.FDeleted.get());
        FTimeZone = s.FTimeZone;
        FDuration = s.FDuration;
        FEnabled = s.FEnabled;
        FRecurring = s.FRecurring;
        FHostPassword = s.FHostPassword;
        FPresenterPassword = s.FPresenterPassword;
        FParticipantPassword = s.FParticipantPassword;
        FDefaultRole = s.FDefaultRole;
        FListed = s.FListed;
        FAudioConferenceType = s.FAudioConferenceType;
        FAudioDialType = s.FAudioDialType;
        FMaxVideos = s.FMaxVideos;
        FMaxAudios = s.FMaxAudios;
        FMaxLiveFrames = s.FMaxLiveFrames;
        FMaxLiveQuality = s.FMaxLiveQuality;
        FMaxHosts = s.FMaxHosts;
        FMaxPresenters = s.FMaxPresenters;
        FPrivileges = s.FPrivileges;
        FInviteReminder = s.FInviteReminder;
        FRequireRegistration = s.FRequireRegistration;
        FIsUserMeeting = s.FIsUserMeeting;
        FIsUserTemplate = s.FIsUserTemplate;
        FIsUserDefaultTemplate = s.FIsUserDefaultTemplate;
        FIsProfileTemplate = s.FIsProfileTemplate;
        FIsProfileDefaultTemplate = s.FIsProfileDefaultTemplate;
        FCulture = s.FCulture;
        FVCSAddress = s.FVCSAddress;
        FLastUpdated->Assign(s.FLastUpdated.get());
        FRegionID = s.FRegionID;
        FHostName = s.FHostName;
        FScheme = s.FScheme;
        FCallProvider = s.FCallProvider;
        FCallProviderConferenceID = s.FCallProviderConferenceID;
        FCountryCode = s.FCountryCode;
        FDefaultCountryCode = s.FDefaultCountryCode;
        FSeats = s.FSeats;
        FEmailInviteID = s.FEmailInviteID;
        FEmailReminderID = s.FEmailReminderID;
        FEmailRsvpID = s.FEmailRsvpID;
        FEmailConfirmationID = s.FEmailConfirmationID;
        FMessageJoinID = s.FMessageJoinID;
        FMessageDenyID = s.FMessageDenyID;
        FReplyTo = s.FReplyTo;
        FWatermark = s.FWatermark;
        FMinVersion = s.FMinVersion;
        FEmailToSelf = s.FEmailToSelf;
        FSendICal = s.FSendICal;
        FRegistrationFields = s.FRegistrationFields;
        FLecture = s.FLecture;
        FVerticalMarket = s.FVerticalMarket;
        FWLAdvancedEnabled = s.FWLAdvancedEnabled;
        FWLEnabled = s.FWLEnabled;
        FProductLogoData = s.FProductLogoData;
        FCompanyLogoData = s.FCompanyLogoData;
        FProductName = s.FProductName;
        FOnlineManualURL = s.FOnlineManualURL;
        FHomeURL = s.FHomeURL;
        FTOSURL = s.FTOSURL;
        FPrivacyPolicyURL = s.FPrivacyPolicyURL;
        FTroubleShootingURL = s.FTroubleShootingURL;
        FTutorialURL = s.FTutorialURL;
        IntercallData.Assign(s.IntercallData);
        Ads = s.Ads;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Assign");
    }
}

// The watermark and the logos count by content; the mode templates, like the message templates, are not
// compared (Assign does not copy them, so a copy must not count as different for them).
bool TCommonConferenceData::IsDifferent(const TCommonConferenceData* Other) const {
    try {
        if (!Other) return true;
        const TCommonConferenceData& o = *Other;
        const bool timesDiffer = !FCreated->Equals(o.FCreated.get()) || !FStart->Equals(o.FStart.get()) ||
                                 !FStarted->Equals(o.FStarted.get()) || !FDeleted->Equals(o.FDeleted.get());
        return timesDiffer || FConferenceID != o.FConferenceID || FOwnerAccountID != o.FOwnerAccountID ||
               FOrganizationID != o.FOrganizationID || FDN != o.FDN || FCN != o.FCN || FTimeZone != o.FTimeZone ||
               FDuration != o.FDuration || FEnabled != o.FEnabled || FRecurring != o.FRecurring ||
               FHostPassword != o.FHostPassword || FPresenterPassword != o.FPresenterPassword ||
               FParticipantPassword != o.FParticipantPassword || FDefaultRole != o.FDefaultRole ||
               FDefaultMode != o.FDefaultMode || FSelectedMode != o.FSelectedMode || FListed != o.FListed ||
               FAudioConferenceType != o.FAudioConferenceType || FAudioDialType != o.FAudioDialType ||
               FMaxVideos != o.FMaxVideos || FMaxAudios != o.FMaxAudios || FMaxLiveFrames != o.FMaxLiveFrames ||
               FMaxLiveQuality != o.FMaxLiveQuality || FMaxHosts != o.FMaxHosts || FMaxPresenters != o.FMaxPresenters ||
               FPrivileges != o.FPrivileges || FInviteReminder != o.FInviteReminder ||
               FRequireRegistration != o.FRequireRegistration || FIsUserMeeting != o.FIsUserMeeting ||
               FIsUserTemplate != o.FIsUserTemplate || FIsUserDefaultTemplate != o.FIsUserDefaultTemplate ||
               FIsProfileTemplate != o.FIsProfileTemplate || FIsProfileDefaultTemplate != o.FIsProfileDefaultTemplate ||
               FCulture != o.FCulture || FVCSAddress != o.FVCSAddress || FRegionID != o.FRegionID ||
               FHostName != o.FHostName || FScheme != o.FScheme || FCallProvider != o.FCallProvider ||
               FCallProviderConferenceID != o.FCallProviderConferenceID || FCountryCode != o.FCountryCode ||
               FDefaultCountryCode != o.FDefaultCountryCode || FSeats != o.FSeats ||
               FEmailInviteID != o.FEmailInviteID || FEmailReminderID != o.FEmailReminderID ||
               FEmailRsvpID != o.FEmailRsvpID || FEmailConfirmationID != o.FEmailConfirmationID ||
               FMessageJoinID != o.FMessageJoinID || FMessageDenyID != o.FMessageDenyID || FReplyTo != o.FReplyTo ||
               FProductName != o.FProductName || FEmailToSelf != o.FEmailToSelf || FSendICal != o.FSendICal ||
               FRegistrationFields != o.FRegistrationFields || FMinVersion != o.FMinVersion || FLecture != o.FLecture ||
               FWLAdvancedEnabled != o.FWLAdvancedEnabled || FWLEnabled != o.FWLEnabled ||
               FOnlineManualURL != o.FOnlineManualURL || FHomeURL != o.FHomeURL || FTOSURL != o.FTOSURL ||
               FPrivacyPolicyURL != o.FPrivacyPolicyURL || FTroubleShootingURL != o.FTroubleShootingURL ||
               FTutorialURL != o.FTutorialURL || FWatermark != o.FWatermark || FProductLogoData != o.FProductLogoData ||
               FCompanyLogoData != o.FCompanyLogoData;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"IsDifferent");
        return false;
    }
}
