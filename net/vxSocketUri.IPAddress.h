// IPv4 and IPv6 addresses: the lenient text readers the URI parser classifies hosts with, their text forms,
// byte access and the usual address tests.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/SysUtils.h"

enum class TAddressFamily : uint8_t {
    Unknown,
    Unspecified,
    Unix,
    InterNetwork,
    ImpLink,
    Pup,
    Chaos,
    NS,
    Ipx,
    Iso,
    Osi,
    Ecma,
    DataKit,
    Ccitt,
    Sna,
    DecNet,
    DataLink,
    Lat,
    HyperChannel,
    AppleTalk,
    NetBios,
    VoiceView,
    FireFox,
    Banyan,
    Atm,
    InterNetworkV6,
    Cluster,
    Ieee12844,
    Irda,
    NetworkDesigners
};

using TIPv6Numbers = std::array<uint16_t, 8>;

class TIPv6Address : public TObject {
  public:
    TIPv6Address() = default; // "::"
    explicit TIPv6Address(const TIPv6Numbers& lAddr, int32_t lPrefixLength = 0, int64_t lScopeId = 0);

    static TIPv6Address Parse(const String& lIPString);
    // Brackets, a prefix length ("/32") or a scope ("%4"), a trailing IPv4 part and one "::".
    static bool TryParse(const String& lIPString, TIPv6Address& lResult);
    static bool IsLoopback(const TIPv6Address& lAddr);
    static const TIPv6Address& Loopback();
    static const TIPv6Address& Any();

    // The shortest form ("1:0:0:2::3", "::ffff:10.0.0.1"); with lFullLength eight groups of four
    // upper-case digits and no scope.
    String ToString() const;
    String ToString(bool lFullLength) const;
    uint16_t GetElement(int32_t lIndex) const;
    bool IsIPv4Compatible() const;
    bool IsIPv4Mapped() const;

    const TIPv6Numbers& GetAddress() const { return FAddress; }
    void SetAddress(const TIPv6Numbers& v) { FAddress = v; }
    int32_t GetPrefixLength() const { return FPrefixLength; }
    void SetPrefixLength(int32_t v);
    int64_t GetScopeId() const { return FScopeId; }
    void SetScopeId(int64_t v) { FScopeId = v; }
    TAddressFamily GetAddressFamily() const { return TAddressFamily::InterNetworkV6; }

  private:
    TIPv6Numbers FAddress{}; // host order
    int32_t FPrefixLength = 0;
    int64_t FScopeId = 0;
};

class TIPAddress : public TObject {
  public:
    // IPv4, first octet in the lowest byte.
    explicit TIPAddress(int64_t lAddr = 0);
    // 4 bytes (IPv4) or 16 bytes (IPv6, network order).
    explicit TIPAddress(const TBytes& lAddr);
    TIPAddress(const TBytes& lAddr, int64_t lScopeId);

    static TIPAddress Parse(const String& lIPString);
    // The lenient IPv4 forms ("10.1", "0x7f.1", "010.0.0.1") first, then IPv6.
    static bool TryParse(const String& lIPString, TIPAddress& lAddress);
    static bool IsLoopback(const TIPAddress& lAddr);

    static const TIPAddress& Any();
    static const TIPAddress& Broadcast();
    static const TIPAddress& Loopback();
    static const TIPAddress& None();
    static const TIPAddress& IPv6Any();
    static const TIPAddress& IPv6Loopback();
    static const TIPAddress& IPv6None();

    static int16_t HostToNetworkOrder(int16_t lHost);
    static int32_t HostToNetworkOrder(int32_t lHost);
    static int64_t HostToNetworkOrder(int64_t lHost);
    static int16_t NetworkToHostOrder(int16_t lNetwork) { return HostToNetworkOrder(lNetwork); }
    static int32_t NetworkToHostOrder(int32_t lNetwork) { return HostToNetworkOrder(lNetwork); }
    static int64_t NetworkToHostOrder(int64_t lNetwork) { return HostToNetworkOrder(lNetwork); }

    // Same family and address; the IPv6 scope is not compared.
    bool Equals(const TObject* Obj) const;
    bool operator==(const TIPAddress& o) const { return Equals(&o); }
    int32_t GetHashCode() const;
    TBytes GetAddressBytes() const;
    String ToString() const;

    int64_t GetAddress() const;
    void SetAddress(int64_t v);
    int64_t GetScopeId() const;
    void SetScopeId(int64_t v);
    bool GetIsIPv6LinkLocal() const;
    bool GetIsIPv6SiteLocal() const;
    bool GetIsIPv6Multicast() const;
    TAddressFamily GetAddresFamily() const { return FFamily; }

  private:
    TIPAddress(const TIPv6Numbers& lHostOrderWords, int64_t lScopeId);
    uint16_t Word(int i) const; // host order

    int64_t FAddress = 0;
    TAddressFamily FFamily = TAddressFamily::InterNetwork;
    TIPv6Numbers FNumbers{}; // each word in network byte order
    int64_t FScopeID = 0;
};
