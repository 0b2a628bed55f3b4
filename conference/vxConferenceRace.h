// The connection race as data: the port list and the staggered attempts that Connect starts over it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

// The proxy kind of one attempt.
enum TRaceKind : uint8_t {
    rkDirect, // no proxy
    rkAuto,   // the proxy the session detects itself
    rkPAC,    // the configured proxy script
    rkTunnel, // detected proxy, HTTP tunnel named
    rkSOCKS4, // detected proxy, SOCKS4 named
    rkSOCKS5, // detected proxy, SOCKS5 named
    rkManual, // the engine's own proxy settings (automatic handling off)
};

struct TRaceAttempt {
    int Port;
    int DelayMs; // waited by the session before its first attempt
    TRaceKind Kind;
    bool SSL;               // TLS from the start
    bool StartTLSAvailable; // TLS may be started inside the connection
    bool operator==(const TRaceAttempt&) const = default;
};

// Split at commas; pieces that are not numbers or lie outside 1-65535 are dropped, later duplicates too.
std::vector<int> ParsePortList(const String& lPorts);
// The attempts in the order they are started.
std::vector<TRaceAttempt> PlanConnectionRace(const std::vector<int>& lPorts, bool lAutoProxy, bool lHasPAC);
