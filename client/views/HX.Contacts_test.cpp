// The shared contact list, the contact picker and the confirmation with the contacts a contact-list program
// sends over the conference client's real pipe: the test's process serves the pipe as the program does, the
// peer program answers the contact request with the contacts of a file.
#include "client/views/HX.Contacts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "client/logic/pipes/HX.HXPipeServer.h"
#include "client/logic/pipes/Shared.ContactServer.h"
#include "client/logic/pipes/Shared.ContactsTobrel.h"
#include "client/views/shared/Shared.ContactListRules.h"
#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "client/views/shared/Shared.Frame.ConfirmActionListItem.h"
#include "client/views/shared/Shared.Frame.ImageList.h"
#include "client/views/shared/Shared.Logic.Invite.h"
#include "common/vxTestScopes.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// "alpha" stands in two groups: the same contact, twice.
constexpr const char* cContacts = "contact|Me Too|{0A1B2C3D-0000-4000-8000-000000000001}|0\n"
                                  "group|b|0\n"
                                  "contact|Zulu|{0A1B2C3D-0000-4000-8000-000000000002}|0|Ops|on call\n"
                                  "contact|alpha|{0A1B2C3D-0000-4000-8000-000000000003}|1\n"
                                  "contact|\xC3\xA9"
                                  "clair|{0A1B2C3D-0000-4000-8000-000000000004}|2\n"
                                  "group|A|1\n"
                                  "contact|Front Desk|{0A1B2C3D-0000-4000-8000-000000000005}|0\n"
                                  "contact|DESKTOP team|{0A1B2C3D-0000-4000-8000-000000000006}|2\n"
                                  "contact|Desk Unknown|{0A1B2C3D-0000-4000-8000-000000000007}|4\n"
                                  "contact|alpha|{0A1B2C3D-0000-4000-8000-000000000003}|1\n"
                                  "group|c|2\n"
                                  "contact|Offline One|{0A1B2C3D-0000-4000-8000-000000000008}|3\n"
                                  "contact|Offline Two|{0A1B2C3D-0000-4000-8000-000000000009}|3\n";

String NameOf(TTreeViewItem* lNode) {
    auto* entry = dynamic_cast<TSharedBaseContact*>(lNode->GetTagObject());
    return entry ? entry->GetDisplayName() : u"?";
}

std::vector<String> Names(TFmxObject& lParent) {
    std::vector<String> names;
    if (auto* tree = dynamic_cast<TCustomTreeView*>(&lParent))
        for (int i = 0; i < tree->GetCount(); ++i)
            names.push_back(NameOf(tree->GetItem(i)));
    else if (auto* item = dynamic_cast<TTreeViewItem*>(&lParent))
        for (int i = 0; i < item->GetCount(); ++i)
            names.push_back(NameOf(item->GetItem(i)));
    return names;
}

TTreeViewItem* Find(TCustomTreeView& lTree, const String& lName, const String& lGroup = String()) {
    for (int i = 0; i < lTree.GetCount(); ++i) {
        TTreeViewItem* top = lTree.GetItem(i);
        if (lGroup.empty() && NameOf(top) == lName) return top;
        if (NameOf(top) != lGroup) continue;
        for (int j = 0; j < top->GetCount(); ++j)
            if (NameOf(top->GetItem(j)) == lName) return top->GetItem(j);
    }
    return nullptr;
}

