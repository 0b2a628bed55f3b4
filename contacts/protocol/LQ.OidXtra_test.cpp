/*
 * Exercises the per-contact options and the alert answers on in-memory documents. The fixture
 * joins a settings object and a contact object under the same login, and each test then sets a
 * level and compares the answers with the priority options or the contact's own values. Storage is
 * checked through the saved XML text. Because the contact object remembers its selection, plain
 * setters act on the contact chosen last, usually by the Level helper.
 */
#include "contacts/protocol/LQ.OidXtra.h"

#include <gtest/gtest.h>

#include "contacts/protocol/LQ.XMLFiles.h"
#include "testing/TestSupport.h"

namespace {

struct OidXtraTest : ::testing::Test {
    // Declared ahead of the two objects that take their addresses, so the documents are built
    // first and destroyed last.
    TvxXmlDocumentEx OptionsDoc, Doc;
    TXMLLQSettingsData Options{&OptionsDoc};
    TXMLOidXtraData Oids{&Doc};
    const TGUID Contact = StringToGUID(u"{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    const String Program = ExtractFilePath(GetModuleFileName());

    // Both objects need a login: without one no contact node can be found or created. Connecting
    // Options lets levels 1 to 3 give real answers.
    void SetUp() override {
        for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&Options), static_cast<TvxXMLFileEx*>(&Oids)}) {
            f->SetSaveOnFree(false);
            f->SetCurrentIndex(u"alice");
        }
        Oids.SetOptions(&Options);
    }
    // Leaves Contact selected, so custom setters called after it write to the same contact.
    void Level(int32_t lLevel) {
        Oids.SetOid(Contact);
        Oids.SetAlertLevel(lLevel);
    }
    // Drops line breaks so that a search can span neighbouring elements.
    std::string Xml() const {
        const TBytes b = Doc.SaveToXml(false, false);
        std::string s;
        for (uint8_t c : b)
            if (c != '\r' && c != '\n') s += char(c);
        return s;
    }
};

} // namespace

TEST_F(OidXtraTest, AnUntouchedContactReadsTheDefaultsAndAnswersNothing) {
    Oids.SetOid(Contact);
    EXPECT_EQ(Oids.GetAlertLevel(), 0);
    EXPECT_TRUE(Oids.GetExpanded(Contact));
    EXPECT_EQ(Oids.GetCustomPresenceAlertDuration(), 4000);
    EXPECT_EQ(Oids.GetCustomChatAlertDuration(), 4000);
    EXPECT_EQ(Oids.GetCustomPopupAlertDuration(), 4000);
    EXPECT_EQ(Oids.GetCustomMessageAlertDuration(), 4000);
    // Starts with old text to show that a false answer empties it.
    String sound = u"stale";
    EXPECT_FALSE(Oids.GetPrioritySoundOnChat(Contact, sound));
    EXPECT_EQ(sound, u"");
    EXPECT_EQ(Oids.GetPriorityDisplayAlertOnPresence(Contact), 0);
    EXPECT_FALSE(Oids.GetPriorityShowChatDialog(Contact));
    EXPECT_EQ(Oids.GetPriorityDisplayTypeOnMessage(Contact), mdBalloon);
    EXPECT_EQ(Xml().find("Oid"), std::string::npos); // reading stores nothing
}

TEST_F(OidXtraTest, OptionsLiveUnderTheContactWithoutBracesAndNeedALogin) {
    // Goes through the overload that selects the contact, so no SetOid is needed before it.
    Oids.SetExpanded(Contact, false);
    EXPECT_FALSE(Oids.GetExpanded(Contact));
    EXPECT_NE(Xml().find("<Oid Guid=\"abcdef01-2345-6789-abcd-ef0123456789\">"
                         "<option name=\"Expanded\" value=\"False\"/></Oid>"),
              std::string::npos)
        << Xml();
    EXPECT_EQ(Oids.GetOid(), Contact);

    // With the login gone the write of level 3 finds no place, and both reads fall back to the
    // defaults 0 and true.
    Oids.SetCurrentIndex(u"");
    Oids.SetOid(Contact);
    Oids.SetAlertLevel(3);
    EXPECT_EQ(Oids.GetAlertLevel(), 0);
    EXPECT_TRUE(Oids.GetExpanded(Contact));
}

