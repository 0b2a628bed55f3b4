// The chat panel offscreen: first driven by a chat logic over an engine whose participant list holds the
// records the server would send, then two clients in one meeting on the local meeting server, one of them
// typing into the panel.
#include "client/views/HX.Frame.Chats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/logic/HX.Chat.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/views/HX.Frame.BadgeCell.h"
#include "client/views/HX.Frame.Chat.h"
#include "client/views/HX.Frame.PopupNewChat.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "controls/Shared.Form.FontSettings.h"
#include "controls/Shared.Frame.ChatMessageListItem.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

using TLines = std::vector<String>;

constexpr uint32_t cWaitMs = 60000;

const String cSelf = u"cn=self,o=example";
const String cPat = u"cn=pat,o=example";
const TPrivileges cAll = TPrivileges::FromMask(0xFFFF);

void AddPerson(TvxConference& lEngine, const String& lDN, TUserLevel lLevel, TPrivileges lPrivileges) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, lDN);
    w.SetInteger(1003, lLevel);
    w.SetInteger(1005, int32_t(lPrivileges.Mask()));
    w.SetInteger(1007, int32_t(TUserKinds{ukWeb}.Mask()));
    lEngine.GetUsers().Add(lDN);
    lEngine.GetUsers().Update(lDN, w.ToByteArray());
}

// Records the chat views the panel announces (event 201).
class TCreatedEvents {
  public:
    TCreatedEvents() { EventDispatcher()->RegisterEvent(cEventChatViewCreated, MakeMethod(this, &TCreatedEvents::On)); }
    ~TCreatedEvents() {
        EventDispatcher()->UnRegisterEvent(cEventChatViewCreated, MakeMethod(this, &TCreatedEvents::On));
    }
    TCreatedEvents(const TCreatedEvents&) = delete;
    TCreatedEvents& operator=(const TCreatedEvents&) = delete;
    void On(TObject*, const String& lDN) { DNs.push_back(lDN); }
    TLines DNs;
};

void Key(TControl& lControl, Word lKey, TShiftState lShift = {}) {
    Word k = lKey;
    Char c = 0;
    lControl.KeyDown(k, c, lShift);
}

void Type(TControl& lControl, const String& lText) {
    for (Char ch : lText) {
        Word k = 0;
        Char c = ch;
        lControl.KeyDown(k, c, {});
    }
}

std::string ReadFile(const std::string& lPath) {
    std::ifstream f(lPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The panel on a form, its chats opened and fed by a chat logic over an engine that is not connected.
class ChatPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        Make(ulHost);
    }
    void Make(TUserLevel lSelfLevel) {
        delete Panel;
        Panel = nullptr;
        Chat.reset();
        Attendees.reset();
        Engine = std::make_unique<TvxConference>();
        Engine->SetDN(cSelf);
        AddPerson(*Engine, cSelf, lSelfLevel, lSelfLevel == ulHost ? cAll : TPrivileges());
        AddPerson(*Engine, cPat, ulParticipant, cAll);
        Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
        Chat = std::make_unique<TChatLogic>(Engine.get(), Attendees.get());
        Panel = new TFrameChats(&Form, Chat.get());
        Panel->SetParent(&Form);
        Chat->Initialize(Panel);
    }
    void TearDown() override {
        // The presenter lets go of the tabs before they go.
        Chat.reset();
        delete Panel;
    }
    TFrameChat& ChatView(const String& lDN) {
        TFrameChat* chat = Panel->FindChat(lDN);
        EXPECT_NE(chat, nullptr) << UTF8Encode(lDN);
        return *chat;
    }
    TLines TabDNs() {
        TLines dns;
        for (int32_t i = 0; i < Panel->TabControlChat->GetTabCount(); ++i) {
            dns.push_back(Panel->TabControlChat->GetTab(i)->GetTagString());
            EXPECT_EQ(Panel->ComboBoxChat->GetListItem(i)->GetTagString(), dns.back()) << "combo item " << i;
        }
        EXPECT_EQ(Panel->ComboBoxChat->GetCount(), int(dns.size()));
        return dns;
    }
    String Shown() {
        const TFrameChat* active = Panel->GetActiveChat();
        EXPECT_EQ(Panel->ComboBoxChat->GetItemIndex(), Panel->TabControlChat->GetTabIndex());
        return active ? active->GetChatDN() : String(u"(none)");
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TForm Form;
    std::unique_ptr<TvxConference> Engine;
    std::unique_ptr<TAttendeeLogic> Attendees;
    std::unique_ptr<TChatLogic> Chat;
    TFrameChats* Panel = nullptr;
};

} // namespace