class ContactsFromThePipe : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        FEnv.Set("XDG_RUNTIME_DIR", FRuntime.Path().c_str());
        FPipeServer = std::make_unique<THXPipeServer>(nullptr);
        FPipeServer->SetActive(true);
        FServer = std::make_unique<TContactServer>(FPipeServer.get());
        FPipeServer->SetContactDeserializer(FServer->GetDeserializer());
        const std::string file = FRuntime.File("contacts.txt");
        std::ofstream(file, std::ios::binary) << cContacts;
        ASSERT_TRUE(FPeer.Start({VX_LQ_PEER, "lq", "1", file}, FRuntime.File("peer.log")));
        ASSERT_TRUE(RunUntil([&] { return !FServer->GetConnectedLQInstances().empty(); }, 20000))
            << vxtest::ReadFileBytes(FRuntime.File("peer.log"));
        TTobrelContactEnumerator enumerator(FServer.get(), dupAccept, false);
        ASSERT_TRUE(enumerator.StartEnumeration(0, {}));
        ASSERT_TRUE(RunUntil([&] { return enumerator.GetEnumerationFinished(); }, 20000));
        CollectInvitableContacts(enumerator.GetContacts(), Contacts);
        ASSERT_EQ(Contacts.GroupList.size(), 3u);
        Picker = std::make_unique<TFormAddContacts>(
            nullptr, &Contacts.Contacts, &Contacts.GroupList,
            [this](std::vector<TSharedBaseContact*>& lSelected) { Sent = lSelected; }, false, true, false);
        Picker->SetBounds(0, 0, 414, 559);
    }
    void TearDown() override {
        Picker.reset();
        FPeer.Stop();
        FServer.reset();
        FPipeServer.reset();
    }
    TFrameSharedContactList& List() { return *Picker->FrameSharedContactList; }
    TvxColoredTreeView& Tree() { return *List().TreeViewContact; }
    bool OKEnabled() { return Picker->Frame2ButtonsFooter->GetButtonOK().GetEnabled(); }
    // A click on a row of the contact picker as the user makes it (Ctrl adds to the selection).
    void ClickRow(TTreeViewItem* lRow, TShiftState lShift = {}) {
        ASSERT_NE(lRow, nullptr);
        Picker->Show();
        Picker->Realign();
        Picker->MakeScreenshot(1); // lays the rows out
        lRow->GetTreeView()->ScrollToItem(lRow);
        Picker->MakeScreenshot(1);
        const TRectF r = lRow->GetAbsoluteRect();
        const float x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
        Picker->MouseMove(lShift, x, y);
        Picker->MouseDown(mbLeft, lShift + TShiftState{ssLeft}, x, y);
        Picker->MouseUp(mbLeft, lShift, x, y);
    }
    void Filter(const String& lText) {
        List().EditSearchList->SetFocus();
        List().EditSearchList->SetText(lText);
    }

    vxtest::TempDir FRuntime;
    vxtest::EnvScope FEnv;
    std::unique_ptr<THXPipeServer> FPipeServer;
    std::unique_ptr<TContactServer> FServer;
    vxtest::ChildProcess FPeer;
    THXInvitableContacts Contacts;
    std::unique_ptr<TFormAddContacts> Picker;
    std::vector<TSharedBaseContact*> Sent;
};

TEST_F(ContactsFromThePipe, TheTreeHidesOfflineContactsAndEmptyGroupsAndKeepsItsOrder) {
    // The contact before the first group is the favourite; the groups hold the rest in the answer's order.
    ASSERT_EQ(Contacts.Contacts.GetCount(), 1);
    EXPECT_EQ(Contacts.Contacts.GetItem(0)->GetDisplayName(), u"Me Too");
    EXPECT_EQ(Contacts.Groups[1]->GetContacts().GetCount(), 4);
    EXPECT_EQ(Contacts.Groups[0]->GetContacts().GetItem(0)->GetID(),
              StringToGUID(u"{0A1B2C3D-0000-4000-8000-000000000002}"));
    EXPECT_EQ(Contacts.Groups[0]->GetPriority(), scgpHigh);

    // The high-priority group first, then by name; c holds only offline contacts and is gone.
    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A"}));
    EXPECT_EQ(Names(*Tree().GetItem(0)), (std::vector<String>{u"alpha", u"Zulu", u"\u00e9clair"}));
    EXPECT_FALSE(List().CheckBoxHideOfflineContacts->GetVisible()) << "the switch is not offered";
    List().ChangeHideOfflineContacts(false);
    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A", u"c"}));
    EXPECT_EQ(Names(*Tree().GetItem(2)), (std::vector<String>{u"Offline One", u"Offline Two"}));
    List().ChangeHideOfflineContacts(true);
    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A"}));

    // The filter: anywhere in the name, ignoring case; an unknown state never matches; only a group left
    // empty goes.
    EXPECT_FALSE(OKEnabled());
    ClickRow(Find(Tree(), u"Zulu", u"b"));
    EXPECT_TRUE(OKEnabled());
    EXPECT_EQ(Tree().GetSelectionCount(), 1);
    Filter(u"desk");
    EXPECT_EQ(Names(Tree()), std::vector<String>{u"A"});
    EXPECT_EQ(Names(*Tree().GetItem(0)), (std::vector<String>{u"DESKTOP team", u"Front Desk"}));
    EXPECT_EQ(Tree().GetSelectionCount(), 0) << "filtering clears the selection";
    EXPECT_FALSE(OKEnabled());
    EXPECT_EQ(List().TreeViewFavorite->GetCount(), 0) << "the favourite does not match";
    Filter(u"");
    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A"}));
    EXPECT_TRUE(RenderFormToPNG(*Picker, 1, fmxtest::Artefact("add-contacts.png")));

    // The regular view, and back; choosing the view shown changes nothing.
    List().CheckboxSimpleList->SetIsChecked(true);
    EXPECT_EQ(List().GetDisplayType(), ctSimple);
    EXPECT_FALSE(List().CheckboxImageList->GetIsChecked());
    List().CheckboxSimpleList->SetIsChecked(false);
    EXPECT_EQ(List().GetDisplayType(), ctSimple);
    EXPECT_TRUE(List().CheckboxSimpleList->GetIsChecked());
    auto* row = dynamic_cast<TFrameSharedContactListItem*>(
        static_cast<TvxColoredTreeViewItem*>(Find(Tree(), u"Zulu", u"b"))->GetInnerFrame());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetNewCellHeight(), 28);
    EXPECT_FALSE(row->LabelMessage->GetVisible());
    List().CheckboxImageList->SetIsChecked(true);
    EXPECT_EQ(row->GetNewCellHeight(), 64);
    EXPECT_EQ(row->LabelDepartment->GetText(), u"Ops");
    EXPECT_EQ(row->GetDisplayMessage(), u"on call");
}

