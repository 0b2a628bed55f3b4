/*
 * Drives the process-wide settings over a private data folder and checks both what the typed keys
 * return and what text lands in the files. A test writes through GetHXSettings(),
 * GetCommonSettings() or GetSettingsDao(), then FreeSettings() or Settings().Save() brings the
 * documents to disk, where the bytes are searched. Order matters: a file planted by a test must be
 * there before the first settings access, because that access loads it. Pointers to the active
 * sections die with FreeSettings() and have to be fetched again. The last tests set a second
 * document, then two child processes, against the common file.
 */
#include "common/Shared.Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/vxTestScopes.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

// The expectations spell out \r\n, so the file has to be compared as raw bytes, with no line-end
// translation.
std::string Text(const String& lPath) {
    return vxtest::ReadFileBytes(ToNativePath(lPath));
}

// A part may span several lines of the file, but then its indentation and line ends must match
// exactly.
bool Contains(const std::string& lText, const std::string& lPart) {
    return lText.find(lPart) != std::string::npos;
}

// Settings over a private data folder, freed (and so saved) at the end.
struct SettingsTest : ::testing::Test {
    // Home comes before Scope because Scope is built from its path; members are destroyed in
    // reverse, so the scope ends while the folder object still lives.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
};

} // namespace

// ---------------------------------------------------------------- the conference client's file

TEST_F(SettingsTest, ANewFileHoldsTheAccountSectionWithTheChangedKeyOnly) {
    VX_REQUIRE_PROGRAM("xmllint");
    GetHXSettings()->GetShareLiveFrames().SetValue(4); // equal to its default: still written
    // Freeing saves the conference client's file, so the text can be checked without a call to
    // Save().
    FreeSettings();
    const std::string xml = Text(GetSettingsFileName());
    // The expected text closes the account straight after the option, which proves that no second
    // option was written to the section.
    EXPECT_TRUE(Contains(xml, "<settings_XML>\r\n  <accounts>\r\n    <account DN=\"DEFAULT\">\r\n"
                              "      <option name=\"ShareLiveFrames\" value=\"4\"/>\r\n    </account>"))
        << xml;
    EXPECT_EQ(vxtest::RunCommand({"xmllint", "--noout", ToNativePath(GetSettingsFileName())}), 0);
    EXPECT_FALSE(FileExists(GetCommonSettingsFileName())); // written only by Save
}

TEST_F(SettingsTest, AccountsKeepTheirOwnValuesAndTheStoreModeNeverReachesTheFile) {
    // The pointer s stays valid across the account changes below: each key looks up the current
    // section at the time of the access, so VideoPriority reads 4, then 2, then 4 through the same
    // s.
    TXMLHXSettings* s = GetHXSettings();
    Settings().SetAccountDN(u"CN=Ann");
    s->GetVideoPriority().SetValue(4);
    s->GetShareStoreMode().SetValue(3);
    // The store mode reads back within the session; the file check further down shows that it
    // leaves no option behind.
    EXPECT_EQ(s->GetShareStoreMode().GetValue(), 3);
    Settings().SetAccountDN(u"");
    EXPECT_EQ(Settings().GetAccountDN(), u"DEFAULT");
    EXPECT_EQ(GetSettingsDao().GetCurrentSettingDN(), u"");
    // 2 is what the DEFAULT section gives with nothing stored in it; the 4 written under CN=Ann
    // must not show through.
    EXPECT_EQ(s->GetVideoPriority().GetValue(), 2);
    // Gives DEFAULT a value of its own, so that the 4 read after switching back proves the two
    // sections do not overwrite each other.
    s->GetVideoPriority().SetValue(1);
    Settings().SetAccountDN(u"CN=Ann");
    EXPECT_EQ(GetSettingsDao().GetCurrentSettingDN(), u"CN=Ann");
    EXPECT_EQ(s->GetVideoPriority().GetValue(), 4);
    Settings().Save();
    const std::string xml = Text(GetSettingsFileName());
    EXPECT_FALSE(Contains(xml, "ShareStoreMode")) << xml;
    EXPECT_TRUE(Contains(xml, "<account DN=\"CN=Ann\">")) << xml;
}

