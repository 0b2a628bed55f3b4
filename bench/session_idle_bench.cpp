// What an idle connected session costs: a client and an accepted session over loopback, the client with a
// dispatcher of its own for one command as the engine adds them, left alone after one command each way; the
// process's CPU time and each thread's wake-ups are read from /proc over the stretch (30 s, or the seconds
// given as the first argument). Run it alone: the whole process is measured.
#include <cstdio>
#include <cstdlib>

#include "bench/ProcStat.h"
#include "net/vxSocketTCP.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    auto* client = new TvxTCPSession(tcpData);
    auto* server = new TvxTCPSession(tcpData);
    std::atomic<int> connects{0};
    client->OnTCPConnect = [&](TObject*) { ++connects; };
    server->OnTCPConnect = [&](TObject*) { ++connects; };
    client->OnTCPDispatch = [](TObject*, const TBytes&, uint16_t, bool& handled) { handled = true; };
    server->OnTCPDispatch = [](TObject*, const TBytes&, uint16_t, bool& handled) { handled = true; };
    client->Connect(u"127.0.0.1", listener.GetLocalSinPort());
    if (listener.CanRead(5000)) server->StartAccepted(listener.Accept());
    for (int i = 0; i < 500 && connects < 2; ++i)
        Sleep(10);
    if (connects < 2) {
        std::fprintf(stderr, "session_idle_bench: the sessions did not connect\n");
        return 1;
    }
    // A first command makes the accepted side framed: it gets its writer.
    client->OutData(TBytes(16, 1), 1500);
    server->OutData(TBytes(16, 1), 1500);
    client->AddDispatcher(1600);
    Sleep(500);
    const vxbench::TIdleCost cost = vxbench::MeasureIdle(getpid(), seconds);
    vxbench::PrintIdleCost("two idle connected sessions", cost, 0.2);
    client->Close();
    server->Close();
    for (int i = 0; i < 500 && TvxTCPSession::SessionThreadCount() > 0; ++i)
        Sleep(10);
    return 0;
}
