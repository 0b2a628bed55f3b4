// The chat logic and its presenters: first against an engine whose participant list holds the records the
// server would send, with recording views; then two clients in one meeting on the local meeting server,
// one of them the whole controller on the logic's virtual clock.
#include "client/logic/HX.Logic.Chat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/logic/HX.Chat.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonSystem.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "net/vxSocketTCP.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

using TLines = std::vector<String>;

const String cSelf = u"cn=self,o=example";
const String cAttendee = u"cn=pat,o=example";
const String cPresenter = u"cn=presenter,o=example";
const String cPhone = u"cn=phone,o=example";
const String cRoom = u"cn=room,o=example";
const String cNoInfo = u"cn=noinfo,o=example";

// Records the dispatcher's unread events (200) while it lives.
class TUnreadEvents {
  public:
    TUnreadEvents() { EventDispatcher()->RegisterEvent(cEventChatUnreadChanged, MakeMethod(this, &TUnreadEvents::On)); }
    ~TUnreadEvents() {
        EventDispatcher()->UnRegisterEvent(cEventChatUnreadChanged, MakeMethod(this, &TUnreadEvents::On));
    }
    TUnreadEvents(const TUnreadEvents&) = delete;
    TUnreadEvents& operator=(const TUnreadEvents&) = delete;
    void On(TObject* Sender, const String& lDN) {
        const auto* chat = dynamic_cast<TChat*>(Sender);
        DNs.push_back(chat && chat->GetChatDN() == lDN ? lDN : u"(wrong sender) " + lDN);
    }
    std::vector<String> DNs;
};

TBytes SysInfo() {
    TvxSystemInformation info;
    info.OperatingSystem().OperatingSystemType = osWindows;
    return CompressBytes(info.SaveToXml(false));
}

// One participant as the server's record describes it.
void AddPerson(TvxConference& lEngine, const String& lDN, TUserLevel lLevel, TPrivileges lPrivileges,
               TUserKinds lKinds = TUserKinds{ukWeb}, bool lSystemInfo = true) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, lDN);
    w.SetInteger(1003, lLevel);
    w.SetInteger(1005, int32_t(lPrivileges.Mask()));
    w.SetInteger(1007, int32_t(lKinds.Mask()));
    if (lSystemInfo) w.SetByteArray(1400, SysInfo());
    lEngine.GetUsers().Add(lDN);
    lEngine.GetUsers().Update(lDN, w.ToByteArray());
}

const TPrivileges cAll = TPrivileges::FromMask(0xFFFF);

class ChatLogicTest : public ::testing::Test {
  protected:
    void SetUp() override { Make(ulHost, cAll); }
    void Make(TUserLevel lSelfLevel, TPrivileges lSelfPrivileges) {
        Chat.reset();
        Attendees.reset();
        Engine = std::make_unique<TvxConference>();
        Engine->SetDN(cSelf);
        AddPerson(*Engine, cSelf, lSelfLevel, lSelfPrivileges);
        AddPerson(*Engine, cAttendee, ulParticipant, cAll);
        AddPerson(*Engine, cPresenter, ulPresenter, cAll);
        AddPerson(*Engine, cPhone, ulParticipant, cAll, TUserKinds{ukCall}, false);
        AddPerson(*Engine, cRoom, ulParticipant, cAll, TUserKinds{ukWeb, ukSIP}, false);
        AddPerson(*Engine, cNoInfo, ulParticipant, cAll, TUserKinds{ukWeb}, false);
        Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
        Chat = std::make_unique<TChatLogic>(Engine.get(), Attendees.get());
        Chat->SetMainView(&Views.Main);
        Chat->Initialize(&Views.Chats);
    }
    TLines ChatLines() { return Views.Journal.TakeLines(); }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TFakeViews Views;
    std::unique_ptr<TvxConference> Engine;
    std::unique_ptr<TAttendeeLogic> Attendees;
    std::unique_ptr<TChatLogic> Chat;
};

} // namespace