TEST_F(ChatPanelTest, ChatsOpenSwitchAndCloseKeepingTheShownChat) {
    TCreatedEvents created;
    Chat->ConferenceChatAdd(nullptr, u"A");
    Chat->ConferenceChatAdd(nullptr, u"B");
    Chat->ConferenceChatAdd(nullptr, u"C");
    EXPECT_EQ(created.DNs, (TLines{u"A", u"B", u"C"}));
    EXPECT_EQ(TabDNs(), (TLines{u"A", u"B", u"C"}));
    // The first chat was activated by the logic; the later ones were not.
    EXPECT_EQ(Shown(), u"A");
    EXPECT_FALSE(Panel->RectangleNoChats->GetVisible());

    Panel->ComboBoxChat->SetItemIndex(1);
    EXPECT_EQ(Shown(), u"B");
    Chat->ConferenceChatDelete(nullptr, u"A");
    EXPECT_EQ(TabDNs(), (TLines{u"B", u"C"}));
    EXPECT_EQ(Shown(), u"B");
    EXPECT_EQ(ChatView(u"B").GetTabIndex(), 0);
    Chat->ConferenceChatDelete(nullptr, u"B");
    EXPECT_EQ(Shown(), u"C");
    EXPECT_FALSE(Panel->RectangleNoChats->GetVisible());
    Chat->ConferenceChatDelete(nullptr, u"C");
    EXPECT_EQ(TabDNs(), TLines{});
    EXPECT_TRUE(Panel->RectangleNoChats->GetVisible());
    // The presenter forgot every tab with it.
    EXPECT_TRUE(Chat->GetDNs().empty());
}

TEST_F(ChatPanelTest, ClosingTheShownChatShowsItsLeftNeighbour) {
    for (const char16_t* dn : {u"A", u"B", u"C"})
        Chat->ConferenceChatAdd(nullptr, dn);
    Panel->ComboBoxChat->SetItemIndex(2);
    Chat->StopChat(u"C"); // not connected: nothing leaves, so the server's answer is played here
    Chat->ConferenceChatDelete(nullptr, u"C");
    EXPECT_EQ(Shown(), u"B");
    Panel->ComboBoxChat->SetItemIndex(0);
    Chat->ConferenceChatDelete(nullptr, u"A");
    EXPECT_EQ(Shown(), u"B");
    EXPECT_TRUE(ChatView(u"B").IsChatVisible());
    // A DN without a tab changes nothing.
    Panel->OnActivateChatEvent(u"nobody");
    Panel->OnCloseChatEvent(u"nobody");
    EXPECT_EQ(TabDNs(), TLines{u"B"});
}

