/*
 * Checks that the account, settings, blob and favourites files survive the trip to disk and back.
 * Each test opens a file through the fixture's loader, changes it through the typed accessors and
 * lets a scope close, which saves it. The saved XML is then examined from outside, with xmllint or
 * as raw bytes, so that a mistake shared by reading and writing can still show. Some tests open
 * the file again to see what a new object reads, and two begin from handwritten XML in an older or
 * damaged state.
 */
#include "contacts/protocol/LQ.XMLFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/vxCommonCipher.h"
#include "common/vxTestScopes.h"
#include "contacts/protocol/LQ.SettingLayers.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

// What xmllint finds at an XPath in a saved file (trimmed), or "<error>".
std::string XPath(const String& lFile, const std::string& lPath) {
    std::string out;
    // A missing option still succeeds here, because string() yields "" and count() yields "0".
    // Only a nonzero exit, as for a file that is not well-formed, becomes "<error>", so a broken
    // file cannot pass for an absent value.
    if (vxtest::RunCommand({"xmllint", "--xpath", lPath, ToNativePath(lFile)}, &out) != 0) return "<error>";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string Text(const String& lPath) {
    return vxtest::ReadFileBytes(ToNativePath(lPath));
}

// The files over a private data folder without a secret service (secrets go to the 0600 file).
struct FilesTest : ::testing::Test {
    vxtest::TempDir Home;
    // Built from Home.Path(), so it must stay declared after Home; members are destroyed in
    // reverse order, which ends this scope before the folder object goes.
    vxtest::DataFolderScope Scope{Home.Path()};

    // Doc is declared before File because File is built on a pointer to it and still needs it for
    // the save made on destruction.
    template <class T> struct TLoaded {
        TvxXmlDocumentEx Doc;
        std::unique_ptr<T> File;
        TLoaded(const String& lName, const String& lDN) {
            // The document is filled before File is constructed: the settings file's constructor,
            // for one, creates a root only when it finds none.
            LoadXMLFileDocument(Doc, lName);
            File = std::make_unique<T>(&Doc);
            File->SetXMLFileName(lName);
            File->SetCurrentIndex(lDN);
        }
        ~TLoaded() { File.reset(); } // saves
    };
    void SetUp() override { ForceDirectories(GetDataFolder()); }
};

} // namespace

TEST_F(FilesTest, AccountsAreListedMostRecentFirstAndKeepNoSecretOrHostInTheFile) {
    VX_REQUIRE_PROGRAM("xmllint");
    const String name = GetLQFileName(cAccountsFileSuffix);
    {
        TLoaded<TXMLAccountData> a(name, u"alice");
        a.File->GetActiveAccount()->GetUseDefaultStatus().SetValue(true);
        a.File->GetActiveAccount()->GetAuthenticationType().SetValue(2);
        a.File->AddUser(0, u"alice", u"first-pass");
        a.File->AddUser(0, u"bob", u"bob-pass");
        // The order runs alice, then bob and alice, then alice and bob; "s3cret" replaces
        // "first-pass", and two entries remain, not three.
        a.File->AddUser(0, u"alice", u"s3cret"); // a known login moves to the front
        a.File->GetActiveAccount()->GetHostName().SetValue(u"host.example");
        EXPECT_EQ(a.File->GetActiveAccount()->GetHostName().GetValue(), u"host.example");
    }
    EXPECT_EQ(XPath(name, "count(/accounts_XML/accounts/account)"), "2");
    EXPECT_EQ(XPath(name, "string(/accounts_XML/accounts/account[1]/@DN)"), "alice");
    EXPECT_EQ(XPath(name, "string(/accounts_XML/accounts/account[2]/@DN)"), "bob");
    EXPECT_EQ(XPath(name, "count(//option[@name='HostName'])"), "0");
    EXPECT_EQ(XPath(name, "string(//account[@DN='alice']/option[@name='UseDefaultStatus']/@value)"), "True");
    EXPECT_EQ(XPath(name, "string(//account[@DN='alice']/option[@name='RememberPassword']/@value)"), "True");
    const std::string xml = Text(name);
    EXPECT_EQ(xml.find("s3cret"), std::string::npos) << xml;
    // The password is looked for in both forms, plain and as the older hex cipher text, since
    // either would mean that the file still carries it.
    EXPECT_EQ(xml.find(UTF8Encode(EncryptStringToHex(u"s3cret", cAccountPasswordKey))), std::string::npos) << xml;

    TLoaded<TXMLAccountData> b(name, u"");
    TStringList list;
    b.File->GetStrings(&list);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Get(0), u"alice");
    // The file was opened with an empty selection, so it is this call that makes alice current;
    // the failed lookup at index 5 below leaves that as it is.
    TXMLAccountInfo* alice = b.File->AccountAtIndex(0);
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->GetPassword().GetValue(), u"s3cret");
    EXPECT_EQ(alice->GetDN().GetValue(), u"alice");
    EXPECT_TRUE(alice->GetUseDefaultStatus().GetValue()); // kept by the second AddUser
    EXPECT_EQ(alice->GetAuthenticationType().GetValue(), 2);
    EXPECT_EQ(alice->GetHostName().GetValue(), u""); // memory only
    EXPECT_EQ(b.File->AccountAtIndex(5), nullptr);
    EXPECT_EQ(b.File->GetCurrentIndex(), u"alice"); // selection unchanged
    EXPECT_EQ(b.File->AccountAtIndex(1)->GetPassword().GetValue(), u"bob-pass");
}

