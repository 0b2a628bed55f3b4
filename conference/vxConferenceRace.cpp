// The connection race's plan: nine waves over the ports when the proxy is found automatically.
#include "conference/vxConferenceRace.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr int cTLSPort = 443;
constexpr int cPlainPort = 80; // the only port that starts plain and may upgrade
constexpr int cAfterTLSPortMs = 5000;
constexpr int cBetweenDirectMs = 1000;
constexpr int cBetweenProxyMs = 250;

// Port 80 gets SSL false and StartTLSAvailable true, and the other ports the reverse, so exactly
// one of the two flags is set.
TRaceAttempt Attempt(int lPort, int lDelay, TRaceKind lKind) {
    return {lPort, lDelay, lKind, lPort != cPlainPort, lPort == cPlainPort};
}

} // namespace

std::vector<int> ParsePortList(const String& lPorts) {
    std::vector<int> ports;
    size_t start = 0;
    // The <= admits an empty last piece, which becomes -1 and is dropped: "443, 80,x,443," gives
    // 443 and 80, and an empty string gives an empty list.
    while (start <= lPorts.size()) {
        size_t end = lPorts.find(u',', start);
        if (end == String::npos) end = lPorts.size();
        const int port = StrToIntDef(Trim(lPorts.substr(start, end - start)), -1);
        if (port >= 1 && port <= 65535 && std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
        start = end + 1;
    }
    return ports;
}

std::vector<TRaceAttempt> PlanConnectionRace(const std::vector<int>& lPorts, bool lAutoProxy, bool lHasPAC) {
    std::vector<TRaceAttempt> plan;
    if (!lAutoProxy) {
        for (int port : lPorts)
            plan.push_back(Attempt(port, 0, rkManual));
        return plan;
    }
    // The delay runs on through the waves. For ports 443, 80 and 8080 without a script, 443 starts
    // twice at 0 ms, 8080 directly at 5000, the proxy waves from 6000 with 250 ms between
    // attempts, and port 80 at 8500.
    int d = 0;
    const bool has443 = std::find(lPorts.begin(), lPorts.end(), cTLSPort) != lPorts.end();
    const bool has80 = std::find(lPorts.begin(), lPorts.end(), cPlainPort) != lPorts.end();
    if (has443) {
        plan.push_back(Attempt(cTLSPort, 0, rkDirect));
        plan.push_back(Attempt(cTLSPort, 0, rkAuto));
        d += cAfterTLSPortMs;
    }
    // Without 443 in the list d is still 0 here, so the first of these ports starts at once.
    for (int port : lPorts)
        if (port != cTLSPort && port != cPlainPort) {
            plan.push_back(Attempt(port, d, rkDirect));
            d += cBetweenDirectMs;
        }
    const auto proxyWave = [&](TRaceKind lKind) {
        for (int port : lPorts)
            if (port != cPlainPort) {
                plan.push_back(Attempt(port, d, lKind));
                d += cBetweenProxyMs;
            }
    };
    if (lHasPAC) proxyWave(rkPAC);
    for (TRaceKind kind : {rkAuto, rkAuto, rkTunnel, rkSOCKS4, rkSOCKS5})
        proxyWave(kind);
    if (has80) plan.push_back({cPlainPort, d, rkTunnel, false, true});
    return plan;
}
