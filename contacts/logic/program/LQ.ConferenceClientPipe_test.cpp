// The contact list beside the real conference client on a private X display: Alice is signed in at the
// local presence server and enters a meeting of the local meeting server, which starts the conference
// client. While it runs she shows as busy; its pipe finds the contact list's session, which announces
// itself once however often the client tells it is alive. Alice invites Bob from the client's own menu:
// the client asks for her contacts, shows them in its picker, and the invitation she confirms there goes
// out to Bob through the presence server. Once the client has ended she is online again.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "common/vxCommon.h"
#include "contacts/logic/LQ.HXPipeSession.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Presence.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/logic/LQ.PipeServer.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Windows.h"
#include "platform/win/FileLock.h"
#include "platform/win/Registry.h"
#include "testing/RegistryHiveScope.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

constexpr int cWaitMs = 120000; // a sanitised client starts slowly on a loaded machine

std::string Tool(const std::string& lName, std::vector<std::string> lArgs) {
    lArgs.insert(lArgs.begin(), vxtest::FindProgram(lName));
    std::string output;
    vxtest::RunCommand(lArgs, &output, 30000);
    return output;
}

void Screenshot(const std::string& lFile) {
    std::filesystem::create_directories(VX_ARTEFACTS);
    Tool("import", {"-window", "root", std::string(VX_ARTEFACTS) + "/" + lFile});
}

// What a test that failed keeps for a reader: the screen, and the logs the programs wrote in their folders.
void KeepClientRecord(const vxtest::TempDir& lDir, const std::string& lName) {
    Screenshot(lName + ".png");
    std::error_code e;
    for (const auto& f : std::filesystem::recursive_directory_iterator(lDir.File("data"), e))
        if (f.path().extension() == ".log")
            std::filesystem::copy_file(f.path(),
                                       std::string(VX_ARTEFACTS) + "/" + lName + "-" + f.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, e);
}

// The first visible window of a process whose name matches, or empty.
std::string WindowNamed(uint32_t lPid, const std::string& lName) {
    const std::vector<std::string> ids = vxtest::WindowIds(
        Tool("xdotool", {"search", "--onlyvisible", "--all", "--pid", std::to_string(lPid), "--name", lName}));
    return ids.empty() ? std::string() : ids.front();
}

// The process's windows on the screen.
std::vector<std::string> ShownWindows(uint32_t lPid) {
    return vxtest::WindowIds(
        Tool("xdotool", {"search", "--onlyvisible", "--all", "--pid", std::to_string(lPid), "--name", ""}));
}

void Key(const char* lKey) {
    Tool("xdotool", {"key", lKey});
    RunUntil([] { return false; }, 300); // one key at a time, as a user types them
}

void ClickIn(const std::string& lWindow, int lX, int lY) {
    Tool("xdotool", {"mousemove", "--window", lWindow, std::to_string(lX), std::to_string(lY)});
    Tool("xdotool", {"click", "1"});
}

// The OK button of a dialog's two-button footer, at the same place from the window's bottom right.
void ClickFooterOK(const std::string& lWindow) {
    int width = 0, height = 0;
    std::istringstream lines(Tool("xdotool", {"getwindowgeometry", "--shell", lWindow}));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
    }
    ClickIn(lWindow, width - 159, height - 26);
}

// A message the contact list's session took from the client: its name, its request id ("<none>" without),
// and its "param" children as name=content.
// A message on the pipe: its name, its request id ("<none>" without), and its "param" children, each as
// its name attribute, its other attributes in order and its content ("Contact DisplayName=Bob ... #").
struct TMessage {
    std::string Name, AsyncResult;
    std::vector<std::string> Params;
};

TMessage Parse(TvxXmlDocument& lDocument) {
    TMessage m;
    const TvxXmlElement* root = lDocument.GetRoot();
    if (!root) return m;
    m.Name = UTF8Encode(root->GetAttributeAsString(u"name"));
    m.AsyncResult = UTF8Encode(root->AttributeAsStringDef(u"AsyncResult", u"<none>"));
    for (const TvxXmlElement* p : *root) {
        std::string param = UTF8Encode(p->GetAttributeAsString(u"name"));
        for (int32_t i = 0; i < p->GetAttributeCount(); ++i)
            if (p->GetAttributeNames(i) != u"name")
                param += " " + UTF8Encode(p->GetAttributeNames(i)) + "=" + UTF8Encode(p->GetAttributeValues(i));
        m.Params.push_back(param + " #" + UTF8Encode(p->GetContentAsString()));
    }
    return m;
}

