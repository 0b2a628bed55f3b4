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

// "alpha" stands in two groups: the same contact, twice. Zulu has a picture (%PICTURE%: a red square), Front
// Desk a status message longer than its row.
constexpr const char* cContacts = "contact|Me Too|{0A1B2C3D-0000-4000-8000-000000000001}|0\n"
                                  "group|b|0\n"
                                  "contact|Zulu|{0A1B2C3D-0000-4000-8000-000000000002}|0|Ops|on call|%PICTURE%\n"
                                  "contact|alpha|{0A1B2C3D-0000-4000-8000-000000000003}|1\n"
                                  "contact|\xC3\xA9"
                                  "clair|{0A1B2C3D-0000-4000-8000-000000000004}|2\n"
                                  "group|A|1\n"
                                  "contact|Front Desk|{0A1B2C3D-0000-4000-8000-000000000005}|0|Reception|Back at "
                                  "three after the quarterly planning meeting with the regional office\n"
                                  "contact|DESKTOP team|{0A1B2C3D-0000-4000-8000-000000000006}|2\n"
                                  "contact|Desk Unknown|{0A1B2C3D-0000-4000-8000-000000000007}|4\n"
                                  "contact|alpha|{0A1B2C3D-0000-4000-8000-000000000003}|1\n"
                                  "group|c|2\n"
                                  "contact|Offline One|{0A1B2C3D-0000-4000-8000-000000000008}|3\n"
                                  "contact|Offline Two|{0A1B2C3D-0000-4000-8000-000000000009}|3\n";

// Opaque red, used to tell the pixels of Zulu's picture from the row's background and from the
// built-in picture.
constexpr TAlphaColor cPictureColor = 0xFFD02020;

// The tag object of a node is the contact or group it shows. A node without one gives "?", so a
// wrong tree shows up as a readable difference in a comparison.
String NameOf(TTreeViewItem* lNode) {
    auto* entry = dynamic_cast<TSharedBaseContact*>(lNode->GetTagObject());
    return entry ? entry->GetDisplayName() : u"?";
}

// Takes a tree or a node and lists one level only: the top nodes of a tree, or the direct children
// of a node. Any other object gives an empty list.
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

// Without a group only the top nodes are compared. With one, only the children of the node of that
// name are: Find(tree, "alpha", "A") passes over b and its alpha and returns the one under A. The
// group is needed because alpha occurs twice. Returns null when nothing matches, for instance when
// a filter hides the row.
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

