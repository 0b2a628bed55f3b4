// The language list over the translation layer, and culture matching by language and default country.
#include "common/vxLanguage.h"

#include <algorithm>
#include <mutex>

#include "common/Shared.DataFolder.h"
#include "common/vxLog.h"
#include "platform/gettext/LocaleNames.h"
#include "platform/win/KnownFolders.h"

namespace {

// The country each language stands for when only the language is asked for, searched in this order.
const char16_t* const cDefaultCultures[] = {
    u"ar-SA",  u"bg-BG",  u"ca-ES",  u"zh-TW",  u"cs-CZ", u"da-DK",  u"de-DE",  u"el-GR",  u"en-US",  u"es-ES",
    u"fi-FI",  u"fr-FR",  u"he-IL",  u"hu-HU",  u"is-IS", u"it-IT",  u"ja-JP",  u"ko-KR",  u"nl-NL",  u"nb-NO",
    u"pl-PL",  u"pt-BR",  u"rm-CH",  u"ro-RO",  u"ru-RU", u"hr-HR",  u"sk-SK",  u"sq-AL",  u"sv-SE",  u"th-TH",
    u"tr-TR",  u"ur-PK",  u"id-ID",  u"uk-UA",  u"be-BY", u"sl-SI",  u"et-EE",  u"lv-LV",  u"lt-LT",  u"tg-TJ",
    u"fa-IR",  u"vi-VN",  u"hy-AM",  u"az-AZ",  u"eu-ES", u"hsb-DE", u"mk-MK",  u"tn-ZA",  u"xh-ZA",  u"zu-ZA",
    u"af-ZA",  u"ka-GE",  u"fo-FO",  u"hi-IN",  u"mt-MT", u"se-NO",  u"ms-MY",  u"kk-KZ",  u"ky-KG",  u"sw-KE",
    u"tk-TM",  u"uz-UZ",  u"tt-RU",  u"bn-IN",  u"pa-IN", u"gu-IN",  u"or-IN",  u"ta-IN",  u"te-IN",  u"kn-IN",
    u"ml-IN",  u"as-IN",  u"mr-IN",  u"sa-IN",  u"mn-MN", u"bo-CN",  u"cy-GB",  u"km-KH",  u"lo-LA",  u"gl-ES",
    u"kok-IN", u"syr-SY", u"si-LK",  u"iu-CA",  u"am-ET", u"ne-NP",  u"fy-NL",  u"ps-AF",  u"fil-PH", u"dv-MV",
    u"ha-NG",  u"yo-NG",  u"quz-BO", u"nso-ZA", u"ba-RU", u"lb-LU",  u"kl-GL",  u"ig-NG",  u"ii-CN",  u"arn-CL",
    u"moh-CA", u"br-FR",  u"ug-CN",  u"mi-NZ",  u"oc-FR", u"co-FR",  u"gsw-FR", u"sah-RU", u"qut-GT", u"rw-RW",
    u"wo-SN",  u"prs-AF", u"gd-GB"};

// Orders the catalogue codes for std::sort. Codes that differ only in case count as equal, so
// their order among themselves is not fixed.
bool LessIgnoringCase(const String& a, const String& b) {
    return LowerCase(a) < LowerCase(b);
}

// The classes and properties that translation leaves alone.
void SetGlobalIgnores(TvxGetTextLinked& lLinked) {
    // Called from the constructor before the first culture is chosen, so the exceptions are in
    // place when the first language is put to use.
    lLinked.GlobalIgnoreClass(u"TFont");
    lLinked.GlobalIgnoreClass(u"TStyleBook");
    const struct {
        const char16_t* Class;
        std::initializer_list<const char16_t*> Properties;
    } ignored[] = {
        {u"TControl", {u"HelpKeyword", u"ImeName"}},
        {u"TStyledControl", {u"StyleLookup"}},
        {u"TListBox",
         {u"Padding", u"Touch", u"Margins", u"Position", u"RotationCenter", u"Scale", u"TouchTargetExpansion",
          u"DefaultItemStyles", u"Items"}},
        {u"TListBoxItem", {u"Padding", u"ItemData", u"TextSettings", u"Touch"}},
        {u"TvxComboBox",
         {u"Items", u"Padding", u"Margins", u"Position", u"Scale", u"TouchTargetExpansion", u"RotationCenter"}},
    };
    for (const auto& entry : ignored)
        for (const char16_t* property : entry.Properties)
            lLinked.GlobalIgnoreClassProperty(entry.Class, property);
}

// The name of the executable up to its last dot, "my.app.exe" giving "my.app"; it serves as the
// program's text domain, so renaming the executable changes which catalogues are looked for.
String ProgramName() {
    const String file = ExtractFileName(GetModuleFileName());
    const size_t dot = file.rfind(u'.');
    return dot == String::npos ? file : file.substr(0, dot);
}

} // namespace

