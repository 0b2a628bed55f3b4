// Send rate of a session and the HTTP header, query and language helpers.
#include "net/vxSocketCommon.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>

#include "common/vxCommonStrUtils.h"
#include "common/vxLog.h"
#include "net/vxSocketUri.h"

// ---------------------------------------------------------------- TSendRate

TSendRate::TSendRate() {
    // A time stamp of 0 marks a slot as never used. Zeroing the queue puts all slots in that
    // state, which Add and GetBps test for.
    std::memset(FSendQueue, 0, sizeof(FSendQueue));
}

// Uses the steady clock, so a change of the system time cannot make ages negative or let records
// expire early. The added 1 keeps a real stamp from being 0, the mark of an unused slot.
int64_t TSendRate::TimeStamp() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           1;
}

// Adds the bytes to the newest record when it has the same command and is younger than cMergeMs,
// otherwise starts a new one. Merging leaves the time stamp alone, so a steady stream still opens
// a new record every cMergeMs and old bytes can age out.
void TSendRate::Add(uint16_t lCommand, int32_t lBytes) {
    TLockGuard lock(FSendQueueLock);
    // Drops the top bit, so 0x8005 and 5 are recorded as the same command.
    const uint16_t command = lCommand & 0x7FFF;
    const int64_t now = TimeStamp();
    // FIndex is the next slot to write, so the newest record lies one before it. Adding cSlots
    // keeps the index from going below zero when FIndex is 0.
    TSendBytes& previous = FSendQueue[(FIndex + cSlots - 1) % cSlots];
    if (previous.FTimeStamp != 0 && previous.FCommand == command && (now - previous.FTimeStamp) / 1000000 < cMergeMs) {
        previous.FBytes += lBytes;
        return;
    }
    // Once the ring is full this overwrites the oldest record.
    FSendQueue[FIndex] = TSendBytes{now, command, lBytes};
    FIndex = (FIndex + 1) % cSlots;
}

// Returns bits per second over the last lSeconds, for one command or, with lCommand 0, for all.
// The command is compared unmasked with the stored one, so it must be passed without its top bit.
int64_t TSendRate::GetBps(int32_t lSeconds, uint16_t lCommand) {
    TLockGuard lock(FSendQueueLock);
    const int64_t now = TimeStamp();
    int64_t sum = 0;
    // The slot at FIndex is the oldest record (or unused) and is never counted.
    for (int i = (FIndex + cSlots - 1) % cSlots; i != FIndex; i = (i + cSlots - 1) % cSlots) {
        const TSendBytes& r = FSendQueue[i];
        // The walk runs from new to old, so the first unused or too old record ends it: everything
        // beyond is older still. The limit is computed in 64 bits so that a long span does not
        // overflow.
        if (r.FTimeStamp == 0 || (now - r.FTimeStamp) / 1000000 > int64_t(lSeconds) * 1000) break;
        if (lCommand == 0 || r.FCommand == lCommand) sum += r.FBytes;
    }
    // Integer division by zero is undefined in C++ and throws nothing by itself, so the exception
    // has to be raised before the division.
    if (lSeconds == 0) throw EZeroDivide(RtlConsts::SZeroDivide);
    // 8 * sum / lSeconds, rounded to the nearest integer with halves to even
    const int64_t n = 8 * sum;
    // Example with 16 seconds: 5 bytes are 40 bits, q = 2 and r = 8, an exact half, and the even 2
    // stays. 7 bytes are 56 bits, q = 3 and r = 8, and the odd 3 moves to 4.
    int64_t q = n / lSeconds, r = n % lSeconds;
    if (r != 0) {
        const int64_t twice = 2 * (r < 0 ? -r : r), d = lSeconds < 0 ? -int64_t(lSeconds) : lSeconds;
        // Division truncates towards zero, so a correction must lead away from zero: downwards
        // when the signs differ.
        const int64_t step = (n < 0) != (lSeconds < 0) ? -1 : 1;
        if (twice > d || (twice == d && (q & 1))) q += step;
    }
    return q;
}

// ---------------------------------------------------------------- header fields

