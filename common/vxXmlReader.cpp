// Pull reader: every scan runs over a private copy that ends in exactly one 0 byte, so the byte loops
// need no bounds test and nothing past the document's end is ever read.
#include "common/vxXmlReader.h"

#include <cstring>

#include "common/vxCommon.h"
#include "platform/rtl/DateUtils.h"

namespace {

const char16_t* const SEmptyXml = u"Cannot parse empty XML";
const char16_t* const SUnsupportedEncoding = u"Unsupported XML encoding";
const char16_t* const SInvalidDeclaration = u"Invalid XML declaration";
const char16_t* const SNestedDeclaration = u"Invalid XML document: nested XML declarations are not supported";
const char16_t* const SInvalidComment = u"Invalid XML comment";
const char16_t* const SInvalidDtd = u"Invalid XML DTD";
const char16_t* const SInvalidPI = u"Invalid XML processing instruction";
const char16_t* const SInvalidCData = u"Invalid XML CDATA section";
const char16_t* const SInvalidName = u"Invalid XML name";
const char16_t* const SEndElementGt = u"Invalid XML end element: \">\" expected";
const char16_t* const SAttributeEq = u"Invalid XML attribute: \"=\" expected";
const char16_t* const SAttributeValue = u"Invalid XML attribute: value expected";
const char16_t* const SAttributeQuote = u"Invalid XML attribute: quote expected";
const char16_t* const SLtInElement = u"Invalid XML document: \"<\" not allowed within element";
const char16_t* const SReaderInvalidData = u"Invalid XML data";
const char16_t* const SReaderTooLarge = u"XML document too large";

// Bit flags, so one table byte can hold several classes: a letter carries cNameStart and cNameChar
// together (6), a digit only cNameChar (4).
enum : uint8_t { cWhite = 1, cNameStart = 2, cNameChar = 4 };

// Lookup tables indexed by the raw byte. Entry 0 has no flag set, and the scan loops depend on
// that: the sentinel is neither white space nor a name character, so they stop on it.
struct TCharClasses {
    uint8_t Flags[256] = {};
    int8_t Base64[256];
    constexpr TCharClasses() : Base64() {
        for (int c = 9; c <= 13; ++c)
            Flags[c] = cWhite;
        Flags[32] = cWhite;
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            // Bytes from 128 up get no name flag, so names are ASCII only. A digit, '-', '.' or
            // ':' may continue a name but not start one.
            if (letter || c == '_') Flags[c] |= cNameStart;
            if (letter || digit || c == '_' || c == '-' || c == '.' || c == ':') Flags[c] |= cNameChar;
            // 'A' gives 0, 'a' 26, '0' 52 and '9' 61. Every byte outside the alphabet, '='
            // included, gives -1, which XmlDecodeBase64 skips.
            Base64[c] = letter     ? int8_t(c <= 'Z' ? c - 'A' : c - 'a' + 26)
                        : digit    ? int8_t(c - '0' + 52)
                        : c == '+' ? 62
                        : c == '/' ? 63
                                   : -1;
        }
    }
};
constexpr TCharClasses kClasses;

inline bool IsWhite(uint8_t c) {
    return kClasses.Flags[c] & cWhite;
}
inline bool IsNameChar(uint8_t c) {
    return kClasses.Flags[c] & cNameChar;
}

// Compares a 0-terminated pattern at p; stops at the first difference, so never passes the sentinel.
inline bool At(const uint8_t* p, const char* lPattern) {
    for (; *lPattern; ++p, ++lPattern)
        if (*p != uint8_t(*lPattern)) return false;
    return true;
}

// Only the text is lowered, not the pattern, so lPattern must be given in lower case. Like At, it
// stops at the first difference and so cannot run past the 0 byte.
inline bool AtText(const uint8_t* p, const char* lPattern) {
    for (; *lPattern; ++p, ++lPattern)
        if (AsciiLower(*p) != uint8_t(*lPattern)) return false;
    return true;
}

// Returns the address of the 0 byte, not null, when c does not occur. Callers can therefore use
// the result as an end directly, but must look at the byte to learn whether c was found.
inline const uint8_t* FindByte(const uint8_t* p, uint8_t c) {
    return reinterpret_cast<const uint8_t*>(strchrnul(reinterpret_cast<const char*>(p), c));
}

