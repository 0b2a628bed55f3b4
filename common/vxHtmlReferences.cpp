/*
 * Turns HTML character references into characters and back, with one sorted name table behind two
 * decoders. DecodeHtmlReferences walks the text once and hands each '&' to DecodeHtmlReference,
 * which appends the character and returns the length read, or returns 0 so that the '&' is copied
 * as text. HtmlDecode runs whole passes over the text instead, and a later pass sees what an
 * earlier one produced, so the two can give different results for the same input. HtmlEscapeText
 * and HtmlEncode go the other way and differ in the apostrophe. No state is kept between calls.
 */
#include "common/vxHtmlReferences.h"

#include <algorithm>
#include <iterator>

#include "platform/rtl/SysUtils.h"

namespace {

// FChar is a single UTF-16 unit, so a character beyond U+FFFF cannot be given a row.
struct TNamedReference {
    const char16_t* FName;
    char16_t FChar;
};

// The character entities of HTML 4.01 less the four basic ones (decoded last) and the few this viewer never
// supported, plus "apos"; "nbsp" is a plain space here and "lsquo" and "rdquo" the plain quotes. Sorted.
constexpr TNamedReference cNamedReferences[] = {
    {u"AElig", 0x00C6},  {u"Aacute", 0x00C1},  {u"Acirc", 0x00C2},    {u"Agrave", 0x00C0},  {u"Alpha", 0x0391},
    {u"Aring", 0x00C5},  {u"Atilde", 0x00C3},  {u"Auml", 0x00C4},     {u"Beta", 0x0392},    {u"Ccedil", 0x00C7},
    {u"Chi", 0x03A7},    {u"Dagger", 0x2021},  {u"Delta", 0x0394},    {u"ETH", 0x00D0},     {u"Eacute", 0x00C9},
    {u"Ecirc", 0x00CA},  {u"Egrave", 0x00C8},  {u"Epsilon", 0x0395},  {u"Eta", 0x0397},     {u"Euml", 0x00CB},
    {u"Gamma", 0x0393},  {u"Iacute", 0x00CD},  {u"Icirc", 0x00CE},    {u"Igrave", 0x00CC},  {u"Iota", 0x0399},
    {u"Iuml", 0x00CF},   {u"Kappa", 0x039A},   {u"Lambda", 0x039B},   {u"Mu", 0x039C},      {u"Ntilde", 0x00D1},
    {u"Nu", 0x039D},     {u"OElig", 0x0152},   {u"Oacute", 0x00D3},   {u"Ocirc", 0x00D4},   {u"Ograve", 0x00D2},
    {u"Omega", 0x03A9},  {u"Omicron", 0x039F}, {u"Oslash", 0x00D8},   {u"Otilde", 0x00D5},  {u"Ouml", 0x00D6},
    {u"Phi", 0x03A6},    {u"Pi", 0x03A0},      {u"Prime", 0x2033},    {u"Psi", 0x03A8},     {u"Rho", 0x03A1},
    {u"Scaron", 0x0160}, {u"Sigma", 0x03A3},   {u"THORN", 0x00DE},    {u"Tau", 0x03A4},     {u"Theta", 0x0398},
    {u"Uacute", 0x00DA}, {u"Ucirc", 0x00DB},   {u"Ugrave", 0x00D9},   {u"Upsilon", 0x03A5}, {u"Uuml", 0x00DC},
    {u"Xi", 0x039E},     {u"Yacute", 0x00DD},  {u"Yuml", 0x0178},     {u"Zeta", 0x0396},    {u"aacute", 0x00E1},
    {u"acirc", 0x00E2},  {u"acute", 0x00B4},   {u"aelig", 0x00E6},    {u"agrave", 0x00E0},  {u"alpha", 0x03B1},
    {u"and", 0x2227},    {u"ang", 0x2220},     {u"apos", 0x0027},     {u"aring", 0x00E5},   {u"asymp", 0x2248},
    {u"atilde", 0x00E3}, {u"auml", 0x00E4},    {u"bdquo", 0x201E},    {u"beta", 0x03B2},    {u"brvbar", 0x00A6},
    {u"bull", 0x2022},   {u"cap", 0x2229},     {u"ccedil", 0x00E7},   {u"cedil", 0x00B8},   {u"cent", 0x00A2},
    {u"chi", 0x03C7},    {u"circ", 0x02C6},    {u"clubs", 0x2663},    {u"cong", 0x2245},    {u"copy", 0x00A9},
    {u"crarr", 0x21B5},  {u"cup", 0x222A},     {u"curren", 0x00A4},   {u"dagger", 0x2020},  {u"darr", 0x2193},
    {u"deg", 0x00B0},    {u"delta", 0x03B4},   {u"diams", 0x2666},    {u"divide", 0x00F7},  {u"eacute", 0x00E9},
    {u"ecirc", 0x00EA},  {u"egrave", 0x00E8},  {u"empty", 0x2205},    {u"epsilon", 0x03B5}, {u"equiv", 0x2261},
    {u"eta", 0x03B7},    {u"eth", 0x00F0},     {u"euml", 0x00EB},     {u"euro", 0x20AC},    {u"exist", 0x2203},
    {u"fnof", 0x0192},   {u"forall", 0x2200},  {u"frac12", 0x00BD},   {u"frac14", 0x00BC},  {u"frac34", 0x00BE},
    {u"gamma", 0x03B3},  {u"ge", 0x2265},      {u"harr", 0x2194},     {u"hearts", 0x2665},  {u"hellip", 0x2026},
    {u"iacute", 0x00ED}, {u"icirc", 0x00EE},   {u"iexcl", 0x00A1},    {u"igrave", 0x00EC},  {u"infin", 0x221E},
    {u"int", 0x222B},    {u"iota", 0x03B9},    {u"iquest", 0x00BF},   {u"isin", 0x2208},    {u"iuml", 0x00EF},
    {u"kappa", 0x03BA},  {u"lambda", 0x03BB},  {u"laquo", 0x00AB},    {u"larr", 0x2190},    {u"lceil", 0x2308},
    {u"ldquo", 0x201C},  {u"le", 0x2264},      {u"lfloor", 0x230A},   {u"lowast", 0x2217},  {u"loz", 0x25CA},
    {u"lsaquo", 0x2039}, {u"lsquo", 0x0027},   {u"macr", 0x00AF},     {u"mdash", 0x2014},   {u"micro", 0x00B5},
    {u"middot", 0x00B7}, {u"minus", 0x2212},   {u"mu", 0x03BC},       {u"nabla", 0x2207},   {u"nbsp", 0x0020},
    {u"ndash", 0x2013},  {u"ne", 0x2260},      {u"ni", 0x220B},       {u"not", 0x00AC},     {u"notin", 0x2209},
    {u"nsub", 0x2284},   {u"ntilde", 0x00F1},  {u"nu", 0x03BD},       {u"oacute", 0x00F3},  {u"ocirc", 0x00F4},
    {u"oelig", 0x0153},  {u"ograve", 0x00F2},  {u"oline", 0x203E},    {u"omega", 0x03C9},   {u"omicron", 0x03BF},
    {u"oplus", 0x2295},  {u"or", 0x2228},      {u"ordf", 0x00AA},     {u"ordm", 0x00BA},    {u"oslash", 0x00F8},
    {u"otilde", 0x00F5}, {u"otimes", 0x2297},  {u"ouml", 0x00F6},     {u"para", 0x00B6},    {u"part", 0x2202},
    {u"permil", 0x2030}, {u"perp", 0x22A5},    {u"phi", 0x03C6},      {u"pi", 0x03C0},      {u"piv", 0x03D6},
    {u"plusmn", 0x00B1}, {u"pound", 0x00A3},   {u"prime", 0x2032},    {u"prod", 0x220F},    {u"prop", 0x221D},
    {u"psi", 0x03C8},    {u"radic", 0x221A},   {u"raquo", 0x00BB},    {u"rarr", 0x2192},    {u"rceil", 0x2309},
    {u"rdquo", 0x0022},  {u"reg", 0x00AE},     {u"rfloor", 0x230B},   {u"rho", 0x03C1},     {u"rsaquo", 0x203A},
    {u"rsquo", 0x2019},  {u"sbquo", 0x201A},   {u"scaron", 0x0161},   {u"sdot", 0x22C5},    {u"sect", 0x00A7},
    {u"shy", 0x00AD},    {u"sigma", 0x03C3},   {u"sigmaf", 0x03C2},   {u"sim", 0x223C},     {u"spades", 0x2660},
    {u"sub", 0x2282},    {u"sube", 0x2286},    {u"sum", 0x2211},      {u"sup", 0x2283},     {u"sup1", 0x00B9},
    {u"sup2", 0x00B2},   {u"sup3", 0x00B3},    {u"supe", 0x2287},     {u"szlig", 0x00DF},   {u"tau", 0x03C4},
    {u"there4", 0x2234}, {u"theta", 0x03B8},   {u"thetasym", 0x03D1}, {u"thorn", 0x00FE},   {u"tilde", 0x02DC},
    {u"times", 0x00D7},  {u"trade", 0x2122},   {u"uacute", 0x00FA},   {u"uarr", 0x2191},    {u"ucirc", 0x00FB},
    {u"ugrave", 0x00F9}, {u"uml", 0x00A8},     {u"upsih", 0x03D2},    {u"upsilon", 0x03C5}, {u"uuml", 0x00FC},
    {u"xi", 0x03BE},     {u"yacute", 0x00FD},  {u"yen", 0x00A5},      {u"yuml", 0x00FF},    {u"zeta", 0x03B6},
};
// Catches a row lost or doubled by an edit, but not a row in the wrong place. The binary search
// needs the order of the code units: digits, then capitals, then small letters, so "Zeta" stands
// before "aacute" and "sup3" before "supe".
static_assert(std::size(cNamedReferences) == 230);

// Binary search by exact spelling; c is written only when the name is found.
bool FindReference(std::u16string_view name, char16_t& c) {
    const auto* end = std::end(cNamedReferences);
    const auto* it = std::lower_bound(std::begin(cNamedReferences), end, name,
                                      [](const TNamedReference& r, std::u16string_view n) { return r.FName < n; });
    // lower_bound gives the first row not less than the name, which may be another name: "amp"
    // lands on "and". Hence the comparison.
    if (it == end || it->FName != name) return false;
    c = it->FChar;
    return true;
}

// The caller must have checked c with IsDigit: whatever is neither a decimal digit nor a small
// letter is reckoned as a capital, so 'F' gives 15.
int Digit(Char c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}

bool IsDigit(Char c, bool hex) {
    return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
}

// "&#65;", "&#x2a;" and "&#;" (code 0): the code is kept to 16 bits as it is read, so no run of digits overflows.
String DecodeNumeric(const String& s) {
    String out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // The length is tested before s[i + 1] is read, so an '&' at the end of the text is copied
        // like any other character.
        if (s[i] != u'&' || i + 1 >= s.size() || s[i + 1] != u'#') {
            out += s[i++];
            continue;
        }
        size_t j = i + 2;
        // The x counts as the hexadecimal mark only when another character follows it, which also
        // keeps j inside the text after the step over it.
        const bool hex = j + 1 < s.size() && (s[j] == u'x' || s[j] == u'X');
        if (hex) ++j;
        uint32_t code = 0;
        while (j < s.size() && IsDigit(s[j], hex)) {
            // Cutting at each digit leaves the same low 16 bits as cutting the whole number at the
            // end: 128512 becomes 62976 (0xF600).
            code = (code * (hex ? 16 : 10) + uint32_t(Digit(s[j]))) & 0xFFFF;
            ++j;
        }
        // The ";" is swallowed when present and not required: "&#65;b" and "&#65b" both give "Ab".
        if (j < s.size() && s[j] == u';') ++j;
        // The unit goes out as it is, with no check for surrogates, so "&#xD83D;&#xDE00;" forms
        // the pair of U+1F600.
        out += char16_t(code);
        i = j;
    }
    return out;
}