TLanguage::TLanguage(TvxGettextInstance* lInstance) {
    FModuleName = ProgramName();
    // The Languages folder stands beside the executable's folder: "/opt/app/bin/viewer" gives
    // "/opt/app/Languages/". The trailing delimiter has to go first, or the outer ExtractFilePath
    // would return "/opt/app/bin/" unchanged.
    FAppLanguageDirectory =
        ExtractFilePath(ExcludeTrailingPathDelimiter(ExtractFilePath(GetModuleFileName()))) + u"Languages/";
    std::vector<String> folders{FAppLanguageDirectory};
    FUserLanguageDirectory = GetUserLanguagesFolder();
    // A user folder that is the same as the program's is not bound a second time, and one that is
    // used is created if need be.
    if (!FUserLanguageDirectory.empty() && FUserLanguageDirectory != FAppLanguageDirectory) {
        folders.push_back(FUserLanguageDirectory);
        ForceDirectories(FUserLanguageDirectory);
    }
    FLangLinked = std::make_unique<TvxGetTextLinked>(lInstance);
    SetGlobalIgnores(*FLangLinked);
    // The selected row is noted before an object's strings are translated and set again
    // afterwards, so the selection survives whatever the translation does to the list.
    FLangLinked->SetOnBeforeTranslateStrings(
        [this](TObject* lObject, void*) {
            auto* selection = dynamic_cast<IvxTranslatedSelection*>(lObject);
            // Objects without a selection get no entry, and the second callback leaves them alone.
            if (selection && selection->GetItemIndex() >= 0) FSelectedItemIndexes[lObject] = selection->GetItemIndex();
        },
        nullptr);
    FLangLinked->SetOnAfterTranslateStrings(
        [this](TObject* lObject, void*) {
            const auto it = FSelectedItemIndexes.find(lObject);
            if (it == FSelectedItemIndexes.end()) return;
            const int32_t index = it->second;
            // The entry goes before SetItemIndex runs, so the map keeps no pointer to an object
            // that may be freed later. The index was copied out because erasing invalidates the
            // iterator.
            FSelectedItemIndexes.erase(it);
            if (auto* selection = dynamic_cast<IvxTranslatedSelection*>(lObject)) selection->SetItemIndex(index);
        },
        nullptr);
    FLangLinked->BindTextDomain(std::vector<String>{FModuleName, u"Common"}, folders);
    FLangLinked->TextDomain(std::vector<String>{FModuleName, u"Common"});
    // The list and the system culture have to be known before SetCulture, which reads the empty
    // value as the system's culture.
    UpdateUserLanguages();
    SetCulture(String());
}

TLanguage::~TLanguage() {
    // Both callbacks hold this and use FSelectedItemIndexes, so they are taken off before the
    // members go.
    if (FLangLinked) {
        FLangLinked->SetOnBeforeTranslateStrings(nullptr, nullptr);
        FLangLinked->SetOnAfterTranslateStrings(nullptr, nullptr);
    }
}

String TLanguage::Translate(const String& Source) {
    // The empty text is not looked up: in a gettext catalogue it is the key of the header entry,
    // which would come back as a translation.
    return Guarded(this, u"Translate", Source, [&] { return Source.empty() ? Source : FLangLinked->GetText(Source); });
}

String TLanguage::GetLanguage(int32_t Index) const {
    // An index outside the list means the system's language. The second check is still needed,
    // because with an empty list FSystemLanguageIndex is 0 and names no entry.
    if (Index < 0 || Index >= GetLanguageCount()) Index = FSystemLanguageIndex;
    return Index >= 0 && Index < GetLanguageCount() ? FLanguages[size_t(Index)]->GetLanguage() : String();
}

String TLanguage::GetCulture(int32_t Index) const {
    if (Index < 0 || Index >= GetLanguageCount()) Index = FSystemLanguageIndex;
    // SetCulture relies on the empty result when there are no catalogues.
    return Index >= 0 && Index < GetLanguageCount() ? FLanguages[size_t(Index)]->GetCulture() : String();
}

// The first entry that matches regardless of case, or -1. The separator counts, so "pt_BR" does
// not find "pt-BR".
int32_t TLanguage::IndexOfCulture(const String& Culture) const {
    for (size_t i = 0; i < FLanguages.size(); ++i)
        if (SameText(FLanguages[i]->GetCulture(), Culture)) return int32_t(i);
    return -1;
}

String TLanguage::CultureToLanguage(const String& Culture) {
    String name;
    // A culture without a known native name is shown by its code.
    return LocaleNativeName(Culture, name) ? name : Culture;
}

