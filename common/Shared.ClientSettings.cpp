// Client settings of a meeting: the built-in table, meta data, data overlays by rule, and their XML form.
#include "common/Shared.ClientSettings.h"

#include "common/vxLog.h"

namespace {

// KindLookup turns the position of a name into the enum value, so the order here must be that of
// TClientSettingKind: "Integer" at index 2 becomes TClientSettingKind(2).
const char16_t* const cKindNames[] = {u"Unknown", u"Boolean", u"Integer", u"String", u"Date", u"File", u"Folder"};

// Element and attribute names of the XML form, shared by reading and writing. They are compared
// exactly, so the case matters.
const String cElem = u"elem";
const String cName = u"name";
const String cAllowsOverride = u"allowsoverride";
const String cSettingsRoot = u"settings";

// One row of the table: settings of one kind, rule and output flag; one default for all, or one each.
struct TDefaultGroup {
    // The lists refer to arrays that live as long as the groups array in BuildDefaults, so a group
    // must not be kept beyond that function. The names and values are copied into the table before
    // it ends.
    std::initializer_list<const char16_t*> Names;
    TClientSettingKind Kind;
    TSettingRule Rule;
    std::initializer_list<const char16_t*> Defaults;
    bool XmlOut;
};

// Flattens the groups into one row for each setting. A new setting goes into the group with its
// kind, rule and output flag, or into a group of its own.
std::vector<TClientSettingDefault> BuildDefaults() {
    const TDefaultGroup groups[] = {
        {{u"FeatureAnnotate",
          u"FeatureAudio",
          u"FeatureChat",
          u"FeatureInvites",
          u"FeatureJoinLeaveSound",
          u"FeatureNetworkTools",
          u"FeaturePrintShare",
          u"FeatureRecord",
          u"FeatureRemoteControl",
          u"FeatureRemoteFileAccess",
          u"FeatureSaveShare",
          u"FeatureServerSideRecording",
          u"FeatureShareApplication",
          u"FeatureShareDesktop",
          u"FeatureShareDocument",
          u"FeatureShareFiles",
          u"FeatureShareMedia",
          u"FeatureSharePowerPoint",
          u"FeatureShareRegion",
          u"FeatureShareWebBrowser",
          u"FeatureShareWhiteboard",
          u"FeatureSystemInfo",
          u"FeatureVideo",
          u"FeatureVideoXvf",
          u"FeatureVoiceActivation",
          u"FeatureRemoteGiveControl"},
         skBoolean,
         srIfProduct,
         {u"True"},
         true},
        {{u"FeatureOutlookIntegration", u"FeatureQA", u"FeatureRaiseHand"}, skBoolean, srIfProduct, {u"False"}, false},
        {{u"PrivilegeAnnotate", u"PrivilegeChat", u"PrivilegeControlFocus", u"PrivilegeControlLayout",
          u"PrivilegePrint", u"PrivilegeQA", u"PrivilegeRaiseHand", u"PrivilegeSave", u"PrivilegeViewAnyPage",
          u"PrivilegeViewAnyShare", u"PrivilegeViewAttendeePhoneNumbers", u"PrivilegeViewThumbnails"},
         skBoolean,
         srStandard,
         {u"False"},
         false},
        {{u"PrivilegeViewAttendeeList"}, skBoolean, srStandard, {u"True"}, false},
        {{u"PrivilegeRecord", u"PrivilegeRemoteControl", u"PrivilegeRemoteFileAccess"},
         skBoolean,
         srConsensus,
         {u"False"},
         false},
        {{u"GuestDefaultRole"}, skInteger, srStandard, {u"0"}, false},
        {{u"SelectCustomMeetingModeOnly"}, skBoolean, srStandard, {u"False"}, false},
        {{u"Language"}, skString, srStandard, {u""}, true},
        {{u"ConfiguratorVerification"}, skBoolean, srStandard, {u"False"}, true},
        {{u"FeatureRemoteControlRunAsAdmin"}, skBoolean, srIfProduct, {u"False"}, true},
        {{u"ShareMetaQuality", u"ShareLiveQuality", u"ShareLiveFrames"},
         skInteger,
         srStandard,
         {u"80", u"50", u"10"},
         true},
        {{u"ShareDisableAero", u"ShareDisableWallPaper", u"ShareDisableUIEffects", u"ShareLayeredWindows",
          u"ShareLiveOptionsVerification"},
         skBoolean,
         srStandard,
         {u"False", u"True", u"True", u"True", u"False"},
         true},
        {{u"AllowMediaVolumeControl", u"VideoAJAAPI", u"VideoAutomaticResolutionAdjustment", u"VideoUnderstand"},
         skBoolean,
         srStandard,
         {u"False"},
         true},
        {{u"VideoPriority"}, skInteger, srStandard, {u"2"}, true},
        {{u"HotKeyApplyMyLayoutWin", u"HotKeyFollowMyLayoutWin", u"HotKeyStopControlWin", u"HotKeyStopSharingWin"},
         skString,
         srStandard,
         {u"Shift+Ctrl+F10", u"Ctrl+F10", u"Shift+Ctrl+R", u"Shift+Ctrl+S"},
         true},
        {{u"AudioHotKeyWin", u"HotKeyApplyMyLayoutMac", u"HotKeyFollowMyLayoutMac", u"HotKeyStopControlMac",
          u"HotKeyStopSharingMac"},
         skString,
         srStandard,
         {u""},
         true},
        {{u"AudioHotKeyMac"}, skInteger, srStandard, {u"0"}, true},
        {{u"NotifyBalloonJoin", u"NotifyBalloonLeave", u"NotifySoundChat", u"NotifySoundJoin", u"NotifySoundLeave"},
         skBoolean,
         srStandard,
         {u"True"},
         true},
        {{u"Qos"}, skBoolean, srStandard, {u"False"}, true},
        {{u"QosTrafficType"}, skInteger, srStandard, {u"3"}, true},
        {{u"AnnotatorPenColorRGB", u"AnnotatorHighlighterColorRGB", u"AnnotatorShapeLineColorRGB",
          u"AnnotatorShapeFillColorRGB"},
         skString,
         srStandard,
         {u"#000000", u"#FFFF00", u"#000000", u"#00FF00"},
         true},
        {{u"AnnotatorPenOpacity", u"AnnotatorHighlighterOpacity", u"AnnotatorShapeLineOpacity",
          u"AnnotatorShapeFillOpacity", u"AnnotatorShapeFillStyle"},
         skInteger,
         srStandard,
         {u"50", u"50", u"50", u"50", u"1"},
         true},
        {{u"AnnotatorFreehandSmoothing"}, skBoolean, srStandard, {u"True"}, true},
        {{u"HX.ChatFontColorRGB"}, skString, srStandard, {u"#000000"}, true},
        {{u"HX.ChatFontSize"}, skInteger, srStandard, {u"9"}, true},
        {{u"RecordIncludeAudio"}, skBoolean, srConsensus, {u"True"}, true},
        {{u"RecordLayout", u"RecordOutputFPS", u"RecordOutputResolution", u"RecordQuality", u"RecordAutomaticMode"},
         skInteger,
         srStandard,
         {u"2", u"5", u"3", u"1", u"0"},
         true},
        {{u"AutoEnableState"}, skInteger, srStandard, {u"1"}, true},
        {{u"AutoEnableMinutes"}, skInteger, srStandard, {u"15"}, false},
        {{u"Layout", u"AudioType", u"AudioSources", u"AudioBand", u"VideoType", u"VideoQuality", u"VideoCodec",
          u"VideoAspectRatio", u"ShareStoreMode"},
         skInteger,
         srStandard,
         {u"0", u"2", u"1", u"1", u"2", u"0", u"0", u"0", u"1"},
         true},
        {{u"FullScreen"}, skBoolean, srStandard, {u"False"}, true},
        {{u"AudioSelfControl", u"VideoSelfControl"}, skBoolean, srStandard, {u"True"}, true},
        {{u"AudioPhoneNumber", u"AudioAttendeePin", u"AudioConferenceCode"}, skString, srStandard, {u""}, true},
        {{u"MaxVideoBitrate"}, skInteger, srCeiling, {u"0"}, true},
        {{u"MaxVideoFrames", u"MaxVideoResolution"}, skInteger, srCeiling, {u"30", u"9"}, false},
        {{u"RoomSystemProtocolSIP", u"RoomSystemProtocolSIPS", u"RoomSystemProtocolH323", u"RoomSystemEnableDialIn",
          u"RoomSystemShareContacts"},
         skBoolean,
         srIfProduct,
         {u"True"},
         true},
        {{u"AllowWaitingRoom"}, skBoolean, srIfProduct, {u"False"}, true},
        {{u"WaitingRoomMaxNumber"}, skInteger, srIfProduct, {u"0"}, true},
    };
    std::vector<TClientSettingDefault> table;
    // Saves reallocations and does not limit the table, which may grow beyond it.
    table.reserve(125);
    for (const TDefaultGroup& g : groups) {
        size_t i = 0;
        for (const char16_t* name : g.Names) {
            // With more than one default, the list needs one for each name, in the same order:
            // ShareMetaQuality takes 80, ShareLiveQuality 50 and ShareLiveFrames 10. A shorter
            // list would be read past its end.
            const char16_t* value = g.Defaults.size() == 1 ? *g.Defaults.begin() : g.Defaults.begin()[i];
            // The false is the read-only flag: no built-in setting starts locked; locks come with
            // the data.
            table.push_back({name, value, g.Kind, false, g.Rule, g.XmlOut});
            ++i;
        }
    }
    return table;
}

// The base for settings that are known from meta data alone. Its last flag keeps them out of
// ToXml.
const TClientSettingDefault cEmptyDefault{{}, {}, skUnknown, false, srStandard, false};

// True for a bool that is false; a value of another type, or none, does not count as false.
bool IsFalse(const TClientSettingValue& v) {
    return std::holds_alternative<bool>(v) && !std::get<bool>(v);
}

} // namespace

