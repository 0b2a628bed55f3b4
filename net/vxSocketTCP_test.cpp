// Sessions over real loopback TCP: priority commands, dispatchers, suspension, connect, disconnect, clean-up.
#include "net/vxSocketTCP.h"

#include "common/vxCommonSysUtils.h"
#include "common/vxCommonTimeZone.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>

#include "net/vxSocketCommon.Win.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

std::string CurrentThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Threads of the session layer still alive, the process-wide clean-up thread aside.
int SessionLayerThreads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind("TCP ", 0) == 0 && name.rfind("TCP Cleanup", 0) != 0) ++n;
        }
        closedir(d);
    }
    return n;
}

// How often the session layer's threads (the clean-up thread among them), or those whose names start with
// lPrefix, have gone to sleep and woken: the sum of their voluntary context switches.
long SessionLayerWakeups(const std::string& lPrefix = "TCP ") {
    long n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            std::ifstream comm(task + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind(lPrefix, 0) != 0) continue;
            std::ifstream status(task + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n += std::stol(line.substr(line.find(':') + 1));
        }
        closedir(d);
    }
    return n;
}

// Waits for a window of 1.5 s in which no thread of the session layer woke (each of them looked every second
// once); false after 15 s without one, with the last window's wake-ups in lWoke.
bool SessionLayerFallsQuiet(long& lWoke) {
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         std::chrono::steady_clock::now() < deadline;) {
        const long before = SessionLayerWakeups();
        RunUntil([] { return false; }, 1500);
        lWoke = SessionLayerWakeups() - before;
        if (lWoke == 0) return true;
    }
    return false;
}

struct TListener {
    TTCPBlockSocket Socket;
    TListener() {
        Socket.Bind(u"127.0.0.1", u"0");
        Socket.Listen();
    }
    int Port() const { return Socket.GetLocalSinPort(); }
    int Accept() { return Socket.CanRead(5000) ? Socket.Accept() : -1; }
};

// What a session's handlers saw; handlers may run on any thread.
struct TEvents {
    std::mutex Lock;
    std::atomic<int> Connects{0}, Disconnects{0}, Errors{0}, LastError{0};
    struct TDispatched {
        uint16_t Command;
        TBytes Data;
        std::string Thread;
        std::thread::id Id;
        bool Main;
        bool Sync;
    };
    std::vector<TDispatched> Seen;
    void Attach(TvxTCPSession& s, bool handleInDispatch = false) {
        s.OnTCPConnect = [this](TObject*) { ++Connects; };
        s.OnTCPDisconnect = [this](TObject*) { ++Disconnects; };
        s.OnTCPError = [this](TObject*, int32_t e) {
            LastError = e;
            ++Errors;
        };
        s.OnTCPDispatch = [this, handleInDispatch](TObject*, const TBytes& d, uint16_t c, bool& handled) {
            Record(c, d, false);
            handled = handleInDispatch;
        };
        s.OnTCPSynchronizedDispatch = [this](TObject*, const TBytes& d, uint16_t c) { Record(c, d, true); };
    }
    void Record(uint16_t c, const TBytes& d, bool sync) {
        std::lock_guard<std::mutex> g(Lock);
        Seen.push_back({c, d, CurrentThreadName(), std::this_thread::get_id(), IsMainThread(), sync});
    }
    size_t Count(bool sync) {
        std::lock_guard<std::mutex> g(Lock);
        size_t n = 0;
        for (const auto& s : Seen)
            n += s.Sync == sync ? 1 : 0;
        return n;
    }
    std::vector<TDispatched> Snapshot() {
        std::lock_guard<std::mutex> g(Lock);
        return Seen;
    }
};

struct TSessionPair {
    TvxTCPSession* Client;
    TvxTCPSession* Server;
};

// The fixture owns what the sessions' handlers touch: sessions still open when a test ends are closed in
// TearDown, and their handlers must not write into the test body's ended frame.
class SessionTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (TvxTCPSession* s : FOpen)
            s->Close();
        FOpen.clear();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 15000))
            << "sessions not freed: " << TvxTCPSession::SessionThreadCount();
        EXPECT_TRUE(RunUntil([] { return SessionLayerThreads() == 0; }, 5000)) << SessionLayerThreads();
    }
    TEvents& NewEvents() { return *FEvents.emplace_back(std::make_unique<TEvents>()); }
    TvxTCPSession* NewSession(TEvents& events, bool sync = false, bool handleInDispatch = false) {
        auto* s = new TvxTCPSession(tcpData); // freed by the clean-up thread after Close
        s->SetSynchronization(sync);
        events.Attach(*s, handleInDispatch);
        FOpen.push_back(s);
        return s;
    }
    void Close(TvxTCPSession* s) {
        std::erase(FOpen, s);
        s->Close();
    }
    // A client session and the accepted session at the other end.
    TSessionPair Pair(TEvents& client, TEvents& server, bool serverSync,
                      const std::vector<uint16_t>& serverDispatchers = {}, bool serverHandles = false) {
        TListener listener;
        TvxTCPSession* c = NewSession(client);
        TvxTCPSession* s = NewSession(server, serverSync, serverHandles);
        for (uint16_t id : serverDispatchers)
            s->AddDispatcher(id);
        c->Connect(u"127.0.0.1", listener.Port());
        const int h = listener.Accept();
        EXPECT_GE(h, 0);
        s->StartAccepted(h);
        EXPECT_TRUE(RunUntil(
            [&] { return c->GetConnected() && s->GetConnected() && client.Connects == 1 && server.Connects == 1; },
            5000));
        return {c, s};
    }
    std::vector<std::unique_ptr<TEvents>> FEvents; // declared first: it outlives the sessions' last calls
    std::vector<TvxTCPSession*> FOpen;
};

