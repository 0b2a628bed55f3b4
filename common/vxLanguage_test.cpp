/*
 * Runs the language list against real gettext catalogues and checks the shortcut texts. For each
 * fixture test, small catalogues are compiled with msgfmt into a private data folder, and a
 * TLanguage is then created over a private pack, so neither installed languages nor the tester's
 * locale decide a result. The translation of "Leave" names its catalogue, which lets a test read
 * from the text which language answered. The shortcut tests put a fake in the process-wide key
 * text service for the length of a scope.
 */
#include "common/vxLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/vxTestScopes.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

// A catalogue of the test program's own domain (its file name) for one language.
void BuildCatalog(const String& lFolder, const std::string& lLang,
                  const std::vector<std::pair<std::string, std::string>>& lMessages) {
    // The layout gettext expects: language, LC_MESSAGES, then domain.mo. No separator is added
    // before the language, so lFolder must end with one.
    const std::string folder = ToNativePath(lFolder) + lLang + "/LC_MESSAGES";
    std::filesystem::create_directories(folder);
    const std::string po = folder + "/messages.po";
    {
        // The block closes the stream, so the whole text is on disk before msgfmt reads it.
        std::ofstream f(po);
        // The entry with the empty msgid is the catalogue's header; its charset states how the
        // texts below are encoded.
        f << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (const auto& [id, text] : lMessages)
            f << "msgid \"" << id << "\"\nmsgstr \"" << text << "\"\n\n";
    }
    const std::string domain = ToNativePath(ExtractFileName(GetModuleFileName()));
    std::string output;
    // A failed assertion leaves only this function; the caller goes on and builds the next
    // language.
    ASSERT_EQ(vxtest::RunCommand({"msgfmt", "-o", folder + "/" + domain + ".mo", po}, &output), 0) << output;
    std::filesystem::remove(po);
}

// The language list over a private pack and a private data folder with the given catalogues.
struct LanguageTest : ::testing::Test {
    vxtest::TempDir Home;
    std::unique_ptr<vxtest::DataFolderScope> Scope;
    TGnuGettextInstance Pack;
    std::unique_ptr<TvxGettextInstance> Instance;

    void SetUp() override {
        VX_REQUIRE_PROGRAM("msgfmt");
        Scope = std::make_unique<vxtest::DataFolderScope>(Home.Path());
        // LC_ALL and LC_MESSAGES outrank LANG, so both are cleared; otherwise the tester's own
        // locale could replace de_CH as the system language.
        Scope->Env().Set("LC_ALL", nullptr);
        Scope->Env().Set("LC_MESSAGES", nullptr);
        Scope->Env().Set("LANG", "de_CH.UTF-8");
        Instance = std::make_unique<TvxGettextInstance>(&Pack);
    }
    void TearDown() override {
        // The instance works on Pack and was made under the scope's environment, so it goes first.
        Instance.reset();
        Scope.reset();
    }
    // Writes the catalogues before creating the list, which is filled from them at creation.
    // lLanguages uses the folder spelling, en_US rather than en-US. The result works on Instance,
    // so a test must let it go before TearDown.
    std::unique_ptr<TLanguage> Make(const std::vector<std::string>& lLanguages) {
        for (const std::string& lang : lLanguages)
            BuildCatalog(GetUserLanguagesFolder(), lang, {{"Leave", "Leave in " + lang}});
        return std::make_unique<TLanguage>(Instance.get());
    }
};

// A list box with repeated items: a selection of 3 cannot be found again by its text, since
// "Leave" is also item 1, so only a restored index passes. "Stay" has no translation and keeps its
// text.
class TTestListBox : public TComponent, public IGettextTranslatable, public IvxTranslatedSelection, public IvxGetText {
  public:
    std::vector<String> Items{u"Stay", u"Leave", u"Stay", u"Leave"};
    int32_t ItemIndex = -1;
    // Not owned; a test shares it with other listeners to compare the order of notifications. Null
    // records nothing.
    std::vector<std::string>* Log = nullptr;
    void GetTextProperties(std::vector<TGettextTextProperty>&) override {}
    void GetStringsProperties(std::vector<TGettextStringsProperty>& l) override {
        // Like a real list box, new items clear the selection.
        l.push_back({u"Items", [this] { return Items; },
                     [this](const std::vector<String>& v) {
                         Items = v;
                         ItemIndex = -1;
                     }});
    }
    int32_t GetItemIndex() const override { return ItemIndex; }
    void SetItemIndex(int32_t v) override { ItemIndex = v; }
    void OnChangeLanguage(TObject*) override {
        if (Log) Log->push_back("component");
    }
};

} // namespace

