// The contacts page, the add-contact wizard and the notifications page as a user meets them, in this
// process on offscreen windows against the local presence server: clicks in the contact tree, what a
// double click starts, the wizard's search and refusals, and a request's row and answers.
#include "contacts/views/LQ.Frame.Contacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/views/shared/Shared.Frame.ContactListItem.h"
#include "common/vxLanguage.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Notification.h"
#include "contacts/logic/LQ.TestSession.h"
#include "contacts/views/LQ.ContactTree.h"
#include "contacts/views/LQ.Form.AddContact.h"
#include "contacts/views/LQ.Form.ConfirmAddContactRequest.h"
#include "contacts/views/LQ.Form.CustomBehavior.h"
#include "contacts/views/LQ.Form.MessageSend.h"
#include "contacts/views/LQ.Form.ProgressWindow.h"
#include "contacts/views/LQ.Frame.AddContactConfirmationListItem.h"
#include "contacts/views/LQ.Frame.ChatListContactItem.h"
#include "contacts/views/LQ.Frame.Notification.h"
#include "contacts/views/LQ.MessageConfirm.h"
#include "contacts/views/LQ.View.Pages.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "controls/FMX.vxDisplayMessage.h"
#include "controls/FMX.vxPictures.h"
#include "controls/FMX.vxPopupForm.h"
#include "platform/fmx/FMX.DialogAnswers.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/CatalogScope.h"
#include "testing/TestSupport.h"

namespace {

using namespace lqtest;

// Base of the window tests: a session signed in as Alice, a 400 by 600 form to put a page on, and
// favourites kept in the fixture. A derived fixture calls this SetUp first and this TearDown last,
// since its own page needs both the form and the session.
struct PageTest : SessionTest {
    TvxXmlDocumentEx FavoritesDoc;
    // Built on the address of FavoritesDoc, which is why the document is declared first: members
    // are destroyed in reverse order, so the document outlives the object that points at it.
    TXMLFavoriteData Favorites{&FavoritesDoc};
    std::unique_ptr<TForm> Form;

    void SetUp() override {
        fmxtest::InitGui();
        std::filesystem::create_directories(VX_FMX_ARTEFACTS);
        SessionTest::SetUp();
        Favorites.SetSaveOnFree(false);
        Favorites.SetCurrentIndex(u"alice");
        // The account logic only borrows this pointer. TearDown sets it back to null before the
        // fixture, and Favorites with it, is destroyed.
        MyAccountLogic().SetFavoriteData(&Favorites);
        Oids.GetSelfTOID()->FCN = u"Alice";
        Oids.GetSelfTOID()->FState = csOnline;
        // Alice must have a row of her own: the group test expects her among Team's members, and
        // the double click test presses on her.
        GetActiveSettingsDao()->SetHideSelf(false);
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 600);
    }
    void TearDown() override {
        // The form goes first because it owns the pages built on it. Their destructors then still
        // find the session and its models alive, and what they leave for the main loop is served
        // just below.
        Form.reset();
        // A message a page showed is freed from the main loop once its page hid it: serve it, or that message
        // outlives the test (found by LeakSanitizer only where no stale pointer happens to reach it).
        ProcessMessages();
        // Hooks set by a test capture its local variables by reference, so none may stay behind
        // for the next test.
        LQPageHooks() = {};
        MyAccountLogic().SetFavoriteData(nullptr);
        SessionTest::TearDown();
    }
    // Adds a contact straight to the model, without the server. The record belongs to Oids, and a
    // page already showing does not learn of it from here: refresh the tree or send the model's
    // update afterwards. lSubscribed marks a contact of Alice's own list, which is what the wizard
    // checks when it refuses to add somebody twice.
    TMemberOID* Contact(const char* lLogin, const String& lCN, TPresenceState lState, bool lSubscribed = true) {
        TMemberOID* m = Oids.AddMemberOID(Oid(lLogin));
        m->FCN = lCN;
        m->FState = lState;
        m->FAccountSubscribed = lSubscribed;
        return m;
    }
    // The picture is dropped; what counts is that everything visible gets drawn once, with the
    // positions and records it holds at this moment.
    void Paint() { Form->MakeScreenshot(1); }
    // A click on a row as the user makes it.
    void ClickRow(TTreeViewItem* lRow, TShiftState lShift = {}) {
        ASSERT_NE(lRow, nullptr);
        // Showing, aligning and painting come before the rectangle is read, since a row has its
        // final place only once the form is laid out.
        Form->Show();
        Form->Realign();
        Paint();
        const TRectF r = lRow->GetAbsoluteRect();
        // Measured from the row's top left corner, so that a group is hit on its own line and not
        // on the members listed below it. A row at (0, 20) is pressed at (60, 30).
        const float x = r.Left + 60, y = r.Top + 10;
        Form->MouseMove(lShift, x, y);
        // The left button counts as held only during the press; the release reports lShift alone.
        // A Ctrl click is therefore Ctrl with Left going down and Ctrl going up.
        Form->MouseDown(mbLeft, lShift + TShiftState{ssLeft}, x, y);
        Form->MouseUp(mbLeft, lShift, x, y);
    }
    // The second press of a double click, as the window reports it.
    void DoubleClickRow(TTreeViewItem* lRow) {
        // A complete single click comes first, as with a real mouse, so the row is already
        // selected when the press marked ssDouble arrives. The rectangle is read again because
        // that click may have moved the rows.
        ClickRow(lRow);
        const TRectF r = lRow->GetAbsoluteRect();
        const float x = r.Left + 60, y = r.Top + 10;
        Form->MouseDown(mbLeft, TShiftState{ssLeft, ssDouble}, x, y);
        Form->MouseUp(mbLeft, {}, x, y);
    }
};