const std::vector<TClientSettingDefault>& BuiltInClientSettings() {
    // Built at the first call and then shared, so callers get a reference that stays valid until
    // the program ends.
    static const std::vector<TClientSettingDefault> table = BuildDefaults();
    return table;
}

// ================================================================ one setting

TClientSetting::TClientSetting() {
    // Settings are made with the TCreating constructor, which gives them a name, a kind and a
    // rule.
    throw EInvalidOperation(u"Do not create a setting instance directly");
}

TClientSetting::TClientSetting(TCreating, const TClientSettingDefault& lDefault, TClientSettingMetaOrigin lMetaOrigin)
    : FName(lDefault.Name), FKind(lDefault.Kind), FOverlayRule(lDefault.Rule), FMetaOrigins({lMetaOrigin}),
      FXmlOut(lDefault.XmlOut), FReadOnly(lDefault.ReadOnly) {
    // StrToValue reads FKind, which the initializer list has set by now. A default that does not
    // fit the kind is logged and leaves the setting without a value.
    FDefault.Value = StrToValue(lDefault.Value);
    FDefault.ReadOnly = lDefault.ReadOnly;
    FValue = FDefault.Value;
}

// The comparison is exact: "Boolean" is found, while "boolean" gives skUnknown, whose values are
// kept as text.
TClientSettingKind TClientSetting::KindLookup(const String& lText) {
    try {
        for (size_t i = 0; i < std::size(cKindNames); ++i)
            if (lText == cKindNames[i]) return TClientSettingKind(i);
    } catch (const std::exception& E) {
        LogClassMethodException(&typeid(TClientSetting), E, u"KindLookup");
    }
    return skUnknown;
}