// Brings the contacts through the pipe before each test and opens a picker on them. The tests then
// compare the picker's trees with the stored contacts in Contacts.
class ContactsFromThePipe : public ::testing::Test {
  protected:
    // The steps depend on each other: pipe server, contact server, peer program, enumeration,
    // picker. A failed ASSERT leaves SetUp at once; the test body is then skipped, but TearDown
    // still runs and finds some pointers null, which reset accepts.
    void SetUp() override {
        fmxtest::InitGui();
        // Set before the pipe server is made and the peer starts, so that the test works in its
        // own runtime directory and not in the user's.
        FEnv.Set("XDG_RUNTIME_DIR", FRuntime.Path().c_str());
        FPipeServer = std::make_unique<THXPipeServer>(nullptr);
        FPipeServer->SetActive(true);
        FServer = std::make_unique<TContactServer>(FPipeServer.get());
        // Handed over before the peer starts, so the pipe server has it when the first contact
        // message arrives.
        FPipeServer->SetContactDeserializer(FServer->GetDeserializer());
        const std::string file = FRuntime.File("contacts.txt");
        TBitmap picture(60, 60);
        picture.Clear(cPictureColor);
        ASSERT_TRUE(picture.SaveToFile(UTF8Decode(FRuntime.File("zulu.png"))));
        std::string contacts = cContacts;
        // The 9 is the length of "%PICTURE%". The mark must stay in cContacts, because replace
        // throws when find has found nothing.
        contacts.replace(contacts.find("%PICTURE%"), 9, FRuntime.File("zulu.png"));
        std::ofstream(file, std::ios::binary) << contacts;
        ASSERT_TRUE(FPeer.Start({VX_LQ_PEER, "lq", "1", file}, FRuntime.File("peer.log")));
        // The peer connects in its own time, so the enumeration may start only when an instance is
        // listed. If none appears, the peer's log becomes the failure message.
        ASSERT_TRUE(RunUntil([&] { return !FServer->GetConnectedLQInstances().empty(); }, 20000))
            << vxtest::ReadFileBytes(FRuntime.File("peer.log"));
        TTobrelContactEnumerator enumerator(FServer.get(), dupAccept, false);
        ASSERT_TRUE(enumerator.StartEnumeration(0, {}));
        ASSERT_TRUE(RunUntil([&] { return enumerator.GetEnumerationFinished(); }, 20000));
        // The enumerator ends with this function. The contacts outlive it because
        // CollectInvitableContacts copies the fields of each entry.
        CollectInvitableContacts(enumerator.GetContacts(), Contacts);
        ASSERT_EQ(Contacts.GroupList.size(), 3u);
        // The picker receives the addresses of the lists in Contacts, which must stay in place
        // while it exists. The callback keeps what OK hands over in Sent. With the first flag
        // false the offline switch is not offered; the test of that switch builds its own picker
        // with true.
        Picker = std::make_unique<TFormAddContacts>(
            nullptr, &Contacts.Contacts, &Contacts.GroupList,
            [this](std::vector<TSharedBaseContact*>& lSelected) { Sent = lSelected; }, false, true, false);
        Picker->SetBounds(0, 0, 414, 559);
    }
    void TearDown() override {
        // Users go before what they use: the picker before the contact lists, the peer before the
        // servers it talks to, and the contact server before the pipe server it was built on.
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
        // A fatal failure here returns only from this helper; the test goes on with its next
        // statement.
        ASSERT_NE(lRow, nullptr);
        Picker->Show();
        Picker->Realign();
        Picker->MakeScreenshot(1); // lays the rows out
        lRow->GetTreeView()->ScrollToItem(lRow);
        // The row has moved with the scrolling, so the form is painted again before its rectangle
        // is read.
        Picker->MakeScreenshot(1);
        const TRectF r = lRow->GetAbsoluteRect();
        const float x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
        Picker->MouseMove(lShift, x, y);
        // The left button belongs to the shift state while it goes down and no longer when it
        // comes up; Ctrl, if given, is held throughout.
        Picker->MouseDown(mbLeft, lShift + TShiftState{ssLeft}, x, y);
        Picker->MouseUp(mbLeft, lShift, x, y);
    }
    // The pointer moved onto the middle of a control of the picker, as the user moves it.
    void PointAt(const TControl& lControl) {
        // Painted first, so that the rectangle is the control's present place.
        Picker->MakeScreenshot(1);
        const TRectF r = lControl.GetAbsoluteRect();
        Picker->MouseMove({}, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    }
    // Replaces the whole search text, so an empty string removes the filter.
    void Filter(const String& lText) {
        List().EditSearchList->SetFocus();
        List().EditSearchList->SetText(lText);
    }

    // Members are destroyed in reverse order, so the directory outlasts everything that may have
    // files in it.
    vxtest::TempDir FRuntime;
    vxtest::EnvScope FEnv;
    std::unique_ptr<THXPipeServer> FPipeServer;
    std::unique_ptr<TContactServer> FServer;
    vxtest::ChildProcess FPeer;
    THXInvitableContacts Contacts;
    std::unique_ptr<TFormAddContacts> Picker;
    // Pointers to entries that Contacts owns; valid only as long as Contacts is unchanged.
    std::vector<TSharedBaseContact*> Sent;
};

TEST_F(ContactsFromThePipe, TheTreeHidesOfflineContactsAndEmptyGroupsAndKeepsItsOrder) {
    // The contact before the first group is the favourite; the groups hold the rest in the answer's order.
    ASSERT_EQ(Contacts.Contacts.GetCount(), 1);
    EXPECT_EQ(Contacts.Contacts.GetItem(0)->GetDisplayName(), u"Me Too");
    // Group A as stored: Front Desk, DESKTOP team, Desk Unknown and alpha. Sorting and hiding are
    // the tree's work and leave the stored list alone.
    EXPECT_EQ(Contacts.Groups[1]->GetContacts().GetCount(), 4);
    // Zulu is first in the file and still first here, though the tree shows alpha first. Its id
    // shows that the text was read as a GUID.
    EXPECT_EQ(Contacts.Groups[0]->GetContacts().GetItem(0)->GetID(),
              StringToGUID(u"{0A1B2C3D-0000-4000-8000-000000000002}"));
    EXPECT_EQ(Contacts.Groups[0]->GetPriority(), scgpHigh);

    // The high-priority group first, then by name; c holds only offline contacts and is gone.
    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A"}));
    EXPECT_EQ(Names(*Tree().GetItem(0)), (std::vector<String>{u"alpha", u"Zulu", u"\u00e9clair"}));
    EXPECT_FALSE(List().CheckBoxHideOfflineContacts->GetVisible()) << "the switch is not offered";
    // Called directly, because the switch that would do it is not visible in this picker.
    List().ChangeHideOfflineContacts(false);
    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A", u"c"}));
    EXPECT_EQ(Names(*Tree().GetItem(2)), (std::vector<String>{u"Offline One", u"Offline Two"}));
    List().ChangeHideOfflineContacts(true);
    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A"}));

    // The filter: anywhere in the name, ignoring case; an unknown state never matches; only a group left
    // empty goes.
    EXPECT_FALSE(OKEnabled());
    // Selects a row first, so that the filter has a selection to clear.
    ClickRow(Find(Tree(), u"Zulu", u"b"));
    EXPECT_TRUE(OKEnabled());
    EXPECT_EQ(Tree().GetSelectionCount(), 1);
    Filter(u"desk");
    EXPECT_EQ(Names(Tree()), std::vector<String>{u"A"});
    // Desk Unknown contains the text too but has the unknown state, so two of the three remain.
    // DESKTOP sorts before FRONT.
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
    // The frame is fetched once and used again after the view changes, which shows that the same
    // row adapts and is not replaced.
    auto* row = dynamic_cast<TFrameSharedContactListItem*>(
        static_cast<TvxColoredTreeViewItem*>(Find(Tree(), u"Zulu", u"b"))->GetInnerFrame());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetNewCellHeight(), 28);
    EXPECT_FALSE(row->LabelMessage->GetVisible());
    List().CheckboxImageList->SetIsChecked(true);
    // The image view needs the taller row, 64 instead of 28, for the picture, department and
    // message.
    EXPECT_EQ(row->GetNewCellHeight(), 64);
    EXPECT_EQ(row->LabelDepartment->GetText(), u"Ops");
    EXPECT_EQ(row->GetDisplayMessage(), u"on call");
}