TEST_F(ChatLogicTest, ChatsOpenActivateAndCloseThroughThePanel) {
    Chat->ConferenceChatAdd(nullptr, u"c1");
    EXPECT_EQ(ChatLines(), (TLines{u"Chats.CreateChatView(c1)", u"Main.ShowChat(true)", u"Chat[c1].ActivateChat(c1)"}));
    // Known again: nothing new in the presenter, still shown and, being the only one, activated.
    Chat->ConferenceChatAdd(nullptr, u"c1");
    EXPECT_EQ(ChatLines(), (TLines{u"Main.ShowChat(false)", u"Chat[c1].ActivateChat(c1)"}));
    // A second chat that somebody else opened takes no focus.
    Chat->ConferenceChatAdd(nullptr, u"c2");
    EXPECT_EQ(ChatLines(), (TLines{u"Chats.CreateChatView(c2)", u"Main.ShowChat(true)"}));
    EXPECT_EQ(Chat->GetDNs(), (TStringDynArray{u"c1", u"c2"}));

    Chat->ConferenceChatDelete(nullptr, u"c2");
    EXPECT_EQ(ChatLines(), (TLines{u"Chat[c2].CloseChat(c2)"}));
    Chat->ConferenceChatDelete(nullptr, u"unknown");
    EXPECT_EQ(ChatLines(), TLines{});
    Chat->ConferenceChatDelete(nullptr, u"c1");
    EXPECT_EQ(ChatLines(), (TLines{u"Chat[c1].CloseChat(c1)", u"Main.HideChat()"}));
    EXPECT_TRUE(Chat->GetDNs().empty());
}

TEST_F(ChatLogicTest, LinesOfOthersCountWhetherOrNotOnScreenOwnLinesNever) {
    TUnreadEvents events;
    Chat->ConferenceChatAdd(nullptr, u"c1");
    Chat->ConferenceChatAdd(nullptr, u"c2");
    ChatLines();
    const TBytes rtf{1, 2};
    Views.Journal.Answer(u"Chat[c1].IsChatVisible", true);
    Chat->ConferenceChatText(nullptr, u"c1", cAttendee, u"Pat", rtf, u"on screen");
    Views.Journal.AnswerAlways(u"Chat[c1].GetTabIndex", 3);
    Chat->ConferenceChatText(nullptr, u"c1", cAttendee, u"Pat", TBytes(), u"hidden");
    Chat->ConferenceChatText(nullptr, u"c1", cSelf, u"Me", TBytes(), u"mine");
    EXPECT_EQ(ChatLines(),
              (TLines{u"Chat[c1].AddText(cn=pat,o=example, Pat, 0102, on screen)", u"Chat[c1].IsChatVisible()",
                      u"Chat[c1].AddText(cn=pat,o=example, Pat, , hidden)", u"Chat[c1].IsChatVisible()",
                      u"Chat[c1].GetTabIndex()", u"Chats.Flash(3)", u"Chat[c1].AddText(cn=self,o=example, Me, , mine)",
                      u"Chat[c1].IsChatVisible()", u"Chat[c1].GetTabIndex()", u"Chats.Flash(3)"}));
    Chat->ConferenceChatText(nullptr, u"c2", cPresenter, u"P", TBytes(), u"x");
    Chat->ConferenceChatText(nullptr, u"nobody", cPresenter, u"P", TBytes(), u"lost");
    EXPECT_EQ(Chat->GetUnreadCount(u"c1"), 2);
    EXPECT_EQ(Chat->GetUnreadCount(u"c2"), 1);
    EXPECT_EQ(Chat->GetUnreadCount(u"nobody"), 0);
    EXPECT_EQ(Chat->GetUnreadCount(), 3);
    EXPECT_EQ(events.DNs, (TLines{u"c1", u"c1", u"c2"}));

    Chat->ClearUnreadCount(u"c1");
    Chat->ClearUnreadCount(u"c1"); // already 0: no event
    // Deleting a chat with unread lines clears its count first.
    Chat->ConferenceChatDelete(nullptr, u"c2");
    EXPECT_EQ(events.DNs, (TLines{u"c1", u"c1", u"c2", u"c1", u"c2"}));
    EXPECT_EQ(Chat->GetUnreadCount(), 0);
}

