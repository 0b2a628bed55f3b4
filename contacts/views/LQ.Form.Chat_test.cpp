// The chat window, the chat invitation and the chats page as the chat logic and a user meet them, in this
// process on offscreen windows, with Alice's session on the local presence server: the caption and member
// rows as members come and go, what a line typed is sent as, incoming lines and nudges, the unseen lines'
// badge, the notice header, one invitation per chat, and the invitation's replies.
#include <gtest/gtest.h>

#include <fstream>

#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "client/views/shared/Shared.Frame.ContactList.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.TestSession.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Form.Chat.h"
#include "contacts/views/LQ.Form.ConfirmChat.h"
#include "contacts/views/LQ.Frame.ChatListContactItem.h"
#include "contacts/views/LQ.Frame.ChatListItem.h"
#include "contacts/views/LQ.Frame.Chats.h"
#include "contacts/views/LQ.Frame.MeetNow.h"
#include "contacts/views/LQ.View.Pages.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "controls/FMX.vxPictures.h"
#include "controls/Shared.Frame.ChatMessageListItem.h"
#include "platform/fmx/FMX.DialogAnswers.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.Printer.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

using lqviewstest::NameOf;
using lqviewstest::WhenShown;

// The fixture behind all the tests here. It connects the chat logic, a recording main view,
// favourites and dialog answers to the process-wide accessors that the windows use, and fills the
// member store with Alice and five others, so a test has only to build windows and feed them. The
// accessors point into this object, so whatever SetUp installs TearDown has to take out again.
struct ChatWindows : lqtest::SessionTest {
    TLQLogic Logic;
    lqtest::TRecordingMainView Main;
    // The instruction text of each task dialog asked for, in order. Tests compare the whole
    // vector, so a dialog nobody expected fails them just as a missing one does.
    std::vector<std::string> Dialogs;
    // What the next task dialog returns, read at the moment it is asked, so a test can change it
    // between two steps. The chats page test sets 101, which answers its delete question with
    // Cancel.
    int Answer = 100;
    TGUID Self, Bob, Carol, Dave, Eve, Frank;
    TGUID Chat;
    // Declared before Favorites, which keeps its address: members are destroyed in reverse order,
    // so the document outlives the data object built on it.
    TvxXmlDocumentEx FavoritesDoc;
    TXMLFavoriteData Favorites{&FavoritesDoc};

    void SetUp() override {
        fmxtest::InitGui();
        SessionTest::SetUp();
        Favorites.SetSaveOnFree(false);
        Favorites.SetCurrentIndex(u"alice");
        MyAccountLogic().SetFavoriteData(&Favorites);
        SetLQLogic(&Logic);
        Logic.FViewMain = &Main;
        Settings.AddUser(0, u"alice");
        // Stands in for the real dialog, which would wait for a user. The lambda holds this
        // fixture's address, which is why TearDown empties the hook before the object goes away.
        ChatTaskDialogAnswer() = [this](const String& lInstruction) {
            Dialogs.push_back(UTF8Encode(lInstruction));
            return Answer;
        };
        Self = Oid("alice");
        Bob = Oid("bob");
        Carol = Oid("carol");
        Dave = Oid("dave");
        Eve = StringToGUID(u"{0E0E0E0E-0000-4000-8000-00000000000E}");
        Frank = StringToGUID(u"{0F0F0F0F-0000-4000-8000-00000000000F}");
        // Self has to be assigned before this call, since Record compares against it to choose
        // between the session's own entry and a new member.
        Record(Self, u"Alice", csOnline);
        const struct {
            TGUID Oid;
            const char16_t* CN;
            TPresenceState State;
        } others[] = {{Bob, u"Bob", csOnline},
                      {Carol, u"Carol", csBusy},
                      {Dave, u"Dave", csAway},
                      {Eve, u"Eve", csOnline},
                      {Frank, u"Frank", csOffline}};
        // Frank is the one recorded as offline. Busy and away members count as present in the
        // tests below, so changing a state here changes the captions and picker lists they expect.
        for (const auto& o : others)
            Record(o.Oid, o.CN, o.State);
        // Fills Chat with the id the server gave; 0 means success. A fatal failure in SetUp makes
        // gtest skip the test body but still run TearDown.
        ASSERT_EQ(Session->AddChat(Chat), 0);
    }
    void TearDown() override {
        // Cleared for every test although a single one sets a hook: that hook captures locals of
        // the test body, which are gone by now.
        LQPageHooks() = {};
        MyAccountLogic().SetFavoriteData(nullptr);
        ChatTaskDialogAnswer() = {};
        Logic.FViewMain = nullptr;
        // The logic is unregistered while it still exists, and before the base class ends the
        // session it worked with.
        SetLQLogic(nullptr);
        SessionTest::TearDown();
    }
    // Puts a name and a presence state into the member store, where the windows look them up. The
    // user's own entry already exists and is fetched; anyone else is added.
    void Record(const TGUID& lOid, const String& lCN, TPresenceState lState) {
        TMemberOID* m = lOid == Self ? Oids.GetSelfTOID() : Oids.AddMemberOID(lOid);
        ASSERT_TRUE(m);
        m->SetFCN(lCN);
        m->FState = lState;
    }
    // Carries nothing but the id. A window given such a node can show a name only by finding it in
    // the member store, so a member needs a Record call first.
    static TChatNodeData Node(const TGUID& lOid) {
        TChatNodeData n;
        n.FOid = lOid;
        return n;
    }
    // Builds an incoming line as the logic would hand it over. The result belongs to the caller;
    // passing Line(...).get() straight into a call is valid because the temporary lives until the
    // end of that full statement. The ids in lNudge are written without braces. The chat id is
    // that of the first chat, even when a test gives the line to the second chat's window.
    std::unique_ptr<TChatInfo> Line(const TGUID& lFrom, const String& lText, std::vector<String> lNudge = {}) {
        auto c = std::make_unique<TChatInfo>();
        c->FChatID = Chat;
        c->FSender = lFrom;
        c->FSenderCN = lFrom == Bob ? u"Bob" : u"Someone";
        c->FText = lText;
        c->FNudgeList = std::move(lNudge);
        return c;
    }
    // Sends the text one character at a time through the form, as a keyboard would, so it lands in
    // whichever control has the focus. The key code is 0 and the character carries the input. Both
    // are fresh variables on each round, because a key handler may change what it is passed.
    static void Type(TCommonCustomForm& lForm, const String& lText) {
        for (Char ch : lText) {
            Word key = 0;
            Char c = ch;
            lForm.KeyDown(key, c, {});
        }
    }
    // The counterpart of Type for keys without a character, such as Return: the key code is set
    // and the character is 0.
    static void Press(TCommonCustomForm& lForm, Word lKey) {
        Word key = lKey;
        Char c = 0;
        lForm.KeyDown(key, c, {});
    }
    size_t SentLines() const {
        size_t n = 0;
        for (const auto& r : Server.Requests())
            n += r.Command == "setchatmessage";
        return n;
    }
    // Returns copies, so the result stays usable when the server's log is cleared or grows
    // afterwards.
    std::vector<TvxPresenceServer::TLoggedRequest> Sent(const std::string& lCommand) const {
        std::vector<TvxPresenceServer::TLoggedRequest> sent;
        for (const auto& r : Server.Requests())
            if (r.Command == lCommand) sent.push_back(r);
        return sent;
    }
    // A chat window with the user and these members, shown.
    std::unique_ptr<TFormChat> ChatWith(std::initializer_list<TGUID> lMembers) {
        auto form = std::make_unique<TFormChat>(nullptr, Chat);
        for (const TGUID& oid : lMembers) {
            const TChatNodeData n = Node(oid);
            // The order of these calls is the order of the rows, which tests rely on when they
            // take row 1 for Bob.
            form->AddOidToChat(&n);
        }
        form->Show();
        // The picture itself is dropped. The call is made so that the window has been drawn once
        // before a test reads positions from its rows or clicks on them.
        form->MakeScreenshot(1);
        return form;
    }
    // Sets the state of all rows, not just those named, so a selection left by an earlier step
    // cannot leak into the next one. A row is recognised by its tag string, which holds the
    // member's id with braces, as GUIDToString writes it.
    static void SelectMembers(TFormChat& lForm, std::initializer_list<TGUID> lMembers) {
        for (int i = 0; i < lForm.ListBoxMember->GetCount(); ++i) {
            TListBoxItem* row = lForm.ListBoxMember->GetListItem(i);
            bool chosen = false;
            for (const TGUID& oid : lMembers)
                chosen = chosen || row->GetTagString() == GUIDToString(oid);
            row->SetIsSelected(chosen);
        }
    }
    static std::vector<String> Texts(TFormChat& lForm) {
        std::vector<String> texts;
        for (int i = 0; i < lForm.GetMessageCount(); ++i)
            texts.push_back(lForm.GetMessage(i)->TextChatMessage->GetText());
        return texts;
    }
};

