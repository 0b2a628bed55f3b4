/*
 * Checks the active-settings facade in two states: with no files bound, where its getters answer
 * fallbacks and a write goes nowhere, and with documents built in memory and positioned on the
 * index "alice". SetLQSettingsFiles makes the binding on one facade object shared by all tests, so
 * a test that binds files has to unbind them before it ends. The loaded tests write on one side,
 * facade or record, and read on the other, which shows that both reach the same value.
 */
#include "contacts/protocol/LQ.ActiveSettings.h"

#include <gtest/gtest.h>

#include "contacts/protocol/LQ.SettingLayers.h"
#include "testing/TestSupport.h"

namespace {

// The files of one signed-in account, bound to the facade for the test's life.
struct LoadedFacadeTest : ::testing::Test {
    // The documents are declared ahead of the file objects that point to them, so they are built
    // first and destroyed last.
    TvxXmlDocumentEx AccountsDoc, SettingsDoc;
    TXMLAccountData Accounts{&AccountsDoc};
    TXMLLQSettingsData Settings{&SettingsDoc};
    TActiveSettingsDao* Dao = GetActiveSettingsDao();

    void SetUp() override {
        for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&Accounts), static_cast<TvxXMLFileEx*>(&Settings)}) {
            // Saving is switched off so that destroying the fixture does not write these test
            // records out.
            f->SetSaveOnFree(false);
            f->SetCurrentIndex(u"alice");
        }
        // The third slot, the common settings, stays null; the proxy port's data object is
        // therefore null until a test binds that file.
        SetLQSettingsFiles({&Accounts, &Settings, nullptr});
    }
    // TearDown runs before the fixture's members are destroyed, so the facade drops its pointers
    // while their targets still exist.
    void TearDown() override { SetLQSettingsFiles({}); }
};

} // namespace

TEST(ActiveSettingsDao, UnloadedAnswersTheFallBacks) {
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    EXPECT_EQ(dao, GetActiveSettingsDao());
    EXPECT_FALSE(dao->HasActiveSetting());
    EXPECT_FALSE(dao->HasActiveAccount());
    EXPECT_FALSE(dao->HasCommonActiveSetting());
    EXPECT_EQ(dao->GetAwaySeconds(), 0);
    // These fallbacks differ from the defaults of a loaded record: the startup tab is 4 here and 0
    // there, the away time 0 here and 600 there.
    EXPECT_EQ(dao->GetStartupTab(), 4);
    EXPECT_TRUE(dao->GetXMLLogging());
    EXPECT_TRUE(dao->GetHideOfflineContacts());
    EXPECT_TRUE(dao->GetHideSelf());
    EXPECT_TRUE(dao->GetAllowContacts());
    EXPECT_TRUE(dao->GetAllowConferenceMeetings());
    EXPECT_FALSE(dao->GetAllowRichContent());
    EXPECT_EQ(dao->GetChatFontSize(), 9);
    EXPECT_EQ(dao->GetMessageFontMinSize(), 9);
    EXPECT_EQ(dao->GetChatFontColor(), 0xFF000000u);
    EXPECT_EQ(dao->GetMessageFontColor(), 0xFF000000u);
    EXPECT_EQ(dao->GetEffectiveDefaultMessageType(), dmtPopupMessage);
    EXPECT_EQ(dao->GetDisplayMessageTypeForState(stBusy), 1);
    EXPECT_EQ(dao->GetInviteDisplayType(prLow), 1);
    EXPECT_TRUE(dao->GetAutoProxy());
    EXPECT_EQ(dao->GetHostName(), u"");
    EXPECT_EQ(dao->GetAwaySecondsDataObject(), nullptr);
    dao->SetAwaySeconds(5); // nothing to write to
    EXPECT_EQ(dao->GetAwaySeconds(), 0);
}