// Each row gives the installed catalogues, the wanted culture and the expected choice. With de, en
// and ja installed, pt-BR ends at en although the system language de is there; only the empty
// culture asks for the system's.
TEST_F(LanguageTest, ACultureIsMatchedByLanguageThenByDefaultCountryThenByPrefix) {
    const struct {
        std::vector<std::string> Installed;
        const char16_t* Wanted;
        const char16_t* Selected;
    } cases[] = {
        {{"de", "en", "ja"}, u"de-AT", u"de"}, {{"de", "en", "ja"}, u"pt-BR", u"en"},
        {{"de", "en", "ja"}, u"ja-JP", u"ja"}, {{"de", "en", "ja"}, u"JA", u"ja"},
        {{"de", "en", "ja"}, u"", u"de"},      // the system's de-CH
        {{"en_US", "en_GB"}, u"en", u"en-US"}, // the default country of English
        {{"en_GB"}, u"en", u"en-GB"},          // the first entry that begins with en-
        {{"en_GB", "fr"}, u"de_DE", u"en-GB"}, // nothing matches, the system language has no catalogue
        {{"pt_PT", "pt_BR"}, u"pt", u"pt-BR"}, {{"es"}, u"es_MX", u"es"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Wanted));
        // Catalogues of the row before would otherwise join this row's list: a leftover en would
        // win over en-US when en is wanted.
        std::filesystem::remove_all(ToNativePath(GetUserLanguagesFolder()));
        std::unique_ptr<TLanguage> language = Make(c.Installed);
        language->SetCulture(c.Wanted);
        EXPECT_EQ(language->GetCulture(), c.Selected);
        EXPECT_EQ(language->GetCulture(language->GetLanguageIndex()), c.Selected);
        // Cultures are written with a hyphen, folders with an underscore: en-US must be answered
        // by "Leave in en_US".
        std::string folder = UTF8Encode(c.Selected);
        std::replace(folder.begin(), folder.end(), '-', '_');
        EXPECT_EQ(UTF8Encode(language->Translate(u"Leave")), "Leave in " + folder);
    }
}

TEST_F(LanguageTest, TheListNamesItsLanguagesAndFallsBackToTheSystemLanguage) {
    std::unique_ptr<TLanguage> language = Make({"de", "en", "ja"});
    ASSERT_EQ(language->GetLanguageCount(), 3);
    EXPECT_EQ(language->GetSystemCulture(), u"de-CH");
    // No catalogue exists for de-CH itself, so the system entry is de, first in the order de, en,
    // ja.
    EXPECT_EQ(language->GetSystemLanguageIndex(), 0);
    EXPECT_EQ(language->GetLanguage(0), u"Deutsch");
    EXPECT_EQ(language->GetLanguage(-1), u"Deutsch");
    EXPECT_EQ(language->GetCulture(99), u"de");
    EXPECT_EQ(language->IndexOfCulture(u"DE"), 0);
    EXPECT_EQ(language->IndexOfCulture(u"fr"), -1);
    EXPECT_EQ(language->GetCulture(), u"de"); // the system culture at creation
    EXPECT_EQ(language->Translate(u"Leave"), u"Leave in de");
    // A plain gettext lookup of the empty text would return the catalogue's header, so it must
    // stay empty.
    EXPECT_EQ(language->Translate(u""), u"");
    language->SetLanguageIndex(2);
    EXPECT_EQ(language->Translate(u"Leave"), u"Leave in ja");
    language->SetLanguageIndex(7); // outside: the system language
    EXPECT_EQ(language->GetCulture(), u"de");
    // A code that names no known language comes back unchanged.
    EXPECT_EQ(TLanguage::CultureToLanguage(u"xx-YY"), u"xx-YY");
    EXPECT_TRUE(DirectoryExists(language->GetUserLanguageDirectory()));
}

