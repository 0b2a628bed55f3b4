// The messages page and a received message's window, in this process on offscreen windows, over a message
// store in a data folder of the test's own: which rows the lists keep, how they prune and select, the
// context menu's items, the arrival notice's header, and the reply rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.Form.MessageReceive.h"
#include "contacts/views/LQ.Form.MessageSend.h"
#include "contacts/views/LQ.Form.MessageTemplate.h"
#include "contacts/views/LQ.Frame.Messages.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

// Shared base for the message tests. Each test writes its messages to disk with Store, then builds
// a page on Form and loads them, so the page goes through the same reading path as in the program.
// Later fixtures derive from it and add templates or the main menu.
class LQMessages : public ::testing::Test, protected lqviewstest::TSignedInAccount {
  protected:
    void SetUp() override {
        SignIn();
        ASSERT_TRUE(Dao->HasActiveSetting());
        Form.SetBounds(0, 0, 600, 400);
    }
    // Both stores are global and belong to the signed-in account, so they are released before the
    // sign-out; left in place, they would leak into the next test.
    void TearDown() override {
        Historys().Popups.reset();
        TemplateStore().reset();
        SignOut();
    }
    // Messages stored before the page opens the store: (kind, subject, days after a fixed day, flags).
    struct TStored {
        TPopupType Kind;
        const char16_t* Subject;
        double Day;
        bool NoAutoDelete = false;
        bool Read = false;
    };
    // Fills a list of its own and lets it go at the end of the function, so the messages reach the
    // page through the file alone. Call it before LoadMessages; a page already loaded is not told
    // about them.
    void Store(std::initializer_list<TStored> lMessages) {
        TPopupList store(u"alice@local", GetPopupsFileName(false));
        for (const TStored& s : lMessages) {
            auto m = std::make_unique<TPopupInfo>();
            m->FPopupType = s.Kind;
            m->FSubject = s.Subject;
            m->FSenderCN = u"Bob";
            m->FText = u"text of " + String(s.Subject);
            // Day is an offset in days from one fixed day, so the tests can state an order by
            // small numbers: 2 is older than 5.
            m->FTimeStamp = TDateTime(46000.0 + s.Day);
            m->FNoAutoDelete = s.NoAutoDelete;
            m->FHasBeenRead = s.Read;
            store.Add(std::move(m));
        }
    }
    // Reads the subject column from row 1 on, as row 0 is the header. A list with only its header
    // gives an empty vector.
    std::vector<String> Subjects(const TvxTMSGrid& lGrid) {
        std::vector<String> out;
        for (int row = 1; row < lGrid.GetRowCount(); ++row)
            out.push_back(lGrid.GetCells(2, row));
        return out;
    }
    // Builds a message that is in no store yet. FDataLoaded is set because its content exists only
    // in memory, with no file to load it from. The caller owns the result.
    std::unique_ptr<TPopupInfo> Arriving(const char16_t* lSubject, double lDay) {
        auto m = std::make_unique<TPopupInfo>();
        m->FSubject = lSubject;
        m->FSenderCN = u"Bob";
        m->FTimeStamp = TDateTime(46000.0 + lDay);
        m->FDataLoaded = true;
        return m;
    }

    TActiveSettingsDao* Dao = GetActiveSettingsDao();
    // Parent of the pages. A page is a local of its test and is thus destroyed before this form.
    TForm Form{nullptr};
};

// Templates can lie in the same store as messages but belong in neither list. A row count of 1 is
// therefore the header alone, and with nothing to order, sorting is off.
TEST_F(LQMessages, AStoreOfTemplatesOnlyGivesTwoHeaderOnlyListsWithSortingOff) {
    Store({{ptTemplate, u"tpl 1", 1}, {ptTemplate, u"tpl 2", 2}});
    TFrameMessages page(nullptr);
    page.SetParent(&Form);
    // Starts at -1, a value no count can have, so the final 0 proves that the page reported its
    // count. The callback is set before LoadMessages because the load itself makes that report.
    int badge = -1;
    page.FOnUpdateBadgeCount = [&](int32_t n) { badge = n; };
    page.LoadMessages(u"alice@local");
    for (const TvxTMSGrid* grid : {&page.GetGridReceiveMessageList(), &page.GetGridSendMessageList()}) {
        EXPECT_EQ(grid->GetRowCount(), 1);
        EXPECT_FALSE(page.GetSortEnabled(*grid));
    }
    // The blank after the word is part of the header's text, so the comparison includes it.
    EXPECT_EQ(page.GetGridReceiveMessageList().GetCells(1, 0), u"From ");
    EXPECT_EQ(page.GetGridSendMessageList().GetCells(1, 0), u"To ");
    EXPECT_EQ(badge, 0);
}

TEST_F(LQMessages, ListsAreSortedOldestFirstAndTheReceivedOnesShowTheirUnreadMark) {
    // The newer message is stored first, so the expected order can only come from sorting by time.
    // The two flags on "older" are NoAutoDelete, then Read.
    Store({{ptReceived, u"newer", 5}, {ptSent, u"sent", 1}, {ptReceived, u"older", 2, false, true}});
    TFrameMessages page(nullptr);
    page.SetParent(&Form);
    int badge = -1;
    page.FOnUpdateBadgeCount = [&](int32_t n) { badge = n; };
    page.LoadMessages(u"alice@local");
    const TvxTMSGrid& received = page.GetGridReceiveMessageList();
    EXPECT_EQ(Subjects(received), (std::vector<String>{u"older", u"newer"}));
    EXPECT_EQ(Subjects(page.GetGridSendMessageList()), std::vector<String>{u"sent"});
    EXPECT_TRUE(page.GetSortEnabled(received));
    // Column 0 holds the unread mark: row 1 is "older", which was stored as read, and row 2 is
    // "newer". The badge is 1 because it leaves out the sent message.
    EXPECT_EQ(received.GetBitmaps(0, 1), nullptr) << "read";
    EXPECT_NE(received.GetBitmaps(0, 2), nullptr) << "unread";
    EXPECT_EQ(badge, 1);
}

