/*
 * Checks how one account's options are read, stored and overridden, using a settings object over
 * an in-memory XML document. The fixture opens the account "alice", and each test works on the
 * option object it hands out, sometimes checking the stored nodes as well. The later tests lay
 * product values, profile values and setting definitions over the options through the Apply
 * functions. The order of calls matters there, because each call works on the state the previous
 * one left behind.
 */
#include "contacts/protocol/LQ.XMLSettings.h"

#include <gtest/gtest.h>

#include "common/vxCommon.h"
#include "contacts/protocol/LQ.SettingLayers.h"
#include "testing/TestSupport.h"

namespace {

// One account's options over an in-memory document.
struct OptionsTest : ::testing::Test {
    TvxXmlDocumentEx Doc;
    // Must stay declared after Doc: MakeFile passes Doc's address to the settings object, and
    // members are destroyed in reverse order, so File goes while Doc still exists.
    std::unique_ptr<TXMLLQSettingsData> File = MakeFile();
    // Borrowed from File in SetUp and not deleted here.
    TXMLLQSettings* S = nullptr;

    std::unique_ptr<TXMLLQSettingsData> MakeFile() {
        auto f = std::make_unique<TXMLLQSettingsData>(&Doc);
        f->SetSaveOnFree(false);
        f->SetCurrentIndex(u"alice");
        return f;
    }
    void SetUp() override { S = File->GetActiveSettings(); }
    bool Stored(const String& lKey) { return File->Exists(u"alice", lKey); }
    String Item(const String& lKey, int32_t lIndex) {
        File->SetCurrentIndex(u"alice");
        TvxXmlElementEx* item = File->GetIndexedPropertyNode(lKey, lIndex, false);
        return item ? item->GetAttributeAsString(u"value") : u"<none>";
    }
};

} // namespace

TEST_F(OptionsTest, FreshAccountReadsTheDefaults) {
    // An assertion that ends the test, since the lines below dereference S.
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->GetAwaySeconds().GetValue(), 600);
    EXPECT_EQ(S->GetOidListMode().GetValue(), 1);
    // The stored key differs from the property's name. Server entries may use either one, as the
    // test on finding entries shows.
    EXPECT_EQ(S->GetOidListMode().GetDataName(), u"ContactListMode");
    EXPECT_EQ(S->GetMessageMaxSize().GetValue(), 5242880);
    EXPECT_EQ(S->GetChatFontColor().GetValue(), 0xFF000000u);
    EXPECT_EQ(S->GetChatFontColor().GetSpecialUse(), suFont);
    EXPECT_FALSE(S->GetChatFontName().GetAllowAdminControl());
    EXPECT_TRUE(S->GetAllowPopups().GetAllowAdminControl());
    EXPECT_EQ(S->GetStateBusyPopupBalloon().GetValue(), -2);
    EXPECT_EQ(S->GetStateOnlineChatBalloonDisplayDuration().GetValue(), 5000);
    // The expected sound paths are built from the running program's own folder, so the test holds
    // wherever the binary lies. ExtractFilePath keeps the trailing separator, which is why the
    // file names are appended directly.
    const String program = ExtractFilePath(GetModuleFileName());
    EXPECT_EQ(S->GetStateAwayPresenceSound().GetValue(), program + u"presence.wav");
    EXPECT_EQ(S->GetStateAwayMessageSound().GetValue(), program + u"invite.wav");
    EXPECT_EQ(S->GetChatSound(1), program + u"message.wav");
    EXPECT_EQ(S->GetPresenceDisplayDuration(0), 4000);
    EXPECT_EQ(S->GetInviteDisplayDuration(2), 30000);
    // The two getters fall back differently for an index out of range, 1 here and 0 for chat, so
    // they can't share one fallback.
    EXPECT_EQ(S->GetPresenceDisplayDuration(7), 1); // outside the priorities
    EXPECT_EQ(S->GetChatDisplayDuration(7), 0);
    EXPECT_FALSE(S->GetLoadFromFolder().GetValue().empty());
    EXPECT_EQ(S->GetLoadFromFolder().GetValue().back(), u'/');
    // Adding or removing a listed property changes this count, so the number has to be updated
    // along with it.
    EXPECT_EQ(S->GetSettingProperties().size(), 235u);
}

TEST_F(OptionsTest, IndexedItemsAreMadeOnlyForValuesOtherThanTheDefault) {
    // False is what the option already reads, so no item is written. The true that follows creates
    // one.
    S->SetChatShowChat(2, false);
    EXPECT_EQ(Item(u"ChatShowChat", 2), u"<none>");
    S->SetChatShowChat(2, true);
    EXPECT_EQ(Item(u"ChatShowChat", 2), u"True");
    EXPECT_TRUE(S->GetChatShowChat(2));
    // Once the item exists, going back to the default rewrites it as "False" and does not remove
    // it.
    S->SetChatShowChat(2, false);
    EXPECT_EQ(Item(u"ChatShowChat", 2), u"False");
    EXPECT_FALSE(S->GetChatShowChat(2));
    // Items are independent: index 0 now holds -1 while index 1 still reads its default of 5000.
    S->SetPopupDisplayDuration(0, -1);
    EXPECT_EQ(S->GetPopupDisplayDuration(0), -1);
    EXPECT_EQ(S->GetPopupDisplayDuration(1), 5000);
}

