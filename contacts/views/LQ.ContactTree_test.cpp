// The contacts page's rules without controls: which groups and contacts the tree lists, the favourite
// items of a selection, the footer, the presence notice's header, and the main menu's rules.
#include "contacts/views/LQ.ContactTree.h"

#include <gtest/gtest.h>

#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.MainMenuRules.h"

namespace {

// Declaration order matters: the documents come before the file objects built on their addresses,
// so they are destroyed after them. The tests fill Oids through Contact and Group and read the
// result back through Tree.
struct ContactTreeTest : ::testing::Test {
    TOIDs Oids;
    TvxXmlDocumentEx AccountsDoc, SettingsDoc, FavoritesDoc;
    TXMLAccountData Accounts{&AccountsDoc};
    TXMLLQSettingsData Settings{&SettingsDoc};
    TXMLFavoriteData Favorites{&FavoritesDoc};
    const TGUID Self = TGUID::NewGuid();

    // Hands the fixture's own objects to the process-wide accessors, since the code under test
    // looks some of its settings up there instead of taking them as arguments.
    void SetUp() override {
        for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&Accounts), static_cast<TvxXMLFileEx*>(&Settings),
                                static_cast<TvxXMLFileEx*>(&Favorites)}) {
            f->SetSaveOnFree(false);
            f->SetCurrentIndex(u"alice");
        }
        SetLQSettingsFiles({&Accounts, &Settings, nullptr});
        // Self must be connected first, because the next lines write to the record GetSelfTOID
        // returns. A failed assertion here ends SetUp and skips the test body, while TearDown
        // still runs.
        ASSERT_TRUE(Oids.Connect(Self));
        Oids.GetSelfTOID()->FCN = u"Alice";
        Oids.GetSelfTOID()->FState = csOnline;
        SetOIDs(&Oids);
        MyAccountLogic().SetFavoriteData(&Favorites);
        // Alice is online and joins each group that Group makes, yet the expected lists leave that
        // name out, so the tests run with the user hidden.
        GetActiveSettingsDao()->SetHideSelf(true);
    }
    // Undoes SetUp in reverse order. The accessors were given raw pointers into the fixture, which
    // would dangle once the test's fixture object is destroyed.
    void TearDown() override {
        MyAccountLogic().SetFavoriteData(nullptr);
        SetOIDs(nullptr);
        SetLQSettingsFiles({});
    }
    // The record belongs to Oids and the returned pointer is not to be freed. A contact made with
    // lSubscribed false stays out of My Contacts and can appear only through a group.
    TMemberOID* Contact(const String& lCN, TPresenceState lState = csOnline, bool lSubscribed = true) {
        TMemberOID* m = Oids.AddMemberOID(TGUID::NewGuid());
        m->FCN = lCN;
        m->FState = lState;
        m->FAccountSubscribed = lSubscribed;
        return m;
    }
    // Self joins each group made here. An owned group differs in two places: the membership is
    // added with 2 instead of 0, and FGroupOwner names Self.
    TGroupOID* Group(const String& lCN, std::vector<TMemberOID*> lMembers, bool lOwned = false) {
        TGroupOID* g = Oids.AddGroupOID(TGUID::NewGuid());
        g->FCN = lCN;
        Oids.AddMemberToGroup(g->FOid, Self, lOwned ? 2 : 0);
        if (lOwned) g->FGroupOwner = Self;
        for (TMemberOID* m : lMembers)
            Oids.AddMemberToGroup(g->FOid, m->FOid, 0);
        return g;
    }
    // Each listed node: its name, then its members' names in the model's order.
    std::vector<std::vector<String>> Tree(const TContactTreeOptions& lOptions) {
        std::vector<std::vector<String>> out;
        // The built tree lives only as long as this loop, so the names are copied out.
        for (auto& group : BuildContactTree(Oids, lOptions)) {
            std::vector<String> names{group->GetDisplayName()};
            for (TSharedContact* c : group->GetContacts())
                names.push_back(c->GetDisplayName());
            // Sorting starts at the second element: slot 0 stays the group's name, and the
            // comparison does not depend on the order in which members come. The order of the
            // groups themselves is left as built.
            std::sort(names.begin() + 1, names.end());
            out.push_back(names);
        }
        return out;
    }
};

// The first option hides offline contacts. With it on, only Bob of the four is listed; with it
// off, Carol and Dave join him, while Eve stays out both times for lack of a subscription.
TEST_F(ContactTreeTest, OfflineAndInvisibleContactsGetNoNodeWhileOfflineContactsAreHidden) {
    Contact(u"Bob");
    Contact(u"Carol", csOffline);
    Contact(u"Dave", csInvisible);
    Contact(u"Eve", csOnline, false); // not subscribed: in no list
    using T = std::vector<std::vector<String>>;
    EXPECT_EQ(Tree({true, true, u""}), (T{{u"My Contacts", u"Bob"}}));
    EXPECT_EQ(Tree({false, true, u""}), (T{{u"My Contacts", u"Bob", u"Carol", u"Dave"}}));
}