TEST_F(ChatPanelTest, TheComboBoxSwitchesTabsAndClearsTheUnreadCount) {
    Chat->ConferenceChatAdd(nullptr, u"A");
    Chat->ConferenceChatAdd(nullptr, u"B");
    ASSERT_EQ(Shown(), u"A");
    Chat->ConferenceChatText(nullptr, u"B", cPat, u"Pat", TBytes(), u"one");
    Chat->ConferenceChatText(nullptr, u"B", cPat, u"Pat", TBytes(), u"two");
    Chat->ConferenceChatText(nullptr, u"A", cPat, u"Pat", TBytes(), u"seen at once");
    EXPECT_EQ(Chat->GetUnreadCount(u"A"), 0);
    EXPECT_EQ(Chat->GetUnreadCount(u"B"), 2);
    TvxTMSBadge* badge = ChatView(u"B").GetBadgeCell()->GetBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->GetVisible());
    EXPECT_EQ(badge->GetText(), u"2");

    Panel->ComboBoxChat->SetItemIndex(1);
    EXPECT_EQ(Shown(), u"B");
    EXPECT_TRUE(ChatView(u"B").IsChatVisible());
    EXPECT_FALSE(ChatView(u"A").IsChatVisible());
    EXPECT_EQ(Chat->GetUnreadCount(u"B"), 0);
    EXPECT_FALSE(badge->GetVisible());
    // A hidden panel shows no chat: lines count again.
    Panel->SetVisible(false);
    EXPECT_FALSE(ChatView(u"B").IsChatVisible());
    Chat->ConferenceChatText(nullptr, u"B", cPat, u"Pat", TBytes(), u"three");
    EXPECT_EQ(Chat->GetUnreadCount(u"B"), 1);
    EXPECT_TRUE(badge->GetVisible());
    Form.MakeScreenshot(1);
}

TEST_F(ChatPanelTest, ALineBecomesOneBubbleWithSenderTimeAndFont) {
    Chat->ConferenceChatAdd(nullptr, u"A");
    const TBytes rtf = TChatLogic::CreateRtfData(16, 0xFF336699, true, false, true, false);
    Chat->ConferenceChatText(nullptr, u"A", cPat, u"Pat", rtf, u"hello from http://example.com/x");
    Chat->ConferenceChatText(nullptr, u"A", cSelf, u"Me", TBytes(), u"mine\nsecond line\nthird line");
    TFrameChat& chat = ChatView(u"A");
    ASSERT_EQ(chat.GetMessageCount(), 2);
    EXPECT_EQ(chat.GetMessageTexts(), (TLines{u"hello from http://example.com/x", u"mine\nsecond line\nthird line"}));

    const TFrameChatMessageListItem& other = *chat.GetMessage(0);
    EXPECT_EQ(other.GetName(), u"TFrameChatMessageListItem0");
    EXPECT_EQ(other.LabelContactName->GetText(), u"Pat");
    EXPECT_FALSE(other.LabelReceivedDateTime->GetText().empty());
    EXPECT_FALSE(other.GetIsSelfMessage());
    EXPECT_EQ(other.CalloutPanelChatMessage->GetStyleLookup(), u"CalloutPanelChatMemberStyle");
    EXPECT_EQ(other.CalloutPanelChatMessage->GetAlign(), TAlignLayout::Left);
    EXPECT_EQ(other.TextChatMessage->GetFont().Size, 16);
    EXPECT_EQ(other.TextChatMessage->GetColor(), 0xFF336699u);
    EXPECT_EQ(other.TextChatMessage->GetFont().Style, (TFontStyles{fsBold, fsUnderline}));
    EXPECT_FALSE(other.TextChatMessage->GetTextUrl().empty());

    const TFrameChatMessageListItem& mine = *chat.GetMessage(1);
    EXPECT_EQ(mine.GetName(), u"TFrameChatMessageListItem1");
    EXPECT_TRUE(mine.GetIsSelfMessage());
    EXPECT_EQ(mine.CalloutPanelChatMessage->GetStyleLookup(), u"CalloutPanelChatSelfStyle");
    EXPECT_EQ(mine.CalloutPanelChatMessage->GetAlign(), TAlignLayout::Right);
    EXPECT_EQ(mine.CalloutPanelChatMessage->GetCalloutPosition(), TCalloutPosition::Right);
    EXPECT_EQ(mine.CalloutPanelChatMessage->GetPadding().GetLeft(), 12);
    EXPECT_EQ(mine.CalloutPanelChatMessage->GetPadding().GetRight(), 18);

    // Laid out and painted: each bubble fits its text, the three lines stand taller than the one, and
    // the list asks to go to its end.
    EXPECT_TRUE(chat.GetScrollToLastItemPending());
    Form.SetBounds(0, 0, 320, 600);
    Form.MakeScreenshot(1);
    const TListBoxItem& first = *chat.ListBoxChatView->GetListItem(0);
    const TListBoxItem& second = *chat.ListBoxChatView->GetListItem(1);
    EXPECT_GT(first.GetHeight(), 40);
    EXPECT_GT(second.GetHeight(), first.GetHeight());
    EXPECT_LE(other.CalloutPanelChatMessage->GetWidth(), other.LayoutMain->GetWidth());
    EXPECT_FALSE(chat.GetScrollToLastItemPending());

    // Painted again unchanged, the bubbles ask for no further paint (each would measure them again); narrower,
    // the long line wraps to a taller bubble.
    Form.WindowPainted();
    Form.MakeScreenshot(1);
    EXPECT_TRUE(Form.GetUpdateRect().IsEmpty());
    const float oneLine = first.GetHeight();
    Form.SetBounds(0, 0, 200, 600);
    Form.MakeScreenshot(1);
    EXPECT_GT(first.GetHeight(), oneLine);
    EXPECT_LE(other.CalloutPanelChatMessage->GetWidth(), other.LayoutMain->GetWidth());
}

