// The controller's pipes from start-up to its end: the announcements, the contact-list program arriving on
// the conference client's pipe, and the meetings reported on the contact-list program's pipe.
#include <gtest/gtest.h>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/pipes/HX.HXPipeServer.h"
#include "client/logic/pipes/Shared.ContactServer.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxCommonPipes.h"
#include "common/vxTestScopes.h"
#include "common/vxXmlClasses.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// What one pipe component heard: announcements and messages ("name param=value ...").
struct THeard {
    std::vector<std::pair<bool, uint32_t>> Alive;
    std::vector<std::string> Messages;
    void AliveEvent(TObject*, bool lActive, uint32_t lId) { Alive.emplace_back(lActive, lId); }
    // Flattens a message into one line: the root's name, then " name=value" for each child in
    // document order, such as "ConferenceClose DN=m9".
    void Message(TObject*, uintptr_t, TStream& s) {
        TvxXmlDocument d;
        d.LoadFromStream(s);
        std::string line = UTF8Encode(d.GetRoot()->GetAttributeAsString(u"name"));
        for (const TvxXmlElement* p : *d.GetRoot())
            line += " " + UTF8Encode(p->GetAttributeAsString(u"name")) + "=" + UTF8Encode(p->GetContentAsString());
        Messages.push_back(line);
    }
    // Looks through all that was heard so far and counts only announcements with the conference
    // client's server id, so others do not satisfy a wait.
    bool HeardAlive(bool lActive) const {
        return std::find(Alive.begin(), Alive.end(), std::make_pair(lActive, cHXPipeServerID)) != Alive.end();
    }
};

// Plays the contact-list program against a real controller with fake views. FromHX collects what
// arrives through the conference client's pipe, OnLQPipe what the controller sends to the
// program's own pipe.
class HXLogicPipes : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the pipe objects are made, so that what is looked up under this variable
        // falls in the test's own folder.
        Env.Set("XDG_RUNTIME_DIR", Runtime.Path().c_str());
        Clock->SetPumpMainLoop(true);
        SetDataModuleConference(&Module);
        // 0x1234 is 4660 in decimal, the MainWindowHandle value expected in the meeting reports.
        Views.Journal.AnswerAlways(u"Main.GetWindowHandle", int64_t(0x1234));
        // The contact-list program's side: a client of the conference client's pipe and a server of its own.
        LQ.reset(TvxPipeClient::CreateUnowned());
        LQ->SetPipeName(cHXPipeName);
        LQ->OnServerAlive = MakeMethod(&FromHX, &THeard::AliveEvent);
        LQ->OnPipeMessage = MakeMethod(&FromHX, &THeard::Message);
        LQServer.reset(TvxPipeServer::CreateUnowned());
        LQServer->SetPipeName(cLQPipeName);
        LQServer->SetServerID(cLQPipeServerID);
        LQServer->OnPipeMessage = MakeMethod(&OnLQPipe, &THeard::Message);
        LQServer->SetActive(true);
    }
    void TearDown() override {
        // The controller ends first, while the data module is still registered and the fake views
        // exist. A test that has already finalized it is left alone.
        if (HasHXLogic()) Module.Finalize();
        SetDataModuleConference(nullptr);
        LQ.reset();
        LQServer.reset();
    }
    void Initialize() {
        TFakeViews& v = Views;
        HXLogic().Initialize(&v.Main, &v.Attendees, &v.Chats, &v.Files, &v.Join, &v.Dialog, &v.Conference,
                             &v.Notification, &v.Error, &v.DisplayMessage, &v.HXDisplayMessage, &v.Videos, &v.Shares,
                             &v.Layout, &v.Factory, &v.Connections, &v.MyVideo, &v.MyMic, &v.MySpeaker, &v.AllDevices,
                             &v.MyQVPC, &v.Printer);
    }
    void Send(const std::string& lXml) { LQ->Write(lXml.data(), int32_t(lXml.size())); }

    vxtest::TempDir Runtime;
    vxtest::EnvScope Env;
    vxtest::TempDir Home;
    // Uses Home's path, so Home has to be declared above it.
    vxtest::DataFolderScope Data{Home.Path()};
    vxtest::ProgramArgumentsScope Arguments{{"hx"}};
    TVirtualClockScope Clock;
    TDataModuleConference Module;
    TFakeViews Views;
    // Declared before the two pipe ends whose events are bound to them, so they are destroyed
    // after those.
    THeard FromHX, OnLQPipe;
    std::unique_ptr<TvxPipeClient> LQ;
    std::unique_ptr<TvxPipeServer> LQServer;
};

} // namespace

