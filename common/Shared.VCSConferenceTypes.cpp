/*
 * Clears, copies, compares and fills the conference record from two tables of field descriptions.
 * Fields() drives Clear, Assign and IsDifferent; ConferenceDataKeys() drives ApplyConferenceData,
 * which takes the server's keys in table order. The meeting and the profile settings are objects
 * of their own, and their change handlers recompute the feature switches, so FFeatures and
 * FHXFeatures are derived values without a row in either table. Clear, Assign and IsDifferent run
 * the base class's version first, because inherited fields such as FDN are missing from Fields().
 * A new field needs a row in each table that concerns it.
 */
#include "common/Shared.VCSConferenceTypes.h"

#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "common/vxRecordFields.h"

namespace {

// Ties a switch to the name of the setting that decides it. The switch is a pointer to member, so
// one table serves both the meeting's and the profile's set of features.
struct TFeatureSetting {
    bool TConferenceFeatures::*Switch;
    const char16_t* Setting;
};

// The setting name need not follow the member name: FRecordMeeting is read from "FeatureRecord". A
// switch without a row here is left untouched by ReadConferenceFeatures.
const TFeatureSetting cFeatureSettings[] = {
    {&TConferenceFeatures::FAnnotate, u"FeatureAnnotate"},
    {&TConferenceFeatures::FAudio, u"FeatureAudio"},
    {&TConferenceFeatures::FChat, u"FeatureChat"},
    {&TConferenceFeatures::FInvites, u"FeatureInvites"},
    {&TConferenceFeatures::FJoinLeaveSound, u"FeatureJoinLeaveSound"},
    {&TConferenceFeatures::FNetworkTools, u"FeatureNetworkTools"},
    {&TConferenceFeatures::FOutlookIntegration, u"FeatureOutlookIntegration"},
    {&TConferenceFeatures::FPrintShare, u"FeaturePrintShare"},
    {&TConferenceFeatures::FQA, u"FeatureQA"},
    {&TConferenceFeatures::FRaiseHand, u"FeatureRaiseHand"},
    {&TConferenceFeatures::FRecordMeeting, u"FeatureRecord"},
    {&TConferenceFeatures::FRemoteControl, u"FeatureRemoteControl"},
    {&TConferenceFeatures::FRemoteFileAccess, u"FeatureRemoteFileAccess"},
    {&TConferenceFeatures::FSaveShare, u"FeatureSaveShare"},
    {&TConferenceFeatures::FServerSideRecording, u"FeatureServerSideRecording"},
    {&TConferenceFeatures::FShareApplication, u"FeatureShareApplication"},
    {&TConferenceFeatures::FShareDesktop, u"FeatureShareDesktop"},
    {&TConferenceFeatures::FShareDocument, u"FeatureShareDocument"},
    {&TConferenceFeatures::FShareFiles, u"FeatureShareFiles"},
    {&TConferenceFeatures::FShareMedia, u"FeatureShareMedia"},
    {&TConferenceFeatures::FSharePowerPoint, u"FeatureSharePowerPoint"},
    {&TConferenceFeatures::FShareRegion, u"FeatureShareRegion"},
    {&TConferenceFeatures::FShareWebBrowser, u"FeatureShareWebBrowser"},
    {&TConferenceFeatures::FShareWhiteboard, u"FeatureShareWhiteboard"},
    {&TConferenceFeatures::FSystemInfo, u"FeatureSystemInfo"},
    {&TConferenceFeatures::FVideo, u"FeatureVideo"},
    {&TConferenceFeatures::FVideoXvf, u"FeatureVideoXvf"},
    {&TConferenceFeatures::FVoiceActivation, u"FeatureVoiceActivation"},
    {&TConferenceFeatures::FRemoteGiveControl, u"FeatureRemoteGiveControl"},
};

// A setting that meta data redefined as a number or a text still reads the way a variant turns into a Boolean.
bool AsBoolean(const TClientSettingValue& Value) {
    // get_if gives null when the variant holds another type, so the tests are tried in turn. The
    // number 2 reads as True, the number 0 as False, and a value of some other kind falls through
    // to False.
    if (const bool* b = std::get_if<bool>(&Value)) return *b;
    if (const int32_t* i = std::get_if<int32_t>(&Value)) return *i != 0;
    // A text that cannot be read as a Boolean gives False instead of raising, so one odd setting
    // does not stop the loop over the remaining features.
    if (const String* s = std::get_if<String>(&Value)) return StrToBoolDef(*s, false);
    return false;
}

} // namespace