// Follows one selection from the tree through the picker's callback to the invitation logic.
TEST_F(ContactsFromThePipe, ASelectionUnderTwoGroupsReachesTheOpenerTwiceAndTheInvitationOnce) {
    ClickRow(Find(Tree(), u"alpha", u"b"));
    ClickRow(Find(Tree(), u"alpha", u"A"), {ssCtrl});
    ClickRow(Find(Tree(), u"Front Desk", u"A"), {ssCtrl});
    ASSERT_TRUE(OKEnabled());
    // The group is added to each name because the two alphas could not be told apart otherwise.
    std::vector<String> selected;
    for (int i = 0; i < Tree().GetSelectionCount(); ++i)
        selected.push_back(NameOf(Tree().GetSelection(i)) + u"/" + NameOf(Tree().GetSelection(i)->GetParentItem()));
    ASSERT_EQ(selected, (std::vector<String>{u"alpha/b", u"alpha/A", u"Front Desk/A"})); // in the tree's order
    EXPECT_FALSE(Picker->IsGroupSelected());
    // Calls the button's handler directly, with the button as sender, and so runs it without mouse
    // input.
    Picker->Frame2ButtonsFooter->GetButtonOK().OnClick(&Picker->Frame2ButtonsFooter->GetButtonOK());
    ASSERT_EQ(Sent.size(), 3u);
    EXPECT_EQ(Sent[0]->GetID(), Sent[1]->GetID()) << "alpha under b and under A";
    EXPECT_NE(Sent[0], Sent[1]) << "each group holds its own entry";
    bool hasGroup = true;
    // Contacts are counted once by their id: alpha, alpha and Front Desk become alpha and Front
    // Desk, in the order of their first appearance.
    const std::vector<TSharedContact*> unique = GetSharedInviteLogic().UniqueContact(Sent, hasGroup);
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0]->GetDisplayName(), u"alpha");
    EXPECT_EQ(unique[1]->GetDisplayName(), u"Front Desk");
    EXPECT_EQ(Picker->GetModalResult(), mrOk);

    // Selecting a group selects its contacts and tells the picker a group was chosen.
    Tree().UnselectAll();
    // Item 1 is A, as b with its high priority is item 0.
    Tree().SetItemSelected(Tree().GetItem(1), true);
    EXPECT_TRUE(Picker->IsGroupSelected());

    // A press without Ctrl or Shift in the favourites clears the selection of the contact tree.
    List().ShowFavoriteList();
    ASSERT_EQ(Names(*List().TreeViewFavorite), std::vector<String>{u"Me Too"});
    ASSERT_GT(Tree().GetSelectionCount(), 0);
    // ClickRow scrolls the tree the row belongs to, so it serves the favourites as well as the
    // contact tree.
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
        // One pixel of the row's icon is compared with the same pixel of the image expected for
        // the state.
        const TBitmap* expected = GetFrameSharedImageList()->GetBitmap(PresenceImageName(states[i]));
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(row->ImageState->GetBitmap().GetPixel(8, 8), expected->GetPixel(8, 8));
    }
    std::vector<TSharedContact*> confirmed;
    confirm.OnFinishConfirm = [&](TObject*, const std::vector<TSharedContact*>& lList) { confirmed = lList; };
    confirm.Frame2ButtonsFooter->GetButtonOK().OnClick(&confirm.Frame2ButtonsFooter->GetButtonOK());
    // Compares pointers: the dialog must hand back the very contacts it was given.
    EXPECT_EQ(confirmed, list);
    EXPECT_TRUE(RenderFormToPNG(confirm, 1, fmxtest::Artefact("confirm-contacts.png")));
}