TEST_F(ChatPanelTest, ANewLineScrollsToTheEndEvenWhenTheReaderScrolledUp) {
    Chat->ConferenceChatAdd(nullptr, u"A");
    TFrameChat& chat = ChatView(u"A");
    TvxListBox& list = *chat.ListBoxChatView;
    Form.SetBounds(0, 0, 320, 600);
    const auto atEnd = [&] {
        Form.MakeScreenshot(1);
        return list.GetViewportPosition().Y > 0 &&
               list.GetViewportPosition().Y + list.GetViewportSize().Height >= list.GetContent()->GetHeight() - 1;
    };
    for (int i = 0; i < 30; ++i)
        Chat->ConferenceChatText(nullptr, u"A", cPat, u"Pat", TBytes(), u"line " + IntToStr(i));
    ASSERT_TRUE(RunUntil(atEnd, cWaitMs));
    list.SetViewportPosition({0, 0});
    Form.MakeScreenshot(1);
    EXPECT_FALSE(chat.GetScrollToLastItemPending());
    EXPECT_EQ(list.GetViewportPosition().Y, 0);
    Chat->ConferenceChatText(nullptr, u"A", cPat, u"Pat", TBytes(), u"news");
    EXPECT_TRUE(RunUntil(atEnd, cWaitMs));
}

