// Percent-encoding of URI texts: escaping always works on the UTF-8 bytes and writes upper-case digits.
#include "net/vxSocketUri.h"

#include <string_view>

namespace {

// Escapes and decodes URI text in two ways. EscapeDataString and EscapeUriString share EscapeBy
// and a test built on CharClass, and they escape a "%" already in the text once more; EscapeString
// leaves complete escapes alone. Decoding splits alike: UnescapeDataString gathers escaped bytes
// and decodes them in runs, whereas UnescapeSafe takes one character at a time from
// HexUnescapeMultiByte. The functions keep no state between calls; a position passed by reference
// is moved past what was read.
constexpr int32_t cMaxUriLength = 32766;
constexpr char cHexDigits[] = "0123456789ABCDEF";

enum TCharClass : uint8_t { ccEscape, ccAlnum, ccUnreserved, ccReserved, ccFragment };

struct TEscapeTable {
    const char* Unreserved;
    const char* Reserved;
    const char* Fragment;
};

// Every printable character not listed is class 0 (must be escaped).
constexpr TEscapeTable cTables[] = {
    {"!'()*-._~", "$&+,/:;=?@", "#"}, // RFC2396
    {"-._~", "!$&'()*+,/:;=?@", "#"}, // RFC3986
    {"!#$&+-.^_`|~", "", ""},         // RFC5987: attr-char
};

bool InSet(const char* set, unsigned c) {
    for (; *set; ++set)
        if (unsigned(uint8_t(*set)) == c) return true;
    return false;
}

// Takes UTF-16 units as well as bytes: a value outside 0x21 to 0x7E, such as the space or 0x00E9,
// is ccEscape before a table is consulted.
TCharClass CharClass(TUriEscape table, unsigned c) {
    if (c < 0x21 || c > 0x7E) return ccEscape;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return ccAlnum;
    const TEscapeTable& t = cTables[table];
    if (InSet(t.Unreserved, c)) return ccUnreserved;
    if (InSet(t.Reserved, c)) return ccReserved;
    if (InSet(t.Fragment, c)) return ccFragment;
    return ccEscape;
}

void AppendEscape(String& out, uint8_t b) {
    out += u'%';
    out += Char(cHexDigits[b >> 4]);
    out += Char(cHexDigits[b & 15]);
}

bool IsHexAt(const String& s, size_t i) {
    return i < s.size() && TUri::IsHexDigit(s[i]);
}

template <typename NeedsEscape> String EscapeBy(const String& text, NeedsEscape needsEscape) {
    if (text.size() > size_t(cMaxUriLength)) throw EUriFormatException(u"Uri too long");
    bool any = false;
    for (Char c : text)
        if (needsEscape(unsigned(c))) {
            any = true;
            break;
        }
    if (!any) return text;
    const std::string bytes = UTF8Encode(text);
    String out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        // Bytes from 0x80 up belong to multi-byte sequences and are escaped whatever the test
        // says: U+00E9 becomes "%C3%A9".
        if (b >= 0x80 || needsEscape(b))
            AppendEscape(out, b);
        else
            out += Char(b);
    }
    return out;
}

// Has to run before anything else is appended to out, or the waiting bytes would land after text
// that follows them.
void FlushPending(String& out, std::string& pending) {
    if (pending.empty()) return;
    out += UTF8Decode(pending);
    pending.clear();
}

} // namespace

String TUri::HexEscape(Char lCharacter) {
    // One escape holds one byte, so U+00E9 gives "%E9" here, not its UTF-8 form.
    if (lCharacter > 255) throw EArgumentOutOfRangeException(u"Character out of range");
    String out;
    AppendEscape(out, uint8_t(lCharacter));
    return out;
}

bool TUri::IsHexDigit(Char lDigit) {
    // The "::" selects the global function; without it the method would call itself.
    return ::IsHexDigit(lDigit);
}

