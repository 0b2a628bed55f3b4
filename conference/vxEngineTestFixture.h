// For the engine's tests: engines connected to the local meeting server over loopback, and the commands
// that the server received from them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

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

// One engine of a meeting on the local meeting server; its display name is its DN.
struct MeetingClient {
    explicit MeetingClient(const String& lDN, std::unique_ptr<TvxConference> lEngine = nullptr) {
        if (lEngine) Engine = std::move(lEngine);
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
    }
    // Connects and opens the meeting; with lWaitEntered also waits until the engine is in it.
    bool Join(TvxMeetingServer& lServer, int lPort, const String& lMeeting, bool lWaitEntered = true) {
        Engine->Connect(u"127.0.0.1", lPort, false, false);
        if (!lServer.WaitFor([&] { return Connected; }, cEngineWaitMs)) return false;
        Engine->Open(lMeeting);
        return !lWaitEntered || lServer.WaitFor([&] { return Entered; }, cEngineWaitMs);
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false;
    bool Entered = false;
};

// Several engines in one meeting of the local meeting server, with "cn=ada" as its host. TPeer is made from
// a DN and has `Engine` and the `Connected` and `Entered` flags its handlers set.
template <class TPeer> class MeetingFixture : public ::testing::Test {
  protected:
    // lConferenceData: further conference-data keys the meeting sends on entry.
    explicit MeetingFixture(String lMeeting, uint32_t lWaitMs = cEngineWaitMs, TBytes lConferenceData = {})
        : FMeeting(std::move(lMeeting)), FWaitMs(lWaitMs), FConferenceData(std::move(lConferenceData)) {}
    void SetUp() override {
        Port = Server.AddPort(TvxMeetingServer::pmPlain);
        TvxMeetingState::TMeetingConfig c;
        c.DN = FMeeting;
        c.Hosts = {u"cn=ada"};
        c.ConferenceData = FConferenceData;
        Server.Meetings().AddMeeting(c);
    }
    void TearDown() override {
        Peers.clear();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, FWaitMs));
    }
    bool WaitFor(const std::function<bool()>& lCondition) { return Server.WaitFor(lCondition, FWaitMs); }
    // A new peer, connected and entered into the meeting.
    TPeer& Join(const String& lDN) {
        Peers.push_back(std::make_unique<TPeer>(lDN));
        TPeer& p = *Peers.back();
        p.Engine->Connect(u"127.0.0.1", Port, false, false);
        EXPECT_TRUE(WaitFor([&] { return p.Connected; }));
        p.Engine->Open(FMeeting);
        EXPECT_TRUE(WaitFor([&] { return p.Entered; }));
        return p;
    }

    TvxMeetingServer Server; // outlives the peers
    int Port = 0;
    std::vector<std::unique_ptr<TPeer>> Peers;

  private:
    const String FMeeting;
    const uint32_t FWaitMs;
    const TBytes FConferenceData;
};

} // namespace vxtest