TEST_F(OptionsTest, FontStylesMeetingDefaultsAndTheChatFontOfANewAccount) {
    // The set is spread over one boolean option per style, and GetChatFontStyles puts it together
    // again from those.
    S->SetChatFontStyles({fsBold, fsStrikeOut});
    EXPECT_TRUE(S->GetChatFontStyleBold().GetValue());
    EXPECT_FALSE(S->GetChatFontStyleItalic().GetValue());
    EXPECT_EQ(S->GetChatFontStyles(), (TFontStyles{fsBold, fsStrikeOut}));
    EXPECT_EQ(S->GetMessageFontStyles(), TFontStyles{});
    S->SetPopupFontStyles({fsItalic});
    EXPECT_EQ(S->GetPopupFontStyles(), TFontStyles{});

    S->GetLayout().SetValue(3); // bound to no file: not read back
    EXPECT_EQ(S->GetLayout().GetValue(), 0);
    EXPECT_FALSE(Stored(u"Layout"));

    EXPECT_EQ(S->GetChatFontName().GetValue(), u"Verdana");
    // Adding the user replaces the chat font name even though the account is already current. The
    // message font keeps Verdana.
    File->AddUser(0, u"alice");
    EXPECT_EQ(S->GetChatFontName().GetValue(), u"MS Sans Serif");
    EXPECT_EQ(S->GetMessageFontName().GetValue(), u"Verdana");
    EXPECT_EQ(S->GetChatFontSize().GetValue(), 9);
}

TEST_F(OptionsTest, EffectiveDefaultMessageTypeFollowsTheServersSwitches) {
    // P, C and M allow popups, chats and meetings; D is the stored choice. A permitted choice
    // wins: with all three on, 2 gives a meeting and 1 a chat. Otherwise the first permitted of
    // popup, chat, meeting is taken, so {true, true, false, 2} gives a popup and {false, true,
    // true, 0} a chat. With nothing permitted the result is dmtNone.
    struct {
        bool P, C, M;
        int32_t D;
        TDefaultMessageType Expected;
    } const cases[] = {
        {true, true, true, 2, dmtMeeting},       {false, false, false, 0, dmtNone},
        {false, false, true, 0, dmtMeeting},     {false, false, true, 1, dmtMeeting},
        {false, true, false, 2, dmtChatMessage}, {true, false, false, 1, dmtPopupMessage},
        {false, true, true, 0, dmtChatMessage},  {true, false, true, 1, dmtPopupMessage},
        {true, true, false, 2, dmtPopupMessage}, {true, true, true, 1, dmtChatMessage},
    };
    for (const auto& c : cases) {
        // Each row gets its own document and settings object, so no value carries over from the
        // row before.
        TvxXmlDocumentEx doc;
        TXMLLQSettingsData file(&doc);
        file.SetSaveOnFree(false);
        file.SetCurrentIndex(u"bob");
        TXMLLQSettings* s = file.GetActiveSettings();
        s->GetAllowPopups().SetProductValue(c.P);
        s->GetAllowTextChats().SetProductValue(c.C);
        s->GetAllowConferenceMeetings().SetProductValue(c.M);
        // Were this true counted, the row {false, true, false, 2} would give a popup instead of a
        // chat.
        s->GetAllowPopups().SetValue(true); // the user's stored value does not count
        s->GetDefaultMessageType().SetValue(c.D);
        EXPECT_EQ(s->GetEffectiveDefaultMessageType(), c.Expected) << c.P << c.C << c.M << c.D;
    }
}

// ---------------------------------------------------------------- the server's layers

TEST_F(OptionsTest, ProfileWithoutOverrideMakesAValueReadOnlyUntilALaterProfileAllowsIt) {
    // Stored before the profile arrives, so that the forced 900 has a user value to hide.
    S->GetAwaySeconds().SetValue(120);
    ApplyProfileClientSettings(
        u"<settings><setting name=\"AwaySeconds\" allowsoverride=\"false\">900</setting></settings>", *S);
    EXPECT_TRUE(S->GetAwaySeconds().GetReadOnly());
    EXPECT_EQ(S->GetAwaySeconds().GetValue(), 900); // the stored 120 is not read
    // Writing to a read-only option raises no error, but the value read stays 900.
    S->GetAwaySeconds().SetValue(30);
    EXPECT_EQ(S->GetAwaySeconds().GetValue(), 900);
    EXPECT_TRUE(Stored(u"AwaySeconds"));
    File->Save(); // no file name: only the removal of forced values shows
    EXPECT_FALSE(Stored(u"AwaySeconds"));

    // Other element names work as well, since the entry is found by its name attribute. Without
    // allowsoverride="false" the lock is lifted, and the 45 set next wins over the profile's 900.
    ApplyProfileClientSettings(u"<x><y name=\"AwaySeconds\">900</y></x>", *S);
    EXPECT_FALSE(S->GetAwaySeconds().GetReadOnly());
    S->GetAwaySeconds().SetValue(45);
    EXPECT_EQ(S->GetAwaySeconds().GetValue(), 45);
}