TEST_F(ChatPanelTest, ARightClickOffersCopyUrlOnALinkAndCopyElsewhere) {
    Chat->ConferenceChatAdd(nullptr, u"A");
    Chat->ConferenceChatText(nullptr, u"A", cPat, u"Pat", TBytes(), u"http://example.com/page");
    Chat->ConferenceChatText(nullptr, u"A", cPat, u"Pat", TBytes(), u"plain words");
    TFrameChat& chat = ChatView(u"A");
    Form.SetBounds(0, 0, 320, 600);
    Form.MakeScreenshot(1);
    TFrameChatMessageListItem& link = *chat.GetMessage(0);
    TFrameChatMessageListItem& plain = *chat.GetMessage(1);
    // The menu runs its own loop: a timer notes what it offers and closes it.
    TFrameChatMessageListItem* open = nullptr;
    std::vector<std::pair<bool, bool>> offered; // (Copy, Copy URL)
    TTimer closer;
    closer.SetInterval(10);
    closer.OnTimer = [&](TObject*) {
        if (!open || !open->PopupMenuCopy->GetIsOpen()) return;
        offered.emplace_back(open->MenuItemCopy->GetVisible(), open->MenuItemURL->GetVisible());
        open->PopupMenuCopy->CloseMenu();
    };
    closer.SetEnabled(true);

    open = &link;
    link.TextChatMessage->MouseUp(mbRight, {}, 3, 3);
    EXPECT_EQ(link.GetCopyText(), u"http://example.com/page");
    open = &plain;
    plain.TextChatMessage->MouseUp(mbRight, {}, 3, 3);
    EXPECT_EQ(plain.GetCopyText(), u"plain words");
    // The bubble around the text offers the whole message too; the left button does nothing.
    plain.CalloutPanelChatMessage->MouseUp(mbLeft, {}, 1, 1);
    plain.CalloutPanelChatMessage->MouseUp(mbRight, {}, 1, 1);
    EXPECT_EQ(offered, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}, {true, false}}));
}

TEST_F(ChatPanelTest, TheSavedChatIsUtf8WithAMarkAndCrLfLines) {
    Chat->ConferenceChatAdd(nullptr, u"A");
    Chat->ConferenceChatText(nullptr, u"A", cPat, u"Pat", TBytes(), u"hello");
    Chat->ConferenceChatText(nullptr, u"A", cSelf, u"Zo\u00EB", TBytes(), u"two\nlines");
    TFrameChat& chat = ChatView(u"A");
    const String t1 = chat.GetMessage(0)->LabelReceivedDateTime->GetText();
    const String t2 = chat.GetMessage(1)->LabelReceivedDateTime->GetText();
    const std::string file = Home.File("chat.txt");
    chat.SaveToFile(UTF8Decode(file));
    EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF"
                              "Pat : " +
                                  UTF8Encode(t1) + "\r\nhello\r\n" + "Zo\xC3\xAB : " + UTF8Encode(t2) +
                                  "\r\ntwo\r\nlines\r\n");
}

TEST_F(ChatPanelTest, TheNoChatAndChatUnavailableStates) {
    // At start nothing covers the panel until the logic says so.
    EXPECT_FALSE(Panel->RectangleNoChats->GetVisible());
    Panel->UpdateControls();
    EXPECT_TRUE(Panel->RectangleNoChats->GetVisible());
    EXPECT_TRUE(Panel->ButtonAddChat->GetEnabled());
    Chat->ConferenceChatAdd(nullptr, u"A");
    EXPECT_FALSE(Panel->RectangleNoChats->GetVisible());
    Chat->ConferenceChatDelete(nullptr, u"A");
    EXPECT_TRUE(Panel->RectangleNoChats->GetVisible());
    EXPECT_EQ(Panel->LabelNoChatMessage->GetText(), u"No chat is open");

    EXPECT_TRUE(Panel->LayoutChat->GetVisible());
    Panel->HideChatFeature();
    EXPECT_FALSE(Panel->LayoutChat->GetVisible());
    EXPECT_TRUE(Panel->RectangleCannotChat->GetVisible());
    EXPECT_EQ(Panel->LabelCannotChatMessage->GetText(), u"Chat feature unavailable in this meeting.");

    // A participant without the chat privilege may not start chats.
    Make(ulParticipant);
    Panel->UpdateControls();
    EXPECT_FALSE(Panel->ButtonAddChat->GetEnabled());
}