TEST_F(ChatLogicTest, TheChatSoundIsForHostsAndPresentersAndOnlyAnExistingFile) {
    const String wav = UTF8Decode(Home.Path() + "/chat.wav");
    std::ofstream(UTF8Encode(wav)) << "RIFF";
    struct TCase {
        TUserLevel Level;
        bool Notify;
        bool FileExists;
        const String* From;
        bool Plays;
    };
    const TCase cases[] = {
        {ulHost, true, true, &cAttendee, true},         {ulPresenter, true, true, &cAttendee, true},
        {ulParticipant, true, true, &cAttendee, false}, {ulHost, false, true, &cAttendee, false},
        {ulHost, true, false, &cAttendee, false},       {ulHost, true, true, &cSelf, false},
    };
    for (const TCase& c : cases) {
        Make(c.Level, cAll);
        TXMLHXSettings* settings = GetHXSettings();
        ASSERT_NE(settings, nullptr);
        settings->GetNotifySoundChat().SetValue(c.Notify);
        settings->GetNotifySoundChatFile().SetValue(c.FileExists ? wav : wav + u".missing");
        std::vector<String> played;
        Chat->ConferenceChatAdd(nullptr, u"c1");
        Chat->GetChats()->OnPlaySound = [&](const String& lFile) { played.push_back(lFile); };
        Chat->ConferenceChatText(nullptr, u"c1", *c.From, u"x", TBytes(), u"hello");
        EXPECT_EQ(played, c.Plays ? TLines{wav} : TLines{}) << int(c.Level) << c.Notify << c.FileExists;
    }
}

TEST_F(ChatLogicTest, AChatClosedWhilePrintingGoesOnTheFirstCheckAfterwards) {
    Chat->ConferenceChatAdd(nullptr, u"c1");
    Chat->SetCanDelete(u"c1", false);
    Chat->ConferenceChatDelete(nullptr, u"c1");
    Chat->ConferenceChatDelete(nullptr, u"c1"); // the server may say it twice
    Chat->CheckPendingChatDeletes();
    EXPECT_EQ(Chat->GetDNs(), TStringDynArray{u"c1"});
    ChatLines();
    Chat->SetCanDelete(u"c1", true);
    Chat->CheckPendingChatDeletes();
    EXPECT_EQ(ChatLines(), (TLines{u"Chat[c1].CloseChat(c1)", u"Main.HideChat()"}));
    EXPECT_TRUE(Chat->GetDNs().empty());
    Chat->CheckPendingChatDeletes();
    EXPECT_EQ(ChatLines(), TLines{});
}

TEST_F(ChatLogicTest, WhoMayStartPrivateChats) {
    struct TCase {
        TStringDynArray DNs;
        bool Enabled;
    };
    const TCase cases[] = {
        {{}, false},
        {{cAttendee}, true},
        {{cAttendee, cPresenter}, true},
        {{cSelf}, false},
        {{cPhone}, false},
        {{cRoom}, false},
        {{cNoInfo}, false}, // no system information yet: treated as a telephone line
        {{cAttendee, cRoom}, false},
        {{cRoom, cAttendee}, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Chat->IsNewChatEnable(c.DNs), c.Enabled) << c.DNs.size();
        if (c.DNs.size() == 1) {
            EXPECT_EQ(Chat->IsNewChatEnable(c.DNs[0]), c.Enabled);
        }
    }
    EXPECT_TRUE(Chat->IsNewChatEnable());
    EXPECT_TRUE(Chat->IsStopChatEnable(u"any")); // a host stops any chat
    // A participant without the chat privilege may do none of it, a participant with it stops only own chats.
    Make(ulParticipant, TPrivileges{prViewParticipantList});
    EXPECT_FALSE(Chat->IsNewChatEnable());
    EXPECT_FALSE(Chat->IsNewChatEnable(TStringDynArray{cAttendee}));
    Make(ulParticipant, TPrivileges{prChat});
    EXPECT_TRUE(Chat->IsNewChatEnable(TStringDynArray{cAttendee}));
    EXPECT_FALSE(Chat->IsStopChatEnable(u"any"));
    Chat->StopChat(u"any"); // refused: nothing to send and nothing logged
}