TSettingRule TClientSetting::RuleLookup(const String& lText) {
    TSettingRule rule = srUnassigned;
    try {
        // Reset on failure, so that nothing the lookup may have written gets through. ApplyValue
        // treats srUnassigned like the standard rule: the latest value wins.
        if (!TrySettingRuleFromName(lText, rule)) rule = srUnassigned;
    } catch (const std::exception& E) {
        LogClassMethodException(&typeid(TClientSetting), E, u"RuleLookup");
    }
    return rule;
}

// Converts a default's text by the setting's kind. Text that does not fit throws, and the handler
// below turns that into a log entry and an empty value, so callers see no exception.
TClientSettingValue TClientSetting::StrToValue(const String& lText) const {
    try {
        switch (FKind) {
        case skBoolean: {
            int64_t n;
            // Numbers are tried first, and any but zero is true: "0" gives false and "2" true. The
            // words match in any case.
            if (TryStrToInt64(lText, n)) return n != 0;
            if (SameText(lText, u"True")) return true;
            if (SameText(lText, u"False")) return false;
            throw EConvertError(Format(RtlConsts::SInvalidBoolean, {lText}));
        }
        case skInteger: {
            int32_t n;
            if (!TryStrToInt(lText, n)) throw EConvertError(Format(RtlConsts::SInvalidInteger, {lText}));
            return n;
        }
        case skUnknown:
        case skString:
            return lText;
        // Dates, files and folders have no value form here, so their defaults stay empty.
        default:
            return {};
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"StrToValue");
        return {};
    }
}