namespace {

// Lets callers write "Host" or "Host:" alike. Only one colon is taken off.
String StripColon(const String& lName) {
    return !lName.empty() && lName.back() == u':' ? lName.substr(0, lName.size() - 1) : lName;
}

// The characters of an HTTP header name. Blank and colon are not among them, so a run of these
// characters ends right at the colon of a proper field.
bool IsTChar(Char c) {
    static constexpr std::u16string_view cMarks = u"!#$%&'*+-.^_`|~"; // read by requests' threads, also at exit
    return IsAsciiLetter(c) || IsAsciiDigit(c) || cMarks.find(c) != String::npos;
}

// The lines of a text cut at CR, LF or CR LF.
TStringDynArray SplitLines(const String& s) {
    TStringDynArray lines;
    size_t start = 0;
    // Runs one step past the last character, so a final line without a break after it is closed as
    // well.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != u'\r' && s[i] != u'\n') continue;
        // At the end of the text an empty rest counts only after an earlier line: an empty text
        // gives no lines, while "a" plus LF gives "a" and an empty one.
        if (i < s.size() || start < i || !lines.empty()) lines.push_back(s.substr(start, i - start));
        // Skips the LF of a CR LF pair; it would otherwise add an empty line, which
        // vxHTTPHeaderValue takes as the end of a folded value.
        if (i + 1 < s.size() && s[i] == u'\r' && s[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    return lines;
}

} // namespace

THTTPHeaderFields THTTPHeaderFields::Create(const String& lName, const String& lValue) {
    THTTPHeaderFields f;
    f.Add(lName, lValue);
    return f;
}

// Takes the lines as they are. Unlike the other two forms it does not go through Add, so a colon
// in a name is not stripped and empty names stay.
THTTPHeaderFields THTTPHeaderFields::Create(const std::vector<THTTPHeaderLine>& lLines, const String& lStatusLine) {
    return THTTPHeaderFields{lLines, lStatusLine};
}

THTTPHeaderFields THTTPHeaderFields::Create(const TStringDynArray& lNameValues, const String& lStatusLine) {
    THTTPHeaderFields f;
    f.StatusLine = lStatusLine;
    // The test on i + 1 drops a last name that has no value.
    for (size_t i = 0; i + 1 < lNameValues.size(); i += 2)
        f.Add(lNameValues[i], lNameValues[i + 1]);
    return f;
}

// Appends without replacing, so a name can occur several times; an entry with an empty name is
// dropped silently.
void THTTPHeaderFields::Add(const String& lName, const String& lValue) {
    const String name = StripColon(lName);
    if (!name.empty()) Lines.emplace_back(name, lValue);
}

// Replaces the former content in two passes: the first gathers the lines up to the empty one and
// joins folded lines, the second splits them into names and values. Splitting at once would miss
// the continuation of a value.
void THTTPHeaderFields::Parse(const String& lText) {
    Lines.clear();
    StatusLine.clear();
    size_t pos = 0;
    // A byte order mark left in place would become part of the first line and, if that is a field,
    // keep its name from being recognised.
    while (pos < lText.size() && lText[pos] == 0xFEFF)
        ++pos;
    TStringDynArray collected;
    while (pos <= lText.size()) {
        size_t end = pos;
        // A zero character ends a line just as LF does. A lone CR inside a line does not, unlike
        // in SplitLines.
        while (end < lText.size() && lText[end] != u'\n' && lText[end] != 0)
            ++end;
        String line = lText.substr(pos, end - pos);
        while (!line.empty() && line.back() == u'\r')
            line.pop_back();
        if (line.empty()) break; // the end of the header, or of the text
        // A line that starts with a blank or control character continues the one before: "A: 1"
        // followed by "  2" becomes "A: 1 2". As the very first line it has nothing to continue
        // and is kept as a line of its own.
        if (line[0] < 0x21 && !collected.empty())
            collected.back() = TrimRight(collected.back()) + u" " + TrimLeft(line);
        else
            collected.push_back(line);
        pos = end + 1;
    }
    for (const String& line : collected) {
        size_t n = 0;
        while (n < line.size() && IsTChar(line[n]))
            ++n;
        // The name must reach the colon unbroken. "GET /p HTTP/1.1" stops at its first blank and
        // is therefore no field.
        if (n > 0 && n < line.size() && line[n] == u':') {
            Lines.emplace_back(line.substr(0, n), Trim(line.substr(n + 1)));
        } else if (Lines.empty() && StatusLine.empty()) {
            // Only the first such line ahead of all fields is kept; later lines that are not
            // fields are dropped.
            StatusLine = line;
        }
    }
}

int32_t THTTPHeaderFields::Count(const String& lName) const {
    const String name = LowerCase(StripColon(lName));
    int32_t n = 0;
    for (const auto& l : Lines)
        n += LowerCase(l.first) == name;
    return n;
}

String THTTPHeaderFields::GetValue(const String& lName, int32_t lIndex) const {
    const String name = LowerCase(StripColon(lName));
    // The && lowers lIndex only when the name matches, so it counts matches, not lines. An index
    // past the last match gives the same empty string as an empty value; Count tells the two
    // apart.
    for (const auto& l : Lines)
        if (LowerCase(l.first) == name && lIndex-- == 0) return l.second;
    return {};
}

// Leaves out StatusLine and the closing empty line; a caller that needs a whole header block adds
// both.
String THTTPHeaderFields::ToString() const {
    String s;
    for (const auto& l : Lines)
        s += l.first + u": " + l.second + u"\r\n";
    return s;
}

// ---------------------------------------------------------------- header and query routines

String vxHTTPHeaderValue(const String& lHeaders, const String& lName) {
    String name = TrimRight(lName);
    if (!name.empty() && name.back() == u':') name = TrimRight(name.substr(0, name.size() - 1));
    const TStringDynArray lines = SplitLines(lHeaders);
    // The first match wins. The search does not stop at an empty line, so lHeaders should hold no
    // body whose lines could match.
    for (size_t i = 0; i < lines.size(); ++i) {
        const String& line = lines[i];
        if (line.size() < name.size() || !SameText(line.substr(0, name.size()), name)) continue;
        size_t p = name.size();
        while (p < line.size() && (line[p] == u' ' || line[p] == u'\t'))
            ++p;
        // Rules out longer names that merely begin alike: "Content" matches the start of
        // "Content-Length: 5", but the next character is a hyphen, not a colon.
        if (p >= line.size() || line[p] != u':') continue;
        String value = Trim(line.substr(p + 1));
        // Folded lines are appended with one blank each. Testing for an empty line first also
        // protects the access to its first character.
        for (size_t k = i + 1; k < lines.size() && !lines[k].empty() && lines[k][0] < 0x21; ++k)
            value += u" " + Trim(lines[k]);
        return value;
    }
    return {};
}

String vxHTTPEncodeHeaderFieldParam(const String& lValue) {
    return GuardedRoutine(u"vxHTTPEncodeHeaderFieldParam", String(),
                          [&] { return TUri::EscapeDataString(lValue, RFC5987); });
}

std::unique_ptr<TStringList> vxHTTPQueryNameValues(const String& lQuery) {
    auto list = std::make_unique<TStringList>();
    GuardedRoutine(u"vxHTTPQueryNameValues", [&] {
        if (lQuery.empty()) return;
        // A leading question mark is skipped; if nothing follows it, the list stays empty.
        const size_t start = lQuery[0] == u'?' ? 1 : 0;
        if (start >= lQuery.size()) return;
        size_t pos = start;
        for (;;) {
            size_t end = pos;
            while (end < lQuery.size() && lQuery[end] != u'&' && lQuery[end] != 0)
                ++end;
            String piece = lQuery.substr(pos, end - pos);
            // Has to happen before unescaping, or a plus sent as %2B would turn into a blank too:
            // "a+b%2Bc" gives "a b+c".
            std::replace(piece.begin(), piece.end(), u'+', u' ');
            list->Add(TUri::UnescapeDataString(piece));
            // Leaving only after the piece was added keeps empty pieces: "a&" gives "a" and an
            // empty entry.
            if (end >= lQuery.size()) break;
            pos = end + 1;
        }
    });
    return list;
}

bool vxHTTPQueryNameExists(const String& lQuery, const String& lName) {
    return GuardedRoutine(u"vxHTTPQueryNameExists", false, [&] {
        const auto list = vxHTTPQueryNameValues(lQuery);
        for (int i = 0; i < list->GetCount(); ++i) {
            const String piece = list->Get(i);
            // The name is the text before the first equals sign, or the whole piece when there is
            // none. Upper and lower case count as different.
            if (piece == lName || piece.substr(0, piece.find(u'=')) == lName) return true;
        }
        return false;
    });
}

// Returns the weight in thousandths without floating point: "0.8" gives 800, "1" gives 1000,
// "0.1234" gives 123, and text without a leading number gives 0.
int32_t ParseQValue(const String& lText) {
    size_t i = 0;
    int64_t v = 0;
    while (i < lText.size() && IsAsciiDigit(lText[i])) {
        // Capping at each digit keeps the next multiplication by ten, and the later one by 1000,
        // within 64 bits however long the number is.
        v = std::min<int64_t>(v * 10 + (lText[i] - u'0'), INT32_MAX);
        ++i;
    }
    v *= 1000;
    if (i < lText.size() && lText[i] == u'.') {
        ++i;
        for (int scale = 100; scale > 0 && i < lText.size() && IsAsciiDigit(lText[i]); scale /= 10, ++i)
            v += (lText[i] - u'0') * scale;
    }
    return int32_t(std::min<int64_t>(v, INT32_MAX));
}

TStringDynArray vxHTTPLanguages(const String& lValue) {
    return GuardedRoutine(u"vxHTTPLanguages", TStringDynArray(), [&] {
        struct TItem {
            String Language;
            int32_t Weight;
        };
        std::vector<TItem> items;
        for (const String& item : vxSplitQuotedString(lValue, u',', false)) {
            const TStringDynArray parts = vxSplitQuotedString(item, u';', true);
            if (parts.empty()) continue;
            // An entry without a q parameter has full weight, 1000; if q is given more than once,
            // the last one counts.
            TItem it{parts[0], 1000};
            for (size_t k = 1; k < parts.size(); ++k)
                if (StartsText(u"q=", parts[k])) it.Weight = ParseQValue(Trim(parts[k].substr(2)));
            items.push_back(it);
        }
        // The sort must be stable: languages of equal weight keep the order in which the request
        // lists them.
        std::stable_sort(items.begin(), items.end(),
                         [](const TItem& a, const TItem& b) { return a.Weight > b.Weight; });
        TStringDynArray result;
        // Runs after the sort, so a repeated language keeps the place of its highest weight:
        // "de;q=0.1, fr;q=0.5, de" gives de, fr.
        for (const TItem& it : items)
            if (std::none_of(result.begin(), result.end(), [&](const String& s) { return SameText(s, it.Language); }))
                result.push_back(it.Language);
        return result;
    });
}
