// ICMP echo on a datagram socket (the kernel keeps the identifier, replies and errors come back to this socket
// only, errors on its error queue) or on a raw socket (every ICMP packet of the host arrives: ours are told
// apart by identifier and sequence number).
#include "platform/socket/IcmpEcho.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// Sends an echo request and waits for the packet that answers it, and turns addresses into names
// and back. Open chooses the socket kind and keeps handle, kind and identifier in TState; Send
// needs that state, numbers each request, and polls until a matching reply or error arrives or the
// deadline passes. The two socket kinds deliver errors by different routes, so Send has a branch
// for each. TState has no lock, so one object must not run Send on two threads at once; the
// lookups share just the resolver lock.
constexpr size_t cEchoPayload = 32;
constexpr size_t cReceiveBuffer = 1500;
constexpr uint8_t cIcmpEchoReply = 0;
constexpr uint8_t cIcmpUnreachable = 3;
constexpr uint8_t cIcmpEcho = 8;
constexpr uint8_t cIcmpTimeExceeded = 11;

// Every pinger thread may resolve at once; the C library's lookups share process-wide state (its NSS modules'
// lazily grown tables), so one lookup runs at a time. Lookups are rare: a name only when another router answers.
std::mutex gResolverLock;

// Starts from the low 16 bits of the process id, which makes equal identifiers in two processes
// unlikely; atomic because sockets may be opened on several threads. It wraps from 65535 to 0.
std::atomic<uint16_t> gNextIdentifier{static_cast<uint16_t>(::getpid())};

// Internet checksum: the one's complement of the one's complement sum of big-endian 16-bit words.
// The packet's checksum field must be zero while this runs. A sum of 0x18000 folds to 0x8001 and
// gives 0x7FFE.
uint16_t Checksum(const uint8_t* lData, size_t lSize) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < lSize; i += 2)
        sum += uint32_t(lData[i]) << 8 | lData[i + 1];
    // An odd last byte counts as the high half of a word padded with zero.
    if (lSize & 1) sum += uint32_t(lData[lSize - 1]) << 8;
    // One fold can carry again: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Reads network byte order at an unaligned position; the caller must have checked that two bytes
// are there.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

std::string ErrorText(uint8_t lType, uint8_t lCode) {
    if (lType == cIcmpUnreachable) {
        static const char* const cTexts[] = {"Destination net unreachable",
                                             "Destination host unreachable",
                                             "Destination protocol unreachable",
                                             "Destination port unreachable",
                                             "Fragmentation needed",
                                             "Source route failed",
                                             "Destination net unknown",
                                             "Destination host unknown",
                                             "Source host isolated",
                                             "Destination net prohibited",
                                             "Destination host prohibited",
                                             "Destination net unreachable for type of service",
                                             "Destination host unreachable for type of service",
                                             "Communication administratively prohibited"};
        // The table is indexed by code 0 to 13; a higher code falls through to the numeric text,
        // such as "ICMP error type 3 code 15".
        if (lCode < std::size(cTexts)) return cTexts[lCode];
    }
    if (lType == 12) return "Parameter problem";
    return "ICMP error type " + std::to_string(lType) + " code " + std::to_string(lCode);
}

std::string Ipv4Text(const in_addr& lAddress) {
    char buf[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &lAddress, buf, sizeof buf) ? buf : "";
}

// The steady clock keeps changes of the wall clock from stretching or cutting a wait.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct TIcmpEchoSocket::TState {
    int Fd = -1;
    bool Raw = false;
    // Compared on raw sockets alone: on a datagram socket the kernel puts its own identifier into
    // the request.
    uint16_t Identifier = 0;
    uint16_t Sequence = 0;
};

TIcmpEchoSocket::TIcmpEchoSocket() : FState(std::make_unique<TState>()) {}

// Defined here, after TState is complete, because the unique_ptr has to delete it.
TIcmpEchoSocket::~TIcmpEchoSocket() {
    if (FState->Fd >= 0) ::close(FState->Fd);
}

