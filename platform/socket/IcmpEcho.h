// One ICMP echo request at a time to an IPv4 address, with a time to live and a time-out: on an ICMP datagram
// socket where the kernel allows one for this user (net.ipv4.ping_group_range), else on a raw socket where the
// process may open one, else not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class TIcmpAnswer : uint8_t {
    NoAnswer,     // nothing came back in time
    EchoReply,    // the destination answered
    TimeExceeded, // a router on the way dropped it (time to live exceeded)
    Error,        // another ICMP error (unreachable, ...): ErrorText tells which
    SendFailed,   // the request could not be sent (no route, bad address)
};

struct TIcmpEchoResult {
    TIcmpAnswer Answer = TIcmpAnswer::NoAnswer;
    std::string From; // numeric address that answered
    int32_t RoundTripMs = 0;
    std::string ErrorText;
};

class TIcmpEchoSocket {
  public:
    TIcmpEchoSocket();
    ~TIcmpEchoSocket();
    TIcmpEchoSocket(const TIcmpEchoSocket&) = delete;
    TIcmpEchoSocket& operator=(const TIcmpEchoSocket&) = delete;

    // Opens the socket; false with the reason when this process may not send ICMP echo requests.
    bool Open(std::string& lReason);
    bool IsOpen() const;
    // lAddress: numeric IPv4 text. Waits at most lTimeoutMs for the answer to this request.
    TIcmpEchoResult Send(const std::string& lAddress, uint8_t lTTL, int32_t lTimeoutMs);

  private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Whether this process may send ICMP echo requests at all; the reason when not.
bool IcmpEchoPermitted(std::string& lReason);
// The first IPv4 address of a host name (numeric texts pass through); empty when it does not resolve.
std::string ResolveIPv4(const std::string& lHost);
// The name of a numeric address from the resolver; empty when it has none.
std::string ResolveIPv4ToName(const std::string& lAddress);