TEST_F(ChatLogicTest, ReceivedFontDataFillsWhatItHoldsOverTheDefaults) {
    TVCSConferenceData& data = Engine->GetData();
    data.SetChatFontSize(16);
    data.SetChatFontColor(u"#336699");
    const auto only = [](int32_t lKey, auto lWrite) {
        TvxExtensibleStringSetter w;
        lWrite(w, lKey);
        return w.ToByteArray();
    };
    const TBytes colourOnly = only(TChatLogic::cFontColor, [](auto& w, int32_t k) { w.SetInteger(k, 0x80FF0000); });
    const TBytes full = TChatLogic::CreateRtfData(20, 0xFF00FF00, true, true, true, true);
    TBytes cut = full;
    cut.pop_back(); // the strike-out entry loses its value
    struct TCase {
        const char* Name;
        bool SizeFixed, ColorFixed;
        TBytes Data;
        float Size;
        TAlphaColor Color;
        uint32_t Styles;
    };
    const TCase cases[] = {
        {"nothing", false, false, {}, 12, 0xFF000000, 0},
        {"colour only", false, false, colourOnly, 12, 0x80FF0000, 0},
        {"colour only, size fixed", true, false, colourOnly, 16, 0x80FF0000, 0},
        {"nothing, colour fixed", false, true, {}, 12, 0xFF336699, 0},
        {"everything wins over a fixed font", true, true, full, 20, 0xFF00FF00, 0xF},
        {"truncated", false, false, cut, 20, 0xFF00FF00, 0x7},
    };
    for (const TCase& c : cases) {
        data.SetChatFontSizeReadOnly(c.SizeFixed);
        data.SetChatFontColorReadOnly(c.ColorFixed);
        TFontSettings f(30, 0x12345678, true, true, true, true);
        Chat->AssignFontSetting(c.Data, &f);
        EXPECT_EQ(f.GetSize(), c.Size) << c.Name;
        EXPECT_EQ(f.GetAlphaColor(), c.Color) << c.Name;
        EXPECT_EQ(f.GetFontStyles().Mask(), c.Styles) << c.Name;
    }
    Chat->AssignFontSetting(full, nullptr);

    // Sizes from the sender or the meeting stay within the list's range (8 to 48).
    const auto sized = [&](float lSize) {
        return only(TChatLogic::cFontSize, [&](auto& w, int32_t k) { w.SetSingle(k, lSize); });
    };
    const struct {
        TBytes Data;
        int32_t MeetingSize;
        float Size, MeetingResult;
    } limits[] = {
        {sized(3e38f), 16, 48, 16}, {sized(-5), 16, 8, 16},
        {sized(0.5f), 16, 8, 16},   {sized(std::nanf("")), 16, 12, 16},
        {sized(30), 16, 30, 16},    {{}, 2147483647, 48, 48},
        {{}, -2147483647, 8, 8},
    };
    data.SetChatFontSizeReadOnly(true);
    for (const auto& l : limits) {
        data.SetChatFontSize(l.MeetingSize);
        TFontSettings f;
        Chat->AssignFontSetting(l.Data, &f);
        EXPECT_EQ(f.GetSize(), l.Size) << l.MeetingSize;
        Chat->AssignFontSetting(&f);
        EXPECT_EQ(f.GetSize(), l.MeetingResult) << l.MeetingSize;
    }
    data.SetChatFontSize(16);
    data.SetChatFontSizeReadOnly(false);

    // Every entry is written, in the order of its keys.
    TvxExtensibleStringGetter r(full);
    const int32_t keys[] = {101, 111, 121, 122, 123, 124};
    for (int32_t k : keys)
        EXPECT_TRUE(r.GetTypeExist(k)) << k;
    EXPECT_EQ(r.GetSingle(101), 20.0f);
    EXPECT_EQ(uint32_t(r.GetInteger(111)), 0xFF00FF00u);
}