// With an empty list no index is valid and there is no system entry to fall back on, so selecting
// and reloading must leave the source text in place.
TEST_F(LanguageTest, WithoutCataloguesTextsStayEnglish) {
    std::unique_ptr<TLanguage> language = Make({});
    EXPECT_EQ(language->GetLanguageCount(), 0);
    language->SetCulture(u"de-DE");
    language->SetLanguageIndex(3);
    language->ReloadLanguage();
    EXPECT_EQ(language->GetLanguage(-1), u"");
    EXPECT_EQ(language->Translate(u"Leave"), u"Leave");
}

TEST_F(LanguageTest, ALanguageChangeRetranslatesHandlesFirstAndKeepsListSelections) {
    std::unique_ptr<TLanguage> language = Make({"de", "ja"});
    std::vector<std::string> log;
    TvxGetTextLinked handle(Instance.get());
    handle.SetOnChangeLanguage([&](TObject* Sender) {
        EXPECT_EQ(Sender, Instance.get());
        log.push_back("handle");
    });
    TTestListBox list;
    list.Log = &log;
    list.ItemIndex = 3;
    language->RegisterComponent(&list, true);
    // Registering the same component again must not add a second entry, or it would be told twice
    // of each change.
    language->RegisterComponent(&list, true);
    EXPECT_EQ(Instance->GetComponentCount(), 1);
    // Registration with retranslation applies the current language at once. The setter put
    // ItemIndex to -1, so the 3 below has been restored afterwards.
    EXPECT_EQ(list.Items[1], u"Leave in de");
    EXPECT_EQ(list.ItemIndex, 3);

    language->SetCulture(u"ja");
    // Exactly two entries: the registrations above sent no notification, and the handle hears of
    // the change before the component does.
    EXPECT_EQ(log, (std::vector<std::string>{"handle", "component"}));
    // The ja catalogue knows "Leave" but not "Leave in de", so the translation has to start from
    // the source text and not from the one on display.
    EXPECT_EQ(list.Items[3], u"Leave in ja");
    EXPECT_EQ(list.ItemIndex, 3);

    language->ReloadLanguage();
    EXPECT_FALSE(language->GetForceReload());
    // The reload notifies both listeners again although the culture is the same: 2 entries and 2
    // more.
    EXPECT_EQ(log.size(), 4u);
    // The instance was given a plain pointer, so the component is taken out before it is
    // destroyed.
    language->UnregisterComponent(&list);
    EXPECT_EQ(Instance->GetComponentCount(), 0);
    EXPECT_FALSE(Instance->HasComponentInfo(u"TTestListBox"));
}

TEST_F(LanguageTest, AComponentRegisteredWithoutRetranslationIsOnlyTold) {
    std::unique_ptr<TLanguage> language = Make({"de", "ja"});
    std::vector<std::string> log;
    TTestListBox list;
    list.Log = &log;
    language->RegisterComponent(&list, false);
    EXPECT_FALSE(Instance->HasComponentInfo(u"TTestListBox"));
    language->SetCulture(u"ja");
    EXPECT_EQ(list.Items[1], u"Leave"); // never translated
    EXPECT_EQ(log, (std::vector<std::string>{"component"}));
    language->UnregisterComponent(&list);
}