// Each step adds to the same window, so a row of the table gives the state after that join and all
// those before it. The user has a row but no place in the caption: with Dave there are 4 rows and
// three names, with Eve 5 rows and still three names, followed by the "and others" ending.
TEST_F(ChatWindows, TheCaptionNamesThreeOthersThenAndOthersAndAnOfflineJoinGetsNoRow) {
    TFormChat form(nullptr, Chat);
    const struct {
        TGUID Joins;
        int Rows;
        const char16_t* Caption;
        bool Writable;
    } steps[] = {
        {Self, 1, u"Empty chat - This chat session has ended", false},
        {Bob, 2, u"Bob", true},
        {Carol, 3, u"Bob, Carol", true},
        {Frank, 3, u"Bob, Carol", true}, // offline at its join
        {Dave, 4, u"Bob, Carol, Dave", true},
        {Eve, 5, u"Bob, Carol, Dave,  and others", true},
        {Eve, 5, u"Bob, Carol, Dave,  and others", true}, // a member already shown
    };
    for (const auto& s : steps) {
        const TChatNodeData n = Node(s.Joins);
        form.AddOidToChat(&n);
        EXPECT_EQ(form.ListBoxMember->GetCount(), s.Rows);
        EXPECT_EQ(form.GetCaption(), s.Caption);
        // With the user alone the edit is read-only and the caption says the session has ended;
        // Bob's join makes it writable.
        EXPECT_EQ(!form.EditChat->GetReadOnly(), s.Writable);
    }
    // Taking Dave out leaves three others, so Eve, until now hidden behind "and others", is named
    // and the ending goes. Four rows remain: the user and those three.
    form.DeleteOidFromChat(Dave);
    EXPECT_EQ(form.GetCaption(), u"Bob, Carol, Eve");
    EXPECT_EQ(form.ListBoxMember->GetCount(), 4);
    EXPECT_TRUE(Dialogs.empty());
}

// Each member's row: its picture drawn round where its presence brought one, else its initials on the name's
// colour; and its name.
TEST_F(ChatWindows, AMembersRowShowsItsRoundPictureOrItsInitialsAndItsName) {
    // Set before the window is built, so the row finds the picture when Bob is added. Alice and
    // Carol have none and fall back to initials.
    Oids.GetMemberTOid(Bob)->FPicture = lqviewstest::OneColourPicture(0xFF2060D0); // as his presence brought it
    const std::unique_ptr<TFormChat> form = ChatWith({Self, Bob, Carol});
    ASSERT_EQ(form->ListBoxMember->GetCount(), 3);
    const std::unique_ptr<TBitmap> shot = form->MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-chat-members.png")));
    const struct {
        const char16_t* Name;
        bool Drawn;
        TAlphaColor Top; // above the initials
    } rows[] = {
        {u"Alice", true, NameColor(u"Alice")}, {u"Bob", false, 0xFF2060D0}, {u"Carol", true, NameColor(u"Carol")}};
    for (int i = 0; i < 3; ++i) {
        auto* cell = dynamic_cast<TFrameChatMemberListItem*>(form->ListBoxMember->GetListItem(i)->GetTagObject());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetLabelName().GetText(), rows[i].Name);
        EXPECT_EQ(cell->GetPicture().GetBuiltIn(), rows[i].Drawn) << lqtest::S(rows[i].Name);
        // The point lies on the middle line near the top: 0.38 of the width from the centre, so
        // inside a circle of radius 0.5, yet above the letters. It therefore shows the plain
        // background or picture colour.
        EXPECT_TRUE(lqviewstest::NearColor(lqviewstest::PixelIn(*shot, cell->GetPicture(), 0.5f, 0.12f), rows[i].Top))
            << lqtest::S(rows[i].Name);
        // The corner point is about 0.68 of the width from the centre, outside the circle. If the
        // picture were drawn square, it would have the same colour as the point above.
        EXPECT_FALSE(lqviewstest::NearColor(lqviewstest::PixelIn(*shot, cell->GetPicture(), 0.02f, 0.02f), rows[i].Top))
            << lqtest::S(rows[i].Name) << ": drawn round";
    }
}