int Digit(Char c) {
    return c - u'0';
}

} // namespace

// Does not return. The scans rely on that: code after a failed check goes on as if the check had
// held.
void TvxXmlReader::Fail(const char16_t* lText) const {
    throw EInvalidOperation(lText);
}

// The state is reset before any check, so an empty, too large or UTF-16 marked document throws
// with FCurPos still -1, and a later Read just returns false.
void TvxXmlReader::SetXml(const TBytes& lXml) {
    FXml.clear();
    FCurPos = -1;
    FNodeType = ntNone;
    FReadState = rsStart;
    FNamePos = FValuePos = -1;
    if (lXml.empty()) Fail(SEmptyXml);
    // Positions are int32_t, and the sentinel adds one more byte, so the size has to stay below
    // INT32_MAX.
    if (lXml.size() >= size_t(INT32_MAX)) Fail(SReaderTooLarge);
    int32_t start = 0;
    if (lXml.size() >= 3) {
        if (lXml[0] == 0xEF && lXml[1] == 0xBB && lXml[2] == 0xBF)
            start = 3;
        else if ((lXml[0] == 0xFF && lXml[1] == 0xFE) || (lXml[0] == 0xFE && lXml[1] == 0xFF))
            Fail(SUnsupportedEncoding);
    }
    // A 0 byte ends the document; whatever follows it is never looked at.
    const void* zero = std::memchr(lXml.data(), 0, lXml.size());
    const size_t used = zero ? size_t(static_cast<const uint8_t*>(zero) - lXml.data()) : lXml.size();
    FXml.reserve(used + 1);
    FXml.assign(lXml.begin(), lXml.begin() + ptrdiff_t(used));
    FXml.push_back(0);
    if (int32_t(used) < start) start = int32_t(used);
    CheckDeclaration(start);
}

// Leaves FCurPos at the first byte Read should see: lStart itself without a declaration, otherwise
// the byte after "?>". A declaration that names no encoding is accepted.
void TvxXmlReader::CheckDeclaration(int32_t lStart) {
    FCurPos = lStart;
    const uint8_t* x = FXml.data();
    if (!AtText(x + lStart, "<?xml")) return;
    const int32_t end = Find(lStart + 5, "?>", 2);
    if (end < 0) Fail(SInvalidDeclaration);
    // The search is limited to the declaration, so the word "encoding" in the document body cannot
    // match.
    const void* enc = memmem(x + lStart, size_t(end - lStart), "encoding", 8);
    if (enc) {
        int32_t p = SkipWhiteSpace(int32_t(static_cast<const uint8_t*>(enc) - x) + 8);
        if (x[p] == '=') {
            p = SkipWhiteSpace(p + 1);
            if (x[p] == '"' || x[p] == '\'') ++p;
            p = SkipWhiteSpace(p);
            // The comparison ignores case, so encoding="UTF-8" passes and encoding="ISO-8859-1"
            // throws.
            if (!AtText(x + p, "utf-8")) Fail(SUnsupportedEncoding);
        }
    }
    FCurPos = end + 2;
}

int32_t TvxXmlReader::SkipWhiteSpace(int32_t lPos) const {
    const uint8_t* x = FXml.data();
    while (IsWhite(x[lPos]))
        ++lPos;
    return lPos;
}

// Returns an index into the whole of FXml, not one relative to lFrom, or -1 when there is no
// match.
int32_t TvxXmlReader::Find(int32_t lFrom, const char* lPattern, size_t lLen) const {
    const size_t size = FXml.size() - 1; // without the sentinel
    // Callers add the length of an opening mark to lFrom, which may take it to the end or past it.
    // Without this test the subtraction below would wrap around.
    if (size_t(lFrom) >= size) return -1;
    const void* hit = memmem(FXml.data() + lFrom, size - size_t(lFrom), lPattern, lLen);
    return hit ? int32_t(static_cast<const uint8_t*>(hit) - FXml.data()) : -1;
}

// Returns the position just after the name. Throws if the byte at lPos cannot start a name, which
// includes the sentinel.
int32_t TvxXmlReader::ScanName(int32_t lPos) const {
    const uint8_t* x = FXml.data();
    if (!(kClasses.Flags[x[lPos]] & cNameStart)) Fail(SInvalidName);
    ++lPos;
    while (IsNameChar(x[lPos]))
        ++lPos;
    return lPos;
}

