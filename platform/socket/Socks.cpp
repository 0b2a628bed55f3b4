// SOCKS4, SOCKS4a (the proxy resolves the name) and SOCKS5 with username and password (RFC 1928, RFC 1929).
// A refusal by the proxy reports WSAECONNREFUSED, an answer outside the protocol WSAECONNABORTED; the
// description says which step failed.
#include "platform/socket/BlockSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// RFC 1928 and RFC 1929 field values.
constexpr uint8_t cSocks5Version = 5;
constexpr uint8_t cMethodNone = 0x00;
constexpr uint8_t cMethodUserPass = 0x02;
constexpr uint8_t cMethodNoneAcceptable = 0xFF;
constexpr uint8_t cUserPassVersion = 1;
constexpr uint8_t cCmdConnect = 1;
constexpr uint8_t cAtypIPv4 = 1, cAtypDomain = 3, cAtypIPv6 = 4;
// SOCKS4: version 4, command connect, reply version 0, 0x5A granted.
constexpr uint8_t cSocks4Version = 4;
constexpr uint8_t cSocks4Granted = 0x5A;
// Names, user names and passwords travel with a one-byte length.
constexpr size_t cMaxSocksField = 255;

// Atyp says which field counts: Address holds 4 or 16 bytes for the IP types, Name is used for a
// domain.
struct TTarget {
    uint8_t Atyp = cAtypDomain;
    uint8_t Address[16] = {};
    std::string Name;
    uint16_t Port = 0;
};

} // namespace

// Takes a number or a service name: "8080" gives 8080, "http" is looked up, and empty or unknown
// text gives -1.
int ResolvePortNumber(const String& Port) {
    const std::string p = UTF8Encode(Port);
    if (p.empty()) return -1;
    char* end = nullptr;
    const long n = strtol(p.c_str(), &end, 10);
    // Text that is wholly numeric ends here, so "70000" gives -1 without a service lookup. An
    // overflowing number is clamped by strtol and fails the range test as well.
    if (*end == 0) return n >= 0 && n <= 65535 ? int(n) : -1;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(nullptr, p.c_str(), &hints, &list) != 0) return -1;
    int result = -1;
    // The port is in network byte order and sits in a family-specific structure, hence the two
    // cases.
    if (list->ai_family == AF_INET) result = ntohs(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_port);
    if (list->ai_family == AF_INET6) result = ntohs(reinterpret_cast<sockaddr_in6*>(list->ai_addr)->sin6_port);
    freeaddrinfo(list);
    return result;
}