TEST_F(OidXtraTest, PriorityAndCustomAnswers) {
    // Level 2 reads index 1 of the priority options, hence the 1 passed to SetPopupDisplayDuration
    // below.
    Level(2);
    EXPECT_TRUE(Oids.GetPriorityShowChatDialog(Contact)); // ChatShowChat[1] defaults to true
    EXPECT_EQ(Oids.GetPriorityDisplayAlertOnChat(Contact), 5000);
    EXPECT_EQ(Oids.GetPriorityDisplayAlertOnPresence(Contact), 3000);
    Options.GetActiveSettings()->SetPopupDisplayDuration(1, -1);
    EXPECT_TRUE(Oids.GetPriorityShowPopupDialog(Contact));

    // From level 4 on the answers come from the contact, so the popup setting of -1 made above no
    // longer matters.
    Level(4);
    Oids.SetCustomShowChat(false);
    EXPECT_FALSE(Oids.GetPriorityShowChatDialog(Contact));
    Oids.SetCustomMessageAlertDuration(10000);
    EXPECT_EQ(Oids.GetPriorityDisplayTypeOnMessage(Contact), mdBalloon);
    // The same duration of 0 switches the display type to the task dialog and is itself the answer
    // for the display time.
    Oids.SetCustomMessageAlertDuration(0);
    EXPECT_EQ(Oids.GetPriorityDisplayTypeOnMessage(Contact), mdTaskDialog);
    EXPECT_EQ(Oids.GetPriorityDisplayAlertOnMessage(Contact), 0);
    String sound;
    EXPECT_FALSE(Oids.GetPrioritySoundOnPopup(Contact, sound)); // custom play flag off
    Oids.SetCustomSoundOnPopup(true);
    Oids.SetCustomPopupSound(u"/usr/share/sounds/x.wav");
    EXPECT_TRUE(Oids.GetPrioritySoundOnPopup(Contact, sound));
    EXPECT_EQ(sound, u"/usr/share/sounds/x.wav");
}

TEST_F(OidXtraTest, SoundFilesAreCompletedBelowTheProgramFolder) {
    // Level 1 reads index 0, the index that the setters in the loop write.
    Level(1);
    TXMLLQSettings* o = Options.GetActiveSettings();
    struct {
        String Name, Chat, Popup;
    } const cases[] = {
        {u"ring.wav", u"ring.wav", Program + u"ring.wav"},
        {u"nudge.wav", Program + u"nudge.wav", Program + u"nudge.wav"},
        {u"C:\\Sounds\\x.wav", u"C:\\Sounds\\x.wav", u"C:\\Sounds\\x.wav"},
        {u"/opt/sounds/x.wav", u"/opt/sounds/x.wav", u"/opt/sounds/x.wav"},
    };
    // Chat and popup differ only for "ring.wav": chat hands out an unknown relative name
    // untouched, the popup puts the program folder in front.
    for (const auto& c : cases) {
        o->SetChatSound(0, c.Name);
        o->SetPopupSound(0, c.Name);
        String chat, popup;
        EXPECT_TRUE(Oids.GetPrioritySoundOnChat(Contact, chat));
        EXPECT_TRUE(Oids.GetPrioritySoundOnPopup(Contact, popup));
        EXPECT_EQ(chat, c.Chat);
        EXPECT_EQ(popup, c.Popup);
    }
    o->SetChatPlaySound(0, false);
    String chat = u"stale";
    EXPECT_FALSE(Oids.GetPrioritySoundOnChat(Contact, chat));
    EXPECT_EQ(chat, u"");
}

// The first map entry has nothing stored and reads 0, so the search passes over it wherever its
// random key sorts. Contact itself has no level.
TEST_F(OidXtraTest, ARelatedContactsLevelStandsInForNone) {
    const TGUID other = TGUID::NewGuid();
    Oids.SetOid(other);
    Oids.SetAlertLevel(3);
    Oids.SetOnGetOidsList([&](TObject*, const TGUID&, std::map<String, TObject*>& lOids) {
        lOids[GuidToWireText(TGUID::NewGuid())] = nullptr;
        lOids[GuidToWireText(other)] = nullptr;
    });
    EXPECT_EQ(Oids.GetPriorityLevel(Contact), 3);
    EXPECT_EQ(Oids.GetOid(), Contact); // selected again
    // The borrowed level 3 selects index 2 of the priority options.
    EXPECT_EQ(Oids.GetPriorityDisplayAlertOnChat(Contact), 3000);
}
