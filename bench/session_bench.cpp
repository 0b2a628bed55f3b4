// Two sessions over loopback exchanging 64 KiB and 1 KiB commands, against a raw blocking socket pair moving
// the same bytes, and the round trip of a small command against a raw ping. Each iteration runs the raw pair
// and the sessions back to back, so that both meet the same load on a shared machine; the comparison
// counters are medians over the iterations, and load_1min is the machine's load average at the end.
// Throughput: session_MiB/s and vs_raw_% with commands copied by OutData, moved_MiB/s and moved_vs_raw_% with
// commands handed over; where the copied commands' time goes: each thread's time on a processor (caller_ms,
// writer_ms, reader_ms, session_thread_ms) and the time they were ready to run but waited for one
// (runnable_wait_ms).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/vxSocketCommon.Win.h"
#include "net/vxSocketFraming.h"
#include "net/vxSocketTCP.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int64_t cBytesPerIteration = 16 << 20;

double Seconds(TClock::time_point t0) {
    return std::chrono::duration<double>(TClock::now() - t0).count();
}

// The process's CPU time so far (every thread), in seconds, its page faults and its context switches.
double ProcessCpu(long* lFaults = nullptr, long* lSwitches = nullptr) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    if (lFaults) *lFaults = u.ru_minflt + u.ru_majflt;
    if (lSwitches) *lSwitches = u.ru_nvcsw + u.ru_nivcsw;
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct TSchedTime {
    double RunMs = 0;  // on a processor
    double WaitMs = 0; // ready to run, waiting for a processor
};

// Per thread name, summed over this process's threads (/proc/self/task/*/schedstat); the calling thread is
// named "caller".
std::map<std::string, TSchedTime> SchedTimes() {
    std::map<std::string, TSchedTime> times;
    const std::string self = std::to_string(gettid());
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const std::string dir = e.path().string();
        std::string name;
        std::ifstream comm(dir + "/comm");
        std::getline(comm, name);
        if (e.path().filename() == self) name = "caller";
        double run = 0, wait = 0;
        std::ifstream(dir + "/schedstat") >> run >> wait;
        times[name].RunMs += run / 1e6;
        times[name].WaitMs += wait / 1e6;
    }
    return times;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct TSessionPair {
    TvxTCPSession* Client = new TvxTCPSession(tcpData);
    TvxTCPSession* Server = new TvxTCPSession(tcpData);
    std::atomic<int> Connects{0};
    std::atomic<int64_t> Received{0};
    std::atomic<int64_t> Echoed{0};
    TEvent Arrived{false, false};
    int64_t Target = 0;
    // Set by the client's handler: the reply has reached its owner.
    TClock::time_point ReplyAt;

    explicit TSessionPair(bool echo) {
        TTCPBlockSocket listener;
        listener.Bind(u"127.0.0.1", u"0");
        listener.Listen();
        // As the engine does on connect.
        auto connected = [this](TObject* s) {
            SetSocketNoDelay(static_cast<TvxTCPSession*>(s)->GetSocket());
            ++Connects;
        };
        Client->OnTCPConnect = connected;
        Server->OnTCPConnect = connected;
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
            ReplyAt = TClock::now();
            ++Echoed;
            Arrived.SetEvent();
        };
        Client->Connect(u"127.0.0.1", listener.GetLocalSinPort());
        if (listener.CanRead(5000)) Server->StartAccepted(listener.Accept());
        for (int i = 0; i < 500 && Connects < 2; ++i)
            Sleep(10);
    }
    ~TSessionPair() {
        Client->Close();
        Server->Close();
        for (int i = 0; i < 1000 && TvxTCPSession::SessionThreadCount() > 0; ++i)
            Sleep(10);
    }
};

struct TRawPair {
    TTCPBlockSocket Listener, Client, Server;
    TRawPair() {
        Listener.Bind(u"127.0.0.1", u"0");
        Listener.Listen();
        Client.Connect(u"127.0.0.1", IntToStr(Listener.GetLocalSinPort()));
        Server.SetSocket(Listener.Accept());
        SetSocketNoDelay(Client.GetSocket());
        SetSocketNoDelay(Server.GetSocket());
    }
};