TEST_F(ChatPanelTest, TheFontButtonsPopUpChangesTheOwnFontAndStoresIt) {
    Chat->ConferenceChatAdd(nullptr, u"A");
    TFrameChat& chat = ChatView(u"A");
    chat.ButtonFont->Click();
    TFontSettingForm* form = TFontSettingForm::Shown();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetFontSize(), chat.GetFontSettings().GetSize());
    // A second click while one is open shows nothing new.
    chat.ButtonFont->Click();
    EXPECT_EQ(TFontSettingForm::Shown(), form);

    form->SetFontSize(20);
    form->SetFontColor(0xFF112233);
    form->SetFontStyles(TFontStyles{fsItalic});
    EXPECT_EQ(chat.GetFontSettings().GetSize(), 20);
    EXPECT_EQ(chat.ChatEdit->GetFont().Size, 20);
    EXPECT_EQ(chat.ChatEdit->GetFontColor(), 0xFF112233u);
    EXPECT_EQ(chat.ChatEdit->GetFont().Style, TFontStyles{fsItalic});
    TFontSettings stored;
    Chat->AssignFontSetting(&stored);
    EXPECT_EQ(stored.GetSize(), 20);
    EXPECT_EQ(stored.GetAlphaColor(), 0xFF112233u);
    EXPECT_EQ(stored.GetFontStyles(), TFontStyles{fsItalic});
    delete form;
    EXPECT_EQ(TFontSettingForm::Shown(), nullptr);
}

TEST(FontSettingsFrame, SizesSnapToTheTableAndEachChangeIsReportedOnce) {
    fmxtest::InitGui();
    TFrameFontSettings frame;
    std::vector<float> sizes;
    std::vector<TFontStyles> styles;
    frame.OnChangeFontSize = [&](TObject*, float s) { sizes.push_back(s); };
    frame.OnChangeFontStyle = [&](TObject*, TFontStyles s) { styles.push_back(s); };
    frame.SetFontSize(12); // the default already
    frame.SetFontSize(13);
    EXPECT_EQ(frame.ComboBoxFontSize->GetSelected()->GetTag(), 14); // nearest, a midpoint goes up
    frame.SetFontSize(13);
    EXPECT_EQ(sizes, (std::vector<float>{13}));
    EXPECT_EQ(frame.ComboBoxFontSize->GetCount(), 15);
    EXPECT_EQ(frame.ComboBoxFontSize->GetListItem(0)->GetText(), u"8 Points");

    TControl* italic = frame.LabelStyleItalic;
    italic->Click();
    EXPECT_TRUE(frame.ImageCheckBoxItalic->GetIsChecked());
    EXPECT_EQ(styles, (std::vector<TFontStyles>{TFontStyles{fsItalic}}));
}

TEST(FontSettingsFrame, ThePopUpOffersWhatTheMeetingAllows) {
    fmxtest::InitGui();
    for (const bool size : {true, false})
        for (const bool color : {true, false}) {
            auto* form = new TFontSettingForm(nullptr, nullptr);
            form->ShowFontSize(size);
            form->ShowFontColor(color);
            TFrameFontSettings& f = form->GetFrame();
            EXPECT_FALSE(f.LayoutFontFamily->GetVisible());
            EXPECT_FALSE(f.LayoutStyleStrikeOut->GetVisible());
            EXPECT_FALSE(f.RectangleSampleText->GetVisible());
            EXPECT_EQ(f.LayoutFontSize->GetVisible(), size);
            EXPECT_EQ(f.LayoutFontColor->GetVisible(), color);
            EXPECT_EQ(f.RectangleFontTitle->GetVisible(), size || color);
            // Three style rows and their title, the font rows shown and their title, and 4.
            const float expected = 3 * 32 + 24 + (size ? 32 : 0) + (color ? 32 : 0) + (size || color ? 24 : 0) + 4;
            EXPECT_EQ(f.GetHeight(), expected) << size << color;
            delete form;
        }
}

// ---------------------------------------------------------------- in a meeting