TVCSConferenceData::TVCSConferenceData() {
    // Logged under the class library's constructor name, as the log has always read.
    Guarded(this, u"Create", [&] {
        // Each record owns its two settings objects, both started from the built-in client
        // settings. Assign and IsDifferent use them without a null check and so rely on this step.
        FMeetingSettings = std::make_unique<TClientSettings>(BuiltInClientSettings());
        FProfileSettings = std::make_unique<TClientSettings>(BuiltInClientSettings());
        // The handlers are attached before the Clear() below, so that a change reported by its
        // Reset calls already reaches the feature switches.
        FMeetingSettings->SetOnChange(MakeMethod(this, &TVCSConferenceData::MeetingSettingsChanged));
        FProfileSettings->SetOnChange(MakeMethod(this, &TVCSConferenceData::ProfileSettingsChanged));
        // The base constructor ran its own Clear; this record's Clear runs now that its members exist.
        Clear();
    });
}

TVCSConferenceData::~TVCSConferenceData() {
    // Logged under the class library's destructor name, as the log has always read.
    Guarded(this, u"Destroy", [&] {
        // Freed here so that it happens inside the guard; left to the member destructors, it would
        // happen after the guard has ended.
        FMeetingSettings.reset();
        FProfileSettings.reset();
    });
}

// Recomputes all the listed switches in FFeatures, whichever setting changed. Without a Sender
// there is nothing to read from, and the switches stay as they are.
void TVCSConferenceData::MeetingSettingsChanged(TClientSettings* Sender) {
    if (Sender) ReadConferenceFeatures(FFeatures, *Sender);
}

// The same for the profile settings, whose switches go to FHXFeatures. The two sets are kept
// apart; nothing here combines them.
void TVCSConferenceData::ProfileSettingsChanged(TClientSettings* Sender) {
    if (Sender) ReadConferenceFeatures(FHXFeatures, *Sender);
}

void TVCSConferenceData::ReadConferenceFeatures(TConferenceFeatures& Features, const TClientSettings& Settings) {
    // Each listed switch is overwritten, so the result depends on Settings alone and not on what
    // the switches held before.
    for (const TFeatureSetting& f : cFeatureSettings)
        Features.*f.Switch = AsBoolean(Settings.GetSettingValue(f.Setting));
}