// A GUID as the pipe carries it: 36 characters without braces.
std::string Bare(const TGUID& lGuid) {
    return UTF8Encode(GUIDToString(lGuid)).substr(1, 36);
}

std::vector<std::string> Names(const std::vector<TMessage>& lMessages) {
    std::vector<std::string> names;
    for (const TMessage& m : lMessages)
        names.push_back(m.Name);
    return names;
}

struct ConferenceClientPipe : ::testing::Test {
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    std::optional<vxtest::ScopedEnv> Home, Data, Config, Fonts, Trust;
    std::optional<vxtest::RegistryHiveScope> Hives;
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Presence = Peer.Server;
    TvxXmlDocumentEx AccountsDoc, SettingsDoc;
    TXMLAccountData Accounts{&AccountsDoc};
    TXMLLQSettingsData Settings{&SettingsDoc};
    TOIDs Oids;
    TvxMeetingServer Meetings;
    int Port = 0;
    std::unique_ptr<TFileLock> Instance;
    std::unique_ptr<TLQLogic> Logic;
    uint32_t HXProcess = 0;

    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(X.Start("1280x800x24") && X.StartWindowManager()) << X.Log();
        Home.emplace("HOME", Dir.File("home"));
        Data.emplace("XDG_DATA_HOME", Dir.File("data"));
        Config.emplace("XDG_CONFIG_HOME", Dir.File("config"));
        Fonts.emplace("FONTCONFIG_FILE", VX_FMX_FONTS_CONF);
        Trust.emplace("SSL_CERT_FILE", vxtest::TestPki().File("ca.crt"));

        // The presence server with Alice and Bob, and Alice's settings: busy while in a meeting.
        Presence.AddAccount({"alice", "wonder", "Alice", {}, true});
        Presence.AddAccount({"bob", "builder", "Bob", {}, true});
        Presence.Service().IdleAnswersEmpty = true;
        ASSERT_TRUE(Peer.Start());
        SetAPSAllowPlainHttp(false);
        for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&Accounts), static_cast<TvxXMLFileEx*>(&Settings)}) {
            f->SetSaveOnFree(false);
            f->SetCurrentIndex(u"alice");
        }
        SetLQSettingsFiles({&Accounts, &Settings, nullptr});
        TXMLLQSettings& active = *Settings.GetActiveSettings();
        active.GetStatusAwayIfInactive().SetProductValue(false);
        active.GetStatusBusyIfInConference().SetProductValue(true);
        active.GetAllowContacts().SetProductValue(true);
        ASSERT_TRUE(Oids.Connect(TextToGuid(UTF8Decode(Presence.AccountOid("alice")))));
        SetOIDs(&Oids);

        // The local meeting server with Alice's meeting under TLS, Alice its host.
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok &&
                    Meetings.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = {u"alice"};
        Meetings.Meetings().AddMeeting(meeting);
        Port = Meetings.AddPort(TvxMeetingServer::pmTLS);
        ASSERT_GT(Port, 0);

        // The conference client as it is registered.
        Hives.emplace(UTF8Decode(Dir.File("user.ini")), UTF8Decode(Dir.File("machine.ini")));
        TRegistry user;
        ASSERT_TRUE(user.OpenKey(u"\\Software\\Halvern\\Quorvane\\HX", true));
        user.WriteString(u"Path", UTF8Decode(std::filesystem::path(VX_HX_PROGRAM).parent_path().string() + "/"));

        // The contact list as it runs: its instance lock, and the controller signed in with the presence
        // logic bound to it (the user at the keyboard all along).
        Instance = TakeLQInstanceLock();
        ASSERT_TRUE(Instance);
        Logic = std::make_unique<TLQLogic>();
        SetLQLogic(Logic.get());
        Logic->InitObjects();
        Logic->SetConnectionEnvironment(ceLocalInstall);
        Logic->SetAccessPointServerAddress(Peer.AccessPoint());
        Logic->SetCredentials(u"alice", u"wonder");
        LQPresenceLogic().Bind(*Logic);
        LQPresenceLogic().FIdleSeconds = [] { return int64_t(0); };
        Logic->DoLogin();
        ASSERT_TRUE(RunUntil([&] { return Logic->GetConnected(); }, 60000));
        ASSERT_TRUE(RunUntil([&] { return Presence.PresenceState("alice") == "online"; }, 30000));
    }
    void TearDown() override {
        // Whatever happened, the client does not outlive the test.
        if (HXProcess != 0 && ::kill(pid_t(HXProcess), 0) == 0) {
            ::kill(pid_t(HXProcess), SIGKILL);
            RunUntil([&] { return ::kill(pid_t(HXProcess), 0) != 0; }, 10000);
        }
        if (Logic) {
            Logic->Disconnect(true, false);
            LQPresenceLogic().Unbind();
        }
        LQPresenceLogic().FIdleSeconds = {};
        LQPresenceLogic().ResetStateChangeReason();
        SetLQLogic(nullptr);
        Logic.reset();
        Instance.reset();
        SetOIDs(nullptr);
        SetLQSettingsFiles({});
        SetAPSSession(nullptr);
        SetAPSControllerHooks({});
        APSAddress.clear();
        APSSessionID.clear();
        GetLQAccountData().Clear();
        MyAccountLogic().SetSelfState(csOnline);
        MyAccountLogic().ClearStatusChange();
        while (GlobalHTTP().GetResponses().Read()) {
        }
        Hives.reset();
    }
};