// lPos is the first byte of the attribute name. For a = "x" at position 0 the '=' is at 2,
// FValuePos becomes 4 (the opening quote) and FCurPos 7, just after the closing quote.
bool TvxXmlReader::ReadAttribute(int32_t lPos) {
    const uint8_t* x = FXml.data();
    int32_t p = SkipWhiteSpace(ScanName(lPos));
    if (x[p] != '=') Fail(SAttributeEq);
    p = SkipWhiteSpace(p + 1);
    if (x[p] == 0) Fail(SAttributeValue);
    if (x[p] != '"' && x[p] != '\'') Fail(SAttributeQuote);
    FNodeType = ntAttribute;
    FNamePos = lPos;
    FValuePos = p;
    // Keeping the quote that opened the value lets ValueSpan look for the same one, so the other
    // kind may appear inside the value.
    FValueSeparator = x[p];
    // An unterminated value runs to the end; the next Read then finds the end of the document.
    const uint8_t* close = FindByte(x + p + 1, x[p]);
    FCurPos = int32_t(close - x) + (*close ? 1 : 0);
    return true;
}

// Moves to the next node, with FReadState deciding what a byte other than '<' means. <a
// b="1">x</a> yields element a, attribute b, content x, end element a, then false. Only positions
// are stored; names and values are extracted when a getter asks for them.
bool TvxXmlReader::Read() {
    if (FCurPos < 0) return false;
    const uint8_t* x = FXml.data();
    for (;;) {
        // Cleared on each pass so that a node without a name or value does not show those of the
        // node before it.
        FNamePos = FValuePos = -1;
        // Kept from before the white space is skipped, because a text value includes its leading
        // blanks.
        const int32_t runStart = FCurPos;
        const int32_t p = SkipWhiteSpace(runStart);
        FCurPos = p;
        const uint8_t c = x[p];
        // FCurPos now rests on the sentinel, so further calls return false as well.
        if (c == 0) return false;
        if (c == '<') {
            const uint8_t c1 = x[p + 1];
            if (c1 == '?') {
                // CheckDeclaration has already stepped over a declaration at the very start, so
                // one met here comes later in the document.
                if (AtText(x + p, "<?xml")) Fail(SNestedDeclaration);
                const int32_t e = Find(p + 2, "?>", 2);
                if (e < 0) Fail(SInvalidPI);
                FCurPos = e + 2;
                continue;
            }
            // "<![" is left for the CDATA test further down.
            if (c1 == '!' && x[p + 2] != '[') {
                if (x[p + 2] == '-' && x[p + 3] == '-') {
                    // Starts after the opening "<!--", so its own dashes cannot count as part of
                    // the closing "-->".
                    const int32_t e = Find(p + 4, "-->", 3);
                    if (e < 0) Fail(SInvalidComment);
                    FCurPos = e + 3;
                } else {
                    const int32_t e = Find(p + 2, ">", 1);
                    if (e < 0) Fail(SInvalidDtd);
                    FCurPos = e + 1;
                }
                continue;
            }
            // An open tag has to be finished by ">" or "/>" before an element, an end tag or a
            // CDATA section may follow.
            if (FReadState == rsElement) Fail(SLtInElement);
            if (c1 == '/') {
                const int32_t e = ScanName(p + 2);
                if (x[e] != '>') Fail(SEndElementGt);
                FNodeType = ntEndElement;
                FNamePos = p + 2;
                FReadState = rsEndElement;
                FCurPos = e + 1;
                return true;
            }
            if (At(x + p, "<![CDATA[")) {
                const int32_t e = Find(p + 9, "]]>", 3);
                if (e < 0) Fail(SInvalidCData);
                FNodeType = ntContent;
                // Points at the '<' of the marker. A text run never begins with '<', so ValueSpan
                // tells the two kinds of content apart by this byte.
                FValuePos = p;
                FValueSeparator = '<';
                FReadState = rsContent;
                FCurPos = e + 3;
                return true;
            }
            // Any other "<!" form that gets this far, such as "<![x", fails here, since '!' cannot
            // start a name.
            FCurPos = ScanName(p + 1);
            FNodeType = ntElement;
            FNamePos = p + 1;
            FReadState = rsElement;
            return true;
        }
        switch (FReadState) {
        case rsElement:
            if (c == '>') {
                // The '>' yields no node of its own. The loop goes on right behind it, so the next
                // run starts with the first byte of the content.
                FReadState = rsContent;
                FCurPos = p + 1;
                continue;
            }
            if (c == '/') {
                if (x[p + 1] != '>') Fail(SEndElementGt);
                // <a/> yields an element and then an end element, just as <a></a> does, but here
                // FNamePos stays -1 and the name of the end element is empty.
                FNodeType = ntEndElement;
                FReadState = rsEndElement;
                FCurPos = p + 2;
                return true;
            }
            return ReadAttribute(p);
        case rsContent:
            FNodeType = ntContent;
            // <a> hi</a> gives " hi" with its blank, whereas a run of blanks alone is skipped and
            // yields no content node, because the '<' after it is handled first.
            FValuePos = runStart;
            FValueSeparator = '<';
            FCurPos = int32_t(FindByte(x + p, '<') - x);
            return true;
        default:
            // Reached in rsStart and rsEndElement: text is accepted only directly after an opening
            // tag or other content. In <a><b/>x</a> the x throws.
            Fail(SReaderInvalidData);
        }
    }
}

