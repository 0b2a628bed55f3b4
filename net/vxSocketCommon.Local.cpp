// Address records, address texts, resolution and IPv4 ranges.
#include "net/vxSocketCommon.Local.h"

#include <cstring>

#include "common/vxLog.h"
#include "platform/socket/SocketSystem.h"

// Converts between host names, socket addresses and dotted texts, and tests IPv4 addresses against
// ranges. GetAddrInfoList copies the resolver's results into TvxAddrInfo records, and
// ResolveHostAddresses builds on it to list numeric texts. The range tests compare 32-bit values
// from ParseIPv4Strict. An address that does not parse there is looked up as a host name, so a
// range test can cost a name resolution.
void TvxAddrInfo::Clear() {
    *this = TvxAddrInfo{};
}

void TvxAddrInfo::SetAddr(const void* Buffer, size_t Length) {
    const auto* p = static_cast<const uint8_t*>(Buffer);
    // A null Buffer counts as length 0 whatever Length says, which leaves an empty address and
    // AddrLen 0.
    FAddr.assign(p, p + (p ? Length : 0));
    AddrLen = intptr_t(FAddr.size());
}

void TvxAddrInfo::SetAddr(const sockaddr* Address) {
    if (const size_t size = SocketAddressSize(Address)) {
        SetAddr(Address, size);
    } else {
        FAddr.clear();
        AddrLen = 0;
    }
}

String AddressToText(int Family, const TBytes& Address) {
    std::string text;
    if ((Family == cAddressFamilyIPv4 && Address.size() >= 4) ||
        (Family == cAddressFamilyIPv6 && Address.size() >= 16)) {
        if (NumericAddressText(Family, Address.data(), text)) return UTF8Decode(text);
    }
    // Fallback for IPv4 when the numeric conversion above fails; IPv6 has none and ends in the
    // empty text.
    if (Family == cAddressFamilyIPv4 && Address.size() >= 4)
        return Format(u"%d.%d.%d.%d", {Address[0], Address[1], Address[2], Address[3]});
    return {};
}

bool GetAddrInfoList(const String& Name, const String& Service, const TvxAddrInfo& Hints,
                     std::vector<TvxAddrInfo>& List) {
    // Emptied before the lookup, so a failed call never leaves the caller with results from an
    // earlier one.
    List.clear();
    std::vector<TResolvedAddress> resolved;
    if (!ResolveAddresses(UTF8Encode(Name), UTF8Encode(Service), Hints.Flags, Hints.Family, Hints.SockType,
                          Hints.Protocol, resolved))
        return false;
    for (auto& r : resolved) {
        TvxAddrInfo info;
        info.Flags = r.Flags;
        info.Family = r.Family;
        info.SockType = r.SockType;
        info.Protocol = r.Protocol;
        if (!r.CanonName.empty()) info.CanonName = UTF8Decode(r.CanonName);
        if (!r.Address.empty()) info.SetAddr(r.Address.data(), r.Address.size());
        List.push_back(std::move(info));
    }
    return true;
}

TStringDynArray ResolveHostAddresses(const String& Name, int Family) {
    TStringDynArray texts;
    TvxAddrInfo hints;
    hints.Family = Family;
    std::vector<TvxAddrInfo> list;
    if (!GetAddrInfoList(Name, {}, hints, list)) return texts;
    for (const auto& info : list) {
        const std::string host = NumericHostOfSocketAddress(info.FAddr);
        if (!host.empty()) {
            // One entry per socket type comes back for each address; the list names each address once.
            const String text = UTF8Decode(host);
            bool known = false;
            for (const auto& t : texts)
                known = known || t == text;
            if (!known) texts.push_back(text);
        }
    }
    return texts;
}

bool ParseIPv4Strict(const String& Text, uint32_t& Value) {
    uint32_t parts[4] = {};
    bool seen[4] = {};
    int index = 0;
    for (const Char c : Text) {
        if (IsAsciiDigit(c)) {
            parts[index] = parts[index] * 10 + uint32_t(c - u'0');
            if (parts[index] > 255) return false; // also keeps the sum from overflowing
            // Tells a missing part from a zero one: "1..2.3" fails although its second part is 0.
            seen[index] = true;
        } else if (c == u'.' && index < 3) {
            ++index;
        } else {
            break;
        }
    }
    for (bool s : seen)
        if (!s) return false;
    Value = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return true;
}

namespace {

bool AddressValue(const String& Address, uint32_t& Value) {
    if (ParseIPv4Strict(Address, Value)) return true;
    // Not a dotted address, so it is taken as a host name; only the first IPv4 address found
    // counts.
    const TStringDynArray resolved = ResolveHostAddresses(Address, cAddressFamilyIPv4);
    return !resolved.empty() && ParseIPv4Strict(resolved.front(), Value);
}

} // namespace

bool IPAddressInRange(const String& Address, const String& Range, const String& Mask) {
    uint32_t address = 0, range = 0, mask = 0;
    if (!AddressValue(Address, address) || !ParseIPv4Strict(Range, range)) return false;
    if (!Mask.empty()) {
        if (!ParseIPv4Strict(Mask, mask)) return false;
        return (address & mask) == (range & mask);
    }
    int prefix = 32;
    const int slash = Pos(u"/", Range);
    // Pos counts from 1, so 0 means no slash. A prefix that is not a number becomes -1 and fails
    // the range check below.
    if (slash > 0) prefix = StrToIntDef(Copy(Range, slash + 1, int(Range.size())), -1);
    if (prefix < 0 || prefix > 32) return false;
    mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    return (address & mask) == (range & mask);
}

bool IsPublicIPv4(const String& Address) {
    // Besides the private and link-local ranges: shared address space (carrier-grade NAT), multicast and
    // the reserved block, none of which is an address a peer can reach us at.
    static const char16_t* const cNonPublic[] = {
        u"0.0.0.0/8",     u"10.0.0.0/8",     u"100.64.0.0/10", u"127.0.0.0/8", u"169.254.0.0/16",
        u"172.16.0.0/12", u"192.168.0.0/16", u"224.0.0.0/4",   u"240.0.0.0/4", u"255.255.255.255"};
    for (const char16_t* range : cNonPublic)
        if (IPAddressInRange(Address, range)) return false;
    return true;
}