// The limit is 3 and three messages are stored, so the arrival makes four and one must go. "kept"
// is the oldest by time but is protected from automatic deletion, so the choice falls on "oldest"
// from day 2.
TEST_F(LQMessages, AnArrivalOverTheLimitDeletesTheOlderAutoDeletableMessageOnly) {
    Dao->SetPopupMessageMaxCount(3);
    Store({{ptReceived, u"kept", 1, true}, {ptReceived, u"oldest", 2}, {ptReceived, u"middle", 3}});
    TFrameMessages page(nullptr);
    page.SetParent(&Form);
    page.LoadMessages(u"alice@local");
    ASSERT_EQ(Subjects(page.GetGridReceiveMessageList()).size(), 3u);
    auto arriving = Arriving(u"new", 9);
    // The arrival is logged in the history and not given to the page, so the changed list shows
    // that the page follows the history. The pointer is only lent; the test still owns the
    // message.
    Historys().LogPopupReceivedMessage(arriving.get());
    EXPECT_EQ(Subjects(page.GetGridReceiveMessageList()), (std::vector<String>{u"kept", u"middle", u"new"}));
    ASSERT_EQ(Historys().Popups->Count(), 3);
    for (int i = 0; i < Historys().Popups->Count(); ++i)
        EXPECT_NE(Historys().Popups->GetPopupByIndex(i)->FSubject, u"oldest");
    // Reopened, the store agrees.
    page.LoadMessages(u"alice@local");
    EXPECT_EQ(Subjects(page.GetGridReceiveMessageList()), (std::vector<String>{u"kept", u"middle", u"new"}));
}

TEST_F(LQMessages, DeletingAMiddleRowSelectsTheRowMovedUpAndTheBottomRowLeavesNoSelection) {
    Store({{ptReceived, u"a", 1}, {ptReceived, u"b", 2}, {ptReceived, u"c", 3}});
    TFrameMessages page(nullptr);
    page.SetParent(&Form);
    page.LoadMessages(u"alice@local");
    // Answers the delete question in place of a user; it stays set for both deletions and is
    // replaced for the cancelled one.
    page.FDeleteAnswer = [] { return true; };
    TvxTMSGrid& grid = page.GetGridReceiveMessageList();
    // Row 2 is "b", as row 0 is the header. After the deletion "c" stands in row 2 and is
    // selected, so the second call deletes it without a new selection; no row follows it, and the
    // selection ends up empty.
    grid.SelectRow(2);
    page.DeleteMessage();
    EXPECT_EQ(Subjects(grid), (std::vector<String>{u"a", u"c"}));
    EXPECT_TRUE(grid.IsRowSelected(2)) << "c moved into the deleted row's place";
    EXPECT_EQ(page.GetMessageSelectionsCount(), 1);
    page.DeleteMessage(); // c, the bottom row
    EXPECT_EQ(Subjects(grid), std::vector<String>{u"a"});
    EXPECT_EQ(page.GetMessageSelectionsCount(), 0);
    // Cancelled: nothing goes.
    page.FDeleteAnswer = [] { return false; };
    grid.SelectRow(1);
    page.DeleteMessage();
    EXPECT_EQ(Subjects(grid), std::vector<String>{u"a"});
}

TEST_F(LQMessages, TheContextMenuOpensBelowTheHeaderAndOffersTheMarksTheSelectionNeeds) {
    Store({{ptReceived, u"read", 1, false, true}, {ptReceived, u"unread", 2}});
    TFrameMessages page(nullptr);
    page.SetParent(&Form);
    page.LoadMessages(u"alice@local");
    TvxTMSGrid& grid = page.GetGridReceiveMessageList();
    // The second argument is a height within the grid: half a row height falls in the header, one
    // and a half falls in the first message row.
    EXPECT_FALSE(page.PrepareContextMenu(grid, grid.DefaultRowHeight / 2)) << "the header row opens no menu";
    grid.SelectRow(1);
    ASSERT_TRUE(page.PrepareContextMenu(grid, grid.DefaultRowHeight * 1.5f));
    EXPECT_TRUE(page.GetMenuItemMarkAsUnread().GetVisible());
    EXPECT_FALSE(page.GetMenuItemMarkAsRead().GetVisible());
    // SelectCell adds row 2 to the selected row 1, so the selection now holds a read and an unread
    // message and both marks are offered.
    grid.SelectCell(0, 2);
    page.PrepareContextMenu(grid, grid.DefaultRowHeight * 1.5f);
    EXPECT_TRUE(page.GetMenuItemMarkAsUnread().GetVisible());
    EXPECT_TRUE(page.GetMenuItemMarkAsRead().GetVisible());
    // Works on the whole selection; the message that was already read simply stays read.
    page.MarkAsRead();
    EXPECT_EQ(page.GetUnreadCount(), 0);
    EXPECT_EQ(grid.GetBitmaps(0, 2), nullptr);
}

TEST_F(LQMessages, NextOnTheNewestAndPreviousOnTheOldestGiveNothing) {
    Store({{ptReceived, u"first", 1}, {ptReceived, u"second", 2}});
    TFrameMessages page(nullptr);
    page.SetParent(&Form);
    page.LoadMessages(u"alice@local");
    const TvxTMSGrid& grid = page.GetGridReceiveMessageList();
    // The IDs are copied now because the page is asked by message ID and not by row.
    const TGUID first = page.GetMessageInfo(&grid, 1)->GetID(), second = page.GetMessageInfo(&grid, 2)->GetID();
    EXPECT_EQ(page.OnChangeReceivedMessage(second, true), nullptr);
    EXPECT_EQ(page.OnChangeReceivedMessage(first, false), nullptr);
    // The flag true asks for the newer neighbour and false for the older one. The assertion guards
    // the dereference on the next line.
    ASSERT_NE(page.OnChangeReceivedMessage(first, true), nullptr);
    EXPECT_EQ(page.OnChangeReceivedMessage(first, true)->GetID(), second);
    // Opening a row marks it read; the window shows it.
    TFormMessageReceive* window = page.CreateMessageReceiveDialog(2, true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetLabelSubject().GetText(), u"second");
    EXPECT_TRUE(page.GetMessageInfo(&grid, 2)->GetHasBeenRead());
    // The test disposes of the window itself, while the page it came from still exists.
    delete window;
}