// ---------------------------------------------------------------- current node

std::string_view TvxXmlReader::NameBytes() const {
    // The view points into FXml, so it is valid only until the next SetXml. It is empty for
    // content and for the end element of "<a/>".
    if (FNamePos < 0 || FXml.empty()) return {};
    const uint8_t* x = FXml.data();
    int32_t e = FNamePos;
    while (IsNameChar(x[e]))
        ++e;
    return std::string_view(reinterpret_cast<const char*>(x + FNamePos), size_t(e - FNamePos));
}

String TvxXmlReader::GetName() const {
    return AnsiDecode(NameBytes());
}

// Splits at the last colon, while GetNamespace splits at the first: "a:b:c" gives the name "c" and
// the namespace "a".
String TvxXmlReader::GetNameOnly() const {
    std::string_view n = NameBytes();
    const size_t colon = n.rfind(':');
    return AnsiDecode(colon == std::string_view::npos ? n : n.substr(colon + 1));
}

String TvxXmlReader::GetNamespace() const {
    std::string_view n = NameBytes();
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? String() : AnsiDecode(n.substr(0, colon));
}

// A null lBegin means that the node has no value; lBegin equal to lEnd means an empty one. The
// pointers lead into FXml, and entities are not yet decoded.
void TvxXmlReader::ValueSpan(const uint8_t*& lBegin, const uint8_t*& lEnd, bool& lCData) const {
    lBegin = lEnd = nullptr;
    lCData = false;
    if (FValuePos < 0 || size_t(FValuePos) >= FXml.size()) return;
    const uint8_t* x = FXml.data();
    const uint8_t* v = x + FValuePos;
    if (FValueSeparator == '<') {
        if (*v == '<') {
            lCData = true;
            // Skips the nine bytes of "<![CDATA[".
            lBegin = v + 9;
            const int32_t e = Find(FValuePos + 9, "]]>", 3);
            lEnd = e < 0 ? x + FXml.size() - 1 : x + e;
            if (lEnd < lBegin) lEnd = lBegin;
        } else {
            lBegin = v;
            lEnd = FindByte(v, '<');
        }
    } else {
        lBegin = v + 1;
        lEnd = FindByte(lBegin, FValueSeparator);
    }
}

TBytes TvxXmlReader::GetValueAsByteArray() const {
    const uint8_t *b, *e;
    bool cdata;
    ValueSpan(b, e, cdata);
    if (!b || b == e) return {};
    // CDATA is returned byte for byte, since "&lt;" inside it is plain text and not an entity.
    return cdata ? TBytes(b, e) : XmlDecode(b, size_t(e - b));
}

String TvxXmlReader::GetValue() const {
    const uint8_t *b, *e;
    bool cdata;
    ValueSpan(b, e, cdata);
    if (!b || b == e) return {};
    // Without an '&' there is nothing to decode, which saves the intermediate copy.
    if (cdata || !std::memchr(b, '&', size_t(e - b))) return UTF8BytesToString(b, size_t(e - b));
    return UTF8BytesToString(XmlDecode(b, size_t(e - b)));
}