int32_t TUri::FromHex(Char lDigit) {
    if (lDigit >= u'0' && lDigit <= u'9') return lDigit - u'0';
    if (lDigit >= u'a' && lDigit <= u'f') return lDigit - u'a' + 10;
    if (lDigit >= u'A' && lDigit <= u'F') return lDigit - u'A' + 10;
    throw EArgumentException(u"Invalid hex digit");
}

bool TUri::IsHexEncoding(const String& lPattern, int32_t lIndex) {
    if (lIndex < 0 || size_t(lIndex) + 3 > lPattern.size()) return false;
    return lPattern[size_t(lIndex)] == u'%' && IsHexAt(lPattern, size_t(lIndex) + 1) &&
           IsHexAt(lPattern, size_t(lIndex) + 2);
}

// Moves lIndex by 3 over an escape, else by 1. The byte is returned undecoded, so "%C3%A9" takes
// two calls and gives 0xC3, then 0xA9.
Char TUri::HexUnescape(const String& lPattern, int32_t& lIndex) {
    if (lIndex < 0 || size_t(lIndex) >= lPattern.size()) throw EArgumentOutOfRangeException(u"Index of out range");
    if (IsHexEncoding(lPattern, lIndex)) {
        const size_t i = size_t(lIndex);
        lIndex += 3;
        return Char(FromHex(lPattern[i + 1]) * 16 + FromHex(lPattern[i + 2]));
    }
    return lPattern[size_t(lIndex++)];
}

String TUri::EscapeDataString(const String& lStringToEscape, TUriEscape lEscapeType) {
    return EscapeBy(lStringToEscape, [lEscapeType](unsigned c) {
        const TCharClass k = CharClass(lEscapeType, c);
        return k != ccAlnum && k != ccUnreserved;
    });
}

String TUri::EscapeUriString(const String& lStringToEscape, TUriEscape lEscapeType) {
    return EscapeBy(lStringToEscape, [lEscapeType](unsigned c) { return CharClass(lEscapeType, c) == ccEscape; });
}

String TUri::UnescapeDataString(const String& lStringToUnescape) {
    const String& s = lStringToUnescape;
    if (s.find_first_of(u"%+") == String::npos) return s;
    String out;
    out.reserve(s.size());
    std::string pending; // escaped bytes are decoded together, so that UTF-8 sequences survive
    size_t i = 0;
    while (i < s.size()) {
        // Of "%%41" the first "%" is copied as it is and the second opens the escape, giving "%A".
        if (s[i] == u'%' && i + 1 < s.size() && s[i + 1] != u'%') {
            if (s[i + 1] == u'u' && IsHexAt(s, i + 2) && IsHexAt(s, i + 3) && IsHexAt(s, i + 4) && IsHexAt(s, i + 5)) {
                FlushPending(out, pending);
                out += Char((FromHex(s[i + 2]) << 12) | (FromHex(s[i + 3]) << 8) | (FromHex(s[i + 4]) << 4) |
                            FromHex(s[i + 5]));
                i += 6;
            } else if (IsHexAt(s, i + 1) && IsHexAt(s, i + 2)) {
                pending += char(FromHex(s[i + 1]) * 16 + FromHex(s[i + 2]));
                i += 3;
            } else {
                FlushPending(out, pending);
                out += u'%';
                ++i;
            }
            continue;
        }
        FlushPending(out, pending);
        out += s[i++];
    }
    FlushPending(out, pending);
    return out;
}