TEST_F(LoadedFacadeTest, ReadsAndWritesTheActiveRecords) {
    EXPECT_TRUE(Dao->HasActiveSetting());
    EXPECT_EQ(Dao->GetAwaySeconds(), 600);
    EXPECT_EQ(Dao->GetStartupTab(), 0);
    EXPECT_EQ(Dao->GetAwaySecondsDataObject(), &Settings.GetActiveSettings()->GetAwaySeconds());

    Dao->SetMinimizeOnStartup(true); // the option itself, not its opposite
    EXPECT_TRUE(Dao->GetMinimizeOnStartup());
    EXPECT_TRUE(Settings.GetActiveSettings()->GetShowMainWindowAtStartUp().GetValue());
    Dao->SetMinimizeOnStartup(false);
    EXPECT_FALSE(Settings.GetActiveSettings()->GetShowMainWindowAtStartUp().GetValue());

    Settings.GetActiveSettings()->GetLQ_Account_ShowCompany().SetValue(false);
    EXPECT_FALSE(Dao->GetShowDepartment());

    Dao->SetDisplayMessageTypeForState(stOnline, 0);
    EXPECT_EQ(Dao->GetDisplayMessageTypeForState(TState(3)), 0); // another state reads "Online"
    // Away still answers 1 after Online was set to 0, so the write reached one state only.
    EXPECT_EQ(Dao->GetDisplayMessageTypeForState(stAway), 1);
    EXPECT_EQ(Dao->GetChatSoundForState(TState(3)), u"");
    EXPECT_EQ(Dao->GetChatSoundForState(stBusy), ExtractFilePath(GetModuleFileName()) + u"message.wav");
    Dao->SetChatShowChatForState(TState(3), true); // writes nothing
    EXPECT_EQ(Dao->GetPopupBalloonDisplayDurationForState(stBusy), -2);
    Dao->SetChatShowChatForPriority(prLow, true);
    EXPECT_TRUE(Settings.GetActiveSettings()->GetChatShowChat(2));
    EXPECT_EQ(Dao->GetPresenceDisplayDurationForPriority(prMedium), 3000);

    Accounts.GetActiveAccount()->GetHostName().SetValue(u"h.example");
    EXPECT_EQ(Dao->GetHostName(), u"h.example");
}

TEST_F(LoadedFacadeTest, AValueTheServerForcesCannotBeChanged) {
    Dao->SetAwaySeconds(60);
    EXPECT_EQ(Dao->GetAwaySeconds(), 60);
    // The server's 300 replaces the user's 60, and because overriding is not allowed, the later 90
    // leaves 300 in place.
    ApplyProfileClientSettings(u"<s><e name=\"AwaySeconds\" allowsoverride=\"0\">300</e></s>",
                               *Settings.GetActiveSettings());
    Dao->SetAwaySeconds(90);
    EXPECT_EQ(Dao->GetAwaySeconds(), 300);
}

TEST_F(LoadedFacadeTest, CommonSettingsAndTheAccountEntryHaveTheirOwnGuards) {
    TvxXmlDocumentEx commonDoc;
    TXMLCommonSettingsData common(&commonDoc);
    common.SetSaveOnFree(false);
    common.SetCurrentIndex(u"alice");
    EXPECT_EQ(Dao->GetProxyPortDataObject(), nullptr);
    // A new binding replaces the whole set: the common file arrives and the account, now null, is
    // gone.
    SetLQSettingsFiles({nullptr, &Settings, &common});
    EXPECT_TRUE(Dao->HasCommonActiveSetting());
    EXPECT_FALSE(Dao->HasActiveAccount());
    Dao->SetProxyPort(8080);
    Dao->SetAutoProxy(false);
    Dao->SetLanguage(u"de");
    EXPECT_EQ(common.GetActiveSettings()->GetProxyPort().GetValue(), 8080);
    EXPECT_EQ(Dao->GetProxyPortDataObject(), &common.GetActiveSettings()->GetProxyPort());
    EXPECT_FALSE(Dao->GetAutoProxy());
    EXPECT_EQ(Dao->GetLanguage(), u"de");
    Dao->SetHostName(u"ignored");
    EXPECT_EQ(Dao->GetHostName(), u"");
    EXPECT_FALSE(Dao->GetCustomBlockConnectionSettings());
    // The common file and its document are locals that die when this body ends, before TearDown
    // runs, so the unbinding has to happen here.
    SetLQSettingsFiles({});
}