TEST_F(ChatWindows, ABlankLineIsNotSentButEmptiedAndALineOverTheLimitShowsTextChatTooBig) {
    // The limit is lowered so that 1001 characters are exactly one too many.
    Settings.GetActiveSettings()->GetMessageMaxSize().SetProductValue(1000);
    TFormChat form(nullptr, Chat);
    for (const TGUID& oid : {Self, Bob}) {
        const TChatNodeData n = Node(oid);
        form.AddOidToChat(&n);
    }
    // The typed keys are given to the form, which passes them to the focused control; without this
    // line they would not reach the edit.
    form.EditChat->SetFocus();
    const struct {
        String Typed;
        std::vector<std::string> Dialogs;
        size_t Sent;
        String Left; // in the edit afterwards
    } steps[] = {
        {u"  \t ", {}, 0, u""},
        {String(1001, u'x'), {"Text chat too big"}, 0, String(1001, u'x')},
        {u"0123456789", {}, 1, u""},
    };
    // The server's log is not cleared between steps, so Sent is a running total: 0 after the blank
    // line, 0 after the long one, 1 after the last. The edit is emptied at the start of each step,
    // because the text refused as too long stays in it.
    for (const auto& s : steps) {
        Dialogs.clear();
        form.EditChat->SetText(u"");
        Type(form, s.Typed);
        Press(form, vkReturn);
        const std::string typed = UTF8Encode(s.Typed.substr(0, 12));
        EXPECT_EQ(Dialogs, s.Dialogs) << typed;
        EXPECT_EQ(SentLines(), s.Sent) << typed;
        // Trailing whitespace is cut before comparing, so a line break left behind by Return makes
        // no difference. The refused text must still be there in full, for the user to shorten.
        EXPECT_EQ(TrimRight(form.EditChat->GetText()), s.Left) << typed;
    }
    // Neither the blank nor the refused line may appear in the window; the sent one must, and just
    // once.
    EXPECT_EQ(Texts(form), std::vector<String>{u"0123456789"}) << "the own line, once";
    ASSERT_EQ(form.GetMessageCount(), 1);
    EXPECT_TRUE(form.GetMessage(0)->GetIsSelfMessage());
}

// Five lines go in and two are kept. The nudge meant for Carol, the user's own line coming back
// and the blank line leave no trace in the list, the count or the caption.
TEST_F(ChatWindows, IncomingLinesAndNudgesShowOnlyWhatIsForTheUserAndAreCountedWhileHidden) {
    TFormChat form(nullptr, Chat);
    for (const TGUID& oid : {Self, Bob, Carol}) {
        const TChatNodeData n = Node(oid);
        form.AddOidToChat(&n);
    }
    std::vector<int32_t> counts;
    form.FOnChangeMessageCount = [&](TFormChat*, const TGUID&, int32_t lCount) { counts.push_back(lCount); };
    // GUIDToString gives 38 characters with braces; substr(1, 36) leaves the bare id, the form in
    // which a nudge names its receivers.
    const String selfText = GUIDToString(Self).substr(1, 36);
    form.ShowMessage(Line(Bob, u"!Z!", {GUIDToString(Carol).substr(1, 36)}).get()); // a nudge for Carol
    form.ShowMessage(Line(Self, u"my own echo").get());
    form.ShowMessage(Line(Bob, u"  ").get());
    form.ShowMessage(Line(Bob, u"hello").get());
    form.ShowMessage(Line(Bob, u"!Z!", {selfText}).get());
    EXPECT_EQ(Texts(form), (std::vector<String>{u"hello", u"Nudged you"}));
    // The window is never shown, so both kept lines count as unseen: the callback reports 1, then
    // 2, and the caption gets "(2) " in front.
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(form.GetCaption(), u"(2) Bob, Carol");
    // A nudge is logged as the words the user sees, not as the text that was sent.
    EXPECT_EQ(form.GetTextLog().back(), u"Nudged you");
}