// The fields of this record with their defaults. Layout, FullScreen and the display aspect ratio survive
// Clear; AllowMediaVolumeControl is no difference.
std::span<const TvxRecordField<TVCSConferenceData>> TVCSConferenceData::Fields() {
    using T = TVCSConferenceData;
    // These two defaults are passed to VxField by address, and an address used as a template
    // argument must belong to an object with static storage. Plain numbers such as 15 can be
    // written in the row itself.
    static const TAudioSources cDefaultAudioSources{asVoIP, asCallProvider};
    static const String cDefaultChatFontColor = u"#000000";
    // Lacks fuClear, so RecordClear passes over the rows that carry it, while copying and
    // comparing still include them.
    constexpr uint8_t cKept = fuAssign | fuCompare;
    // cNotInData stands where a key would be: these rows describe the record and not the payload,
    // and the server's keys have their own table further down. A field left out here would be
    // neither cleared, copied nor compared.
    static const TvxRecordField<T> fields[] = {
        VxField<fkBoolean, &T::FAutoEnable, true>(cNotInData),
        VxField<fkInteger, &T::FAutoEnableMinutes, 15>(cNotInData),
        VxField<fkInteger, &T::FMaxVideoWidth>(cNotInData),
        VxField<fkInteger, &T::FMaxVideoHeight>(cNotInData),
        VxField<fkInteger, &T::FMaxVideoFrames, 30>(cNotInData),
        VxField<fkInteger, &T::FLayout>(cNotInData, cKept),
        VxField<fkBoolean, &T::FFullScreen>(cNotInData, cKept),
        VxField<fkInteger, &T::FAudioType, atHosts>(cNotInData),
        VxField<fkSet, &T::FAudioSources, &cDefaultAudioSources>(cNotInData),
        VxField<fkInteger, &T::FAudioBand, abWideBand>(cNotInData),
        VxField<fkText, &T::FAudioPhoneNumber>(cNotInData),
        VxField<fkText, &T::FAudioAttendeePin>(cNotInData),
        VxField<fkInteger, &T::FVideoType, vtHosts>(cNotInData),
        VxField<fkInteger, &T::FVideoWidth, 320>(cNotInData),
        VxField<fkInteger, &T::FVideoHeight, 240>(cNotInData),
        VxField<fkInteger, &T::FDefaultMaxVideoWidth>(cNotInData),
        VxField<fkInteger, &T::FDefaultMaxVideoHeight>(cNotInData),
        VxField<fkInteger, &T::FVideoFrames, 15>(cNotInData),
        VxField<fkInteger, &T::FDefaultMaxVideoFrames, 30>(cNotInData),
        VxField<fkInteger, &T::FVideoQuality, vqNormal>(cNotInData),
        VxField<fkInteger, &T::FMaxVideoBitrate>(cNotInData),
        VxField<fkText, &T::FAudioConferenceCode>(cNotInData),
        VxField<fkInteger, &T::FVideoCodec, vcMPEG4SP>(cNotInData),
        VxField<fkInteger, &T::FVideoDisplayAspectRatio>(cNotInData, cKept),
        VxField<fkBoolean, &T::FAudioSelfControl, true>(cNotInData),
        VxField<fkBoolean, &T::FVideoSelfControl, true>(cNotInData),
        VxField<fkBoolean, &T::FEnabledRSSIP, true>(cNotInData),
        VxField<fkBoolean, &T::FEnabledRSSIPS, true>(cNotInData),
        VxField<fkBoolean, &T::FEnabledRSH323, true>(cNotInData),
        VxField<fkBoolean, &T::FEnabledShareRSContact, true>(cNotInData),
        VxField<fkBoolean, &T::FEnabledRSDialIn, true>(cNotInData),
        VxField<fkInteger, &T::FMaxRoomSystemUsersNum>(cNotInData),
        VxField<fkInteger, &T::FRoomSystemLicenseCount>(cNotInData),
        VxField<fkBoolean, &T::FAllowWaitingRoom>(cNotInData),
        VxField<fkInteger, &T::FWaitingRoomMaxNumber>(cNotInData),
        VxField<fkInteger, &T::FWaitingRoomState, wrOpen>(cNotInData),
        VxField<fkBoolean, &T::FRecordIncludeAudio, true>(cNotInData),
        VxField<fkInteger, &T::FRecordLayout, ctFullLayout>(cNotInData),
        VxField<fkInteger, &T::FRecordOutputFPS, 5>(cNotInData),
        VxField<fkInteger, &T::FRecordOutputResolution, 3>(cNotInData),
        VxField<fkInteger, &T::FRecordQuality, 1>(cNotInData),
        VxField<fkInteger, &T::FRecordAutomaticMode, ramNone>(cNotInData),
        VxField<fkInteger, &T::FChatFontSize, 12>(cNotInData),
        VxField<fkBoolean, &T::FChatFontSizeReadOnly>(cNotInData),
        VxField<fkText, &T::FChatFontColor, &cDefaultChatFontColor>(cNotInData),
        VxField<fkBoolean, &T::FChatFontColorReadOnly>(cNotInData),
        VxField<fkBoolean, &T::FAnnotationFreehandSmoothing, true>(cNotInData),
        VxField<fkBoolean, &T::FRunAsAdmin>(cNotInData),
        VxField<fkBoolean, &T::FCustomModeOnly>(cNotInData),
        VxField<fkBoolean, &T::FAllowMediaVolumeControl>(cNotInData, fuClear | fuAssign),
    };
    // The table is static, so the span stays valid after the return, and every record shares the
    // one table.
    return fields;
}

void TVCSConferenceData::Clear() {
    // Resets the inherited fields, which have no row in Fields().
    TCommonConferenceData::Clear();
    Guarded(this, u"Clear", [&] {
        // Puts the fields back to the defaults in their rows, for example FVideoWidth to 320,
        // FVideoHeight to 240 and FChatFontSize to 12.
        RecordClear(Fields(), *this);
        // Missing settings objects are skipped, so the fields are cleared in either case.
        if (FMeetingSettings) FMeetingSettings->Reset();
        if (FProfileSettings) FProfileSettings->Reset();
    });
}

void TVCSConferenceData::Assign(const TCommonConferenceData* Source) {
    // The inherited part is copied first and for any Source; the cast below decides only about the
    // fields and settings that this class adds.
    TCommonConferenceData::Assign(Source);
    Guarded(this, u"Assign", [&] {
        // The cast gives null for a null Source and for a record of another kind, and then nothing
        // more is copied. The test for the record itself is needed because the Reset below would
        // wipe the very settings that are to be copied.
        const auto* s = dynamic_cast<const TVCSConferenceData*>(Source);
        if (!s || s == this) return;
        // Reset comes before Overlay so that no old setting of this record is left beneath those
        // of the source. The settings objects stay the same ones, and with them the attached
        // change handlers.
        FMeetingSettings->Reset();
        FMeetingSettings->Overlay(*s->FMeetingSettings, false);
        FProfileSettings->Reset();
        FProfileSettings->Overlay(*s->FProfileSettings, false);
        // Covers the rows that allow assignment. The feature switches are not among them: they
        // follow from this record's own settings through the handlers.
        RecordAssign(Fields(), *this, *s);
    });
}