namespace {

// A menu service that names keys as "Ctrl+" and the key's character, and types "/" with the key 0x1BF.
class TFakeKeyTexts : public IvxKeyTextService {
  public:
    // The low byte is the key and 0x4000 is Ctrl. Without a key the text is empty even if a
    // modifier is set.
    String ShortCutToText(THotKeyShortCut s) override {
        if ((s & 0xFF) == 0) return {};
        return String(s & 0x4000 ? u"Ctrl+" : u"") + char16_t(s & 0xFF);
    }
    THotKeyShortCut TextToShortCut(const String& t) override {
        // Accepts exactly one character after "Ctrl+": "Ctrl+A" gives 0x4041, while "Ctrl+Num 5"
        // is too long and gives 0.
        if (t.rfind(u"Ctrl+", 0) == 0 && t.size() == 6) return THotKeyShortCut(0x4000 | t[5]);
        return t.size() == 1 ? THotKeyShortCut(t[0]) : 0;
    }
    int32_t KeyOfCharacter(char16_t) override { return 0x1BF; }
};

// The service is process-wide; the destructor removes it even when an assertion ends the test
// early, so later tests start without one.
struct TKeyTextScope {
    TKeyTextScope() { SetKeyTextService(std::make_shared<TFakeKeyTexts>()); }
    ~TKeyTextScope() { SetKeyTextService(nullptr); }
};

} // namespace

TEST(ShortCutTexts, NumberPadKeysAndTheServicesNames) {
    EXPECT_EQ(u"", ShortCutToDisplayText(0x4000 | 'A')); // no service: nothing
    EXPECT_EQ(0, TextToShortCut(u"Ctrl+A"));
    TKeyTextScope service;
    EXPECT_EQ(u"Ctrl+A", ShortCutToDisplayText(0x4000 | 'A'));
    // 0x65 is the letter e to the fake, so it says "Ctrl+e", and "Num 5" takes the place of the e.
    EXPECT_EQ(u"Ctrl+Num 5", ShortCutToDisplayText(0x4000 | 0x65)); // the last character gives way
    EXPECT_EQ(u"Num /", ShortCutToDisplayText(0x4000 | 0x6F));      // without its modifier words
    EXPECT_EQ(0x4000 | 'A', TextToShortCut(u"Ctrl+A"));
    // The fake itself gives 0 for this text, so both the prefix and the number-pad name are
    // handled before or without it.
    EXPECT_EQ(0x4000 | 0x65, TextToShortCut(u"[Ext] Ctrl+Num 5"));
    EXPECT_EQ(0x65, TextToShortCut(u"Num 5"));
    // The fake's TextToShortCut would give 0x2F here; 0x1BF shows that the key was asked of
    // KeyOfCharacter.
    EXPECT_EQ(0x1BF, TextToShortCut(u"/"));
    uint16_t key = 0, shift = 0;
    ShortCutToKeyAndShift(0x8000 | 0x2000 | 'Q', key, shift);
    EXPECT_EQ('Q', key);
    // The modifier bits keep their places: 0x8000 and 0x2000 make 0xA000.
    EXPECT_EQ(0xA000, shift);
}

TEST_F(LanguageTest, TheReloadHotKeyReloadsTheLanguageFromAnywhere) {
    VX_REQUIRE_PROGRAM("Xvfb");
    VX_REQUIRE_PROGRAM("xdotool");
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("640x480x24", 175)) << x.Log();
    // Needed before the key is set by text: without a service "Ctrl+L" would become 0, which frees
    // the key.
    TKeyTextScope service;
    std::unique_ptr<TLanguage> language = Make({"de"});
    std::vector<std::string> log;
    TTestListBox list;
    list.Log = &log;
    // Registered only to be told, so the log counts the reloads.
    language->RegisterComponent(&list, false);
    EXPECT_EQ(0, language->GetReloadHotKey());
    language->SetReloadHotKeyText(u"Ctrl+L");
    EXPECT_EQ(0x4000 | 'L', language->GetReloadHotKey());
    EXPECT_EQ(u"Ctrl+L", language->GetReloadHotKeyText());
    log.clear();
    ASSERT_EQ(0, vxtest::RunCommand({"xdotool", "key", "ctrl+l"}));
    // The key press arrives later as an X event, so events are run until the reload has been
    // logged or the time is up.
    ASSERT_TRUE(RunUntil([&] { return log.size() == 1; }, 10000)); // retranslated once
    language->SetReloadHotKey(0);
    EXPECT_EQ(0, language->GetReloadHotKey());
    EXPECT_EQ(u"", language->GetReloadHotKeyText());
    language->UnregisterComponent(&list);
}
