// The PAC helper functions. Inputs come from scripts, which come from the network: every loop is bounded
// by its input and no match backtracks without end.
#include "net/vxPacParser.Functions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/vxCommonSysUtils.h"
#include "net/vxSocketCommon.Local.h"
#include "net/vxSocketCommon.Win.h"
#include "platform/rtl/DateUtils.h"
#include "platform/socket/SocketSystem.h"

namespace {

constexpr int cAnyFamily = 0;

bool IsDigit(Char c) {
    return c >= u'0' && c <= u'9';
}

// Knows only lower-case letters, so the text must be lowered first, as ParseIPv6Words does. The
// result -1 marks a character that is no hex digit, because 0 is a real value.
int HexValue(Char c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// A separator goes in only when text stands before it, so an empty list gives an empty string and
// a single element comes back without ";".
String JoinTexts(const TStringDynArray& lTexts) {
    String joined;
    for (const String& t : lTexts) {
        if (!joined.empty()) joined += u';';
        joined += t;
    }
    return joined;
}

// a <= x <= b, or, for a range across the end of the cycle (b < a), x >= a or x <= b.
bool InCyclicRange(int64_t x, int64_t a, int64_t b) {
    // With a = 22 and b = 6 the range crosses the end: 23 and 3 are in, 12 is out. With a = b only
    // that one value is in.
    return b < a ? (x >= a || x <= b) : (a <= x && x <= b);
}

// Positions count from 1, which leaves 0 to mean that no name matched. The match is exact, so
// callers pass upper-case text.
int32_t IndexOfName(const String& lName, const char16_t* const* lNames, int32_t lCount) {
    for (int32_t i = 0; i < lCount; ++i)
        if (lName == lNames[i]) return i + 1;
    return 0;
}

// The order carries the numbers: MON is 1 and SUN is 7, as PacWeekdayRange compares them with
// DayOfTheWeek.
const char16_t* const cDays[] = {u"MON", u"TUE", u"WED", u"THU", u"FRI", u"SAT", u"SUN"};
const char16_t* const cMonths[] = {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN",
                                   u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"};

// Fills B with the bytes in the order the comparer reads them. lOrder is the element's place in
// the input; the result is false when the text is neither kind of address.
bool ToSortRecord(const String& lText, int32_t lOrder, TSortIpAddress& lRecord) {
    lRecord.S = lText;
    lRecord.Order = lOrder;
    uint8_t octets[4];
    uint16_t words[8];
    if (ParseIPv4Octets(lText, octets)) {
        lRecord.B = {octets[3], octets[2], octets[1], octets[0]};
        return true;
    }
    if (ParseIPv6Words(lText, words)) {
        lRecord.B.clear();
        for (uint16_t w : words) {
            lRecord.B.push_back(uint8_t(w & 0xFF));
            lRecord.B.push_back(uint8_t(w >> 8));
        }
        return true;
    }
    return false;
}

} // namespace

TDateTime TPacClock::Now(bool lUTC) const {
    // A fixed moment is returned as it stands, whether or not UTC was asked for.
    if (Fixed.Value() != 0.0) return Fixed;
    return lUTC ? NowUTC() : ::Now();
}

const TSortIpAddressListComparer& TSortIpAddressListComparer::Default() {
    static const TSortIpAddressListComparer instance;
    return instance;
}

int32_t TSortIpAddressListComparer::Compare(const TSortIpAddress& a, const TSortIpAddress& b) const {
    // The length of B tells the families apart, 16 bytes against 4. Past this line both sizes are
    // equal, so one index serves both arrays.
    if (a.B.size() != b.B.size()) return a.B.size() > b.B.size() ? -1 : 1;
    for (size_t i = 0; i < a.B.size(); ++i)
        if (a.B[i] != b.B[i]) return a.B[i] < b.B[i] ? -1 : 1;
    // std::sort does not keep equal elements in place; the input order settles ties, so duplicates
    // come out in a fixed order.
    return a.Order < b.Order ? -1 : (a.Order > b.Order ? 1 : 0);
}

// Collects the groups in one pass and judges them afterwards. A group without a digit fails, so
// "10..0.1" is refused. lOctets may be partly written when the result is false, so use it only
// after true.
bool ParseIPv4Octets(const String& lText, uint8_t (&lOctets)[4]) {
    int32_t values[4] = {0, 0, 0, 0};
    bool digits[4] = {false, false, false, false};
    int group = 0;
    for (Char c : lText) {
        if (IsDigit(c)) {
            // Saturate: anything above 255 is invalid anyway, and the value must not overflow.
            values[group] = std::min(values[group] * 10 + (c - u'0'), 1000);
            digits[group] = true;
        } else if (c == u'.' && group < 3) {
            ++group;
        } else {
            break;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (!digits[i] || values[i] > 255) return false;
        lOctets[i] = uint8_t(values[i]);
    }
    return true;
}

bool ParseIPv6Words(const String& lText, uint16_t (&lWords)[8]) {
    String s = LowerCase(Trim(lText));
    if (!s.empty() && s[0] == u'[') s.erase(0, 1);
    int colons = 0;
    // A leading "::" would read as two empty groups, so one colon is dropped but still counted. A
    // bare "::" is left alone: it reads as three empty groups, and widening the first gives eight
    // zeros.
    while (s.size() >= 3 && s[0] == u':' && s[1] == u':') {
        s.erase(0, 1);
        ++colons;
    }
    int32_t values[8] = {};
    bool digits[8] = {};
    int group = 0;
    size_t groupStart = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const Char c = s[i];
        const int hex = HexValue(c);
        if (hex >= 0) {
            // Saturates just above the largest group value, so "12345" stays at 0x10000 and fails
            // the range check at the end however many digits follow.
            values[group] = std::min(values[group] * 16 + hex, 0x10000);
            digits[group] = true;
        } else if (c == u':') {
            // The eighth group is the last one the arrays hold, so another colon ends the reading.
            if (group == 7) break;
            ++group;
            ++colons;
            groupStart = i + 1;
        } else if (c == u'.') {
            // An IPv4 tail: this group's digits, the dot and the run of digits and dots after it.
            size_t end = i;
            while (end < s.size() && (IsDigit(s[end]) || s[end] == u'.'))
                ++end;
            uint8_t octets[4];
            const String tail = s.substr(groupStart, end - groupStart);
            // The tail fills two groups, so it has to start at index 6 or lower; from index 7 the
            // second half would fall outside the arrays.
            if (group >= 7 || !ParseIPv4Octets(tail, octets) || tail.find_first_not_of(u"0123456789.") != String::npos)
                return false;
            values[group] = (octets[0] << 8) | octets[1];
            values[group + 1] = (octets[2] << 8) | octets[3];
            digits[group] = digits[group + 1] = true;
            ++group;
            break;
        } else {
            break;
        }
    }
    if (colons < 2) return false;
    int read = group + 1;
    int32_t words[8] = {};
    if (read < 8) {
        int gap = -1;
        for (int i = 0; i < read && gap < 0; ++i)
            if (!digits[i]) gap = i;
        // Fewer than eight groups are valid only with a gap to widen, so "1:2:3" is refused.
        if (gap < 0) return false;
        const int widen = 8 - read;
        // The gap keeps its own zero word and o then skips widen more, which are already zero. For
        // "2001:db8::1" the gap is 2 and widen is 4, so the final 1 goes to word 7.
        for (int i = 0, o = 0; i < read; ++i) {
            words[o++] = values[i];
            if (i == gap) o += widen;
        }
    } else {
        std::copy(values, values + 8, words);
    }
    for (int i = 0; i < 8; ++i) {
        if (words[i] > 0xFFFF) return false;
        lWords[i] = uint16_t(words[i]);
    }
    return true;
}

// Without a "/" all 128 bits must match. A length that is no number becomes -1 and is refused like
// one above 128. The prefix text can be parsed with its length still on it, because ParseIPv6Words
// stops at the slash.
bool IsInIPv6Prefix(const String& lHost, const String& lPrefix) {
    int32_t bits = 128;
    const size_t slash = lPrefix.find(u'/');
    if (slash != String::npos) bits = StrToIntDef(lPrefix.substr(slash + 1), -1);
    if (bits < 0 || bits > 128) return false;
    uint16_t host[8], prefix[8];
    if (!ParseIPv6Words(lHost, host) || !ParseIPv6Words(lPrefix, prefix)) return false;
    const int whole = bits / 16, rest = bits % 16;
    for (int i = 0; i < whole; ++i)
        if (host[i] != prefix[i]) return false;
    // Needed before the masked compare: for /128 whole is 8, which is past the last group.
    if (rest == 0) return true;
    // For /33 whole is 2 and rest is 1, so the mask is 0x8000 and only the top bit of the third
    // group counts: 7fff and 8000 differ, 8000 and ffff do not.
    const uint16_t mask = uint16_t(0xFFFF << (16 - rest));
    return (host[whole] & mask) == (prefix[whole] & mask);
}

bool PacTextToInt32(const String& lText, int32_t& lValue) {
    const std::string text = UTF8Encode(Trim(lText));
    // Empty text has to go here: strtod would stop at the start, which is also the end, and 0
    // would pass as a valid number.
    if (text.empty()) return false;
    char* end = nullptr;
    double d;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        d = double(std::strtoll(text.c_str() + 2, &end, 16));
    else
        d = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "9x" fails although strtod reads a 9 from it.
    if (end != text.c_str() + text.size() || std::isnan(d)) return false;
    // Halves go up: 2.5 gives 3 and -2.5 gives -2. The range test comes before the cast because
    // casting a double outside the range is undefined; it also stops the infinity that "1e400"
    // gives.
    d = std::floor(d + 0.5);
    if (d < -2147483648.0 || d > 2147483647.0) return false;
    lValue = int32_t(d);
    return true;
}

bool PacDnsDomainIs(const String& lHost, const String& lDomain) {
    const String host = LowerCase(lHost), domain = LowerCase(lDomain);
    if (host.size() < domain.size() || host.compare(host.size() - domain.size(), domain.size(), domain) != 0)
        return false;
    if (domain.empty() || domain[0] == u'.') return true;
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == u'.';
}

int32_t PacDnsDomainLevels(const String& lHost) {
    return int32_t(std::count(lHost.begin(), lHost.end(), u'.'));
}

// The colon is there for IPv6 addresses, which may hold no dot and are still no plain names.
bool PacIsPlainHostName(const String& lHost) {
    return lHost.find_first_of(u".:") == String::npos;
}

bool PacLocalHostOrDomainIs(const String& lHost, const String& lHostDom) {
    const String host = LowerCase(lHost), hostdom = LowerCase(lHostDom);
    return host == hostdom || StartsStr(host + u'.', hostdom);
}

bool PacShExpMatch(const String& lText, const String& lPattern) {
    // Iterative wildcard match: on a mismatch only the latest "*" takes one more character, so the
    // shortest-first search ends in time proportional to text times pattern.
    const String s = LowerCase(lText), p = LowerCase(lPattern);
    size_t si = 0, pi = 0, star = String::npos, mark = 0;
    while (si < s.size()) {
        // The pattern's "*" is kept out of the equality test; otherwise a "*" in the text would
        // use up the wildcard as a plain character.
        if (pi < p.size() && (p[pi] == u'?' || (p[pi] != u'*' && p[pi] == s[si]))) {
            ++si;
            ++pi;
        } else if (pi < p.size() && p[pi] == u'*') {
            // The star first takes nothing. Each later mismatch moves mark on by one and retries
            // from there, so the loop ends: for "a.b.com" and "*.com" the first dot fails at "b",
            // and the second one matches to the end.
            star = pi++;
            mark = si;
        } else if (star != String::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    // Text is used up, so only stars, which may match nothing, can be left in the pattern.
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

bool PacIsInNet(const String& lHost, const String& lPattern, const String& lMask) {
    return IPAddressInRange(lHost, lPattern, lMask);
}

bool PacIsInNetEx(const String& lHost, const String& lPrefix) {
    uint8_t octets[4];
    // One IPv4 side is enough to take the IPv4 path; the prefix goes on with its length still in
    // the text and an empty mask.
    if (ParseIPv4Octets(lHost, octets) || ParseIPv4Octets(lPrefix, octets)) return PacIsInNet(lHost, lPrefix, {});
    uint16_t words[8];
    return ParseIPv6Words(lHost, words) && IsInIPv6Prefix(lHost, lPrefix);
}

// Splits, sorts and joins again; blank elements are skipped, and the others keep their trimmed
// spelling. One element that is no address empties the whole result.
String PacSortIpAddressList(const String& lList) {
    std::vector<TSortIpAddress> records;
    size_t start = 0;
    // The bound includes the size itself, where a last empty element is read; start then becomes
    // size + 1 and ends the loop.
    while (start <= lList.size()) {
        size_t end = lList.find(u';', start);
        if (end == String::npos) end = lList.size();
        const String element = Trim(lList.substr(start, end - start));
        if (!element.empty()) {
            TSortIpAddress record;
            if (!ToSortRecord(element, int32_t(records.size()), record)) return {};
            records.push_back(std::move(record));
        }
        start = end + 1;
    }
    const auto& comparer = TSortIpAddressListComparer::Default();
    std::sort(records.begin(), records.end(),
              [&](const TSortIpAddress& a, const TSortIpAddress& b) { return comparer.Compare(a, b) < 0; });
    String sorted;
    for (const auto& r : records) {
        if (!sorted.empty()) sorted += u';';
        sorted += r.S;
    }
    return sorted;
}

// "GMT" may stand at any position, one day is a range of itself, and days after the second are
// ignored. FRI to MON is 5 to 1, which crosses the week's end, so SUN (7) is in and WED (3) is
// out.
bool PacWeekdayRange(const std::vector<String>& lArguments, const TPacClock& lClock) {
    bool utc = false, valid = true;
    std::vector<int32_t> days;
    for (const String& argument : lArguments) {
        const String a = UpperCase(argument);
        const int32_t day = IndexOfName(a, cDays, 7);
        if (day > 0)
            days.push_back(day);
        else if (a == u"GMT")
            utc = true;
        else
            valid = false;
    }
    if (!valid || days.empty()) return false;
    const int32_t d1 = days[0], d2 = days.size() > 1 ? days[1] : d1;
    return InCyclicRange(DayOfTheWeek(lClock.Now(utc)), d1, d2);
}

// Sorts the arguments by kind, whatever their order: month names, numbers up to 31 as days, larger
// ones as years. The first two of each kind are the bounds and a single one is both. Any other
// text makes the result false.
bool PacDateRange(const std::vector<String>& lArguments, const TPacClock& lClock) {
    bool utc = false;
    std::vector<int32_t> days, months, years;
    for (const String& argument : lArguments) {
        const String a = UpperCase(argument);
        const int32_t month = IndexOfName(a, cMonths, 12);
        int32_t value = 0;
        if (month > 0) {
            months.push_back(month);
        } else if (a == u"GMT") {
            utc = true;
        } else if (!a.empty() && IsDigit(a[0])) {
            if (!PacTextToInt32(a, value)) return false;
            (value > 31 ? years : days).push_back(value);
        } else {
            return false;
        }
    }
    auto bounds = [](const std::vector<int32_t>& v, int32_t& a, int32_t& b) {
        if (v.empty()) return false;
        a = v[0];
        b = v.size() > 1 ? v[1] : a;
        return true;
    };
    int32_t d1 = 0, d2 = 0, m1 = 0, m2 = 0, y1 = 0, y2 = 0;
    const bool hasDays = bounds(days, d1, d2), hasMonths = bounds(months, m1, m2), hasYears = bounds(years, y1, y2);
    int year = 0, month = 0, day = 0;
    DecodeDate(lClock.Now(utc), year, month, day);
    if (hasDays && hasMonths && hasYears) {
        // Decimal places keep year, month and day in order, so 5 March 2024 is 20240305. A range
        // with years does not wrap: one whose end lies before its start holds no date. The 64-bit
        // type leaves room for any 32-bit year.
        const int64_t today = int64_t(year) * 10000 + month * 100 + day;
        return int64_t(y1) * 10000 + m1 * 100 + d1 <= today && today <= int64_t(y2) * 10000 + m2 * 100 + d2;
    }
    if (hasMonths && hasYears) {
        const int64_t today = int64_t(year) * 12 + month;
        return int64_t(y1) * 12 + m1 <= today && today <= int64_t(y2) * 12 + m2;
    }
    // The factor 32 is above the largest day, so no two dates share a number. 25 DEC to 5 JAN is
    // 409 to 37, which wraps, and 2 January (34) is in.
    if (hasDays && hasMonths) return InCyclicRange(month * 32 + day, m1 * 32LL + d1, m2 * 32LL + d2);
    if (hasDays && !hasYears) return InCyclicRange(day, d1, d2);
    if (hasMonths && !hasDays) return InCyclicRange(month, m1, m2);
    if (hasYears && !hasDays) return y1 <= year && year <= y2;
    // Reached without any day, month or year, and for days with years but no month, which name no
    // range.
    return false;
}

// The count of numbers picks the unit: one is an hour, two or three are hours, four or five are
// hours with minutes, six are full times. With three or five the last number is ignored, and so
// are numbers after the sixth.
bool PacTimeRange(const std::vector<String>& lArguments, const TPacClock& lClock) {
    bool utc = false;
    std::vector<int32_t> v;
    for (const String& argument : lArguments) {
        const String a = UpperCase(argument);
        int32_t value = 0;
        if (a == u"GMT") {
            utc = true;
        } else if (!a.empty() && IsDigit(a[0])) {
            if (!PacTextToInt32(a, value)) return false;
            if (v.size() < 6) v.push_back(value);
        } else {
            return false;
        }
    }
    if (v.empty()) return false;
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(lClock.Now(utc), hour, minute, second, msec);
    switch (v.size()) {
    case 1:
        return hour == v[0];
    case 2:
    case 3:
        return InCyclicRange(hour, v[0], v[1]);
    case 4:
    case 5:
        // Minutes since midnight: 22:30 to 6:15 is 1350 to 375, which wraps, so 23:00 (1380) is
        // in.
        return InCyclicRange(hour * 60 + minute, v[0] * 60LL + v[1], v[2] * 60LL + v[3]);
    default:
        return InCyclicRange(hour * 3600 + minute * 60 + second, v[0] * 3600LL + v[1] * 60LL + v[2],
                             v[3] * 3600LL + v[4] * 60LL + v[5]);
    }
}

String PacDnsResolve(const String& lHost) {
    const TStringDynArray addresses = ResolveHostAddresses(lHost, cAddressFamilyIPv4);
    return addresses.empty() ? String() : addresses[0];
}

String PacDnsResolveEx(const String& lHost) {
    return JoinTexts(ResolveHostAddresses(lHost, cAnyFamily));
}

// The override is returned unchecked. Both a missing machine name and one that does not resolve
// end in the loopback address, so the result is never empty.
String PacMyIpAddress(const String& lOverride) {
    if (!lOverride.empty()) return lOverride;
    const String name = GetLocalHostName();
    const String address = name.empty() ? String() : PacDnsResolve(name);
    return address.empty() ? String(u"127.0.0.1") : address;
}

// Unlike PacMyIpAddress this has no loopback fallback, so a script can get an empty text.
String PacMyIpAddressEx(const String& lOverride) {
    if (!lOverride.empty()) return lOverride;
    const String name = GetLocalHostName();
    return name.empty() ? String() : PacDnsResolveEx(name);
}