bool TVCSConferenceData::IsDifferent(const TCommonConferenceData* Other) const {
    // A difference in the inherited part settles the answer, and the fields and settings below are
    // not looked at.
    if (TCommonConferenceData::IsDifferent(Other)) return true;
    return Guarded(this, u"IsDifferent", false, [&] {
        const auto* o = dynamic_cast<const TVCSConferenceData*>(Other);
        // Null or a record of another kind counts as different.
        if (!o) return true;
        // The parts are compared in turn up to the first difference. The feature switches are left
        // out, since they derive from the settings compared here.
        return RecordIsDifferent(Fields(), *this, *o) || FMeetingSettings->IsDifferent(o->FMeetingSettings.get()) ||
               FProfileSettings->IsDifferent(o->FProfileSettings.get());
    });
}

// ---------------------------------------------------------------- the server's conference data

namespace {

// Key numbers in the server's conference data. They are a contract with the sender, so a number
// cannot be changed or reused on this side alone. Some keys count only beside another one:
// cDataScheme needs a host name, and cDataMeetingSettingsMeta needs cDataMeetingSettings. The enum
// is unscoped, so its names can be passed directly as int32_t keys.
enum : int32_t {
    cDataDN = 3000,
    cDataCN = 3001,
    cDataParticipantPassword = 3002,
    cDataScheme = 3006,
    cDataHostName = 3007,
    cDataProductName = 3008,
    cDataWatermark = 3009,
    cDataAudioType = 3010,
    cDataAudioSources = 3011,
    cDataAudioBand = 3012,
    cDataAudioPhoneNumber = 3013,
    cDataAudioAttendeePin = 3015,
    cDataAudioConferenceCode = 3016,
    cDataEnabled = 3017,
    cDataAudioSelfControl = 3019,
    cDataVideoType = 3020,
    cDataMaxVideoWidth = 3021,
    cDataMaxVideoHeight = 3022,
    cDataMaxVideoFrames = 3023,
    cDataVideoQuality = 3024,
    cDataVideoCodec = 3025,
    cDataVideoDisplayAspectRatio = 3026,
    cDataVideoSelfControl = 3027,
    cDataDefaultMaxVideoWidth = 3030,
    cDataDefaultMaxVideoHeight = 3031,
    cDataDefaultMaxVideoFrames = 3032,
    cDataMaxVideoBitrate = 3033,
    cDataMaxLiveFrames = 3034,
    cDataMaxLiveQuality = 3035,
    cDataMaxVideos = 3036,
    cDataMaxAudios = 3037,
    cDataMaxHosts = 3038,
    cDataMaxPresenters = 3039,
    cDataPrivileges = 3051,
    cDataOwnerAccountID = 3052,
    cDataMeetingSettings = 3053,
    cDataMeetingSettingsMeta = 3054,
    cDataLayout = 3070,
    cDataFullScreen = 3071,
    cDataMessageJoinID = 3080,
    cDataMessageDenyID = 3081,
    cDataEmailInviteID = 3083,
    cDataEmailToSelf = 3084,
    cDataMessageTemplates = 3085,
    cDataSendICal = 3086,
    cDataCallProvider = 3090,
    cDataCallProviderConferenceID = 3091,
    cDataCountryCode = 3092,
    cDataDefaultCountryCode = 3093,
    cDataDefaultMode = 3140,
    cDataSelectedMode = 3141,
    cDataModeTemplates = 3142,
    cDataCustomModeOnly = 3143,
    cDataDefaultRole = 3150,
    cDataRoomSystemContacts = 3160,
    cDataRoomSystemDialInInfos = 3170,
    cDataRoomSystemLicenseCount = 3174,
    cDataEnabledRSSIP = 3175,
    cDataEnabledRSSIPS = 3176,
    cDataEnabledRSH323 = 3177,
    cDataEnabledShareRSContact = 3178,
    cDataEnabledRSDialIn = 3179,
    cDataMaxRoomSystemUsersNum = 3180,
    cDataRequireRegistration = 3181,
    cDataVerticalMarket = 3182,
    cDataAllowWaitingRoom = 3184,
    cDataWaitingRoomState = 3187,
    cDataChatFontSize = 3190,
    cDataChatFontSizeReadOnly = 3191,
    cDataChatFontColor = 3192,
    cDataChatFontColorReadOnly = 3193,
    cDataAnnotationFreehandSmoothing = 3200,
    cDataRunAsAdmin = 3210,
    cDataWLEnabled = 3220,
    cDataWLAdvancedEnabled = 3221,
    cDataProductLogoData = 3222,
    cDataCompanyLogoData = 3223,
    cDataOnlineManualURL = 3224,
    cDataHomeURL = 3225,
    cDataTOSURL = 3226,
    cDataPrivacyPolicyURL = 3227,
    cDataTroubleShootingURL = 3228,
    cDataTutorialURL = 3229,
    cDataRecordAutomaticMode = 3240,
    cDataRecordIncludeAudio = 3241,
    cDataRecordLayout = 3242,
    cDataRecordOutputFPS = 3243,
    cDataRecordOutputResolution = 3244,
    cDataRecordQuality = 3245,
    cDataAllowMediaVolumeControl = 3250,