// Bob is online throughout; what hides him is a flag set per group membership. Neither contact is
// subscribed, so they can appear only under the two groups.
TEST_F(ContactTreeTest, AnInvisibleMemberShowsOnlyToTheGroupsOwnerWithTheSettingOn) {
    TMemberOID* bob = Contact(u"Bob", csOnline, false);
    TMemberOID* carol = Contact(u"Carol", csOnline, false);
    TGroupOID* mine = Group(u"Mine", {bob, carol}, true);
    TGroupOID* theirs = Group(u"Theirs", {bob, carol});
    Oids.SetGroupMemberInvisible(mine->FOid, bob->FOid, true);
    Oids.SetGroupMemberInvisible(theirs->FOid, bob->FOid, true);
    using T = std::vector<std::vector<String>>;
    const T shown = Tree({false, true, u""});
    // Looks for whole nodes instead of comparing the full tree, so the order of the groups plays
    // no part in this test.
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::vector<String>{u"Mine", u"Bob", u"Carol"}), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::vector<String>{u"Theirs", u"Carol"}), shown.end());
    // With the second option off, even the owner's group loses Bob and lists Carol alone.
    const T hidden = Tree({false, false, u""});
    EXPECT_NE(std::find(hidden.begin(), hidden.end(), std::vector<String>{u"Mine", u"Carol"}), hidden.end());
}

// Three nodes exist without a filter: Team with Bob, Friends with Carol, and My Contacts with Zed.
// The text "car" matches Carol regardless of case, so the two nodes left without a match
// disappear.
TEST_F(ContactTreeTest, AFilterMatchingNothingInAGroupHidesItAndAnEmptyMyContactsToo) {
    TMemberOID* bob = Contact(u"Bob", csOnline, false);
    TMemberOID* carol = Contact(u"Carol", csOnline, false);
    Group(u"Team", {bob});
    Group(u"Friends", {carol});
    Contact(u"Zed");
    using T = std::vector<std::vector<String>>;
    EXPECT_EQ(Tree({false, true, u"car"}), (T{{u"Friends", u"Carol"}}));
    EXPECT_EQ(Tree({false, true, u"nobody"}), T{});
    // The search box's placeholder filters nothing.
    EXPECT_EQ(Tree({false, true, u"Filter list"}).size(), 3u);
}

// Each case states what the add and remove items must look like for one selection. A group counts
// for nothing once a contact is selected beside it, and the user alone disables the items without
// hiding them.
TEST_F(ContactTreeTest, TheFavouriteItemsFollowTheSelection) {
    TMemberOID* bob = Contact(u"Bob");
    TLQContact self(std::make_unique<TNodeDataOids>(Oids.GetSelfTOID()));
    // This contact and the favourite below wrap the same member, so the flag FRegisteredFavorite
    // alone accounts for their different results.
    TLQContact contact(std::make_unique<TNodeDataOids>(bob));
    TLQContact favorite(std::make_unique<TNodeDataOids>(bob));
    favorite.FRegisteredFavorite = true;
    TLQContactGroup group(std::make_unique<TNodeDataOids>(Group(u"Team", {bob})));
    // Both items go in visible and enabled, so any false in the result was put there by the
    // selection rules.
    const TMenuItemState shown{true, true};
    struct TCase {
        const char* Name;
        std::vector<TSharedBaseContact*> Selected;
        TMenuItemState Add, Remove;
    } cases[] = {
        {"only groups: both hidden", {&group}, {false, false}, {false, false}},
        {"only the user: both disabled", {&self}, {true, false}, {true, false}},
        {"one contact", {&contact}, {true, true}, {false, false}},
        {"one favourite", {&favorite}, {false, false}, {true, true}},
        {"a group and a contact", {&group, &contact}, {true, true}, {false, false}},
        {"both kinds", {&contact, &favorite}, {true, true}, {true, true}},
    };
    for (const TCase& c : cases) {
        const TFavoriteItems f = AnalyzeFavoritesMenu(AnalyzeSelection(c.Selected), shown, shown);
        EXPECT_EQ(f.Add.Visible, c.Add.Visible) << c.Name;
        EXPECT_EQ(f.Add.Enabled, c.Add.Enabled) << c.Name;
        EXPECT_EQ(f.Remove.Visible, c.Remove.Visible) << c.Name;
        EXPECT_EQ(f.Remove.Enabled, c.Remove.Enabled) << c.Name;
    }
}

