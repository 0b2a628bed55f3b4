// The node data and the shared contact list's adapters over a contact model: groups and their visible
// members, "My Contacts", favourites, the search filter, node states and pictures.
#include "contacts/logic/LQ.NodeData.h"

#include <gtest/gtest.h>

#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "platform/fmx/FMX.Graphics.h"

namespace {

// Checks the adapters and the filter against a real contact model held in memory, with settings
// and favourites kept in XML documents that belong to the fixture. SetUp installs the model,
// settings and favourites as the process-wide ones, because the code under test finds them through
// global accessors, and TearDown takes them out again. Tests fill the model through Contact and
// Group, ask the adapters for lists, and compare display names through Names and Find. Every
// record gets a fresh GUID, so tests compare names or the ids of records they hold.
struct AdapterTest : ::testing::Test {
    TOIDs Oids;
    // The documents are declared before the data objects that take their addresses, so they are
    // built first and destroyed last.
    TvxXmlDocumentEx AccountsDoc, SettingsDoc, FavoritesDoc;
    TXMLAccountData Accounts{&AccountsDoc};
    TXMLLQSettingsData Settings{&SettingsDoc};
    TXMLFavoriteData Favorites{&FavoritesDoc};
    TActiveSettingsDao* Dao = GetActiveSettingsDao();
    const TGUID Self = TGUID::NewGuid();

    void SetUp() override {
        for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&Accounts), static_cast<TvxXMLFileEx*>(&Settings),
                                static_cast<TvxXMLFileEx*>(&Favorites)}) {
            f->SetSaveOnFree(false);
            f->SetCurrentIndex(u"alice");
        }
        // The settings go in before Connect, which already asks the active settings for HideSelf
        // when it creates the own record.
        SetLQSettingsFiles({&Accounts, &Settings, nullptr});
        ASSERT_TRUE(Oids.Connect(Self));
        Oids.GetSelfTOID()->FCN = u"Alice";
        SetOIDs(&Oids);
        MyAccountLogic().SetFavoriteData(&Favorites);
    }
    void TearDown() override {
        // The globals point at members of this fixture, which is destroyed right after TearDown.
        // Left in place, they would dangle into the next test.
        MyAccountLogic().SetFavoriteData(nullptr);
        SetOIDs(nullptr);
        SetLQSettingsFiles({});
    }
    TMemberOID* Contact(const String& lCN, TPresenceState lState = csOnline, bool lSubscribed = true) {
        // The new GUID makes a separate record on each call, even for a repeated name, as with the
        // eight contacts called X in the node state test.
        TMemberOID* m = Oids.AddMemberOID(TGUID::NewGuid());
        m->FCN = lCN;
        m->FState = lState;
        m->FAccountSubscribed = lSubscribed;
        return m;
    }
    // A group of the user's with these members; the user owns it when asked.
    TGroupOID* Group(const String& lCN, std::vector<TMemberOID*> lMembers, bool lOwned = false) {
        TGroupOID* g = Oids.AddGroupOID(TGUID::NewGuid());
        g->FCN = lCN;
        // Linking the user puts the group into the own record's list, which GetMyGroups returns.
        // The group has to be in the model already, since AddMemberToGroup refuses an unknown one.
        Oids.AddMemberToGroup(g->FOid, Self, lOwned ? 2 : 0);
        // Ownership is judged by FGroupOwner in OidIsOwnedGroup; the rights code passed above does
        // not make the user the owner there.
        if (lOwned) g->FGroupOwner = Self;
        for (TMemberOID* m : lMembers)
            Oids.AddMemberToGroup(g->FOid, m->FOid, 0);
        return g;
    }
    using TGroups = std::vector<std::unique_ptr<TSharedContactGroup>>;
    static std::vector<String> Names(TSharedContactGroup& lGroup) {
        std::vector<String> out;
        for (TSharedContact* c : lGroup.GetContacts())
            out.push_back(c->GetDisplayName());
        // Sorted because the model keys its records by random GUIDs, so the order of members can
        // differ from run to run.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The result points into lGroups and is valid only until that list is cleared; null means no
    // group has the name.
    static TSharedContactGroup* Find(TGroups& lGroups, const String& lName) {
        for (auto& g : lGroups)
            if (g->GetDisplayName() == lName) return g.get();
        return nullptr;
    }
};