TEST_F(OptionsTest, EntriesFindValuesByPropertyOrKeyAndRespectUserOptions) {
    // The entries cover a stored key, a user option, a name with the "LQ." prefix and an unknown
    // name, which is passed over without an exception.
    ApplyProductClientSettings(u"<p><e name=\"ContactListMode\">0</e><e name=\"ChatFontName\">Arial</e>"
                               u"<e name=\"LQ.ChatFontColor\">clRed</e><e name=\"NoSuchOption\">1</e></p>",
                               *S);
    EXPECT_EQ(S->GetOidListMode().GetValue(), 0);
    EXPECT_EQ(S->GetChatFontName().GetValue(), u"Verdana"); // a user option ignores product values
    EXPECT_EQ(S->GetChatFontColor().GetValue(), uint32_t(ColorTextToInteger(u"clRed")));
    // The same option is now addressed by its property name, and the later product value 3
    // replaces the earlier 0.
    ApplyProductClientSettings(
        u"<p><e name=\"OidListMode\">3</e><e name=\"HX.ChatFontColorRGB\">Gr\u00fcn \u4e2d</e></p>", *S);
    EXPECT_EQ(S->GetHX_ChatFontColorRGB().GetValue(), u"Gr\u00fcn ?"); // through the ANSI code page
    EXPECT_EQ(S->GetOidListMode().GetValue(), 3);

    // Rule names are case-sensitive: "STANDARD" sets srStandard, while "standard" leaves the rule
    // unassigned. The default is taken either way, so "Yes" turns HideSelf on. IFPRODUCT also
    // delivers its default of 2 without assigning a rule.
    ApplySettingDefinitions(u"<d><s name=\"ChatFontName\" ruleName=\"STANDARD\" default=\"Tahoma\"/>"
                            u"<s name=\"AwaySeconds\" ruleName=\"FLOOR\" default=\"700\" conferenceTabID=\"2\"/>"
                            u"<s name=\"StartupTab\" ruleName=\"IFPRODUCT\" default=\"2\"/>"
                            u"<s name=\"HideSelf\" ruleName=\"standard\" default=\"Yes\"/></d>",
                            *S);
    EXPECT_EQ(S->GetChatFontName().GetValue(), u"Tahoma"); // definitions still reach a user option
    EXPECT_EQ(S->GetChatFontName().GetSettingRule(), srStandard);
    EXPECT_EQ(S->GetAwaySeconds().GetValue(), 600); // a meeting definition changes no option
    EXPECT_EQ(S->GetAwaySeconds().GetSettingRule(), srUnassigned);
    EXPECT_EQ(S->GetStartupTab().GetValue(), 2);
    EXPECT_EQ(S->GetStartupTab().GetSettingRule(), srUnassigned);
    EXPECT_TRUE(S->GetHideSelf().GetValue());
    EXPECT_EQ(S->GetHideSelf().GetSettingRule(), srUnassigned);

    // Text that is no number throws for an integer option, and so does broken XML. Empty text, by
    // contrast, counts as no entries.
    EXPECT_THROW(ApplySettingDefinitions(u"<d><s name=\"AwaySeconds\" default=\"soon\"/></d>", *S), EConvertError);
    EXPECT_ANY_THROW(ApplyProductClientSettings(u"<p><e name=", *S));
    ApplyProductClientSettings(u"", *S); // nothing
}

TEST_F(OptionsTest, FloorAndCeilingCompareAsPaddedText) {
    ApplySettingDefinitions(u"<d><s name=\"MessageMaxSize\" ruleName=\"FLOOR\" default=\"1\"/>"
                            u"<s name=\"PopupMessageMaxCount\" ruleName=\"CEILING\" default=\"1\"/></d>",
                            *S);
    const String texts[] = {u"<p><e name=\"MessageMaxSize\">5000</e><e name=\"PopupMessageMaxCount\">5</e></p>",
                            u"<p><e name=\"MessageMaxSize\">10000</e><e name=\"PopupMessageMaxCount\">40</e></p>"};
    // The first text becomes the product layer and the second the profile layer, so each option
    // has two competing values: 5000 against 10000, and 5 against 40. The result is read with
    // GetEffectiveValue, not GetValue.
    ApplyProductClientSettings(texts[0], *S);
    ApplyProfileClientSettings(texts[1], *S);
    EXPECT_EQ(S->GetMessageMaxSize().GetEffectiveValue(), 5000); // "5000" > "10000" as text
    EXPECT_EQ(S->GetPopupMessageMaxCount().GetEffectiveValue(), 5);
}