TEST_F(FilesTest, AnOlderEncipheredPasswordIsReadOnceAndMovedToTheStore) {
    const String name = GetLQFileName(cAccountsFileSuffix);
    const std::string hex = UTF8Encode(EncryptStringToHex(u"old pass", cAccountPasswordKey));
    // Four entries: carol with valid cipher text, one without a DN, one with an empty DN, and
    // dave, whose "zz" is not hex. Reading dave's password raises EConvertError instead of giving
    // an empty one. The temporary stream closes at the end of the statement, so the file is
    // complete before it is loaded.
    std::ofstream(ToNativePath(name)) << "<accounts_XML><accounts><account DN=\"carol\">"
                                         "<option name=\"PasswordRC4\" value=\""
                                      << hex
                                      << "\"/></account><account/><account DN=\"\"/>"
                                         "<account DN=\"dave\"><option name=\"PasswordRC4\" value=\"zz\"/></account>"
                                         "</accounts></accounts_XML>";
    {
        TLoaded<TXMLAccountData> a(name, u"carol");
        EXPECT_EQ(a.File->GetActiveAccount()->GetPassword().GetValue(), u"old pass");
        TStringList list;
        a.File->GetStrings(&list);
        EXPECT_EQ(list.GetCount(), 2); // entries without a login ID are skipped
        a.File->SetCurrentIndex(u"dave");
        EXPECT_THROW(a.File->GetActiveAccount()->GetPassword().GetValue(), EConvertError);
    }
    const std::string xml = Text(name);
    EXPECT_EQ(xml.find(hex), std::string::npos) << xml;
    TLoaded<TXMLAccountData> b(name, u"carol");
    // The hex is gone from the file by now, so this value has to come from the store.
    EXPECT_EQ(b.File->GetActiveAccount()->GetPassword().GetValue(), u"old pass");
}

TEST_F(FilesTest, ADamagedFileIsSetAsideAndAFreshOneWritten) {
    VX_REQUIRE_PROGRAM("xmllint");
    const String name = GetLQFileName(cLQSettingsFileSuffix);
    std::ofstream(ToNativePath(name)) << "<settings_XML><accounts><account DN=\"x\"><option name=\"AwaySeconds\" value";
    // An earlier set-aside file is already in place. The check after the block expects the damaged
    // text under this name, so the old copy must be replaced.
    std::ofstream(ToNativePath(name + cSettingsErrorSuffix)) << "older";
    {
        // Stands before s so that it is already watching when the loader's constructor meets the
        // damaged file.
        vxtest::ExpectLoggedExceptions logged(u"LoadXMLFileDocument");
        TLoaded<TXMLLQSettingsData> s(name, u"erin");
        // 600 is the option's default; erin has no section in the fresh document yet.
        EXPECT_EQ(s.File->GetActiveSettings()->GetAwaySeconds().GetValue(), 600);
        s.File->AddUser(0, u"erin");
        s.File->GetActiveSettings()->SetChatShowChat(2, true);
        s.File->GetExcel().SetValue(true);
    }
    EXPECT_EQ(Text(name + cSettingsErrorSuffix),
              "<settings_XML><accounts><account DN=\"x\"><option name=\"AwaySeconds\" value");
    EXPECT_EQ(XPath(name, "count(/settings_XML/accounts/account)"), "1");
    EXPECT_EQ(XPath(name, "string(//account[@DN='erin']/option[@name='ChatFontName']/@value)"), "MS Sans Serif");
    EXPECT_EQ(XPath(name, "string(//account[@DN='erin']/option[@name='ChatShowChat']/item[@index='2']/@value)"),
              "True");
    EXPECT_EQ(XPath(name, "string(/settings_XML/option[@name='IntegrateExcel']/@value)"), "True");
}