// "&name;" with a name of one to six characters, looked up case-sensitively; unknown names stay.
String DecodeNamed(const String& s) {
    // Longer names of the table, such as "epsilon" and "thetasym", therefore stay undecoded here,
    // while DecodeHtmlReference knows them.
    constexpr size_t cMaxNameLength = 6;
    String out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == u'&') {
            const size_t semi = s.find(u';', i + 1);
            char16_t c = 0;
            // For "&eacute;" at 0, semi is 7 and the name has 7 - 0 - 1 = 6 characters, just
            // within the limit. "&;" has no name and is refused before the lookup.
            if (semi != String::npos && semi > i + 1 && semi - i - 1 <= cMaxNameLength &&
                FindReference(std::u16string_view(s).substr(i + 1, semi - i - 1), c)) {
                out += c;
                i = semi + 1;
                continue;
            }
        }
        // After a miss only this one character is copied, so a reference starting inside the
        // rejected stretch is still found: "&&eacute;" gives "&é".
        out += s[i++];
    }
    return out;
}

// Numbers that are no character are replaced first, so what follows deals with valid code points
// and AOut gains no lone surrogate.
void AppendCodePoint(String& AOut, uint32_t ACode) {
    if (ACode == 0 || ACode > 0x10FFFF || (ACode >= 0xD800 && ACode <= 0xDFFF)) ACode = 0xFFFD;
    if (ACode < 0x10000) {
        AOut += char16_t(ACode);
    } else {
        // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D and its lower ten bits
        // 0x200 give 0xDE00.
        AOut += char16_t(0xD800 + ((ACode - 0x10000) >> 10));
        AOut += char16_t(0xDC00 + ((ACode - 0x10000) & 0x3FF));
    }
}

} // namespace

