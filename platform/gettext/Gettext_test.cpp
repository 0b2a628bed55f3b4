/*
 * Runs the catalogue pack against real .mo files, which msgfmt builds in a temporary folder before
 * each fixture test. The fixture binds two domains to that folder and sets their search order but
 * no language, so each test picks its own. The tests then go through lookup order, language
 * listing, notifications and component translation, and feed the parser cut, byte-swapped and
 * damaged data. The last test needs no catalogue and checks the native names of locales.
 */
#include "platform/gettext/Gettext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gettext/LocaleNames.h"
#include "testing/TestSupport.h"

namespace {

// Builds DIR/LANG/LC_MESSAGES/DOMAIN.mo with msgfmt from message pairs.
void BuildCatalog(const std::string& lDir, const std::string& lLang, const std::string& lDomain,
                  const std::vector<std::pair<std::string, std::string>>& lMessages) {
    const std::string folder = lDir + "/" + lLang + "/LC_MESSAGES";
    std::filesystem::create_directories(folder);
    const std::string po = folder + "/" + lDomain + ".po";
    {
        std::ofstream f(po);
        // The entry with the empty id is the header from which the parser takes the charset.
        f << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        // The texts go into the .po file unescaped, so they must not contain quotes or
        // backslashes.
        for (const auto& [id, text] : lMessages)
            f << "msgid \"" << id << "\"\nmsgstr \"" << text << "\"\n\n";
    }
    std::string output;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(vxtest::RunCommand({"msgfmt", "-o", folder + "/" + lDomain + ".mo", po}, &output), 0) << output;
    std::filesystem::remove(po);
}

TBytes FileBytes(const std::string& lPath) {
    const std::string s = vxtest::ReadFileBytes(lPath);
    return TBytes(s.begin(), s.end());
}

// A minimal translatable component with two texts and one list. The accessors capture this, so
// they may be used only while the object lives.
class TLabel : public TComponent, public IGettextTranslatable {
  public:
    using TComponent::TComponent;
    String Caption, Hint;
    std::vector<String> Items;
    void GetTextProperties(std::vector<TGettextTextProperty>& l) override {
        l.push_back({u"Caption", [this] { return Caption; }, [this](const String& v) { Caption = v; }});
        l.push_back({u"Hint", [this] { return Hint; }, [this](const String& v) { Hint = v; }});
    }
    void GetStringsProperties(std::vector<TGettextStringsProperty>& l) override {
        l.push_back({u"Items", [this] { return Items; }, [this](const std::vector<String>& v) { Items = v; }});
    }
};

struct GettextTest : ::testing::Test {
    vxtest::TempDir Dir;
    TGnuGettextInstance Pack;
    void SetUp() override {
        VX_REQUIRE_PROGRAM("msgfmt");
        // "Leave" is in both German catalogues with different texts, which makes the search order
        // visible. Portuguese has only "app" and Japanese only "Common", so the language lists of
        // the two domains differ.
        BuildCatalog(Dir.Path(), "de", "app", {{"Join meeting", "Besprechung beitreten"}, {"Leave", "Verlassen"}});
        BuildCatalog(Dir.Path(), "de", "Common", {{"Leave", "Gehen"}, {"Cancel", "Abbrechen"}});
        BuildCatalog(Dir.Path(), "pt_BR", "app", {{"Leave", "Sair"}});
        BuildCatalog(Dir.Path(), "ja", "Common",
                     {{"Cancel", "\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab"}});
        Pack.BindTextDomain(u"app", Dir.UPath());
        Pack.BindTextDomain(u"Common", Dir.UPath());
        Pack.TextDomain(std::vector<String>{u"app", u"Common"});
    }
};

} // namespace