// With the first argument false no button is offered. With the second false only the message
// button remains, and the third one switches chat off by itself.
TEST(ContactRules, TheFooterAndThePresenceNotice) {
    const TFooterButtons none = FooterButtonsFor(false, true, true, true);
    EXPECT_FALSE(none.Invite || none.Chat || none.Message);
    const TFooterButtons offline = FooterButtonsFor(true, false, true, true);
    EXPECT_FALSE(offline.Invite || offline.Chat);
    EXPECT_TRUE(offline.Message);
    EXPECT_FALSE(FooterButtonsFor(true, true, false, true).Chat);
    // The first name has 21 letters and is cut after 20 with three dots added; the second has
    // exactly 20 and stays whole. Online reads as "went", while pending reads as "is" with its
    // text in lower case.
    EXPECT_EQ(PresenceNoticeHeader(u"abcdefghijklmnopqrstu", csOnline, u"Online"),
              u"abcdefghijklmnopqrst... went online");
    EXPECT_EQ(PresenceNoticeHeader(u"abcdefghijklmnopqrst", csPending, u"Pending"), u"abcdefghijklmnopqrst is pending");
}

// Every block starts from a default input and sets just the fields its rule depends on, so a
// changed default in TMainMenuInput can alter these results.
TEST(MainMenuRules, TheItemsFollowTheAccountAndThePages) {
    TMainMenuInput restricted;
    restricted.Connected = true;
    restricted.AllowContacts = false;
    TMainMenuState s = MainMenuStateFor(restricted);
    EXPECT_FALSE(s.OnlineContacts.Visible);
    EXPECT_FALSE(s.NewMessage.Visible);
    EXPECT_FALSE(s.NewMessageFromTemplate.Visible);
    EXPECT_FALSE(s.SeparatorMessageTemplate.Visible);
    EXPECT_FALSE(s.Chat.Visible) << "no chat selected";
    // A selected chat brings the Chat menu back even though contacts are not allowed, but starting
    // a new chat stays disabled.
    restricted.ChatSelections = 1;
    s = MainMenuStateFor(restricted);
    EXPECT_TRUE(s.Chat.Visible);
    EXPECT_FALSE(s.NewChat.Enabled);

    TMainMenuInput fixed;
    fixed.Connected = true;
    fixed.OidListModeReadOnly = true;
    s = MainMenuStateFor(fixed);
    EXPECT_FALSE(s.PictureView.Visible || s.RegularView.Visible || s.SeparatorHideOffline.Visible)
        << "a view the service fixed is not offered";
    EXPECT_TRUE(s.HideOffline.Visible && s.SeparatorConnect.Visible);
    // The separator follows its neighbour: it was visible while hiding offline contacts could be
    // chosen and goes once that setting is read-only too.
    fixed.HideOfflineContactsReadOnly = true;
    s = MainMenuStateFor(fixed);
    EXPECT_FALSE(s.HideOffline.Visible || s.SeparatorConnect.Visible);

    TMainMenuInput full;
    full.Connected = true;
    s = MainMenuStateFor(full);
    EXPECT_TRUE(s.NewMessage.Visible);
    EXPECT_FALSE(s.NewMessageFromTemplate.Visible) << "no stored template";
    full.TemplateCount = 2;
    EXPECT_TRUE(MainMenuStateFor(full).NewMessageFromTemplate.Visible);

    // Two of four rows are selected, one kind read and the other unread, so both marking items
    // apply at once, while the automatic deletion item is shown but disabled.
    full.MessagesPageShown = full.HasMessageGrid = full.ReceivedGrid = true;
    full.GridRowCount = 4;
    full.GridSelectedRows = full.MessageSelections = 2;
    full.SelectionHasRead = full.SelectionHasUnread = true;
    s = MainMenuStateFor(full);
    EXPECT_TRUE(s.AutoDelete.Visible);
    EXPECT_FALSE(s.AutoDelete.Enabled) << "several messages selected";
    EXPECT_TRUE(s.MarkAsRead.Visible && s.MarkAsUnread.Visible);
    // Nothing but the received flag changes here, which shows that marking depends on the list and
    // not on the selection.
    full.ReceivedGrid = false;
    s = MainMenuStateFor(full);
    EXPECT_FALSE(s.MarkAsRead.Visible || s.MarkAsUnread.Visible) << "the sent list";

    // Connected is left at its default, and that is enough to hide all the menus checked below.
    TMainMenuInput signedOut;
    s = MainMenuStateFor(signedOut);
    EXPECT_FALSE(s.MyAccount.Visible || s.Contacts.Visible || s.Meetings.Visible || s.Chat.Visible ||
                 s.Message.Visible);
}

} // namespace
