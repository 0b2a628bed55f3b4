// The server's setting layers.
#include "contacts/protocol/LQ.SettingLayers.h"

#include "common/vxCommon.h"
#include "common/vxXmlClasses.h"

namespace {

// Value texts pass through the ANSI code page (characters it lacks become '?'); the reader then takes them
// as UTF-8, the only encoding it knows.
template <class F>
void ForEachEntry(const String& lText, const IvxXMLSettingProperties& lRecord, bool lAnsi, F&& lApply) {
    // Returning before the parse matters, since an empty text is allowed while one that is not XML
    // raises.
    if (lText.empty()) return;
    TvxXmlDocumentEx document;
    document.LoadFromXml(UTF8Bytes(lAnsi ? AnsiDecode(AnsiEncode(lText)) : lText));
    TvxXmlElementEx* root = document.GetRoot();
    if (!root) return;
    // Taken once for the whole text; entries whose name matches no property are passed over.
    const std::vector<TvxXMLSettingProperty> properties = lRecord.GetSettingProperties();
    for (TvxXmlElementEx* entry : *root)
        if (TvxXMLSetting* setting = FindLayerSetting(entry->GetAttributeAsString(u"name"), properties))
            lApply(*entry, *setting);
}

// Lenient, unlike the definition defaults: a text that is not a number becomes 0. Values marked
// suFont hold a colour text and take the other conversion.
int32_t LayerInteger(const String& lText, int32_t lSpecialUse) {
    if (lSpecialUse == suFont) return ColorTextToInteger(lText);
    int32_t n;
    return TryStrToInt(lText, n) ? n : 0;
}

// Product and profile values; false when the value type has no such layer.
bool SetLayer(TvxXMLSetting& lSetting, const String& lText, bool lProfile) {
    // The value must already have the type of lData; returning true lets each branch below store
    // and report in one statement.
    auto set = [&](auto& lData, auto lValue) {
        if (lProfile)
            lData.SetProfileValue(lValue);
        else
            lData.SetProductValue(lValue);
        return true;
    };
    const int32_t special = lSetting.GetSpecialUse();
    if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(&lSetting)) return set(*i, LayerInteger(lText, special));
    // The number is read as signed and then converted, so "-1" is stored as 4294967295.
    if (auto* c = dynamic_cast<TvxXMLData<uint32_t>*>(&lSetting))
        return set(*c, uint32_t(LayerInteger(lText, special)));
    if (auto* b = dynamic_cast<TvxXMLData<bool>*>(&lSetting)) return set(*b, SettingTextIsTrue(lText));
    if (auto* s = dynamic_cast<TvxXMLData<String>*>(&lSetting)) return set(*s, lText);
    return false;
}

// Both layers skip settings that do not allow administrator control. Only the profile layer goes
// on to the read-only flag, and only after a value was really stored.
void ApplyValues(const String& lText, const IvxXMLSettingProperties& lRecord, bool lProfile) {
    ForEachEntry(lText, lRecord, true, [&](TvxXmlElementEx& lEntry, TvxXMLSetting& lSetting) {
        if (!lSetting.GetAllowAdminControl()) return;
        if (!SetLayer(lSetting, lEntry.GetContentAsString(), lProfile) || !lProfile) return;
        // An absent attribute means that the user may override.
        const bool allows = !lEntry.HasAttribute(u"allowsoverride") ||
                            SettingTextIsTrue(lEntry.GetAttributeAsString(u"allowsoverride"));
        // Set in both directions, so a later profile text that allows overriding lifts an earlier
        // lock.
        lSetting.SetReadOnly(!allows);
    });
}

} // namespace

// The comparison is exact, so "standard" gives srUnassigned.
TSettingRule SettingRuleFromName(const String& Text) {
    if (Text == u"STANDARD") return srStandard;
    if (Text == u"CONSENSUS") return srConsensus;
    if (Text == u"CEILING") return srCeiling;
    if (Text == u"FLOOR") return srFloor;
    return srUnassigned;
}

bool SettingTextIsTrue(const String& Text) {
    for (const char16_t* t : {u"1", u"True", u"Yes", u"T", u"Y"})
        if (SameText(Text, t)) return true;
    return false;
}

// All property names are tried before the data names, so a property name wins over another
// property's data name. Null settings are skipped in the first pass; the result may be null.
TvxXMLSetting* FindLayerSetting(const String& lName, const std::vector<TvxXMLSettingProperty>& lProperties) {
    for (const TvxXMLSettingProperty& p : lProperties)
        if (p.Setting && p.Name == lName) return p.Setting;
    const TvxXMLSettingProperty* marked = FindXmlDataProperty(lName, lProperties);
    return marked ? marked->Setting : nullptr;
}

void SetXmlDataSettingRule(TvxXMLSetting& Value, TSettingRule Rule) {
    Value.SetSettingRule(Rule);
}

// Picks the conversion by the value's real type; a value of another type is left unchanged. The
// unsigned case parses 64 bits so that numbers above 2147483647 are accepted.
void SetXmlDataDefaultValue(TvxXMLSetting& Value, const String& Text) {
    if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(&Value))
        i->SetDefaultValue(Value.GetSpecialUse() == suFont ? ColorTextToInteger(Text) : StrToInt(Text));
    else if (auto* c = dynamic_cast<TvxXMLData<uint32_t>*>(&Value))
        c->SetDefaultValue(uint32_t(Value.GetSpecialUse() == suFont ? ColorTextToInteger(Text) : StrToInt64(Text)));
    else if (auto* b = dynamic_cast<TvxXMLData<bool>*>(&Value))
        b->SetDefaultValue(SettingTextIsTrue(Text));
    else if (auto* s = dynamic_cast<TvxXMLData<String>*>(&Value))
        s->SetDefaultValue(Text);
}

void ApplySettingDefinitions(const String& Text, const IvxXMLSettingProperties& Record) {
    ForEachEntry(Text, Record, false, [&](TvxXmlElementEx& lEntry, TvxXMLSetting& lSetting) {
        // Entries carrying this attribute change neither rule nor default.
        if (lEntry.HasAttribute(u"conferenceTabID")) return;
        // Entries are applied one by one. If a default raises, this entry's rule and all entries
        // before it are already in place.
        SetXmlDataSettingRule(lSetting, SettingRuleFromName(lEntry.GetAttributeAsString(u"ruleName")));
        SetXmlDataDefaultValue(lSetting, lEntry.GetAttributeAsString(u"default"));
    });
}

void ApplyProductClientSettings(const String& Text, const IvxXMLSettingProperties& Record) {
    ApplyValues(Text, Record, false);
}

// Besides the profile value this decides whether a setting is read-only, which the product values
// leave alone.
void ApplyProfileClientSettings(const String& Text, const IvxXMLSettingProperties& Record) {
    ApplyValues(Text, Record, true);
}