TEST_F(ChatWindows, TheChatsPageCountsUnseenLinesOpensOneInvitationAndKeepsChatsWhenDeleteIsCancelled) {
    TFrameChats page(nullptr);
    std::vector<int32_t> badge;
    // Receives the sum of unseen lines over all chats on the page, so the last element is the
    // current badge.
    page.FOnUpdateBadgeCount = [&](int32_t lCount) { badge.push_back(lCount); };
    TGUID second;
    ASSERT_EQ(Session->AddChat(second), 0);
    for (const TGUID& chat : {Chat, second}) {
        IViewChat* view = nullptr;
        page.CreateChat(chat, {Self, Bob}, view, false);
        ASSERT_TRUE(view);
        for (const TGUID& oid : {Self, Bob}) {
            const TChatNodeData n = Node(oid);
            view->AddOidToChat(&n);
        }
    }
    // The cell's title differs from the window's caption: it includes the user and puts no space
    // after the comma.
    EXPECT_EQ(page.GetChatCell(Chat)->GetTitle(), u"Alice,Bob");
    IViewChat* none = nullptr;
    // Asking for an unknown chat leaves the caller's pointer null, which is how a caller tells
    // that there is no such chat.
    page.GetChatView(StringToGUID(u"{00000000-0000-4000-8000-000000000123}"), none);
    EXPECT_EQ(none, nullptr);

    // The first line of a chat whose notice is an invitation opens the invitation window; the second does not.
    auto first = Line(Bob, u"hi");
    // The line goes to the chat window first and to the notification second. The window stays
    // hidden, so the line is counted there while the invitation asks whether to join.
    page.GetChatForm(Chat)->ShowMessage(first.get());
    EXPECT_TRUE(page.ShowChatNotificationUI(first.get(), Oids.GetMemberTOid(Bob), -1));
    ASSERT_EQ(page.GetConfirmForms().size(), 1u);
    // Until the invitation is answered the window is not allowed to display messages. The second
    // line must not change that, nor show the window or open another invitation.
    EXPECT_FALSE(page.GetChatForm(Chat)->GetAllowedDisplayMessage());
    auto again = Line(Bob, u"are you there?");
    page.GetChatForm(Chat)->ShowMessage(again.get());
    page.ShowChatNotificationUI(again.get(), Oids.GetMemberTOid(Bob), -1);
    EXPECT_EQ(page.GetConfirmForms().size(), 1u);
    EXPECT_FALSE(page.GetChatForm(Chat)->GetVisible());

    // Unseen lines: two in the first chat, one in the second.
    page.GetChatForm(second)->ShowMessage(Line(Bob, u"x").get());
    // Two lines in the first chat and one in the second make 3 on the page, while the first chat's
    // own badge shows 2.
    EXPECT_EQ(badge.back(), 3);
    EXPECT_TRUE(page.GetChatCell(Chat)->Badge->GetVisible());
    EXPECT_EQ(page.GetChatCell(Chat)->Badge->GetText(), u"2");

    // "Delete" answered with Cancel keeps every chat; leaving the first lowers the sum by its two lines.
    for (int i = 0; i < page.ListChats->GetCount(); ++i)
        page.ListChats->GetListItem(i)->SetIsSelected(true);
    Answer = 101;
    page.DeleteChat();
    EXPECT_EQ(Dialogs, std::vector<std::string>{"Delete chats"});
    EXPECT_EQ(page.GetChatCount(), 2);
    // When the user is the one who leaves, the chat goes from the page altogether, and its two
    // lines go from the sum: 3 - 2 = 1.
    page.DeleteOidFromChat(Chat, Self);
    EXPECT_EQ(page.GetChatCount(), 1);
    EXPECT_EQ(badge.back(), 1);
    IViewChat* gone = nullptr;
    page.GetChatView(Chat, gone);
    EXPECT_EQ(gone, nullptr);
    // Walks over a copy of the list, since destroying an invitation may take it out of the page's
    // own list during the loop.
    for (TFormConfirmChat* f : std::vector<TFormConfirmChat*>(page.GetConfirmForms()))
        delete f;
}