// Merges a value into the setting by its rule. From the second value on, lValue must hold the type
// of FKind, because std::get throws otherwise and leaves the value and FModified as they were. The
// read-only flag is not looked at here; SetValue and Overlay do that before they call.
void TClientSetting::ApplyValue(const TClientSettingValue& lValue) {
    Guarded(this, u"ApplyValue", [&] {
        // The first value replaces the default without asking the rule, because the default is no
        // party to the merge. MaxVideoBitrate starts at 0 under srCeiling: a first 2000 is taken,
        // where a minimum with the default would stay at 0. A following 1500 lowers it, and a
        // later 3000 leaves it at 1500.
        if (!FIsAssigned) {
            FValue = lValue;
            FIsAssigned = true;
        } else {
            // The remaining kinds get their data as text from ReadXmlData, so they are compared as
            // strings, not as dates or numbers.
            const bool isText = FKind != skBoolean && FKind != skInteger;
            switch (FOverlayRule) {
            case srConsensus:
                // True only while every value so far was true: True, False, True ends as False.
                // Other kinds keep their first value under this rule.
                if (FKind == skBoolean) FValue = std::get<bool>(FValue) && std::get<bool>(lValue);
                break;
            case srCeiling:
                // The lowest value wins, and for booleans false is the lower one.
                if (FKind == skBoolean)
                    FValue = std::get<bool>(FValue) && std::get<bool>(lValue);
                else if (FKind == skInteger)
                    FValue = std::min(std::get<int32_t>(FValue), std::get<int32_t>(lValue));
                else if (isText && std::get<String>(lValue) <= std::get<String>(FValue))
                    FValue = lValue;
                break;
            case srFloor:
                // The mirror of the ceiling: 5, then 3, then 8 gives 5, 5 and 8, and one true is
                // enough for a boolean.
                if (FKind == skBoolean)
                    FValue = std::get<bool>(FValue) || std::get<bool>(lValue);
                else if (FKind == skInteger)
                    FValue = std::max(std::get<int32_t>(FValue), std::get<int32_t>(lValue));
                else if (isText && std::get<String>(lValue) >= std::get<String>(FValue))
                    FValue = lValue;
                break;
            // srStandard, srIfProduct and srUnassigned end here: the latest value wins. What sets
            // srIfProduct apart is the lock that Overlay adds.
            default:
                FValue = lValue;
                break;
            }
        }
        // Set even when the rule kept the old value: the flag says that a value arrived, and it
        // decides what Overlay passes on to other settings.
        FModified = true;
    });
}

// A value set by the program goes through the same rule as data. Once data has made
// RecordIncludeAudio false, setting it to true here leaves it false.
void TClientSetting::SetValue(const TClientSettingValue& lValue) {
    if (!FReadOnly) ApplyValue(lValue);
}