TEST_F(AdapterTest, AGroupAndOneOfItsMembersExpandToThatMemberOnce) {
    TMemberOID* bob = Contact(u"Bob");
    TMemberOID* carol = Contact(u"Carol");
    TLQContactGroup group(std::make_unique<TNodeDataOids>(Group(u"Team", {bob, carol})));
    group.AddContact(new TLQContact(std::make_unique<TNodeDataOids>(bob)));
    group.AddContact(new TLQContact(std::make_unique<TNodeDataOids>(carol)));
    // A second adapter for Bob's record, so it shares the id with the group's Bob but not the
    // address. Expanding both must recognise the duplicate by id: bobAlone comes first and stays,
    // and the group adds only Carol.
    TLQContact bobAlone(std::make_unique<TNodeDataOids>(bob));
    std::vector<TSharedContact*> target;
    bool hasGroup = false;
    SharedContactLogic().Expand({&bobAlone, &group}, target, hasGroup);
    EXPECT_TRUE(hasGroup);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[0], &bobAlone);
    EXPECT_EQ(target[1]->GetID(), carol->FOid);
    target.clear();
    // hasGroup is still true from the first call, so the false expected next shows that Expand
    // resets it.
    SharedContactLogic().Expand({&bobAlone}, target, hasGroup);
    EXPECT_FALSE(hasGroup);
}

TEST_F(AdapterTest, TheFilterPlaceholderShowsEveryoneAndTheUserUnlessHideSelf) {
    TMemberOID* bob = Contact(u"Bob Builder");
    TMemberOID* carol = Contact(u"Carol");
    // The placeholder counts as no filter, so only HideSelf decides about Alice in the first two
    // rows. "bUILD" finds "Bob Builder" despite the case, while "alice" matches the own name and
    // still hides it, because the own record is not shown under a filter.
    const struct {
        const char16_t* Text;
        bool HideSelf, Self, Bob, Carol;
    } cases[] = {{u"Filter list", false, true, true, true},
                 {u"Filter list", true, false, true, true},
                 {u"", false, true, true, true},
                 {u"bUILD", false, false, true, false},
                 {u"alice", false, false, false, false}};
    // The same three records go through all rows, so a filter run must also turn visibility back
    // on: Alice goes from hidden in the second row to shown in the third.
    for (const auto& c : cases) {
        Dao->SetHideSelf(c.HideSelf);
        FilterOids(Oids, c.Text);
        EXPECT_EQ(Oids.GetSelfTOID()->FVisible, c.Self) << UTF8Encode(c.Text);
        EXPECT_EQ(bob->FVisible, c.Bob) << UTF8Encode(c.Text);
        EXPECT_EQ(carol->FVisible, c.Carol) << UTF8Encode(c.Text);
    }
}

TEST_F(AdapterTest, WithoutSubscribedContactsMyContactsIsAbsentAndAnEmptyGroupStays) {
    // The group's one member is the user, who is left out by lShowSelf being false. That leaves no
    // contacts, yet the group is listed.
    Group(u"Empty", {});
    TGroups groups;
    TLQContactGroup::GetContactGroupList(groups, true, false);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->GetDisplayName(), u"Empty");
    EXPECT_EQ(groups[0]->GetContacts().GetCount(), 0);

    // Bob is subscribed but in no group, so he appears only under My Contacts, which now has
    // someone to hold.
    Contact(u"Bob");
    groups.clear();
    TLQContactGroup::GetContactGroupList(groups, true, false);
    TSharedContactGroup* mine = Find(groups, u"My Contacts");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetPriority(), scgpHigh);
    EXPECT_EQ(Names(*mine), std::vector<String>{u"Bob"});
}