// The row's picture is a circle: the picture inside it, the row's background at its corners.
TEST_F(ContactsFromThePipe, ThePicturesAreRoundAndTheInformationOfATextCutShortPopsUpUnderThePointer) {
    Picker->Show();
    Picker->Realign();
    // The rows have their places and inner frames only after a paint, so this comes before the
    // rows are looked up.
    Picker->MakeScreenshot(1);
    // Gives null for a missing row as well as for a node whose inner frame is of another kind; the
    // assertion below catches both.
    const auto rowOf = [&](const String& lName, const String& lGroup) {
        auto* node = static_cast<TvxColoredTreeViewItem*>(Find(Tree(), lName, lGroup));
        return node ? dynamic_cast<TFrameSharedContactListItem*>(node->GetInnerFrame()) : nullptr;
    };
    TFrameSharedContactListItem* zulu = rowOf(u"Zulu", u"b");
    TFrameSharedContactListItem* alpha = rowOf(u"alpha", u"b");
    ASSERT_TRUE(zulu && alpha);
    const std::unique_ptr<TBitmap> shot = Picker->MakeScreenshot(1);
    EXPECT_TRUE(shot->SaveToFile(UTF8Decode(fmxtest::Artefact("add-contacts-pictures.png"))));
    for (TFrameSharedContactListItem* row : {zulu, alpha}) {
        const TRectF r = row->ImageContact->GetAbsoluteRect();
        EXPECT_EQ(r.Width(), 40);
        // With a width of 40 and its centre at 20,20 the circle has a radius of 20. The corner 1,1
        // is about 27 from the centre and so outside; 20,2 is 18 away and 10,10 about 14, both
        // inside.
        EXPECT_EQ(row->GetCircleCenter(), TPointF(20, 20));
        // Taken three pixels above the picture, where only the row's background shows.
        const TAlphaColor background = shot->GetPixel(int(r.Left) + 20, int(r.Top) - 3);
        for (const TPointF corner : {TPointF(1, 1), TPointF(38, 1), TPointF(1, 38)}) // the presence icon at the fourth
            EXPECT_EQ(shot->GetPixel(int(r.Left + corner.X), int(r.Top + corner.Y)), background)
                << UTF8Encode(row->LabelName->GetText()) << " at " << corner.X << "," << corner.Y;
    }
    const TRectF z = zulu->ImageContact->GetAbsoluteRect();
    // The presence icon sits at the picture's lower right; away from it the picture shows to the circle.
    for (const TPointF inside : {TPointF(20, 20), TPointF(20, 2), TPointF(2, 20), TPointF(10, 10)})
        EXPECT_EQ(shot->GetPixel(int(z.Left + inside.X), int(z.Top + inside.Y)), cPictureColor)
            << inside.X << "," << inside.Y;
    // Alpha has no picture in the file, so its centre must not have Zulu's red.
    const TRectF a = alpha->ImageContact->GetAbsoluteRect();
    EXPECT_NE(shot->GetPixel(int(a.Left) + 20, int(a.Top) + 20), cPictureColor) << "no picture: the built-in one";

    // The information pops up under a row whose status message its label cuts short: name, department and
    // message, each on a line, as wide as the row.
    TTreeViewItem* desk = Find(Tree(), u"Front Desk", u"A");
    ASSERT_NE(desk, nullptr);
    // Scrolled into view first, since the pointer can only meet a visible row.
    Tree().ScrollToItem(desk);
    PointAt(*desk);
    EXPECT_EQ(List().GetCurrentTreeViewItem(), desk);
    ASSERT_TRUE(List().PopupHint->GetIsOpen());
    TStrings& lines = List().MemoMessage->GetLines();
    ASSERT_EQ(lines.GetCount(), 3);
    // The name gets a colon and the message quotation marks; the department stands as it is.
    EXPECT_EQ(lines.Get(0), u"Front Desk:");
    EXPECT_EQ(lines.Get(1), u"Reception");
    EXPECT_EQ(lines.Get(2), u"\"Back at three after the quarterly planning meeting with the regional office\"");
    TCustomPopupForm* popup = List().PopupHint->GetPopupForm();
    ASSERT_NE(popup, nullptr);
    const TRectF row = desk->GetAbsoluteRect();
    // The popup is a form of its own and is placed in screen coordinates, so the row's lower left
    // corner is converted before the comparison.
    const TPointF rowOnScreen = Picker->ClientToScreen({row.Left, row.Bottom});
    EXPECT_EQ(popup->GetLeft(), int(std::lround(rowOnScreen.X)));
    EXPECT_EQ(popup->GetTop(), int(std::lround(rowOnScreen.Y))) << "below the row";
    EXPECT_EQ(popup->GetWidth(), int(row.Width()));
    // Measures the popup's text again with the same font, wrapped at the row's width. The height
    // limit is so large that it never cuts, and the popup must be 12 higher than the text, rounded
    // up.
    TTextLayout layout;
    layout.Text = List().MemoMessage->GetText();
    layout.Font = List().MemoMessage->GetFont();
    layout.WordWrap = true;
    layout.MaxSize = TSizeF{row.Width(), 1e6f};
    EXPECT_EQ(popup->GetHeight(), int(std::ceil(layout.TextHeight()) + 12));
    EXPECT_GT(layout.TextHeight(), 3 * layout.Font.Size) << "three lines or more";
    EXPECT_TRUE(RenderFormToPNG(*popup, 1, fmxtest::Artefact("add-contacts-information.png")));

    // A row whose texts fit shows none; back on the long one it shows again, and goes when the pointer
    // leaves the list.
    PointAt(*Find(Tree(), u"DESKTOP team", u"A"));
    EXPECT_FALSE(List().PopupHint->GetIsOpen());
    PointAt(*desk);
    EXPECT_TRUE(List().PopupHint->GetIsOpen());
    // The title lies outside the list, so besides closing the popup the list must forget its
    // current row.
    PointAt(*Picker->LabelTitle);
    EXPECT_FALSE(List().PopupHint->GetIsOpen());
    EXPECT_EQ(List().GetCurrentTreeViewItem(), nullptr);

    // A host may keep it shut.
    List().OnCheckContextMenuOpened = [](TObject*) { return true; };
    PointAt(*desk);
    EXPECT_FALSE(List().PopupHint->GetIsOpen());
    Picker->Hide();
}