TEST_F(FilesTest, BlobsAndFavourites) {
    VX_REQUIRE_PROGRAM("xmllint");
    const String blobs = GetLQFileName(cBlobsFileSuffix), favorites = GetLQFileName(cFavoritesFileSuffix);
    const TGUID g1 = StringToGUID(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"), g2 = TGUID::NewGuid();
    {
        TLoaded<TXMLBlobData> b(blobs, u"frank");
        TXMLBlobs* x = b.File->GetActiveBlobs();
        TMemoryStream data;
        // The length is given because the data starts with a zero byte: two bytes and the six
        // letters of "layout" make 8, where a string length would give 0.
        data.WriteBuffer("\x00\x01layout", 8);
        x->SetConferenceList(&data);
        TMemoryStream empty;
        x->SetInviteHistoryList(&empty);
        EXPECT_EQ(x->GetConferenceList()->GetSize(), 8);
        EXPECT_EQ(x->GetConferenceList()->GetPosition(), 0);
        EXPECT_EQ(x->GetInviteHistoryList()->GetSize(), 0);

        TLoaded<TXMLFavoriteData> f(favorites, u"frank");
        f.File->AddFavorite(g1);
        f.File->AddFavorite(g2);
        f.File->RemoveFavorite(g2);
        EXPECT_EQ(*f.File->GetActiveFavoriteInfo()->GetFavoritesList(), std::vector<TGUID>{g1});
        const std::vector<TGUID> none;
        f.File->Write(u"gina", u"Favorites", false, &none);
    }
    // string() gives "" for a missing option too, so the count is what proves that the empty list
    // was stored as an element.
    EXPECT_EQ(XPath(blobs, "count(//account[@DN='frank']/option[@name='InviteHistoryList'])"), "1");
    EXPECT_EQ(XPath(blobs, "string(//option[@name='InviteHistoryList'])"), "");
    // Stored in lower case and without braces, though g1 was parsed from capitals in braces.
    EXPECT_EQ(XPath(favorites, "string(//account[@DN='frank']/option[@name='Favorites']/item/@value)"),
              "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(XPath(favorites, "count(//account[@DN='gina']/option[@name='Favorites']/*)"), "0");
    EXPECT_EQ(XPath(favorites, "count(//account[@DN='gina']/option[@name='Favorites'])"), "1");
    TLoaded<TXMLBlobData> b(blobs, u"frank");
    TMemoryStream* s = b.File->GetActiveBlobs()->GetConferenceList();
    ASSERT_EQ(s->GetSize(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->ReadAllBytes().data()), 8),
              std::string("\x00\x01layout", 8));
    TLoaded<TXMLFavoriteData> f(favorites, u"gina");
    EXPECT_TRUE(f.File->GetActiveFavoriteInfo()->GetFavoritesList()->empty());
}

TEST_F(FilesTest, ForcedValuesLeaveTheSettingsFileOnSaveButNotOnTheFinalFree) {
    VX_REQUIRE_PROGRAM("xmllint");
    const String name = GetLQFileName(cLQSettingsFileSuffix);
    const char16_t* forced = u"<s><e name=\"AwaySeconds\" allowsoverride=\"false\">900</e></s>";
    {
        TLoaded<TXMLLQSettingsData> s(name, u"hal");
        s.File->GetActiveSettings()->GetAwaySeconds().SetValue(120);
        s.File->GetActiveSettings()->GetHideSelf().SetValue(true);
        s.File->Save();
        EXPECT_EQ(XPath(name, "string(//account[@DN='hal']/option[@name='AwaySeconds']/@value)"), "120");
        ApplyProfileClientSettings(forced, *s.File->GetActiveSettings());
        s.File->Save();
        // The forced 900 is not written, and the user's own 120 goes with the node. HideSelf,
        // which the profile does not name, stays.
        EXPECT_EQ(XPath(name, "count(//option[@name='AwaySeconds'])"), "0");
        EXPECT_EQ(XPath(name, "string(//account[@DN='hal']/option[@name='HideSelf']/@value)"), "True");
    }
    {
        TLoaded<TXMLLQSettingsData> s(name, u"hal");
        s.File->Write(u"hal", u"AwaySeconds", 130, 600, false);
        // No Save follows in this block. The loader's destructor does the writing, and that path
        // keeps the node, so 130 stays in the file although 900 is in force.
        ApplyProfileClientSettings(forced, *s.File->GetActiveSettings());
    }
    EXPECT_EQ(XPath(name, "string(//account[@DN='hal']/option[@name='AwaySeconds']/@value)"), "130");
}