void TClientSetting::SetReadOnly(bool lFlag) {
    // The lock is one-way: once set, it cannot be lifted here, only by Reset.
    if (FReadOnly) return;
    FReadOnly = lFlag;
    FModified = true;
}

// Goes back to the current default, which is the one from the meta data if that was read. Kind,
// rule and type are description rather than data and stay as they are.
void TClientSetting::Reset() {
    FValue = FDefault.Value;
    FReadOnly = FDefault.ReadOnly;
    FAttributes.clear();
    // The next value counts as the first again and replaces the default without the rule.
    FIsAssigned = false;
    FModified = false;
    FDataOrigins = {};
}

int32_t TClientSetting::IndexOfAttribute(const String& lName) const {
    try {
        // Searches from the end, so the last of several entries with one name is found; -1 means
        // there is none. Names must match exactly.
        for (int32_t i = GetAttributeCount() - 1; i >= 0; --i)
            if (FAttributes[size_t(i)].Name == lName) return i;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"IndexOfAttribute");
    }
    return -1;
}

bool TClientSetting::GetAttribute(const String& lName, String& lValue) const {
    try {
        const int32_t i = IndexOfAttribute(lName);
        // lValue keeps what the caller put into it when the attribute does not exist.
        if (i < 0) return false;
        lValue = FAttributes[size_t(i)].Value;
        return true;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetAttribute");
        return false;
    }
}

void TClientSetting::AddOrSetAttribute(const String& lName, const String& lValue) {
    Guarded(this, u"AddOrSetAttribute", [&] {
        // These two are written from FName and FReadOnly. As extra attributes they would appear
        // twice in one element, which XML does not allow. A locked setting takes no attributes
        // either.
        if (lName == cName || lName == cAllowsOverride || FReadOnly) return;
        const int32_t i = IndexOfAttribute(lName);
        if (i >= 0)
            FAttributes[size_t(i)].Value = lValue;
        else
            FAttributes.push_back({lName, lValue});
        FModified = true;
    });
}

// Dates, files and folders compare as unequal even to themselves, so IsDifferent reports a
// difference wherever such a setting exists.
bool TClientSetting::IsEqualValue(const TClientSetting& lOther) const {
    return Guarded<bool>(this, u"IsEqualValue", false, [&]() -> bool {
        if (FKind != lOther.FKind) return false;
        switch (FKind) {
        case skBoolean:
        case skInteger:
        case skUnknown:
        case skString:
            return FValue == lOther.FValue;
        default:
            return false; // no defined value to compare
        }
    });
}

// Compares what a user of the setting sees. Rule, extra attributes and origins may differ between
// equal settings.
bool TClientSetting::IsEqual(const TClientSetting& lOther) const {
    return Guarded<bool>(this, u"IsEqual", false, [&]() -> bool {
        return FName == lOther.FName && IsEqualValue(lOther) && FReadOnly == lOther.FReadOnly;
    });
}

void TClientSetting::AddDataOrigin(TClientSettingsDataOrigin lOrigin) {
    // soNone marks data without an origin of its own, as when one settings object is laid over
    // another.
    if (lOrigin != soNone) FDataOrigins.Include(lOrigin);
}

// Applies one data element if it names this setting. True means that the element was read, not
// that the value changed, since the rule may have kept the old one. With FeatureChat at 0 from
// soProduct the setting becomes read-only, and a later 1 from other data returns false.
bool TClientSetting::Overlay(const TvxXmlElement& lElement, TClientSettingsDataOrigin lOrigin) {
    return Guarded<bool>(this, u"Overlay", false, [&]() -> bool {
        if (lElement.GetName() != cElem || !lElement.HasAttribute(cName) ||
            lElement.GetAttributeAsString(cName) != FName)
            return false;
        bool applied = false;
        if (!FReadOnly) {
            ReadXmlData(lElement);
            // What the product switches off, later profile or meeting data cannot switch on.
            if (lOrigin == soProduct && FOverlayRule == srIfProduct && FKind == skBoolean && IsFalse(FValue))
                FReadOnly = true;
            applied = true;
        }
        // Recorded for a refused element as well, so the origins tell which data named the
        // setting, not which data decided its value.
        AddDataOrigin(lOrigin);
        return applied;
    });
}