TBytes Text(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

} // namespace

TEST(CommandQueue, CountsClearsAndOrders) {
    struct TIdle : TTCPCommandQueue {
        void Execute() override {}
    } q;
    q.AddPriority(150);
    q.Add(Text("n1"), 300, {u"a", 1, true});
    q.Add(Text("p"), 150);
    q.Add(Text("n2"), 300, {u"ab", 2, false});
    q.Add(Text("zero"));
    EXPECT_EQ(q.Count(), 4);
    EXPECT_EQ(q.Count(300), 2);
    EXPECT_EQ(q.Count(300, u"a"), 1);
    EXPECT_EQ(q.Count(300, 2), 1);
    EXPECT_EQ(q.Count(300, true), 1);
    EXPECT_EQ(q.Count(300, [](const TTCPCommand& c) { return c.GetData().size() == 2; }), 2);
    EXPECT_EQ(q.Count(0), 1);
    EXPECT_EQ(q.Size(), 2 + 1 + 2 + 4);
    TTCPCommandPtr c;
    int remain = -1;
    ASSERT_TRUE(q.GetNextCommand(c, remain, true));
    EXPECT_EQ(c->GetCommand(), 150);
    EXPECT_TRUE(c->GetPriority());
    EXPECT_EQ(remain, 3);
    EXPECT_FALSE(q.GetNextCommand(c, remain, true));
    EXPECT_EQ(remain, 3);
    q.Clear(300, u"a");
    EXPECT_EQ(q.Count(300), 1);
    ASSERT_TRUE(q.GetNextCommand(c, false));
    EXPECT_EQ(c->GetData(), Text("n2"));
    EXPECT_TRUE(q.Exist(0));
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
}

TEST(CommandQueue, ClearBeforeNewestKeepsTheNewestMarkedAndWhatFollowsIt) {
    struct TIdle : TTCPCommandQueue {
        void Execute() override {}
    } q;
    // Pictures of two senders ("a", "b"); "K" marks a key picture.
    for (const char* p : {"aK1", "a2", "bK1", "aK3", "a4", "b2", "aK5", "a6"})
        q.Add(Text(p), 1200, {String(1, char16_t(p[0])), 0, false});
    q.Add(Text("other"), 300);
    const auto sender = [](const char16_t* s) {
        return [s](const TTCPCommand& c) { return c.GetValues().FStringValue == s; };
    };
    const auto key = [](const TTCPCommand& c) { return c.GetData().size() > 1 && c.GetData()[1] == 'K'; };
    EXPECT_EQ(q.ClearBeforeNewest(1200, sender(u"a"), key), 4);
    std::vector<TBytes> left;
    TTCPCommandPtr c;
    while (q.GetNextCommand(c, false))
        left.push_back(c->GetData());
    EXPECT_EQ(left, (std::vector<TBytes>{Text("bK1"), Text("b2"), Text("aK5"), Text("a6"), Text("other")}));
    q.Add(Text("a7"), 1200, {u"a", 0, false});
    EXPECT_EQ(q.ClearBeforeNewest(1200, sender(u"a"), key), 0) << "nothing goes without a marked command";
}

TEST(CommandQueue, AHandedOverCommandKeepsItsBufferAndSparesAreBoundedByBytes) {
    struct TIdle : TTCPCommandQueue {
        void Execute() override {}
    } q;
    TBytes data(70000, 7);
    const uint8_t* bytes = data.data();
    q.Add(std::move(data), 300, {u"v", 0, false});
    TTCPCommandPtr c;
    ASSERT_TRUE(q.GetNextCommand(c, false));
    EXPECT_EQ(c->GetData().data(), bytes); // not copied
    EXPECT_EQ(c->GetData().size(), 70000u);
    EXPECT_EQ(c->GetValues().FStringValue, u"v");

    // A burst of 64 KiB buffers: 2 MiB of them are kept, the rest go back to the allocator.
    for (int i = 0; i < 40; ++i)
        q.Recycle(TBytes(65536));
    int kept = 0;
    for (int i = 0; i < 40; ++i)
        kept += q.TakeSpare(65536).capacity() >= 65536 ? 1 : 0;
    EXPECT_EQ(kept, 32);
    // Small and oversized buffers are not kept; an idle queue lets its spares go.
    q.Recycle(TBytes(1000));
    q.Recycle(TBytes(2 << 20));
    EXPECT_EQ(q.TakeSpare(20000).capacity(), 0u);
    q.Recycle(TBytes(65536));
    q.ReleaseSpares();
    EXPECT_EQ(q.TakeSpare(20000).capacity(), 0u);
}