// The contact page over a small model: group Team holds Alice, Bob and Carol, all online, while
// Dave is offline and in no group. The tests below count on exactly these names and states.
struct ContactsPage : PageTest {
    TFrameContacts* Page = nullptr;
    void SetUp() override {
        PageTest::SetUp();
        // Bob and Carol are not subscribed, so they are known through Team, whereas Dave is a
        // subscribed contact. Node() looks both at the top level and inside groups, so the tests
        // need not care where a row hangs.
        TMemberOID* bob = Contact("bob", u"Bob", csOnline, false);
        TMemberOID* carol = Contact("carol", u"Carol", csOnline, false);
        Contact("dave", u"Dave", csOffline);
        TGroupOID* team = Oids.AddGroupOID(TGUID::NewGuid());
        team->FCN = u"Team";
        Oids.AddMemberToGroup(team->FOid, Oids.GetSelfOid(), 0);
        Oids.AddMemberToGroup(team->FOid, bob->FOid, 0);
        Oids.AddMemberToGroup(team->FOid, carol->FOid, 0);
        // Owned by the form, so it is never deleted here; Form.reset() in the base TearDown
        // destroys it.
        Page = new TFrameContacts(Form.get());
        Page->SetAlign(TAlignLayout::Client);
        Page->SetParent(Form.get());
        Page->Bind(&Oids);
        // Dave is offline and would have no row if offline contacts were hidden.
        Page->GetFrameContactList().FrameSharedContactList->SetHideOfflineContacts(false);
        // The contacts were added before the page was bound, so the tree is built once by hand.
        Page->GetFrameContactList().RefreshTree();
    }
    void TearDown() override {
        // The page stops answering the model before either is torn down; otherwise a late tree
        // event could reach a page that no longer exists.
        Page->Bind(nullptr);
        PageTest::TearDown();
    }
    TvxColoredTreeView& Tree() { return *Page->GetFrameContactList().FrameSharedContactList->TreeViewContact; }
    // Finds a row by display name among the top items and their direct children, a top item before
    // its own children; null when there is none. Ask again after each rebuild instead of keeping
    // the pointer, because a rebuild replaces the rows.
    TTreeViewItem* Node(const String& lName) {
        for (int i = 0; i < Tree().GetCount(); ++i) {
            TTreeViewItem* top = Tree().GetItem(i);
            // A row carries its record as the tag object. Rows tagged with something else, or with
            // nothing, fail the cast and are passed over.
            if (auto* t = dynamic_cast<TSharedBaseContact*>(top->GetTagObject()); t && t->GetDisplayName() == lName)
                return top;
            for (int k = 0; k < top->GetCount(); ++k)
                if (auto* c = dynamic_cast<TSharedBaseContact*>(top->GetItem(k)->GetTagObject());
                    c && c->GetDisplayName() == lName)
                    return top->GetItem(k);
        }
        return nullptr;
    }
    std::vector<String> Selected() {
        std::vector<String> names;
        for (int i = 0; i < Tree().GetSelectionCount(); ++i)
            if (auto* t = dynamic_cast<TSharedBaseContact*>(Tree().GetSelection(i)->GetTagObject()))
                names.push_back(t->GetDisplayName());
        // Sorted so that the expectations depend on what is selected and not on the order in which
        // the tree took it up.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Follows one selection through five steps. Bob alone is one name; a plain click on Team replaces
// him by the group and its three members; Ctrl on Dave makes it five; a plain click on Dave drops
// the other four; the rebuild after that changes nothing.
TEST_F(ContactsPage, APlainClickOnAGroupSelectsItsMembersAndCtrlKeepsTheSelection) {
    ClickRow(Node(u"Bob"));
    EXPECT_EQ(Selected(), std::vector<String>{u"Bob"});
    ClickRow(Node(u"Team"));
    EXPECT_EQ(Selected(), (std::vector<String>{u"Alice", u"Bob", u"Carol", u"Team"}));
    EXPECT_TRUE(Page->GetButtonSendMessage().GetEnabled());
    ClickRow(Node(u"Dave"), {ssCtrl});
    EXPECT_EQ(Selected(), (std::vector<String>{u"Alice", u"Bob", u"Carol", u"Dave", u"Team"}));
    ClickRow(Node(u"Dave"));
    EXPECT_EQ(Selected(), std::vector<String>{u"Dave"});
    // Another contact's presence changes: the tree is built again and keeps the selection.
    TMemberOID* carol = Oids.GetMemberTOid(Oid("carol"));
    carol->FState = csAway;
    // The state was written straight into the record, so the model has to be told to pass the
    // change on. The page answers by building its rows anew, and the selection has to be carried
    // over to new rows.
    Oids.UpdateTreeNodesForOid(carol);
    EXPECT_EQ(Selected(), std::vector<String>{u"Dave"});
    EXPECT_FALSE(Page->GetButtonNewChat().GetEnabled()) << "only an offline contact";
    Form->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-contacts-page.png")));
}

TEST_F(ContactsPage, ADoubleClickStartsWhatTheDefaultMessageTypeSaysOnlyForContactsItCanReach) {
    std::vector<std::string> started;
    TLQPageHooks& hooks = LQPageHooks();
    // Writes the kind and then each contact's name, so a chat with Bob reads "chat Bob". The entry
    // shows both which action ran and for whom, and a second unwanted start would show as a second
    // entry.
    const auto log = [&](const char* lKind, const TContactSelection& lContacts) {
        std::string entry = lKind;
        for (TSharedBaseContact* c : lContacts)
            entry += " " + S(c->GetDisplayName());
        started.push_back(entry);
    };
    // With the three hooks set, a double click ends in the log instead of opening a confirmation
    // window.
    hooks.ShowConfirmationForChat = [&](const TContactSelection& c, bool) { log("chat", c); };
    hooks.ShowConfirmationForMeeting = [&](const TContactSelection& c) { log("meeting", c); };
    hooks.ShowConfirmationForMessage = [&](const TContactSelection& c, bool) { log("message", c); };
    // An empty list means the double click must start nothing. Dave is offline, so chat and
    // meeting are refused, yet a pop-up message to him is allowed; Alice is online but cannot chat
    // with herself; with dmtNone even Bob, who is reachable, gets nothing.
    struct TCase {
        int32_t Type;
        const char16_t* Row;
        std::vector<std::string> Started;
    } cases[] = {
        {dmtNone, u"Bob", {}},
        {dmtChatMessage, u"Dave", {}},
        {dmtChatMessage, u"Alice", {}},
        {dmtMeeting, u"Dave", {}},
        {dmtChatMessage, u"Bob", {"chat Bob"}},
        {dmtMeeting, u"Bob", {"meeting Bob"}},
        {dmtPopupMessage, u"Dave", {"message Dave"}},
    };
    for (const TCase& c : cases) {
        started.clear();
        // Changed while the page is already up, so the page has to read the setting at the double
        // click and not once when it is built.
        GetActiveSettingsDao()->SetDefaultMessageType(c.Type);
        DoubleClickRow(Node(c.Row));
        EXPECT_EQ(started, c.Started) << "type " << c.Type << " on " << S(c.Row);
    }
}

// A contact's row shows its own picture drawn round where its presence brought one, else its initials on the
// name's colour (never a blank disc); an offline contact shows its initials.
TEST_F(ContactsPage, ARowShowsTheContactsPictureOrItsInitials) {
    Oids.GetMemberTOid(Oid("bob"))->FPicture = lqviewstest::OneColourPicture(0xFF20A040);
    // The picture was put into the record behind the page's back; the row takes it up when the
    // tree is built again.
    Page->GetFrameContactList().RefreshTree();
    Form->Show();
    Form->Realign();
    Paint();
    const std::unique_ptr<TBitmap> shot = Form->MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-contact-rows-pictures.png")));
    // Only Bob has a picture, so his colour is the picture's; Carol, online, and Dave, offline,
    // both fall back to the colour derived from their names.
    const struct {
        const char16_t* Name;
        TAlphaColor Top; // above the initials
    } rows[] = {{u"Bob", 0xFF20A040}, {u"Carol", NameColor(u"Carol")}, {u"Dave", NameColor(u"Dave")}};
    for (const auto& r : rows) {
        TTreeViewItem* node = Node(r.Name);
        ASSERT_NE(node, nullptr) << S(r.Name);
        TFrameSharedContactListItem* cell = nullptr;
        // The cell is a child control of the tree row, next to whatever else the row holds; the
        // loop ends at the first one found.
        for (int i = 0; i < node->GetChildrenCount() && !cell; ++i)
            cell = dynamic_cast<TFrameSharedContactListItem*>(node->GetChild(i));
        ASSERT_NE(cell, nullptr) << S(r.Name);
        // Points are fractions of the picture's box. For a disc of radius 0.5 round (0.5, 0.5),
        // the point (0.5, 0.15) lies 0.35 from the centre and is inside, above the letters. The
        // point (0.03, 0.03) lies about 0.66 away and is outside, so there the row's background
        // must show.
        EXPECT_TRUE(lqviewstest::NearColor(lqviewstest::PixelIn(*shot, *cell->ImageContact, 0.5f, 0.15f), r.Top))
            << S(r.Name) << std::hex << " " << lqviewstest::PixelIn(*shot, *cell->ImageContact, 0.5f, 0.15f);
        EXPECT_FALSE(lqviewstest::NearColor(lqviewstest::PixelIn(*shot, *cell->ImageContact, 0.03f, 0.03f), r.Top))
            << S(r.Name) << ": drawn round";
    }
}

// A contact coming online pops up a notice with the contact's picture, or its initials on its name's colour, drawn
// round in the icon's place beside the header.
TEST_F(ContactsPage, APresenceNoticeShowsTheContactsPictureOrItsInitialsRound) {
    Oids.GetMemberTOid(Oid("bob"))->FPicture = lqviewstest::OneColourPicture(0xFF20A040, 100);
    const struct {
        const char* Login;
        const char* Header;
        TAlphaColor Picture;
    } cases[] = {{"bob", "Bob went online", 0xFF20A040}, {"carol", "Carol went online", NameColor(u"Carol")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Login);
        // Lives for one round of the loop only, and the notice shown for it is hidden before the
        // round ends.
        TStatusData data(Oids.GetMemberTOid(Oid(c.Login)), 5000, u"Online");
        Page->ShowContactNotificationUI(&data);
        TvxPopupForm* popup = nullptr;
        // Looks through all forms of the application, since the page does not hand out its notice.
        // Only a visible one counts: Bob's, hidden at the end of its round, must not be taken for
        // Carol's.
        for (int i = 0; i < Screen->GetFormCount() && !popup; ++i)
            if (auto* f = dynamic_cast<TvxPopupForm*>(Screen->GetForm(i)); f && f->GetVisible()) popup = f;
        ASSERT_NE(popup, nullptr);
        TPaintBox* icon = nullptr;
        TLabel* header = nullptr;
        // Takes the last paint box and the last label among the panel's direct children. The text
        // check below confirms that this label is the header.
        for (int i = 0; i < popup->GetPanel().GetChildrenCount(); ++i) {
            if (auto* p = dynamic_cast<TPaintBox*>(popup->GetPanel().GetChild(i))) icon = p;
            if (auto* l = dynamic_cast<TLabel*>(popup->GetPanel().GetChild(i))) header = l;
        }
        ASSERT_TRUE(icon && header);
        EXPECT_EQ(S(header->GetText()), c.Header);
        const std::unique_ptr<TBitmap> shot = popup->MakeScreenshot(1);
        shot->SaveToFile(UTF8Decode(fmxtest::Artefact(std::string("lq-presence-notice-") + c.Login + ".png")));
        // The same test for roundness as in the rows: (0.5, 0.1) is 0.4 from the centre and inside
        // the disc, (0.04, 0.04) is about 0.65 away and outside it.
        const TAlphaColor top = lqviewstest::PixelIn(*shot, *icon, 0.5f, 0.1f);
        EXPECT_TRUE(lqviewstest::NearColor(top, c.Picture)) << std::hex << top;
        EXPECT_FALSE(lqviewstest::NearColor(lqviewstest::PixelIn(*shot, *icon, 0.04f, 0.04f), c.Picture))
            << "drawn round";
        // Hidden before the next contact's turn, so that the search for a visible notice finds
        // that contact's own.
        popup->HidePopup();
    }
}

// The add-contact wizard driven through its controls. Errors collects what it would have told the
// user, each as a pair of title and text.
struct Wizard : PageTest {
    std::unique_ptr<TFormAddContact> W;
    std::vector<std::pair<String, String>> Errors;
    void SetUp() override {
        PageTest::SetUp();
        W = std::make_unique<TFormAddContact>(nullptr);
        // Takes the place of the error window, so a refusal returns at once and the test goes on.
        W->FShowError = [this](const String& a, const String& b) { Errors.emplace_back(a, b); };
    }
    void TearDown() override {
        // The wizard is destroyed while the session and its server still exist.
        W.reset();
        PageTest::TearDown();
    }
    void Search(const String& lText) {
        W->GetEditSearch().SetText(lText);
        // Runs the click handler directly, so the wizard need not be shown. It also runs when the
        // button is disabled, which is why the tests check GetEnabled() separately.
        W->GetButtonSearch().OnClick(&W->GetButtonSearch());
    }
    void Next() { W->GetButtonNext().OnClick(&W->GetButtonNext()); }
    // The frame that draws a result hangs on its list item as the tag object. The index must be
    // below the list's count, so the tests check that count or loop up to it before they call
    // this.
    TFrameAddContactConfirmationListItem& Cell(int i) {
        auto* cell =
            dynamic_cast<TFrameAddContactConfirmationListItem*>(W->GetListResults().GetListItem(i)->GetTagObject());
        EXPECT_NE(cell, nullptr);
        return *cell;
    }
};

// Every account found is a row of its own: the round picture (the directory gives none, so the initials on the
// name's colour), the name, full name, department and city; the header has its picture.
TEST_F(Wizard, EachAccountFoundIsARowWithItsInitialsDrawnRoundAndItsDetails) {
    // Replaces the server's own answer to getaccounts with one carrying last name, department and
    // city, so each label has something to show. The oid is the server's real one for Carol.
    Server.SetCommandHandler("getaccounts", [](TvxPresenceServer& lServer, const TvxPresenceServer::TCommandContext&) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer>\n  <account>\n    <elem name=\"oid\">" +
               lServer.AccountOid("carol") +
               "</elem>\n    <elem name=\"cn\">Carol</elem>\n    <elem name=\"firstname\">Carol</elem>\n"
               "    <elem name=\"lastname\">Jones</elem>\n    <elem name=\"department\">Sales</elem>\n"
               "    <elem name=\"city\">Leeds</elem>\n  </account>\n</answer>\n";
    });
    Search(u"carol");
    ASSERT_EQ(W->GetListResults().GetCount(), 1);
    TFrameAddContactConfirmationListItem& row = Cell(0);
    EXPECT_EQ(row.LabelName->GetText(), u"Carol");
    // First and last name joined by a blank, unlike the label above it, which shows the account's
    // cn.
    EXPECT_EQ(row.LabelFullName->GetText(), u"Carol Jones");
    EXPECT_EQ(row.LabelDepartment->GetText(), u"Sales");
    EXPECT_EQ(row.LabelCity->GetText(), u"Leeds");
    // True while the picture is one drawn by the program, here the initials; a picture supplied by
    // the contact gives false, as the request dialog's test shows.
    EXPECT_TRUE(row.ImageContact->GetBuiltIn());
    // The header's picture may sit in either of two places, and one of them filled is enough.
    EXPECT_TRUE(W->GetImageHeader().GetMultiResBitmap().First() != nullptr ||
                !W->GetImageHeader().GetBitmap().IsEmpty());
    W->Show();
    const std::unique_ptr<TBitmap> shot = W->MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-wizard-results.png")));
    EXPECT_GE(W->GetListResults().GetListItem(0)->GetHeight(), TFrameAddContactConfirmationListItem::cHeight);
    // Above the letters the disc has the name's colour; its bounding box's corner is the row's, not the disc's.
    EXPECT_TRUE(
        lqviewstest::NearColor(lqviewstest::PixelIn(*shot, *row.ImageContact, 0.5f, 0.12f), NameColor(u"Carol")));
    EXPECT_FALSE(
        lqviewstest::NearColor(lqviewstest::PixelIn(*shot, *row.ImageContact, 0.04f, 0.04f), NameColor(u"Carol")));
    W->Hide();
}

TEST_F(Wizard, AnEmptySearchDoesNothingAndOneWithoutResultSaysSo) {
    // Blanks count as empty: the wizard neither asks the server nor claims that nothing was found.
    // The second search does ask and gets no account, and only then does the label appear.
    Search(u"  ");
    EXPECT_FALSE(W->GetLabelNotFound().GetVisible());
    EXPECT_TRUE(Server.Requests().empty());
    Search(u"nobody@nowhere");
    EXPECT_TRUE(W->GetLabelNotFound().GetVisible());
    EXPECT_FALSE(W->GetButtonNext().GetEnabled());
}

TEST_F(Wizard, AContactAlreadyListedIsRefusedOnTheFirstPage) {
    Contact("bob", u"Bob", csOnline, true);
    Search(u"bob");
    ASSERT_EQ(W->GetListResults().GetCount(), 1);
    // A single result can be taken at once, without choosing it. With three results, as in the
    // next test, the button waits for a choice.
    EXPECT_TRUE(W->GetButtonNext().GetEnabled());
    Next();
    // The refusal happens before the page is changed, so the user stays with the results and can
    // choose somebody else.
    EXPECT_EQ(W->GetCurrentPageState(), TFormAddContact::cpsPage1);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].second, u"The contact you want to add is already in your contact list.");
}

