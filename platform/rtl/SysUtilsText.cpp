// Text encodings and string routines of SysUtils.h.
#include "platform/rtl/SysUtils.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>

// ---------------------------------------------------------------- text encodings

std::string UTF8Encode(const String& s) {
    // A malformed code unit never raises here: it is written as U+FFFD, so the result is
    // well-formed UTF-8, but such input does not survive a round trip.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A high surrogate joins only with a low one directly after it. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the extra ++i keeps the low half from being read
        // again.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Decodes without ever raising: each malformed stretch becomes a U+FFFD and decoding goes on
// behind it. No input byte yields more than one code unit, so reserving n is enough.
String UTF8BytesToString(const uint8_t* p, size_t n) {
    String out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int len = 0;
        // min is the smallest code point that needs this many bytes. It exposes overlong forms: C0
        // 80 decodes to 0, which is below 0x80, and is refused.
        uint32_t c = 0, min = 0;
        if ((b & 0xE0) == 0xC0)
            len = 2, c = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            len = 3, c = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            len = 4, c = b & 0x07, min = 0x10000;
        // len stays 0 for a stray continuation byte (80..BF) and for F8..FF. The length test comes
        // before the loop so that a sequence cut off at the end is not read past n.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i; // resynchronise on the next byte
            // Skipping the continuation bytes makes one bad sequence give one replacement: ED A0
            // 80 yields a single U+FFFD, not three. A lead byte or ASCII byte stops the skip and
            // is decoded normally.
            while (i < n && (p[i] & 0xC0) == 0x80)
                ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            // Splits the 20 bits left after the subtraction: 0x1F600 becomes 0xF600, whose upper
            // ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            out.push_back(Char(0xD800 + (c >> 10)));
            out.push_back(Char(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(Char(c));
        }
        i += len;
    }
    return out;
}

String UTF8Decode(std::string_view bytes) {
    return UTF8BytesToString(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TBytes UTF8Bytes(const String& s) {
    std::string u = UTF8Encode(s);
    return TBytes(u.begin(), u.end());
}

String UTF8BytesToString(const TBytes& bytes) {
    return UTF8BytesToString(bytes.data(), bytes.size());
}

namespace {
// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes, which map to the C1 controls.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

// Writes one byte per code unit, so a character outside the code page becomes '?' and a surrogate
// pair becomes two of them.
std::string AnsiEncode(const String& s) {
    std::string out;
    out.reserve(s.size());
    for (Char c : s) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(char(c));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            // A zero slot stands for its own position, so U+0081 goes out as byte 0x81. U+0080 has
            // no such slot, because 0x80 is the euro sign, and becomes '?'. A NUL cannot match a
            // zero slot since it was handled above.
            if (kCp1252High[k] == c || (kCp1252High[k] == 0 && c == 0x80 + k)) {
                mapped = char(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

// The inverse of AnsiEncode: each of the 256 byte values gets a distinct character, so decoding
// and encoding again returns the same bytes.
String AnsiDecode(std::string_view bytes) {
    String out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b >= 0x80 && b <= 0x9F)
            out.push_back(kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : Char(b));
        else
            out.push_back(b);
    }
    return out;
}

// Widens each char directly with no decoding step, so the input must stay below 0x80. Use
// UTF8Decode or AnsiDecode for anything else.
String StrFromAscii(std::string_view s) {
    return String(s.begin(), s.end());
}

// ---------------------------------------------------------------- strings

String Trim(const String& s) {
    // Everything up to and including the space counts as blank, so tabs, line ends and NULs go
    // too, while U+00A0 stays. For an all-blank string b reaches e and the result is empty.
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= u' ')
        ++b;
    while (e > b && s[e - 1] <= u' ')
        --e;
    return s.substr(b, e - b);
}
String TrimLeft(const String& s) {
    size_t b = 0;
    while (b < s.size() && s[b] <= u' ')
        ++b;
    return s.substr(b);
}
String TrimRight(const String& s) {
    size_t e = s.size();
    while (e > 0 && s[e - 1] <= u' ')
        --e;
    return s.substr(0, e);
}

// Changes code units one for one, so the length and every index stay the same. PosText and
// StringReplace depend on that.
String UpperCase(const String& s) {
    String r = s;
    for (Char& c : r)
        c = AsciiUpper(c);
    return r;
}
String LowerCase(const String& s) {
    String r = s;
    for (Char& c : r)
        c = AsciiLower(c);
    return r;
}

namespace {
// Full Unicode case mapping, whose result may differ in length from s. Should ICU fail, the caller
// still gets the one-for-one mapping of UpperCase or LowerCase.
String IcuCase(const String& s, bool upper) {
    if (s.empty()) return s;
    // The spare 8 units cover small growth, such as a sharp s becoming SS, in one pass. On
    // overflow ICU reports the needed length in n, and the second attempt uses exactly that.
    String out(s.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The status must be fresh on each attempt: ICU functions return at once when handed a
        // failure code.
        UErrorCode err = U_ZERO_ERROR;
        int32_t n = upper ? u_strToUpper(out.data(), int32_t(out.size()), s.data(), int32_t(s.size()), "", &err)
                          : u_strToLower(out.data(), int32_t(out.size()), s.data(), int32_t(s.size()), "", &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(n, u'\0');
            continue;
        }
        if (U_FAILURE(err)) return upper ? UpperCase(s) : LowerCase(s);
        out.resize(n);
        return out;
    }
    return upper ? UpperCase(s) : LowerCase(s);
}
} // namespace

String AnsiUpperCase(const String& s) {
    return IcuCase(s, true);
}
String AnsiLowerCase(const String& s) {
    return IcuCase(s, false);
}

// Orders by UTF-16 code unit and reduces the result to -1, 0 or 1. AnsiCompareStr orders by code
// point instead: U+FFFD sorts after U+1F600 here, whose first unit is D83D, but before it there.
int CompareStr(const String& a, const String& b) {
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CompareText(const String& a, const String& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        Char x = AsciiUpper(a[i]), y = AsciiUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // The common part is equal, so the shorter string comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameStr(const String& a, const String& b) {
    return a == b;
}
bool SameText(const String& a, const String& b) {
    // The length test is only an early exit, as CompareText never answers 0 for unequal lengths.
    // AnsiSameText must not have it: full case folding makes a sharp s equal to "ss".
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int AnsiCompareText(const String& a, const String& b) {
    UErrorCode err = U_ZERO_ERROR;
    int r = u_strCaseCompare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), U_FOLD_CASE_DEFAULT, &err);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
bool AnsiSameText(const String& a, const String& b) {
    return AnsiCompareText(a, b) == 0;
}
int AnsiCompareStr(const String& a, const String& b) {
    int r = u_strCompare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), true);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool StartsStr(const String& sub, const String& s) {
    return s.size() >= sub.size() && s.compare(0, sub.size(), sub) == 0;
}
bool EndsStr(const String& sub, const String& s) {
    return s.size() >= sub.size() && s.compare(s.size() - sub.size(), sub.size(), sub) == 0;
}
bool StartsText(const String& sub, const String& s) {
    return s.size() >= sub.size() && SameText(s.substr(0, sub.size()), sub);
}
bool EndsText(const String& sub, const String& s) {
    return s.size() >= sub.size() && SameText(s.substr(s.size() - sub.size()), sub);
}
bool ContainsStr(const String& s, const String& sub) {
    return s.find(sub) != String::npos;
}
bool ContainsText(const String& s, const String& sub) {
    // Mind the swapped argument order. An empty sub is not found here, because Pos answers 0 for
    // it, whereas ContainsStr finds it.
    return PosText(sub, s) > 0;
}

// Positions count from 1 and 0 means not found. With offset 3, Pos of "b" in "abcb" searches from
// index 2, finds index 3 and answers 4.
int Pos(const String& sub, const String& s, int offset) {
    if (sub.empty() || offset < 1 || size_t(offset) > s.size()) return 0;
    size_t p = s.find(sub, offset - 1);
    return p == String::npos ? 0 : int(p) + 1;
}

int PosText(const String& sub, const String& s) {
    // A position in the folded copy is valid in s because UpperCase keeps every index.
    return Pos(UpperCase(sub), UpperCase(s));
}

String Copy(const String& s, int index, int count) {
    // An index below 1 moves to the start without shortening count, so Copy("hello", -1, 2) is
    // "he". The next test must precede substr, which throws when its start lies past the end; a
    // count that is too large is simply cut.
    if (index < 1) index = 1;
    if (count <= 0 || size_t(index) > s.size()) return {};
    return s.substr(index - 1, count);
}
String LeftStr(const String& s, int count) {
    // Without the test a negative count would convert to a huge size_t and keep the whole string.
    return count <= 0 ? String() : s.substr(0, count);
}
String RightStr(const String& s, int count) {
    if (count <= 0) return {};
    return size_t(count) >= s.size() ? s : s.substr(s.size() - count);
}
String StringOfChar(Char c, int count) {
    return count > 0 ? String(count, c) : String();
}
String DupeString(const String& s, int count) {
    String r;
    for (int i = 0; i < count; ++i)
        r += s;
    return r;
}
String ReverseString(const String& s) {
    return String(s.rbegin(), s.rend());
}

String StringReplace(const String& s, const String& oldPattern, const String& newPattern, int flags) {
    // An empty pattern would match at every position without advancing, and with rfReplaceAll the
    // loop would not end.
    if (oldPattern.empty()) return s;
    const bool ignoreCase = flags & rfIgnoreCase;
    String hay = ignoreCase ? AnsiUpperCase(s) : s;
    String needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    // Matches are found in hay but cut out of s, so both need the same indexes. A sharp s that
    // grows to SS would shift everything behind it; folding again with UpperCase restores the
    // lengths.
    if (hay.size() != s.size() || needle.size() != oldPattern.size()) { // mapping changed lengths: a..z only
        hay = UpperCase(s);
        needle = UpperCase(oldPattern);
    }
    String out;
    size_t from = 0;
    while (true) {
        size_t p = hay.find(needle, from);
        if (p == String::npos) break;
        out.append(s, from, p - from);
        out += newPattern;
        // The search resumes behind the match in the source, so inserted text is never searched:
        // replacing "aa" by "b" throughout "aaa" gives "ba".
        from = p + oldPattern.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(s, from, String::npos);
    return out;
}

String AnsiQuotedStr(const String& s, Char quote) {
    String r(1, quote);
    for (Char c : s) {
        r.push_back(c);
        if (c == quote) r.push_back(c);
    }
    r.push_back(quote);
    return r;
}
String QuotedStr(const String& s) {
    return AnsiQuotedStr(s, u'\'');
}

String AnsiDequotedStr(const String& s, Char quote) {
    if (s.empty() || s[0] != quote) return s;
    String r;
    size_t i = 1;
    for (; i < s.size(); ++i) {
        if (s[i] == quote) {
            // A doubled quote stands for one literal quote, and the extra ++i steps over its
            // second half. This undoes the doubling of AnsiQuotedStr.
            if (i + 1 < s.size() && s[i + 1] == quote) {
                r.push_back(quote);
                ++i;
            } else {
                return r; // closing quote; the class library ignores what follows
            }
        } else {
            r.push_back(s[i]);
        }
    }
    return s; // no closing quote: unchanged
}

// Each character of delimiters separates on its own. Neighbouring delimiters give empty parts:
// "a,,b" split at "," yields "a", "" and "b".
TStringDynArray SplitString(const String& s, const String& delimiters) {
    TStringDynArray parts;
    String cur;
    for (Char c : s) {
        if (delimiters.find(c) != String::npos) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last part has no delimiter behind it and is added here, even when empty, so "a," gives
    // two parts. An empty s gives none.
    if (!s.empty()) parts.push_back(cur);
    return parts;
}

String JoinStrings(const TStringDynArray& parts, const String& separator) {
    String r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r += separator;
        r += parts[i];
    }
    return r;
}

// Answers how many units to keep so that a cut at maxUnits does not split a surrogate pair. For
// "a" followed by U+1F600 and a limit of 2, unit 1 is a high surrogate, so 1 is answered.
size_t SafeCutLength(const String& s, size_t maxUnits) {
    if (s.size() <= maxUnits) return s.size();
    if (maxUnits > 0 && s[maxUnits - 1] >= 0xD800 && s[maxUnits - 1] <= 0xDBFF) return maxUnits - 1;
    return maxUnits;
}