TEST_F(AdapterTest, AnInvisibleMemberIsListedOnlyForAnOwnerWhoShowsInvisibleMembers) {
    TMemberOID* bob = Contact(u"Bob");
    TMemberOID* carol = Contact(u"Carol");
    TGroupOID* theirs = Group(u"Theirs", {bob, carol});
    TGroupOID* mine = Group(u"Mine", {bob, carol}, true);
    // The flag is kept per group, so it is set in both. In Theirs it hides Bob under either
    // setting; in Mine he comes back once the setting is on.
    Oids.SetGroupMemberInvisible(theirs->FOid, bob->FOid, true);
    Oids.SetGroupMemberInvisible(mine->FOid, bob->FOid, true);
    for (bool show : {false, true}) {
        Dao->SetShowInvisibleGroupMembers(show);
        TGroups groups;
        TLQContactGroup::GetContactGroupList(groups, false, false);
        EXPECT_EQ(Names(*Find(groups, u"Theirs")), std::vector<String>{u"Carol"}) << show;
        EXPECT_EQ(Names(*Find(groups, u"Mine")),
                  show ? (std::vector<String>{u"Bob", u"Carol"}) : std::vector<String>{u"Carol"});
    }
}

TEST_F(AdapterTest, OfflineMembersAndTheUserAreLeftOutWhenAsked) {
    TMemberOID* bob = Contact(u"Bob", csOffline);
    Group(u"Team", {bob});
    // The user must not be offline here, or the offline filter would remove Alice as well and the
    // lists would be empty.
    Oids.GetSelfTOID()->FState = csOnline;
    TGroups groups;
    TLQContactGroup::GetContactGroupList(groups, true, true);
    // The user is a member of each of the user's groups.
    EXPECT_EQ(Names(*Find(groups, u"Team")), std::vector<String>{u"Alice"});
    // Alice is under My Contacts because Connect marks the own record as subscribed.
    EXPECT_EQ(Names(*Find(groups, u"My Contacts")), std::vector<String>{u"Alice"});
    groups.clear();
    // Both flags are reversed: offline Bob returns and Alice drops out, in the group and in My
    // Contacts alike.
    TLQContactGroup::GetContactGroupList(groups, false, false);
    EXPECT_EQ(Names(*Find(groups, u"Team")), std::vector<String>{u"Bob"});
    EXPECT_EQ(Names(*Find(groups, u"My Contacts")), std::vector<String>{u"Bob"});
}

TEST_F(AdapterTest, PicturesFallBackToTheBuiltInImages) {
    TBitmap real(4, 4);
    real.Clear(0xFF102030);
    TBytesStream png;
    ASSERT_TRUE(real.SaveToStream(png));
    const TBytes picture(png.Memory(), png.Memory() + png.GetSize());

    TMemberOID* offline = Contact(u"Off", csOffline);
    // The picture itself is valid; it is the offline state that makes the record hand out an empty
    // one.
    offline->FPicture = picture;
    EXPECT_EQ(TLQContact(std::make_unique<TNodeDataOids>(offline)).GetPictureBitmap(),
              BuiltInPicture(bpOfflinePicture));
    TMemberOID* tiny = Contact(u"Tiny");
    // Neither these three bytes nor the eight below form an image, so a very short and a longer
    // piece of bad data both have to end at the default picture.
    tiny->FPicture = {1, 2, 3};
    EXPECT_EQ(TLQContact(std::make_unique<TNodeDataOids>(tiny)).GetPictureBitmap(), BuiltInPicture(bpDefaultPicture));
    TMemberOID* broken = Contact(u"Broken");
    broken->FPicture = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(TLQContact(std::make_unique<TNodeDataOids>(broken)).GetPictureBitmap(), BuiltInPicture(bpDefaultPicture));
    TMemberOID* online = Contact(u"On");
    online->FPicture = picture;
    const TBytes shown = TLQContact(std::make_unique<TNodeDataOids>(online)).GetPictureBitmap();
    // The result is decoded and one pixel compared, since encoding the same image again need not
    // give identical bytes.
    TBitmap back;
    TBytesStream in(shown);
    ASSERT_TRUE(back.LoadFromStream(in));
    EXPECT_EQ(back.GetPixel(1, 1), 0xFF102030u);
}