TEST_F(Wizard, OnlyTheChosenRowsAreAskedAndARefusalKeepsThePageWithItsText) {
    Search(u"a"); // alice, carol, dave
    ASSERT_EQ(W->GetListResults().GetCount(), 3);
    EXPECT_FALSE(W->GetButtonNext().GetEnabled()) << "nothing chosen yet";
    // Carol's row is found by name because the order of the results is not fixed here.
    for (int i = 0; i < W->GetListResults().GetCount(); ++i)
        if (Cell(i).LabelName->GetText() == u"Carol") W->GetListResults().GetListItem(i)->SetIsSelected(true);
    // The rows were selected from code, so the list's change handler is called by hand; it is what
    // a user's choice would trigger and what lets the wizard see the selection.
    W->GetListResults().OnChange(&W->GetListResults());
    Next();
    ASSERT_EQ(W->GetCurrentPageState(), TFormAddContact::cpsPage2);
    // Each code is an answer of the server to the subscribe request. All three give the same title
    // and stay on page two, but only code 2 has a text of its own; 9 and 1 leave the text empty.
    struct TCase {
        int Code;
        const char16_t* Text;
    } cases[] = {
        {9, u""}, {1, u""}, {2, u"The contact which you are trying to add is invalid. Do you want to try again?"}};
    for (const TCase& c : cases) {
        Errors.clear();
        // One fault is queued for each Next and used up by it. Were one left over, the successful
        // Next after the loop would fail as well.
        Server.AddFault({"subscribe", TvxPresenceServer::TFaultKind::ErrorCode, c.Code});
        Next();
        EXPECT_EQ(W->GetCurrentPageState(), TFormAddContact::cpsPage2) << c.Code;
        ASSERT_EQ(Errors.size(), 1u) << c.Code;
        EXPECT_EQ(Errors[0].first, u"Add contact failed!");
        EXPECT_EQ(Errors[0].second, c.Text) << c.Code;
    }
    // Forgets the three refused attempts, so the count below covers the last Next alone. It proves
    // that alice and dave, found but not chosen, were not asked.
    Server.ClearRequests();
    Next();
    EXPECT_EQ(W->GetCurrentPageState(), TFormAddContact::cpsPage3);
    int subscribes = 0;
    for (const auto& r : Server.Requests())
        if (r.Command == "subscribe") ++subscribes;
    EXPECT_EQ(subscribes, 1) << "one request, to the chosen row";
}