// The recipients of a sent message are looked up by account ID, so Bob is registered before the
// row is opened. The window must show the stored subject, text and recipient, and it must
// disappear when its message is deleted from the page.
TEST_F(LQMessages, ASentRowOpensAsAComposeWindowToItsRecipientsThatGoesWithTheMessage) {
    TOIDs oids;
    ASSERT_TRUE(oids.Connect(TGUID::NewGuid()));
    // The global pointer refers to a local object, so it must be set back to null before this
    // function ends.
    SetOIDs(&oids);
    const TGUID bob = TGUID::NewGuid();
    oids.AddMemberOID(bob)->FCN = u"Bob";
    {
        // The inner block destroys this store before the page loads, so the page reads the
        // finished file.
        TPopupList store(u"alice@local", GetPopupsFileName(false));
        auto m = std::make_unique<TPopupInfo>();
        m->FPopupType = ptSent;
        m->FSubject = u"Lunch";
        m->FText = u"at noon";
        m->FTimeStamp = TDateTime(46000.5);
        TBaseOid* to = m->FSendToList->Add();
        to->FOid = bob;
        to->SetFCN(u"Bob");
        store.Add(std::move(m));
    }
    TFrameMessages page(nullptr);
    page.SetParent(&Form);
    page.LoadMessages(u"alice@local");
    // OpenMessages and DeleteMessage act on the list currently shown, so the sent list has to be
    // made current first.
    page.SetCurrentHistoryState(TFrameMessages::chsSend);
    TvxTMSGrid& grid = page.GetGridSendMessageList();
    ASSERT_EQ(grid.GetRowCount(), 2);
    const TGUID id = page.GetMessageInfo(&grid, 1)->GetID();
    // OpenMessages does not hand back its window, so the compose windows are picked out of the
    // screen's list of forms by their type.
    const auto composeWindows = [] {
        std::vector<TFormMessageSend*> out;
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* f = dynamic_cast<TFormMessageSend*>(Screen->GetForm(i))) out.push_back(f);
        return out;
    };
    grid.SelectRow(1);
    page.OpenMessages();
    ASSERT_EQ(composeWindows().size(), 1u);
    // The reference is valid only until the message is deleted below, which destroys the window.
    TFormMessageSend& window = *composeWindows()[0];
    EXPECT_EQ(window.GetMessageID(), id);
    EXPECT_EQ(window.GetFrameMessageSend().GetSubject(), u"Lunch");
    EXPECT_EQ(window.GetFrameMessageSend().GetMessageText(), u"at noon");
    ASSERT_EQ(window.GetSendList().size(), 1u);
    EXPECT_EQ(window.GetSendList()[0]->GetCN(), u"Bob");
    EXPECT_TRUE(window.GetButtonSend().GetEnabled());
    const std::vector<String> text = window.GetDocumentContent();
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](const String& l) { return l.starts_with(u"Sent:"); }));
    // Deleting the message closes its compose window.
    page.FDeleteAnswer = [] { return true; };
    page.DeleteMessage();
    // The window is closed from the message queue, so it may still exist right after
    // DeleteMessage.
    ProcessMessages();
    EXPECT_TRUE(composeWindows().empty());
    EXPECT_EQ(grid.GetRowCount(), 1);
    SetOIDs(nullptr);
}

TEST_F(LQMessages, BothMessageWindowsOpenWhereTheSettingsSayAndLeaveTheirPlaceThere) {
    // Searches the files under the home folder for a setting's name, so the test need not know
    // which file holds the settings.
    const auto settingsFileHas = [&](const std::string& lText) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(Home.Path()))
            if (e.is_regular_file() && vxtest::ReadFileBytes(e.path().string()).find(lText) != std::string::npos)
                return true;
        return false;
    };
    // Runs the same steps for both window types, which keep their place under separate settings.
    for (const bool receive : {true, false}) {
        SCOPED_TRACE(receive ? "received" : "compose");
        const auto open = [&]() -> std::unique_ptr<TForm> {
            if (receive) return std::make_unique<TFormMessageReceive>(nullptr);
            return std::make_unique<TFormMessageSend>(nullptr);
        };
        {
            // The window lives in an inner block because its place is saved at the latest when it
            // is destroyed; the settings are read after that.
            auto window = open();
            EXPECT_EQ(window->GetPosition(), TFormPosition::MainFormCenter) << "no place saved yet";
            EXPECT_EQ(window->GetWidth(), 600);
            EXPECT_EQ(window->GetHeight(), 500);
            window->SetBounds(150, 120, 640, 480);
        }
        EXPECT_EQ(receive ? Dao->GetPopupReceiveFormLeft() : Dao->GetPopupSendFormLeft(), 150);
        EXPECT_EQ(receive ? Dao->GetPopupReceiveFormHeight() : Dao->GetPopupSendFormHeight(), 480);
        EXPECT_TRUE(settingsFileHas(receive ? "PopupReceiveFormTop" : "PopupSendFormTop")) << "the file is saved";
        // A saved place changes the position from centred to designed, and the bounds are then the
        // 150, 120, 640 and 480 set on the first window.
        auto window = open();
        EXPECT_EQ(window->GetPosition(), TFormPosition::Designed);
        EXPECT_EQ(window->GetLeft(), 150);
        EXPECT_EQ(window->GetTop(), 120);
        EXPECT_EQ(window->GetWidth(), 640);
        EXPECT_EQ(window->GetHeight(), 480);
    }
    // The other window's settings are its own.
    Dao->SetPopupSendFormLeft(0);
    Dao->SetPopupSendFormTop(0);
    // A left and top of 0 count as no saved place, so the compose window is centred again although
    // its saved size is untouched. The received window keeps its 150, which proves the settings
    // are separate.
    EXPECT_EQ(TFormMessageSend(nullptr).GetPosition(), TFormPosition::MainFormCenter);
    EXPECT_EQ(TFormMessageReceive(nullptr).GetLeft(), 150);
}