TEST_F(SettingsTest, DirectKeysReadTheirDefaultsAndStoreWhatIsWritten) {
    TXMLHXSettings* s = GetHXSettings();
    // Three kinds of share with three different defaults: one default common to all of them would
    // fail here.
    EXPECT_EQ(s->GetShareZoom(shDocument), -2);
    EXPECT_EQ(s->GetShareZoom(shMedia), 100);
    EXPECT_EQ(s->GetShareZoom(shWhiteboard), -1);
    s->SetShareZoom(shDesktop, 150);
    EXPECT_EQ(s->GetShareZoom(shDesktop), 150);
    EXPECT_DOUBLE_EQ(s->GetAnnotatorHighlighterWidth(), 20);
    s->SetAnnotatorPenWidth(3); // the default of a real key makes no option
    s->SetAnnotatorShapeLineWidth(4.5);
    EXPECT_DOUBLE_EQ(s->GetAnnotatorShapeLineWidth(), 4.5);
    EXPECT_FALSE(s->GetQuestionnaireHandled(7));
    // Number 7 reads False before and after this call; only the item with index 7 in the file
    // shows that an explicit False is stored.
    s->SetQuestionnaireHandled(7, false);
    s->SetQuestionnaireHandled(8, true);
    EXPECT_FALSE(s->GetQuestionnaireHandled(7));
    EXPECT_TRUE(s->GetQuestionnaireHandled(8));
    // A style missing from the set is written too, which is why ChatFontStyleItalic is expected in
    // the file as False.
    s->SetChatFontStyles(TFontStyles{fsBold, fsUnderline});
    EXPECT_EQ(s->GetChatFontStyles(), (TFontStyles{fsBold, fsUnderline}));
    s->SetAddresses({u"a@example.org", u"b@example.org"});
    // The second call replaces the list instead of adding to it, so one address is left.
    s->SetAddresses({u"c@example.org"});
    std::vector<String> addresses;
    s->GetAddresses(addresses);
    EXPECT_EQ(addresses, std::vector<String>{u"c@example.org"});
    s->SetUniqueID(u"0f8fad5b-d9cb-469f-a165-70867728950e");
    FreeSettings();
    const std::string xml = Text(GetSettingsFileName());
    EXPECT_TRUE(Contains(xml, "<option name=\"ShareZoom_Desktop\" value=\"150\"/>")) << xml;
    EXPECT_FALSE(Contains(xml, "AnnotatorPenWidth")) << xml;
    EXPECT_TRUE(Contains(xml, "<option name=\"ChatFontStyleBold\" value=\"True\"/>")) << xml;
    EXPECT_TRUE(Contains(xml, "<option name=\"ChatFontStyleItalic\" value=\"False\"/>")) << xml;
    EXPECT_TRUE(Contains(xml, "<item index=\"7\" value=\"False\"/>")) << xml;
    // The address list lives at the root, outside every account.
    EXPECT_TRUE(Contains(xml, "</accounts>\r\n  <option name=\"Addresses\">")) << xml;
    // The earlier object is gone, so this call loads the file anew and the ID has to come from
    // disk.
    EXPECT_EQ(GetHXSettings()->GetUniqueID(), u"0f8fad5b-d9cb-469f-a165-70867728950e");
}

TEST_F(SettingsTest, ACorruptFileIsMovedAsideAndTheDefaultsAreUsed) {
    // Must stand before the first GetHXSettings(), since loading the broken file is what logs the
    // one expected exception.
    vxtest::ExpectLoggedExceptions logged(u"LoadXMLFileDocument", 1);
    ForceDirectories(GetDataFolder());
    // An older _error file is planted to show that the move replaces it. Each unnamed stream is
    // closed at the end of its statement, so the text is on disk before the load.
    std::ofstream(ToNativePath(GetSettingsFileName() + u"_error")) << "older";
    std::ofstream(ToNativePath(GetSettingsFileName())) << "<settings_XML><accounts><account DN=";
    EXPECT_EQ(GetHXSettings()->GetShareLiveQuality().GetValue(), 50);
    EXPECT_EQ(Text(GetSettingsFileName() + u"_error"), "<settings_XML><accounts><account DN=");
    EXPECT_FALSE(FileExists(GetSettingsFileName()));
    FreeSettings(); // the next save writes a fresh file
    EXPECT_TRUE(FileExists(GetSettingsFileName()));
}