// Offered, the offline switch takes the room its text needs at the picker's first paint, keeping to the
// right edge; a click on it shows the offline contacts.
TEST_F(ContactsFromThePipe, TheOfflineSwitchGrowsToItsTextAtTheFirstPaintAndAClickShowsTheOfflineContacts) {
    // Destroyed first, because the assignment below would otherwise build the second picker while
    // the first still uses the same lists.
    Picker.reset();
    Picker = std::make_unique<TFormAddContacts>(
        nullptr, &Contacts.Contacts, &Contacts.GroupList, [](std::vector<TSharedBaseContact*>&) {}, true, true, false);
    Picker->SetBounds(0, 0, 414, 559);
    Picker->Show();
    Picker->Realign();
    TvxCheckBox& offline = *List().CheckBoxHideOfflineContacts;
    ASSERT_TRUE(offline.ParentedVisible());
    // The width before any paint; the growth is measured against it.
    EXPECT_EQ(offline.GetWidth(), 130);
    EXPECT_FALSE(Picker->GetFirstResizeDone());
    // This is the first paint, which does the resizing and sets the flag.
    Picker->MakeScreenshot(1);
    EXPECT_TRUE(Picker->GetFirstResizeDone());
    TTextLayout text;
    text.Text = offline.GetText();
    text.Font = offline.GetFont();
    EXPECT_GT(offline.GetWidth(), 130);
    EXPECT_GE(offline.GetWidth(), text.TextWidth() + 16) << "the box and the whole text";
    const TRectF tabs = List().RectangleTabs->GetAbsoluteRect(), box = offline.GetAbsoluteRect();
    // The right edge stays at the inner edge of the tab bar, so all the growth goes to the left,
    // towards the view boxes.
    EXPECT_EQ(box.Right, tabs.Right - List().RectangleTabs->GetPadding().GetRight());
    EXPECT_GT(box.Left, List().CheckboxSimpleList->GetAbsoluteRect().Right) << "clear of the view boxes";
    EXPECT_TRUE(RenderFormToPNG(*Picker, 1, fmxtest::Artefact("add-contacts-offline-switch.png")));
    const float width = offline.GetWidth();
    // A second paint must leave the width as it is.
    Picker->MakeScreenshot(1);
    EXPECT_EQ(offline.GetWidth(), width) << "only once";

    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A"}));
    // Also paints the form, so the rectangle read next is up to date for the click.
    PointAt(offline);
    const TRectF at = offline.GetAbsoluteRect();
    const float x = at.Left + at.Width() / 2, y = at.Top + at.Height() / 2;
    Picker->MouseDown(mbLeft, {ssLeft}, x, y);
    Picker->MouseUp(mbLeft, {}, x, y);
    EXPECT_FALSE(List().GetHideOfflineContacts());
    EXPECT_EQ(Names(Tree()), (std::vector<String>{u"b", u"A", u"c"}));
    Picker->Hide();
}