// Takes over value, lock and extra attributes of an element. Overlay calls it only while the
// setting is not read-only; without that check, line by line, an element could lift an earlier
// lock.
void TClientSetting::ReadXmlData(const TvxXmlElement& lElement) {
    Guarded(this, u"ReadXmlData", [&] {
        TClientSettingValue value;
        if (FKind == skBoolean)
            value = lElement.GetContentAsBoolean();
        else if (FKind == skInteger)
            value = lElement.GetContentAsInteger();
        else
            value = lElement.GetContentAsString();
        ApplyValue(value);
        // A missing attribute leaves the setting open. With "False" this element's own value still
        // counts, and the elements after it are refused.
        FReadOnly = !lElement.AttributeAsBooleanDef(cAllowsOverride, true);
        // The extra attributes are replaced as a whole: one that the new element lacks is gone
        // afterwards.
        FAttributes.clear();
        for (int32_t i = 0; i < lElement.GetAttributeCount(); ++i) {
            const String name = lElement.GetAttributeNames(i);
            if (name != cName && name != cAllowsOverride) FAttributes.push_back({name, lElement.GetAttributeValues(i)});
        }
    });
}

// Replaces kind, default and rule by the described ones. It also puts the value back to the
// default but leaves FIsAssigned alone, so it belongs before the data: a value laid over earlier
// would be lost.
void TClientSetting::ReadXmlMetaData(const TvxXmlElement& lElement) {
    Guarded(this, u"ReadXmlMetaData", [&] {
        // An element without a base type or a rule describes nothing usable and is passed over
        // whole, leaving the setting as it was.
        if (!lElement.HasAttribute(u"typeBase") || !lElement.HasAttribute(u"ruleName")) return;
        // The kind has to come first, because StrToValue converts the default by it.
        FKind = KindLookup(lElement.GetAttributeAsString(u"typeBase"));
        FDefault.Value = StrToValue(lElement.GetAttributeAsString(u"default"));
        FValue = FDefault.Value;
        // A rule name that is not known gives srUnassigned, so the latest value wins.
        FOverlayRule = RuleLookup(lElement.GetAttributeAsString(u"ruleName"));
        FIsInConference = lElement.AttributeAsBooleanDef(u"isInConference", false);
        FMetaOrigins.Include(moDynamic);
        FTypeName = lElement.AttributeAsStringDef(u"typeName", u"");
        FTypeID = lElement.AttributeAsIntegerDef(u"typeID", -1);
    });
}

// Writes the form that ReadXmlData reads, which lets Overlay carry settings from one object to
// another as XML.
void TClientSetting::WriteXmlElement(TvxXmlWriter& lWriter) const {
    Guarded(this, u"WriteXmlElement", [&] {
        lWriter.WriteStartElement(cElem);
        lWriter.WriteAttribute(cName, FName);
        // The attribute is the opposite of the flag: a read-only setting does not allow an
        // override.
        lWriter.WriteAttribute(cAllowsOverride, FReadOnly ? u"False" : u"True");
        for (const TAttribute& a : FAttributes)
            lWriter.WriteAttribute(a.Name, a.Value);
        // The content is written when the value has the type of the kind. A setting without a
        // value gives an element without content.
        if (FKind == skBoolean && std::holds_alternative<bool>(FValue))
            lWriter.WriteContent(std::get<bool>(FValue) ? u"1" : u"0");
        else if (FKind == skInteger && std::holds_alternative<int32_t>(FValue))
            lWriter.WriteContent(IntToStr(std::get<int32_t>(FValue)));
        else if ((FKind == skUnknown || FKind == skString) && std::holds_alternative<String>(FValue))
            lWriter.WriteContent(std::get<String>(FValue));
        lWriter.WriteEndElement();
    });
}

// ================================================================ the settings

TClientSettings::TClientSettings(const std::vector<TClientSettingDefault>& lDefaults) {
    Initialize(lDefaults);
}