TEST_F(ContactsFromThePipe, ASelectionUnderTwoGroupsReachesTheOpenerTwiceAndTheInvitationOnce) {
    ClickRow(Find(Tree(), u"alpha", u"b"));
    ClickRow(Find(Tree(), u"alpha", u"A"), {ssCtrl});
    ClickRow(Find(Tree(), u"Front Desk", u"A"), {ssCtrl});
    ASSERT_TRUE(OKEnabled());
    std::vector<String> selected;
    for (int i = 0; i < Tree().GetSelectionCount(); ++i)
        selected.push_back(NameOf(Tree().GetSelection(i)) + u"/" + NameOf(Tree().GetSelection(i)->GetParentItem()));
    ASSERT_EQ(selected, (std::vector<String>{u"alpha/b", u"alpha/A", u"Front Desk/A"})); // in the tree's order
    EXPECT_FALSE(Picker->IsGroupSelected());
    Picker->Frame2ButtonsFooter->GetButtonOK().OnClick(&Picker->Frame2ButtonsFooter->GetButtonOK());
    ASSERT_EQ(Sent.size(), 3u);
    EXPECT_EQ(Sent[0]->GetID(), Sent[1]->GetID()) << "alpha under b and under A";
    EXPECT_NE(Sent[0], Sent[1]) << "each group holds its own entry";
    bool hasGroup = true;
    const std::vector<TSharedContact*> unique = GetSharedInviteLogic().UniqueContact(Sent, hasGroup);
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0]->GetDisplayName(), u"alpha");
    EXPECT_EQ(unique[1]->GetDisplayName(), u"Front Desk");
    EXPECT_EQ(Picker->GetModalResult(), mrOk);

    // Selecting a group selects its contacts and tells the picker a group was chosen.
    Tree().UnselectAll();
    Tree().SetItemSelected(Tree().GetItem(1), true);
    EXPECT_TRUE(Picker->IsGroupSelected());

    // A press without Ctrl or Shift in the favourites clears the selection of the contact tree.
    List().ShowFavoriteList();
    ASSERT_EQ(Names(*List().TreeViewFavorite), std::vector<String>{u"Me Too"});
    ASSERT_GT(Tree().GetSelectionCount(), 0);
    ClickRow(List().TreeViewFavorite->GetItem(0));
    EXPECT_EQ(Tree().GetSelectionCount(), 0);
    EXPECT_EQ(List().TreeViewFavorite->GetSelectionCount(), 1);
    EXPECT_TRUE(OKEnabled());
    Picker->Hide();
}