// The received body sits in the same frame, with the same margin, whether the service allows rich content or not:
// the text never touches the window's edge.
TEST_F(LQMessages, TheReceivedBodyHasTheSameFrameInRichAndInPlainMode) {
    TPopupInfo message;
    message.FDataLoaded = true;
    message.FSubject = u"Lunch";
    message.FSenderCN = u"Bob";
    message.FText = u"at noon";
    // Keyed by the rich flag: the loop fills one entry for each mode and the comparisons
    // afterwards set them side by side.
    std::map<bool, TRectF> frames, texts;
    std::map<bool, TAlphaColor> inside, edge;
    for (const bool rich : {false, true}) {
        SCOPED_TRACE(rich ? "rich" : "plain");
        // Chosen before the form is built, because it decides which of the two body controls is
        // shown.
        Dao->SetAllowRichContent(rich);
        TFormMessageReceive form(nullptr);
        form.SetMessageData(&message);
        form.Show();
        // At scale 1 a pixel of the picture is one unit of the form, so the controls' rectangles
        // can be used as pixel positions.
        const std::unique_ptr<TBitmap> shot = form.MakeScreenshot(1);
        shot->SaveToFile(
            UTF8Decode(fmxtest::Artefact(rich ? "lq-message-body-rich.png" : "lq-message-body-plain.png")));
        const TControl& body = rich ? static_cast<TControl&>(form.GetRichEditorMessageBody())
                                    : static_cast<TControl&>(form.GetMemoMessageBody());
        ASSERT_TRUE(body.GetVisible());
        frames[rich] = body.GetAbsoluteRect();
        // Half way across and four fifths down the body, well below its single line of text, so
        // the sample is background.
        inside[rich] = lqviewstest::PixelIn(*shot, body, 0.5f, 0.8f);
        // A point on the left border at half height, which is where the frame is drawn.
        edge[rich] = shot->GetPixel(int(frames[rich].Left), int(frames[rich].CenterPoint().Y));
        // The first column of the window where the body's text is drawn.
        int first = -1;
        // Scans column by column from the left, within the first 30 pixels of the body's height,
        // and stops at the first nearly black pixel. If none is found, first stays -1 and the
        // check for at least 4 fails.
        for (int x = 0; x < shot->GetWidth() && first < 0; ++x)
            for (int y = int(frames[rich].Top); y < int(frames[rich].Top) + 30 && first < 0; ++y)
                if (lqviewstest::NearColor(shot->GetPixel(x, y), 0xFF000000, 100)) first = x;
        texts[rich] = {float(first), 0, 0, 0};
    }
    EXPECT_EQ(frames[true], frames[false]) << "the same place";
    EXPECT_EQ(inside[true], inside[false]) << "the same background";
    EXPECT_EQ(edge[true], edge[false]) << "the same frame";
    EXPECT_GE(texts[true].Left, 4) << "the text keeps off the edge";
    EXPECT_NEAR(texts[true].Left, texts[false].Left, 2) << "the same margin";
}

TEST(LQMessageRules, TheArrivalNoticeCutsTheSendersNameAfter25Characters) {
    // This name has 26 letters, so it keeps 25 and gets the dots; the next one has exactly 25 and
    // stays whole, which fixes the limit.
    EXPECT_EQ(MessageNotificationHeader(u"abcdefghijklmnopqrstuvwxyz"), u"abcdefghijklmnopqrstuvwxy... says:");
    EXPECT_EQ(MessageNotificationHeader(u"abcdefghijklmnopqrstuvwxy"), u"abcdefghijklmnopqrstuvwxy says:");
}

// The search for the prefix respects case and does not care about the position: "re:" does not
// count as "RE:", "About RE:" does, and "FW:x" counts without a blank behind it. Reply and forward
// look only for their own prefix, so "FW:x" still gets "RE: " in a reply.
TEST(LQMessageRules, ReplyAndForwardPutTheirPrefixInFrontUnlessItStandsAnywhere) {
    const struct {
        const char16_t *Subject, *Reply, *Forward;
    } cases[] = {{u"Lunch", u"RE: Lunch", u"FW: Lunch"},
                 {u"re: Lunch", u"RE: re: Lunch", u"FW: re: Lunch"},
                 {u"About RE: Lunch", u"About RE: Lunch", u"FW: About RE: Lunch"},
                 {u"FW:x", u"RE: FW:x", u"FW:x"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MakeReplySubject(c.Subject), c.Reply);
        EXPECT_EQ(MakeForwardSubject(c.Subject), c.Forward);
    }
}

TEST(LQMessageRules, ReplyAllLeavesOutTheSignedInAccount) {
    const TGUID bob = TGUID::NewGuid(), alice = TGUID::NewGuid(), carol = TGUID::NewGuid();
    // The sender comes first, then the other recipients. Alice is left out as the own account, and
    // Bob, who is both sender and recipient, appears once.
    EXPECT_EQ(ReplyAllRecipients(bob, {alice, carol, bob}, alice), (std::vector<TGUID>{bob, carol}));
}

} // namespace