TClientSettings::~TClientSettings() = default;

void TClientSettings::Initialize(const std::vector<TClientSettingDefault>& lDefaults) {
    Guarded(this, u"Initialize", [&] {
        // Of several rows with one name the first is kept.
        for (const TClientSettingDefault& d : lDefaults)
            if (!FSettings.count(d.Name))
                FSettings.emplace(d.Name, std::unique_ptr<TClientSetting>(
                                              new TClientSetting(TClientSetting::TCreating{}, d, moStatic)));
    });
}

void TClientSettings::Changed() {
    if (FOnChange) FOnChange(this);
}

void TClientSettings::SetOnChange(const TClientSettingsChangeEvent& lHandler) {
    FOnChange = lHandler;
    // The handler is called at once, so it must be ready to run when it is set, and it needs no
    // separate first update.
    Changed();
}

// Throws when the root is not the settings element. Both callers load before they touch a setting,
// so such a document is logged and changes nothing.
void TClientSettings::LoadSettingsDocument(TvxXmlDocument& lDocument, const TBytes& lXml, const char16_t* lError) {
    lDocument.LoadFromXml(lXml);
    const TvxXmlElement* root = lDocument.GetRoot();
    if (!root || root->GetName() != cSettingsRoot) throw EInvalidOperation(lError);
}

// Describes settings and adds those the table does not have. It has to run before Overlay, which
// skips names it does not find. No change event is raised here.
void TClientSettings::SetMetaData(const TBytes& lXml) {
    if (lXml.empty()) return;
    try {
        TvxXmlDocument document;
        LoadSettingsDocument(document, lXml, u"Invalid XML settings meta data");
        for (const TvxXmlElement* element : *document.GetRoot()) {
            const String name = element->GetAttributeAsString(cName);
            if (name.empty()) continue;
            auto it = FSettings.find(name);
            if (it == FSettings.end()) {
                // The constructor would keep the default's text as a value, because the kind is
                // still skUnknown. Both values are therefore cleared afterwards, and the setting
                // stays empty if its element turns out to lack a type or rule.
                TClientSettingDefault d = cEmptyDefault;
                d.Name = name;
                auto setting =
                    std::unique_ptr<TClientSetting>(new TClientSetting(TClientSetting::TCreating{}, d, moDynamic));
                setting->FDefault.Value = {}; // described by nothing yet: no value at all
                setting->FValue = {};
                it = FSettings.emplace(name, std::move(setting)).first;
            }
            it->second->ReadXmlMetaData(*element);
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"SetMetaData");
    }
}

// Lays one data document over the settings. The order of calls matters: the first value replaces
// the default, later ones go through the rules, and a lock shuts out what follows.
void TClientSettings::Overlay(const TBytes& lXml, TClientSettingsDataOrigin lOrigin, bool) {
    if (lXml.empty()) return;
    try {
        TvxXmlDocument document;
        LoadSettingsDocument(document, lXml, u"Invalid XML settings data");
        for (const TvxXmlElement* element : *document.GetRoot()) {
            const String name = element->GetAttributeAsString(cName);
            if (name.empty()) continue;
            auto it = FSettings.find(name);
            // A name that neither the table nor the meta data brought is skipped without a log
            // entry.
            if (it != FSettings.end()) it->second->Overlay(*element, lOrigin);
        }
        // One event for the whole document, raised even if no element was applied.
        Changed();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Overlay");
    }
}