// The footer row reads Back, Next, Cancel with Cancel at the right edge; the last page's "OK" is the wizard's
// own caption, which a language change must not turn back into "Next".
TEST_F(Wizard, TheFooterReadsBackNextCancelAndTheLastPagesOkOutlivesALanguageChange) {
    W->Show();
    W->Realign();
    TvxButton &back = W->GetButtonBack(), &next = W->GetButtonNext(), &cancel = W->GetButtonCancel();
    EXPECT_FALSE(back.GetVisible()) << "no way back from the first page";
    // Set directly, which spares the search and the choice; only the footer matters here.
    W->SetCurrentPageState(TFormAddContact::cpsPage2);
    W->Realign();
    EXPECT_EQ(back.GetText(), u"Back");
    EXPECT_EQ(next.GetText(), u"Next");
    EXPECT_EQ(cancel.GetText(), u"Cancel");
    const TRectF b = back.GetAbsoluteRect(), n = next.GetAbsoluteRect(), c = cancel.GetAbsoluteRect();
    // Cancel ends 10 from the right edge: in a client area 500 wide its right side is at 490. The
    // bottom of the row keeps the same distance.
    EXPECT_FLOAT_EQ(c.Right, W->GetClientWidth() - 10);
    EXPECT_LT(b.Right, n.Left);
    EXPECT_LT(n.Right, c.Left);
    EXPECT_FLOAT_EQ(n.Bottom, W->GetClientHeight() - 10);
    W->SetCurrentPageState(TFormAddContact::cpsPage3);
    W->Realign();
    // Emptied first, so that the caption seen afterwards can only have been written by the
    // language change. The page reached last decides it: "OK", not the "Next" of the earlier
    // pages.
    next.SetText(u"");
    UILanguage().ReloadLanguage();
    EXPECT_EQ(next.GetText(), u"OK");
    EXPECT_FALSE(back.GetVisible());
    EXPECT_FALSE(cancel.GetVisible());
    W->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-wizard-done-page.png")));
    W->Hide();
}

// The notifications page, fed through the notification logic. Badges keeps each count the page
// reports, in order, so a test can check the latest with back() or the whole history.
struct NotificationsPage : PageTest {
    TFrameNotification* Page = nullptr;
    std::vector<int32_t> Badges;
    void SetUp() override {
        PageTest::SetUp();
        Page = new TFrameNotification(Form.get());
        Page->SetAlign(TAlignLayout::Client);
        Page->SetParent(Form.get());
        Page->FOnUpdateBadgCount = [this](int32_t n) { Badges.push_back(n); };
        Form->Show();
    }
    void TearDown() override {
        // The logic is reached through a global function and outlives the test, so its list is
        // emptied here, or the next test would start with old requests. This runs before the base
        // TearDown destroys the page that shows them.
        NotificationLogic().ClearNotificationList();
        PageTest::TearDown();
    }
    // lLogin's request to add Alice, as the server holds it and her poll brings it.
    void Request(const char* lLogin) {
        // The request must exist on the server too, because accepting or declining it is answered
        // there. The notification itself is handed straight to the logic, without waiting for a
        // poll.
        Server.AddContactRequest(lLogin, "alice");
        auto d = std::make_unique<TCommandData>();
        d->FSenderOid = Oid(lLogin);
        // The name is the bare login, so the rows read "bob" and not "Bob" as in the contact
        // page's tests.
        d->FSenderCN = UTF8Decode(lLogin);
        NotificationLogic().OnAddSubscriptionNotification(std::move(d));
    }
};

TEST_F(NotificationsPage, ARequestIsListedAndADeclineTheServerRefusesKeepsIt) {
    EXPECT_TRUE(Page->GetLayoutNoNotification().GetVisible());
    Request("bob");
    EXPECT_FALSE(Page->GetLayoutNoNotification().GetVisible());
    EXPECT_EQ(Badges, std::vector<int32_t>{1});
    ASSERT_EQ(Page->GetRows().size(), 1u);
    TFrameNotificationListItem& row = *Page->GetRows()[0];
    EXPECT_EQ(row.GetLabelName().GetText(), u"bob");
    Paint();
    Form->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-notifications-page.png")));
    // The server answers a decline with 0: not the 3 that means done.
    row.GetButtonDecline().OnClick(&row.GetButtonDecline());
    // A decline the server does not confirm leaves the request in the list. It still counts as
    // read, so the badge falls to 0 while one notification remains.
    EXPECT_EQ(NotificationLogic().GetNotificationItemCount(), 1);
    EXPECT_EQ(Badges.back(), 0) << "marked read";
    // The fault is used here to make the server answer 3, the code a decline takes as success, so
    // the same click now removes the request.
    Server.AddFault({"confirmsubscription", TvxPresenceServer::TFaultKind::ErrorCode, 3});
    row.GetButtonDecline().OnClick(&row.GetButtonDecline());
    EXPECT_EQ(NotificationLogic().GetNotificationItemCount(), 0);
    EXPECT_TRUE(Page->GetLayoutNoNotification().GetVisible());
}

