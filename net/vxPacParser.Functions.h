// The functions a proxy auto-configuration script finds in its environment, on plain texts: the engine
// binding converts the script's values to texts and back. Comparisons ignore letter case, weeks start on
// Monday and every range includes both ends; scripts see exactly this behaviour.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

// What the date and time functions take for "now": the fixed moment when one is set (not 0), else the
// clock, in UTC when the script asked for "GMT", else local time.
struct TPacClock {
    TDateTime Fixed{0.0};
    TDateTime Now(bool lUTC) const;
};

struct TSortIpAddress {
    String S;
    TBytes B; // IPv4: d c b a; IPv6: the eight groups in order, each least significant byte first
    int32_t Order = 0;
};

class TSortIpAddressListComparer {
  public:
    static const TSortIpAddressListComparer& Default();
    // IPv6 before IPv4, then the first differing byte of B (smaller first), then the input order.
    int32_t Compare(const TSortIpAddress& a, const TSortIpAddress& b) const;
};

// Dotted IPv4 text; characters after the fourth group are ignored ("10.0.0.0/8" reads as 10.0.0.0).
bool ParseIPv4Octets(const String& lText, uint8_t (&lOctets)[4]);
// IPv6 text with "::" gaps and an IPv4 tail; reading stops at the first other character.
bool ParseIPv6Words(const String& lText, uint16_t (&lWords)[8]);
bool IsInIPv6Prefix(const String& lHost, const String& lPrefix);
// The engine's conversion of an argument to an integer: a JavaScript number text rounded to the nearest
// integer; false for NaN and values outside 32 bits.
bool PacTextToInt32(const String& lText, int32_t& lValue);

bool PacDnsDomainIs(const String& lHost, const String& lDomain);
int32_t PacDnsDomainLevels(const String& lHost);
bool PacIsPlainHostName(const String& lHost);
bool PacLocalHostOrDomainIs(const String& lHost, const String& lHostDom);
bool PacShExpMatch(const String& lText, const String& lPattern);
bool PacIsInNet(const String& lHost, const String& lPattern, const String& lMask);
bool PacIsInNetEx(const String& lHost, const String& lPrefix);
// Empty when any element is no address.
String PacSortIpAddressList(const String& lList);
bool PacWeekdayRange(const std::vector<String>& lArguments, const TPacClock& lClock);
bool PacDateRange(const std::vector<String>& lArguments, const TPacClock& lClock);
bool PacTimeRange(const std::vector<String>& lArguments, const TPacClock& lClock);

// Resolution: first IPv4 address, or all addresses joined by ";"; empty when the name does not resolve.
String PacDnsResolve(const String& lHost);
String PacDnsResolveEx(const String& lHost);
// The override when set, else the machine's first IPv4 address, else "127.0.0.1".
String PacMyIpAddress(const String& lOverride);
// The override when set, else all the machine's addresses joined by ";" (empty: none).
String PacMyIpAddressEx(const String& lOverride);