TEST_F(ChatLogicTest, TheOwnFontTakesStoredChoicesOnlyWhereTheMeetingLetsTheUserChoose) {
    TVCSConferenceData& data = Engine->GetData();
    data.SetChatFontSize(16);
    data.SetChatFontColor(u"#336699");
    TFontSettings f;
    // Nothing stored yet: the meeting's font.
    Chat->AssignFontSetting(&f);
    EXPECT_EQ(f.GetSize(), 16);
    EXPECT_EQ(f.GetAlphaColor(), 0xFF336699u);
    Chat->SetFontSettingsSize(22);
    Chat->SetFontSettingsColor(0x80102030);
    Chat->SetFontSettingsStyle(TFontStyles{fsBold, fsStrikeOut});
    Chat->AssignFontSetting(&f);
    EXPECT_EQ(f.GetSize(), 22);
    EXPECT_EQ(f.GetAlphaColor(), 0x80102030u);
    EXPECT_EQ(f.GetFontStyles(), (TFontStyles{fsBold, fsStrikeOut}));
    data.SetChatFontSizeReadOnly(true);
    data.SetChatFontColorReadOnly(true);
    Chat->AssignFontSetting(&f);
    EXPECT_EQ(f.GetSize(), 16);
    EXPECT_EQ(f.GetAlphaColor(), 0xFF336699u);
    EXPECT_EQ(f.GetFontStyles(), (TFontStyles{fsBold, fsStrikeOut})); // styles are always the user's
    EXPECT_FALSE(Chat->IsFontSettingsAvailable());
    Chat->AssignFontSetting(nullptr);
}

namespace {

// A chat tab that is an object of the class library: it says when it is freed.
class TObjectChatView : public TObject, public IViewChat {
  public:
    ~TObjectChatView() override { RemoveObjectFreeNotifications(this); }
    void CloseChat(const String&) override { ++Calls; }
    void ActivateChat(const String&) override { ++Calls; }
    bool IsChatVisible() override { return ++Calls, true; }
    int32_t GetTabIndex() override { return ++Calls, 0; }
    void FloatStateChanged(bool) override { ++Calls; }
    void AddText(const String&, const String&, const TBytes&, const String&) override { ++Calls; }
    int Calls = 0;
};

class TObjectChatViews : public IViewChats {
  public:
    void CreateChatView(const String&, IViewChat*& lView) override {
        View = std::make_unique<TObjectChatView>();
        lView = View.get();
    }
    void Flash(int32_t) override {}
    void UpdateControls() override {}
    std::unique_ptr<TObjectChatView> View;
};

} // namespace

TEST(ChatPresenter, AChatWhoseTabWasFreedKeepsItsEntryButCallsNoView) {
    TObjectChatViews views;
    TChats chats(nullptr, &views);
    ASSERT_TRUE(chats.Add(u"c1"));
    chats.AddText(u"c1", u"bob", u"hi", TBytes(), u"Bob");
    EXPECT_EQ(views.View->Calls, 2); // the line, then whether it is on screen
    views.View.reset();
    chats.AddText(u"c1", u"bob", u"hi", TBytes(), u"Bob");
    chats.FloatStateChanged(true);
    chats.Show(u"c1");
    EXPECT_FALSE(chats.IsActivated(u"c1"));
    EXPECT_EQ(chats.GetUnread(u"c1"), 1); // a line without a tab is not counted either
    EXPECT_TRUE(chats.Delete(u"c1"));
    EXPECT_EQ(chats.Count(), 0);
}

TEST(ChatLogicSingleton, NeutralBeforeItsPanelAndFreedByTheMainWindowsClosing) {
    TChatLogic* logic = ChatLogic();
    EXPECT_TRUE(HasChatLogic());
    EXPECT_EQ(ChatLogic(), logic);
    // No panel yet: every answer is neutral and nothing fails.
    logic->ConferenceChatAdd(nullptr, u"c1");
    logic->ConferenceChatText(nullptr, u"c1", u"a", u"A", TBytes(), u"x");
    logic->CheckPendingChatDeletes();
    EXPECT_TRUE(logic->GetDNs().empty());
    EXPECT_EQ(logic->GetUnreadCount(), 0);
    EXPECT_FALSE(logic->IsActivated(u"c1"));
    EXPECT_FALSE(logic->IsChatAvailable());
    EXPECT_FALSE(logic->IsStopChatEnable(u"c1"));
    EXPECT_EQ(logic->GetTranslatedCN(u"c1"), u"");
    EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
    EXPECT_FALSE(HasChatLogic());
}

// ---------------------------------------------------------------- in a meeting