// Checks the target before contacting the proxy, connects to the proxy, then runs the handshake of
// the chosen version. On success the error is 0 and the stream is positioned at the target's first
// byte; a failure after the connection closes the socket.
void TTCPBlockSocket::SocksConnect(const String& IP, const String& Port) {
    const bool v4 = SocksType == ST_Socks4;
    const String kind = v4 ? u"SOCKS4" : u"SOCKS5";
    // The code is set after closing, so it is the one the caller finds.
    auto fail = [&](int code, const String& what) {
        CloseSocket();
        SetLastError(code, kind + u" proxy: " + what);
    };

    TTarget target;
    const int port = ResolvePortNumber(Port);
    if (port < 0) return fail(WSAEINVAL, u"unknown port " + Port);
    target.Port = uint16_t(port);
    std::string host = UTF8Encode(IP);
    // With SocksResolver set, a name is resolved on this side, for SOCKS4 to IPv4 only; otherwise
    // the name goes to the proxy, which looks it up.
    if (SocksResolver && inet_pton(AF_INET, host.c_str(), target.Address) != 1 &&
        inet_pton(AF_INET6, host.c_str(), target.Address) != 1) {
        const String resolved = ResolveNameToIP(IP, v4 ? AF_INET : AF_UNSPEC);
        if (resolved.empty()) return fail(WSAHOST_NOT_FOUND, u"cannot resolve " + IP);
        host = UTF8Encode(resolved);
    }
    if (inet_pton(AF_INET, host.c_str(), target.Address) == 1)
        target.Atyp = cAtypIPv4;
    else if (inet_pton(AF_INET6, host.c_str(), target.Address) == 1)
        target.Atyp = cAtypIPv6;
    else
        target.Name = host;
    // The limit keeps the length within the single byte that SOCKS5 has for it.
    if (target.Name.size() > cMaxSocksField) return fail(WSAENAMETOOLONG, u"host name too long");
    if (v4 && target.Atyp == cAtypIPv6) return fail(WSAEAFNOSUPPORT, u"no IPv6 targets");

    DirectConnect(SocksIP, SocksPort);
    if (GetLastError()) return;

    auto send = [&](const std::string& bytes) {
        if (SendBuffer(bytes.data(), int(bytes.size())) == int(bytes.size())) return true;
        fail(GetLastError() ? GetLastError() : WSAECONNRESET, u"send failed");
        return false;
    };
    // Succeeds only with the full length, as a partial answer cannot be interpreted. A short read
    // without an error code is reported as WSAECONNRESET, so the failure is never stored as 0.
    auto recv = [&](void* buffer, int length) {
        int err = 0;
        if (RecvBufferEx(buffer, length, SocksTimeout, &err) == length) return true;
        fail(err ? err : WSAECONNRESET, u"no answer");
        return false;
    };
    const std::string user = UTF8Encode(SocksUsername), pass = UTF8Encode(SocksPassword);

    if (v4) {
        // The port goes high byte first: 8080 is 0x1F90, sent as 1F 90.
        std::string req{char(cSocks4Version), char(cCmdConnect), char(target.Port >> 8), char(target.Port & 0xFF)};
        if (target.Atyp == cAtypIPv4)
            req.append(reinterpret_cast<const char*>(target.Address), 4);
        else
            req.append("\0\0\0\1", 4); // SOCKS4a: an invalid address 0.0.0.x tells the proxy to resolve the name
        req += user;
        // The zero ends the user field and is needed even when the name is empty.
        req += '\0';
        if (target.Atyp != cAtypIPv4) req += target.Name + '\0';
        uint8_t reply[8];
        // All eight bytes are read although two are examined; the rest would otherwise appear as
        // the target's data.
        if (!send(req) || !recv(reply, sizeof reply)) return;
        if (reply[0] != 0) return fail(WSAECONNABORTED, u"unexpected answer");
        if (reply[1] != cSocks4Granted) return fail(WSAECONNREFUSED, Format(u"request rejected (%d)", {int(reply[1])}));
        SetLastError(0);
        return;
    }

    if (user.size() > cMaxSocksField || pass.size() > cMaxSocksField)
        return fail(WSAEINVAL, u"user name or password too long");
    std::string greeting{char(cSocks5Version), 1, char(cMethodNone)};
    // The password method is offered only when there is a user name; a proxy that picks it without
    // the offer ends in the last branch below.
    if (!user.empty()) greeting = {char(cSocks5Version), 2, char(cMethodNone), char(cMethodUserPass)};
    uint8_t choice[2];
    if (!send(greeting) || !recv(choice, 2)) return;
    if (choice[0] != cSocks5Version) return fail(WSAECONNABORTED, u"unexpected answer");
    if (choice[1] == cMethodNoneAcceptable) return fail(WSAECONNREFUSED, u"no acceptable authentication method");
    if (choice[1] == cMethodUserPass && !user.empty()) {
        // Each field follows its length byte: "bob" and "pw" are sent as 1, 3, "bob", 2, "pw". The
        // size check above keeps both lengths within a byte.
        std::string auth{char(cUserPassVersion), char(user.size())};
        auth += user;
        auth += char(pass.size());
        auth += pass;
        uint8_t status[2];
        if (!send(auth) || !recv(status, 2)) return;
        if (status[1] != 0) return fail(WSAECONNREFUSED, u"user name or password rejected");
    } else if (choice[1] != cMethodNone) {
        return fail(WSAECONNABORTED, u"a method that was not offered");
    }

    // The third byte is reserved and must be 0.
    std::string req{char(cSocks5Version), char(cCmdConnect), 0, char(target.Atyp)};
    if (target.Atyp == cAtypIPv4) req.append(reinterpret_cast<const char*>(target.Address), 4);
    if (target.Atyp == cAtypIPv6) req.append(reinterpret_cast<const char*>(target.Address), 16);
    if (target.Atyp == cAtypDomain) {
        // A name has no terminator here, just its length in front: "example.org" is preceded by
        // 11.
        req += char(target.Name.size());
        req += target.Name;
    }
    req += char(target.Port >> 8);
    req += char(target.Port & 0xFF);
    // Four bytes come first because the fourth, the address type, decides how many follow.
    uint8_t head[4];
    if (!send(req) || !recv(head, 4)) return;
    if (head[0] != cSocks5Version) return fail(WSAECONNABORTED, u"unexpected answer");
    if (head[1] != 0) return fail(WSAECONNREFUSED, Format(u"request rejected (%d)", {int(head[1])}));
    // The bound address and port follow; they are read so that the stream starts with the target's bytes.
    uint8_t bound[cMaxSocksField + 2];
    // 0 stays in place for an unknown address type, whose length can't be known. IPv4 gives 4 + 2
    // = 6 bytes, IPv6 gives 18.
    int length = 0;
    if (head[3] == cAtypIPv4) length = 4 + 2;
    if (head[3] == cAtypIPv6) length = 16 + 2;
    if (head[3] == cAtypDomain) {
        uint8_t n;
        if (!recv(&n, 1)) return;
        // At most 255 + 2 = 257 bytes, exactly the size of bound.
        length = n + 2;
    }
    if (length == 0) return fail(WSAECONNABORTED, u"unexpected answer");
    if (!recv(bound, length)) return;
    SetLastError(0);
}
