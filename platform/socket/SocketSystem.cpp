// The network layer's system calls on addresses, the resolver, interfaces and socket options.
#include "platform/socket/SocketSystem.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// Wraps C calls so that callers receive strings, byte vectors and plain success flags. Lists
// handed out by the system are copied and freed before a function returns, so results stay valid
// on their own. The functions keep no state between calls and can be used in any order. The
// assertion stops the build where the header's fixed family numbers don't match the platform.
static_assert(cAddressFamilyIPv4 == AF_INET && cAddressFamilyIPv6 == AF_INET6);

size_t SocketAddressSize(const sockaddr* Address) {
    if (Address && Address->sa_family == AF_INET) return sizeof(sockaddr_in);
    if (Address && Address->sa_family == AF_INET6) return sizeof(sockaddr_in6);
    return 0;
}

// Text is left unchanged on failure.
bool NumericAddressText(int Family, const void* Address, std::string& Text) {
    char buf[INET6_ADDRSTRLEN + 1] = {};
    if (!inet_ntop(Family, Address, buf, sizeof buf)) return false;
    Text = buf;
    return true;
}

// Results are appended: List is not cleared first, and a failure leaves it as it was. With
// SockType 0 the resolver may return the same address once per socket type.
bool ResolveAddresses(const std::string& Name, const std::string& Service, int Flags, int Family, int SockType,
                      int Protocol, std::vector<TResolvedAddress>& List) {
    addrinfo hints{};
    hints.ai_flags = Flags;
    hints.ai_family = Family;
    hints.ai_socktype = SockType;
    hints.ai_protocol = Protocol;
    addrinfo* result = nullptr;
    if (getaddrinfo(Name.empty() ? nullptr : Name.c_str(), Service.empty() ? nullptr : Service.c_str(), &hints,
                    &result) != 0)
        return false;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        TResolvedAddress info;
        info.Flags = ai->ai_flags;
        info.Family = ai->ai_family;
        info.SockType = ai->ai_socktype;
        info.Protocol = ai->ai_protocol;
        // The resolver fills the canonical name in the first entry only, and only when the flags
        // ask for it.
        if (ai->ai_canonname) info.CanonName = ai->ai_canonname;
        if (ai->ai_addr) {
            const auto* p = reinterpret_cast<const uint8_t*>(ai->ai_addr);
            info.Address.assign(p, p + ai->ai_addrlen);
        }
        List.push_back(std::move(info));
    }
    freeaddrinfo(result);
    return true;
}

// The vector's size is passed as the address length, so it must hold the complete structure for
// its family.
std::string NumericHostOfSocketAddress(const TBytes& Address) {
    char host[NI_MAXHOST] = {};
    if (Address.empty()) return {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(Address.data()), socklen_t(Address.size()), host, sizeof host,
                    nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return host;
}

std::vector<TBytes> UpIPv4InterfaceAddresses() {
    std::vector<TBytes> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null pointer here, so this test must come before
        // the family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const auto* b = reinterpret_cast<const uint8_t*>(&sin->sin_addr);
        result.emplace_back(b, b + 4);
    }
    freeifaddrs(list);
    return result;
}

std::string LocalHostName() {
    char buf[256] = {};
    // One byte is held back so that a cut-off name still ends in zero.
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

bool SetTcpNoDelay(int Socket) {
    const int one = 1;
    return setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

// Linux doubles the size for its own bookkeeping and caps it, so true doesn't mean that the same
// number reads back.
bool SetSocketBufferSize(int Socket, bool Send, int Size) {
    return setsockopt(Socket, SOL_SOCKET, Send ? SO_SNDBUF : SO_RCVBUF, &Size, sizeof Size) == 0;
}

// The results of the setsockopt calls are ignored; the return value tells just whether the family
// could be read.
bool SetSocketTypeOfService(int Socket, int TypeOfService) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getsockname(Socket, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
    if (ss.ss_family == AF_INET6) setsockopt(Socket, IPPROTO_IPV6, IPV6_TCLASS, &TypeOfService, sizeof TypeOfService);
    setsockopt(Socket, IPPROTO_IP, IP_TOS, &TypeOfService, sizeof TypeOfService);
    return true;
}