TEST_F(ContactsFromThePipe, TheConfirmationListsTheContactsInTheOrderGivenWithTheirPresence) {
    std::vector<TSharedContact*> list;
    for (const char16_t* name : {u"Zulu", u"\u00e9clair", u"alpha"})
        for (TSharedContact* c : Contacts.Groups[0]->GetContacts())
            if (c->GetDisplayName() == name) list.push_back(c);
    ASSERT_EQ(list.size(), 3u);
    TFormConfirmActionForContacts confirm(nullptr, list, u"Meet with following contacts", u"You are about to meet");
    EXPECT_EQ(confirm.GetCaption(), u"Meet with following contacts");
    EXPECT_EQ(confirm.LabelExplanation->GetText(), u"You are about to meet");
    ASSERT_EQ(confirm.ListBoxInvitedContact->GetCount(), 3);
    const TSharedContactState states[] = {scsOnline, scsAway, scsBusy};
    for (int i = 0; i < 3; ++i) {
        auto* item = dynamic_cast<TvxMSListBoxItem*>(confirm.ListBoxInvitedContact->GetListItem(i));
        auto* row = item ? dynamic_cast<TFrameConfirmActionListItem*>(item->GetInnerFrame()) : nullptr;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->LabelName->GetText(), list[size_t(i)]->GetDisplayName());
        EXPECT_EQ(list[size_t(i)]->GetState(), states[i]);
        const TBitmap* expected = GetFrameSharedImageList()->GetBitmap(PresenceImageName(states[i]));
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(row->ImageState->GetBitmap().GetPixel(8, 8), expected->GetPixel(8, 8));
    }
    std::vector<TSharedContact*> confirmed;
    confirm.OnFinishConfirm = [&](TObject*, const std::vector<TSharedContact*>& lList) { confirmed = lList; };
    confirm.Frame2ButtonsFooter->GetButtonOK().OnClick(&confirm.Frame2ButtonsFooter->GetButtonOK());
    EXPECT_EQ(confirmed, list);
    EXPECT_TRUE(RenderFormToPNG(confirm, 1, fmxtest::Artefact("confirm-contacts.png")));
}

// The user's own entry.
class TSelf : public THXContact {
  public:
    TSelf() : THXContact(TGUID::NewGuid(), u"Me", u"", u"", {}, scsOnline, false) {}
    bool IsSelf() override { return true; }
};

TEST(ContactRows, TheOwnRowHasNoFavouriteButtonAndOthersShowTheirMark) {
    fmxtest::InitGui();
    TSelf self;
    THXContact other(TGUID::NewGuid(), u"Ann", u"", u"line\r\ntwo", {}, scsOnline, false);
    TForm host(nullptr);
    TFrameSharedContactListItem selfRow(&host, &self, true, true);
    EXPECT_TRUE(selfRow.LayoutFavorite->GetVisible());
    EXPECT_FALSE(selfRow.ButtonAddFavorite->GetVisible());
    EXPECT_FALSE(selfRow.ButtonRemoveFavorite->GetVisible());
    self.FRegisteredFavorite = true;
    selfRow.UpdateContent();
    EXPECT_FALSE(selfRow.ButtonRemoveFavorite->GetVisible());

    TFrameSharedContactListItem row(&host, &other, true, true);
    EXPECT_TRUE(row.ButtonAddFavorite->GetVisible());
    EXPECT_FALSE(row.ButtonRemoveFavorite->GetVisible());
    other.FRegisteredFavorite = true;
    row.UpdateContent();
    EXPECT_FALSE(row.ButtonAddFavorite->GetVisible());
    EXPECT_TRUE(row.ButtonRemoveFavorite->GetVisible());
    EXPECT_EQ(row.GetDisplayMessage(), u"line two");
    TFrameSharedContactListItem plain(&host, &other, false, true);
    EXPECT_FALSE(plain.LayoutFavorite->GetVisible());
}

TEST(ContactRules, NamesSortByTheirUpperCaseCodeValues) {
    EXPECT_LT(ContactSortName(u"alpha").compare(ContactSortName(u"Zulu")), 0);
    EXPECT_LT(ContactSortName(u"Zulu").compare(ContactSortName(u"\u00e9clair")), 0);
    EXPECT_EQ(ContactSortName(u"\u00e9a"), u"\u00e9A") << "only a to z change";
    THXContactGroup high(u"b", scgpHigh), normal(u"A", scgpNormal), low(u"c", scgpLow);
    THXContact contact(TGUID::NewGuid(), u"0", u"", u"", {}, scsOnline, false);
    EXPECT_LT(CompareContactEntries(&high, &normal), 0);
    EXPECT_LT(CompareContactEntries(&normal, &low), 0);
    EXPECT_GT(CompareContactEntries(&low, &normal), 0);
    EXPECT_LT(CompareContactEntries(&low, &contact), 0) << "groups before contacts";
    EXPECT_EQ(CompareContactEntries(nullptr, &contact), 0);
}

} // namespace