TEST_F(GettextTest, DomainsAreSearchedInOrderAndALanguageSwitchesAtRunTime) {
    // This lookup also caches a null catalogue for both domains; the next line works only because
    // UseLanguage empties the cache.
    EXPECT_EQ(Pack.GetText(u"Leave"), u"Leave"); // no language yet
    Pack.UseLanguage(u"de");
    EXPECT_EQ(Pack.GetText(u"Leave"), u"Verlassen"); // the program's own domain first
    EXPECT_EQ(Pack.GetText(u"Cancel"), u"Abbrechen");
    // Naming the domain passes over the list, so the text of "Common" appears although "app" comes
    // first.
    EXPECT_EQ(Pack.DGetText(u"Common", u"Leave"), u"Gehen");
    EXPECT_EQ(Pack.GetText(u"Not translated"), u"Not translated");
    EXPECT_EQ(Pack.GetText(u""), u"");
    // There is no de_AT folder, so the second candidate, "de", is used.
    Pack.UseLanguage(u"de-AT"); // a regional code finds the language's catalogue
    EXPECT_EQ(Pack.GetText(u"Join meeting"), u"Besprechung beitreten");
    Pack.UseLanguage(u"pt-BR");
    EXPECT_EQ(Pack.GetCurrentLanguage(), u"pt-BR");
    EXPECT_EQ(Pack.GetText(u"Leave"), u"Sair");
    Pack.UseLanguage(u"ja");
    EXPECT_EQ(Pack.GetText(u"Cancel"), u"\u30ad\u30e3\u30f3\u30bb\u30eb");
}