TEST_F(SessionTest, PriorityCommandGoesBetweenChunksOfLargeCommand) {
    TListener listener;
    SetSocketReceiveBufferSize(listener.Socket.GetSocket(), 4096); // inherited by the accepted connection
    TEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events);
    s->OnTCPConnect = [&events, s](TObject*) {
        SetSocketSendBufferSize(s->GetSocket(), 4096); // so that the large command is still going out
        ++events.Connects;
    };
    s->Connect(u"127.0.0.1", listener.Port());
    TTCPBlockSocket peer;
    peer.SetSocket(listener.Accept());
    ASSERT_TRUE(RunUntil([&] { return events.Connects == 1 && s->GetConnected(); }, 5000));
    s->AddPriority(150);
    TBytes large(100000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = uint8_t(i % 251);
    s->OutData(large, 2000);
    // Taken from the queue: the writer is inside the large command, held up by the peer not reading.
    ASSERT_TRUE(RunUntil([&] { return s->OutCount() == 0; }, 5000));
    s->OutData(Text("keep-alive"), 150);
    SetSocketReceiveBufferSize(peer.GetSocket(), 1 << 20);
    TTCPFrameReader reader;
    std::vector<uint16_t> order;
    TBytes received, wire;
    reader.OnCommand = [&](uint16_t id, TBytes&& d) {
        order.push_back(id);
        if (id == 2000) received = d;
    };
    for (int reads = 0; order.size() < 2 && reads < 10000; ++reads) {
        ASSERT_TRUE(peer.CanRead(5000));
        const int n = peer.RecvBuffer(reader.ReceiveBuffer(), int(reader.ReceiveRoom()));
        ASSERT_GT(n, 0);
        if (wire.size() < 2) wire.insert(wire.end(), reader.ReceiveBuffer(), reader.ReceiveBuffer() + n);
        reader.Received(size_t(n));
    }
    EXPECT_EQ(order, (std::vector<uint16_t>{150, 2000})); // the small one completes first
    EXPECT_EQ(received, large);
    // And it came after the large command had started: the first chunk on the wire is the large one's.
    EXPECT_EQ(wire[0] | (wire[1] << 8), 2000);
}