// Opens the private table to other units. The four basic names are not found here, so a caller
// that wants them has to handle them itself.
bool FindNamedHtmlReference(std::u16string_view AName, char16_t& AChar) {
    return FindReference(AName, AChar);
}

size_t DecodeHtmlReference(std::u16string_view AText, size_t APos, String& AOut) {
    // Only the next few characters can end a reference ("&thetasym;", "&#x10FFFF;"): looking further for every
    // '&' of a long text would read it again for each one.
    const size_t semi = AText.substr(APos, 11).find(u';');
    // semi counts from APos. A value of 1 is "&;"; refusing it guarantees that name has a first
    // character to look at below.
    if (semi == std::u16string_view::npos || semi < 2) return 0;
    const std::u16string_view name = AText.substr(APos + 1, semi - 1);
    if (name[0] == u'#') {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const std::u16string_view digits = name.substr(hex ? 2 : 1);
        // Stricter than DecodeNumeric: one wrong character, as in "&#12a;", or no digits at all
        // makes the whole thing plain text.
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [&](Char c) { return IsDigit(c, hex); }))
            return 0;
        uint32_t code = 0;
        for (Char c : digits) // at most eight digits: no overflow
            code = code * (hex ? 16 : 10) + uint32_t(Digit(c));
        AppendCodePoint(AOut, code);
        return semi + 1;
    }
    // Kept apart from the table because DecodeNamed would otherwise decode these names one step
    // too early for HtmlDecode.
    static constexpr std::pair<std::u16string_view, char16_t> cBasic[] = {
        {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}};
    for (const auto& [n, c] : cBasic)
        if (name == n) {
            AOut += c;
            return semi + 1;
        }
    char16_t c = 0;
    if (!FindReference(name, c)) return 0;
    AOut += c;
    return semi + 1;
}

