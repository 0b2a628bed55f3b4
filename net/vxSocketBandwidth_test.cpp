// The bandwidth test over loopback: reports every 250 ms, the owner's filler holding ours back, priority
// commands during a test, and the peer's test switched by commands 2 and 3.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "common/vxExtensibleStrings.h"
#include "net/vxSocketTCP.h"
#include "testing/TestSupport.h"

namespace {

using TClock = std::chrono::steady_clock;

TBytes Text(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

// The far end as raw chunks: every chunk the session writes, with its command id and arrival time.
class TChunkPeer {
  public:
    struct TChunk {
        uint16_t Command;
        TBytes Payload;
        TClock::time_point Arrived;
    };
    TChunkPeer() {
        FListener.Bind(u"127.0.0.1", u"0");
        FListener.Listen();
    }
    ~TChunkPeer() {
        FConnection.CloseSocket();
        if (FThread.joinable()) FThread.join();
    }
    int Port() const { return FListener.GetLocalSinPort(); }
    bool Accept() {
        if (!FListener.CanRead(10000)) return false;
        FConnection.SetSocket(FListener.Accept());
        FThread = std::thread([this] { Read(); });
        return true;
    }
    std::vector<TChunk> Chunks() {
        std::lock_guard<std::mutex> g(FLock);
        return FChunks;
    }
    size_t Count(uint16_t lCommand) {
        std::lock_guard<std::mutex> g(FLock);
        size_t n = 0;
        for (const TChunk& c : FChunks)
            n += c.Command == lCommand ? 1 : 0;
        return n;
    }

  private:
    // A chunk is its command field and checksum, then the payload up to "EOS", which payloads never hold.
    void Read() {
        std::vector<uint8_t> buf;
        uint8_t piece[65536];
        for (;;) {
            const int n = FConnection.RecvBuffer(piece, sizeof piece);
            if (n <= 0) return;
            buf.insert(buf.end(), piece, piece + n);
            size_t at = 0;
            for (;;) {
                size_t end = at + 4;
                while (end + 3 <= buf.size() && !(buf[end] == 'E' && buf[end + 1] == 'O' && buf[end + 2] == 'S'))
                    ++end;
                if (end + 3 > buf.size()) break;
                TChunk c{uint16_t((buf[at] | (buf[at + 1] << 8)) & 0x7FFF),
                         TBytes(buf.begin() + long(at + 4), buf.begin() + long(end)), TClock::now()};
                {
                    std::lock_guard<std::mutex> g(FLock);
                    FChunks.push_back(std::move(c));
                }
                at = end + 3;
            }
            buf.erase(buf.begin(), buf.begin() + long(at));
        }
    }
    TTCPBlockSocket FListener, FConnection;
    std::thread FThread;
    std::mutex FLock;
    std::vector<TChunk> FChunks;
};

class BandwidthTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (TvxTCPSession* s : FOpen)
            s->Close();
        FOpen.clear();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 15000));
    }
    // A session connected to the chunk peer.
    TvxTCPSession* Connected(TChunkPeer& lPeer) {
        auto* s = new TvxTCPSession(tcpData);
        FOpen.push_back(s);
        s->Connect(u"127.0.0.1", lPeer.Port());
        EXPECT_TRUE(lPeer.Accept());
        EXPECT_TRUE(RunUntil([&] { return s->GetConnected(); }, 10000));
        return s;
    }
    std::vector<TvxTCPSession*> FOpen;
};

int32_t ReportedBps(const TBytes& lPayload) {
    return TvxExtensibleStringGetter(lPayload).GetInteger(100);
}

} // namespace