TEST_F(SessionTest, PerIdDispatchersAndSynchronisedHandlers) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair pc = Pair(client, server, true, {1311, 1312});
    TvxTCPSession* c = pc.Client;
    TvxTCPSession* s = pc.Server;
    c->OutData(Text("a"), 1311);
    c->OutData(Text("b"), 1312);
    c->OutData(Text("c"), 1500);
    c->OutData(Text("d"), 1311);
    ASSERT_TRUE(RunUntil([&] { return server.Count(true) == 4; }, 5000));
    std::map<uint16_t, std::set<std::thread::id>> dispatchThreads;
    std::vector<std::string> order1311;
    for (const auto& d : server.Snapshot()) {
        if (d.Sync) {
            EXPECT_TRUE(d.Main) << d.Command;
            continue;
        }
        EXPECT_FALSE(d.Main);
        EXPECT_EQ(d.Thread, "TCP Dispatch Th");
        dispatchThreads[d.Command].insert(d.Id);
        if (d.Command == 1311) order1311.emplace_back(d.Data.begin(), d.Data.end());
    }
    ASSERT_EQ(dispatchThreads.size(), 3u);
    EXPECT_NE(*dispatchThreads[1311].begin(), *dispatchThreads[1312].begin());
    EXPECT_NE(*dispatchThreads[1311].begin(), *dispatchThreads[1500].begin());
    EXPECT_EQ(order1311, (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(s->InCount(), 0);
    // Handled in the first stage: the synchronised handler is not called.
    TEvents& client2 = NewEvents();
    TEvents& handled = NewEvents();
    const TSessionPair pc2 = Pair(client2, handled, false, {}, true);
    TvxTCPSession* c2 = pc2.Client;
    c2->OutData(Text("x"), 1600);
    ASSERT_TRUE(RunUntil([&] { return handled.Count(false) == 1; }, 5000));
    EXPECT_FALSE(RunUntil([&] { return handled.Count(true) > 0; }, 100));
    EXPECT_EQ(handled.Snapshot()[0].Thread, "TCP Session Thr");
}

TEST_F(SessionTest, SuspendResumeAndDroppedCommands) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair pc = Pair(client, server, false, {1311});
    TvxTCPSession* c = pc.Client;
    TvxTCPSession* s = pc.Server;
    s->SuspendDispatcher(2000);
    EXPECT_TRUE(s->SuspendedDiapatcher());
    EXPECT_LE(s->GetSleepMilliSec(5000), 2001u);
    EXPECT_EQ(s->GetSleepMilliSec(10), 10u);
    for (const char* t : {"1", "2", "3"})
        c->OutData(Text(t), 1500);
    c->OutData(Text("4"), 1311);
    // Held while the suspension lasts (under load it may end before all four have come)...
    RunUntil([&] { return s->InCount() == 4 || !s->SuspendedDiapatcher(); }, 5000);
    if (s->SuspendedDiapatcher()) {
        EXPECT_EQ(server.Count(true) + server.Count(false), 0u);
    }
    // ... and dispatched once it ends by itself, without a wake.
    ASSERT_TRUE(RunUntil([&] { return server.Count(true) == 4; }, 10000));
    std::vector<std::string> order;
    for (const auto& d : server.Snapshot())
        if (d.Sync && d.Command == 1500) order.emplace_back(d.Data.begin(), d.Data.end());
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_FALSE(s->SuspendedDiapatcher());

    s->SuspendDispatcher(0xFFFFFFFF);
    c->OutData(Text("5"), 1500);
    ASSERT_TRUE(RunUntil([&] { return s->InCount(1500) == 1; }, 5000));
    EXPECT_FALSE(RunUntil([&] { return server.Count(true) > 4; }, 200));
    s->ResumeDispatcher();
    ASSERT_TRUE(RunUntil([&] { return server.Count(true) == 5; }, 5000));

    // With dispatch off, commands are consumed without their handlers.
    s->SetDispatch(false);
    c->OutData(Text("6"), 1500);
    c->OutData(Text("7"), 1311);
    EXPECT_TRUE(RunUntil([&] { return s->InCount(1500) == 0 && s->InCount(1311) == 0 && s->GetExtStrings(); }, 2000));
    EXPECT_FALSE(RunUntil([&] { return server.Count(true) > 5 || server.Count(false) > 5; }, 300));
}

// The reader's own command is handed to the dispatch handler on the reader's thread as it comes: past the
// commands held by a suspension, never to the synchronised handler, and not at all with dispatch off. The
// others keep their way.
TEST_F(SessionTest, TheReadersOwnCommandIsDispatchedOnTheReaderAsItComes) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair pc = Pair(client, server, true);
    TvxTCPSession* c = pc.Client;
    TvxTCPSession* s = pc.Server;
    s->SetReaderDispatch(1700);
    s->SuspendDispatcher(0xFFFFFFFF);
    c->OutData(Text("held"), 1500);
    c->OutData(Text("echo"), 1700);
    ASSERT_TRUE(RunUntil([&] { return server.Count(false) == 1; }, 5000));
    const auto seen = server.Snapshot();
    EXPECT_EQ(seen[0].Command, 1700);
    EXPECT_EQ(std::string(seen[0].Data.begin(), seen[0].Data.end()), "echo");
    EXPECT_EQ(seen[0].Thread, "TCP In Thread");
    EXPECT_FALSE(RunUntil([&] { return server.Snapshot().size() > 1; }, 200)) << "the held command went on";
    s->ResumeDispatcher();
    ASSERT_TRUE(RunUntil([&] { return server.Count(true) == 1; }, 5000));
    EXPECT_FALSE(RunUntil([&] { return server.Count(true) > 1; }, 200)) << "the reader's command went on";
    EXPECT_EQ(server.Snapshot().back().Command, 1500);
    s->SetDispatch(false);
    c->OutData(Text("late"), 1700);
    c->OutData(Text("after"), 1500);
    EXPECT_TRUE(RunUntil([&] { return s->InCount(1500) == 0; }, 2000));
    EXPECT_FALSE(RunUntil([&] { return server.Snapshot().size() > 3; }, 300));
}