namespace {

// Adds nothing to the base; it gives the compose window's tests a suite name of their own.
class LQMessageSend : public LQMessages {};

TEST_F(LQMessageSend, SendNeedsARecipientAndAKnownRecipientAddsNoSecondChip) {
    TFormMessageSend form(nullptr);
    EXPECT_FALSE(form.GetButtonSend().GetEnabled());
    EXPECT_FALSE(form.SendMessage()) << "nobody to send to";
    TBaseOid bob(TGUID::NewGuid(), otAccount), carol(TGUID::NewGuid(), otAccount);
    bob.SetFCN(u"Bob");
    carol.SetFCN(u"Carol");
    form.AddToSendList(&bob);
    form.AddToSendList(&carol);
    EXPECT_TRUE(form.GetButtonSend().GetEnabled());
    // Bob was added as an object and now comes again by his ID alone. The duplicate is recognised
    // by that ID, so the count stays at 2.
    form.AddIDsToSendList({bob.FOid});
    ASSERT_EQ(form.GetChips().size(), 2u);
    EXPECT_EQ(form.GetChips()[0]->GetLabelName().GetText(), u"Bob");
    for (TFrameMessageContactItem* chip : form.GetChips())
        chip->GetButtonDelete().OnClick(&chip->GetButtonDelete());
    EXPECT_TRUE(form.GetSendList().empty());
    EXPECT_FALSE(form.GetButtonSend().GetEnabled()) << "the last chip went";
}

TEST_F(LQMessageSend, TheSubjectLosesTrailingBlanksOnlyAndSentShowsOnlyForASentMessage) {
    TFormMessageSend form(nullptr);
    form.GetFrameMessageSend().GetEditSubject().SetText(u"  Lunch  ");
    TPopupInfo popup;
    form.GetFrameMessageSend().GetLatestData(popup);
    // The leading blanks stay and the trailing ones go: "  Lunch  " becomes "  Lunch".
    EXPECT_EQ(popup.FSubject, u"  Lunch");
    const auto hasSent = [](const std::vector<String>& lLines) {
        return std::any_of(lLines.begin(), lLines.end(), [](const String& l) { return l.starts_with(u"Sent:"); });
    };
    EXPECT_FALSE(hasSent(form.GetDocumentContent()));
    TPopupInfo sent;
    sent.FTimeStamp = TDateTime(46000.5);
    sent.FSubject = u"old";
    // Ties the window to an existing message with a send time; the text document then has a
    // "Sent:" line, which a new message lacks.
    form.SetOriginalData(&sent);
    EXPECT_TRUE(hasSent(form.GetDocumentContent()));
}

// A drop is judged file by file. A text file alone is refused both while dragging and on release;
// together with a picture the drag is accepted, but only the picture goes into the body.
TEST_F(LQMessageSend, OnlyPicturesAreTakenFromFilesDroppedOnTheRichBody) {
    Dao->SetAllowRichContent(true);
    TFormMessageSend form(nullptr);
    TFrameMessageSend& frame = form.GetFrameMessageSend();
    ASSERT_TRUE(frame.GetUseRichEdit());
    const String png = UTF8Decode(Home.File("shot.PNG")), text = UTF8Decode(Home.File("notes.txt"));
    TBitmap picture(4, 3);
    picture.Clear(0xFFFF0000);
    ASSERT_TRUE(picture.SaveToFile(UTF8Decode(Home.File("shot.png"))));
    // The picture gets an upper-case extension, so the test also shows that the check for pictures
    // ignores case.
    std::rename(Home.File("shot.png").c_str(), Home.File("shot.PNG").c_str());
    std::ofstream(Home.File("notes.txt")) << "text";
    // As the window hands on a drag from the desktop: at a point of the body.
    form.SetBounds(0, 0, 600, 500);
    const TPointF body = frame.GetRichEditorMessageBody().GetAbsoluteRect().CenterPoint();
    EXPECT_EQ(form.DragOver({nullptr, {text}}, body.X, body.Y), TDragOperation::None);
    EXPECT_FALSE(form.DragDrop({nullptr, {text}}, body.X, body.Y));
    ASSERT_EQ(form.DragOver({nullptr, {text, png}}, body.X, body.Y), TDragOperation::Copy);
    ASSERT_TRUE(form.DragDrop({nullptr, {text, png}}, body.X, body.Y));
    EXPECT_EQ(frame.GetRichEditorMessageBody().PictureCount(), 1);
    EXPECT_EQ(frame.GetRichEditorMessageBody().GetPlainText(), u"") << "the text file is not inserted";
}

} // namespace

namespace {

class LQMessageTemplates : public LQMessages {
  protected:
    // The base must sign in first, because the store created here is the one of the signed-in
    // account. TearDown of the base releases it.
    void SetUp() override {
        LQMessages::SetUp();
        TemplateStore() = std::make_unique<TPopupList>(u"alice@local", GetPopupTemplatesFileName());
    }
    // Makes an unsaved template that is complete in memory; the name becomes the subject, and the
    // text is derived from it so that tests can tell templates apart.
    static std::unique_ptr<TPopupInfo> Template(const char16_t* lName) {
        auto t = std::make_unique<TPopupInfo>();
        t->FSubject = lName;
        t->FText = u"text of " + String(lName);
        t->FDataLoaded = true;
        return t;
    }
};

// The name is checked again after each answer. "a/b" asks for the first time, the answer
// "still/bad" is refused too and asks again, and "Weekly" passes, so there are two hints and one
// stored template.
TEST_F(LQMessageTemplates, ANameWithASlashIsAskedAgainAndCancellingDropsTheEdit) {
    TPopupList& store = *TemplateStore();
    std::vector<String> hints;
    int asked = 0;
    const TTemplateNameAsker renames = [&](String& lName, const String& lHint) {
        hints.push_back(lHint);
        lName = ++asked == 1 ? u"still/bad" : u"Weekly";
        return true;
    };
    // A null ID means a new template; the result is the entry held by the store, or null when the
    // user gives up.
    TPopupInfo* added = FinishTemplateEdit(store, nullptr, Template(u"a/b"), renames);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->FSubject, u"Weekly");
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0], u"(a/b) contains invalid characters: \"*/:<>?\\|");
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(FinishTemplateEdit(store, nullptr, Template(u"x:y"), [](String&, const String&) { return false; }),
              nullptr);
    EXPECT_EQ(store.Count(), 1) << "a cancelled prompt adds nothing";
}