TEST_F(BandwidthTest, ReportsAboutEvery250ms) {
    TChunkPeer peer;
    TvxTCPSession* s = Connected(peer);
    EXPECT_FALSE(s->GetTest());
    const auto start = TClock::now();
    s->SetTest(true);
    EXPECT_TRUE(s->GetTest());
    constexpr size_t cReports = 5;
    ASSERT_TRUE(RunUntil([&] { return peer.Count(4) >= cReports; }, 20000));
    std::vector<TChunkPeer::TChunk> reports;
    for (auto& c : peer.Chunks())
        if (c.Command == 4) reports.push_back(c);
    // Report n is made no sooner than n x 250 ms after the switch, however late it arrives.
    for (size_t i = 0; i < cReports; ++i)
        EXPECT_GT(reports[i].Arrived - start, std::chrono::milliseconds(250 * (i + 1))) << "report " << i;
    EXPECT_GT(ReportedBps(reports[cReports - 1].Payload), 0);
    EXPECT_GT(peer.Count(1), cReports) << "filler flows between the reports";
    // The rate covers the last 3 s: on a loaded machine the reports counted may have been built longer ago
    // than that (the writer blocked on a full socket), so it is asked while the filler still flows.
    EXPECT_TRUE(RunUntil([&] { return s->GetBitsPerSecond(3) > 0 && s->GetBitsPerSecond(3, 1) > 0; }, 20000));
    EXPECT_EQ(s->GetBitsPerSecond(3, 4321), 0);
    s->SetTest(false);
    EXPECT_FALSE(s->GetTest());
}

TEST_F(BandwidthTest, QueuedFillerHoldsBackTheTestFiller) {
    TChunkPeer peer;
    TvxTCPSession* s = Connected(peer);
    s->SetTest(true);
    ASSERT_TRUE(RunUntil([&] { return s->GetBitsPerSecond(1, 1) > 0; }, 10000));
    s->OutData(TBytes(16, 7), 1);
    // The writer's own figures show it: no filler left in the last second, while reports go on.
    ASSERT_TRUE(RunUntil([&] { return s->GetBitsPerSecond(1, 1) == 0; }, 10000));
    const size_t reports = peer.Count(4);
    EXPECT_TRUE(RunUntil([&] { return peer.Count(4) >= reports + 2; }, 10000));
    EXPECT_EQ(s->OutCount(1), 1) << "normal commands wait for the end of the test";
    // Predicates as lambdas pick the waiting commands.
    const auto filler = [](const TTCPCommand& c) { return c.GetData().size() == 16; };
    EXPECT_EQ(s->OutCount(1, filler), 1);
    s->OutClear(1, [&](const TTCPCommand& c) { return !filler(c); });
    EXPECT_EQ(s->OutCount(1), 1);
    EXPECT_TRUE(s->GetTest());
    s->OutClear(1);
    EXPECT_TRUE(RunUntil([&] { return s->GetBitsPerSecond(1, 1) > 0; }, 10000)) << "the filler resumes";
}

TEST_F(BandwidthTest, PriorityCommandsPassDuringATest) {
    TChunkPeer peer;
    TvxTCPSession* s = Connected(peer);
    s->AddPriority(150);
    s->SetTest(true);
    ASSERT_TRUE(RunUntil([&] { return peer.Count(1) > 0; }, 10000));
    s->OutData(Text("normal"), 200);
    s->OutData(Text("keep alive"), 150);
    ASSERT_TRUE(RunUntil([&] { return peer.Count(150) == 1; }, 10000));
    EXPECT_EQ(peer.Count(200), 0u);
    s->SetTest(false);
    EXPECT_TRUE(RunUntil([&] { return peer.Count(200) == 1; }, 10000)) << "normal commands go once it ends";
}

TEST_F(BandwidthTest, RemoteTestSwitchedByCommands2And3) {
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    auto* client = new TvxTCPSession(tcpData);
    auto* server = new TvxTCPSession(tcpData);
    FOpen = {client, server};
    EXPECT_EQ(client->GetRemoteTestBitsPerSecond(), 0) << "no reader yet";
    EXPECT_FALSE(client->GetTest());
    client->Connect(u"127.0.0.1", listener.GetLocalSinPort());
    ASSERT_TRUE(listener.CanRead(10000));
    server->StartAccepted(listener.Accept());
    ASSERT_TRUE(RunUntil([&] { return client->GetConnected() && server->GetConnected(); }, 10000));
    EXPECT_EQ(client->GetRemoteTestBitsPerSecond(), 0);
    client->SetRemoteTest(true);
    ASSERT_TRUE(RunUntil([&] { return server->GetTest(); }, 10000));
    ASSERT_TRUE(RunUntil([&] { return client->GetRemoteTestBitsPerSecond() > 0; }, 10000));
    EXPECT_FALSE(client->GetTest());
    client->SetRemoteTest(false);
    ASSERT_TRUE(RunUntil([&] { return !server->GetTest(); }, 10000));
    EXPECT_GT(client->GetRemoteTestBitsPerSecond(), 0) << "the last figure stays";
}