// Long commands go out from the caller's thread while nothing waits before them; a peer that stops reading
// must neither hold the caller up nor reorder anything: what the socket did not take follows, before the
// commands queued meanwhile, whether the caller's buffer was copied or handed over and reused at once.
TEST_F(SessionTest, LongCommandsKeepTheirOrderAndTheCallerGoesOnWhileThePeerStopsReading) {
    TListener listener;
    SetSocketReceiveBufferSize(listener.Socket.GetSocket(), 4096); // inherited by the accepted connection
    TEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events);
    s->OnTCPConnect = [&events, s](TObject*) {
        SetSocketSendBufferSize(s->GetSocket(), 4096);
        ++events.Connects;
    };
    s->Connect(u"127.0.0.1", listener.Port());
    TTCPBlockSocket peer;
    peer.SetSocket(listener.Accept());
    ASSERT_TRUE(RunUntil([&] { return events.Connects == 1 && s->GetConnected(); }, 5000));
    const size_t sizes[] = {100000, 2000, 40000, 70000, 16384, 300000, 500, 65536, 20000, 16383};
    std::vector<TBytes> sent;
    TBytes reused;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        TBytes b(sizes[i]);
        for (size_t k = 0; k < b.size(); ++k)
            b[k] = uint8_t((k * 13 + i * 7) % 251);
        sent.push_back(b);
        // The peer reads nothing yet: a send that waited for it would never return.
        if (i % 3 == 1) {
            s->OutData(std::move(b), 1500);
        } else {
            reused = b;
            s->OutData(reused, 1500);
            std::fill(reused.begin(), reused.end(), 'E');
        }
    }
    SetSocketReceiveBufferSize(peer.GetSocket(), 1 << 20);
    TTCPFrameReader reader;
    std::vector<TBytes> received;
    reader.OnCommand = [&](uint16_t id, TBytes&& d) {
        EXPECT_EQ(id, 1500);
        received.push_back(std::move(d));
    };
    size_t corrupt = 0;
    reader.OnDataCorrupt = [&](uint16_t) { ++corrupt; };
    while (received.size() < sent.size() && corrupt == 0) {
        ASSERT_TRUE(peer.CanRead(5000));
        const int n = peer.RecvBuffer(reader.ReceiveBuffer(), int(reader.ReceiveRoom()));
        ASSERT_GT(n, 0);
        reader.Received(size_t(n));
    }
    EXPECT_EQ(corrupt, 0u);
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(received[i], sent[i]) << "command " << i;

    // Closed while the rest of a long command waits for the peer: the session and its threads still go.
    SetSocketReceiveBufferSize(peer.GetSocket(), 4096);
    s->OutData(TBytes(500000, 0x33), 1500);
    Close(s);
}

// Payload buffers are handed back and reused once a command is handled: every command must still arrive with
// exactly its own bytes, on the session thread and on a per-id dispatcher, in both directions.
TEST_F(SessionTest, LargeCommandsArriveWhole) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair pc = Pair(client, server, false, {1311}, true);
    TvxTCPSession* c = pc.Client;
    TvxTCPSession* s = pc.Server;
    const size_t sizes[] = {70000, 20000, 300000, 16384, 65536, 1000, 65535, 16383, 200000, 40000};
    std::vector<TBytes> sent;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        TBytes b(sizes[i]);
        for (size_t k = 0; k < b.size(); ++k)
            b[k] = uint8_t((k * 7 + i * 31) % 253);
        sent.push_back(b);
    }
    // The first round is copied by OutData, the second handed over.
    for (size_t i = 0; i < sent.size(); ++i)
        c->OutData(sent[i], i % 2 ? 1311 : 1500);
    for (size_t i = 0; i < sent.size(); ++i)
        c->OutData(TBytes(sent[i]), i % 2 ? 1311 : 1500);
    ASSERT_TRUE(RunUntil([&] { return server.Count(false) == 2 * sent.size(); }, 10000));
    std::map<uint16_t, std::vector<TBytes>> got;
    for (const auto& d : server.Snapshot())
        got[d.Command].push_back(d.Data);
    ASSERT_EQ(got[1500].size(), sent.size());
    ASSERT_EQ(got[1311].size(), sent.size());
    for (size_t n = 0; n < 2 * sent.size(); ++n) {
        const size_t i = n % sent.size();
        EXPECT_EQ(got[i % 2 ? 1311 : 1500][n / 2], sent[i]) << "command " << n;
    }
    for (const TBytes& b : sent)
        s->OutData(b, 1600);
    ASSERT_TRUE(RunUntil([&] { return client.Count(true) == sent.size(); }, 10000));
    const auto back = client.Snapshot();
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(back[2 * i + 1].Data, sent[i]) << "reply " << i;
    // the time of the last buffer is recent, in UTC and (converted) in local time
    EXPECT_LT(std::abs(c->GetUTCLastBuffer() - NowUTC()), 1.0 / 24);
    EXPECT_LT(std::abs(c->GetLastBuffer() - UTCToLocalTime(NowUTC())), 1.0 / 24);
}

// Connected and idle, no thread of the session layer wakes by itself, once the buffers kept from a burst of large
// commands have gone back after their idle second; commands still wake them at once.
TEST_F(SessionTest, IdleSessionsSleepUntilWorkComes) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair pc = Pair(client, server, true, {1311});
    TvxTCPSession* c = pc.Client;
    TvxTCPSession* s = pc.Server;
    const TBytes large(70000, 0x5A);
    for (int i = 0; i < 4; ++i)
        c->OutData(large, i % 2 ? 1311 : 1500);
    ASSERT_TRUE(RunUntil([&] { return server.Count(true) == 4; }, 10000));
    for (int i = 0; i < 4; ++i) // the accepted end writes once the client has shown it speaks the protocol
        s->OutData(large, 1600);
    ASSERT_TRUE(RunUntil([&] { return client.Count(true) == 4; }, 10000));
    long woke = 0;
    EXPECT_TRUE(SessionLayerFallsQuiet(woke)) << woke << " wake-ups in the last 1.5 s";
    c->OutData(Text("after"), 1500);
    s->OutData(Text("back"), 1600);
    EXPECT_TRUE(RunUntil([&] { return server.Count(true) == 5 && client.Count(true) == 5; }, 5000));
}