TEST_F(SettingsTest, TheServersSettingsReachTheTypedKeysByPropertyOrFileName) {
    TXMLHXSettings* s = GetHXSettings();
    // The element text becomes the value, here 70 in place of the default 50, and
    // allowsoverride="False" makes the key read-only.
    LoadXmlDataFromXml(u"<settings><setting name=\"ShareLiveQuality\" allowsoverride=\"False\">70</setting>"
                       u"<setting name=\"MinimizeRibbon\" allowsoverride=\"True\">1</setting></settings>",
                       *s);
    EXPECT_EQ(s->GetShareLiveQuality().GetValue(), 70);
    EXPECT_TRUE(s->GetShareLiveQuality().GetReadOnly());
    // These two counts change whenever a typed key is added to or removed from a section, and have
    // to be updated with it.
    EXPECT_EQ(s->GetSettingProperties().size(), 129u);
    EXPECT_EQ(GetCommonSettings()->GetSettingProperties().size(), 12u);
}

// ---------------------------------------------------------------- typed accessors

TEST_F(SettingsTest, RelativeSizesAreStoredAsTenThousandths) {
    THXSettingsDao& dao = GetSettingsDao();
    // 0.33333 times 10000 is 3333.3 and is stored as 3333, the fraction cut off; 0 and 1 are the
    // two ends of the range.
    const struct {
        float Written;
        int32_t Stored;
    } cases[] = {{0.75f, 7500}, {0.33333f, 3333}, {0.f, 0}, {1.f, 10000}};
    for (const auto& c : cases) {
        dao.SetLocalRelShareWidth(c.Written);
        EXPECT_EQ(GetHXSettings()->GetLocalRelShareWidth().GetValue(), c.Stored);
    }
    // The other direction: 3333 put straight into the key reads back as 3333 / 10000 = 0.3333.
    GetHXSettings()->GetLocalRelShareWidth().SetValue(3333);
    EXPECT_FLOAT_EQ(dao.GetLocalRelShareWidth(), 0.3333f);
    dao.SetLocalPIPRatio(0.25f);
    EXPECT_EQ(GetHXSettings()->GetLocalPIPRatio().GetValue(), 2500);
    // The key holds the width, 110 - 10 = 100, and not the right edge, so reading the bounds has
    // to add the size to the position again.
    dao.SetLocalFloatChatsBounds(Rect(10, 20, 110, 220));
    EXPECT_EQ(GetHXSettings()->GetLocalFloatChatsWidth().GetValue(), 100);
    EXPECT_EQ(dao.GetLocalFloatChatsBounds(), Rect(10, 20, 110, 220));
    dao.SetLocalScreenLayout(loWebinar);
    EXPECT_EQ(dao.GetLocalScreenLayout(), loWebinar);
}

TEST_F(SettingsTest, ChatFontAndGuidanceHaveTheirOwnDefaultsWhenNeverStored) {
    THXSettingsDao& dao = GetSettingsDao();
    EXPECT_FLOAT_EQ(dao.GetChatFontSize(), 12);  // the key's own default is 9
    EXPECT_FALSE(dao.GetGuidanceVerification()); // the key's own default is true
    EXPECT_EQ(dao.GetChatFontColor(), 0xFF000000u);
    // Rounding would give 14 here; the stored value is cut to 13.
    dao.SetChatFontSize(13.9f);
    EXPECT_FLOAT_EQ(dao.GetChatFontSize(), 13);
    dao.SetChatFontStyleBold(true);
    dao.SetChatFontStyleStrikeOut(true);
    dao.SetChatFontStyleItalic(true);
    EXPECT_TRUE(dao.GetChatFontStyleBold());
    // The other three styles were set one at a time; none of those calls may turn underline on or
    // switch an earlier style off.
    EXPECT_FALSE(dao.GetChatFontStyleUnderline());
    EXPECT_TRUE(dao.GetChatFontStyleStrikeOut());
    EXPECT_TRUE(dao.GetChatFontStyleItalic());
    EXPECT_FALSE(dao.IsLayoutReadOnly());
    LoadXmlDataFromXml(u"<s><setting name=\"Layout\">3</setting></s>", *GetHXSettings());
    EXPECT_FALSE(dao.IsLayoutReadOnly()); // read-only, but no value in the section
}