TEST_F(LQMessageTemplates, EditingReplacesTheTemplateWithANewEntryAtTheEnd) {
    TPopupList& store = *TemplateStore();
    store.Add(Template(u"first"));
    store.Add(Template(u"second"));
    // The ID is copied because the entry it belongs to is removed by the edit.
    const TGUID first = store.GetPopupByIndex(0)->GetID();
    // The new name has no forbidden character, so no question comes up and the asker can be empty.
    FinishTemplateEdit(store, &first, Template(u"first, edited"), {});
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.GetPopupByIndex(0)->FSubject, u"second");
    EXPECT_EQ(store.GetPopupByIndex(1)->FSubject, u"first, edited");
    EXPECT_EQ(store.GetPopupByID(first), nullptr);
    // On disk the old entry is marked deleted and the new one follows.
    const String index = store.GetIndexFilename();
    // The store is released before its file is opened a second time, and the index name is fetched
    // beforehand because it comes from the store.
    TemplateStore().reset();
    TPopupList reopened(u"alice@local", index);
    ASSERT_EQ(reopened.Count(), 2);
    EXPECT_EQ(reopened.GetPopupByIndex(1)->FSubject, u"first, edited");
}

TEST_F(LQMessageTemplates, AnExportedTemplateImportsWithItsSubjectTextsAndHotKeyAndOtherFilesAreRefused) {
    auto t = Template(u"Standup");
    t->FRTEContent = RichRunsToHtml({{TRichRun::rkText, u"rich", {}, {}}});
    t->FHotKey = 0x4155;
    t->FHotKeyStr = u"Ctrl+Alt+U";
    const String file = UTF8Decode(Home.File("Standup.npt"));
    // Each field is compared with the original after the round trip, since a field left out of the
    // file would come back empty without any error.
    ASSERT_TRUE(ExportTemplate(*t, file));
    String error;
    const auto back = ImportTemplate(file, error);
    ASSERT_NE(back, nullptr) << UTF8Encode(error);
    EXPECT_EQ(back->FSubject, u"Standup");
    EXPECT_EQ(back->FText, t->FText);
    EXPECT_EQ(back->FRTEContent, t->FRTEContent);
    EXPECT_EQ(back->FHotKey, t->FHotKey);
    EXPECT_EQ(back->FHotKeyStr, t->FHotKeyStr);

    std::ofstream(Home.File("plain.npt")) << "not a template at all";
    // Declared before the first import of the bad file and in force to the end of the test, so it
    // also covers the second attempt through the manager.
    vxtest::ExpectLoggedExceptions refused(u"CheckData"); // the header check logs what it found
    EXPECT_EQ(ImportTemplate(UTF8Decode(Home.File("plain.npt")), error), nullptr);
    EXPECT_EQ(error, u"This file name format is invalid.");
    TFormMessageTemplate manager(nullptr);
    String shown;
    // Takes the place of the error box, which would otherwise wait for a user.
    manager.FShowError = [&](const String&, const String& lText) { shown = lText; };
    manager.ImportFrom(UTF8Decode(Home.File("plain.npt")));
    EXPECT_EQ(shown, u"This file name format is invalid.");
    // The refused file must leave the store untouched; only the good file imported next adds an
    // entry and a row.
    EXPECT_EQ(TemplateStore()->Count(), 0);
    manager.ImportFrom(file);
    EXPECT_EQ(TemplateStore()->Count(), 1);
    EXPECT_EQ(manager.GetListBoxMessageTemplate().GetCount(), 1);
}

TEST_F(LQMessageTemplates, AMessageSavedAsTemplateKeepsItsTextUnderTheName) {
    TFormMessageSend form(nullptr);
    form.GetFrameMessageSend().GetMemoMessageBody().SetText(u"agenda");
    // The name passed in becomes the template's subject, in place of whatever the window's own
    // subject holds. The template is put into the global store, which is why it can be checked
    // there.
    TPopupInfo* t = form.MessageToPopupTemplate(u"Weekly");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(TemplateStore()->Count(), 1);
    EXPECT_EQ(TemplateStore()->GetPopupByIndex(0)->FSubject, u"Weekly");
    EXPECT_EQ(TemplateStore()->GetPopupByIndex(0)->FText, u"agenda");
    EXPECT_EQ(TemplateStore()->GetPopupByIndex(0)->FSendToList->Count(), 0);
}

TEST_F(LQMessageTemplates, TheTemplateMenuStartsAMessageFromTheChosenTemplate) {
    TemplateStore()->Add(Template(u"Standup"));
    TemplateStore()->Add(Template(u"Retro"));
    TFrameMessages page(nullptr);
    page.SetParent(&Form);
    TOIDs oids;
    ASSERT_TRUE(oids.Connect(TGUID::NewGuid()));
    SetOIDs(&oids);
    const TGUID bob = TGUID::NewGuid();
    oids.AddMemberOID(bob)->FCN = u"Bob";
    // Replaces the recipient chooser with a fixed answer, so the menu item can run through to the
    // compose window.
    page.FChooseRecipients = [&] { return std::vector<TGUID>{bob}; };
    // Builds the menu from the store as it is now, one item for each template in store order, so
    // index 1 is "Retro".
    page.CreateTemplatesList();
    TvxPopupMenu& menu = page.GetPopupMenuTemplateList();
    ASSERT_EQ(menu.GetChildrenCount(), 2);
    auto* retro = dynamic_cast<TMenuItem*>(menu.GetChild(1));
    ASSERT_NE(retro, nullptr);
    EXPECT_EQ(retro->GetText(), u"Retro");
    retro->OnClick(retro);
    TFormMessageSend* opened = nullptr;
    // The click does not return the window, so it is looked up among the open forms.
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (auto* f = dynamic_cast<TFormMessageSend*>(Screen->GetForm(i))) opened = f;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetFrameMessageSend().GetSubject(), u"Retro");
    EXPECT_EQ(opened->GetFrameMessageSend().GetMessageText(), u"text of Retro");
    ASSERT_EQ(opened->GetSendList().size(), 1u);
    EXPECT_EQ(opened->GetSendList()[0]->GetCN(), u"Bob");
    // The window goes before the account list is detached on the next line.
    delete opened;
    SetOIDs(nullptr);
}