TEST_F(NotificationsPage, AcceptingAnswersTheServerAndTakesTheRequestAway) {
    Request("carol");
    ASSERT_EQ(Page->GetRows().size(), 1u);
    TFrameNotificationListItem& row = *Page->GetRows()[0];
    row.GetButtonAccept().OnClick(&row.GetButtonAccept());
    EXPECT_EQ(NotificationLogic().GetNotificationItemCount(), 0);
    // The row is read after its notification has gone, so the page must hide it and not free it:
    // its own button's click handler is still running at that point.
    EXPECT_FALSE(row.GetVisible());
}

} // namespace

namespace {

TEST_F(NotificationsPage, MoreInfoShowsWhoAsksAndPostponingKeepsTheRequestMarkedRead) {
    // Dave has given his profile a picture.
    TAPSConnectAnswer answer;
    ASSERT_EQ(Session->Connect(u"dave", u"pw", 1, csOnline, answer), 0);
    // Calls to the server run under the session in this variable. It is switched to Dave's for the
    // picture and back to Alice's afterwards; without the first switch the picture would become
    // Alice's.
    APSSessionID = answer.SessionID;
    ASSERT_EQ(Session->SetAccountPicture(lqviewstest::OneColourPicture(0xFFD02020)), 0);
    ASSERT_EQ(Session->Connect(u"alice", u"pw", 1, csOnline, answer), 0);
    APSSessionID = answer.SessionID;
    Request("dave");
    ASSERT_EQ(Page->GetRows().size(), 1u);
    TFrameNotificationListItem& row = *Page->GetRows()[0];
    ASSERT_TRUE(row.GetButtonMore().GetVisible());
    String explanation;
    // The starting values are chosen to fail: if the dialog never came up, drawn would stay true
    // and centre would not be red.
    TAlphaColor centre = 0;
    bool drawn = true;
    // Called in place of the modal window with the dialog ready built; the value returned counts
    // as the user's button.
    Page->FConfirmAnswer = [&](TFormConfirmAddContactRequest& lForm) {
        explanation = lForm.GetLabelExplanation().GetText();
        lForm.Show();
        const std::unique_ptr<TBitmap> shot = lForm.MakeScreenshot(1);
        shot->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-contact-request.png")));
        centre = lqviewstest::PixelIn(*shot, lForm.GetImageContact(), 0.5f, 0.5f);
        drawn = lForm.GetImageContact().GetBuiltIn();
        return TFormConfirmAddContactRequest::cPostpone;
    };
    row.GetButtonMore().OnClick(&row.GetButtonMore());
    EXPECT_EQ(explanation, u"dave wants to add you to his/her contact list. Do you Approve?");
    // The sender's own picture, as the server holds it, drawn round.
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(lqviewstest::NearColor(centre, 0xFFD02020)) << std::hex << centre;
    EXPECT_EQ(NotificationLogic().GetNotificationItemCount(), 1);
    // Postponing keeps the request but marks it read, so the total stays 1 while the unread count
    // is 0. That leaves the row's button usable for the second answer below.
    EXPECT_EQ(NotificationLogic().GetUnReadNotificationItemCount(), 0);
    Page->FConfirmAnswer = [](TFormConfirmAddContactRequest&) { return TFormConfirmAddContactRequest::cApprove; };
    row.GetButtonMore().OnClick(&row.GetButtonMore());
    EXPECT_EQ(NotificationLogic().GetNotificationItemCount(), 0);
}

// The request's footer reads Approve, Decline, Postpone from the left, each click ends the dialog with its own
// answer, and a language change keeps the three captions.
TEST_F(PageTest, TheRequestDialogsButtonsReadApproveDeclinePostponeAndEachGivesItsAnswer) {
    // Built without owner and without request data, since only the footer is tested.
    TFormConfirmAddContactRequest form(nullptr, nullptr);
    form.Show();
    form.Realign();
    const struct {
        TvxButton& Button;
        const char16_t* Caption;
        TModalResult Result;
    } cases[] = {{form.GetButtonApprove(), u"Approve", TFormConfirmAddContactRequest::cApprove},
                 {form.GetButtonDecline(), u"Decline", TFormConfirmAddContactRequest::cDecline},
                 {form.GetButtonPostpone(), u"Postpone", TFormConfirmAddContactRequest::cPostpone}};
    // The language change puts the dialog's own captions back.
    for (const auto& c : cases)
        c.Button.SetText(u"");
    UILanguage().ReloadLanguage();
    // Below any position in the window, so the first button passes even at 0. After that each
    // button has to begin further right than the one before, which fixes the order of the table.
    float left = -1;
    for (const auto& c : cases) {
        EXPECT_EQ(c.Button.GetText(), c.Caption);
        EXPECT_TRUE(c.Button.GetVisible()) << S(c.Caption);
        EXPECT_GT(c.Button.GetAbsoluteRect().Left, left) << S(c.Caption);
        left = c.Button.GetAbsoluteRect().Left;
        // Cleared before each click, or the answer of the previous button could pass for this
        // one's.
        form.SetModalResult(mrNone);
        c.Button.Click();
        EXPECT_EQ(form.GetModalResult(), c.Result) << S(c.Caption);
    }
    EXPECT_FLOAT_EQ(form.GetButtonPostpone().GetAbsoluteRect().Right, form.GetClientWidth() - 10);
    form.Hide();
}

TEST(ContactRequest, TheInformationIsTheIntroductionOrTheSendersNames) {
    // An introduction wins over the account's details. Without one, the names and the department
    // are shown, the department after a carriage return; without an introduction and without an
    // account the text is empty.
    TAccountData a;
    a.SetFirstName(u"Dave");
    a.SetLastName(u"Jones");
    a.SetDepartment(u"Sales");
    EXPECT_EQ(ContactRequestInformation(u"dave", u"Hi", &a), u"dave says, \"Hi\"");
    EXPECT_EQ(ContactRequestInformation(u"dave", u"", &a), u"Dave Jones\rSales");
    a.SetLastName(u"");
    EXPECT_EQ(ContactRequestInformation(u"dave", u"", &a), u"DaveSales");
    EXPECT_EQ(ContactRequestInformation(u"dave", u"", nullptr), u"");
}

} // namespace