TEST_F(SettingsTest, TheAudioHotKeyIsStoredAsItsTextUnlessReadOnly) {
    THXSettingsDao& dao = GetSettingsDao();
    // The two high bits come out as Ctrl and Shift, the low byte as the letter.
    dao.SetHotKeyAudio(0x4000 | 0x2000 | 'M');
    EXPECT_EQ(GetHXSettings()->GetAudioHotKey().GetValue(), u"Ctrl+Shift+M");
    // A shortcut of 0 stands for no key and is stored as an empty text.
    dao.SetHotKeyAudio(0);
    EXPECT_EQ(GetHXSettings()->GetAudioHotKey().GetValue(), u"");
    GetHXSettings()->GetAudioHotKey().SetReadOnly(true);
    EXPECT_TRUE(dao.IsHotKeyAudioReadOnly());
    // The write to a read-only key is dropped without an exception, so the empty text from the
    // step before stays.
    dao.SetHotKeyAudio(0x8000 | 116);
    EXPECT_EQ(GetHXSettings()->GetAudioHotKey().GetValue(), u"");
}

TEST(SettingsAccess, OnlyTheSettingsFunctionMakesTheObject) {
    try {
        TSettings settings;
        // Reached only if the constructor returns, which is the failure this test looks for.
        FAIL();
    } catch (const EInvalidOperation& E) {
        EXPECT_EQ(E.Message(), u"Do not create a TSettings object manually. Use the global Settings function instead.");
    }
}

// ---------------------------------------------------------------- the common file

TEST_F(SettingsTest, ReadingTheLanguageLeavesAnEmptyOptionForTheNextSave) {
    TXMLCommonSettings* c = GetCommonSettings();
    // This read changes the document: it creates the empty option that the save below is expected
    // to write.
    EXPECT_EQ(c->GetLanguage().GetValue(), u"");
    Settings().Save();
    EXPECT_TRUE(Contains(Text(GetCommonSettingsFileName()), "<account DN=\"DEFAULT\">\r\n      <option "
                                                            "name=\"Language\"/>"))
        << Text(GetCommonSettingsFileName());
    FreeSettings();
    // Deleted after FreeSettings(), so the next access starts without a common file and without a
    // document still in memory.
    std::remove(ToNativePath(GetCommonSettingsFileName()).c_str());
    GetCommonSettings()->GetLanguage().SetValue(u"fr"); // chosen before the file is first written
    EXPECT_EQ(GetCommonSettings()->GetLanguage().GetValue(), u"fr");
}