// A short command sent now and then (a keep-alive) goes out from the caller's thread while the writer has
// nothing before it, and the quiet connection's writer sleeps on; behind what the writer has yet to write it
// waits its turn, so that the peer gets everything in order.
TEST_F(SessionTest, AShortCommandOnAQuietConnectionGoesOutWithoutWakingTheWriter) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair pc = Pair(client, server, true);
    TvxTCPSession* c = pc.Client;
    c->OutData(Text("first"), 1500);
    ASSERT_TRUE(RunUntil([&] { return server.Count(true) == 1; }, 5000));
    long woke = 0;
    ASSERT_TRUE(SessionLayerFallsQuiet(woke)) << woke;
    const long writersBefore = SessionLayerWakeups("TCP Out");
    for (int i = 0; i < 5; ++i) {
        c->OutDataNow(Text("now " + std::to_string(i)), 150);
        ASSERT_TRUE(RunUntil([&] { return server.Count(true) == size_t(2 + i); }, 5000)) << i;
    }
    EXPECT_EQ(0, SessionLayerWakeups("TCP Out") - writersBefore) << "a writer woke for the short commands";

    SetSocketSendBufferSize(c->GetSocket(), 4096);
    const TBytes large(300000, 0x5A); // more than the socket takes at once: the writer has the rest
    c->OutData(large, 1501);
    c->OutDataNow(Text("after"), 150);
    ASSERT_TRUE(RunUntil([&] { return server.Count(true) == 8; }, 15000));
    std::vector<TEvents::TDispatched> seen;
    for (const auto& d : server.Snapshot())
        if (d.Sync) seen.push_back(d);
    ASSERT_EQ(seen.size(), 8u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(seen[size_t(1 + i)].Data.begin(), seen[size_t(1 + i)].Data.end()),
                  "now " + std::to_string(i));
    EXPECT_EQ(seen[6].Command, 1501);
    EXPECT_EQ(seen[6].Data.size(), large.size());
    EXPECT_EQ(seen[7].Command, 150);
    EXPECT_EQ(std::string(seen[7].Data.begin(), seen[7].Data.end()), "after");
}

TEST_F(SessionTest, ConnectDelayAbortedOpensNoSocket) {
    TListener listener;
    TEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events);
    s->SetConnectDelay(60000);
    s->Connect(u"127.0.0.1", listener.Port());
    ASSERT_TRUE(RunUntil([&] { return s->GetConnecting(); }, 5000));
    s->SetConnectAbort(true);
    ASSERT_TRUE(RunUntil([&] { return !s->GetConnecting(); }, 10000)) << "the abort did not end the delay";
    EXPECT_EQ(s->GetConnectDelay(), 0);
    EXPECT_EQ(s->GetSocket(), -1);
    EXPECT_FALSE(listener.Socket.CanRead(50)) << "a connection reached the listener";
    EXPECT_EQ(events.Connects + events.Errors + events.Disconnects, 0);
}

TEST_F(SessionTest, RefusedPortRaisesErrorEvent) {
    TEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events, true);
    s->Connect(u"127.0.0.1", vxtest::FreePort());
    ASSERT_TRUE(RunUntil([&] { return events.Errors == 1; }, 5000));
    EXPECT_EQ(events.LastError, 10061);
    EXPECT_EQ(GetSocketErrorText(events.LastError), u"Connection refused");
    EXPECT_EQ(events.Connects, 0);
    EXPECT_FALSE(s->GetConnected());
}

TEST_F(SessionTest, DisconnectRaisedOnce) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair pc = Pair(client, server, true);
    TvxTCPSession* c = pc.Client;
    TvxTCPSession* s = pc.Server;
    EXPECT_EQ(client.Connects, 1);
    EXPECT_EQ(server.Connects, 1);
    EXPECT_FALSE(c->GetRemoteIP().empty());
    c->Disconnect();
    c->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return client.Disconnects == 1 && server.Disconnects == 1; }, 5000));
    EXPECT_FALSE(RunUntil([&] { return client.Disconnects > 1 || server.Disconnects > 1; }, 200));
    EXPECT_EQ(c->GetSocket(), -1);
    EXPECT_EQ(s->GetSocket(), -1);
    EXPECT_FALSE(s->GetDispatch());
    // Sending on a closed session is quietly dropped.
    c->OutData(Text("late"), 1500);
}