TEST_F(HXLogicPipes, TheContactListProgramFindsTheClientAndShowsItsContactsMenu) {
    Initialize();
    // The supervision timer announces the pipe server.
    Clock->Advance(THXLogic::cConnectionTimerMs);
    ASSERT_TRUE(RunUntil([&] { return FromHX.HeardAlive(true); }, 10000));
    // Each attempt waits up to a second and is repeated until it succeeds or the ten seconds are
    // over.
    ASSERT_TRUE(RunUntil([&] { return LQ->Connect(1000); }, 10000));
    Send("<command name=\"LQConnected\"/>");
    ASSERT_TRUE(RunUntil([] { return HXLogic().GetConnectedWithLQ(); }, 10000));
    EXPECT_TRUE(Views.Journal.Has(u"Main.SetContactsMenuVisible(true)"));
    ASSERT_NE(HXLogic().GetContactServer(), nullptr);
    // The id is given with braces and expected without them, though this call does not go through
    // InviteByContacts, so the braces must also be dropped further down.
    EXPECT_TRUE(HXLogic().GetContactServer()->InviteToConference({u"{0a1b2c3d-0000-4000-8000-00000000000a}"},
                                                                 u"https://meet.example/join?dn=m1"));
    ASSERT_TRUE(RunUntil([&] { return FromHX.Messages.size() == 1; }, 10000));
    EXPECT_EQ(FromHX.Messages[0], "InviteToConference ConferenceURL=https://meet.example/join?dn=m1 "
                                  "Contact=0a1b2c3d-0000-4000-8000-00000000000a");
    Send("<command name=\"LQDisconnected\"/>");
    ASSERT_TRUE(RunUntil([] { return !HXLogic().GetConnectedWithLQ(); }, 10000));
    EXPECT_TRUE(Views.Journal.Has(u"Main.SetContactsMenuVisible(false)"));

    // The controller's end announces the server's end and tells the window the contact server is gone.
    int serverFree = 0;
    // The hook writes to a local of this test, so the controller has to be finalized here and not
    // left to TearDown, when the local is gone.
    HXLogic().FOnServerFree = [&](TObject*) { ++serverFree; };
    Module.Finalize();
    EXPECT_FALSE(HasHXLogic());
    EXPECT_EQ(serverFree, 1);
    // The program's pipe client belongs to the fixture and outlives the controller, so it can
    // still receive the farewell.
    ASSERT_TRUE(RunUntil([&] { return FromHX.HeardAlive(false); }, 10000));
}

TEST_F(HXLogicPipes, EnteredMeetingsAreReportedToTheContactListProgram) {
    Initialize();
    LQServer->BroadcastAlive(); // the contact-list program is there: the client connects
    // Waiting for the connection keeps the first report from being sent before there is a pipe to
    // carry it.
    ASSERT_TRUE(RunUntil([&] { return LQServer->GetClientCount() == 1; }, 10000));
    HXLogic().ConferenceEnter(nullptr, u"m9");
    HXLogic().ConferenceEnter(nullptr, u"m9"); // the same meeting: only opened again
    HXLogic().ConferenceEnter(nullptr, u"m10");
    // Three entries give four messages: m9 opens, m9 opens again, then m10 closes m9 and opens
    // itself. The first entry has no earlier meeting, and no ConferenceClose is expected for it.
    ASSERT_TRUE(RunUntil([&] { return OnLQPipe.Messages.size() == 4; }, 10000));
    EXPECT_EQ(OnLQPipe.Messages,
              (std::vector<std::string>{"ConferenceOpen DN=m9 MainWindowHandle=4660",
                                        "ConferenceOpen DN=m9 MainWindowHandle=4660", "ConferenceClose DN=m9",
                                        "ConferenceOpen DN=m10 MainWindowHandle=4660"}));
}