// The user's own entry.
class TSelf : public THXContact {
  public:
    // An ordinary online contact with a fresh id; only IsSelf sets it apart, as THXContact returns
    // false there.
    TSelf() : THXContact(TGUID::NewGuid(), u"Me", u"", u"", {}, scsOnline, false) {}
    bool IsSelf() override { return true; }
};

// Builds rows directly from contacts, with no pipe, so that the favourite buttons can be checked
// alone.
TEST(ContactRows, TheOwnRowHasNoFavouriteButtonAndOthersShowTheirMark) {
    fmxtest::InitGui();
    TSelf self;
    THXContact other(TGUID::NewGuid(), u"Ann", u"", u"line\r\ntwo", {}, scsOnline, false);
    // Declared after the contacts and before the rows, so on leaving the test the rows go first,
    // then the host, then the contacts they show.
    TForm host(nullptr);
    TFrameSharedContactListItem selfRow(&host, &self, true, true);
    EXPECT_TRUE(selfRow.LayoutFavorite->GetVisible());
    EXPECT_FALSE(selfRow.ButtonAddFavorite->GetVisible());
    EXPECT_FALSE(selfRow.ButtonRemoveFavorite->GetVisible());
    // The row does not watch the mark; UpdateContent must be called before the buttons follow it.
    // The own row shows neither button even when marked.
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
    // The line break, two characters in the message, becomes a single space.
    EXPECT_EQ(row.GetDisplayMessage(), u"line two");
    // With the third argument false the whole favourites area is hidden, although this contact is
    // marked.
    TFrameSharedContactListItem plain(&host, &other, false, true);
    EXPECT_FALSE(plain.LayoutFavorite->GetVisible());
}

