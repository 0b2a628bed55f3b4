#include "client/logic/HX.CallProvider.h"

#include "client/logic/HX.DataModule.Conference.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "conference/vxConference.h"

namespace {

constexpr const char16_t* cUS = u"US";
constexpr const char16_t* cUnitedStates = u"United States";
constexpr const char16_t* cCRLF = u"\r\n";

bool IsTollFreeType(const String& lType) {
    return lType == u"IT" || lType == u"GR";
}

bool IsTollType(const String& lType) {
    return lType == u"PO" || lType == u"GL";
}

String ChildText(const TvxXmlElement& lEntry, const char16_t* lName) {
    const TvxXmlElement* child = lEntry.ElementByName(lName);
    return child ? child->GetContentAsString() : String();
}

} // namespace

TCallProviderIntercall::TCallProviderIntercall(TvxConference* lConference)
    : FConference(lConference), FActiveCountry(Tr(cUnitedStates)) {}

TvxConference& TCallProviderIntercall::Engine() const {
    if (FConference) return *FConference;
    TDataModuleConference* module = DataModuleConference();
    if (!module) throw EInvalidOperation(u"No conference engine");
    return module->GetConference();
}

bool TCallProviderIntercall::IsIntercall() const {
    const TVCSConferenceData& data = Engine().GetData();
    return data.GetAudioSources().Contains(asCallProvider) && data.GetCallProvider() == cpIntercall;
}

std::vector<TIntercallNumber> TCallProviderIntercall::ParseInternationalNumbers(const String& lXml) {
    // The reader takes UTF-8, so country names outside the ANSI range survive.
    const std::string utf8 = UTF8Encode(lXml);
    TvxXmlDocument document;
    document.LoadFromXml(TBytes(utf8.begin(), utf8.end()));
    std::vector<TIntercallNumber> numbers;
    const TvxXmlElement* root = document.GetRoot();
    if (!root) return numbers;
    for (const TvxXmlElement* entry : *root) {
        TIntercallNumber n;
        const TvxXmlElement* enabled = entry->ElementByName(u"enabled");
        n.Enabled = enabled && enabled->GetContentAsBoolean();
        n.CountryCode = ChildText(*entry, u"countryCode");
        n.Country = ChildText(*entry, u"country");
        n.Prefix = ChildText(*entry, u"prefix");
        n.Number = ChildText(*entry, u"number");
        n.NumberType = ChildText(*entry, u"type");
        numbers.push_back(std::move(n));
    }
    return numbers;
}

std::vector<TIntercallNumber> TCallProviderIntercall::EnabledNumbers() const {
    const TIntercallData& ic = Engine().GetData().IntercallData;
    std::vector<TIntercallNumber> numbers;
    if (!ic.International || ic.InternationalNumbers.empty()) return numbers;
    for (TIntercallNumber& n : ParseInternationalNumbers(ic.InternationalNumbers))
        if (n.Enabled) numbers.push_back(std::move(n));
    return numbers;
}

// ---------------------------------------------------------------- codes

String TCallProviderIntercall::GetConferenceCode() {
    if (!IsIntercall()) return String();
    const TIntercallData& ic = Engine().GetData().IntercallData;
    String code = ic.ConferenceCode + u"#";
    if (!ic.Pin.empty()) code += u" [Pin = " + ic.Pin + u"]";
    return code;
}

String TCallProviderIntercall::GetConferenceCodeOnly() {
    if (!IsIntercall()) return String();
    const String& code = Engine().GetData().IntercallData.ConferenceCode;
    const auto part = [&](size_t lFrom, size_t lCount) {
        return lFrom < code.size() ? code.substr(lFrom, lCount) : String();
    };
    return part(0, 3) + u"-" + part(3, 4) + u"-" + part(7, String::npos) + u"#";
}

String TCallProviderIntercall::GetPINCode() {
    if (!IsIntercall()) return String();
    return Engine().GetData().IntercallData.Pin;
}

// ---------------------------------------------------------------- countries

String TCallProviderIntercall::GetCountryCode() {
    return Guarded(this, u"GetCountryCode", String(), [&] {
        if (!IsIntercall()) return String();
        const String code = Engine().GetData().GetCountryCode();
        return code.empty() ? Tr(cUS) : code;
    });
}

String TCallProviderIntercall::GetCountry(const String& lCountryCode) {
    return Guarded(this, u"GetCountry", String(), [&] {
        if (lCountryCode == Tr(cUS)) return Tr(cUnitedStates);
        if (!IsIntercall()) return String();
        for (const TIntercallNumber& n : EnabledNumbers())
            if (n.CountryCode == lCountryCode) return n.Country;
        return String();
    });
}

String TCallProviderIntercall::GetDefaultCountry() {
    return Guarded(this, u"GetDefaultCountry", String(), [&] {
        if (!IsIntercall()) return String();
        const TVCSConferenceData& data = Engine().GetData();
        const String code = data.GetDefaultCountryCode().empty() ? data.GetCountryCode() : data.GetDefaultCountryCode();
        for (const TIntercallNumber& n : EnabledNumbers())
            if (n.CountryCode == code) return n.Country;
        return Tr(cUnitedStates);
    });
}

String TCallProviderIntercall::GetCountryPrefix(const String& lCountry) {
    return Guarded(this, u"GetCountryPrefix", String(), [&] {
        if (!IsIntercall()) return String();
        for (const TIntercallNumber& n : EnabledNumbers())
            if (n.Country == lCountry) return n.Prefix;
        return String();
    });
}

String TCallProviderIntercall::GetCountries(bool lInternational) {
    // A failure answers the lines gathered before it.
    TStringList list;
    Guarded(this, u"GetCountries", [&] {
        if (!IsIntercall()) return;
        list.Add(GetCountry(GetCountryCode()));
        if (!lInternational) return;
        for (const TIntercallNumber& n : EnabledNumbers()) {
            bool known = false;
            for (int32_t i = 0; i < list.GetCount() && !known; ++i)
                known = SameText(list[i], n.Country);
            if (!known) list.Add(n.Country);
        }
    });
    String text;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        text += list[i] + cCRLF;
    return text;
}

String TCallProviderIntercall::GetPhoneNumbers(const String& lCountry) {
    String result;
    Guarded(this, u"GetPhoneNumbers", [&] {
        if (!IsIntercall()) return;
        const TIntercallData& ic = Engine().GetData().IntercallData;
        String tollFree, toll;
        if (lCountry == GetCountry(GetCountryCode())) {
            tollFree = ic.TollFreeNumber;
            toll = ic.TollNumber;
        } else {
            for (const TIntercallNumber& n : EnabledNumbers()) {
                if (n.Country != lCountry) continue;
                if (IsTollFreeType(n.NumberType)) tollFree = n.Prefix + u" " + n.Number;
                if (IsTollType(n.NumberType)) toll = n.Prefix + u" " + n.Number;
            }
        }
        if (ic.TollFree && !tollFree.empty()) result += tollFree + u" " + Tr(u"[Toll Free]") + cCRLF;
        if (ic.Toll) {
            if (toll.empty()) toll = ic.TollNumber;
            if (!toll.empty()) result += toll + u" " + Tr(u"[Toll]") + cCRLF;
        }
    });
    return result;
}

TCallProviderIntercall& HXCallProvider() {
    static TCallProviderIntercall provider;
    return provider;
}