bool TLanguage::Holds(const String& lCulture, String& lEntry) const {
    const int32_t index = IndexOfCulture(lCulture);
    if (index < 0) return false;
    // Hands back the spelling of the list and not the one asked for; lEntry stays untouched when
    // nothing matches.
    lEntry = FLanguages[size_t(index)]->GetCulture();
    return true;
}

// Goes from the closest match to the loosest: the culture itself, the bare language, the language
// with its default country, the language with some other country, then English. With "de-DE" and
// "en" in the list, "de-AT" finds neither itself nor "de" and gets "de-DE" from the table. The
// result is an entry of FLanguages, or empty when not even English is there.
String TLanguage::FindBestCulture(const String& Wanted) const {
    String entry;
    if (Holds(Wanted, entry)) return entry;
    // Both separators are accepted. Without one, sep is npos and the substr below takes the whole
    // text as the language.
    const size_t sep = Wanted.find_first_of(u"_-");
    const String language = Wanted.substr(0, sep);
    if (sep != String::npos && Holds(language, entry)) return entry;
    const String lower = LowerCase(language);
    for (const char16_t* culture : cDefaultCultures) {
        const String c = culture;
        const size_t dash = c.find(u'-');
        // The table's languages are in small letters, hence the comparison with the lowered form.
        if (c.substr(0, dash) != lower) continue;
        const String region = c.substr(dash + 1);
        if (!region.empty() && Holds(language + u"-" + region, entry)) return entry;
        // The first row of a language decides; if its country is not in the list, the search goes
        // on with the looser steps.
        break;
    }
    // The list is sorted, so among several countries the alphabetically first wins: "de-CH" before
    // "de-LU".
    for (const auto& info : FLanguages)
        if (StartsStr(language + u"-", info->GetCulture())) return info->GetCulture();
    if (Holds(u"en", entry) || Holds(u"en-US", entry)) return entry;
    return {};
}

void TLanguage::UpdateUserLanguages() {
    Guarded(this, u"UpdateUserLanguages", [&] {
        const TUserLocale locale = GetUserLocale();
        if (locale.Language.empty() && locale.Country.empty())
            FSystemCulture = u"en";
        else
            FSystemCulture = locale.Country.empty() ? locale.Language : locale.Language + u"-" + locale.Country;
        std::vector<String> codes;
        FLangLinked->GetListOfLanguages(FModuleName, codes);
        // Sorting has to come before the list is built: the language indexes are positions in this
        // order.
        std::sort(codes.begin(), codes.end(), LessIgnoringCase);
        FLanguages.clear();
        for (const String& code : codes)
            FLanguages.push_back(std::make_unique<TLanguageInfo>(code, CultureToLanguage(code)));
        // Without any match the first entry stands for the system's language. For an empty list 0
        // is stored too, and the getters check it against the count.
        FSystemLanguageIndex = std::max(IndexOfCulture(FindBestCulture(FSystemCulture)), 0);
    });
}

void TLanguage::SetCulture(const String& Value) {
    Guarded(this, u"SetCulture", [&] {
        // An empty Value asks for the system's culture.
        String best = FindBestCulture(Value.empty() ? FSystemCulture : Value);
        int32_t index = IndexOfCulture(best);
        if (index < 0) {
            // With no catalogue at all there is nothing to fall back to: the texts stay untranslated.
            index = FLanguages.empty() ? -1 : FSystemLanguageIndex;
            // Turns the index taken instead back into its code. For -1 GetCulture finds no entry
            // either and returns an empty text.
            best = GetCulture(index);
        }
        // Both fields are set before UseLanguage, so code that runs during the switch already
        // reads the new culture and index.
        FCulture = best;
        FLanguageIndex = index;
        FLangLinked->UseLanguage(best);
    });
}

void TLanguage::SetLanguageIndex(int32_t Value) {
    // With an empty list GetCulture returns an empty text, and SetCulture then falls back by
    // itself.
    if (Value < 0 || Value >= GetLanguageCount()) Value = FSystemLanguageIndex;
    SetCulture(GetCulture(Value));
}

void TLanguage::ReloadLanguage() {
    // Raises FForceReload for the length of this call; the destructor lowers it on every way out,
    // an exception included.
    struct TReloading {
        bool& Flag;
        explicit TReloading(bool& f) : Flag(f) { Flag = true; }
        ~TReloading() { Flag = false; }
    } reloading(FForceReload);
    // Sets the current index again, so UseLanguage runs although the language stays the same.
    Guarded(this, u"ReloadLanguage", [&] { SetLanguageIndex(FLanguageIndex); });
}

THotKeyShortCut TLanguage::GetReloadHotKey() const {
    return FReloadHotKey ? FReloadHotKey->GetHotKey() : 0;
}