    // The cIc keys are read by a single rule, that of cDataCallProvider, and only for the provider
    // cpIntercall. They share one number space with the keys above and use numbers from 3100 to
    // 3120, which a new key must avoid.
    cIcStatus = 3104,
    cIcState = 3105,
    cIcConferenceCode = 3100,
    cIcPin = 3101,
    cIcLocked = 3102,
    cIcMuted = 3103,
    cIcTollFree = 3110,
    cIcTollFreeNumber = 3111,
    cIcToll = 3112,
    cIcTollNumber = 3113,
    cIcInternational = 3114,
    cIcInternationalNumbers = 3115,
    cIcDialout = 3120,
};

// Every non-empty entry of a repeated key, in payload order.
template <class F> void ForEachEntry(const TvxExtensibleStringGetter& lData, int32_t lKey, F&& lBody) {
    // Entries are addressed by key and position. A count of 0 skips the loop, so a caller that
    // cleared its list beforehand ends with an empty one.
    const int32_t count = lData.GetTypeCount(lKey);
    for (int32_t i = 0; i < count; ++i) {
        const TBytes entry = lData.GetByteArray(lKey, i);
        // Skipping empty entries means that the FromData calls in the bodies get at least one
        // byte. With the entries A, empty, B the body runs for A and then for B.
        if (!entry.empty()) lBody(entry);
    }
}

} // namespace