// The chats page on a window as the user meets it: a click on a row selects it alone, a double click on a row
// shows that row's chat and no other, and a right click selects its row and opens the list's menu for it.
TEST_F(ChatWindows, ADoubleClickOnAChatRowShowsThatChatAndARowsClicksReachTheList) {
    TForm host(nullptr);
    host.SetClientWidth(384);
    host.SetClientHeight(400);
    // Owned by the host form, which destroys it; that is why it is created with new and never
    // deleted here.
    auto* page = new TFrameChats(&host);
    page->SetAlign(TAlignLayout::Client);
    page->SetParent(&host);
    TGUID second;
    ASSERT_EQ(Session->AddChat(second), 0);
    for (const TGUID& chat : {Chat, second}) {
        IViewChat* view = nullptr;
        page->CreateChat(chat, {Self, Bob}, view, false);
        ASSERT_TRUE(view);
    }
    host.Show();
    host.MakeScreenshot(1);
    // Works out the point at each call rather than once, because rows move when another row's
    // details open.
    const auto pointOn = [&](const TGUID& lChat) {
        // The title's line, clear of the buttons: where a user points at a row.
        return page->GetChatCell(lChat)->LabelChatTitle->GetAbsoluteRect().CenterPoint();
    };
    const auto selected = [&] {
        std::vector<bool> flags;
        for (int i = 0; i < page->ListChats->GetCount(); ++i)
            flags.push_back(page->ListChats->GetListItem(i)->GetIsSelected());
        return flags;
    };

    const TPointF second_at = pointOn(second);
    host.MouseMove({}, second_at.X, second_at.Y);
    host.MouseDown(mbLeft, {ssLeft}, second_at.X, second_at.Y);
    host.MouseUp(mbLeft, {}, second_at.X, second_at.Y);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true}));
    // One click selects the row but must leave its chat hidden; that comes with the second press.
    EXPECT_FALSE(page->GetChatForm(second)->GetVisible());

    // A double click is a press, a release and a second press marked double.
    host.MouseDown(mbLeft, {ssLeft, ssDouble}, second_at.X, second_at.Y);
    host.MouseUp(mbLeft, {}, second_at.X, second_at.Y);
    ProcessMessages();
    EXPECT_TRUE(page->GetChatForm(second)->GetVisible());
    EXPECT_FALSE(page->GetChatForm(Chat)->GetVisible());
    EXPECT_EQ(selected(), (std::vector<bool>{false, true}));
    // Hidden again so that the later check on this window proves that the picture's double click
    // did not open it.
    page->GetChatForm(second)->Hide();

    // The first row's details, opened by its button: a double click on a member's picture there shows its chat.
    TFrameChatListItem& first = *page->GetChatCell(Chat);
    const TPointF button = first.ButtonShowDetail->GetAbsoluteRect().CenterPoint();
    host.MouseDown(mbLeft, {ssLeft}, button.X, button.Y);
    host.MouseUp(mbLeft, {}, button.X, button.Y);
    ASSERT_TRUE(first.LayoutDetail->GetVisible());
    EXPECT_LE(first.ButtonDelete->GetAbsoluteRect().Bottom, first.GetAbsoluteRect().Bottom); // inside its row
    host.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-chats-page-detail.png")));
    ASSERT_GT(first.LayoutMemberImage->GetChildrenCount(), 0);
    // The pictures are children made at run time, with no field to name them, so the first is
    // reached by its index.
    const TPointF picture =
        static_cast<TControl*>(first.LayoutMemberImage->GetChild(0))->GetAbsoluteRect().CenterPoint();
    host.MouseDown(mbLeft, {ssLeft}, picture.X, picture.Y);
    host.MouseUp(mbLeft, {}, picture.X, picture.Y);
    host.MouseDown(mbLeft, {ssLeft, ssDouble}, picture.X, picture.Y);
    host.MouseUp(mbLeft, {}, picture.X, picture.Y);
    ProcessMessages();
    EXPECT_TRUE(page->GetChatForm(Chat)->GetVisible());
    EXPECT_FALSE(page->GetChatForm(second)->GetVisible());
    EXPECT_EQ(selected(), (std::vector<bool>{true, false}));
    page->GetChatForm(Chat)->Hide();

    // A right click on the row not selected selects it alone before the list's menu opens, and the menu's
    // "Open", clicked, shows that row's chat.
    bool menuOpen = false;
    std::vector<bool> selectedUnderMenu;
    // Queued before the right click so that it runs once the menu is up, in whichever message loop
    // runs next. It captures locals by reference, so it has to run before the test returns. The
    // selection is copied here, while the menu is open, to show that the row was selected before
    // the menu came.
    TThread::ForceQueue(nullptr, [&] {
        menuOpen = page->PopupMenuChatList->GetIsOpen();
        selectedUnderMenu = selected();
        if (!menuOpen) return;
        TMenuItem* open = page->PopupMenuChatList->GetItem(0);
        if (open->GetText() != u"Open") {
            ADD_FAILURE() << "the menu's first item is not \"Open\"";
            // Without an "Open" item to click, the menu has to be closed here, or it would stay
            // open behind the checks that follow.
            page->PopupMenuChatList->CloseMenu();
            return;
        }
        TCommonCustomForm* menu = FormOfObject(open);
        // The menu has a form of its own, so the item's centre is taken to screen coordinates and
        // from there to that form's client area before the clicks are sent to it.
        const TPointF at = menu->ScreenToClient(open->LocalToScreen({open->GetWidth() / 2, open->GetHeight() / 2}));
        menu->MouseMove({}, at.X, at.Y);
        menu->MouseDown(mbLeft, {ssLeft}, at.X, at.Y);
        menu->MouseUp(mbLeft, {}, at.X, at.Y);
    });
    // The first row's details moved the second row down.
    const TPointF second_now = pointOn(second);
    host.MouseMove({}, second_now.X, second_now.Y);
    host.MouseDown(mbRight, {ssRight}, second_now.X, second_now.Y);
    host.MouseUp(mbRight, {}, second_now.X, second_now.Y);
    ProcessMessages();
    EXPECT_TRUE(menuOpen);
    EXPECT_EQ(selectedUnderMenu, (std::vector<bool>{false, true}));
    EXPECT_FALSE(page->PopupMenuChatList->GetIsOpen());
    EXPECT_TRUE(page->GetChatForm(second)->GetVisible());
    EXPECT_FALSE(page->GetChatForm(Chat)->GetVisible());
}

TEST_F(ChatWindows, APrintedChatListsTheParticipantsAndEveryLineAndASavedOneHoldsTheLines) {
    VX_REQUIRE_PROGRAM("pdftotext");
    TFormChat form(nullptr, Chat);
    for (const TGUID& oid : {Self, Bob}) {
        const TChatNodeData n = Node(oid);
        form.AddOidToChat(&n);
    }
    form.ShowMessage(Line(Bob, u"a line from Bob").get());
    form.ShowMessage(Line(Bob, u"!Z!", {GUIDToString(Self).substr(1, 36)}).get());
    // The user's own line comes last, after a plain line and a nudge, so the printout can be
    // checked for all three kinds and for their order.
    ASSERT_TRUE(form.SendChatMessage(u"an answer from Alice"));

    vxtest::TempDir dir;
    const std::string pdf = dir.File("chat.pdf");
    const String previous = Printer().GetOutputFileName();
    Printer().SetOutputFileName(UTF8Decode(pdf));
    const bool printed = form.PrintChat();
    // Restored before the result is asserted: the printer is shared by the whole process, and a
    // failing ASSERT leaves the test at once.
    Printer().SetOutputFileName(previous);
    ASSERT_TRUE(printed);
    std::string text;
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("pdftotext"), pdf, "-"}, &text), 0);
    // The heading and the names stand in separate places on the page; the text extracted from the
    // PDF runs them together, hence no space in the text searched for.
    const size_t participants = text.find("ParticipantsAlice, Bob"), first = text.find("a line from Bob"),
                 nudge = text.find("Nudged you"), answer = text.find("an answer from Alice");
    EXPECT_NE(participants, std::string::npos) << text;
    EXPECT_TRUE(participants < first && first < nudge && nudge < answer) << text;
    EXPECT_NE(text.find("Bob: "), std::string::npos) << "the sender heads each line" << text;

    const std::string saved = dir.File("chat.txt");
    form.SaveToFile(UTF8Decode(saved));
    const std::string file = vxtest::ReadFileBytes(saved);
    EXPECT_NE(file.find("a line from Bob"), std::string::npos) << file;
    EXPECT_NE(file.find("an answer from Alice"), std::string::npos) << file;
    EXPECT_EQ(file.find("Participants"), std::string::npos) << "the saved log holds the lines only";
}