TEST_F(SessionTest, CloseFreesSessionsAndThreads) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair pc = Pair(client, server, true, {1311, 1312});
    TvxTCPSession* c = pc.Client;
    TvxTCPSession* s = pc.Server;
    EXPECT_EQ(TvxTCPSession::InThreadCount(), 2);
    for (int i = 0; i < 50; ++i)
        c->OutData(TBytes(5000, uint8_t(i)), i % 2 ? 1311 : 1500);
    ASSERT_TRUE(RunUntil([&] { return server.Count(true) == 50; }, 10000));
    // The accepted side has its writer once the first data showed the framed protocol.
    EXPECT_EQ(TvxTCPSession::OutThreadCount(), 2);
    // Session, reader, writer each, 3 dispatchers; a thread takes its name once it first runs, which under load
    // may come after the commands.
    EXPECT_TRUE(RunUntil([] { return SessionLayerThreads() >= 2 + 2 + 2 + 3; }, 5000)) << SessionLayerThreads();
    // Closed with commands still queued on the writer and mid-flight.
    for (int i = 0; i < 50; ++i)
        c->OutData(TBytes(5000, uint8_t(i)), 1500);
    Close(c);
    Close(s);
    ASSERT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 15000));
    EXPECT_EQ(TvxTCPSession::InThreadCount(), 0);
    EXPECT_EQ(TvxTCPSession::OutThreadCount(), 0);
    EXPECT_TRUE(RunUntil([] { return SessionLayerThreads() == 0; }, 5000));
    EXPECT_EQ(server.Disconnects + client.Disconnects, 0) << "Close clears the handlers first";
}

// An owner that closes its session and then frees itself must not be called back afterwards.
TEST_F(SessionTest, CloseWaitsForAHandlerRunningOnASessionThread) {
    TEvents& client = NewEvents();
    TEvents& server = NewEvents();
    const TSessionPair p = Pair(client, server, false, {}, true);
    struct TShared {
        TEvent Entered, Release;
        std::atomic<bool> Returned{false}, ReturnedBeforeClose{false}, CloseReturned{false};
    };
    auto shared = std::make_shared<TShared>();
    p.Server->OnTCPDispatch = [shared](TObject*, const TBytes&, uint16_t, bool& handled) {
        handled = true;
        shared->Entered.SetEvent();
        shared->Release.WaitFor(10000);
        shared->Returned = true;
    };
    p.Client->OutData(Text("x"), 1500);
    ASSERT_EQ(shared->Entered.WaitFor(5000), wrSignaled);
    std::erase(FOpen, p.Server);
    std::thread closer([&] {
        p.Server->Close();
        shared->ReturnedBeforeClose = shared->Returned.load();
        shared->CloseReturned = true;
    });
    EXPECT_FALSE(RunUntil([&] { return shared->CloseReturned.load(); }, 200)) << "Close did not wait";
    shared->Release.SetEvent();
    closer.join();
    EXPECT_TRUE(shared->ReturnedBeforeClose);
}

// The exception: a handler may close its own session, on the session's threads and on the main thread.
TEST_F(SessionTest, HandlerClosesItsOwnSession) {
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "synchronised handler" : "session thread handler");
        TEvents& client = NewEvents();
        TEvents& server = NewEvents();
        const TSessionPair p = Pair(client, server, sync);
        std::erase(FOpen, p.Server);
        auto closed = std::make_shared<std::atomic<bool>>(false);
        TvxTCPSession* s = p.Server;
        auto closeSelf = [s, closed] {
            s->Close();
            *closed = true;
        };
        if (sync)
            s->OnTCPSynchronizedDispatch = [closeSelf](TObject*, const TBytes&, uint16_t) { closeSelf(); };
        else
            s->OnTCPDispatch = [closeSelf](TObject*, const TBytes&, uint16_t, bool& handled) {
                handled = true;
                closeSelf();
            };
        const int before = TvxTCPSession::SessionThreadCount();
        p.Client->OutData(Text("bye"), 1500);
        ASSERT_TRUE(RunUntil([&] { return closed->load(); }, 10000));
        ASSERT_TRUE(RunUntil([&] { return TvxTCPSession::SessionThreadCount() == before - 1; }, 15000));
    }
}