namespace {

constexpr uint32_t cWaitMs = 60000;

// Two clients in meeting "m1" on the local server: Ada (a host) is the whole controller, joined through
// its join URL over TLS; Bob (a participant) is an engine with chat and attendee logic of its own.
class ChatMeetingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock->SetPumpMainLoop(true);
        SetDataModuleConference(&Module);
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok);
        ASSERT_TRUE(Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = {u"ada"};
        Server.Meetings().AddMeeting(meeting);
        const int tls = Server.AddPort(TvxMeetingServer::pmTLS);
        const int plain = Server.AddPort(TvxMeetingServer::pmPlain);

        const std::string url = "http://127.0.0.1/join?dn=m1&ports=" + std::to_string(tls) + "&userid=ada&usercn=Ada";
        std::vector<std::string> arguments{"hx", "/URL=" + url};
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        for (int i = 0; i <= ParamCount(); ++i)
            FSavedArguments.push_back(UTF8Encode(ParamStr(i)));
        SetProgramArguments(int(argv.size()), argv.data());
        TFakeViews& v = AdaViews;
        HXLogic().Initialize(&v.Main, &v.Attendees, &v.Chats, &v.Files, &v.Join, &v.Dialog, &v.Conference,
                             &v.Notification, &v.Error, &v.DisplayMessage, &v.HXDisplayMessage, &v.Videos, &v.Shares,
                             &v.Layout, &v.Factory, &v.Connections, &v.MyVideo, &v.MyMic, &v.MySpeaker, &v.AllDevices,
                             &v.MyQVPC, &v.Printer);

        Bob->SetDN(u"bob");
        Bob->SetCN(u"Bob");
        bool connected = false, entered = false;
        Bob->OnConnected = [&](TObject*) { connected = true; };
        Bob->OnConferenceEntered = [&](TObject*) { entered = true; };
        Bob->OnChatAdd = MakeMethod(BobChat.get(), &TChatLogic::ConferenceChatAdd);
        Bob->OnChatDelete = MakeMethod(BobChat.get(), &TChatLogic::ConferenceChatDelete);
        Bob->OnChatText = MakeMethod(BobChat.get(), &TChatLogic::ConferenceChatText);
        BobChat->SetMainView(&BobViews.Main);
        BobChat->Initialize(&BobViews.Chats);
        Bob->Connect(u"127.0.0.1", plain, false, false);
        ASSERT_TRUE(RunUntil([&] { return connected; }, cWaitMs));
        Bob->Open(u"m1");
        ASSERT_TRUE(RunUntil([&] { return entered && HXLogic().GetConferenceHasOpened(); }, cWaitMs));
        Bob->OnConnected = nullptr;
        Bob->OnConferenceEntered = nullptr;
        // Each side knows both people.
        TvxConference& ada = Module.GetConference();
        ASSERT_TRUE(RunUntil(
            [&] {
                return ada.GetUserCN(u"bob") == u"Bob" && ada.GetUserCN(u"ada") == u"Ada" &&
                       Bob->GetUserCN(u"ada") == u"Ada";
            },
            cWaitMs));
    }
    void TearDown() override {
        BobChat.reset();
        BobAttendees.reset();
        Bob.reset();
        // Every engine event has arrived before the main window's closing frees the logic: a later one would
        // make a new attendee logic over this test's engine.
        Module.GetConference().Disconnect(true);
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
        Module.Finalize();
        EXPECT_FALSE(HasChatLogic());
        EXPECT_FALSE(HasAttendeeLogic());
        SetDataModuleConference(nullptr);
        std::vector<char*> argv;
        for (std::string& a : FSavedArguments)
            argv.push_back(a.data());
        SetProgramArguments(int(argv.size()), argv.data());
    }
    // Ada starts a chat to everyone; both clients hold it once the server's copy came back.
    String StartChat() {
        const size_t before = ChatLogic()->GetDNs().size();
        ChatLogic()->StartChatToAllUsers();
        EXPECT_EQ(ChatLogic()->GetDNs().size(), before); // nothing before the server's copy
        EXPECT_TRUE(RunUntil(
            [&] { return ChatLogic()->GetDNs().size() == before + 1 && BobChat->GetDNs().size() == before + 1; },
            cWaitMs));
        for (const String& dn : ChatLogic()->GetDNs())
            if (ChatLogic()->GetOwner(dn) == u"ada" && !Started.count(dn)) return *Started.insert(dn).first;
        return String();
    }
    int Count(TFakeViews& lViews, const String& lViewMethod) { return lViews.Journal.Count(lViewMethod); }
    std::vector<String> TextsShown(TFakeViews& lViews, const String& lChatDN) {
        std::vector<String> texts;
        for (const TViewCall& c : lViews.Journal.GetCalls())
            if (c.View == u"Chat[" + lChatDN + u"]" && c.Method == u"AddText") texts.push_back(c.Args.back());
        return texts;
    }

    TvxMeetingServer Server; // outlives the clients
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TVirtualClockScope Clock;
    TDataModuleConference Module;
    TFakeViews AdaViews;
    TFakeViews BobViews;
    std::unique_ptr<TvxConference> Bob = std::make_unique<TvxConference>();
    std::unique_ptr<TAttendeeLogic> BobAttendees = std::make_unique<TAttendeeLogic>(Bob.get());
    std::unique_ptr<TChatLogic> BobChat = std::make_unique<TChatLogic>(Bob.get(), BobAttendees.get());
    std::set<String> Started;
    std::vector<std::string> FSavedArguments;
};

} // namespace

