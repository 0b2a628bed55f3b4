// The meeting-server program with a meeting of 50: 50 clients of the session layer join, one of them floods
// the meeting's chat while a 51st participant has stopped reading, and then all sit idle. Prints how long
// the joins and the flood took, whether every line reached every reader, whether the stalled participant was
// dropped, the server's resident memory after each step, and the server's CPU over an idle window read from
// /proc/PID/stat while each client sends its keep-alive every 2 s (the goal: well under 1 % of a core).
//
//   meeting_server_bench [--clients N] [--lines N] [--idle SECONDS] [--server PATH]

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/vxExtensibleStrings.h"
#include "net/vxSocketFraming.h"
#include "net/vxSocketTCP.h"
#include "platform/socket/BlockSocket.h"
#include "platform/socket/SocketSystem.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;
const String cMeeting = u"bench";
const String cChat = u"chat-all";

TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

double Seconds(TClock::time_point t0) {
    return std::chrono::duration<double>(TClock::now() - t0).count();
}

bool WaitUntil(const std::function<bool()>& lCondition, int lMs) {
    const auto end = TClock::now() + std::chrono::milliseconds(lMs);
    while (!lCondition()) {
        if (TClock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// utime + stime of a process, in clock ticks.
long long CpuTicks(pid_t lPid) {
    std::ifstream in("/proc/" + std::to_string(lPid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stoll(f);
        if (i == 15) {
            stime = std::stoll(f);
            break;
        }
    }
    return utime + stime;
}

long long RssKiB(pid_t lPid) {
    std::ifstream in("/proc/" + std::to_string(lPid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// One participant on the session layer.
struct TClient {
    explicit TClient(int lIndex) : DN(u"cn=client" + IntToStr(lIndex)) {
        Session->OnTCPConnect = [this](TObject*) {
            Session->OutData(Payload([](auto& w) { w.SetInteger(111, 0); }), 100);
            Session->OutData(Payload([&](auto& w) {
                                 w.SetUnicodeString(100, DN + u" name");
                                 w.SetUnicodeString(101, DN);
                                 w.SetInteger(106, 1);
                             }),
                             103);
            Session->OutData({}, 104);
        };
        Session->OnTCPDispatch = [this](TObject*, const TBytes&, uint16_t lCommand, bool& lHandled) {
            lHandled = true;
            if (lCommand == 104) {
                Session->OutData(Payload([](auto& w) { w.SetUnicodeString(3000, cMeeting); }), 1400);
                Session->OutData({}, 1415);
            } else if (lCommand == 1415) {
                Entered = true;
            } else if (lCommand == 1500) {
                ChatOpen = true;
            } else if (lCommand == 1503) {
                ++Lines;
            }
        };
    }
    void Connect(int lPort) { Session->Connect(u"127.0.0.1", lPort); }

    String DN;
    TvxTCPSession* Session = new TvxTCPSession(tcpData); // freed by its own Close
    std::atomic<bool> Entered{false};
    std::atomic<bool> ChatOpen{false};
    std::atomic<int> Lines{0};
};

// A participant that joins by hand and then never reads again.
struct TStalled {
    TTCPBlockSocket Socket;
    TTCPFrameWriter Writer;
    bool Join(int lPort) {
        Socket.Connect(u"127.0.0.1", IntToStr(lPort));
        if (Socket.GetLastError() != 0) return false;
        // Else the kernel would take in megabytes for it, and the server would never see it stall.
        SetSocketBufferSize(Socket.GetSocket(), false, 4096);
        Writer.OnWrite = [this](const uint8_t* d, size_t n) { return int64_t(Socket.SendBuffer(d, int(n))); };
        const auto send = [&](uint16_t c, const TBytes& d) {
            Writer.SendCommand(c, d, false);
            Writer.Flush();
        };
        send(100, Payload([](auto& w) { w.SetInteger(111, 0); }));
        send(103, Payload([](auto& w) { w.SetUnicodeString(101, u"cn=stalled"); }));
        send(104, {});
        send(1400, Payload([](auto& w) { w.SetUnicodeString(3000, cMeeting); }));
        send(1415, {});
        return true;
    }
    // Reads what the server still holds for it: true when the server closed the connection.
    bool Dropped(int lMs) {
        std::vector<uint8_t> buffer(65536);
        const auto end = TClock::now() + std::chrono::milliseconds(lMs);
        while (TClock::now() < end)
            if (Socket.CanRead(100) && Socket.RecvBuffer(buffer.data(), int(buffer.size())) <= 0) return true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    int clients = 50, lines = 20000, idleSeconds = 30;
    std::string server = VX_MEETING_SERVER;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--clients") clients = std::max(2, std::atoi(argv[i + 1]));
        if (a == "--lines") lines = std::atoi(argv[i + 1]);
        if (a == "--idle") idleSeconds = std::atoi(argv[i + 1]);
        if (a == "--server") server = argv[i + 1];
    }

    // The server, its output in a file that tells its port.
    char outName[] = "/tmp/meeting_server_bench-XXXXXX";
    const int out = mkstemp(outName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::vector<std::string> args = {server, "--port", "0", "--meeting", UTF8Encode(cMeeting)};
    std::vector<char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, server.c_str(), &actions, nullptr, cargs.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", server.c_str());
        return 1;
    }
    int port = 0;
    WaitUntil(
        [&] {
            std::ifstream in(outName);
            std::string line;
            std::getline(in, line);
            const size_t colon = line.rfind(':');
            if (colon != std::string::npos) port = std::atoi(line.c_str() + colon + 1);
            return port > 0;
        },
        10000);
    unlink(outName);
    if (port == 0) {
        std::fprintf(stderr, "the server did not start\n");
        kill(pid, SIGTERM);
        return 1;
    }
    std::printf("meeting-server pid %d on port %d; %d clients, %d chat lines\n", int(pid), port, clients, lines);
    std::printf("server memory at start: %lld KiB\n", RssKiB(pid));

    // Joins.
    std::vector<std::unique_ptr<TClient>> all;
    auto t0 = TClock::now();
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_unique<TClient>(i));
        all.back()->Connect(port);
    }
    const bool joined = WaitUntil(
        [&] { return std::all_of(all.begin(), all.end(), [](const auto& c) { return c->Entered.load(); }); }, 60000);
    std::printf("joins of %d: %s in %.2f s\n", clients, joined ? "all in" : "NOT ALL IN", Seconds(t0));
    TStalled stalled;
    stalled.Join(port);
    std::printf("server memory after the joins: %lld KiB\n", RssKiB(pid));

    // The flood: the first client opens a chat to everyone and sends its lines; the others read them all while
    // the stalled participant reads nothing.
    TClient& sender = *all.front();
    sender.Session->OutData(Payload([](auto& w) {
                                w.SetUnicodeString(2200, cChat);
                                w.SetUnicodeString(2201, u"everyone");
                                w.SetBoolean(2207, true);
                                w.SetBoolean(2208, true);
                                w.SetBoolean(2209, true);
                            }),
                            1500);
    WaitUntil([&] { return std::all_of(all.begin(), all.end(), [](const auto& c) { return c->ChatOpen.load(); }); },
              10000);
    const std::string text(200, 'x');
    const long long floodTicks0 = CpuTicks(pid);
    t0 = TClock::now();
    for (int i = 0; i < lines; ++i)
        sender.Session->OutData(Payload([&](auto& w) {
                                    w.SetUnicodeString(2200, cChat);
                                    w.SetUnicodeString(2204, u"client0 name");
                                    w.SetUnicodeString(2206, UTF8Decode(text + std::to_string(i)));
                                }),
                                1503);
    const bool delivered = WaitUntil(
        [&] { return std::all_of(all.begin(), all.end(), [&](const auto& c) { return c->Lines.load() >= lines; }); },
        600000);
    const double flood = Seconds(t0);
    const double floodCpu = double(CpuTicks(pid) - floodTicks0) / double(sysconf(_SC_CLK_TCK));
    long long got = 0;
    for (const auto& c : all)
        got += c->Lines;
    std::printf("chat flood: %d lines to %d readers (%lld of %lld delivered) in %.2f s, %.0f lines/s into the "
                "meeting; nobody waited on the stalled reader: %s\n",
                lines, clients, got, (long long)lines * clients, flood, lines / flood, delivered ? "yes" : "NO");
    std::printf("server CPU during the flood: %.2f s\n", floodCpu);
    std::printf("server memory after the flood: %lld KiB\n", RssKiB(pid));
    // The server drops a peer whose sends move nothing for 10 s; it reads nothing until then.
    std::this_thread::sleep_for(std::chrono::seconds(21));
    std::printf("the stalled reader was dropped: %s\n", stalled.Dropped(30000) ? "yes" : "NO");
    std::printf("server memory after the stalled reader went: %lld KiB\n", RssKiB(pid));

    // Idle: everyone stays joined and only keep-alives flow, each client's every 2 s as the engine sends them.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long ticks0 = CpuTicks(pid);
    t0 = TClock::now();
    for (int step = 0; step < idleSeconds / 2; ++step) {
        for (const auto& c : all)
            c->Session->OutData({}, 150);
        std::this_thread::sleep_until(t0 + std::chrono::seconds(2 * (step + 1)));
    }
    const long long ticks = CpuTicks(pid) - ticks0;
    const double cpu = double(ticks) / double(sysconf(_SC_CLK_TCK)) / Seconds(t0) * 100.0;
    std::printf("server CPU with %d idle clients over %d s: %.3f %% of a core (goal: under 1 %%)\n", clients,
                idleSeconds, cpu);

    for (const auto& c : all)
        c->Session->Close();
    WaitUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 10000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return joined && delivered && cpu < 1.0 ? 0 : 1;
}