String TUri::EscapeString(const String& lText, bool lReserved, bool lHash, bool lBracket) {
    String out;
    if (lText.empty()) return out;
    out.reserve(lText.size());
    // Without a destructor: a request still under way on its thread at exit may escape its address.
    static constexpr std::u16string_view cAlwaysEscaped = u"<>%\"{}|\\^`";
    size_t i = 0;
    while (i < lText.size()) {
        // Complete escapes pass through, so a second call does not double them: "%20" stays, while
        // the "%" of "%zz" becomes "%25".
        if (IsHexEncoding(lText, int32_t(i))) {
            out.append(lText, i, 3);
            i += 3;
            continue;
        }
        // Both halves of a surrogate pair must reach UTF8Encode together, as they make one code
        // point.
        const size_t n = (i + 1 < lText.size() && lText[i] >= 0xD800 && lText[i] <= 0xDBFF && lText[i + 1] >= 0xDC00 &&
                          lText[i + 1] <= 0xDFFF)
                             ? 2
                             : 1;
        for (char ch : UTF8Encode(lText.substr(i, n))) {
            const uint8_t b = uint8_t(ch);
            // "#" and the brackets are not ccReserved in the RFC3986 table, so lHash and lBracket
            // alone decide on them.
            const bool escape = b < 0x21 || b > 0x7E || cAlwaysEscaped.find(Char(b)) != String::npos ||
                                (lHash && b == '#') || (lBracket && (b == '[' || b == ']')) ||
                                (lReserved && CharClass(RFC3986, b) == ccReserved);
            if (escape)
                AppendEscape(out, b);
            else
                out += Char(b);
        }
        i += n;
    }
    return out;
}

// lPosition must lie inside the text, because a character that opens no escape is read without a
// check.
Char TUri::HexUnescapeMultiByte(const String& lText, int32_t& lPosition, Char& lLowSurrogate) {
    lLowSurrogate = 0;
    if (!IsHexEncoding(lText, lPosition)) return lText[size_t(lPosition++)];
    const size_t start = size_t(lPosition);
    auto byteAt = [&](size_t i) { return uint32_t(FromHex(lText[i + 1]) * 16 + FromHex(lText[i + 2])); };
    const uint32_t b0 = byteAt(start);
    int n = 0;
    // The leading one bits give the sequence length: 2 for 0xC3, 3 for 0xE2. 0 is plain ASCII and
    // 1 a stray continuation byte; both come back as the byte's own value.
    while (n < 4 && (b0 & (0x80u >> n)))
        ++n;
    // Set ahead of the checks, so a broken sequence uses up just its first escape and the next
    // call starts at the second.
    lPosition = int32_t(start + 3);
    if (n <= 1) return Char(b0);
    // For 0xC3 the mask is 0x1F and leaves 3; a following 0xA9 makes (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = b0 & ((1u << (7 - n)) - 1);
    size_t i = start + 3;
    for (int k = 1; k < n; ++k, i += 3) {
        if (!IsHexEncoding(lText, int32_t(i))) return Char(b0);
        const uint32_t b = byteAt(i);
        if ((b & 0xC0) != 0x80) return Char(b0);
        cp = (cp << 6) | (b & 0x3F);
    }
    // Beyond the last plane no surrogate pair exists: such a sequence is no character.
    if (cp > 0x10FFFF) return Char(b0);
    lPosition = int32_t(i);
    if (cp <= 0xFFFF) return Char(cp);
    // U+1F600 leaves 0xF600: the low ten bits, 0x200, give 0xDE00 and the rest, 0x3D, gives
    // 0xD83D.
    lLowSurrogate = Char(0xDC00 + ((cp - 0x10000) & 0x3FF));
    return Char(0xD800 + ((cp - 0x10000) >> 10));
}

String TUri::UnescapeSafe(const String& lText, bool lKeepSpecial) {
    String out;
    if (lText.empty()) return out;
    out.reserve(lText.size());
    int32_t i = 0;
    while (size_t(i) < lText.size()) {
        if (lText[size_t(i)] != u'%') {
            out += lText[size_t(i++)];
            continue;
        }
        Char low = 0;
        const Char c = HexUnescapeMultiByte(lText, i, low);
        // Because "%" is kept, "%2541" stays as it is instead of turning into "%41", which would
        // read as a new escape. A "%" that opens no escape also arrives here and goes out as
        // "%25".
        if (lKeepSpecial && (c == u'#' || c == u'%' || c == u'?')) {
            AppendEscape(out, uint8_t(c));
            continue;
        }
        out += c;
        if (low) out += low;
    }
    return out;
}