TEST_F(ConferenceClientPipe, BusyInTheMeetingAnInvitationFromTheClientsMenuAndOnlineAfterItEnded) {
    // Bob, one of Alice's contacts, is online; he has no picture.
    const TGUID bob = TextToGuid(UTF8Decode(Presence.AccountOid("bob")));
    Presence.QueueCommand(
        "alice", TvxPresenceServer::CommandElement("setpresence", Presence.AccountOid("bob"),
                                                   {{"cn", "Bob"}, {"state", "online"}, {"accountsubscribed", "1"}}));
    ASSERT_TRUE(RunUntil(
        [&] {
            TMemberOID* m = Oids.GetMemberTOid(bob);
            return m && m->FAccountSubscribed && m->FState == csOnline;
        },
        30000));

    // The session on the client's pipe, and what passes on it: the client's messages as they reach the
    // session, each message the session writes, and the client's alive broadcasts. The records outlive the
    // session: it still delivers what is under way while it closes.
    std::vector<TMessage> received, written;
    int alive = 0;
    std::unique_ptr<THXPipeSession> pipe = CreateHXPipeSession();
    ASSERT_TRUE(pipe);
    TvxPipeClient& client = *pipe->GetPipeClient();
    const TOnPipeMessage deserialize = client.OnPipeMessage;
    client.OnPipeMessage = [&](TObject* Sender, uintptr_t lPipe, TStream& lStream) {
        TvxXmlDocument d;
        d.LoadFromStream(lStream);
        received.push_back(Parse(d));
        lStream.SetPosition(0);
        deserialize(Sender, lPipe, lStream);
    };
    const TOnServerAlive serverAlive = client.OnServerAlive;
    client.OnServerAlive = [&](TObject* Sender, bool lActive, uint32_t lServerID) {
        if (lActive && lServerID == cHXPipeServerID) ++alive;
        serverAlive(Sender, lActive, lServerID);
    };
    // One message is written at a time here: the last request is the one just sent.
    client.OnPipeSent = [&](TObject*, uintptr_t, uint32_t) {
        TvxXmlDocument d;
        d.LoadFromXml(pipe->GetRequest());
        written.push_back(Parse(d));
    };
    // An assertion that ends the test early leaves the client connected, and the session still writes to it as
    // it goes: the handlers that fill the lists above are let go before the lists.
    struct TUnhook {
        TvxPipeClient& Client;
        TOnPipeMessage Message;
        TOnServerAlive Alive;
        ~TUnhook() {
            Client.OnPipeMessage = Message;
            Client.OnServerAlive = Alive;
            Client.OnPipeSent = {};
        }
    } unhook{client, deserialize, serverAlive};

    // Alice enters her meeting: the client starts and reports it with its main window.
    const auto entered = [&] { return Meetings.Meetings().Entered(u"m1").size(); };
    const String url =
        UTF8Decode("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(Port) + "&userid=alice&usercn=Alice");
    ASSERT_TRUE(Logic->EnterConference(url));
    TLQPipeServer& lqPipe = *Logic->GetPipeServer();
    if (!RunUntil([&] { return entered() == 1 && lqPipe.GetRunningConferences().count(u"m1") == 1; }, cWaitMs)) {
        KeepClientRecord(Dir, "lq-hx-not-in-meeting");
        FAIL() << "entered " << entered() << ", running conferences " << lqPipe.GetRunningConferences().size();
    }
    const std::string window = std::to_string(lqPipe.GetRunningConferenceHandle(u"m1"));
    HXProcess = XWindowProcessId(uint32_t(std::stoul(window)));
    ASSERT_NE(HXProcess, 0u);

    // While the client runs Alice is busy (the server takes the state and tells it back to her with a later
    // poll).
    EXPECT_TRUE(RunUntil(
        [&] { return Presence.PresenceState("alice") == "busy" && MyAccountLogic().GetSelfState() == csBusy; }, 30000))
        << Presence.PresenceState("alice") << " " << int(MyAccountLogic().GetSelfState());
    EXPECT_EQ(LQPresenceLogic().GetStateChangeReason(), TStateChangeReason::scAutoBusy);
    // The client's pipe is found once, however often it says it is alive. (Alice's role reaches her client
    // with the meeting's data; two broadcasts later it has taken it, and its menu shows what a host sees.)
    ASSERT_TRUE(RunUntil(
        [&] {
            const auto in = Meetings.Meetings().Entered(u"m1");
            return in.size() == 1 && in[0].Level == ulHost;
        },
        cWaitMs));
    const int aliveAsHost = alive;
    ASSERT_TRUE(RunUntil([&] { return alive >= aliveAsHost + 2; }, cWaitMs));
    EXPECT_GE(alive, 3);
    ASSERT_EQ(Names(written), std::vector<std::string>{"LQConnected"});
    EXPECT_EQ(written[0].AsyncResult, "<none>");
    EXPECT_TRUE(written[0].Params.empty());
    EXPECT_TRUE(received.empty());
    Screenshot("lq-hx-in-meeting.png");

    // Alice opens Meeting in the client's menu bar, Invite to Meeting by, Online Contacts... (shown now that
    // the contact list is connected). Each menu takes her keys once it is on the screen: keys pressed before
    // would reach the window under it. Her role's privileges reach the client a little after the role, and
    // the client closes its menus when they come (their items change with them): when that happened under her
    // keys, she opens the menu again, as a user would. They come once, so a second walk is the last.
    const auto opened = [&](const std::vector<std::string>& lBefore, std::vector<std::string>& lMenus) {
        return RunUntil(
            [&] {
                for (const std::string& id : ShownWindows(HXProcess))
                    if (std::find(lBefore.begin(), lBefore.end(), id) == lBefore.end()) lMenus.push_back(id);
                return !lMenus.empty();
            },
            cWaitMs);
    };
    const auto walkToOnlineContacts = [&] {
        std::vector<std::string> menus;
        Tool("xdotool", {"windowactivate", "--sync", window});
        std::vector<std::string> before = ShownWindows(HXProcess);
        ClickIn(window, 20, 12);
        EXPECT_TRUE(opened(before, menus)) << "the Meeting menu opens";
        Key("Down");
        Key("Down");
        before = ShownWindows(HXProcess);
        Key("Return");
        EXPECT_TRUE(opened(before, menus)) << "Invite to Meeting by opens its menu";
        for (int i = 0; i < 4; ++i)
            Key("Down");
        const std::vector<std::string> shown = ShownWindows(HXProcess);
        for (const std::string& menu : menus)
            if (std::find(shown.begin(), shown.end(), menu) == shown.end()) return false;
        return true;
    };
    if (!walkToOnlineContacts()) {
        Key("Escape");
        Key("Escape");
        ASSERT_TRUE(walkToOnlineContacts()) << "the menus stay open under her keys";
    }
    Screenshot("lq-hx-online-contacts.png");
    Key("Return");

    // The client asks for her contacts and the answer carries its request's id; her contacts come in their
    // group, Bob without a picture as an element without content.
    std::string picker;
    ASSERT_TRUE(RunUntil([&] { return !(picker = WindowNamed(HXProcess, "^Select Contacts$")).empty(); }, cWaitMs))
        << "received " << received.size() << ", written " << written.size();
    ASSERT_EQ(Names(received), std::vector<std::string>{"GetTobrelContacts"});
    EXPECT_NE(received[0].AsyncResult, "<none>");
    ASSERT_EQ(Names(written), (std::vector<std::string>{"LQConnected", "SetTobrelContacts"}));
    EXPECT_EQ(written[1].AsyncResult, received[0].AsyncResult);
    EXPECT_EQ(written[1].Params,
              (std::vector<std::string>{"ContactGroup DisplayName=My Contacts Priority=0 #" + Bare(TGUID()),
                                        "Contact DisplayName=Bob State=0 DN=" + Bare(bob) + " #"}));
    RunUntil([] { return false; }, 1000); // the picker's first paint
    Screenshot("lq-hx-picker.png");

    // She ticks Bob, which ticks his whole group, presses OK and confirms the contacts of the group.
    ClickIn(picker, 140, 188);
    ClickFooterOK(picker);
    std::string confirm;
    ASSERT_TRUE(RunUntil([&] { return !(confirm = WindowNamed(HXProcess, "^Meet with following contacts$")).empty(); },
                         cWaitMs));
    RunUntil([] { return false; }, 1000);
    Screenshot("lq-hx-confirm.png");
    ClickFooterOK(confirm);

    // The invitation reaches the session and goes out to Bob through the presence server.
    ASSERT_TRUE(RunUntil([&] { return received.size() == 2; }, cWaitMs));
    EXPECT_EQ(received[1].Name, "InviteToConference");
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const auto& r : Presence.Requests())
                if (r.Command == "setmessage") return true;
            return false;
        },
        30000));
    std::vector<std::multimap<std::string, std::string>> invitations;
    for (const auto& r : Presence.Requests())
        if (r.Command == "setmessage") invitations.emplace_back(r.Params.begin(), r.Params.end());
    ASSERT_EQ(invitations.size(), 1u);
    const auto& invitation = invitations[0];
    ASSERT_EQ(invitation.count("participant"), 1u);
    EXPECT_EQ(TextToGuid(UTF8Decode(invitation.find("participant")->second)), bob);
    ASSERT_EQ(invitation.count("messagetype"), 1u);
    EXPECT_EQ(invitation.find("messagetype")->second, "10");
    ASSERT_EQ(invitation.count("text"), 1u);
    // The meeting's participant address as the client knows it.
    EXPECT_NE(invitation.find("text")->second.find("dn=m1"), std::string::npos) << invitation.find("text")->second;
    EXPECT_EQ(invitation.find("text")->second.rfind("http", 0), 0u) << invitation.find("text")->second;
    EXPECT_EQ(written.size(), 2u);

    // Alice closes the client's window and leaves the meeting open for the others (the button in focus):
    // the client ends, she is online again, and the session has let its pipe go.
    Tool("xdotool", {"windowactivate", "--sync", window});
    Key("alt+F4");
    std::string leave;
    ASSERT_TRUE(RunUntil([&] { return !(leave = WindowNamed(HXProcess, "^Confirm$")).empty(); }, cWaitMs));
    Tool("xdotool", {"windowactivate", "--sync", leave});
    Screenshot("lq-hx-leave.png");
    Key("Return");
    ASSERT_TRUE(RunUntil([&] { return ::kill(pid_t(HXProcess), 0) != 0; }, cWaitMs));
    EXPECT_TRUE(RunUntil(
        [&] { return Presence.PresenceState("alice") == "online" && MyAccountLogic().GetSelfState() == csOnline; },
        30000))
        << Presence.PresenceState("alice") << " " << int(MyAccountLogic().GetSelfState());
    EXPECT_EQ(LQPresenceLogic().GetStateChangeReason(), TStateChangeReason::scNone);
    EXPECT_TRUE(RunUntil([&] { return !client.GetConnected(); }, 30000));
    EXPECT_EQ(written.size(), 2u);
}

} // namespace