// The same bytes in writes of the command size, read in reads of up to the session reader's size (fewer, larger
// reads take the kernel less time per byte: with reads of 64 KiB, the raw pair ran at about 60 % of its speed on
// a lightly loaded pair of cores); answers the seconds taken.
double RawTransfer(TRawPair& raw, int size) {
    const std::vector<uint8_t> data(size_t(size), 0x5A);
    std::vector<uint8_t> in(cMaxReceive);
    const auto t0 = TClock::now();
    std::thread sender([&] {
        for (int64_t sent = 0; sent < cBytesPerIteration; sent += size)
            for (int done = 0; done < size;)
                done += raw.Client.SendBuffer(data.data() + done, size - done);
    });
    for (int64_t got = 0; got < cBytesPerIteration;)
        got += raw.Server.RecvBuffer(in.data(), int(in.size()));
    sender.join();
    return Seconds(t0);
}

// The session's half: each command handed over by OutData(const TBytes&), which copies it, or, with lMoved,
// built beforehand and handed over by OutData(TBytes&&), as a caller does that fills a command for sending.
double SessionTransfer(TSessionPair& pair, const TBytes& data, bool lMoved) {
    const int64_t size = int64_t(data.size());
    std::vector<TBytes> built;
    if (lMoved) built.assign(size_t(cBytesPerIteration / size), data);
    pair.Received = 0;
    pair.Target = cBytesPerIteration;
    pair.Arrived.ResetEvent();
    const auto t0 = TClock::now();
    int64_t queued = 0;
    for (int64_t sent = 0; sent < cBytesPerIteration; sent += size, ++queued) {
        if (lMoved)
            pair.Client->OutData(std::move(built[size_t(queued)]), 1500);
        else
            pair.Client->OutData(data, 1500);
        // Keep about 4 MiB queued, as the engine's senders keep their queues short.
        if ((queued & 15) == 0)
            while (pair.Client->OutSize() > (4 << 20))
                std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    pair.Arrived.WaitFor(60000);
    return Seconds(t0);
}

// Each iteration: the raw pair, the session with copied commands, the session with moved ones.
void BM_Throughput(benchmark::State& state) {
    const int size = int(state.range(0));
    TRawPair raw;
    TSessionPair pair(false);
    const TBytes data(size_t(size), 0x5A);
    std::vector<double> ratio, movedRatio, rawRate, sessionRate, movedRate;
    const auto rate = [](double s) { return double(cBytesPerIteration) / s / (1 << 20); };
    std::vector<double> rawCpu, sessionCpu, sessionFaults, rawSwitches, sessionSwitches;
    // The copied commands' threads: the caller, the client's writer, the server's reader and session thread.
    const char* const threads[] = {"caller", "TCP Out Thread", "TCP In Thread", "TCP Session Thr"};
    std::map<std::string, std::vector<double>> runMs;
    std::vector<double> waitMs;
    for (auto _ : state) {
        long f1 = 0, f2 = 0, w0 = 0, w1 = 0, w2 = 0;
        const double c0 = ProcessCpu(nullptr, &w0);
        const double r = RawTransfer(raw, size);
        const double c1 = ProcessCpu(&f1, &w1);
        const auto before = SchedTimes();
        const double s = SessionTransfer(pair, data, false);
        auto after = SchedTimes();
        const double c2 = ProcessCpu(&f2, &w2);
        double waited = 0;
        for (const char* name : threads) {
            const auto b = before.find(name);
            const TSchedTime was = b == before.end() ? TSchedTime{} : b->second;
            runMs[name].push_back(after[name].RunMs - was.RunMs);
            waited += after[name].WaitMs - was.WaitMs;
        }
        waitMs.push_back(waited);
        rawCpu.push_back(1000 * (c1 - c0));
        sessionCpu.push_back(1000 * (c2 - c1));
        sessionFaults.push_back(double(f2 - f1));
        rawSwitches.push_back(double(w1 - w0));
        sessionSwitches.push_back(double(w2 - w1));
        const double m = SessionTransfer(pair, data, true);
        state.SetIterationTime(s);
        ratio.push_back(100.0 * r / s);
        movedRatio.push_back(100.0 * r / m);
        rawRate.push_back(rate(r));
        sessionRate.push_back(rate(s));
        movedRate.push_back(rate(m));
    }
    state.SetBytesProcessed(state.iterations() * cBytesPerIteration);
    state.counters["raw_MiB/s"] = Median(rawRate);
    state.counters["session_MiB/s"] = Median(sessionRate);
    state.counters["vs_raw_%"] = Median(ratio);
    state.counters["moved_MiB/s"] = Median(movedRate);
    state.counters["moved_vs_raw_%"] = Median(movedRatio);
    // Processor time of both ends for the iteration's 16 MiB.
    state.counters["raw_cpu_ms"] = Median(rawCpu);
    state.counters["session_cpu_ms"] = Median(sessionCpu);
    state.counters["session_faults"] = Median(sessionFaults);
    state.counters["raw_switches"] = Median(rawSwitches);
    state.counters["session_switches"] = Median(sessionSwitches);
    state.counters["caller_ms"] = Median(runMs["caller"]);
    state.counters["writer_ms"] = Median(runMs["TCP Out Thread"]);
    state.counters["reader_ms"] = Median(runMs["TCP In Thread"]);
    state.counters["session_thread_ms"] = Median(runMs["TCP Session Thr"]);
    state.counters["runnable_wait_ms"] = Median(waitMs);
    double load = 0;
    if (getloadavg(&load, 1) == 1) state.counters["load_1min"] = load;
}

// Seven threads handing a token round through events: the hand-offs one session round trip needs (the caller
// to the writer, the peer's reader, its session thread, its writer, our reader, our session thread, back to
// the caller), without any work. What the machine allows the round trip at best.
struct THandOffRing {
    static constexpr int cHops = 7;
    std::vector<std::unique_ptr<TEvent>> Events;
    std::vector<std::thread> Threads;
    std::atomic<bool> Done{false};
    THandOffRing() {
        for (int k = 0; k < cHops; ++k)
            Events.push_back(std::make_unique<TEvent>(false, false));
        for (int k = 1; k < cHops; ++k)
            Threads.emplace_back([this, k] {
                while (!Done) {
                    if (Events[k - 1]->WaitFor(1000) == wrSignaled && !Done) Events[k]->SetEvent();
                }
            });
    }
    ~THandOffRing() {
        Done = true;
        for (auto& e : Events)
            e->SetEvent();
        for (auto& t : Threads)
            t.join();
    }
    double RoundUs() {
        const auto t0 = TClock::now();
        Events[0]->SetEvent();
        Events[cHops - 1]->WaitFor(1000);
        return std::chrono::duration<double, std::micro>(TClock::now() - t0).count();
    }
};

// A 16-byte command echoed by the peer session's handler, beside a 16-byte ping echoed by a thread over a raw
// pair and a round of the hand-off ring. handler_us ends when the reply reaches the client's handler, us when
// the waiting thread has woken.
void BM_RoundTrip(benchmark::State& state) {
    TRawPair raw;
    std::thread echo([&] {
        uint8_t b[16];
        while (raw.Server.RecvBufferEx(b, 16, 5000) == 16)
            raw.Server.SendBuffer(b, 16);
    });
    TSessionPair pair(true);
    THandOffRing ring;
    const TBytes ping(16, 0x11);
    uint8_t rawPing[16] = {}, rawPong[16];
    std::vector<double> rawUs, sessionUs, handlerUs, ringUs;
    for (auto _ : state) {
        ringUs.push_back(ring.RoundUs());

        auto t0 = TClock::now();
        raw.Client.SendBuffer(rawPing, 16);
        raw.Client.RecvBufferEx(rawPong, 16, 5000);
        rawUs.push_back(std::chrono::duration<double, std::micro>(TClock::now() - t0).count());

        const int64_t before = pair.Echoed;
        t0 = TClock::now();
        pair.Client->OutData(ping, 150);
        while (pair.Echoed == before)
            pair.Arrived.WaitFor(1000);
        const auto woken = TClock::now();
        state.SetIterationTime(std::chrono::duration<double>(woken - t0).count());
        sessionUs.push_back(std::chrono::duration<double, std::micro>(woken - t0).count());
        handlerUs.push_back(std::chrono::duration<double, std::micro>(pair.ReplyAt - t0).count());
    }
    raw.Client.CloseSocket();
    echo.join();
    state.counters["raw_us"] = Median(rawUs);
    state.counters["us"] = Median(sessionUs);
    state.counters["handler_us"] = Median(handlerUs);
    state.counters["handoffs7_us"] = Median(ringUs);
}

} // namespace

BENCHMARK(BM_Throughput)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2);
BENCHMARK_MAIN();
