// IP address texts. The readers never raise: a text they do not accept gives no address.
#include "net/vxSocketUri.IPAddress.h"

#include <bit>
#include <cstring>
#include <optional>

namespace {

const String cInvalidAddress = u"An invalid IP address was specified.";
const String cWrongFamily = u"The attempted operation is not supported for the type of object referenced";

// The result -1 marks a character that is no hex digit. AllHex, ReadIPv4Part and Fill all refuse
// their text on it.
int HexValue(Char c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// An empty text counts as not hexadecimal, so ReadIPv4 refuses an address followed by a space and
// nothing else.
bool AllHex(const String& s) {
    if (s.empty()) return false;
    for (Char c : s)
        if (HexValue(c) < 0) return false;
    return true;
}

// One dot-separated part; none for a part the reader does not accept. Values are kept below 2^63 so
// that they fit the 64-bit address; longer parts are refused rather than wrapped.
std::optional<uint64_t> ReadIPv4Part(const String& part) {
    constexpr uint64_t cLimit = uint64_t(INT64_MAX);
    // Only one or two hex digits are read here, so a hex part is at most 255. A bare "0x" or a
    // longer "0x100" falls through to the octal branch, which refuses it at the "x".
    if ((part.size() == 3 || part.size() == 4) && part[0] == u'0' && (part[1] == u'x' || part[1] == u'X')) {
        uint64_t v = 0;
        for (size_t i = 2; i < part.size(); ++i) {
            const int d = HexValue(part[i]);
            if (d < 0) return std::nullopt;
            v = v * 16 + uint64_t(d);
        }
        return v;
    }
    if (part.empty()) return std::nullopt;
    // A leading zero means octal: "010" is 8 and "08" is refused. A lone "0" skips the loop and
    // gives 0.
    if (part[0] == u'0') {
        uint64_t v = 0;
        for (size_t i = 1; i < part.size(); ++i) {
            // The bound is tested before the multiplication: with v at most 2^60 - 1, v * 8 + 7 is
            // at most 2^63 - 1.
            if (part[i] < u'0' || part[i] > u'7' || v > (cLimit >> 3)) return std::nullopt;
            v = v * 8 + uint64_t(part[i] - u'0');
        }
        return v;
    }
    uint64_t v = 0;
    for (Char c : part) {
        if (!IsAsciiDigit(c)) return std::nullopt; // signs included
        const uint64_t d = uint64_t(c - u'0');
        // Solved for v, this is v * 10 + d <= cLimit, so the test itself cannot overflow.
        if (v > (cLimit - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// The 64-bit address (first octet in the lowest byte) of an IPv4 text.
std::optional<int64_t> ReadIPv4(String text) {
    const size_t space = text.find(u' ');
    if (space != String::npos) {
        const String suffix = text.substr(space + 1);
        const size_t dot = suffix.rfind(u'.');
        if (!AllHex(dot == String::npos ? suffix : suffix.substr(dot + 1))) return std::nullopt;
        text.resize(space);
    }
    if (text.empty() || text.back() == u'.') return std::nullopt;
    TStringDynArray parts;
    // Splits at the dots. The last part has no dot after it, so it is added before the loop ends.
    // An empty part, as in "1..2", is added too and is refused later by ReadIPv4Part.
    for (size_t pos = 0;;) {
        const size_t dot = text.find(u'.', pos);
        parts.push_back(text.substr(pos, dot == String::npos ? String::npos : dot - pos));
        if (parts.size() > 4) return std::nullopt;
        if (dot == String::npos) break;
        pos = dot + 1;
    }
    uint8_t bytes[8] = {};
    for (size_t k = 0; k < parts.size(); ++k) {
        std::optional<uint64_t> v = ReadIPv4Part(parts[k]);
        if (!v) return std::nullopt;
        int i = int(k);
        // Short forms work through this: "127.1" puts 127 in octet 0 and 1 in octet 3, giving
        // 127.0.0.1. In "1.256" the last part is the bytes 0 and 1 from the low end, so octet 3
        // gets 0 and octet 2 gets 1: 1.0.1.0.
        if (k + 1 == parts.size())
            i = 3; // the last part fills the octets from the fourth backwards
        else if (*v > 255)
            return std::nullopt;
        // An octet index below 0 lands in the upper half of the 64-bit value, outside the four octets.
        for (int j = 0; *v > 0; ++j, *v >>= 8) {
            // A part is below 2^63 and so has at most eight bytes. Starting from octet 3, the
            // index goes no lower than -4, which maps to bytes[4], so the array is not overrun.
            const int octet = i - j;
            bytes[octet >= 0 ? octet : 8 + octet] |= uint8_t(*v & 0xFF);
        }
    }
    uint64_t a = 0;
    for (int b = 7; b >= 0; --b)
        a = (a << 8) | bytes[b];
    return int64_t(a);
}

// Groups of hexadecimal digits separated by ":" into words 0...; the number of groups, or -1.
int Fill(const String& text, TIPv6Numbers& words) {
    // No groups is a valid answer, because either side of a "::" may be empty, as both are in "::"
    // itself.
    if (text.empty()) return 0;
    // TryParse cuts the text at its first "::", so one found here is a second, and the address
    // would be ambiguous.
    if (text.find(u"::") != String::npos || text.back() == u':') return -1;
    int n = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        // Tested before a group is stored, since words has room for eight.
        if (n == 8) return -1;
        uint32_t v = 0;
        size_t i = pos;
        for (; i < text.size() && text[i] != u':'; ++i) {
            const int d = HexValue(text[i]);
            if (d < 0) return -1;
            v = v * 16 + uint32_t(d);
            // The value is limited, not the number of digits, so "00001" is accepted. Testing
            // after each digit also keeps v from overflowing.
            if (v > 0xFFFF) return -1;
        }
        if (i == pos) return -1; // an empty group
        words[size_t(n++)] = uint16_t(v);
        pos = i + 1;
    }
    return n;
}

// Writes w with at least the given number of digits, dropping leading zeros beyond that: 0x0DB8
// gives "db8" for one digit and "0DB8" for four in upper case. With one digit, zero still gives
// "0".
String Hex(uint16_t w, bool upper, int digits) {
    static const char* const cDigits[2] = {"0123456789abcdef", "0123456789ABCDEF"};
    String s;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned d = (w >> shift) & 15;
        if (d || started || shift < digits * 4) {
            s += Char(cDigits[upper][d]);
            started = true;
        }
    }
    return s;
}

String Dotted(uint32_t v) { // first octet in the highest byte
    return Format(u"%d.%d.%d.%d", {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)});
}

} // namespace

// ---------------------------------------------------------------- TIPv6Address

TIPv6Address::TIPv6Address(const TIPv6Numbers& lAddr, int32_t lPrefixLength, int64_t lScopeId)
    : FAddress(lAddr), FScopeId(lScopeId) {
    SetPrefixLength(lPrefixLength);
}

// The constructor sets the length through here too, so no path in this code stores a value outside
// 0 to 128.
void TIPv6Address::SetPrefixLength(int32_t v) {
    if (v < 0 || v > 128) throw EArgumentOutOfRangeException(u"Prefix length out of range");
    FPrefixLength = v;
}

TIPv6Address TIPv6Address::Parse(const String& lIPString) {
    TIPv6Address a;
    if (!TryParse(lIPString, a)) throw EArgumentException(u"Not a valid IPv6 address");
    return a;
}

// The text is taken apart from its end: brackets, then prefix length or scope, then a dotted IPv4
// tail, then the hex groups. lResult is assigned only on success, so a refused text leaves the
// caller's value as it was.
bool TIPv6Address::TryParse(const String& lIPString, TIPv6Address& lResult) {
    String s = lIPString;
    if (s.size() >= 3 && s.front() == u'[' && s.back() == u']') s = s.substr(1, s.size() - 2);
    if (s.size() < 2) return false;
    int32_t prefix = 0;
    int64_t scope = 0;
    // The two suffixes are alternatives. After a "/" is cut off, a "%" is no longer looked for, so
    // "fe80::1%3/64" fails in Fill. An unreadable prefix length refuses the text, but an
    // unreadable scope counts as 0.
    if (const size_t slash = s.rfind(u'/'); slash != String::npos) {
        prefix = StrToIntDef(s.substr(slash + 1), -1);
        if (prefix < 0 || prefix > 128) return false;
        s.resize(slash);
    } else if (const size_t pct = s.rfind(u'%'); pct != String::npos) {
        scope = StrToInt64Def(s.substr(pct + 1), 0);
        s.resize(pct);
    }
    const size_t p = s.rfind(u':');
    if (p == String::npos) return false;
    TIPv6Numbers words{};
    int slots = 0;
    if (p + 1 < s.size() && s.find(u'.', p + 1) != String::npos) {
        const std::optional<int64_t> v4 = ReadIPv4(s.substr(p + 1));
        if (!v4) return false;
        const uint64_t a = uint64_t(*v4);
        words[6] = uint16_t((a & 0xFF) << 8 | ((a >> 8) & 0xFF));
        words[7] = uint16_t(((a >> 16) & 0xFF) << 8 | ((a >> 24) & 0xFF));
        s.resize(p > 0 && s[p - 1] == u':' ? p + 1 : p); // "::" stays
        slots = 2;
    }
    if (const size_t c = s.find(u"::"); c != String::npos) {
        TIPv6Numbers right{}, left{};
        const int nr = Fill(s.substr(c + 2), right);
        if (nr < 0 || nr + slots > 8) return false;
        const int nl = Fill(s.substr(0, c), left);
        // At most seven words may be given, so "::" stands for at least one zero group.
        if (nl < 0 || nl + nr + slots > 7) return false;
        for (int i = 0; i < nl; ++i)
            words[size_t(i)] = left[size_t(i)];
        for (int i = 0; i < nr; ++i)
            words[size_t(8 - slots - nr + i)] = right[size_t(i)];
    } else {
        TIPv6Numbers all{};
        if (Fill(s, all) != 8 - slots) return false;
        for (int i = 0; i < 8 - slots; ++i)
            words[size_t(i)] = all[size_t(i)];
    }
    if (slots == 2 && words[0] == 0 && words[1] == 0 &&
        (words[2] != 0 || words[3] != 0 || words[4] != 0 || (words[5] != 0 && words[5] != 0xFFFF)))
        return false;
    lResult = TIPv6Address(words, prefix, scope);
    return true;
}

bool TIPv6Address::IsLoopback(const TIPv6Address& lAddr) {
    const TIPv6Numbers& w = lAddr.FAddress;
    return w[7] == 1 && (w[6] < 0x100 || (w[6] >= 0x7F00 && w[6] <= 0x7FFF)) && w[0] == 0 && w[1] == 0 && w[2] == 0 &&
           w[3] == 0 && (w[5] == 0 || w[5] == 0xFFFF);
}

const TIPv6Address& TIPv6Address::Loopback() {
    static const TIPv6Address a({0, 0, 0, 0, 0, 0, 0, 1});
    return a;
}

const TIPv6Address& TIPv6Address::Any() {
    static const TIPv6Address a;
    return a;
}

uint16_t TIPv6Address::GetElement(int32_t lIndex) const {
    if (lIndex < 0 || lIndex > 7) throw EArgumentOutOfRangeException(u"Index out of range");
    return FAddress[size_t(lIndex)];
}

bool TIPv6Address::IsIPv4Compatible() const {
    for (int i = 0; i < 6; ++i)
        if (FAddress[size_t(i)] != 0) return false;
    return (uint32_t(FAddress[6]) << 16 | FAddress[7]) > 1;
}

bool TIPv6Address::IsIPv4Mapped() const {
    for (int i = 0; i < 5; ++i)
        if (FAddress[size_t(i)] != 0) return false;
    return FAddress[5] == 0xFFFF;
}

// The full form is eight groups of four upper-case digits, with neither "::" nor the scope.
String TIPv6Address::ToString(bool lFullLength) const {
    if (!lFullLength) return ToString();
    String s;
    for (size_t i = 0; i < 8; ++i) {
        if (i) s += u':';
        s += Hex(FAddress[i], true, 4);
    }
    return s;
}

String TIPv6Address::ToString() const {
    String s;
    if (IsIPv4Compatible() || IsIPv4Mapped()) {
        s = IsIPv4Mapped() ? u"::ffff:" : u"::";
        s += Dotted(uint32_t(FAddress[6]) << 16 | FAddress[7]);
    } else {
        // Starting from length 1 means a single zero group is written as "0". Only a longer run
        // replaces the best one, so the first of equal runs wins: 2001:db8:0:0:1:0:0:1 prints as
        // "2001:db8::1:0:0:1".
        int bestStart = -1, bestLength = 1;
        for (int i = 0; i < 8;) {
            if (FAddress[size_t(i)] != 0) {
                ++i;
                continue;
            }
            int j = i;
            while (j < 8 && FAddress[size_t(j)] == 0)
                ++j;
            if (j - i > bestLength) {
                bestStart = i;
                bestLength = j - i;
            }
            i = j;
        }
        for (int i = 0; i < 8; ++i) {
            if (i == bestStart) {
                s += u"::";
                i += bestLength - 1;
                continue;
            }
            // No separator is added after "::", which already ends in a colon.
            if (!s.empty() && s.back() != u':') s += u':';
            s += Hex(FAddress[size_t(i)], false, 1);
        }
    }
    if (FScopeId != 0) s += u"%" + IntToStr(FScopeId);
    return s;
}

// ---------------------------------------------------------------- TIPAddress

TIPAddress::TIPAddress(int64_t lAddr) : FAddress(lAddr) {}

TIPAddress::TIPAddress(const TBytes& lAddr) {
    if (lAddr.size() == 16) {
        FFamily = TAddressFamily::InterNetworkV6;
        std::memcpy(FNumbers.data(), lAddr.data(), 16);
    } else if (lAddr.size() == 4) {
        // The same layout as ReadIPv4 produces, so addresses from bytes and from text compare
        // equal.
        FAddress =
            int64_t(uint32_t(lAddr[0]) | uint32_t(lAddr[1]) << 8 | uint32_t(lAddr[2]) << 16 | uint32_t(lAddr[3]) << 24);
    } else {
        throw EArgumentException(cInvalidAddress);
    }
}

TIPAddress::TIPAddress(const TBytes& lAddr, int64_t lScopeId) : FFamily(TAddressFamily::InterNetworkV6) {
    if (lAddr.size() != 16) throw EArgumentException(cInvalidAddress);
    std::memcpy(FNumbers.data(), lAddr.data(), 16);
    FScopeID = lScopeId;
}

TIPAddress::TIPAddress(const TIPv6Numbers& lHostOrderWords, int64_t lScopeId)
    : FFamily(TAddressFamily::InterNetworkV6), FScopeID(lScopeId) {
    // FNumbers holds network byte order, as the byte constructors copy it in. Equals, GetHashCode
    // and GetAddressBytes use it raw and depend on both routes giving the same layout. Code that
    // needs numeric words goes through Word.
    for (size_t i = 0; i < 8; ++i)
        FNumbers[i] = uint16_t(HostToNetworkOrder(int16_t(lHostOrderWords[i])));
}

uint16_t TIPAddress::Word(int i) const {
    return uint16_t(NetworkToHostOrder(int16_t(FNumbers[size_t(i)])));
}

TIPAddress TIPAddress::Parse(const String& lIPString) {
    TIPAddress a;
    if (!TryParse(lIPString, a)) throw EArgumentException(cInvalidAddress);
    return a;
}

// IPv4 is tried first, so a plain "1" is 0.0.0.1. A prefix length in an IPv6 text is checked but
// not kept: "::1/64" gives ::1.
bool TIPAddress::TryParse(const String& lIPString, TIPAddress& lAddress) {
    if (const std::optional<int64_t> v4 = ReadIPv4(lIPString)) {
        lAddress = TIPAddress(*v4);
        return true;
    }
    TIPv6Address v6;
    if (!TIPv6Address::TryParse(lIPString, v6)) return false;
    lAddress = TIPAddress(v6.GetAddress(), v6.GetScopeId());
    return true;
}

bool TIPAddress::IsLoopback(const TIPAddress& lAddr) {
    // The first octet is in the lowest byte, so all of 127.x.x.x counts as loopback.
    if (lAddr.FFamily != TAddressFamily::InterNetworkV6) return (lAddr.FAddress & 0xFF) == 127;
    for (int i = 0; i < 6; ++i)
        if (lAddr.Word(i) != 0) return false;
    return lAddr.Word(7) == 1;
}

const TIPAddress& TIPAddress::Any() {
    static const TIPAddress a(int64_t(0));
    return a;
}
const TIPAddress& TIPAddress::Broadcast() {
    static const TIPAddress a = Parse(u"255.255.255.255");
    return a;
}
const TIPAddress& TIPAddress::Loopback() {
    static const TIPAddress a = Parse(u"127.0.0.1");
    return a;
}
const TIPAddress& TIPAddress::None() {
    return Broadcast();
}
const TIPAddress& TIPAddress::IPv6Any() {
    static const TIPAddress a = Parse(u"::");
    return a;
}
const TIPAddress& TIPAddress::IPv6Loopback() {
    static const TIPAddress a = Parse(u"::1");
    return a;
}
const TIPAddress& TIPAddress::IPv6None() {
    return IPv6Any();
}

// The swap is unconditional, so the result is network order on a little-endian host: 0x1234
// becomes 0x3412.
int16_t TIPAddress::HostToNetworkOrder(int16_t lHost) {
    return int16_t(__builtin_bswap16(uint16_t(lHost)));
}
int32_t TIPAddress::HostToNetworkOrder(int32_t lHost) {
    return int32_t(__builtin_bswap32(uint32_t(lHost)));
}
int64_t TIPAddress::HostToNetworkOrder(int64_t lHost) {
    return int64_t(__builtin_bswap64(uint64_t(lHost)));
}

// The scope is not compared, so fe80::1%1 equals fe80::1%2. GetHashCode leaves it out as well, and
// must go on doing so for equal addresses to hash alike. A null Obj gives false through the cast.
bool TIPAddress::Equals(const TObject* Obj) const {
    if (Obj == this) return true;
    const auto* o = dynamic_cast<const TIPAddress*>(Obj);
    if (!o || o->FFamily != FFamily) return false;
    if (FFamily != TAddressFamily::InterNetworkV6) return o->FAddress == FAddress;
    return o->FNumbers == FNumbers;
}

int32_t TIPAddress::GetHashCode() const {
    if (FFamily != TAddressFamily::InterNetworkV6) return int32_t(uint32_t(FAddress));
    uint32_t pairs[4];
    std::memcpy(pairs, FNumbers.data(), sizeof pairs);
    // The differing rotations make the position of each 32-bit piece count; a plain XOR would give
    // the same hash when pieces change places.
    return int32_t(pairs[0] ^ std::rotl(pairs[1], 13) ^ std::rotl(pairs[2], 26) ^ std::rotl(pairs[3], 7));
}

TBytes TIPAddress::GetAddressBytes() const {
    if (FFamily == TAddressFamily::InterNetworkV6) {
        TBytes b(16);
        std::memcpy(b.data(), FNumbers.data(), 16);
        return b;
    }
    // Only the low 32 bits are returned; ToString ignores the upper half too.
    const uint64_t a = uint64_t(FAddress);
    return {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
}

String TIPAddress::ToString() const {
    if (FFamily == TAddressFamily::InterNetworkV6) {
        TIPv6Numbers w;
        for (int i = 0; i < 8; ++i)
            w[size_t(i)] = Word(i);
        return TIPv6Address(w, 0, FScopeID).ToString();
    }
    const uint64_t a = uint64_t(FAddress);
    return Format(u"%d.%d.%d.%d", {int(a & 255), int((a >> 8) & 255), int((a >> 16) & 255), int((a >> 24) & 255)});
}

// The numeric address belongs to IPv4 and the scope to IPv6. These four accessors raise for the
// other family instead of returning a meaningless field.
int64_t TIPAddress::GetAddress() const {
    if (FFamily == TAddressFamily::InterNetworkV6) throw EInvalidOperation(cWrongFamily);
    return FAddress;
}

void TIPAddress::SetAddress(int64_t v) {
    if (FFamily == TAddressFamily::InterNetworkV6) throw EInvalidOperation(cWrongFamily);
    FAddress = v;
}

int64_t TIPAddress::GetScopeId() const {
    if (FFamily != TAddressFamily::InterNetworkV6) throw EInvalidOperation(cWrongFamily);
    return FScopeID;
}

void TIPAddress::SetScopeId(int64_t v) {
    if (FFamily != TAddressFamily::InterNetworkV6) throw EInvalidOperation(cWrongFamily);
    FScopeID = v;
}

bool TIPAddress::GetIsIPv6LinkLocal() const {
    // The mask drops the low four bits, and the range then covers fe80::/10: a first word of
    // 0xFEBF becomes 0xFEB0 and matches, while 0xFEC0 is the first site-local value.
    const unsigned w = Word(0) & 0xFFF0;
    return FFamily == TAddressFamily::InterNetworkV6 && w >= 0xFE80 && w <= 0xFEBF;
}

bool TIPAddress::GetIsIPv6SiteLocal() const {
    const unsigned w = Word(0) & 0xFFF0;
    return FFamily == TAddressFamily::InterNetworkV6 && w >= 0xFEC0 && w <= 0xFEFF;
}

bool TIPAddress::GetIsIPv6Multicast() const {
    return FFamily == TAddressFamily::InterNetworkV6 && (Word(0) >> 8) == 0xFF;
}
