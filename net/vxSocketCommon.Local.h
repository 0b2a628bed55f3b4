// Address records, numeric address texts, name resolution and the IPv4 range tests of the socket layer.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

struct sockaddr;

struct TvxAddrInfo {
    int32_t Flags = 0;
    int32_t Family = 0;
    int32_t SockType = 0;
    int32_t Protocol = 0;
    intptr_t AddrLen = 0;
    String CanonName;
    TBytes FAddr;

    void Clear();
    TBytes GetAddr() const { return FAddr; }
    void SetAddr(const void* Buffer, size_t Length);
    // IPv4 and IPv6 socket addresses are kept whole; any other family clears the record's address.
    void SetAddr(const sockaddr* Address);
};

// The numeric text of an address (4 bytes for AF_INET, 16 for AF_INET6); empty when it cannot be made.
String AddressToText(int Family, const TBytes& Address);
bool GetAddrInfoList(const String& Name, const String& Service, const TvxAddrInfo& Hints,
                     std::vector<TvxAddrInfo>& List);
// Numeric texts of the name's addresses of the family (AF_INET, AF_INET6, 0 for both).
TStringDynArray ResolveHostAddresses(const String& Name, int Family);

bool ParseIPv4Strict(const String& Text, uint32_t& Value);
// Mask empty: the range's "/n" prefix (32 without one) decides.
bool IPAddressInRange(const String& Address, const String& Range, const String& Mask = {});
bool IsPublicIPv4(const String& Address);