namespace {

TEST_F(ContactsPage, TheCustomBehaviourWindowShowsTheFirstContactsOptionsAndWritesThemToAllWithTheCustomLevel) {
    TvxXmlDocumentEx doc;
    TXMLOidXtraData xtra(&doc);
    xtra.SetSaveOnFree(false);
    // The store works on one record at a time: the index picks the account and SetOid the contact,
    // and the getters and setters after it apply to that contact. The checks at the end therefore
    // call SetOid before they read.
    xtra.SetCurrentIndex(u"alice");
    // The logic borrows a local object; the pointer is set back to null at the end, before xtra
    // goes out of scope.
    ContactLogic().FOidXtraData = &xtra;
    xtra.SetOid(Oid("bob"));
    xtra.SetCustomSoundOnChat(true);
    xtra.SetCustomChatSound(u"invite.wav");
    // A sound file of Bob's own, on disk.
    vxtest::TempDir dir;
    const std::string bell = dir.File("bell.wav");
    std::ofstream(bell) << "RIFF";
    // The store keeps the full path, while the window lists the file by its bare name: "bell.wav"
    // is shown, and the whole path is still there after OK.
    xtra.SetCustomPopupSound(UTF8Decode(bell));
    // The order of the clicks matters: Bob comes first, so his options fill the window. Carol is
    // added with Ctrl and has none of her own until OK is pressed.
    ClickRow(Node(u"Bob"));
    ClickRow(Node(u"Carol"), {ssCtrl});
    Page->UpdateContextMenu();
    EXPECT_TRUE(Page->FindMenuItem(u"MenuItemManage")->GetVisible());
    bool shownTicked = false;
    String chatSoundShown, popupSoundShown;
    Page->FModalAnswer = [&](TForm& lForm) {
        auto& form = dynamic_cast<TFormCustomBehavior&>(lForm);
        TFrameSettingsNotificationDefinition& f = form.GetFrame();
        // Read before anything is changed, so these are the values the window came up with.
        shownTicked = f.CheckBoxChatPlaySound->GetIsChecked();
        chatSoundShown =
            f.ComboBoxChatSoundFile->GetSelected() ? f.ComboBoxChatSoundFile->GetSelected()->GetText() : String();
        // The window's message controls belong to what the store calls popup: the sound set with
        // SetCustomPopupSound appears in this box, and the tick set below is read back through
        // GetCustomSoundOnPopup.
        popupSoundShown =
            f.ComboBoxMessageSoundFile->GetSelected() ? f.ComboBoxMessageSoundFile->GetSelected()->GetText() : String();
        form.Show();
        form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-custom-behavior.png")));
        f.CheckBoxMessagePlaySound->SetIsChecked(true);
        f.ComboBoxInvitationSoundFile->SetItemIndex(0);
        // The OK handler takes the changes over from the controls. The mrOk returned afterwards
        // tells the page that the window was confirmed.
        form.ButtonOK->OnClick(form.ButtonOK);
        return mrOk;
    };
    TMenuItem* custom = Page->FindMenuItem(u"MenuItemPriorityCustom");
    custom->OnClick(custom);
    EXPECT_TRUE(shownTicked) << "the window shows the first contact's options";
    EXPECT_EQ(chatSoundShown, u"invite.wav");
    EXPECT_EQ(popupSoundShown, u"bell.wav");
    // Both contacts must hold the whole set, Bob's earlier chat sound included, so Carol receives
    // options that were never changed in the window.
    for (const char* login : {"bob", "carol"}) {
        xtra.SetOid(Oid(login));
        EXPECT_EQ(xtra.GetAlertLevel(), cCustomAlertLevel) << login;
        EXPECT_TRUE(xtra.GetCustomSoundOnChat()) << login;
        EXPECT_TRUE(xtra.GetCustomSoundOnPopup()) << login;
        EXPECT_EQ(xtra.GetCustomChatSound(), u"invite.wav") << login;
        EXPECT_EQ(xtra.GetCustomPopupSound(), UTF8Decode(bell)) << login;
        EXPECT_EQ(xtra.GetCustomMessageSound(), u"nudge.wav") << login;
    }
    xtra.SetOid(Oid("dave"));
    EXPECT_EQ(xtra.GetAlertLevel(), 0) << "not chosen";
    ContactLogic().FOidXtraData = nullptr;
}

// Checks the rule alone, without page or window: plain input goes in and a set of flags comes out.
TEST(ContactRules, TheContactMenuFollowsTheSelectionAndThePermissions) {
    TContactMenuInput in;
    // An untouched input means nothing is selected, and then even the priority entry is off.
    EXPECT_FALSE(ContactMenuFor(in).Priority);
    in.Selected = true;
    TContactMenuItems m = ContactMenuFor(in);
    // A selection alone is enough for messages and priority, since these also work for offline
    // contacts. Chat, invitation and file need somebody available, and chat also needs its
    // permission, which is taken away below.
    EXPECT_TRUE(m.SendMessage && m.Priority);
    EXPECT_FALSE(m.StartChat || m.Invite || m.SendFile || m.RemoveFromMyContacts) << "nobody reachable";
    in.Available = in.RemovableFromMyContacts = true;
    in.AllowTextChats = false;
    m = ContactMenuFor(in);
    EXPECT_TRUE(m.Invite && m.SendFile && m.RemoveFromMyContacts);
    EXPECT_FALSE(m.StartChat);
}

} // namespace

namespace {

TEST_F(ContactsPage, ARecordTheModelDeletesLeavesTheTreesBeforeItGoes) {
    ClickRow(Node(u"Dave"));
    ASSERT_TRUE(Oids.OidDelete(Oid("dave")));
    // Already true when OidDelete returns: the page lets go of its records before the record is
    // freed, and does not wait for the rebuild.
    EXPECT_EQ(Node(u"Dave"), nullptr);
    Paint(); // nothing shown points at the freed record
    // The rebuild is deferred to the main loop, so the test has to serve messages until Bob's row
    // is back. Dave is looked for again afterwards, because a rebuild from old data would bring
    // him back.
    ASSERT_TRUE(RunUntil([&] { return Node(u"Bob") != nullptr; }, 10000)) << "built again";
    EXPECT_EQ(Node(u"Dave"), nullptr);
    EXPECT_NE(Node(u"Carol"), nullptr);
}

} // namespace

namespace {

// Answers the file dialogs as they come, in order: a path is chosen, an empty one cancels the dialog.
class TFileDialogAnswers {
  public:
    // A file dialog blocks the code that opened it but keeps the message loop running, so a timer
    // firing every 5 ms can answer it from inside. The handler captures this, so the object must
    // stay in place and live as long as dialogs may open.
    explicit TFileDialogAnswers(std::vector<String> lAnswers) : FAnswers(std::move(lAnswers)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            // With all answers used up, a further dialog is left alone.
            if (FNext >= FAnswers.size()) return;
            String title;
            const String& a = FAnswers[FNext];
            // The call gives true once a dialog was really answered. Until then the same answer is
            // tried again at the next tick, so an answer is not lost while no dialog is open.
            if (a.empty() ? CancelFileDialog(&title) : AnswerFileDialog(a, &title)) {
                FTitles.push_back(title);
                ++FNext;
            }
        };
    }
    // One title for each dialog answered so far, so the size also tells how many dialogs came up.
    const std::vector<String>& Titles() const { return FTitles; }

  private:
    std::vector<String> FAnswers;
    size_t FNext = 0;
    std::vector<String> FTitles;
    TTimer FTimer;
};

TEST_F(ContactsPage, SendFileToAGroupAsksFirstAndUploadsOnlyAFileTheUserPicked) {
    vxtest::TempDir dir;
    const std::string file = dir.File("agenda.txt");
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the upload reads it.
    std::ofstream(file) << "agenda";
    // Counts over all requests the server has had so far, so the numbers below are running totals.
    const auto uploads = [&] {
        size_t n = 0;
        for (const auto& r : Server.Requests())
            n += r.Path.find("/upload") != std::string::npos;
        return n;
    };
    ClickRow(Node(u"Team"));
    std::vector<String> asked;
    // Captured by reference: assigning to it later changes how the next confirmation is answered.
    TModalResult answer = mrCancel;
    Page->FModalAnswer = [&](TForm& lForm) {
        asked.push_back(lForm.GetCaption());
        return answer;
    };
    // The first answer cancels, the second picks the file. The confirmation refused below opens no
    // file dialog and so uses up neither of them.
    TFileDialogAnswers dialogs({u"", UTF8Decode(file)});

    // Cancel in the confirmation: no file dialog.
    Page->MenuItemFileTransferClick();
    EXPECT_EQ(asked, std::vector<String>{u"Do you want to send a file?"});
    EXPECT_TRUE(dialogs.Titles().empty());
    // OK, then the file dialog closed without a file: nothing is sent.
    answer = mrOk;
    Page->MenuItemFileTransferClick();
    EXPECT_EQ(dialogs.Titles(), std::vector<String>{u"Open"});
    EXPECT_EQ(uploads(), 0u);
    // A file picked: uploaded and announced to the group's members but the user.
    Page->MenuItemFileTransferClick();
    EXPECT_EQ(dialogs.Titles().size(), 2u);
    EXPECT_EQ(uploads(), 1u);
    std::vector<std::string> told;
    // Collects the participants of every message sent. Team's selection has three people, Alice
    // among them, and two are told: the sender is left out.
    for (const auto& r : Server.Requests())
        if (r.Command == "setmessage")
            for (const auto& [name, value] : r.Params)
                if (name == "participant") told.push_back(value);
    EXPECT_EQ(told.size(), 2u) << "Bob and Carol";
    // The folder of the picked file is remembered, with a trailing delimiter, for the next dialog.
    EXPECT_EQ(GetActiveSettingsDao()->GetLoadFromFolder(), IncludeTrailingPathDelimiter(UTF8Decode(dir.Path())));
}

