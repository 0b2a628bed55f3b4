#include "client/logic/pipes/HX.LQPipe.h"

#include <gtest/gtest.h>

#include "common/vxTestScopes.h"
#include "common/vxXmlClasses.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// The contact-list program's pipe server, in this process; collects what the conference client reports.
class LQPipe : public ::testing::Test {
  protected:
    void SetUp() override {
        FEnv.Set("XDG_RUNTIME_DIR", FRuntime.Path().c_str());
        FServer.reset(TvxPipeServer::CreateUnowned());
        FServer->SetPipeName(cLQPipeName);
        FServer->SetServerID(cLQPipeServerID);
        FServer->OnPipeMessage = MakeMethod(this, &LQPipe::Message);
        FServer->SetActive(true);
        // Made here, so that it listens for announcements in this test's folder.
        FMessages = std::make_unique<TLQMessages>();
        FMessages->FOnConferenceInfo = [this](String& lDN, bool& lHasMainView, uint64_t& lHandle) {
            lDN = FDN;
            lHasMainView = FHasMainView;
            lHandle = 0xFFFFFFFF12345678u;
        };
    }
    void TearDown() override {
        FMessages.reset();
        FServer.reset();
    }
    // "<name> <param name>=<value>..." per message.
    void Message(TObject*, uintptr_t, TStream& s) {
        TvxXmlDocument d;
        d.LoadFromStream(s);
        std::string line = UTF8Encode(d.GetRoot()->GetAttributeAsString(u"name"));
        for (const TvxXmlElement* p : *d.GetRoot())
            line += " " + UTF8Encode(p->GetAttributeAsString(u"name")) + "=" + UTF8Encode(p->GetContentAsString());
        FReceived.push_back(line);
    }
    vxtest::TempDir FRuntime;
    vxtest::EnvScope FEnv;
    std::unique_ptr<TvxPipeServer> FServer;
    std::unique_ptr<TLQMessages> FMessages;
    std::vector<std::string> FReceived;
    String FDN;
    bool FHasMainView = true;
};

} // namespace

TEST_F(LQPipe, TheProgramsAnnouncementConnectsAndReportsTheOpenMeeting) {
    // No meeting yet: the announcement connects, and nothing is reported.
    FServer->BroadcastAlive();
    ASSERT_TRUE(RunUntil([&] { return FServer->GetClientCount() == 1; }, 10000));
    FMessages->SendConferenceOpen();
    FDN = u"MEETING-1";
    FHasMainView = false;
    FMessages->SendConferenceOpen(); // not without the main view
    FHasMainView = true;
    FMessages->SendConferenceOpen();
    ASSERT_TRUE(RunUntil([&] { return FReceived.size() == 1; }, 10000));
    EXPECT_EQ(FReceived[0], "ConferenceOpen DN=MEETING-1 MainWindowHandle=18446744069720004216");

    // Announced again while connected: nothing new is sent (the close below is the next message).
    FServer->BroadcastAlive();
    FMessages->SendConferenceClose();
    ASSERT_TRUE(RunUntil([&] { return FReceived.size() == 2; }, 10000));
    EXPECT_EQ(FReceived[1], "ConferenceClose DN=MEETING-1");

    // The program's server ends: the client lets go.
    FServer->BroadcastDead();
    ASSERT_TRUE(RunUntil([&] { return !FMessages->GetPipeClient()->GetConnected(); }, 10000));
}

TEST_F(LQPipe, AnAnnouncementWithAMeetingSendsItsOpenAtOnce) {
    FDN = u"MEETING-2";
    // Another server's announcement is not the contact-list program's.
    const uint32_t alive = PipeServerAliveMessage();
    PostMessage(HWND_BROADCAST, alive, 1, LPARAM(cHXPipeServerID));
    FServer->BroadcastAlive();
    ASSERT_TRUE(RunUntil([&] { return FReceived.size() == 1; }, 10000));
    EXPECT_EQ(FReceived[0], "ConferenceOpen DN=MEETING-2 MainWindowHandle=18446744069720004216");
    EXPECT_EQ(FServer->GetClientCount(), 1);
}