// Editing and exporting work on a single template, while deleting works on several. The menu
// decides this each time it opens, so its popup handler is called again after the selection
// changes.
TEST_F(LQMessageTemplates, WithTwoRowsSelectedTheMenuOffersOnlyDelete) {
    TemplateStore()->Add(Template(u"one"));
    TemplateStore()->Add(Template(u"two"));
    TFormMessageTemplate manager(nullptr);
    TListBox& list = manager.GetListBoxMessageTemplate();
    ASSERT_EQ(list.GetCount(), 2);
    list.GetListItem(0)->SetIsSelected(true);
    manager.PopupMenuMessageTemplatePopup();
    EXPECT_TRUE(manager.GetMenuItemEdit().GetVisible());
    EXPECT_TRUE(manager.GetMenuItemExport().GetVisible());
    list.GetListItem(1)->SetIsSelected(true);
    manager.PopupMenuMessageTemplatePopup();
    EXPECT_FALSE(manager.GetMenuItemEdit().GetVisible());
    EXPECT_FALSE(manager.GetMenuItemExport().GetVisible());
    EXPECT_TRUE(manager.GetMenuItemDelete().GetVisible());
    manager.DeleteSelected(true);
    EXPECT_EQ(TemplateStore()->Count(), 0);
    EXPECT_EQ(list.GetCount(), 0);
}

// The main window's Message menu over the messages page of a signed-in account.
class LQMainMessageMenu : public LQMessageTemplates {
  protected:
    void SetUp() override {
        LQMessageTemplates::SetUp();
        // The message commands depend on the connection, so the tests claim one without a server.
        Logic.SetConnectedForTests(true);
    }
    void TearDown() override {
        // The logic keeps a plain pointer to the main window. A test's window is already destroyed
        // at this point, so the pointer is cleared before anything in the base can use it.
        Logic.FViewMain = nullptr;
        LQMessageTemplates::TearDown();
    }
    // The name must be one the menu has, since the result is used without a check.
    static bool Shown(TFormMain& lForm, const char16_t* lName) { return lForm.FindMenuItem(lName)->GetVisible(); }
    // Gives the captions of the direct children in menu order, so that order and duplicates can be
    // checked in one comparison.
    static std::vector<String> Children(TMenuItem& lItem) {
        std::vector<String> out;
        for (int i = 0; i < lItem.GetItemsCount(); ++i)
            out.push_back(lItem.GetItem(i)->GetText());
        return out;
    }
};

// This test does not register the window with the logic, so each change to the store is followed
// by an explicit update. The submenu must match the store after every one of them.
TEST_F(LQMainMessageMenu, TheTemplateSubmenuIsHiddenWithoutTemplatesAndRebuiltInStoreOrderOnEachUpdate) {
    TFormMain form(nullptr);
    TMenuItem& fromTemplate = *form.FindMenuItem(u"MenuItemNewMessageFromTemplate");
    form.UpdateMessageControls();
    EXPECT_TRUE(Shown(form, u"MenuItemNewMessage"));
    EXPECT_FALSE(fromTemplate.GetVisible()) << "no template stored";
    // Hiding the item is not enough; it must also have no children left over.
    EXPECT_EQ(fromTemplate.GetItemsCount(), 0);

    TemplateStore()->Add(Template(u"Standup"));
    TemplateStore()->Add(Template(u"Retro"));
    form.UpdateMessageControls();
    EXPECT_TRUE(fromTemplate.GetVisible());
    EXPECT_EQ(Children(fromTemplate), (std::vector<String>{u"Standup", u"Retro"}));

    // Each update starts afresh: a removed template goes, a new one comes last, none twice.
    TemplateStore()->Delete(TemplateStore()->GetPopupByIndex(0)->GetID());
    TemplateStore()->Add(Template(u"Alpha"));
    form.UpdateMessageControls();
    EXPECT_EQ(Children(fromTemplate), (std::vector<String>{u"Retro", u"Alpha"}));

    // An item starts a message from its template once the recipients are chosen.
    TOIDs oids;
    ASSERT_TRUE(oids.Connect(TGUID::NewGuid()));
    SetOIDs(&oids);
    const TGUID bob = TGUID::NewGuid();
    oids.AddMemberOID(bob)->FCN = u"Bob";
    form.GetFrameMessages().FChooseRecipients = [&] { return std::vector<TGUID>{bob}; };
    // Index 1 is "Alpha", the template added last.
    fromTemplate.GetItem(1)->Click();
    // The chooser runs from the deferred calls, after the menu's click.
    TFormMessageSend* opened = nullptr;
    // Waits for up to 200 rounds of 10 ms, about two seconds plus the work done in them, and ends
    // as soon as the compose window exists.
    for (int k = 0; k < 200 && !opened; ++k) {
        Application->ProcessMessages();
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* f = dynamic_cast<TFormMessageSend*>(Screen->GetForm(i))) opened = f;
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetFrameMessageSend().GetSubject(), u"Alpha");
    delete opened;
    SetOIDs(nullptr);

    // Without the right to send messages the template items go with "New Message".
    GetLQSettingsFiles().Settings->GetActiveSettings()->GetAllowPopups().SetProductValue(false);
    form.UpdateMessageControls();
    EXPECT_FALSE(fromTemplate.GetVisible());
    EXPECT_FALSE(Shown(form, u"MenuItemNewMessage"));
}

