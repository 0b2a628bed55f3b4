// For the engine's tests: engines connected to the local meeting server over loopback, and the commands
// that the server received from them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "conference/vxConference.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace vxtest {

inline constexpr uint32_t cEngineWaitMs = 20000;

class EngineFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        Engine.reset();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cEngineWaitMs));
    }
    // A new engine with its data session shaken hands on a plain port; answers the server's connection id.
    int Connect(const String& lDN = u"cn=ada,o=example", const String& lCN = u"Ada") {
        if (!FPort) FPort = Server.AddPort(TvxMeetingServer::pmPlain);
        Engine = std::make_unique<TvxConference>();
        Engine->SetDN(lDN);
        Engine->SetCN(lCN);
        bool connected = false;
        Engine->OnConnected = [&connected](TObject*) { connected = true; };
        Engine->Connect(u"127.0.0.1", FPort, false, false);
        EXPECT_TRUE(Server.WaitFor([&] { return connected && Server.Attached(tcpData) > 0; }, cEngineWaitMs));
        Engine->OnConnected = nullptr;
        return Server.Attached(tcpData);
    }
    // Payloads of the commands of an id that the connection received, in order; waits until there are lCount.
    std::vector<TBytes> Received(int lId, uint16_t lCommand, size_t lCount = 1) {
        std::vector<TBytes> found;
        Server.WaitFor(
            [&] {
                found.clear();
                for (const auto& l : Server.Log(lId))
                    if (l.Incoming && l.Command == lCommand) found.push_back(l.Data);
                return found.size() >= lCount;
            },
            cEngineWaitMs);
        return found;
    }

    TvxMeetingServer Server; // outlives the engine
    std::unique_ptr<TvxConference> Engine;

  private:
    int FPort = 0;
};

} // namespace vxtest