namespace {

// One client in the meeting: an engine with its own attendee and chat logic.
struct TClient {
    TClient(const String& lDN, const String& lCN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lCN);
        Engine->OnChatAdd = MakeMethod(Chat.get(), &TChatLogic::ConferenceChatAdd);
        Engine->OnChatDelete = MakeMethod(Chat.get(), &TChatLogic::ConferenceChatDelete);
        Engine->OnChatText = MakeMethod(Chat.get(), &TChatLogic::ConferenceChatText);
    }
    bool Join(int lPort) {
        bool connected = false, entered = false;
        Engine->OnConnected = [&](TObject*) { connected = true; };
        Engine->OnConferenceEntered = [&](TObject*) { entered = true; };
        Engine->Connect(u"127.0.0.1", lPort, false, false);
        const bool ok = RunUntil([&] { return connected; }, cWaitMs);
        if (ok) Engine->Open(u"m1");
        const bool in = ok && RunUntil([&] { return entered; }, cWaitMs);
        Engine->OnConnected = nullptr;
        Engine->OnConferenceEntered = nullptr;
        return in;
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    std::unique_ptr<TAttendeeLogic> Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
    std::unique_ptr<TChatLogic> Chat = std::make_unique<TChatLogic>(Engine.get(), Attendees.get());
};

// Ada (a host) types into her chat panel; Bob's chat logic shows the lines in recording views.
class ChatPanelMeetingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = {u"ada"};
        Server.Meetings().AddMeeting(meeting);
        const int port = Server.AddPort(TvxMeetingServer::pmPlain);
        Panel = new TFrameChats(&Form, Ada.Chat.get());
        Panel->SetParent(&Form);
        Ada.Chat->Initialize(Panel);
        Bob.Chat->Initialize(&BobViews.Chats);
        ASSERT_TRUE(Ada.Join(port));
        ASSERT_TRUE(Bob.Join(port));
        ASSERT_TRUE(RunUntil([&] { return Bob.Engine->GetUserCN(u"ada") == u"Ada"; }, cWaitMs));
        Ada.Chat->StartChatToAllUsers();
        ASSERT_TRUE(RunUntil([&] { return Panel->GetChatCount() == 1 && Bob.Chat->GetDNs().size() == 1; }, cWaitMs));
        DN = Panel->GetChat(0)->GetChatDN();
    }
    void TearDown() override {
        // No engine event may reach a logic that is gone.
        for (TClient* c : {&Ada, &Bob}) {
            c->Engine->OnChatAdd = nullptr;
            c->Engine->OnChatDelete = nullptr;
            c->Engine->OnChatText = nullptr;
            c->Engine->Disconnect(true);
        }
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
        Ada.Chat.reset();
        Bob.Chat.reset();
        delete Panel;
    }
    TLines BobSaw() {
        TLines texts;
        for (const TViewCall& c : BobViews.Journal.GetCalls())
            if (c.View == u"Chat[" + DN + u"]" && c.Method == u"AddText") texts.push_back(c.Args.back());
        return texts;
    }

    TvxMeetingServer Server; // outlives the clients
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TForm Form;
    TClient Ada{u"ada", u"Ada"};
    TClient Bob{u"bob", u"Bob"};
    TFakeViews BobViews;
    TFrameChats* Panel = nullptr;
    String DN;
};

} // namespace