// The values of lSource are merged by the rules of this object, not copied: under srCeiling a 1500
// here stays when the source has 3000.
void TClientSettings::Overlay(const TClientSettings& lSource, bool EnforceFalse) {
    Guarded(this, u"Overlay", [&] {
        // Values, read-only flags and extra attributes travel together as one data document.
        TvxXmlWriter writer(false);
        writer.WriteStartElement(cSettingsRoot);
        lSource.ForEach([&](const TClientSetting& s) {
            // Settings that still have their defaults are left out, as their defaults would
            // otherwise count as values and override what is set here.
            if (s.GetIsModified()) s.WriteXmlElement(writer);
        });
        writer.WriteEndElement();
        // soNone keeps the product lock in TClientSetting::Overlay out of play; locks the source
        // already has travel in the allowsoverride attribute.
        Overlay(writer.AsXml(), soNone, EnforceFalse);
        // The XML form does not carry the origins, so they are added in a second pass. The change
        // handler has run by then.
        lSource.ForEach([&](const TClientSetting& s) {
            if (!s.GetIsModified()) return;
            auto it = FSettings.find(s.GetName());
            if (it != FSettings.end())
                it->second->FDataOrigins += s.GetDataOrigins() - TClientSettingDataOrigins{soNone};
        });
    });
}

// Settings that came with meta data are kept and go back to their described defaults. The handler
// is called once, after the last of them.
void TClientSettings::Reset() {
    Guarded(this, u"Reset", [&] {
        for (auto& [name, setting] : FSettings)
            setting->Reset();
        Changed();
    });
}

// Writes the settings marked for output with their current values, whether or not data has changed
// them, so defaults appear too.
TBytes TClientSettings::ToXml() const {
    return Guarded<TBytes>(this, u"ToXml", {}, [&]() -> TBytes {
        TvxXmlWriter writer(false);
        writer.WriteStartElement(cSettingsRoot);
        for (const auto& [name, setting] : FSettings)
            if (setting->GetXmlOut()) setting->WriteXmlElement(writer);
        writer.WriteEndElement();
        return writer.AsXml();
    });
}

// The setting stays owned by this object. lSetting is null whenever the result is false, so
// callers need no start value for it.
bool TClientSettings::GetSetting(const String& lName, TClientSetting*& lSetting) const {
    try {
        auto it = FSettings.find(lName);
        lSetting = it == FSettings.end() ? nullptr : it->second.get();
        return lSetting != nullptr;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetSetting");
        lSetting = nullptr;
        return false;
    }
}

// The result tells whether the name is known. A known setting may still have an empty value, as
// one does that its meta data did not describe.
bool TClientSettings::GetValue(const String& lName, TClientSettingValue& lValue) const {
    try {
        lValue = {};
        TClientSetting* setting;
        if (!GetSetting(lName, setting)) return false;
        lValue = setting->GetValue();
        return true;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetValue");
        return false;
    }
}

// An unknown name and a setting without a value both give an empty value here; GetValue tells them
// apart.
TClientSettingValue TClientSettings::GetSettingValue(const String& lName) const {
    TClientSettingValue value;
    GetValue(lName, value);
    return value;
}

bool TClientSettings::GetReadOnly(const String& lName, bool& lFlag) const {
    return Guarded<bool>(this, u"GetReadOnly", false, [&]() -> bool {
        // Cleared first, so an unknown name reads as not read-only, with false as the result.
        lFlag = false;
        TClientSetting* setting;
        if (!GetSetting(lName, setting)) return false;
        lFlag = setting->GetReadOnly();
        return true;
    });
}

void TClientSettings::SetSettingValue(const String& lName, const TClientSettingValue& lValue) {
    Guarded(this, u"SetSettingValue", [&] {
        TClientSetting* setting;
        // An unknown or locked setting is left alone and raises no event. Otherwise the event
        // follows even when the rule kept the old value.
        if (!GetSetting(lName, setting) || setting->GetReadOnly()) return;
        setting->SetValue(lValue);
        Changed();
    });
}

// No other object, or one with another number of settings, counts as different, and so does a
// comparison that fails.
bool TClientSettings::IsDifferent(const TClientSettings* lOther) const {
    return Guarded<bool>(this, u"IsDifferent", true, [&]() -> bool {
        if (!lOther || lOther->GetCount() != GetCount()) return true;
        // One direction is enough: with equal counts, finding every name of the other object here
        // means that both have the same names.
        for (const auto& [name, other] : lOther->FSettings) {
            auto it = FSettings.find(name);
            if (it == FSettings.end() || !it->second->IsEqual(*other)) return true;
        }
        return false;
    });
}