TEST_F(ChatMeetingTest, ALineReachesTheOtherClientOnceWithItsFont) {
    const String dn = StartChat();
    ASSERT_EQ(dn.size(), 32u);
    EXPECT_EQ(dn.find_first_not_of(u"0123456789abcdef"), String::npos);
    EXPECT_EQ(ChatLogic()->GetTranslatedCN(dn), u"All Attendees");
    // The first chat takes the focus on both sides.
    EXPECT_TRUE(AdaViews.Journal.Has(u"Chat[" + dn + u"].ActivateChat(" + dn + u")"));
    EXPECT_TRUE(BobViews.Journal.Has(u"Chat[" + dn + u"].ActivateChat(" + dn + u")"));
    EXPECT_TRUE(BobViews.Journal.Has(u"Main.ShowChat(true)"));
    // The panel's commands follow the own level, which the meeting's entry set.
    EXPECT_GE(Count(AdaViews, u"Chats.UpdateControls"), 1);

    TUnreadEvents events;
    const TBytes rtf = TChatLogic::CreateRtfData(16, 0xFF336699, true, false, true, false);
    ChatLogic()->SetChatText(dn, u"hello", rtf);
    EXPECT_EQ(Count(AdaViews, u"Chat.AddText"), 0); // the own line too comes only with the server's copy
    ASSERT_TRUE(RunUntil([&] { return Count(BobViews, u"Chat.AddText") == 1; }, cWaitMs));
    ASSERT_TRUE(RunUntil([&] { return Count(AdaViews, u"Chat.AddText") == 1; }, cWaitMs));
    EXPECT_TRUE(BobViews.Journal.Has(u"Chat[" + dn + u"].AddText(ada, Ada, " + JournalText(rtf) + u", hello)"));
    EXPECT_TRUE(BobViews.Journal.Has(u"Chats.Flash(0)")); // not on screen
    TFontSettings f;
    BobChat->AssignFontSetting(rtf, &f);
    EXPECT_EQ(f.GetSize(), 16);
    EXPECT_EQ(f.GetAlphaColor(), 0xFF336699u);
    EXPECT_EQ(f.GetFontStyles(), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(BobChat->GetUnreadCount(dn), 1);
    EXPECT_EQ(ChatLogic()->GetUnreadCount(dn), 0);
    EXPECT_EQ(events.DNs, TLines{dn});

    // Bob answers; once Ada has it, Bob has seen Ada's line no more than once.
    BobChat->SetChatText(dn, u"hi", TBytes());
    ASSERT_TRUE(RunUntil([&] { return Count(AdaViews, u"Chat.AddText") == 2; }, cWaitMs));
    EXPECT_EQ(TextsShown(AdaViews, dn), (TLines{u"hello", u"hi"}));
    EXPECT_EQ(ChatLogic()->GetUnreadCount(), 1);
    ASSERT_TRUE(RunUntil([&] { return Count(BobViews, u"Chat.AddText") == 2; }, cWaitMs));
    EXPECT_EQ(TextsShown(BobViews, dn), (TLines{u"hello", u"hi"}));
    EXPECT_EQ(BobChat->GetUnreadCount(), 1);
}

TEST_F(ChatMeetingTest, LaterChatsTakeTheFocusOnlyWhereOpenedAndAHeldChatGoesOnTheTick) {
    const String first = StartChat();
    const String second = StartChat();
    ASSERT_FALSE(second.empty());
    const String activate = u"Chat[" + second + u"].ActivateChat(" + second + u")";
    EXPECT_TRUE(AdaViews.Journal.Has(activate));
    EXPECT_FALSE(BobViews.Journal.Has(activate));
    EXPECT_EQ(ChatLogic()->GetTranslatedCN(second), u"All Attendees");

    // Bob, a participant without the chat privilege, cannot stop Ada's chat.
    EXPECT_FALSE(BobChat->IsStopChatEnable(second));
    BobChat->StopChat(second);
    // Ada prints the second chat while she stops it: it stays until the first tick after printing.
    TvxConference& ada = Module.GetConference();
    const TChatEvent deleted = ada.OnChatDelete;
    bool adaDeleted = false;
    ada.OnChatDelete = [&](TObject* Sender, const String& lChatDN) {
        deleted(Sender, lChatDN);
        adaDeleted = true;
    };
    ChatLogic()->SetCanDelete(second, false);
    ChatLogic()->StopChat(second);
    ASSERT_TRUE(RunUntil([&] { return adaDeleted && BobChat->GetDNs().size() == 1; }, cWaitMs));
    EXPECT_EQ(ChatLogic()->GetDNs().size(), 2u);
    Clock->Advance(THXLogic::cConnectionTimerMs);
    EXPECT_EQ(ChatLogic()->GetDNs().size(), 2u);
    ChatLogic()->SetCanDelete(second, true);
    Clock->Advance(THXLogic::cConnectionTimerMs);
    EXPECT_EQ(ChatLogic()->GetDNs(), TStringDynArray{first});
    EXPECT_EQ(Count(AdaViews, u"Chat[" + second + u"].CloseChat"), 1);
    EXPECT_EQ(Count(AdaViews, u"Main.HideChat"), 0);
    // The last chat closed hides the panel on both sides.
    ChatLogic()->StopChat(first);
    ASSERT_TRUE(RunUntil([&] { return Count(AdaViews, u"Main.HideChat") == 1; }, cWaitMs));
    ASSERT_TRUE(RunUntil([&] { return Count(BobViews, u"Main.HideChat") == 1; }, cWaitMs));
}

TEST_F(ChatMeetingTest, AThousandLinesArriveWholeAndInOrder) {
    const String dn = StartChat();
    constexpr int cLines = 1000;
    TLines sent;
    for (int i = 0; i < cLines; ++i) {
        sent.push_back(u"line " + IntToStr(i) + u" " + String(size_t(i % 50), u'x'));
        ChatLogic()->SetChatText(dn, sent.back(), TChatLogic::CreateRtfData(TFontSettings()));
    }
    ASSERT_TRUE(RunUntil([&] { return Count(BobViews, u"Chat.AddText") >= cLines; }, 4 * cWaitMs));
    EXPECT_EQ(TextsShown(BobViews, dn), sent);
    EXPECT_EQ(BobChat->GetUnreadCount(dn), cLines);
}

TEST_F(ChatMeetingTest, APrivateChatNamesItsPeopleInTheOrderGiven) {
    ChatLogic()->StartChatToSpecificUsers({u"bob", u"ada"});
    ASSERT_TRUE(RunUntil([&] { return BobChat->GetDNs().size() == 1; }, cWaitMs));
    const String dn = BobChat->GetDNs()[0];
    // Any name but the three audiences is shown as it stands.
    EXPECT_EQ(BobChat->GetTranslatedCN(dn), u"Bob; Ada");
    int ada = -1;
    for (const auto& c : Server.Connections())
        if (c.SessionType == 0 && c.DN == u"ada") ada = c.Id;
    TBytes request;
    for (const auto& l : Server.Log(ada))
        if (l.Incoming && l.Command == 1500) request = l.Data;
    const TvxExtensibleStringGetter r(request);
    EXPECT_EQ(r.GetUnicodeString(2200), dn);
    EXPECT_EQ(r.GetUnicodeString(2201), u"Bob; Ada");
    EXPECT_EQ(r.GetUnicodeString(2210), u"bob;ada");
    EXPECT_FALSE(r.GetBoolean(2207) || r.GetBoolean(2208) || r.GetBoolean(2209));
}