void TLanguage::SetReloadHotKey(THotKeyShortCut Value) {
    // Freeing the object also gives the combination back to the display.
    if (Value == 0) {
        FReloadHotKey.reset();
        return;
    }
    if (!FReloadHotKey) FReloadHotKey = std::make_unique<TvxSystemWideHotKey>();
    FReloadHotKey->SetHotKey(Value);
    // The handler may follow SetHotKey, which already registers the combination: presses are
    // queued for the main thread and cannot run in between.
    FReloadHotKey->OnHotKeyPressed = [this](TObject*) { ReloadLanguage(); };
    // Does nothing if SetHotKey got the combination; otherwise it is a second attempt to register.
    FReloadHotKey->SetEnabled(true);
}

void TLanguage::RegisterComponent(IvxGetText* Component, bool Retranslate) {
    FLangLinked->RegisterComponent(Component, Retranslate);
}

void TLanguage::UnregisterComponent(IvxGetText* Component) {
    FLangLinked->UnregisterComponent(Component);
}

// Never destroyed: windows the application frees at exit still unregister from it.
TLanguage& UILanguage() {
    // Built by the first call, which also reads the catalogue list and chooses the system's
    // culture.
    static TLanguage& language = *new TLanguage;
    return language;
}

String Tr(const String& lText) {
    return UILanguage().Translate(lText);
}

// ---------------------------------------------------------------- shortcut texts

namespace {
struct TKeyTexts {
    std::mutex Lock;
    std::shared_ptr<IvxKeyTextService> Service; // guarded by Lock
};
// Never destroyed: the window layer's platform object lets go of its service during exit, after this unit's
// statics would have gone.
TKeyTexts& KeyTexts() {
    static TKeyTexts* k = new TKeyTexts;
    return *k;
}

// The same codes HotKeyName uses in decimal: 96 to 105 for the digits and 111 for the division
// key.
const uint8_t cNumPad0 = 0x60, cNumPad9 = 0x69, cNumPadDivide = 0x6F;
} // namespace

void SetKeyTextService(std::shared_ptr<IvxKeyTextService> lService) {
    // Declared before the lock and so destroyed after it is released: if this was the last
    // reference, the old service's destructor runs without the lock and may call
    // GetKeyTextService.
    std::shared_ptr<IvxKeyTextService> old;
    std::lock_guard g(KeyTexts().Lock);
    old = std::exchange(KeyTexts().Service, std::move(lService));
}

std::shared_ptr<IvxKeyTextService> GetKeyTextService() {
    std::lock_guard g(KeyTexts().Lock);
    // The caller gets a reference of its own, so the service stays alive during a call even if
    // another is set meanwhile.
    return KeyTexts().Service;
}

String ShortCutToDisplayText(THotKeyShortCut ShortCut) {
    const auto service = GetKeyTextService();
    if (!service) return {};
    String text = service->ShortCutToText(ShortCut);
    const uint8_t key = uint8_t(ShortCut & 0xFF);
    if (key >= cNumPad0 && key <= cNumPad9 && !text.empty()) {
        // The service's text has to end in a single character for the key, which is replaced: for
        // key 0x65, "Ctrl+5" becomes "Ctrl+Num 5".
        text.pop_back(); // the modifier words stay
        text += u"Num " + String(1, char16_t(u'0' + key - cNumPad0));
    } else if (key == cNumPadDivide)
        text = u"Num /";
    return text;
}

int32_t TextToShortCut(const String& Text) {
    const auto service = GetKeyTextService();
    if (!service) return 0;
    String t = Text;
    // rfind from position 0 tests the start of the text alone; the prefix has six characters.
    if (t.rfind(u"[Ext] ", 0) == 0) t.erase(0, 6);
    // Looks for "Num " just before the last character. The size test keeps size() - 5 from
    // wrapping round on shorter texts.
    if (t.size() >= 5 && t.compare(t.size() - 5, 4, u"Num ") == 0) {
        t.erase(t.size() - 5, 4);
        int32_t s = service->TextToShortCut(t);
        // "Ctrl+Num 5" is read as "Ctrl+5"; if the service gives 0x4035 for that, clearing the
        // upper half of the key byte and setting 0x60 makes 0x4065, with the modifiers kept.
        if ((s & 0xFF) >= '0' && (s & 0xFF) <= '9') s = (s & ~0xF0) | 0x60; // the digit's number-pad key
        return s;
    }
    if (t == u"/") return service->KeyOfCharacter(u'/');
    return service->TextToShortCut(t);
}

void ShortCutToKeyAndShift(THotKeyShortCut ShortCut, uint16_t& Key, uint16_t& Shift) {
    Key = 0;
    Shift = 0;
    // The service is not used for the split; without one both results stay 0.
    if (!GetKeyTextService()) return;
    Key = ShortCut & 0xFF;
    // The modifier bits keep their places and are not shifted down: 0x4041 gives Key 0x41 and
    // Shift 0x4000.
    Shift = ShortCut & 0xF000;
}