TEST_F(AdapterTest, NodeStatesAndTexts) {
    // Invisible contacts must look offline in both state types, while pending, default and NA all
    // fall back to online.
    const struct {
        TPresenceState State;
        TOidState Node;
        TSharedContactState Shared;
    } cases[] = {{csOnline, osOnline, scsOnline},    {csBusy, osBusy, scsBusy},
                 {csAway, osAway, scsAway},          {csInvisible, osOffline, scsOffline},
                 {csOffline, osOffline, scsOffline}, {csPending, osOnline, scsOnline},
                 {csDefault, osOnline, scsOnline},   {csNA, osOnline, scsOnline}};
    for (const auto& c : cases) {
        TLQContact contact(std::make_unique<TNodeDataOids>(Contact(u"X", c.State)));
        EXPECT_EQ(contact.GetNodeData()->GetOidState(), c.Node) << int(c.State);
        EXPECT_EQ(contact.GetState(), c.Shared) << int(c.State);
    }
    TMemberOID* bob = Contact(u"Bob");
    bob->FDisplayMessage = u"\t at lunch \r\n";
    TNodeDataOids data(bob);
    // The display message is trimmed, but the hint quotes it raw, tab and line break included, and
    // ends in two spaces and a no-break space.
    EXPECT_EQ(data.GetDisplayMessage(), u"at lunch");
    EXPECT_EQ(data.GetNodeHint(), u"Bob \"\t at lunch \r\n\"  \u00A0");
    EXPECT_EQ(TNodeDataOids(nullptr, ntMyContacts).GetNodeText(), u"My Contacts");
    EXPECT_EQ(TNodeDataOids(nullptr, ntSubscribe).GetNodeText(), u"Add contact requests");
    EXPECT_EQ(TNodeDataOids(nullptr, ntSubscribe).GetOidState(), osGroupSubscriptionRequest);
    TGroupOID* owned = Group(u"Owned", {bob}, true);
    EXPECT_EQ(TNodeDataOids(owned).GetOidState(), osGroupOnlineOwned);
    EXPECT_EQ(TNodeDataOids(Group(u"Other", {bob})).GetOidState(), osGroupOnline);
    Oids.SetGroupMemberInvisible(owned->FOid, bob->FOid, true);
    // Bob is online, so the state comes from FParentGroup: invisibility belongs to a member within
    // one group, and a node without that parent could not show it.
    TNodeDataOids inGroup(bob);
    inGroup.FParentGroup = owned->FOid;
    EXPECT_EQ(inGroup.GetOidState(), osGroupContactInvisible);
    EXPECT_TRUE(TLQContact(std::make_unique<TNodeDataOids>(Oids.GetSelfTOID())).IsSelf());
}

TEST_F(AdapterTest, FavouritesInTheirSavedOrderMarkedAsSuch) {
    TMemberOID* bob = Contact(u"Bob");
    // Carol is offline and not subscribed, so she shows that a favourite needs neither to be
    // listed; she only lacks the FIsMyContact mark.
    TMemberOID* carol = Contact(u"Carol", csOffline, false);
    MyAccountLogic().AddFavoriteContact(carol->FOid);
    MyAccountLogic().AddFavoriteContact(TGUID::NewGuid()); // not in the model
    MyAccountLogic().AddFavoriteContact(bob->FOid);
    EXPECT_TRUE(MyAccountLogic().IsFavoriteContact(bob->FOid));
    std::vector<std::unique_ptr<TSharedContact>> list;
    TLQContact::GetFavoriteContactList(list, false, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetDisplayName(), u"Carol");
    EXPECT_FALSE(list[0]->FIsMyContact);
    EXPECT_TRUE(list[1]->FIsMyContact);
    EXPECT_TRUE(list[1]->FRegisteredFavorite);
    list.clear();
    // Hiding offline contacts removes Carol and leaves Bob as the single entry.
    TLQContact::GetFavoriteContactList(list, true, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetDisplayName(), u"Bob");
    // Removing the favourite changes the stored favourites only. The list built earlier still owns
    // Bob's adapter, so list[0] can be used below.
    MyAccountLogic().RemoveFavoriteContact(bob->FOid);
    EXPECT_FALSE(MyAccountLogic().IsFavoriteContact(bob->FOid));
    std::vector<TGUID> ids;
    std::vector<TSharedContact*> raw{list[0].get()};
    TLQContact::FillGuidListFromContact(raw, ids);
    EXPECT_EQ(ids, std::vector<TGUID>{bob->FOid});
}

} // namespace