int32_t TvxXmlReader::GetValueAsInteger() const {
    int32_t v;
    // Text that does not parse reads as 0, so a caller cannot tell it from a real 0. The other
    // numeric getters do the same.
    return TryStrToInt(GetValue(), v) ? v : 0;
}

int64_t TvxXmlReader::GetValueAsInt64() const {
    int64_t v;
    return TryStrToInt64(GetValue(), v) ? v : 0;
}

uint64_t TvxXmlReader::GetValueAsUInt64() const {
    uint64_t v;
    return TryStrToUInt64(GetValue(), v) ? v : 0;
}

double TvxXmlReader::GetValueAsDouble() const {
    // Fixed format settings keep the result independent of the machine's locale.
    static const TFormatSettings kEnUS = TFormatSettings::EnUS();
    double v;
    return TryStrToFloat(GetValue(), v, kEnUS) ? v : 0.0;
}

bool TvxXmlReader::GetValueAsBoolean() const {
    return XmlDecodeBoolean(GetValue());
}

TDateTime TvxXmlReader::GetValueAsDateTime() const {
    return XmlDecodeDateTime(GetValue());
}

TGUID TvxXmlReader::GetValueAsGuid() const {
    return XmlDecodeGuid(GetValue());
}

TBytes TvxXmlReader::GetValueAsBinary() const {
    if (FValuePos < 0) return {};
    if (FNodeType == ntAttribute) {
        // Only the value between the quotes, not the markup that follows it.
        const uint8_t *b, *e;
        bool cdata;
        ValueSpan(b, e, cdata);
        return XmlDecodeBase64(TBytes(b, e), 0);
    }
    // A text run is decoded in place, because XmlDecodeBase64 stops by itself at the next '<' or
    // at the sentinel.
    return XmlDecodeBase64(FXml, FValuePos);
}

// Walks from the name to the value as ReadAttribute does, but throws nothing and changes no state.
// For an attribute that Read has accepted, the result is the position of the opening quote.
int32_t TvxXmlReader::AttributeValuePos(int32_t lNamePos) const {
    const uint8_t* x = FXml.data();
    int32_t p = lNamePos;
    while (IsNameChar(x[p]))
        ++p;
    p = SkipWhiteSpace(p);
    if (x[p] == '=') p = SkipWhiteSpace(p + 1);
    return p;
}

// ---------------------------------------------------------------- class functions

TBytes TvxXmlReader::XmlDecode(const TBytes& lS) {
    return XmlDecode(lS.data(), lS.size());
}

// Replaces the five predefined entities in one pass; any other reference stays as text. Replaced
// text is not looked at again, so "&amp;lt;" becomes "&lt;" and not "<".
TBytes TvxXmlReader::XmlDecode(const uint8_t* lData, size_t lCount) {
    const uint8_t* const end = lData + lCount;
    const uint8_t* amp = lCount ? static_cast<const uint8_t*>(std::memchr(lData, '&', lCount)) : nullptr;
    if (!amp) return TBytes(lData, end);
    TBytes out;
    out.reserve(lCount);
    const uint8_t* copied = lData;
    const uint8_t* semi = nullptr; // the next ';' after the current '&', found once and reused
    while (amp) {
        // Reusing a ';' that still lies ahead avoids searching the same stretch again for each '&'
        // in a long row of them.
        if (!semi || semi <= amp) {
            semi = static_cast<const uint8_t*>(std::memchr(amp + 1, ';', size_t(end - amp - 1)));
            if (!semi) break; // no ';' anywhere further: the rest stays as it is
        }
        const std::string_view name(reinterpret_cast<const char*>(amp + 1), size_t(semi - amp - 1));
        uint8_t ch = 0;
        if (name == "amp")
            ch = '&';
        else if (name == "lt")
            ch = '<';
        else if (name == "gt")
            ch = '>';
        else if (name == "quot")
            ch = '"';
        else if (name == "apos")
            ch = '\'';
        // After an unknown name the search resumes right behind the '&', not behind the ';'. In
        // "&&lt;" the first name is "&lt" and fails, then the second '&' gives "lt", so the result
        // is "&<".
        const uint8_t* next = amp + 1;
        if (ch) {
            out.insert(out.end(), copied, amp);
            out.push_back(ch);
            copied = next = semi + 1;
        }
        amp = next < end ? static_cast<const uint8_t*>(std::memchr(next, '&', size_t(end - next))) : nullptr;
    }
    out.insert(out.end(), copied, end);
    return out;
}