bool TIcmpEchoSocket::IsOpen() const {
    return FState->Fd >= 0;
}

// Calling this on an open socket succeeds at once and keeps its identifier and sequence.
bool TIcmpEchoSocket::Open(std::string& lReason) {
    if (FState->Fd >= 0) return true;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool raw = false;
    // Saved before the raw attempt overwrites errno; the reason given describes the datagram
    // attempt, even when both fail.
    const int dgramError = errno;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        lReason = dgramError == EACCES || dgramError == EPERM
                      ? "Not permitted: this user may not send ICMP echo requests (net.ipv4.ping_group_range)"
                      : std::string("Cannot open an ICMP socket: ") + std::strerror(dgramError);
        return false;
    }
    const int on = 1;
    // Without IP_RECVERR the kernel would not queue routers' answers with their sender and type. A
    // raw socket receives them as ordinary packets.
    if (!raw) ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    FState->Fd = fd;
    FState->Raw = raw;
    FState->Identifier = gNextIdentifier.fetch_add(1);
    return true;
}

TIcmpEchoResult TIcmpEchoSocket::Send(const std::string& lAddress, uint8_t lTTL, int32_t lTimeoutMs) {
    TIcmpEchoResult result;
    TState& s = *FState;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (s.Fd < 0 || ::inet_pton(AF_INET, lAddress.c_str(), &to.sin_addr) != 1) {
        result.Answer = TIcmpAnswer::SendFailed;
        return result;
    }
    // A time to live of 0 means the default of 64 here.
    const int ttl = lTTL ? lTTL : 64;
    ::setsockopt(s.Fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

    // A new number per request lets a late answer to an earlier, timed-out request be told apart
    // and dropped.
    const uint16_t sequence = ++s.Sequence;
    // The remaining bytes start as zero, including the checksum field at 2 and 3, as Checksum
    // requires.
    uint8_t packet[8 + cEchoPayload] = {cIcmpEcho, 0};
    packet[4] = uint8_t(s.Identifier >> 8);
    packet[5] = uint8_t(s.Identifier);
    packet[6] = uint8_t(sequence >> 8);
    packet[7] = uint8_t(sequence);
    for (size_t i = 0; i < cEchoPayload; ++i)
        packet[8 + i] = uint8_t('a' + i % 23);
    // Summed last, once all other bytes are in place; a raw socket sends the ICMP part as built
    // here.
    const uint16_t sum = Checksum(packet, sizeof packet);
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);

    const int64_t start = NowMs();
    if (::sendto(s.Fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        result.Answer = TIcmpAnswer::SendFailed;
        result.ErrorText = std::strerror(errno);
        return result;
    }
    // A negative time-out counts as zero, so the request goes out and NoAnswer returns without a
    // wait.
    const int64_t deadline = start + (lTimeoutMs > 0 ? lTimeoutMs : 0);
    uint8_t buf[cReceiveBuffer];
    for (;;) {
        // The rest is worked out anew on each round, so unrelated packets don't extend the wait:
        // with 1000 ms, a stray packet at 300 ms leaves 700.
        const int64_t left = deadline - NowMs();
        if (left <= 0) return result;
        pollfd p{s.Fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        // Time-out and poll failure both return the default result, NoAnswer.
        if (ready <= 0) return result;
        const int32_t elapsed = int32_t(NowMs() - start);
        // poll reports POLLERR although just POLLIN was requested.
        if (!s.Raw && (p.revents & POLLERR)) {
            // An ICMP error about one of our requests: the data is the request, the control message the answer.
            char control[512];
            sockaddr_in offender{};
            iovec iov{buf, sizeof buf};
            msghdr msg{};
            msg.msg_name = &offender;
            msg.msg_namelen = sizeof offender;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(s.Fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
            // The returned data starts at the request's ICMP header, so its sequence number is at
            // offset 6. A failed read gives -1 and is dropped here too.
            if (n < 8 || Read16(buf + 6) != sequence) continue;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
                sock_extended_err ee;
                std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
                // The queue can also carry errors raised by the local system, which name no
                // answering router.
                if (ee.ee_origin != SO_EE_ORIGIN_ICMP) continue;
                sockaddr_in from;
                // The address of the router or host that sent the error follows the error
                // structure; msg_name holds the request's destination instead.
                std::memcpy(&from, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))), sizeof from);
                result.From = Ipv4Text(from.sin_addr);
                result.RoundTripMs = elapsed;
                if (ee.ee_type == cIcmpTimeExceeded) {
                    result.Answer = TIcmpAnswer::TimeExceeded;
                } else {
                    result.Answer = TIcmpAnswer::Error;
                    result.ErrorText = ErrorText(ee.ee_type, ee.ee_code);
                }
                return result;
            }
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(s.Fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0) continue;
        const uint8_t* icmp = buf;
        size_t size = size_t(n);
        if (s.Raw) {
            // The low four bits give the IP header length in 32-bit words: 0x45 means 5 * 4 = 20
            // bytes. The ICMP header starts after them.
            const size_t ihl = size_t(buf[0] & 0x0F) * 4;
            if (ihl < 20 || size < ihl + 8) continue;
            icmp += ihl;
            size -= ihl;
        }
        if (size < 8) continue;
        const uint8_t type = icmp[0];
        if (type == cIcmpEchoReply) {
            if (Read16(icmp + 6) != sequence || (s.Raw && Read16(icmp + 4) != s.Identifier)) continue;
            result.Answer = TIcmpAnswer::EchoReply;
        } else if (s.Raw && type != cIcmpEcho) {
            // An error quotes the request's IP header and the first 8 bytes of its ICMP header.
            const uint8_t* quoted = icmp + 8;
            if (size < 8 + 20) continue;
            const size_t qihl = size_t(quoted[0] & 0x0F) * 4;
            // With a plain 20-byte quoted header, 8 + 20 + 8 = 36 bytes must be present before the
            // quoted identifier and sequence can be read.
            if (qihl < 20 || size < 8 + qihl + 8) continue;
            const uint8_t* req = quoted + qihl;
            // The error counts only when the quoted packet is this very request, not another
            // program's.
            if (req[0] != cIcmpEcho || Read16(req + 4) != s.Identifier || Read16(req + 6) != sequence) continue;
            result.Answer = type == cIcmpTimeExceeded ? TIcmpAnswer::TimeExceeded : TIcmpAnswer::Error;
            if (result.Answer == TIcmpAnswer::Error) result.ErrorText = ErrorText(type, icmp[1]);
        } else {
            continue;
        }
        result.From = Ipv4Text(from.sin_addr);
        result.RoundTripMs = elapsed;
        return result;
    }
}

bool IcmpEchoPermitted(std::string& lReason) {
    // The probe's destructor closes the socket again, so nothing stays open after the check.
    TIcmpEchoSocket probe;
    return probe.Open(lReason);
}

std::string ResolveIPv4(const std::string& lHost) {
    in_addr a{};
    // Numeric text returns before the lock is taken, so it never waits behind a slow lookup.
    if (::inet_pton(AF_INET, lHost.c_str(), &a) == 1) return lHost;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    const std::lock_guard<std::mutex> g(gResolverLock);
    if (lHost.empty() || ::getaddrinfo(lHost.c_str(), nullptr, &hints, &list) != 0 || !list) return {};
    // The text is made before the list that holds the address is freed.
    std::string text = Ipv4Text(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr);
    ::freeaddrinfo(list);
    return text;
}

std::string ResolveIPv4ToName(const std::string& lAddress) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (::inet_pton(AF_INET, lAddress.c_str(), &a.sin_addr) != 1) return {};
    char host[NI_MAXHOST] = {};
    const std::lock_guard<std::mutex> g(gResolverLock);
    // NI_NAMEREQD turns a missing name into a failure; otherwise the numeric address would come
    // back as if it were a name.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return host;
}