TEST(ContactRules, NamesSortByTheirUpperCaseCodeValues) {
    // Unchanged, "alpha" would sort after "Zulu", because a is 97 and Z is 90; in upper case A is
    // 65 and comes first.
    EXPECT_LT(ContactSortName(u"alpha").compare(ContactSortName(u"Zulu")), 0);
    EXPECT_LT(ContactSortName(u"Zulu").compare(ContactSortName(u"\u00e9clair")), 0);
    EXPECT_EQ(ContactSortName(u"\u00e9a"), u"\u00e9A") << "only a to z change";
    // The names go against the priorities: A would come before b by name, but the high priority of
    // b decides.
    THXContactGroup high(u"b", scgpHigh), normal(u"A", scgpNormal), low(u"c", scgpLow);
    // Named "0", code 48, so by name alone it would precede group c; the rule that groups come
    // first must win.
    THXContact contact(TGUID::NewGuid(), u"0", u"", u"", {}, scsOnline, false);
    EXPECT_LT(CompareContactEntries(&high, &normal), 0);
    EXPECT_LT(CompareContactEntries(&normal, &low), 0);
    EXPECT_GT(CompareContactEntries(&low, &normal), 0);
    EXPECT_LT(CompareContactEntries(&low, &contact), 0) << "groups before contacts";
    // A missing entry compares as equal to anything, so a comparison with null yields no order.
    EXPECT_EQ(CompareContactEntries(nullptr, &contact), 0);
}

} // namespace