TEST_F(ChatWindows, AChatWindowKeepsItsPlaceItsPanesAndItsFontInTheAccountSettings) {
    TActiveSettingsDao& dao = *GetActiveSettingsDao();
    dao.SetChatFontSize(14);
    dao.SetChatFontColor(0x00102030); // stored without alpha
    {
        TFormChat form(nullptr, Chat);
        // 14 points at 96 pixels to the inch and 72 points to the inch are 14 * 96 / 72, about
        // 18.67 pixels.
        EXPECT_FLOAT_EQ(form.EditChat->GetFont().Size, 14 * 96.0f / 72) << "14 points, shown in pixels";
        form.EnableChatEntry(true);
        // The stored 0x00102030 has no alpha, and drawn like that the text would be transparent.
        // The window adds full alpha for display, and the check further down makes sure that it is
        // not written back.
        EXPECT_EQ(form.EditChat->GetFontColor(), TAlphaColor(0xFF102030));
        form.SetBounds(40, 50, 620, 480);
        form.LayoutBottom->SetHeight(120);
        form.LayoutMembers->SetWidth(180);
        form.EndChat();
    }
    TXMLLQSettings& stored = *Settings.GetActiveSettings();
    EXPECT_EQ(stored.GetChatFormLeft().GetValue(), 40);
    EXPECT_EQ(stored.GetChatFormWidth().GetValue(), 620);
    EXPECT_EQ(dao.GetChatFontColor() & 0xFF000000u, 0u) << "no alpha in the file";
    EXPECT_EQ(dao.GetChatFontMinSize(), TFontSettings::NearestFontSize(8));
    // A new window for the same chat has to come up with the bounds and pane sizes left by the
    // first.
    TFormChat again(nullptr, Chat);
    const TRect place = again.GetBounds();
    EXPECT_EQ((std::vector<int>{place.Left, place.Top, place.Width(), place.Height()}),
              (std::vector<int>{40, 50, 620, 480}));
    EXPECT_EQ(again.LayoutBottom->GetHeight(), 120);
    EXPECT_EQ(again.LayoutMembers->GetWidth(), 180);
}

TEST_F(ChatWindows, TheNoticeHeaderCutsASenderNameAfter25Characters) {
    // Exactly 25 letters, a to y: this name stays whole, and adding a z makes 26, cut back to the
    // first 25 with dots behind. An empty name still gets the ending, with its leading space.
    const String name25 = u"Abcdefghijklmnopqrstuvwxy";
    EXPECT_EQ(TFrameChats::NoticeHeader(name25), name25 + u" says:");
    EXPECT_EQ(TFrameChats::NoticeHeader(name25 + u"z"), name25 + u"... says:");
    EXPECT_EQ(TFrameChats::NoticeHeader(u""), u" says:");
}

TEST_F(ChatWindows, TheInvitationSendsTheTypedReplyAndADeclineAlwaysSaysSo) {
    // The placeholder counts as no reply even when it was typed, and in any letter case, so both
    // spellings in the table give an empty reply. A decline puts its mark in front of whatever is
    // left, so the others are told even when nothing was typed.
    const struct {
        const char16_t* Typed; // null: the placeholder untouched
        bool Accept;
        const char16_t* Reply;
    } cases[] = {
        {nullptr, true, u""},
        {u"on my way", true, u"on my way"},
        {u"ENTER REPLY MESSAGE", true, u""},
        {nullptr, false, u"[Declined chat] "},
        {u"busy", false, u"[Declined chat] busy"},
        {u"enter reply message", false, u"[Declined chat] "},
    };
    for (const auto& c : cases) {
        TChatInfo info;
        info.FChatID = Chat;
        TChatNotifyData data(&info, -1, Oids.GetMemberTOid(Bob));
        // Not deleted here: the window frees itself after its answer, and a delete at the end of
        // the round would free it twice.
        auto* form = new TFormConfirmChat(nullptr, data);
        EXPECT_EQ(form->LabelMessage->GetText(), u"Bob has invited you to a Chat Meeting. Do you want to join?");
        // Collected in a vector so that a second call of the handler for the same click would fail
        // the comparison.
        std::vector<std::pair<bool, String>> answers;
        form->FOnConfirmationAction = [&](bool lAccepted, const TGUID& lChat, const String& lReply) {
            EXPECT_EQ(lChat, Chat);
            answers.push_back({lAccepted, lReply});
        };
        bool freed = false;
        form->FOnFree = [&] { freed = true; };
        form->Show();
        if (c.Typed) form->EditReply->SetText(c.Typed);
        (c.Accept ? form->ButtonOK : form->ButtonCancel)->Click();
        EXPECT_EQ(answers, (std::vector<std::pair<bool, String>>{{c.Accept, c.Reply}}))
            << (c.Typed ? UTF8Encode(c.Typed) : "placeholder");
        // The window is freed later, through the message loop, so the loop has to run here.
        // Waiting also keeps the round's locals alive until FOnFree, which refers to them, has
        // been called.
        RunUntil([&] { return freed; }, 5000);
        EXPECT_TRUE(freed) << "closed and freed after the answer";
    }
}

// The contact picker says so when it lists nobody to choose: with no contacts, and when the filter matches
// none of them; it says nothing while someone is listed.
TEST_F(ChatWindows, TheContactPickerSaysSoWhenItListsNobody) {
    std::vector<TSharedContactGroup*> none;
    TvxLockableObjectList<TSharedContact> noFavorites;
    {
        TFormAddContacts empty(nullptr, &noFavorites, &none, {}, false, true, false);
        empty.Show();
        empty.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-picker-empty.png")));
        EXPECT_TRUE(empty.LabelNoContacts->GetVisible());
        EXPECT_FALSE(empty.LabelNoContacts->GetText().empty());
    }
    for (const TGUID& f : {Bob, Carol})
        MyAccountLogic().AddFavoriteContact(f);
    std::vector<std::unique_ptr<TSharedContact>> favorites;
    TLQContact::GetFavoriteContactList(favorites, true, false);
    TvxLockableObjectList<TSharedContact> favoriteList;
    // release() hands each contact over to the second list, so the unique pointers left behind are
    // null and free nothing.
    for (auto& f : favorites)
        favoriteList.Add(f.release());
    TFormAddContacts picker(nullptr, &favoriteList, &none, {}, false, true, false);
    picker.FrameSharedContactList->ShowFavoriteList();
    picker.Show();
    picker.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-picker-contacts.png")));
    EXPECT_FALSE(picker.LabelNoContacts->GetVisible()) << "Bob and Carol are online favourites";
    picker.FrameSharedContactList->EditSearchList->SetText(u"zzz");
    // Called by hand after SetText, so that the filter runs as if the text had been typed. "zzz"
    // matches neither Bob nor Carol, which empties the list.
    picker.FrameSharedContactList->EditSearchList->OnChangeTracking(picker.FrameSharedContactList->EditSearchList);
    picker.MakeScreenshot(1);
    EXPECT_TRUE(picker.LabelNoContacts->GetVisible());
    EXPECT_LE(picker.GetHeight(), Screen->GetWorkAreaRect().Height());
}