TEST_F(SettingsTest, TheProxyPasswordNeverReachesTheFileInTheClear) {
    // The file is written by hand before any settings object exists, and ofstream creates files
    // but no folders.
    ForceDirectories(GetDataFolder());
    std::ofstream(ToNativePath(GetCommonSettingsFileName()))
        << "<settings_XML><accounts><account DN=\"DEFAULT\"><option name=\"ProxyPassword\" value=\"old-clear\"/>"
           "<option name=\"ProxyType\" value=\"2\"/></account></accounts></settings_XML>";
    TXMLCommonSettings* c = GetCommonSettings();
    EXPECT_EQ(c->GetProxyType().GetValue(), 2); // SOCKS 4
    // A password found in the file as plain text is still read as it stands.
    EXPECT_EQ(c->GetProxyPassword().GetValue(), u"old-clear");
    c->GetProxyPassword().SetValue(u"new s3cret");
    EXPECT_EQ(c->GetProxyPassword().GetValue(), u"new s3cret");
    Settings().Save();
    const std::string xml = Text(GetCommonSettingsFileName());
    EXPECT_FALSE(Contains(xml, "s3cret")) << xml;
    EXPECT_FALSE(Contains(xml, "old-clear")) << xml;
    // The option holds a fixed marker in place of the value, which is kept in the separate file
    // examined next.
    EXPECT_TRUE(Contains(xml, "value=\"{protected:user-file}\"")) << xml;
    struct stat st {};
    ASSERT_EQ(stat(ToNativePath(GetDataFolder() + cProtectedValuesFileName).c_str(), &st), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FreeSettings(); // another program of the same user reads it back
    EXPECT_EQ(GetCommonSettings()->GetProxyPassword().GetValue(), u"new s3cret");
    // An empty password must read back as empty and not bring up the value stored earlier.
    GetCommonSettings()->GetProxyPassword().SetValue(u"");
    EXPECT_EQ(GetCommonSettings()->GetProxyPassword().GetValue(), u"");
}

TEST_F(SettingsTest, SavingKeepsWhatAnotherProgramSavedMeanwhile) {
    // A second document in this process plays the other program. It is declared before its data
    // object, so that the data object is destroyed first.
    TvxXmlDocumentEx otherDocument;
    TXMLCommonSettingsData other(&otherDocument);
    other.SetXMLFileName(GetCommonSettingsFileName());
    other.SetCurrentIndex(u"DEFAULT");
    TXMLCommonSettings* mine = GetCommonSettings(); // loaded before the other program saves
    other.GetActiveSettings()->GetProxyAddress().SetValue(u"proxy.example.org");
    other.GetActiveSettings()->GetLanguage().GetValue(); // leaves its placeholder
    other.Save();
    // This document has not seen the proxy address, and the file now holds an empty Language
    // option. The save has to keep the first and let de-DE win over the second.
    mine->GetLanguage().SetValue(u"de-DE");
    mine->GetProxyPort().SetValue(3128);
    Settings().Save();
    EXPECT_EQ(mine->GetProxyAddress().GetValue(), u"proxy.example.org"); // this document took the merge
    // Now the other document is the older one: it knows neither port 3128 nor de-DE. It changes
    // AutoProxy alone, so its save must leave those two as the file has them.
    other.GetActiveSettings()->GetAutoProxy().SetValue(false);
    other.Save();
    TvxXmlDocumentEx check;
    // A third document, loaded from disk, shows the file itself and not what either writer holds
    // in memory.
    LoadXMLFileDocument(check, GetCommonSettingsFileName());
    TXMLCommonSettingsData reader(&check);
    reader.SetCurrentIndex(u"DEFAULT");
    TXMLCommonSettings* r = reader.GetActiveSettings();
    EXPECT_EQ(r->GetProxyAddress().GetValue(), u"proxy.example.org");
    EXPECT_EQ(r->GetProxyPort().GetValue(), 3128);
    EXPECT_EQ(r->GetLanguage().GetValue(), u"de-DE"); // the other's stale placeholder did not undo it
    EXPECT_FALSE(r->GetAutoProxy().GetValue());
}

// Each save of each process adds a section; a save that overlapped another's would drop that one's.
TEST_F(SettingsTest, TwoProcessesSavingAtOnceLoseNeitherChange) {
    VX_REQUIRE_PROGRAM("xmllint");
    const std::string file = ToNativePath(GetCommonSettingsFileName());
    ForceDirectories(GetDataFolder());
    constexpr int cSaves = 40;
    vxtest::ChildProcess a, b;
    // Both children are started before either is waited for, so that their saves can overlap.
    ASSERT_TRUE(a.Start({VX_SETTINGS_PROBE, file, "CN=a", std::to_string(cSaves)}));
    ASSERT_TRUE(b.Start({VX_SETTINGS_PROBE, file, "CN=b", std::to_string(cSaves)}));
    EXPECT_EQ(a.Wait(120000), 0);
    EXPECT_EQ(b.Wait(120000), 0);
    EXPECT_EQ(vxtest::RunCommand({"xmllint", "--noout", file}), 0);
    // The first access comes after both children have ended, so the load sees the finished file.
    TXMLCommonSettings* c = GetCommonSettings();
    int missing = 0;
    for (const char16_t* prefix : {u"CN=a", u"CN=b"})
        for (int i = 1; i <= cSaves; ++i) {
            // The sections are CN=a1 to CN=a40 and CN=b1 to CN=b40, each expected to hold its own
            // name as the proxy user.
            const String section = prefix + IntToStr(i);
            Settings().SetAccountDN(section);
            // Counting instead of stopping at the first gap lets a failure tell how many of the 80
            // sections were lost.
            missing += c->GetProxyUser().GetValue() != section;
        }
    EXPECT_EQ(missing, 0);
}