String DecodeHtmlReferences(std::u16string_view AText) {
    String out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size();) {
        // What was decoded is not read again: for "&amp;lt;" five characters are consumed, "&" is
        // appended and the walk goes on at "lt;".
        if (AText[i] == u'&')
            if (const size_t n = DecodeHtmlReference(AText, i, out)) {
                i += n;
                continue;
            }
        out += AText[i++];
    }
    return out;
}

String HtmlDecode(const String& AText) {
    if (AText.find(u'&') == String::npos) return AText;
    // Numbers go first, so a reference they complete is decoded by the next pass: "&#38;eacute;"
    // becomes "&eacute;" and then "é".
    String s = DecodeNamed(DecodeNumeric(AText));
    s = StringReplace(s, u"&lt;", u"<", rfReplaceAll);
    s = StringReplace(s, u"&gt;", u">", rfReplaceAll);
    s = StringReplace(s, u"&quot;", u"\"", rfReplaceAll);
    // "&amp;" has to come last: "&amp;lt;" ends as "&lt;", whereas an earlier replacement would
    // let the "&lt;" step turn it into "<".
    return StringReplace(s, u"&amp;", u"&", rfReplaceAll);
}

String HtmlEscapeText(std::u16string_view AText) {
    String out;
    out.reserve(AText.size());
    // Each character of the input is looked at once, so the '&' of a reference just written is not
    // escaped again.
    for (const char16_t c : AText)
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            // A number and not "&apos;", which HTML 4.01 does not define.
            out += u"&#39;";
            break;
        default:
            out.push_back(c);
        }
    return out;
}

String HtmlEncode(const String& AText) {
    // The '&' has to go first; later, it would also hit the references made by the other steps,
    // and "<" would end as "&amp;lt;". The apostrophe is left as it is.
    String s = StringReplace(AText, u"&", u"&amp;", rfReplaceAll);
    s = StringReplace(s, u"\"", u"&quot;", rfReplaceAll);
    s = StringReplace(s, u">", u"&gt;", rfReplaceAll);
    return StringReplace(s, u"<", u"&lt;", rfReplaceAll);
}
