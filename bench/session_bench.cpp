// Two sessions over loopback exchanging 64 KiB and 1 KiB commands, against a raw blocking socket pair moving
// the same bytes, and the round trip of a small command.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/vxSocketCommon.Win.h"
#include "net/vxSocketTCP.h"

namespace {

constexpr int64_t cBytesPerIteration = 16 << 20;
double gRawBytesPerSecond[2] = {0, 0};  // per command size: 1 KiB, 64 KiB

struct TSessionPair {
    TvxTCPSession* Client = new TvxTCPSession(tcpData);
    TvxTCPSession* Server = new TvxTCPSession(tcpData);
    std::atomic<int64_t> Received{0};
    std::atomic<int64_t> Echoed{0};
    TEvent Arrived{false, false};
    int64_t Target = 0;

    explicit TSessionPair(bool echo) {
        TTCPBlockSocket listener;
        listener.Bind(u"127.0.0.1", u"0");
        listener.Listen();
        auto noDelay = [](TObject* s) { SetSocketNoDelay(static_cast<TvxTCPSession*>(s)->GetSocket()); };
        Client->OnTCPConnect = noDelay;
        Server->OnTCPConnect = noDelay;
        Server->OnTCPDispatch = [this, echo](TObject*, const TBytes& d, uint16_t c, bool& handled) {
            handled = true;
            if (echo) {
                Server->OutData(d, c);
            } else if ((Received += int64_t(d.size())) >= Target) {
                Arrived.SetEvent();
            }
        };
        Client->OnTCPDispatch = [this](TObject*, const TBytes&, uint16_t, bool& handled) {
            handled = true;
            ++Echoed;
            Arrived.SetEvent();
        };
        Client->Connect(u"127.0.0.1", listener.GetLocalSinPort());
        if (listener.CanRead(5000)) Server->StartAccepted(listener.Accept());
        for (int i = 0; i < 500 && !(Client->GetConnected() && Server->GetConnected()); ++i) Sleep(10);
    }
    ~TSessionPair() {
        Client->Close();
        Server->Close();
        for (int i = 0; i < 1000 && TvxTCPSession::SessionThreadCount() > 0; ++i) Sleep(10);
    }
};

void BM_RawSocketPair(benchmark::State& state) {
    const int size = int(state.range(0));
    TTCPBlockSocket listener, client, server;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    client.Connect(u"127.0.0.1", IntToStr(listener.GetLocalSinPort()));
    server.SetSocket(listener.Accept());
    SetSocketNoDelay(client.GetSocket());
    const std::vector<uint8_t> data(size_t(size), 0x5A);
    std::vector<uint8_t> in(65536);
    for (auto _ : state) {
        std::thread sender([&] {
            for (int64_t sent = 0; sent < cBytesPerIteration; sent += size)
                for (int done = 0; done < size;) done += client.SendBuffer(data.data() + done, size - done);
        });
        for (int64_t got = 0; got < cBytesPerIteration;) got += server.RecvBuffer(in.data(), int(in.size()));
        sender.join();
    }
    state.SetBytesProcessed(state.iterations() * cBytesPerIteration);
}

// The floor of the machine: a 16-byte ping echoed by a thread over a raw loopback pair.
void BM_RawRoundTrip(benchmark::State& state) {
    TTCPBlockSocket listener, client, server;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    client.Connect(u"127.0.0.1", IntToStr(listener.GetLocalSinPort()));
    server.SetSocket(listener.Accept());
    SetSocketNoDelay(client.GetSocket());
    SetSocketNoDelay(server.GetSocket());
    std::thread echo([&] {
        uint8_t b[16];
        while (server.RecvBufferEx(b, 16, 5000) == 16) server.SendBuffer(b, 16);
    });
    uint8_t ping[16] = {}, pong[16];
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        client.SendBuffer(ping, 16);
        client.RecvBufferEx(pong, 16, 5000);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    client.CloseSocket();
    echo.join();
    std::nth_element(us.begin(), us.begin() + long(us.size() / 2), us.end());
    state.counters["median_us"] = us[us.size() / 2];
}

void BM_SessionPair(benchmark::State& state) {
    const int size = int(state.range(0));
    TSessionPair pair(false);
    const TBytes data(size_t(size), 0x5A);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pair.Received = 0;
        pair.Target = cBytesPerIteration;
        pair.Arrived.ResetEvent();
        int64_t queued = 0;
        for (int64_t sent = 0; sent < cBytesPerIteration; sent += size, ++queued) {
            pair.Client->OutData(data, 1500);
            // Keep about 4 MiB queued, as the engine's senders keep their queues short.
            if ((queued & 15) == 0)
                while (pair.Client->OutSize() > (4 << 20)) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        pair.Arrived.WaitFor(60000);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(state.iterations() * cBytesPerIteration);
    const double rate = double(state.iterations() * cBytesPerIteration) / seconds;
    state.counters["MiB/s"] = rate / (1 << 20);
    const double raw = gRawBytesPerSecond[size >= 65536 ? 1 : 0];
    if (raw > 0) state.counters["vs_raw_%"] = 100.0 * rate / raw;
}

void BM_RawRate(benchmark::State& state) {
    // Measures the raw pair once more with a wall clock, for the comparison counter of the session runs.
    const int size = int(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    BM_RawSocketPair(state);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gRawBytesPerSecond[size >= 65536 ? 1 : 0] = double(state.iterations() * cBytesPerIteration) / seconds;
    state.counters["MiB/s"] = gRawBytesPerSecond[size >= 65536 ? 1 : 0] / (1 << 20);
}

void BM_SessionRoundTrip(benchmark::State& state) {
    TSessionPair pair(true);
    const TBytes ping(16, 0x11);
    std::vector<double> us;
    us.reserve(100000);
    for (auto _ : state) {
        const int64_t before = pair.Echoed;
        const auto t0 = std::chrono::steady_clock::now();
        pair.Client->OutData(ping, 150);
        while (pair.Echoed == before) pair.Arrived.WaitFor(1000), pair.Arrived.ResetEvent();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    if (!us.empty()) {
        std::nth_element(us.begin(), us.begin() + long(us.size() / 2), us.end());
        state.counters["median_us"] = us[us.size() / 2];
    }
}

}  // namespace

BENCHMARK(BM_RawRate)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionPair)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SessionRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