bool TvxXmlReader::XmlDecodeBoolean(const String& lS) {
    return lS == u"1" || SameText(lS, u"True") || SameText(lS, u"Yes") || SameText(lS, u"T") || SameText(lS, u"Y");
}

bool TvxXmlReader::XmlDecodeBoolean(const TBytes& lS) {
    if (lS.empty()) return false;
    return XmlDecodeBoolean(AnsiDecode(std::string_view(reinterpret_cast<const char*>(lS.data()), lS.size())));
}

// Reads fixed columns and does not look at the separators between them. "2024-05-06T07:08:09.5"
// gives 500 milliseconds, and "2024" alone gives midnight on 1 January.
TDateTime TvxXmlReader::XmlDecodeDateTime(const String& lS) {
    const size_t n = lS.size();
    auto digits = [&](size_t from, size_t count) {
        // The length test comes first, so short text simply ends the parsing. number has no test
        // of its own and may be called only after digits has accepted the same range.
        if (from + count > n) return false;
        for (size_t i = from; i < from + count; ++i)
            if (!IsAsciiDigit(lS[i])) return false;
        return true;
    };
    auto number = [&](size_t from, size_t count) {
        int v = 0;
        for (size_t i = from; i < from + count; ++i)
            v = v * 10 + Digit(lS[i]);
        return v;
    };
    if (!digits(0, 4)) return TDateTime();
    const int year = number(0, 4);
    int month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    if (digits(5, 2)) {
        month = number(5, 2);
        if (digits(8, 2)) {
            day = number(8, 2);
            // Hour and minute count only as a pair; an hour without minutes leaves the time at
            // midnight.
            if (digits(11, 2) && digits(14, 2)) {
                hour = number(11, 2);
                minute = number(14, 2);
                if (digits(17, 2)) {
                    second = number(17, 2);
                    if (digits(20, 1)) {
                        // The first fraction digit is tenths, so ".57" gives 500 + 70 = 570.
                        // Digits after the third are ignored.
                        msec = Digit(lS[20]) * 100;
                        if (digits(21, 1)) {
                            msec += Digit(lS[21]) * 10;
                            if (digits(22, 1)) msec += Digit(lS[22]);
                        }
                    }
                }
            }
        }
    }
    return EncodeDateTime(year, month, day, hour, minute, second, msec);
}

// Decodes from lPos up to the first '<', a 0 byte or the end of the buffer. Line breaks, quotes
// and '=' are skipped, so the number of leftover characters, not the fill, decides how the data
// ends.
TBytes TvxXmlReader::XmlDecodeBase64(const TBytes& lBuffer, int32_t lPos) {
    if (lBuffer.empty() || lPos < 0 || size_t(lPos) >= lBuffer.size()) return {};
    const uint8_t* p = lBuffer.data() + lPos;
    const uint8_t* const end = lBuffer.data() + lBuffer.size();
    TBytes out;
    uint32_t acc = 0;
    int have = 0;
    for (; p < end; ++p) {
        const uint8_t c = *p;
        if (c == '<' || c == 0) break;
        const int8_t v = kClasses.Base64[c];
        if (v < 0) continue;
        acc = (acc << 6) | uint32_t(v);
        // Four characters of 6 bits make 24 bits, which is three bytes: "TWFu" gives "Man".
        if (++have == 4) {
            if (out.empty()) out.reserve(size_t(end - p) / 4 * 3 + 3);
            out.push_back(uint8_t(acc >> 16));
            out.push_back(uint8_t(acc >> 8));
            out.push_back(uint8_t(acc));
            acc = 0;
            have = 0;
        }
    }
    // Three characters hold 18 bits: two bytes and 2 spare bits, which the shifts drop. "TWE="
    // gives "Ma". Two characters hold 12 bits, one byte and 4 spare bits, and a single one is too
    // short for a byte and adds nothing.
    if (have == 3) {
        out.push_back(uint8_t(acc >> 10));
        out.push_back(uint8_t(acc >> 2));
    } else if (have == 2) {
        out.push_back(uint8_t(acc >> 4));
    }
    return out;
}

TGUID TvxXmlReader::XmlDecodeGuid(const String& lS) {
    return TextToGuidEx(lS);
}