TEST_F(ChatPanelMeetingTest, ReturnSendsAndClearsBlankSendsNothingShiftReturnIsANewLine) {
    TFrameChat& chat = *Panel->GetChat(0);
    TvxMemo& edit = *chat.ChatEdit;
    // Blank text: nothing goes out, and the box is empty again.
    Type(edit, u"   ");
    Key(edit, vkReturn);
    EXPECT_EQ(edit.GetText(), u"");
    Key(edit, vkReturn);
    EXPECT_EQ(edit.GetText(), u"");
    // Shift+Return and Ctrl+Return break the line and send nothing.
    Type(edit, u"first");
    Key(edit, vkReturn, {ssShift});
    Type(edit, u"second");
    Key(edit, vkReturn, {ssCtrl});
    Type(edit, u"third");
    EXPECT_EQ(edit.GetText(), u"first\r\nsecond\r\nthird");
    Key(edit, vkReturn);
    EXPECT_EQ(edit.GetText(), u"");
    Type(edit, u"last");
    Key(edit, vkReturn);

    // Bob gets the two lines in order and nothing before them; Ada sees her own lines come back as
    // bubbles on her side.
    ASSERT_TRUE(RunUntil([&] { return BobSaw().size() >= 2 && chat.GetMessageCount() >= 2; }, cWaitMs));
    EXPECT_EQ(BobSaw(), (TLines{u"first\r\nsecond\r\nthird", u"last"}));
    EXPECT_EQ(chat.GetMessageTexts(), (TLines{u"first\r\nsecond\r\nthird", u"last"}));
    EXPECT_TRUE(chat.GetMessage(0)->GetIsSelfMessage());
    EXPECT_EQ(chat.GetMessage(0)->LabelContactName->GetText(), u"Ada");
    // The line travelled with Ada's font record.
    EXPECT_TRUE(BobViews.Journal.Has(u"Chat[" + DN + u"].AddText(ada, Ada, " +
                                     JournalText(TChatLogic::CreateRtfData(chat.GetFontSettings())) + u", last)"));
}

TEST_F(ChatPanelMeetingTest, BobsLineAppearsOnceInAdasPanel) {
    Bob.Chat->SetChatText(DN, u"hi Ada", TBytes());
    TFrameChat& chat = *Panel->GetChat(0);
    ASSERT_TRUE(RunUntil([&] { return chat.GetMessageCount() >= 1 && BobSaw().size() >= 1; }, cWaitMs));
    Ada.Chat->SetChatText(DN, u"after", TBytes());
    ASSERT_TRUE(RunUntil([&] { return chat.GetMessageCount() >= 2; }, cWaitMs));
    EXPECT_EQ(chat.GetMessageTexts(), (TLines{u"hi Ada", u"after"}));
    EXPECT_FALSE(chat.GetMessage(0)->GetIsSelfMessage());
    EXPECT_EQ(chat.GetMessage(0)->LabelContactName->GetText(), u"Bob");
    // Kept for a look: Bob's bubble on the left, Ada's own on the right.
    Form.SetBounds(0, 0, 320, 600);
    Form.MakeScreenshot(1);
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(Form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("chat-panel.png"))));
}

TEST_F(ChatPanelMeetingTest, ThePopUpStartsAChatWithEveryoneAndTheStopButtonEndsIt) {
    TFramePopupNewChat popup(nullptr, Ada.Chat.get(), Ada.Attendees.get());
    popup.ButtonAllUsers->Click();
    ASSERT_TRUE(RunUntil([&] { return Panel->GetChatCount() == 2 && Bob.Chat->GetDNs().size() == 2; }, cWaitMs));
    // Ada opened it: it comes to the front on her side.
    const String second = Panel->GetChat(1)->GetChatDN();
    EXPECT_EQ(Panel->GetActiveChat()->GetChatDN(), second);
    EXPECT_EQ(Panel->ComboBoxChat->GetItemIndex(), 1);
    // Both are chats with everyone: the list tells the second apart by its number.
    EXPECT_EQ(Panel->GetChat(0)->GetBadgeCell()->GetText(), u"All Attendees");
    EXPECT_EQ(Panel->GetChat(1)->GetBadgeCell()->GetText(), u"All Attendees (2)");

    Panel->UpdateControls();
    ASSERT_TRUE(Panel->ButtonDelete->GetEnabled());
    Panel->ButtonDelete->Click();
    ASSERT_TRUE(RunUntil([&] { return Panel->GetChatCount() == 1 && Bob.Chat->GetDNs().size() == 1; }, cWaitMs));
    EXPECT_EQ(Panel->GetActiveChat()->GetChatDN(), DN);
    EXPECT_EQ(Bob.Chat->GetDNs(), TStringDynArray{DN});
}