// The keys in the order they apply. Plain rows take a present key; VxRule rows are the groups whose keys
// are read together, and fuApplyAlways rows also run for an absent key.
std::span<const TvxRecordField<TVCSConferenceData>> TVCSConferenceData::ConferenceDataKeys() {
    using T = TVCSConferenceData;
    using G = TvxExtensibleStringGetter;
    // Needed where absence has a meaning. FDN and FHostName are rewritten even when their keys are
    // missing; the width rule uses it to be able to look at its second key.
    constexpr uint8_t cAlways = fuApplyAlways;
    // With this value a missing key leaves the field as it was, so a payload with a few keys
    // updates just those fields.
    constexpr uint8_t cPresent = 0;
    // VxRecordField is used for fields that have no row in Fields(), VxField for those that do. A
    // VxRule is applied on account of its one leading key, and the further keys it reads have no
    // row of their own; sent without the leading key, they have no effect unless the rule runs
    // always.
    static const TvxRecordField<T> keys[] = {
        VxRecordField<T, fkText, &T::FDN>(cDataDN, cAlways),
        VxRecordField<T, fkGUID, &T::FOwnerAccountID>(cDataOwnerAccountID, cPresent),
        // The scheme belongs to the host: it is read only beside a host name.
        VxRule<T>(
            cDataHostName,
            [](T& d, const G& r, int32_t key) {
                // Runs even without the key, so a payload with no host name does not leave the
                // previous host in place.
                d.FHostName = r.GetUnicodeString(key);
                int32_t scheme;
                // A host without a scheme keeps the earlier FScheme, because TryGetInteger then
                // fails. A scheme without a host is ignored in the same way.
                if (!d.FHostName.empty() && r.TryGetInteger(cDataScheme, scheme)) d.FScheme = TScheme(scheme);
            },
            cAlways),
        VxRecordField<T, fkBoolean, &T::FEnabled>(cDataEnabled, cPresent),
        VxRecordField<T, fkText, &T::FProductName>(cDataProductName, cPresent),
        VxRecordField<T, fkBytes, &T::FWatermark>(cDataWatermark, cPresent),
        VxRecordField<T, fkText, &T::FCN>(cDataCN, cPresent),
        VxRule<T>(cDataMeetingSettings,
                  [](T& d, const G& r, int32_t key) {
                      // The order is fixed: drop the old settings, bring in the meta data, then
                      // lay the values on top. The meta data can redefine a setting as a number or
                      // a text, so it has to be in place before the values.
                      d.FMeetingSettings->Reset();
                      TBytes meta;
                      // The meta data is optional; without it the values go on top of what Reset
                      // left.
                      if (r.TryGetByteArray(cDataMeetingSettingsMeta, meta))
                          d.FMeetingSettings->SetMetaData(DecompressBytes(meta));
                      // Both blocks arrive compressed. FFeatures needs no row in this table,
                      // because changes to the settings reach it through MeetingSettingsChanged.
                      d.FMeetingSettings->Overlay(DecompressBytes(r.GetByteArray(key)), soEffective, false);
                  }),
        VxField<fkInteger, &T::FAudioType>(cDataAudioType, cPresent),
        VxField<fkBoolean, &T::FAudioSelfControl>(cDataAudioSelfControl, cPresent),
        VxField<fkSet, &T::FAudioSources>(cDataAudioSources, cPresent),
        VxField<fkInteger, &T::FAudioBand>(cDataAudioBand, cPresent),
        VxRule<T>(cDataAudioPhoneNumber,
                  [](T& d, const G& r, int32_t key) {
                      // The phone number leads the group. When its key is present, the conference
                      // code and the attendee PIN are replaced too, even if their own keys are
                      // missing, so codes of an earlier number do not stay beside a new one.
                      d.FAudioPhoneNumber = r.GetUnicodeString(key);
                      d.FAudioConferenceCode = r.GetUnicodeString(cDataAudioConferenceCode);
                      d.FAudioAttendeePin = r.GetUnicodeString(cDataAudioAttendeePin);
                  }),
        VxField<fkInteger, &T::FVideoType>(cDataVideoType, cPresent),
        VxField<fkBoolean, &T::FVideoSelfControl>(cDataVideoSelfControl, cPresent),
        VxField<fkInteger, &T::FVideoCodec>(cDataVideoCodec, cPresent),
        VxField<fkInteger, &T::FVideoDisplayAspectRatio>(cDataVideoDisplayAspectRatio, cPresent),
        // Width and height travel as a pair: either one sets both.
        VxRule<T>(
            cDataMaxVideoWidth,
            [](T& d, const G& r, int32_t key) {
                // The rule hangs on the width key, so without fuApplyAlways a payload with the
                // height alone would be passed over. With neither key both fields keep their
                // values; with one of them, the other field takes what GetInteger gives for an
                // absent key.
                if (!r.GetTypeExist(key) && !r.GetTypeExist(cDataMaxVideoHeight)) return;
                d.FMaxVideoWidth = r.GetInteger(key);
                d.FMaxVideoHeight = r.GetInteger(cDataMaxVideoHeight);
            },
            cAlways),
        VxField<fkInteger, &T::FMaxVideoFrames>(cDataMaxVideoFrames, cPresent),
        VxField<fkInteger, &T::FVideoQuality>(cDataVideoQuality, cPresent),
        VxRecordField<T, fkSet, &T::FPrivileges>(cDataPrivileges, cPresent),
        VxField<fkInteger, &T::FLayout>(cDataLayout, cPresent),
        VxField<fkBoolean, &T::FFullScreen>(cDataFullScreen, cPresent),
        VxRule<T>(cDataMessageJoinID,
                  [](T& d, const G& r, int32_t key) {
                      // The join ID leads the whole message group. If it is present, the other
                      // IDs, both flags and the templates are replaced together; if it is absent,
                      // none of them is read.
                      d.FMessageJoinID = r.GetGUID(key);
                      d.FEmailInviteID = r.GetGUID(cDataEmailInviteID);
                      d.FEmailToSelf = r.GetBoolean(cDataEmailToSelf);
                      d.FMessageDenyID = r.GetGUID(cDataMessageDenyID);
                      d.FSendICal = r.GetBoolean(cDataSendICal);
                      // Emptied even when the payload brings no template, so the list afterwards
                      // holds just what came with this join ID.
                      d.GetMessageTemplates().Clear();
                      ForEachEntry(r, cDataMessageTemplates, [&](const TBytes& entry) {
                          // Held by a unique_ptr while FromData runs, so an exception there frees
                          // the template; release() then hands it over to the list.
                          auto t = std::make_unique<TMessageTemplate>();
                          t->FromData(entry);
                          d.GetMessageTemplates().Add(t.release());
                      });
                  }),
        VxRule<T>(cDataRoomSystemContacts,
                  [](T& d, const G& r, int32_t key) {
                      // A present key rebuilds the list instead of adding to it, so contacts from
                      // an earlier payload do not pile up.
                      d.GetRoomSystemContacts().Clear();
                      ForEachEntry(r, key, [&](const TBytes& entry) {
                          auto c = std::make_unique<TRoomSystemContact>();
                          c->FromData(entry);
                          // Add tells whether the list took the contact, and ownership is given up
                          // only then. A contact that was turned away is freed by the unique_ptr
                          // at the end of this body.
                          if (d.GetRoomSystemContacts().Add(c.get())) c.release();
                      });
                  }),
        VxRule<T>(cDataRoomSystemDialInInfos,
                  [](T& d, const G& r, int32_t key) {
                      d.GetRoomSystemDialInInfos().Clear();
                      ForEachEntry(r, key, [&](const TBytes& entry) {
                          // Unlike the contacts, each entry is passed on as an object and not as a
                          // pointer, so there is no ownership to hand over.
                          TRoomSystemDialInInfo info;
                          info.FromData(entry);
                          d.GetRoomSystemDialInInfos().Add(info);
                      });
                  }),
        VxField<fkInteger, &T::FRoomSystemLicenseCount>(cDataRoomSystemLicenseCount, cPresent),
        VxField<fkBoolean, &T::FEnabledRSSIP>(cDataEnabledRSSIP, cPresent),
        VxField<fkBoolean, &T::FEnabledRSSIPS>(cDataEnabledRSSIPS, cPresent),
        VxField<fkBoolean, &T::FEnabledRSH323>(cDataEnabledRSH323, cPresent),
        VxField<fkBoolean, &T::FEnabledShareRSContact>(cDataEnabledShareRSContact, cPresent),
        VxField<fkBoolean, &T::FEnabledRSDialIn>(cDataEnabledRSDialIn, cPresent),
        VxField<fkInteger, &T::FMaxRoomSystemUsersNum>(cDataMaxRoomSystemUsersNum, cPresent),
        VxRule<T>(cDataModeTemplates,
                  [](T& d, const G& r, int32_t key) {
                      // The default mode is read only beside the templates: sent alone it has no
                      // effect, and templates sent without it still replace the earlier default.
                      d.FDefaultMode = r.GetGUID(cDataDefaultMode);
                      d.GetModeTemplates().Clear();
                      ForEachEntry(r, key, [&](const TBytes& entry) {
                          auto t = std::make_unique<TModeTemplate>();
                          t->FromData(entry);
                          d.GetModeTemplates().Add(t.release());
                      });
                  }),
        VxRecordField<T, fkGUID, &T::FSelectedMode>(cDataSelectedMode, cPresent),
        VxField<fkBoolean, &T::FCustomModeOnly>(cDataCustomModeOnly, cPresent),
        VxField<fkBoolean, &T::FAllowMediaVolumeControl>(cDataAllowMediaVolumeControl, cPresent),
        VxRecordField<T, fkInteger, &T::FDefaultRole>(cDataDefaultRole, cPresent),
        VxRecordField<T, fkText, &T::FParticipantPassword>(cDataParticipantPassword, cPresent),
        VxRule<T>(cDataCallProvider,
                  [](T& d, const G& r, int32_t key) {
                      d.FCallProvider = TCallProvider(r.GetInteger(key));
                      // The conference ID and the country codes belong to the provider and are
                      // replaced with it, so values of a former provider do not stay.
                      d.FCallProviderConferenceID = r.GetUnicodeString(cDataCallProviderConferenceID);
                      d.FCountryCode = r.GetUnicodeString(cDataCountryCode);
                      d.FDefaultCountryCode = r.GetUnicodeString(cDataDefaultCountryCode);
                      // For another provider the rule ends here, and IntercallData keeps what it
                      // held before.
                      if (d.FCallProvider != cpIntercall) return;
                      // A reference into the record, so the assignments below take effect at once.
                      // They do not ask whether a key is present; a missing cIc key also replaces
                      // the earlier value.
                      TIntercallData& ic = d.IntercallData;
                      ic.State = TIntercallState(r.GetInteger(cIcState));
                      ic.ConferenceCode = r.GetUnicodeString(cIcConferenceCode);
                      ic.Pin = r.GetUnicodeString(cIcPin);
                      ic.Locked = r.GetBoolean(cIcLocked);
                      ic.Muted = r.GetBoolean(cIcMuted);
                      ic.TollFree = r.GetBoolean(cIcTollFree);
                      ic.TollFreeNumber = r.GetUnicodeString(cIcTollFreeNumber);
                      ic.Toll = r.GetBoolean(cIcToll);
                      ic.TollNumber = r.GetUnicodeString(cIcTollNumber);
                      ic.International = r.GetBoolean(cIcInternational);
                      ic.InternationalNumbers = r.GetUnicodeString(cIcInternationalNumbers);
                      ic.Dialout = r.GetBoolean(cIcDialout);
                      ic.Status = r.GetInteger(cIcStatus);
                  }),
        VxField<fkInteger, &T::FDefaultMaxVideoWidth>(cDataDefaultMaxVideoWidth, cPresent),
        VxField<fkInteger, &T::FDefaultMaxVideoHeight>(cDataDefaultMaxVideoHeight, cPresent),
        VxField<fkInteger, &T::FDefaultMaxVideoFrames>(cDataDefaultMaxVideoFrames, cPresent),
        VxField<fkInteger, &T::FMaxVideoBitrate>(cDataMaxVideoBitrate, cPresent),
        VxRecordField<T, fkInteger, &T::FMaxVideos>(cDataMaxVideos, cPresent),
        VxRecordField<T, fkInteger, &T::FMaxAudios>(cDataMaxAudios, cPresent),
        VxRecordField<T, fkInteger, &T::FMaxLiveFrames>(cDataMaxLiveFrames, cPresent),
        VxRecordField<T, fkInteger, &T::FMaxLiveQuality>(cDataMaxLiveQuality, cPresent),
        VxRecordField<T, fkInteger, &T::FMaxHosts>(cDataMaxHosts, cPresent),
        VxRecordField<T, fkInteger, &T::FMaxPresenters>(cDataMaxPresenters, cPresent),
        VxRecordField<T, fkInteger, &T::FRequireRegistration>(cDataRequireRegistration, cPresent),
        VxRecordField<T, fkInteger, &T::FVerticalMarket>(cDataVerticalMarket, cPresent),
        VxField<fkBoolean, &T::FAllowWaitingRoom>(cDataAllowWaitingRoom, cPresent),
        VxField<fkInteger, &T::FWaitingRoomState>(cDataWaitingRoomState, cPresent),
        VxField<fkBoolean, &T::FRecordIncludeAudio>(cDataRecordIncludeAudio, cPresent),
        VxField<fkInteger, &T::FRecordLayout>(cDataRecordLayout, cPresent),
        VxField<fkInteger, &T::FRecordOutputFPS>(cDataRecordOutputFPS, cPresent),
        VxField<fkInteger, &T::FRecordOutputResolution>(cDataRecordOutputResolution, cPresent),
        VxField<fkInteger, &T::FRecordQuality>(cDataRecordQuality, cPresent),
        VxField<fkInteger, &T::FRecordAutomaticMode>(cDataRecordAutomaticMode, cPresent),
        VxField<fkInteger, &T::FChatFontSize>(cDataChatFontSize, cPresent),
        VxField<fkBoolean, &T::FChatFontSizeReadOnly>(cDataChatFontSizeReadOnly, cPresent),
        VxField<fkText, &T::FChatFontColor>(cDataChatFontColor, cPresent),
        VxField<fkBoolean, &T::FChatFontColorReadOnly>(cDataChatFontColorReadOnly, cPresent),
        VxField<fkBoolean, &T::FAnnotationFreehandSmoothing>(cDataAnnotationFreehandSmoothing, cPresent),
        VxField<fkBoolean, &T::FRunAsAdmin>(cDataRunAsAdmin, cPresent),
        // The white-label block is one unit: its absent keys become empty or False.
        VxRule<T>(cDataWLAdvancedEnabled,
                  [](T& d, const G& r, int32_t key) {
                      // What counts is that the key is present, not its value: sent as False it
                      // still replaces the whole block. Without it the logos and links stay as
                      // they were, even if cDataWLEnabled is in the payload.
                      d.FWLAdvancedEnabled = r.GetBoolean(key);
                      d.FWLEnabled = r.GetBoolean(cDataWLEnabled);
                      d.FProductLogoData = r.GetByteArray(cDataProductLogoData);
                      d.FCompanyLogoData = r.GetByteArray(cDataCompanyLogoData);
                      d.FOnlineManualURL = r.GetUnicodeString(cDataOnlineManualURL);
                      d.FHomeURL = r.GetUnicodeString(cDataHomeURL);
                      d.FTOSURL = r.GetUnicodeString(cDataTOSURL);
                      d.FPrivacyPolicyURL = r.GetUnicodeString(cDataPrivacyPolicyURL);
                      d.FTroubleShootingURL = r.GetUnicodeString(cDataTroubleShootingURL);
                      d.FTutorialURL = r.GetUnicodeString(cDataTutorialURL);
                  }),
    };
    // Static like the table in Fields(), so the span may be kept after the call.
    return keys;
}

void TVCSConferenceData::ApplyConferenceData(const TvxExtensibleStringGetter& lData) {
    // The record is not cleared first: rows marked cPresent keep their values when a key is
    // missing, so a caller that wants to replace the data instead of updating it has to call
    // Clear() before. A payload with nothing but cDataAudioBand changes FAudioBand and also
    // rewrites FDN and FHostName, whose rows run always.
    RecordApplyPresent(ConferenceDataKeys(), *this, lData);
}
