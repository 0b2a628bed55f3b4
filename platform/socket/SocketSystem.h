// The C library's address, resolver, interface and socket-option calls, for the network layer's helpers
// that work on addresses and handles rather than on a block socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

struct sockaddr;

// The address families as the resolver and the socket calls number them (checked against the system's).
inline constexpr int cAddressFamilyIPv4 = 2;
inline constexpr int cAddressFamilyIPv6 = 10;

// The size of an IPv4 or IPv6 socket address; 0 for a null pointer or any other family.
size_t SocketAddressSize(const sockaddr* Address);

// inet_ntop: the numeric text of a raw address (4 bytes IPv4, 16 IPv6); false when it cannot be made.
bool NumericAddressText(int Family, const void* Address, std::string& Text);

struct TResolvedAddress {
    int32_t Flags = 0;
    int32_t Family = 0;
    int32_t SockType = 0;
    int32_t Protocol = 0;
    std::string CanonName;
    TBytes Address; // the whole socket address
};
// getaddrinfo with the given hints; an empty name or service is passed as none. False when it fails.
bool ResolveAddresses(const std::string& Name, const std::string& Service, int Flags, int Family, int SockType,
                      int Protocol, std::vector<TResolvedAddress>& List);
// getnameinfo: the numeric host of a whole socket address; empty when it cannot be made.
std::string NumericHostOfSocketAddress(const TBytes& Address);

// The 4-byte addresses of the up, non-loopback IPv4 interfaces, in the system's order.
std::vector<TBytes> UpIPv4InterfaceAddresses();
// gethostname; empty when it fails.
std::string LocalHostName();

// setsockopt on an open handle; each answers whether the system took the value.
bool SetTcpNoDelay(int Socket);
bool SetSocketBufferSize(int Socket, bool Send, int Size);
// Marks the socket's packets: IP_TOS on IPv4, IPV6_TCLASS and IP_TOS on IPv6 (a v4-mapped connection on a
// v6 socket leaves by IPv4). False when the socket's family cannot be read.
bool SetSocketTypeOfService(int Socket, int TypeOfService);