// A handler that closed its own session may go on using it until it returns, however long that takes: the
// clean-up thread frees the writer, the reader and the dispatchers only after it. Both kinds of handler run at
// once: each closes its session, then watches every writer for longer than the clean-up ever waited for a
// thread before freeing what it uses, and sends and returns only once both have watched.
TEST_F(SessionTest, AHandlerThatClosedItsOwnSessionKeepsItsWriterUntilItReturns) {
    struct TLate {
        std::atomic<int> Closed{0}, Watched{0}, Returned{0};
        std::atomic<bool> WriterFreedWhileRunning{false};
    };
    auto late = std::make_shared<TLate>();
    std::vector<TvxTCPSession*> clients;
    for (const bool onDispatcher : {false, true}) {
        TEvents& client = NewEvents();
        TEvents& server = NewEvents();
        // Synchronisation gives the session a dispatcher thread; without it the session thread dispatches.
        const TSessionPair p = Pair(client, server, onDispatcher);
        std::erase(FOpen, p.Server);
        TvxTCPSession* s = p.Server;
        s->OnTCPDispatch = [late, s](TObject*, const TBytes&, uint16_t, bool& handled) {
            handled = true;
            s->Close();
            ++late->Closed;
            RunUntil([&] { return late->Closed == 2; }, 10000);
            const int writers = TvxTCPSession::OutThreadCount();
            if (RunUntil([&] { return TvxTCPSession::OutThreadCount() < writers; }, 6000))
                late->WriterFreedWhileRunning = true;
            ++late->Watched;
            RunUntil([&] { return late->Watched == 2; }, 10000);
            s->OutData(TBytes(100000, 7), 1500);
            ++late->Returned;
        };
        clients.push_back(p.Client);
    }
    for (TvxTCPSession* c : clients)
        c->OutData(Text("bye"), 1500);
    ASSERT_TRUE(RunUntil([&] { return late->Closed == 2; }, 10000));
    const int open = TvxTCPSession::SessionThreadCount();
    ASSERT_TRUE(RunUntil([&] { return TvxTCPSession::SessionThreadCount() == open - 2; }, 30000));
    EXPECT_EQ(late->Returned, 2);
    EXPECT_FALSE(late->WriterFreedWhileRunning);
}

// A connect attempt that hangs (the listener's queue is full, so the kernel drops the handshake and retries
// it) keeps a closed session alive until the attempt ends; nothing of it reaches the owner.
TEST_F(SessionTest, SessionClosedWhileConnectingIsFreedAfterTheAttempt) {
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen(0);
    std::vector<std::unique_ptr<TTCPBlockSocket>> fillers;
    TEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events);
    // Fill the accept queue until a connect no longer completes at once.
    for (int i = 0; i < 8; ++i) {
        auto f = std::make_unique<TTCPBlockSocket>();
        f->ConnectionTimeout = 300;
        f->Connect(u"127.0.0.1", IntToStr(listener.GetLocalSinPort()));
        const bool queued = f->GetLastError() == 0;
        fillers.push_back(std::move(f));
        if (!queued) break;
    }
    ASSERT_NE(fillers.back()->GetLastError(), 0) << "the listener's queue does not fill";
    fillers.pop_back();
    s->Connect(u"127.0.0.1", listener.GetLocalSinPort());
    ASSERT_TRUE(RunUntil([&] { return s->GetConnecting(); }, 5000));
    Close(s);
    // A clean-up pass of our own while the attempt hangs, instead of waiting some time for the thread's.
    TCPCleanupSessions().Clear();
    EXPECT_NE(TvxTCPSession::SessionThreadCount(), 0) << "freed while connecting";
    EXPECT_EQ(TCPCleanupSessions().Count(), 0); // listed, but not counted while connecting
    // Room in the queue: the kernel's next retry of the handshake completes the attempt.
    std::vector<std::unique_ptr<TTCPBlockSocket>> accepted;
    while (listener.CanRead(0) && accepted.size() < 16) {
        accepted.push_back(std::make_unique<TTCPBlockSocket>());
        accepted.back()->SetSocket(listener.Accept());
    }
    fillers.clear();
    accepted.clear();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 30000));
    EXPECT_EQ(events.Connects + events.Errors + events.Disconnects, 0);
}

TEST_F(SessionTest, AutoProxyClearsTheProxySettings) {
    TvxTCPSession* s = NewSession(NewEvents());
    s->SetProxyType(ptSOCKS5);
    s->SetProxyAddress(u"127.0.0.1");
    s->SetProxyPort(1080);
    s->SetProxyAutoConfigUrl(u"http://127.0.0.1/proxy.pac");
    s->SetAutoProxy(true);
    EXPECT_EQ(s->GetProxyType(), ptNone);
    EXPECT_EQ(s->GetProxyAddress(), u"");
    EXPECT_EQ(s->GetProxyPort(), 0);
    EXPECT_EQ(s->GetProxyAutoConfigUrl(), u"");
    // While it is on, the manual settings are ignored.
    s->SetProxyType(ptTunnel);
    s->SetProxyAddress(u"127.0.0.2");
    s->SetProxyPort(3128);
    EXPECT_EQ(s->GetProxyType(), ptNone);
    EXPECT_EQ(s->GetProxyAddress(), u"");
    EXPECT_EQ(s->GetProxyPort(), 0);
    s->SetAutoProxy(false);
    s->SetProxyAddress(u"127.0.0.2");
    EXPECT_EQ(s->GetProxyAddress(), u"127.0.0.2");
}