TEST_F(NotificationsPage, AProgressWindowPerDownloadHidesOnCancelOrAtTheEndAndIsReused) {
    const String url = u"https://127.0.0.1/aps/u/download/1/a.txt";
    Page->ShowProgressForm(url, u"/tmp/a.txt");
    // Windows are found by the download's address, so two downloads with different addresses have
    // two windows.
    TFormProgressWindow* form = Page->FindProgressForm(url);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->GetVisible());
    EXPECT_EQ(form->GetCaption(), u"File download");
    EXPECT_EQ(form->GetLabelCaption(), u"Downloading a.txt");
    form->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-progress-window.png")));
    bool interrupt = false;
    Page->UpdateProgressForm(nullptr, url, interrupt, 40);
    // The page answers through this variable: true tells the download to stop.
    EXPECT_FALSE(interrupt);
    EXPECT_EQ(form->GetProgressBar().GetValue(), 40);
    // Cancel hides it; the next report interrupts the download.
    form->GetButtonCancelControl().OnClick(&form->GetButtonCancelControl());
    EXPECT_FALSE(form->GetVisible());
    // The cancelled window is hidden but still known under its address, which is how this report
    // learns of the cancel.
    Page->UpdateProgressForm(nullptr, url, interrupt, 50);
    EXPECT_TRUE(interrupt);
    // The same address again: the same window, started afresh; 100 hides it without interrupting.
    Page->ShowProgressForm(url, u"/tmp/a.txt");
    EXPECT_EQ(Page->FindProgressForm(url), form);
    EXPECT_TRUE(form->GetVisible());
    // Put back by hand, so that a true seen below could only come from the report of 100.
    interrupt = false;
    Page->UpdateProgressForm(nullptr, url, interrupt, 100);
    EXPECT_FALSE(interrupt);
    EXPECT_FALSE(form->GetVisible());
    // Closed by the user, it goes and takes its entry along.
    Page->ShowProgressForm(u"https://127.0.0.1/aps/u/download/2/b.txt", u"b.txt");
    TFormProgressWindow* other = Page->FindProgressForm(u"https://127.0.0.1/aps/u/download/2/b.txt");
    ASSERT_NE(other, nullptr);
    other->Close();
    // The closed window is removed later, from the main loop, so the test waits for it. The
    // pointer other must not be used after this; the first window, merely hidden, is still found.
    ASSERT_TRUE(RunUntil([&] { return !Page->FindProgressForm(u"https://127.0.0.1/aps/u/download/2/b.txt"); }, 5000));
    EXPECT_EQ(Page->FindProgressForm(url), form);
}

} // namespace

namespace {

TEST_F(ContactsPage, SendMessageToAGroupAsksFirstAndOpensAComposeWindowToItsContacts) {
    std::vector<String> asked;
    TModalResult answer = mrCancel;
    // Handed over as the last argument and called instead of the modal confirmation. It notes the
    // caption and returns whatever answer holds at that moment.
    const auto answering = [&](TForm& lForm) {
        asked.push_back(lForm.GetCaption());
        return answer;
    };
    const auto recipients = [](TFormMessageSend* lForm) {
        std::vector<String> names;
        for (const auto& oid : lForm->GetSendList())
            names.push_back(oid->FCN);
        std::sort(names.begin(), names.end());
        return names;
    };
    TFrameSharedContactList& list = *Page->GetFrameContactList().FrameSharedContactList;
    ClickRow(Node(u"Team"));
    // The flag for a selected group decides whether the user is asked first. Cancel then yields
    // null, and no compose window is made.
    EXPECT_EQ(ShowConfirmationForMessage(Form.get(), list.GetSelectedContacts(false, false, false),
                                         list.IsGroupSelected(), nullptr, answering),
              nullptr);
    EXPECT_EQ(asked, std::vector<String>{u"Create a message for the following contacts"});
    answer = mrOk;
    TFormMessageSend* compose = ShowConfirmationForMessage(Form.get(), list.GetSelectedContacts(false, false, false),
                                                           list.IsGroupSelected(), nullptr, answering);
    ASSERT_NE(compose, nullptr);
    // The group is resolved to its members and is no recipient itself. Alice stays among them,
    // whereas sending a file leaves her out.
    EXPECT_EQ(recipients(compose), (std::vector<String>{u"Alice", u"Bob", u"Carol"}));
    // One contact, offline too: no question, straight to the window.
    asked.clear();
    ClickRow(Node(u"Dave"));
    compose = ShowConfirmationForMessage(Form.get(), list.GetSelectedContacts(false, false, false),
                                         list.IsGroupSelected(), nullptr, answering);
    ASSERT_NE(compose, nullptr);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(recipients(compose), std::vector<String>{u"Dave"});
}

} // namespace