TEST_F(GettextTest, ListsTheLanguagesThatHaveACatalogueOfTheDomain) {
    std::vector<String> list;
    Pack.GetListOfLanguages(u"app", list);
    // The folder is called pt_BR, but codes are listed with "-".
    EXPECT_EQ(list, (std::vector<String>{u"de", u"pt-BR"}));
    Pack.GetListOfLanguages(u"Common", list);
    EXPECT_EQ(list, (std::vector<String>{u"de", u"ja"}));
    // The list still holds the codes of the call before; an unbound domain must replace them with
    // nothing.
    Pack.GetListOfLanguages(u"unbound", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(GettextTest, NotificationsFollowLanguageDomainAndFolderChanges) {
    std::vector<std::string> events;
    // The handlers are set after SetUp has bound its folders and domains, so those calls leave no
    // events.
    Pack.OnNewLanguage = [&] { events.push_back("language"); };
    Pack.OnNewTextDomain = [&] { events.push_back("domain"); };
    Pack.OnNewDomainDirectory = [&] { events.push_back("folder"); };
    Pack.UseLanguage(u"de");
    Pack.TextDomain(u"app");
    Pack.BindTextDomain(u"app", Dir.UPath());
    EXPECT_EQ(events, (std::vector<std::string>{"language", "domain", "folder"}));
}

TEST_F(GettextTest, ComponentsAreTranslatedFromTheirOriginalsAndIgnoresHold) {
    TLabel form(nullptr);
    // Having form as its owner is what lets the walk reach child.
    auto* child = new TLabel(&form);
    form.Caption = u"Leave";
    form.Hint = u"Cancel";
    child->Caption = u"Join meeting";
    child->Items = {u"Leave", u"Cancel"};
    int before = 0, after = 0;
    Pack.SetOnBeforeTranslateStrings([&](TObject*, void*) { ++before; }, nullptr);
    Pack.SetOnAfterTranslateStrings([&](TObject*, void*) { ++after; }, nullptr);
    // "Cancel" has a German text in "Common", so an unchanged Hint shows that the ignore works and
    // not that a translation is lacking.
    Pack.IgnoreClassProperty(u"TLabel", u"Hint");

    Pack.UseLanguage(u"de");
    Pack.TranslateComponent(&form, String());
    EXPECT_EQ(form.Caption, u"Verlassen");
    EXPECT_EQ(form.Hint, u"Cancel");
    EXPECT_EQ(child->Caption, u"Besprechung beitreten");
    EXPECT_EQ(child->Items, (std::vector<String>{u"Verlassen", u"Abbrechen"}));
    // One call per object: form counts too, though its Items are empty, because it reports the
    // property.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);

    Pack.UseLanguage(u"pt-BR"); // back to the originals, not from the German texts
    Pack.RetranslateComponent(&form, String());
    EXPECT_EQ(form.Caption, u"Sair");
    // The Portuguese catalogue has only "Leave", so the other texts fall back to their ids, which
    // are the originals.
    EXPECT_EQ(child->Caption, u"Join meeting");
    EXPECT_EQ(child->Items, (std::vector<String>{u"Sair", u"Cancel"}));

    // Ignoring child leaves it with the texts of the last run, so its caption stays "Join meeting"
    // in German too.
    Pack.Ignore(child, String());
    Pack.UseLanguage(u"de");
    Pack.RetranslateComponent(&form, String());
    EXPECT_EQ(form.Caption, u"Verlassen");
    EXPECT_EQ(child->Caption, u"Join meeting");
}

TEST_F(GettextTest, DamagedCataloguesAreRefusedWithoutReadingPastTheirEnd) {
    const TBytes good = FileBytes(Dir.File("de/LC_MESSAGES/app.mo"));
    std::map<std::string, std::string> messages;
    std::string charset;
    ASSERT_TRUE(ParseMoCatalog(good, messages, charset));
    EXPECT_EQ(messages.at("Leave"), "Verlassen");
    EXPECT_EQ(charset, "UTF-8");
    // Every cut of the file: each either parses or is refused, never read beyond its end.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const TBytes part(good.begin(), good.begin() + std::ptrdiff_t(cut));
        // The result is not checked, since a cut near the end may or may not still parse.
        ParseMoCatalog(part, messages, charset);
    }
    // Written on a big-endian machine: the same messages.
    const std::string po = Dir.File("big.po"), mo = Dir.File("big.mo");
    // The temporary stream is closed at the end of this statement, so msgfmt finds the whole file.
    std::ofstream(po) << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
                         "msgid \"Leave\"\nmsgstr \"Verlassen\"\n";
    ASSERT_EQ(vxtest::RunCommand({"msgfmt", "--endianness=big", "-o", mo, po}), 0);
    // The words are byte-swapped here, and the charset must come from the header instead of the
    // default "UTF-8".
    ASSERT_TRUE(ParseMoCatalog(FileBytes(mo), messages, charset));
    EXPECT_EQ(messages.at("Leave"), "Verlassen");
    EXPECT_EQ(charset, "ISO-8859-1");
    TBytes wild = good;
    wild[12] = 0xF0; // the table of originals far outside the file
    EXPECT_FALSE(ParseMoCatalog(wild, messages, charset));
    // Six bytes are fewer than the header needs, so this is refused before the magic number is
    // read.
    EXPECT_FALSE(ParseMoCatalog(TBytes{'n', 'o', 't', ' ', 'm', 'o'}, messages, charset));
    // A broken catalogue is no catalogue: the texts stay as they are.
    std::ofstream(Dir.File("de/LC_MESSAGES/app.mo"), std::ios::binary) << "garbage";
    // Clears the cache, so the overwritten file is read now. Only "app" is lost; "Common" still
    // translates "Cancel".
    Pack.UseLanguage(u"de");
    EXPECT_EQ(Pack.GetText(u"Join meeting"), u"Join meeting");
    EXPECT_EQ(Pack.GetText(u"Cancel"), u"Abbrechen");
}

TEST(LocaleNames, NativeNamesOfLanguagesAndRegions) {
    String name;
    ASSERT_TRUE(LocaleNativeName(u"de", name));
    EXPECT_EQ(name, u"Deutsch");
    ASSERT_TRUE(LocaleNativeName(u"de-AT", name));
    EXPECT_EQ(name, u"Deutsch (\u00d6sterreich)");
    // An unknown locale must give false, not its own code as a name.
    EXPECT_FALSE(LocaleNativeName(u"xx-QQ", name));
    EXPECT_FALSE(LocaleNativeName(u"", name));
}