TEST_F(ChatWindows, AddMemberOffersOnlineFavouritesOutsideTheChatAndAsksTheServerForTheChosenOne) {
    // Each name tries one rule of the picker: Bob is already a member, Frank is offline and Self
    // is the user. Carol and Dave are left; Dave is away, which still counts as online.
    for (const TGUID& f : {Bob, Carol, Dave, Frank, Self})
        MyAccountLogic().AddFavoriteContact(f);
    std::unique_ptr<TFormChat> form = ChatWith({Self, Bob});
    std::vector<String> offered;
    bool answered = false;
    // Set up before the click, because the picker is answered while Click() is still running; what
    // follows the click sees the finished result.
    WhenShown<TFormAddContacts>([&](TFormAddContacts& lPicker) {
        answered = true;
        EXPECT_EQ(&lPicker, form->GetAddContactForm());
        EXPECT_EQ(lPicker.GetCaption(), u"Select Contacts");
        TFrameSharedContactList& list = *lPicker.FrameSharedContactList;
        list.ShowFavoriteList();
        TvxColoredTreeView& tree = *list.TreeViewFavorite;
        for (int i = 0; i < tree.GetCount(); ++i) {
            offered.push_back(NameOf(tree.GetItem(i)));
            // Dave is offered but left unselected, so the request has to carry the chosen contact
            // and not the whole list.
            if (offered.back() == u"Carol") tree.SetItemSelected(tree.GetItem(i), true);
        }
        lPicker.Frame2ButtonsFooter->GetButtonOK().Click();
    });
    Server.ClearRequests();
    form->ButtonAddContact->Click();
    ASSERT_TRUE(answered);
    // The order of the tree is not what is tested, so the names are sorted before they are
    // compared.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<String>{u"Carol", u"Dave"})) << "not Bob (a member), Frank (offline) or Alice";
    EXPECT_EQ(form->GetAddContactForm(), nullptr);
    const auto sent = Sent("setoidstochat");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].Body.find(UTF8Encode(APSGuidText(Carol))), std::string::npos) << sent[0].Body;
    EXPECT_EQ(sent[0].Body.find(UTF8Encode(APSGuidText(Bob))), std::string::npos) << sent[0].Body;
    EXPECT_EQ(form->GetCaption(), u"Bob") << "Carol shows once the server's membership change comes";
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(ChatWindows, TheMemberMenuShowsWhatTheAccountAllowsAndHandsOnTheSelectedMembersButTheUser) {
    std::unique_ptr<TFormChat> form = ChatWith({Self, Bob, Carol});
    TActiveSettingsDao& dao = *GetActiveSettingsDao();
    // Right-clicks on Bob's row with Alice and Bob selected: the items then visible (nudge, new chat, meeting,
    // file), or none when the menu did not open.
    const auto menuOnBob = [&](std::initializer_list<TGUID> lSelected) {
        SelectMembers(*form, lSelected);
        std::vector<bool> shown;
        // Queued before the right click so that it runs while the menu is open. When no menu opens
        // it returns early and the vector stays empty, which the caller can tell from four items
        // all hidden.
        TThread::ForceQueue(nullptr, [&] {
            if (!form->PopupMenuMember->GetIsOpen()) return;
            for (TvxMenuItem* item :
                 {form->MenuItemNudge, form->MenuItemStartChat, form->MenuItemInviteToMeeting, form->MenuItemSendFile})
                shown.push_back(item->GetVisible());
            form->PopupMenuMember->CloseMenu();
        });
        // Row 1 is Bob, since ChatWith added the user first.
        TListBoxItem* row = form->ListBoxMember->GetListItem(1);
        const TPointF at = row->GetAbsoluteRect().CenterPoint();
        form->MouseDown(mbRight, {ssRight}, at.X, at.Y);
        form->MouseUp(mbRight, {}, at.X, at.Y);
        ProcessMessages();
        return shown;
    };
    const struct {
        bool Contacts, Nudges, Files, Invites;
        std::vector<bool> Shown;
    } cases[] = {
        {true, true, true, true, {true, true, true, true}},
        {false, true, true, true, {false, false, true, true}},
        {true, false, false, false, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        TXMLLQSettings& product = *Settings.GetActiveSettings();
        product.GetAllowContacts().SetProductValue(c.Contacts);
        dao.SetAllowNudges(c.Nudges);
        product.GetAllowFileTransfer().SetProductValue(c.Files);
        product.GetAllowConferenceInvites().SetProductValue(c.Invites);
        EXPECT_EQ(menuOnBob({Self, Bob}), c.Shown) << c.Contacts << c.Nudges << c.Files << c.Invites;
    }
    EXPECT_TRUE(menuOnBob({Self}).empty()) << "not for the user's own row alone";

    // The actions take the selected members without the user.
    std::vector<String> chatWith;
    // Takes the place of the page that would ask for confirmation. The names are copied out during
    // the call, so nothing depends on how long the contacts live afterwards.
    LQPageHooks().ShowConfirmationForChat = [&](const TContactSelection& lContacts, bool lGroup) {
        EXPECT_FALSE(lGroup);
        for (TSharedBaseContact* c : lContacts)
            chatWith.push_back(c->GetDisplayName());
    };
    SelectMembers(*form, {Self, Bob, Carol});
    form->MenuItemStartChat->Click();
    EXPECT_EQ(chatWith, (std::vector<String>{u"Bob", u"Carol"}));
    SelectMembers(*form, {Self});
    form->MenuItemStartChat->Click();
    EXPECT_EQ(chatWith.size(), 2u) << "nothing to start with the user alone";
}

TEST_F(ChatWindows, SendFileAsksForAFileInTheLastFolderAndOffersItToTheSelectedMembers) {
    vxtest::TempDir dir;
    const std::string file = dir.File("notes.txt");
    // The stream is a temporary, closed and written out at the end of this statement, so the file
    // is complete before the dialog names it.
    std::ofstream(file) << "notes";
    GetActiveSettingsDao()->SetLoadFromFolder(UTF8Decode(dir.Path() + "/"));
    std::unique_ptr<TFormChat> form = ChatWith({Self, Bob, Carol});
    SelectMembers(*form, {Self, Bob});
    bool answered = false;
    // The dialog is not open yet when this is first queued, so a try that finds none queues the
    // next, until the count runs out. It is a std::function so that it can call itself; lTries is
    // captured by value because the parameter is gone when the queued part runs.
    std::function<void(int)> answer = [&](int lTries) {
        TThread::ForceQueue(nullptr, [&, lTries] {
            answered = AnswerFileDialog(UTF8Decode(file));
            if (!answered && lTries > 0) answer(lTries - 1);
        });
    };
    // Has to come before the click, which does not return until the file dialog has been answered.
    answer(200);
    form->MenuItemSendFile->Click();
    ASSERT_TRUE(answered);
    const auto sent = Sent("setmessage");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(lqtest::Param(sent[0], "messagetype"), "5");
    EXPECT_NE(lqtest::Param(sent[0], "text").find("/notes.txt"), std::string::npos);
    EXPECT_NE(sent[0].Body.find(UTF8Encode(APSGuidText(Bob))), std::string::npos) << sent[0].Body;
    EXPECT_EQ(sent[0].Body.find(UTF8Encode(APSGuidText(Carol))), std::string::npos) << "Carol was not selected";
    EXPECT_EQ(sent[0].Body.find(UTF8Encode(APSGuidText(Self))), std::string::npos) << "nor is the user told";
}

// The meetings page's confirmation, reached from a chat's member menu: the confirmed contacts get the room's
// link and the user enters it.
TEST_F(ChatWindows, InvitingMembersToTheMeetingRoomAsksOnceAndSendsTheRoomsLinkToThoseConfirmed) {
    Server.SetMeetingServer("127.0.0.1:9");
    GetLQAccountData().SetMeetingRoom(u"room-alice");
    std::vector<String> entered;
    TLQConferenceHooks hooks;
    hooks.EnterConference = [&](const String& lURL) { entered.push_back(lURL); };
    SetLQConferenceHooks(hooks);
    TForm main(nullptr);
    auto* meetNow = new TFrameMeetNow(&main);
    // Creating the page is enough to register it as the one the chat window's menu item reaches;
    // nothing here passes it to the window.
    ASSERT_EQ(LQViewMeetNow(), meetNow);
    std::unique_ptr<TFormChat> form = ChatWith({Self, Bob, Carol});

    const struct {
        bool Allowed;
        std::vector<TGUID> Selected;
        int Answer; // mrOk or mrCancel; 0: no confirmation is to show
        size_t Invitations;
    } cases[] = {
        {true, {Self}, 0, 0},              // nobody but the user
        {false, {Bob}, 0, 0},              // invitations not allowed
        {true, {Bob, Carol}, mrCancel, 0}, // asked, not confirmed
        {true, {Self, Carol}, mrOk, 1},
    };
    for (const auto& c : cases) {
        Settings.GetActiveSettings()->GetAllowConferenceInvites().SetProductValue(c.Allowed);
        Server.ClearRequests();
        entered.clear();
        std::vector<String> listed;
        WhenShown<TFormConfirmActionForContacts>(
            [&](TFormConfirmActionForContacts& lConfirm) {
                EXPECT_EQ(lConfirm.GetCaption(), u"Meet with following contacts");
                for (TSharedContact* contact : lConfirm.GetList())
                    listed.push_back(contact->GetDisplayName());
                if (c.Answer == mrOk)
                    lConfirm.Frame2ButtonsFooter->GetButtonOK().Click();
                else
                    lConfirm.SetModalResult(mrCancel);
            },
            c.Answer ? 30000 : 0);
        for (int i = 0; i < form->ListBoxMember->GetCount(); ++i) {
            TListBoxItem* row = form->ListBoxMember->GetListItem(i);
            row->SetIsSelected(std::find_if(c.Selected.begin(), c.Selected.end(), [&](const TGUID& g) {
                                   return row->GetTagString() == GUIDToString(g);
                               }) != c.Selected.end());
        }
        form->MenuItemInviteToMeeting->Click();
        ProcessMessages();
        // Names are noted only from inside the confirmation, so a non-empty list is the sign that
        // it was shown.
        const size_t asked = listed.size();
        EXPECT_EQ(asked > 0, c.Answer != 0) << c.Answer;
        const auto sent = Sent("setmessage");
        ASSERT_EQ(sent.size(), c.Invitations);
        // The user enters the room exactly when the invitation goes out, so the same number serves
        // for both: a cancelled confirmation must not take the user in alone.
        EXPECT_EQ(entered.size(), c.Invitations);
        if (c.Invitations) {
            EXPECT_EQ(listed, std::vector<String>{u"Carol"});
            EXPECT_NE(sent[0].Body.find(UTF8Encode(APSGuidText(Carol))), std::string::npos) << sent[0].Body;
            EXPECT_NE(sent[0].Body.find("join?dn=room-alice"), std::string::npos) << sent[0].Body;
        }
    }
    // The hooks hold a reference to this test's local vector, and TearDown does not reset them, so
    // they are emptied here.
    SetLQConferenceHooks({});
}

} // namespace
