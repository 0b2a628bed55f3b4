/*
 * Converts CSS value text into numbers, lengths, colours, enum values and list markers, and most
 * of these back into text. Lengths run through one evaluator that picks a unit, scales the number
 * and fetches the em size only on demand; colours end up as 32-bit values with alpha in the top
 * byte. Keywords live in tables where the position of a word is its enum value, and the box
 * property table builds on them to read and write a box's properties by name. The tables and
 * format settings are function-local statics or constants that are not changed once built, so no
 * set-up call is needed.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.CssValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>

#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Fixes the point as decimal separator whatever the user's locale is, so "1.5em" reads the same on
// a system that writes 1,5. The settings are built on the first call and then shared by parsing
// and formatting, which keeps the two in step.
const TFormatSettings& CssFormat() {
    static const TFormatSettings fs = [] {
        TFormatSettings s = TFormatSettings::EnUS();
        s.DecimalSeparator = u'.';
        s.ThousandSeparator = u',';
        return s;
    }();
    return fs;
}

// Succeeds only for non-empty text that converts completely to a finite number; infinity and NaN
// count as failures, so they can't spread into layout arithmetic. For empty text the value is 0.
bool ParseNumber(const String& text, double& value) {
    value = 0;
    return !text.empty() && TryStrToFloat(text, value, CssFormat()) && std::isfinite(value);
}

// Each name must have exactly two characters: CssUnitSuffix reads both by index, and the other
// parsers cut two characters off the end of the text.
struct TUnitName {
    const char16_t* FText;
    TvxCssUnit FUnit;
};
constexpr TUnitName cUnitNames[] = {
    {u"em", TvxCssUnit::Ems},         {u"ex", TvxCssUnit::Ex},          {u"px", TvxCssUnit::Pixels},
    {u"pt", TvxCssUnit::Points},      {u"cm", TvxCssUnit::Centimeters}, {u"in", TvxCssUnit::Inches},
    {u"mm", TvxCssUnit::Millimeters}, {u"pc", TvxCssUnit::Picas},
};

// The comparison is exact, so "px" is found and "PX" is not. Callers that accept mixed case have
// to lower the text first, as IsBorderWidthWord does.
TvxCssUnit UnitFromText(const String& unit) {
    for (const auto& u : cUnitNames)
        if (unit == u.FText) return u.FUnit;
    return TvxCssUnit::None;
}

// The reverse lookup in the same table. None has no row there and so gives an empty suffix.
String UnitText(TvxCssUnit unit) {
    for (const auto& u : cUnitNames)
        if (u.FUnit == unit) return u.FText;
    return {};
}

// Rounds to one digit after the point and appends the unit: 19.96 with "px" becomes "20.0px".
String FormatOneDecimal(double value, const char16_t* unit) {
    return FloatToStrF(value, ffFixed, 15, 1, CssFormat()) + unit;
}

TvxCssLength ConvertEm(const TvxCssLength& length, float factor, const char16_t* unit) {
    if (length.FHasError) throw EInvalidOperation(u"Invalid length");
    if (length.FUnits != TvxCssUnit::Ems) throw EInvalidOperation(u"Length is not in ems");
    return TvxCssLength::Create(FormatOneDecimal(double(length.FNumber) * factor, unit));
}

using TNamedColors = std::map<String, TvxAlphaColor>;

// Maps lower-case names to opaque colours. The keys have to stay in lower case because
// ParseCssColor lowers the token before it looks it up.
const TNamedColors& NamedColors() {
    static const TNamedColors colors = [] {
        struct TEntry {
            const char16_t* FName;
            uint32_t FRgb;
        };
        static constexpr TEntry entries[] = {
            {u"aliceblue", 0xF0F8FF},
            {u"antiquewhite", 0xFAEBD7},
            {u"aqua", 0x00FFFF},
            {u"aquamarine", 0x7FFFD4},
            {u"azure", 0xF0FFFF},
            {u"beige", 0xF5F5DC},
            {u"bisque", 0xFFE4C4},
            {u"black", 0x000000},
            {u"blanchedalmond", 0xFFEBCD},
            {u"blue", 0x0000FF},
            {u"blueviolet", 0x8A2BE2},
            {u"brown", 0xA52A2A},
            {u"burlywood", 0xDEB887},
            {u"cadetblue", 0x5F9EA0},
            {u"chartreuse", 0x7FFF00},
            {u"chocolate", 0xD2691E},
            {u"coral", 0xFF7F50},
            {u"cornflowerblue", 0x6495ED},
            {u"cornsilk", 0xFFF8DC},
            {u"crimson", 0xDC143C},
            {u"cyan", 0x00FFFF},
            {u"darkblue", 0x00008B},
            {u"darkcyan", 0x008B8B},
            {u"darkgoldenrod", 0xB8860B},
            {u"darkgray", 0xA9A9A9},
            {u"darkgreen", 0x006400},
            {u"darkgrey", 0xA9A9A9},
            {u"darkkhaki", 0xBDB76B},
            {u"darkmagenta", 0x8B008B},
            {u"darkolivegreen", 0x556B2F},
            {u"darkorange", 0xFF8C00},
            {u"darkorchid", 0x9932CC},
            {u"darkred", 0x8B0000},
            {u"darksalmon", 0xE9967A},
            {u"darkseagreen", 0x8FBC8F},
            {u"darkslateblue", 0x483D8B},
            {u"darkslategray", 0x2F4F4F},
            {u"darkslategrey", 0x2F4F4F},
            {u"darkturquoise", 0x00CED1},
            {u"darkviolet", 0x9400D3},
            {u"deeppink", 0xFF1493},
            {u"deepskyblue", 0x00BFFF},
            {u"dimgray", 0x696969},
            {u"dimgrey", 0x696969},
            {u"dodgerblue", 0x1E90FF},
            {u"firebrick", 0xB22222},
            {u"floralwhite", 0xFFFAF0},
            {u"forestgreen", 0x228B22},
            {u"fuchsia", 0xFF00FF},
            {u"gainsboro", 0xDCDCDC},
            {u"ghostwhite", 0xF8F8FF},
            {u"gold", 0xFFD700},
            {u"goldenrod", 0xDAA520},
            {u"gray", 0x808080},
            {u"grey", 0x808080},
            {u"green", 0x008000},
            {u"greenyellow", 0xADFF2F},
            {u"honeydew", 0xF0FFF0},
            {u"hotpink", 0xFF69B4},
            {u"indianred", 0xCD5C5C},
            {u"indigo", 0x4B0082},
            {u"ivory", 0xFFFFF0},
            {u"khaki", 0xF0E68C},
            {u"lavender", 0xE6E6FA},
            {u"lavenderblush", 0xFFF0F5},
            {u"lawngreen", 0x7CFC00},
            {u"lemonchiffon", 0xFFFACD},
            {u"lightblue", 0xADD8E6},
            {u"lightcoral", 0xF08080},
            {u"lightcyan", 0xE0FFFF},
            {u"lightgoldenrodyellow", 0xFAFAD2},
            {u"lightgray", 0xD3D3D3},
            {u"lightgreen", 0x90EE90},
            {u"lightgrey", 0xD3D3D3},
            {u"lightpink", 0xFFB6C1},
            {u"lightsalmon", 0xFFA07A},
            {u"lightseagreen", 0x20B2AA},
            {u"lightskyblue", 0x87CEFA},
            {u"lightslategray", 0x778899},
            {u"lightslategrey", 0x778899},
            {u"lightsteelblue", 0xB0C4DE},
            {u"lightyellow", 0xFFFFE0},
            {u"lime", 0x00FF00},
            {u"limegreen", 0x32CD32},
            {u"linen", 0xFAF0E6},
            {u"magenta", 0xFF00FF},
            {u"maroon", 0x800000},
            {u"mediumaquamarine", 0x66CDAA},
            {u"mediumblue", 0x0000CD},
            {u"mediumorchid", 0xBA55D3},
            {u"mediumpurple", 0x9370DB},
            {u"mediumseagreen", 0x3CB371},
            {u"mediumslateblue", 0x7B68EE},
            {u"mediumspringgreen", 0x00FA9A},
            {u"mediumturquoise", 0x48D1CC},
            {u"mediumvioletred", 0xC71585},
            {u"midnightblue", 0x191970},
            {u"mintcream", 0xF5FFFA},
            {u"mistyrose", 0xFFE4E1},
            {u"moccasin", 0xFFE4B5},
            {u"navajowhite", 0xFFDEAD},
            {u"navy", 0x000080},
            {u"oldlace", 0xFDF5E6},
            {u"olive", 0x808000},
            {u"olivedrab", 0x6B8E23},
            {u"orange", 0xFFA500},
            {u"orangered", 0xFF4500},
            {u"orchid", 0xDA70D6},
            {u"palegoldenrod", 0xEEE8AA},
            {u"palegreen", 0x98FB98},
            {u"paleturquoise", 0xAFEEEE},
            {u"palevioletred", 0xDB7093},
            {u"papayawhip", 0xFFEFD5},
            {u"peachpuff", 0xFFDAB9},
            {u"peru", 0xCD853F},
            {u"pink", 0xFFC0CB},
            {u"plum", 0xDDA0DD},
            {u"powderblue", 0xB0E0E6},
            {u"purple", 0x800080},
            {u"red", 0xFF0000},
            {u"rosybrown", 0xBC8F8F},
            {u"royalblue", 0x4169E1},
            {u"saddlebrown", 0x8B4513},
            {u"salmon", 0xFA8072},
            {u"sandybrown", 0xF4A460},
            {u"seagreen", 0x2E8B57},
            {u"seashell", 0xFFF5EE},
            {u"sienna", 0xA0522D},
            {u"silver", 0xC0C0C0},
            {u"skyblue", 0x87CEEB},
            {u"slateblue", 0x6A5ACD},
            {u"slategray", 0x708090},
            {u"slategrey", 0x708090},
            {u"snow", 0xFFFAFA},
            {u"springgreen", 0x00FF7F},
            {u"steelblue", 0x4682B4},
            {u"tan", 0xD2B48C},
            {u"teal", 0x008080},
            {u"thistle", 0xD8BFD8},
            {u"tomato", 0xFF6347},
            {u"turquoise", 0x40E0D0},
            {u"violet", 0xEE82EE},
            {u"wheat", 0xF5DEB3},
            {u"white", 0xFFFFFF},
            {u"whitesmoke", 0xF5F5F5},
            {u"yellow", 0xFFFF00},
            {u"yellowgreen", 0x9ACD32},
        };
        // Stops the build when a row is lost or doubled by an edit. The "null" entry is added
        // afterwards and isn't part of this count.
        static_assert(std::size(entries) == 147);
        TNamedColors m;
        // The rows hold only red, green and blue; the top byte is set here to make each of them
        // opaque.
        for (const auto& e : entries)
            m[e.FName] = 0xFF000000u | e.FRgb;
        // "null" is a known name whose value is fully transparent, so the lookup succeeds with 0.
        // An unknown name fails the lookup instead, and only the return value of ParseCssColor
        // tells the two apart.
        m[u"null"] = 0;
        return m;
    }();
    return colors;
}

// Reads the integer components of "rgb(" or "rgba(": each modulo 256, a missing one fails the token.
bool ReadColorComponents(const String& token, size_t pos, int count, int* values) {
    for (int k = 0; k < count; ++k) {
        while (pos < token.size() && IsUnicodeWhiteSpace(token[pos]))
            ++pos;
        // Catches the missing component: in "rgb(10,200)" the first two are read, the closing
        // bracket is skipped as a separator, and the third round starts at the end of the text.
        if (pos >= token.size()) return false;
        int v = 0;
        while (pos < token.size() && token[pos] >= u'0' && token[pos] <= u'9') {
            // Taking the remainder at each digit gives the same result as taking it once at the
            // end, and keeps v below 256 so that a long run of digits can't overflow. For 300 the
            // steps are 3, 30 and 300 % 256 = 44.
            v = (v * 10 + (token[pos] - u'0')) % 256;
            ++pos;
        }
        values[k] = v;
        // Whatever character ended the digits is skipped, which for the last component is the
        // closing bracket.
        ++pos; // the separator
    }
    return true;
}

// Ignores case. The size is checked first, so a text shorter than the head is simply no match.
bool StartsWithText(const String& s, const String& head) {
    return s.size() >= head.size() && SameText(s.substr(0, head.size()), head);
}

// The index of the word is the enum value, so the enum must list its members in table order,
// followed by initial and then inherit. With the four words of the overflow table, "scroll" gives
// 2, "initial" 4 and "inherit" 5. Unknown or empty text falls back to the first word, and the
// match is case-sensitive.
template <typename E, size_t N> E EnumFromTable(const char16_t* const (&table)[N], const String& text) {
    if (text == u"initial") return E(N);
    if (text == u"inherit") return E(N + 1);
    for (size_t i = 0; i < N; ++i)
        if (text == table[i]) return E(i);
    return E(0);
}

// The inverse of EnumFromTable: an index inside the table gives its word, N gives "initial", and
// whatever lies above is written as "inherit".
template <typename E, size_t N> String EnumToTable(const char16_t* const (&table)[N], E value) {
    const auto i = static_cast<size_t>(value);
    if (i < N) return table[i];
    return i == N ? u"initial" : u"inherit";
}

// Bijective numbering over an alphabet: 1 is the first symbol, one past the last the first twice.
String Bijective(int number, const std::vector<String>& symbols) {
    String result;
    const int base = static_cast<int>(symbols.size());
    while (number > 0) {
        // There is no zero symbol in this numbering, so the number is lowered by one before each
        // division. With 26 letters, 28 becomes 27: remainder 1 puts "b" at the end, quotient 1
        // becomes 0 and puts "a" in front, giving "ab". Without the step, 26 would come out as two
        // letters instead of "z". Zero and negative numbers skip the loop and give empty text.
        --number;
        result.insert(0, symbols[static_cast<size_t>(number % base)]);
        number /= base;
    }
    return result;
}

// Splits at spaces and drops empty pieces, so doubled spaces between symbols do no harm. A symbol
// may be longer than one character, as some of the Hebrew hundreds are, which is why the tables
// are not indexed by character.
std::vector<String> SplitSymbols(const String& text) {
    std::vector<String> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(u' ', i);
        if (j == String::npos) j = text.size();
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// The count is that of the letters produced, not of the code points visited: a skipped character
// is made up for by going one further.
std::vector<String> LetterRange(Char first, int count, Char skip = 0) {
    std::vector<String> out;
    for (Char c = first; static_cast<int>(out.size()) < count; ++c)
        if (c != skip) out.push_back(String(1, c));
    return out;
}

// Ones, tens and hundreds, each 1 to 9, of the additive systems.
String Additive(int number, const String& table) {
    // The table must hold 27 symbols in the order ones, tens, hundreds, nine of each; a shorter
    // one would be indexed past its end.
    const std::vector<String> symbols = SplitSymbols(table);
    String result;
    const int digits[3] = {number / 100 % 10, number / 10 % 10, number % 10};
    // Goes from hundreds to ones and leaves out zero digits. For 123 the indexes are 18 + 0 = 18,
    // 9 + 1 = 10 and 0 + 2 = 2, that is the symbols for 100, 20 and 3.
    for (int place = 0; place < 3; ++place)
        if (digits[place] > 0) result += symbols[static_cast<size_t>((2 - place) * 9 + digits[place] - 1)];
    return result;
}

// Looks up one piece per decimal digit and joins them: 1994 is "M" + "CM" + "XC" + "IV". The
// number must lie in 0 to 9999, since it indexes the thousands table directly;
// ListMarkerNumberText filters out the rest before it calls.
String Roman(int number) {
    static const char16_t* const thousands[] = {u"",    u"M",    u"MM",    u"MMM",    u"M(V)",
                                                u"(V)", u"(V)M", u"(V)MM", u"(V)MMM", u"M(X)"};
    static const char16_t* const hundreds[] = {u"", u"C", u"CC", u"CCC", u"CD", u"D", u"DC", u"DCC", u"DCCC", u"CM"};
    static const char16_t* const tens[] = {u"", u"X", u"XX", u"XXX", u"XL", u"L", u"LX", u"LXX", u"LXXX", u"XC"};
    static const char16_t* const ones[] = {u"", u"I", u"II", u"III", u"IV", u"V", u"VI", u"VII", u"VIII", u"IX"};
    return String(thousands[number / 1000]) + hundreds[number / 100 % 10] + tens[number / 10 % 10] + ones[number % 10];
}

} // namespace

// Looks only at the last two characters and makes no copy. What stands before them isn't checked,
// so the bare text "px" also gives Pixels, while a percentage gives None.
TvxCssUnit CssUnitSuffix(const String& text) {
    if (text.size() < 2) return TvxCssUnit::None;
    const Char a = text[text.size() - 2], b = text[text.size() - 1];
    for (const auto& u : cUnitNames)
        if (a == u.FText[0] && b == u.FText[1]) return u.FUnit;
    return TvxCssUnit::None;
}

// A percentage is taken of the base, so "50%" with base 200 gives 100; a plain number ignores the
// base. Text that isn't a number gives 0 rather than an error.
float EvaluateNumber(const String& text, float base) {
    if (text.empty()) return 0;
    double value = 0;
    if (text.back() == u'%') return ParseNumber(text.substr(0, text.size() - 1), value) ? float(value * base / 100) : 0;
    return ParseNumber(text, value) ? float(value) : 0;
}

namespace {

// The em size is asked for only when the length counts in ems or exes: a box's font is then resolved no
// earlier than a length needs it.
template <typename TEmSize>
float EvaluateLengthIn(const String& text, const String& defaultUnit, bool fontAdjust, float base,
                       const TEmSize& emSize, bool returnPoints) {
    // Zero needs no unit, so these texts are settled before the unit is looked for and without
    // asking for the em size.
    if (text.empty() || text == u"0") return 0;
    // A percentage is already a length once it is taken of the base, so no unit factor may be
    // applied to it.
    if (text.back() == u'%') return EvaluateNumber(text, base);
    String number = text;
    TvxCssUnit unit = UnitFromText(defaultUnit);
    // One digit and a two-letter unit make three characters, so shorter text can only use the
    // default unit. If the last two characters are no unit, as in "100", the whole text stays the
    // number and the default unit stays in force.
    if (text.size() >= 3) {
        if (TvxCssUnit u = UnitFromText(text.substr(text.size() - 2)); u != TvxCssUnit::None) {
            unit = u;
            number = text.substr(0, text.size() - 2);
        }
    }
    // The factor turns one unit into pixels, unless fontAdjust or returnPoints asks for points.
    // With an em size of 16, "1.5em" gives 24.
    float factor = 0;
    switch (unit) {
    case TvxCssUnit::Ems:
        factor = emSize();
        break;
    case TvxCssUnit::Ex:
        // An ex is taken as half an em instead of being measured from the font.
        factor = emSize() / 2;
        break;
    case TvxCssUnit::Pixels:
        // At 96 pixels and 72 points to the inch a pixel is 0.75 points, so with fontAdjust "16px"
        // gives 12.
        factor = fontAdjust ? 0.75f : 1;
        break;
    case TvxCssUnit::Inches:
        factor = 96;
        break;
    case TvxCssUnit::Centimeters:
        // 96 pixels per inch divided by 2.54 centimetres per inch; the millimetre factor below is
        // a tenth of it.
        factor = 37.795277f;
        break;
    case TvxCssUnit::Millimeters:
        factor = 3.7795277f;
        break;
    case TvxCssUnit::Points:
        // The factor is 96 / 72, so "12pt" gives 16 pixels, or stays 12 when points are wanted.
        factor = returnPoints ? 1 : 1.3333334f;
        break;
    case TvxCssUnit::Picas:
        // A pica is 12 points, which is 16 pixels.
        factor = 16;
        break;
    case TvxCssUnit::None:
        // A number with neither a unit of its own nor a default one comes to 0: "12" counts only
        // if the caller names a default unit.
        factor = 0;
        break;
    }
    return factor * EvaluateNumber(number, base);
}

} // namespace

float EvaluateLength(const String& text, const String& defaultUnit, bool fontAdjust, float base, float emSize,
                     bool returnPoints) {
    // The em size is known here, so the callback just hands it back.
    return EvaluateLengthIn(
        text, defaultUnit, fontAdjust, base, [emSize] { return emSize; }, returnPoints);
}

// Runs the real evaluation with a callback that only notes that it was called, so the answer can't
// drift away from what EvaluateLengthIn does. It is true for ex as well as em, even for "0em", and
// false for "0" and for percentages, which return before the unit is looked at.
bool CountsInEms(const String& text, const String& defaultUnit) {
    bool counts = false;
    EvaluateLengthIn(
        text, defaultUnit, false, 0,
        [&counts] {
            counts = true;
            return 0.f;
        },
        false);
    return counts;
}

// Parses a length once and keeps the source text along with number, unit and flags. Bad input is
// reported through FHasError, not by an exception, so callers have to look at the flag before they
// use the number.
TvxCssLength TvxCssLength::Create(const String& length) {
    TvxCssLength result;
    result.FLength = length;
    // Empty text and a bare "0" are valid lengths and leave the other fields at their defaults.
    if (length.empty() || length == u"0") return result;
    double value = 0;
    if (length.back() == u'%') {
        result.FIsPercentage = true;
        // With base 1 the number is stored as a fraction: "50%" gives 0.5.
        result.FNumber = EvaluateNumber(length, 1);
        return result;
    }
    // Two characters or fewer can't hold both a number and a unit. The number is still kept, so
    // "12" ends up as 12 with the error flag set.
    if (length.size() <= 2) {
        ParseNumber(length, value);
        result.FNumber = float(value);
        result.FHasError = true;
        return result;
    }
    result.FUnits = UnitFromText(length.substr(length.size() - 2));
    // Pixels count as relative here, together with em and ex; the remaining units do not.
    result.FIsRelative =
        result.FUnits == TvxCssUnit::Ems || result.FUnits == TvxCssUnit::Ex || result.FUnits == TvxCssUnit::Pixels;
    const bool parsed = ParseNumber(length.substr(0, length.size() - 2), value);
    result.FNumber = float(value);
    // Both halves have to be right: "12zz" fails on the unit and "abpx" on the number.
    result.FHasError = result.FUnits == TvxCssUnit::None || !parsed;
    return result;
}

// The factor is the size of one em in pixels. Throws for a length that has an error or isn't in
// ems, as does the conversion to points.
TvxCssLength TvxCssLength::ConvertEmToPixels(float pixelFactor) const {
    return ConvertEm(*this, pixelFactor, u"px");
}

// Here the factor is the em size in points: "1.2em" with 10 gives "12.0pt".
TvxCssLength TvxCssLength::ConvertEmToPoints(float emSize) const {
    return ConvertEm(*this, emSize, u"pt");
}

// Rebuilds the text from number and unit instead of returning FLength, so the spelling may change:
// "1.50em" becomes "1.5em". A length with an error gives empty text.
String TvxCssLength::ToString() const {
    if (FHasError) return {};
    return FloatToStrF(FNumber, ffGeneral, 7, 0, CssFormat()) + UnitText(FUnits); // single precision
}

// The length includes the leading "#", so it is 7 for six digits and 4 for three. The first
// character is skipped unchecked, and the caller must make sure that the range lies inside the
// text. On failure the colour is 0.
bool ParseHexColor(const String& text, int start, int length, TvxAlphaColor& color) {
    color = 0;
    if (length != 7 && length != 4) return false;
    uint32_t rgb = 0;
    for (int i = 1; i < length; ++i) {
        const Char c = text[static_cast<size_t>(start + i)];
        if (!IsDigitChar(c, true)) return false;
        const auto d = static_cast<uint32_t>(DigitValue(c));
        // In the short form each digit stands for a doubled pair. "#1af" builds 0x11, then 0x11AA,
        // then 0x11AAFF, the same as "#11aaff".
        rgb = length == 7 ? (rgb << 4) | d : (rgb << 8) | (d << 4) | d;
    }
    color = 0xFF000000u | rgb;
    return true;
}

// Reads the colour from a part of the text: hex first, then the two function forms, then the
// names. Success is told by the return value alone, because 0 is also the value of the valid name
// "null".
bool ParseCssColor(const String& text, int start, int length, TvxAlphaColor& color) {
    // Empty text or a bad range fails but leaves opaque black behind, and CssColorFromText relies
    // on this for empty text. Past the range check the value is reset, so later failures leave 0.
    color = 0xFF000000u;
    if (text.empty() || start < 0 || length < 0 || size_t(start) + size_t(length) > text.size()) return false;
    const String token = text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
    color = 0;
    if (token.size() > 1 && token[0] == u'#') return ParseHexColor(token, 0, length, color);
    // The fourth component starts at 255, so the "rgb(" form, which fills only three, comes out
    // opaque.
    int c[4] = {0, 0, 0, 255};
    if (token.size() > 10 && StartsWithText(token, u"rgb(") && token.back() == u')') {
        if (!ReadColorComponents(token, 4, 3, c)) return false;
    } else if (token.size() > 13 && StartsWithText(token, u"rgba(") && token.back() == u')') {
        if (!ReadColorComponents(token, 5, 4, c)) return false;
    } else {
        // Names match in any case. The table value already has its alpha byte, hence the return
        // ahead of the packing below.
        auto it = NamedColors().find(LowerCase(token));
        if (it == NamedColors().end()) return false;
        color = it->second;
        return true;
    }
    // Alpha goes on top, then red, green and blue: "rgb(16,32,48)" becomes 0xFF102030.
    color = (uint32_t(c[3]) << 24) | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]);
    return true;
}

// Empty text gives opaque black, which ParseCssColor set before it failed; text it doesn't
// recognise gives 0. Since "null" gives 0 too, a caller that has to tell them apart should use
// IsCssColor.
TvxAlphaColor CssColorFromText(const String& text) {
    TvxAlphaColor color = 0;
    if (!ParseCssColor(text, 0, static_cast<int>(text.size()), color) && !text.empty()) return 0;
    return color;
}

// True for "null" as well, because it has an entry in the name table; "transparent" has none and
// gives false.
bool IsCssColor(const String& text) {
    TvxAlphaColor color = 0;
    return ParseCssColor(text, 0, static_cast<int>(text.size()), color);
}

// Only an alpha of zero is kept, as "transparent"; a partial alpha is lost, so 0x80FF0000 is
// written as "#FF0000". Six digits are forced, which keeps the leading zeros of dark colours.
String ColorToCssText(TvxAlphaColor color) {
    if ((color >> 24) == 0) return u"transparent";
    return u"#" + IntToHex(color & 0xFFFFFF, 6);
}

// Gives what ColorToCssText followed by CssColorFromText would give, without building the text:
// 0x80FF0000 becomes 0xFFFF0000. It has to follow any change to those two.
TvxAlphaColor ColorThroughCssText(TvxAlphaColor color) {
    // "transparent" names no colour of the table, "#RRGGBB" is read as opaque.
    return (color >> 24) == 0 ? 0 : 0xFF000000u | (color & 0xFFFFFFu);
}

// Tells whether a word can be a border width: one of the three named widths or an unsigned number
// with a unit. A bare "0" is not accepted, since the unit is required.
bool IsBorderWidthWord(const String& word) {
    const String w = LowerCase(word);
    if (w == u"thin" || w == u"medium" || w == u"thick") return true;
    // The shortest forms are "1px", with a leading digit, and ".5px", with a leading point. A sign
    // fails here.
    if (!((w.size() >= 3 && IsDigitChar(w[0], false)) || (w.size() >= 4 && w[0] == u'.'))) return false;
    if (UnitFromText(w.substr(w.size() - 2)) == TvxCssUnit::None) return false;
    int dots = 0;
    // The last two characters are the unit, checked above, so the loop stops before them. Counting
    // the points lets "1.5px" through and rejects "1.2.3px".
    for (size_t i = 0; i + 2 < w.size(); ++i) {
        if (w[i] == u'.')
            ++dots;
        else if (!IsDigitChar(w[i], false))
            return false;
    }
    return dots <= 1;
}

// Ignores case, unlike the keyword tables, so a word accepted here may still need lowering before
// TvxCssBorderStyleFromText finds it.
bool IsBorderStyleWord(const String& word) {
    static const char16_t* const styles[] = {u"none",   u"solid",  u"hidden", u"dotted", u"dashed",
                                             u"double", u"groove", u"ridge",  u"inset",  u"outset"};
    return std::any_of(std::begin(styles), std::end(styles), [&](const char16_t* s) { return SameText(word, s); });
}

bool IsBorderColorWord(const String& word) {
    return IsCssColor(word);
}

// Generates the keyword array and both conversions for one enum, so that they can't disagree. The
// array sits in an unnamed namespace of its own while the functions get external linkage, which is
// why the macro has to be used outside the anonymous namespaces.
#define VX_CSS_TABLE(name, ...)                                                                                        \
    namespace {                                                                                                        \
    const char16_t* const c##name##Keywords[] = {__VA_ARGS__};                                                         \
    }                                                                                                                  \
    name name##FromText(const String& text) {                                                                          \
        return EnumFromTable<name>(c##name##Keywords, text);                                                           \
    }                                                                                                                  \
    String ToText(name value) {                                                                                        \
        return EnumToTable(c##name##Keywords, value);                                                                  \
    }

// The order of the words is the order of the enum members, so a word may only be moved or added
// together with its member. The first word also serves as the fallback: an unknown display text
// reads as "inline", an unknown border style as "none".
VX_CSS_TABLE(TvxCssBackgroundRepeat, u"repeat", u"repeat-x", u"repeat-y", u"no-repeat")
VX_CSS_TABLE(TvxCssBorderCollapse, u"separate", u"collapse")
VX_CSS_TABLE(TvxCssBorderStyle, u"none", u"hidden", u"dotted", u"dashed", u"solid", u"double", u"groove", u"ridge",
             u"inset", u"outset")
VX_CSS_TABLE(TvxCssDirection, u"ltr", u"rtl")
VX_CSS_TABLE(TvxCssDisplay, u"inline", u"block", u"inline-block", u"list-item", u"run-in", u"none")
VX_CSS_TABLE(TvxCssEmptyCells, u"show", u"hide")
VX_CSS_TABLE(TvxCssFontStyle, u"normal", u"italic", u"oblique")
VX_CSS_TABLE(TvxCssFontWeight, u"normal", u"bold", u"bolder", u"lighter")
VX_CSS_TABLE(TvxCssListStyleType, u"disc", u"armenian", u"circle", u"cjk-ideographic", u"decimal",
             u"decimal-leading-zero", u"georgian", u"hebrew", u"hiragana", u"hiragana-iroha", u"katakana",
             u"katakana-iroha", u"lower-alpha", u"lower-greek", u"lower-latin", u"lower-roman", u"none", u"square",
             u"upper-alpha", u"upper-latin", u"upper-roman")
VX_CSS_TABLE(TvxCssOverflow, u"visible", u"hidden", u"scroll", u"auto")
VX_CSS_TABLE(TvxCssPosition, u"static", u"absolute", u"fixed", u"relative")
VX_CSS_TABLE(TvxCssTextAlign, u"left", u"right", u"center", u"justify")
VX_CSS_TABLE(TvxCssTextDecoration, u"none", u"underline", u"overline", u"line-through")
VX_CSS_TABLE(TvxCssVerticalAlign, u"baseline", u"sub", u"super", u"top", u"text-top", u"middle", u"bottom",
             u"text-bottom")
VX_CSS_TABLE(TvxCssVisibility, u"visible", u"hidden", u"collapse")
VX_CSS_TABLE(TvxCssWhiteSpace, u"normal", u"nowrap", u"pre", u"pre-line", u"pre-wrap")
VX_CSS_TABLE(TvxCssWordBreak, u"normal", u"break-all", u"keep-all")
#undef VX_CSS_TABLE

const TFormatSettings& CssFormatSettings() {
    // Hands the private settings to other units by reference; the object is a static, so the
    // reference stays valid.
    return CssFormat();
}

// No default unit is given, so a number without a unit, such as "12", comes to 0. The box is asked
// for its em height only if the text counts in em or ex.
float EvaluateBoxLength(const String& text, TvxCssBox& box, bool fontAdjust, float base) {
    return EvaluateLengthIn(
        text, {}, fontAdjust, base, [&box] { return box.GetEmHeight(); }, false);
}

// Does the same with a default unit: "12" with "px" gives 12. A unit in the text itself takes
// precedence.
float EvaluateLengthWithUnit(const String& text, TvxCssBox& box, const String& defaultUnit, float base) {
    return EvaluateLengthIn(
        text, defaultUnit, false, base, [&box] { return box.GetEmHeight(); }, false);
}

// The named widths are fixed pixel values, and empty text counts as "medium". Other text is
// evaluated as a length and loses its sign, so "-3px" gives 3.
float GetBorderWidthValue(const String& text, TvxCssBox& box) {
    if (text.empty() || text == u"medium") return 2;
    if (text == u"thin") return 1;
    if (text == u"thick") return 4;
    return std::fabs(EvaluateBoxLength(text, box, false, 1));
}

// Adds the word-spacing of the box to the width of a space in its actual font; empty text and
// "normal" add nothing. The extra is evaluated with fontAdjust, so "4px" adds 3, and with a base
// of 0, so a percentage adds nothing.
float GetActualWordSpacing(TCanvas& canvas, TvxCssBox& box) {
    float spacing = TvxFontsUtils::GetSpaceWidth(canvas, box.GetActualFont());
    const String extra = box.GetWordSpacing();
    if (!extra.empty() && extra != u"normal") spacing += EvaluateBoxLength(extra, box, true, 0);
    return spacing;
}

namespace {

// Ties a CSS name to text access on the box. Plain function pointers are enough because the
// lambdas in the table capture nothing, and so no row needs storage or set-up of its own.
struct TBoxProperty {
    const char16_t* FName;
    String (*FGet)(const TvxCssBox&);
    void (*FSet)(TvxCssBox&, const String&);
};

// Converts between keyword and enum on the way in and out. A value that isn't in the keyword table
// is therefore stored as the first keyword, and reads back as that.
#define VX_ENUM_PROPERTY(css, Name, Type)                                                                              \
    TBoxProperty {                                                                                                     \
        css, [](const TvxCssBox& b) { return ToText(b.Get##Name()); },                                                 \
            [](TvxCssBox& b, const String& v) { b.Set##Name(Type##FromText(v)); }                                      \
    }
// Passes the text to the box as it is; nothing is checked or converted at this point.
#define VX_STRING_PROPERTY(css, Name)                                                                                  \
    TBoxProperty {                                                                                                     \
        css, [](const TvxCssBox& b) { return b.Get##Name(); }, [](TvxCssBox& b, const String& v) { b.Set##Name(v); }   \
    }

// Sorted by name.
const TBoxProperty cBoxProperties[] = {
    VX_STRING_PROPERTY(u"background-color", BackgroundColor),
    VX_STRING_PROPERTY(u"background-image", BackgroundImage),
    VX_STRING_PROPERTY(u"background-position", BackgroundPosition),
    VX_ENUM_PROPERTY(u"background-repeat", BackgroundRepeat, TvxCssBackgroundRepeat),
    VX_STRING_PROPERTY(u"border-bottom-color", BorderBottomColor),
    VX_ENUM_PROPERTY(u"border-bottom-style", BorderBottomStyle, TvxCssBorderStyle),
    VX_STRING_PROPERTY(u"border-bottom-width", BorderBottomWidth),
    VX_ENUM_PROPERTY(u"border-collapse", BorderCollapse, TvxCssBorderCollapse),
    VX_STRING_PROPERTY(u"border-left-color", BorderLeftColor),
    VX_ENUM_PROPERTY(u"border-left-style", BorderLeftStyle, TvxCssBorderStyle),
    VX_STRING_PROPERTY(u"border-left-width", BorderLeftWidth),
    VX_STRING_PROPERTY(u"border-right-color", BorderRightColor),
    VX_ENUM_PROPERTY(u"border-right-style", BorderRightStyle, TvxCssBorderStyle),
    VX_STRING_PROPERTY(u"border-right-width", BorderRightWidth),
    VX_STRING_PROPERTY(u"border-spacing", BorderSpacing),
    VX_STRING_PROPERTY(u"border-top-color", BorderTopColor),
    VX_ENUM_PROPERTY(u"border-top-style", BorderTopStyle, TvxCssBorderStyle),
    VX_STRING_PROPERTY(u"border-top-width", BorderTopWidth),
    VX_STRING_PROPERTY(u"color", Color),
    VX_ENUM_PROPERTY(u"direction", Direction, TvxCssDirection),
    VX_ENUM_PROPERTY(u"display", Display, TvxCssDisplay),
    VX_ENUM_PROPERTY(u"empty-cells", EmptyCells, TvxCssEmptyCells),
    VX_STRING_PROPERTY(u"font-family", FontFamily),
    VX_STRING_PROPERTY(u"font-size", FontSize),
    VX_ENUM_PROPERTY(u"font-style", FontStyle, TvxCssFontStyle),
    VX_ENUM_PROPERTY(u"font-weight", FontWeight, TvxCssFontWeight),
    VX_STRING_PROPERTY(u"height", Height),
    VX_STRING_PROPERTY(u"line-height", LineHeight),
    VX_ENUM_PROPERTY(u"list-style-type", ListStyleType, TvxCssListStyleType),
    VX_STRING_PROPERTY(u"margin-bottom", MarginBottom),
    VX_STRING_PROPERTY(u"margin-left", MarginLeft),
    VX_STRING_PROPERTY(u"margin-right", MarginRight),
    VX_STRING_PROPERTY(u"margin-top", MarginTop),
    VX_STRING_PROPERTY(u"max-width", MaxWidth),
    VX_ENUM_PROPERTY(u"overflow", Overflow, TvxCssOverflow),
    VX_STRING_PROPERTY(u"padding-bottom", PaddingBottom),
    VX_STRING_PROPERTY(u"padding-left", PaddingLeft),
    VX_STRING_PROPERTY(u"padding-right", PaddingRight),
    VX_STRING_PROPERTY(u"padding-top", PaddingTop),
    VX_ENUM_PROPERTY(u"position", Position, TvxCssPosition),
    VX_ENUM_PROPERTY(u"text-align", TextAlign, TvxCssTextAlign),
    VX_ENUM_PROPERTY(u"text-decoration", TextDecoration, TvxCssTextDecoration),
    VX_STRING_PROPERTY(u"text-indent", TextIndent),
    VX_ENUM_PROPERTY(u"vertical-align", VerticalAlign, TvxCssVerticalAlign),
    VX_ENUM_PROPERTY(u"visibility", Visibility, TvxCssVisibility),
    VX_ENUM_PROPERTY(u"white-space", WhiteSpace, TvxCssWhiteSpace),
    VX_STRING_PROPERTY(u"width", Width),
    VX_ENUM_PROPERTY(u"word-break", WordBreak, TvxCssWordBreak),
    VX_STRING_PROPERTY(u"word-spacing", WordSpacing),
};
// Guards the number of rows but not their order. FindBoxProperty searches by halving, so a row out
// of place could make its own or another name unfindable without any build error. The order is by
// character code, with the hyphen before the letters.
static_assert(std::size(cBoxProperties) == 49);
#undef VX_ENUM_PROPERTY
#undef VX_STRING_PROPERTY

// Gives a pointer into the static table, or null for an unknown name. The match is exact and
// case-sensitive.
const TBoxProperty* FindBoxProperty(const String& name) {
    if (name.size() < 2) return nullptr;
    // The names with their lengths, so that the search compares without measuring them each time.
    static const auto names = [] {
        // The views run parallel to cBoxProperties, so a position found in one is valid in the
        // other.
        std::array<std::u16string_view, std::size(cBoxProperties)> views;
        for (size_t i = 0; i < views.size(); ++i)
            views[i] = cBoxProperties[i].FName;
        return views;
    }();
    const std::u16string_view key(name);
    const auto it = std::lower_bound(names.begin(), names.end(), key);
    // The search gives the first name not less than the key, which needn't be equal: "border"
    // lands on "border-bottom-color" and must be rejected.
    return it != names.end() && *it == key ? &cBoxProperties[it - names.begin()] : nullptr;
}

} // namespace

// Unknown names give empty text, which looks the same as a string property that is empty.
String GetBoxPropertyText(const TvxCssBox& box, const String& name) {
    const TBoxProperty* p = FindBoxProperty(name);
    return p ? p->FGet(box) : String();
}

// Unknown names are ignored without notice. That includes shorthands such as "margin" and
// "border", which have no row, so they must be split into their single properties before they get
// here.
void SetBoxPropertyText(TvxCssBox& box, const String& name, const String& value) {
    if (const TBoxProperty* p = FindBoxProperty(name)) p->FSet(box, value);
}

// Picks the numbering system for a list item and returns the bare number text without any
// punctuation. The range checks come first because the helpers behind the switch rely on them.
String ListMarkerNumberText(int number, TvxCssListStyleType type) {
    using T = TvxCssListStyleType;
    // Zero has no symbol in these systems and gives empty text, whichever type is set.
    if (number == 0) return {};
    const bool roman = type == T::LowerRoman || type == T::UpperRoman;
    // The numeral tables cover 1 to 9999; other items (a reversed list runs below 1) are numbered in decimal
    // rather than left blank.
    if (roman && (number < 1 || number > 9999)) return IntToStr(number);
    // Roman types have left for decimal by now if they were out of range, so this blanks negative
    // items of the remaining types.
    if (number < 0) return {};
    switch (type) {
    case T::Armenian:
        return Additive(number, u"Ա Բ Գ Դ Ե Զ Է Ը Թ Ժ Ի Լ Խ Ծ Կ Հ Ձ Ղ Ճ Մ Յ Ն Շ Ո Չ Պ Ջ");
    case T::Georgian:
        return Additive(number, u"ა ბ გ დ ე ვ ზ ჱ თ ი კ ლ მ ნ ჲ ო პ ჟ რ ს ტ ჳ ფ ქ ღ ყ შ");
    case T::Hebrew:
        return Additive(number, u"א ב ג ד ה ו ז ח ט י כ ל מ נ ס ע פ צ ק ר ש ת תק תר תש תת תתק");
    case T::Hiragana:
    case T::HiraganaIroha: {
        // Split once, on first use, and reused for later items. There are 48 symbols, so item 49
        // is the first symbol written twice.
        static const std::vector<String> symbols = SplitSymbols(
            u"あ い う え お か き く け こ さ し す せ そ た ち つ て と な に ぬ ね の は ひ ふ へ ほ ま み む め も "
            u"や ゆ よ ら り る れ ろ わ ゐ ゑ を ん");
        return Bijective(number, symbols);
    }
    case T::Katakana:
    case T::KatakanaIroha: {
        static const std::vector<String> symbols = SplitSymbols(
            u"ア イ ウ エ オ カ キ ク ケ コ サ シ ス セ ソ タ チ ツ テ ト ナ ニ ヌ ネ ノ ハ ヒ フ ヘ ホ マ ミ ム メ モ "
            u"ヤ ユ ヨ ラ リ ル レ ロ ワ ヰ ヱ ヲ ン");
        return Bijective(number, symbols);
    }
    case T::LowerAlpha:
    case T::LowerLatin: {
        // Item 26 is "z" and item 27 is "aa".
        static const std::vector<String> symbols = LetterRange(u'a', 26);
        return Bijective(number, symbols);
    }
    case T::LowerGreek: {
        // The code points from alpha to omega include the final sigma, which is no letter of its
        // own in the count. Skipping it makes 24 letters and puts the ordinary sigma at 18.
        static const std::vector<String> symbols = LetterRange(u'α', 24, u'ς');
        return Bijective(number, symbols);
    }
    case T::LowerRoman:
    case T::UpperRoman:
        // The range check above guarantees 1 to 9999 here, as the tables in Roman require.
        // Lowering the finished text also covers the bracketed forms, so "(V)" becomes "(v)".
        return type == T::LowerRoman ? AnsiLowerCase(Roman(number)) : Roman(number);
    // The upper-case Latin types have no case label of their own and are handled here: 28 gives
    // "AB".
    default: {
        static const std::vector<String> symbols = LetterRange(u'A', 26);
        return Bijective(number, symbols);
    }
    }
}

// The order of the rules matters: between rules of equal weight CSS lets the later one win, so the
// closing ones, such as the 10pt font of body and the top margin of pre, have to stay behind the
// general rules they refine.
const String& DefaultCssText() {
    // A raw string with its own delimiter, so quotes and brackets need no escapes. All that stands
    // inside is style sheet text, so C++ comments can't be placed there.
    static const String text = uR"css(html, address,
blockquote,
body, dd, div,
dl, dt, fieldset, form,
frame, frameset,
h1, h2, h3, h4,
h5, h6, noframes,
ol, p, ul, center,
dir, menu, pre   { display: block }
li              { display: list-item }
head            { display: none }
caption         { text-align: center }
body            { margin: 8px }
h1              { font-size: 2em; margin: .67em 0 }
h2              { font-size: 1.5em; margin: .75em 0 }
h3              { font-size: 1.17em; margin: .83em 0 }
h4, p,
blockquote, ul,
fieldset, form,
ol, dl, dir,
menu            { margin: 1.12em 0 }
h5              { font-size: .83em; margin: 1.5em 0 }
h6              { font-size: .75em; margin: 1.67em 0 }
h1, h2, h3, h4,
h5, h6, b,
strong          { font-weight: bolder }
blockquote      { margin-left: 40px; margin-right: 40px }
i, cite, em,
var, address    { font-style: italic }
pre, tt, code,
kbd, samp       { font-family: monospace }
pre             { white-space: pre }
button, textarea,
input, select   { display: inline-block }
big             { font-size: 1.17em }
small, sub, sup { font-size: .83em }
sub             { vertical-align: sub }
sup             { vertical-align: super }
s, strike, del  { text-decoration: line-through }
hr              { border: 1px inset }
ol, ul, dir,
menu, dd        { margin-left: 40px }
ol              { list-style-type: decimal }
ol ul, ul ol,
ul ul, ol ol    { margin-top: 0; margin-bottom: 0 }
ol ul, ul ul    { list-style-type: circle }
ul ul ul, ol ul ul,
ul ol ul        { list-style-type: square }
u, ins          { text-decoration: underline }
br:before       { content: ""\A"" }
:before, :after { white-space: pre-line }
center          { text-align: center }
:link, :visited { text-decoration: underline }
:focus          { outline: thin dotted invert }

/* Begin bidirectionality settings (do not change) */
BDO[DIR=""ltr""]  { direction: ltr; unicode-bidi: bidi-override }
BDO[DIR=""rtl""]  { direction: rtl; unicode-bidi: bidi-override }

*[DIR=""ltr""]    { direction: ltr; unicode-bidi: embed }
*[DIR=""rtl""]    { direction: rtl; unicode-bidi: embed }

@media print {
  h1            { page-break-before: always }
  h1, h2, h3,
  h4, h5, h6    { page-break-after: avoid }
  ul, ol, dl    { page-break-before: avoid }
}

body            { font:10pt Tahoma }
a               { color: #0055BB; text-decoration:underline }
style, title, script, link, meta, area, base, param { display:none }
hr              { border-top-color: #9A9A9A; border-left-color: #9A9A9A; border-bottom-color: #EEEEEE; border-right-color: #EEEEEE; }
pre             { font-size: 10pt; margin-top: 15px; }
.htmltooltip    { border:solid 1px #767676; background-color:white; background-gradient:#E4E5F0; padding: 8px; Font: 9pt Tahoma; }
)css";
    return text;
}