TEST_F(LQMainMessageMenu, TheMarkItemsFollowTheReadStatesOfTheSelectedReceivedMessages) {
    // After sorting by day the rows are 1 "read", 2 "unread" and 3 "kept", where "kept" is read
    // and protected from automatic deletion. The table below refers to these row numbers.
    Store({{ptReceived, u"read", 1, false, true},
           {ptReceived, u"unread", 2},
           {ptReceived, u"kept", 3, true, true},
           {ptSent, u"sent", 4}});
    TFormMain form(nullptr);
    TFrameMessages& page = form.GetFrameMessages();
    page.LoadMessages(u"alice@local");
    // The menu offers message commands only while the messages page is shown, so the page is
    // switched before any update.
    form.SetCurrentPageState(TFormMain::cpsMessages);
    TvxTMSGrid& received = page.GetGridReceiveMessageList();
    ASSERT_EQ(Subjects(received), (std::vector<String>{u"read", u"unread", u"kept"}));
    // A read message can be marked unread and the reverse, and a mixed selection offers both. The
    // automatic deletion can be changed for one row only: rows 1 and 2 together disable it, while
    // row 3 alone leaves it enabled but not ticked.
    const struct {
        std::vector<int> Rows;
        bool Unread, Read, AutoDeleteEnabled, AutoDeleteChecked;
    } cases[] = {{{1}, true, false, true, true},
                 {{2}, false, true, true, true},
                 {{3}, true, false, true, false},
                 {{1, 2}, true, true, false, true},
                 {{3, 2}, true, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Rows));
        // SelectCell adds to the selection, so rows of the previous case would otherwise carry
        // over.
        received.ClearSelection();
        for (int row : c.Rows)
            received.SelectCell(0, row);
        form.UpdateMessageControls();
        EXPECT_EQ(Shown(form, u"MenuItemMarkAsUnread"), c.Unread);
        EXPECT_EQ(Shown(form, u"MenuItemMarkAsRead"), c.Read);
        EXPECT_EQ(Shown(form, u"MenuItemOpenMessage"), c.Rows.size() == 1);
        EXPECT_TRUE(Shown(form, u"MenuItemDeleteMessage"));
        TMenuItem& autoDelete = *form.FindMenuItem(u"MenuItemAutoDelete");
        EXPECT_TRUE(autoDelete.GetVisible());
        EXPECT_EQ(autoDelete.GetEnabled(), c.AutoDeleteEnabled);
        // The tick is compared only where the item is enabled; for several rows the last column of
        // the table is not used.
        if (c.AutoDeleteEnabled) EXPECT_EQ(autoDelete.GetIsChecked(), c.AutoDeleteChecked);
    }

    // Off the messages page the selection offers no message command.
    form.SetCurrentPageState(TFormMain::cpsContacts);
    form.UpdateMessageControls();
    for (const char16_t* name : {u"MenuItemMarkAsUnread", u"MenuItemMarkAsRead", u"MenuItemOpenMessage",
                                 u"MenuItemDeleteMessage", u"MenuItemAutoDelete"})
        EXPECT_FALSE(Shown(form, name)) << UTF8Encode(name);
}

// The page tells the main window when its selection, its read states or its shown list change: the menu
// follows without an update of its own.
TEST_F(LQMainMessageMenu, ClickingMarkingAndSwitchingListsOnThePageRefreshTheMainMenu) {
    Store({{ptReceived, u"one", 1}, {ptReceived, u"two", 2}, {ptSent, u"sent", 3}});
    TFormMain form(nullptr);
    // Registers the window as the one to be told of changes on the page. From here on the menu
    // must follow by itself, and after the first update below the test makes no further one.
    Logic.FViewMain = &form;
    TFrameMessages& page = form.GetFrameMessages();
    page.LoadMessages(u"alice@local");
    form.SetCurrentPageState(TFormMain::cpsMessages);
    // The window is shown and laid out first, because the clicks below are computed from the
    // grid's place on it.
    form.Show();
    form.Realign();
    form.UpdateMessageControls();
    ASSERT_FALSE(Shown(form, u"MenuItemMarkAsRead")) << "nothing selected";
    // Clicks on the two rows, the second with Ctrl: each click refreshes the menu.
    TvxTMSGrid& received = page.GetGridReceiveMessageList();
    // Sends a real click at the middle of a row. Rows are counted with the header row as 0, so row
    // 1 lies one and a half row heights below the grid's own header area. The left button is in
    // the shift state while pressed and gone on release.
    const auto clickRow = [&](int lRow, TShiftState lShift) {
        const TRectF grid = received.GetAbsoluteRect();
        const float x = grid.Left + 20,
                    y = grid.Top + received.GetHeaderHeight() + (lRow + 0.5f) * received.DefaultRowHeight;
        form.MouseMove({}, x, y);
        form.MouseDown(mbLeft, lShift + TShiftState{ssLeft}, x, y);
        form.MouseUp(mbLeft, lShift, x, y);
    };
    clickRow(1, {});
    EXPECT_TRUE(Shown(form, u"MenuItemOpenMessage"));
    ASSERT_TRUE(Shown(form, u"MenuItemMarkAsRead"));
    // With Ctrl the second row joins the first instead of replacing it, so opening is no longer
    // offered. Both rows are unread, so marking as unread is not offered either.
    clickRow(2, {ssCtrl});
    EXPECT_TRUE(received.IsRowSelected(1) && received.IsRowSelected(2));
    EXPECT_FALSE(Shown(form, u"MenuItemOpenMessage")) << "two rows";
    ASSERT_FALSE(Shown(form, u"MenuItemMarkAsUnread"));

    // Both selected messages are now read, so the two mark items change places without a click or
    // an explicit update.
    page.MarkAsRead();
    EXPECT_FALSE(Shown(form, u"MenuItemMarkAsRead"));
    EXPECT_TRUE(Shown(form, u"MenuItemMarkAsUnread"));

    // The sent list's selection has no read state to offer.
    page.GetGridSendMessageList().SelectCell(0, 1);
    // The row of the sent list was selected while that list was hidden; switching to it must bring
    // its selection into the menu, where one selected row can be opened.
    page.SetCurrentHistoryState(TFrameMessages::chsSend);
    EXPECT_FALSE(Shown(form, u"MenuItemMarkAsRead"));
    EXPECT_FALSE(Shown(form, u"MenuItemMarkAsUnread"));
    EXPECT_TRUE(Shown(form, u"MenuItemOpenMessage"));
}

} // namespace