namespace {

// The button of that caption in a window's tree (null: none).
TControl* FindButton(TFmxObject* lRoot, const String& lText) {
    // A notice may have no window yet; the search then simply finds nothing.
    if (!lRoot) return nullptr;
    // Searches depth first, the root included, and returns the first button whose caption matches
    // exactly. The caption is the one displayed, so the text asked for must be in the current
    // language.
    if (auto* b = dynamic_cast<TButton*>(lRoot); b && b->GetText() == lText) return b;
    for (int i = 0; i < lRoot->GetChildrenCount(); ++i)
        if (TControl* found = FindButton(lRoot->GetChild(i), lText)) return found;
    return nullptr;
}

void SetAlerts(int32_t lDuration, TMessageDisplayType lType) {
    // Sets the same alert for all three states, so the result does not depend on which one Alice
    // is in. In the tests below a duration of 0 shows the pop-up and -1 suppresses it.
    for (TState s : {stOnline, stBusy, stAway}) {
        GetActiveSettingsDao()->SetInviteBalloonDisplayDurationForState(s, lDuration);
        GetActiveSettingsDao()->SetDisplayMessageTypeForState(s, lType);
    }
}

// "More Info" on a request's notice takes the notice away before the request's window opens, so the notice
// never covers it.
TEST_F(NotificationsPage, MoreInfoOnTheNoticeOpensTheRequestWindowOnlyOnceTheNoticeHasGone) {
    SetAlerts(0, mdBalloon);
    Request("bob");
    ASSERT_EQ(Page->GetDisplayMessages().size(), 1u);
    TvxDisplayMessage* notice = Page->GetDisplayMessages()[0].Message;
    TControl* more = FindButton(notice->GetMessageWindow(), u"More Info");
    ASSERT_NE(more, nullptr);
    // noticeShown starts as true, so it turns false only if the dialog opened and found no notice
    // left.
    bool opened = false, noticeShown = true;
    Page->FConfirmAnswer = [&](TFormConfirmAddContactRequest&) {
        opened = true;
        noticeShown = !Page->GetDisplayMessages().empty();
        return TFormConfirmAddContactRequest::cPostpone;
    };
    more->OnClick(more);
    // The window does not open inside the click: the notice has to go first, so the rest happens
    // from the main loop, which is served here.
    ASSERT_TRUE(RunUntil([&] { return opened; }, 5000));
    EXPECT_FALSE(noticeShown);
    EXPECT_EQ(NotificationLogic().GetNotificationItemCount(), 1) << "postponed";
}

TEST_F(NotificationsPage, ANewNotificationPopsUpAsTheStateSaysAndANegativeDurationOnlyListsIt) {
    SetAlerts(0, mdBalloon);
    Request("bob");
    ASSERT_EQ(Page->GetDisplayMessages().size(), 1u);
    TvxDisplayMessage* balloon = Page->GetDisplayMessages()[0].Message;
    EXPECT_EQ(balloon->GetMessageType(), dmtBalloon);
    EXPECT_EQ(balloon->GetHeader(), u"Add contact request");
    EXPECT_EQ(balloon->GetMessage(), u"bob has requested permission to add you to his/her contact list.");
    ASSERT_NE(balloon->GetMessageWindow(), nullptr);
    balloon->GetMessageWindow()->MakeScreenshot(1)->SaveToFile(
        UTF8Decode(fmxtest::Artefact("lq-notification-balloon.png")));
    // Postpone: the request stays, read; the balloon goes.
    TControl* postpone = FindButton(balloon->GetMessageWindow(), u"Postpone");
    ASSERT_NE(postpone, nullptr);
    postpone->OnClick(postpone);
    EXPECT_EQ(NotificationLogic().GetNotificationItemCount(), 1);
    EXPECT_EQ(Badges.back(), 0);
    // The balloon leaves the page's list later, from the main loop, hence the wait. In the last
    // part of this test the list is empty directly after the row's Accept.
    EXPECT_TRUE(RunUntil([&] { return Page->GetDisplayMessages().empty(); }, 5000));

    // A negative duration: no pop-up, but the badge and the list.
    SetAlerts(-1, mdBalloon);
    Request("carol");
    EXPECT_TRUE(Page->GetDisplayMessages().empty());
    // Two requests are listed, but bob's was postponed and counts as read, so the badge shows
    // carol's alone.
    EXPECT_EQ(Badges.back(), 1);
    EXPECT_EQ(Page->GetRows().size(), 2u);

    // A task dialog where the state asks for one; answering the request in its row takes it away.
    SetAlerts(0, mdTaskDialog);
    Request("dave");
    ASSERT_EQ(Page->GetDisplayMessages().size(), 1u);
    EXPECT_EQ(Page->GetDisplayMessages()[0].Message->GetMessageType(), dmtTaskDialog);
    // The newest notification has the last row.
    TFrameNotificationListItem* dave = Page->GetRows().back();
    ASSERT_EQ(dave->GetLabelName().GetText(), u"dave");
    dave->GetButtonAccept().OnClick(&dave->GetButtonAccept());
    EXPECT_TRUE(Page->GetDisplayMessages().empty());
}

TEST_F(NotificationsPage, TheGroupOfTheNewestNotificationOpensOnARebuildAndOthersKeepTheirState) {
    SetAlerts(-1, mdBalloon);
    // Announces a file offered by that sender. Files form group 1 and contact requests group 2,
    // the numbers used with expanded below.
    const auto file = [](const char* lLogin, const String& lName) {
        auto d = std::make_unique<TCommandData>();
        d->FSenderCN = UTF8Decode(lLogin);
        d->FText = u"https://127.0.0.1/aps/u/download/1/" + lName;
        NotificationLogic().OnAddFileTransferNotification(std::move(d));
    };
    // Open means both that the flag is set and that the group's first row is visible; a group that
    // does not exist counts as closed.
    const auto expanded = [&](int32_t lGroup) {
        for (const auto& g : Page->GetGroups())
            if (g.Group == lGroup) return g.Expanded && g.Rows.front()->GetVisible();
        return false;
    };
    file("bob", u"a.txt");
    Request("carol");
    ASSERT_EQ(Page->GetGroups().size(), 2u);
    EXPECT_TRUE(expanded(1));
    EXPECT_TRUE(expanded(2));
    // Both closed by a click on their captions; a new file opens its group again, the requests stay closed.
    for (const auto& g : Page->GetGroups())
        g.Header->OnClick(g.Header);
    EXPECT_FALSE(expanded(1));
    EXPECT_FALSE(expanded(2));
    // The new file belongs to group 1 and opens it again. The rebuild this causes must not touch
    // group 2, which the user has closed.
    file("dave", u"b.txt");
    EXPECT_TRUE(expanded(1));
    EXPECT_FALSE(expanded(2));
    Paint();
    Form->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-notification-groups.png")));
    // The last row of a group gone, its caption goes too.
    NotificationLogic().DeleteNotification(Page->GetGroups()[1].Rows.front()->GetData()->FID);
    EXPECT_FALSE(Page->GetGroups()[1].Header->GetVisible());
}

TEST_F(NotificationsPage, ANewLanguageRenamesTheGroupsAndTheRowsTextsAndButtonsButKeepsWhatPeopleWrote) {
    // The catalogue below is compiled with gettext's msgfmt, so the test depends on that program.
    VX_REQUIRE_PROGRAM("msgfmt");
    SetAlerts(-1, mdBalloon);
    auto d = std::make_unique<TCommandData>();
    d->FSenderCN = u"bob";
    d->FText = u"https://127.0.0.1/aps/u/download/1/plan.txt";
    NotificationLogic().OnAddFileTransferNotification(std::move(d));
    Request("carol");
    ASSERT_EQ(Page->GetGroups().size(), 2u);
    // The last two entries are bait: if the page translated the file's or the sender's name,
    // "Plan" or "Karola" would appear. "Delete" and "Accept" have no entry on purpose and must
    // stay English.
    vxtest::TCatalogScope catalog("lqviewstest", {{"Send File", "Datei senden"},
                                                  {"Add contact requests", "Kontaktanfragen"},
                                                  {"From: ", "Von:"},
                                                  {"Download", "Herunterladen"},
                                                  {"Decline", "Ablehnen"},
                                                  {"plan.txt", "Plan"},
                                                  {"carol", "Karola"}});
    // Flattens the page into one list: a group's caption, then four texts for each of its rows.
    // Two groups with one row each give ten entries, and a request's From label is the empty one.
    const auto shown = [&] {
        std::vector<String> texts;
        for (const auto& g : Page->GetGroups()) {
            texts.push_back(g.Header->GetText());
            for (TFrameNotificationListItem* row : g.Rows)
                for (const String& t : {row->GetLabelName().GetText(), row->GetLabelFrom().GetText(),
                                        row->GetButtonAccept().GetText(), row->GetButtonDecline().GetText()})
                    texts.push_back(t);
        }
        return texts;
    };
    catalog.UseLanguage(u"de");
    // The offered file's name and the sender's name are not texts of the program.
    EXPECT_EQ(shown(),
              (std::vector<String>{u"\u25BE Datei senden", u"plan.txt", u"Von: bob", u"Herunterladen", u"Delete",
                                   u"\u25BE Kontaktanfragen", u"carol", u"", u"Accept", u"Ablehnen"}));
    Paint();
    Form->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-notifications-de.png")));
    // The way back must start from the source texts, not from the German ones. The label joins the
    // text, a blank and the name: "Von:" gives "Von: bob", while "From: " ends in a blank itself
    // and gives "From:  bob" with two.
    catalog.UseLanguage(u"en");
    EXPECT_EQ(shown(), (std::vector<String>{u"\u25BE Send File", u"plan.txt", u"From:  bob", u"Download", u"Delete",
                                            u"\u25BE Add contact requests", u"carol", u"", u"Accept", u"Decline"}));
}

} // namespace
