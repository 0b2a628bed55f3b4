// Number conversion and Format of SysUtils.h.
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- numbers

String IntToStr(int64_t v) {
    return StrFromAscii(std::to_string(v));
}
String UIntToStr(uint64_t v) {
    return StrFromAscii(std::to_string(v));
}

String IntToHex(uint64_t v, int digits) {
    char buf[32];
    // digits is a minimum width and never cuts the number: 255 with 4 digits gives "00FF", while
    // 0x1234 with 2 digits stays "1234". The clamp also keeps the text well inside buf.
    std::snprintf(buf, sizeof buf, "%0*llX", std::clamp(digits, 0, 16), static_cast<unsigned long long>(v));
    return StrFromAscii(buf);
}

namespace {
// The class library's Val for integers: blanks, sign, '$' / 0x / x for hexadecimal, no trailing text.
bool ParseInteger(const String& s, bool& negative, uint64_t& magnitude, bool& hex) {
    size_t i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    negative = false;
    // The sign comes before any hexadecimal prefix, so "-$10" parses as magnitude 16 with negative
    // set.
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    hex = false;
    if (i < s.size() && s[i] == u'$')
        hex = true, ++i;
    else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X'))
        hex = true, i += 2;
    else if (i < s.size() && (s[i] == u'x' || s[i] == u'X'))
        hex = true, ++i;
    // Rejects texts with nothing after the sign or prefix, such as "", "-" and "$". magnitude is
    // still unset at this point, so callers must not read it after a false result.
    if (i >= s.size()) return false;
    magnitude = 0;
    for (; i < s.size(); ++i) {
        Char c = s[i];
        unsigned d;
        if (IsAsciiDigit(c))
            d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        unsigned base = hex ? 16 : 10;
        // Tests before multiplying, so the product cannot wrap. With magnitude 1844674407370955161
        // in base 10, a next digit of 5 still fits and gives UINT64_MAX, while 6 lowers the bound
        // to 1844674407370955160 and is refused.
        if (magnitude > (UINT64_MAX - d) / base) return false;
        magnitude = magnitude * base + d;
    }
    return true;
}
} // namespace

bool TryStrToInt64(const String& s, int64_t& v) {
    bool neg, hex;
    uint64_t m;
    if (!ParseInteger(s, neg, m, hex)) return false;
    if (hex && !neg) {
        v = static_cast<int64_t>(m); // hexadecimal covers the whole 64-bit pattern
        return true;
    }
    // The negative side reaches one further than the positive one, so that INT64_MIN can be
    // parsed.
    if (neg ? m > uint64_t(INT64_MAX) + 1 : m > uint64_t(INT64_MAX)) return false;
    // Negating while still unsigned avoids signed overflow when m is 2^63.
    v = neg ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
    return true;
}

bool TryStrToUInt64(const String& s, uint64_t& v) {
    bool neg, hex;
    uint64_t m;
    // "-0" is accepted, as its magnitude is zero; other negative numbers are refused.
    if (!ParseInteger(s, neg, m, hex) || (neg && m != 0)) return false;
    v = m;
    return true;
}

bool TryStrToInt(const String& s, int32_t& v) {
    bool neg, hex;
    uint64_t m;
    if (!ParseInteger(s, neg, m, hex)) return false;
    // Up to eight significant hexadecimal digits are taken as a 32-bit pattern, so "$FFFFFFFF"
    // gives -1. Larger or negated hexadecimal values go through the ordinary range check below.
    if (hex && !neg && m <= 0xFFFFFFFFull) {
        v = static_cast<int32_t>(static_cast<uint32_t>(m));
        return true;
    }
    if (neg ? m > 0x80000000ull : m > 0x7FFFFFFFull) return false;
    // m can be 0x80000000 here, which does not fit in int32_t, so the negation is done in 64 bits.
    v = neg ? static_cast<int32_t>(-static_cast<int64_t>(m)) : static_cast<int32_t>(m);
    return true;
}

int32_t StrToInt(const String& s) {
    int32_t v;
    if (!TryStrToInt(s, v)) throw EConvertError(Format(RtlConsts::SInvalidInteger, {s}));
    return v;
}

int64_t StrToInt64(const String& s) {
    int64_t v;
    if (!TryStrToInt64(s, v)) throw EConvertError(Format(RtlConsts::SInvalidInteger, {s}));
    return v;
}

int32_t StrToIntDef(const String& s, int32_t def) {
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(const String& s, int64_t def) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

uint32_t StrToUIntDef(const String& s, uint32_t def) {
    uint64_t v;
    // The range is checked before the narrowing cast; otherwise 4294967296 would wrap to 0 instead
    // of giving def.
    return TryStrToUInt64(s, v) && v <= 0xFFFFFFFFull ? uint32_t(v) : def;
}

namespace {
String ApplyDecimalSeparator(std::string text, const TFormatSettings& fs) {
    String out = StrFromAscii(text);
    // The digit builders below write '.', whatever the settings say, and this is where it turns
    // into the configured separator.
    for (Char& c : out)
        if (c == u'.') c = fs.DecimalSeparator;
    return out;
}

String GroupThousands(const String& fixed, const TFormatSettings& fs) {
    size_t start = (!fixed.empty() && fixed[0] == u'-') ? 1 : 0;
    // fixed must already carry the separator of the same fs, or the decimals would be grouped as
    // well.
    size_t end = fixed.find(fs.DecimalSeparator);
    if (end == String::npos) end = fixed.size();
    String out = fixed.substr(0, start);
    for (size_t i = start; i < end; ++i) {
        out.push_back(fixed[i]);
        // A separator follows a digit when a multiple of three integer digits remains. In
        // "-1234567.89", 6 remain after the '1' and 3 after the '4', giving "-1,234,567.89" with a
        // comma. A zero ThousandSeparator turns grouping off.
        size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0 && fs.ThousandSeparator) out.push_back(fs.ThousandSeparator);
    }
    return out + fixed.substr(end);
}

// The decimal digits of |v| (17 significant, enough to tell doubles apart) and its decimal exponent.
void DecimalDigits(long double v, std::string& digits, int& exponent) {
    char buf[64];
    // v must be finite, since the text of an infinity or NaN has no exponent for strchr to find;
    // FloatToStrF returns early for both. For 1234.5 the text is "1.2345000000000000e+03", so
    // digits becomes "12345000000000000" and exponent 3.
    std::snprintf(buf, sizeof buf, "%.16Le", std::fabs(v));
    const char* e = std::strchr(buf, 'e');
    exponent = std::atoi(e + 1);
    digits.clear();
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') digits.push_back(*p);
}

// Keeps `keep` leading digits, rounding half away from zero on the decimal digits as the class library does.
void RoundDigits(std::string& digits, int& exponent, int keep) {
    if (keep < 0) {
        digits = "0";
        return;
    }
    // Too few digits are padded with zeros, so the result has exactly keep digits.
    if (int(digits.size()) <= keep) {
        digits.append(keep - digits.size(), '0');
        return;
    }
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (up) {
        // The carry runs left through the nines. If it passes the first digit, a '1' goes in
        // front, the last zero is dropped to keep the length, and the exponent grows: "996" kept
        // to 2 digits becomes "10" with exponent + 1.
        int i = keep - 1;
        while (i >= 0 && digits[size_t(i)] == '9')
            digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++digits[size_t(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
}

// Digits and decimal exponent of v rounded to `precision` significant digits.
void SignificantDigits(long double v, int precision, std::string& digits, int& exponent) {
    DecimalDigits(v, digits, exponent);
    RoundDigits(digits, exponent, std::clamp(precision, 1, 18));
}

// |v| with `decimals` digits after the point, rounded half away from zero.
std::string FixedDigits(long double v, int decimals) {
    if (v == 0) return decimals > 0 ? "0." + std::string(size_t(decimals), '0') : "0";
    std::string d;
    int exp;
    DecimalDigits(v, d, exp);
    // exp + 1 digits stand before the point, so 12.346 with 2 decimals has exp 1 and keeps 4
    // digits.
    const int keep = exp + 1 + decimals; // significant digits that survive
    if (keep <= 0) {
        // below the last kept decimal: rounds up only when it reaches half of it
        bool up = keep == 0 && d[0] >= '5';
        // Only the last decimal can become 1 here: 0.007 with 2 decimals has exp -3 and keep 0,
        // its first digit is at least 5, and the result is "0.01". With no decimals, 0.6 rounds to
        // "1".
        std::string frac(size_t(decimals), '0');
        if (up) {
            if (decimals == 0) return "1";
            frac.back() = '1';
        }
        return decimals > 0 ? "0." + frac : "0";
    }
    RoundDigits(d, exp, keep);
    // A carry in RoundDigits raises exp without lengthening d, so one digit may be missing. 0.96
    // with 1 decimal becomes "1" with exp 0 and needs this zero to give "1.0".
    if (int(d.size()) < exp + 1 + decimals) d.append(size_t(exp + 1 + decimals) - d.size(), '0');
    std::string intPart = exp >= 0 ? d.substr(0, size_t(exp + 1)) : "0";
    // For values below 1 the zeros between the point and the first digit are put back: 0.0123 with
    // 3 decimals has d "12" and exp -2, giving "012".
    std::string fracPart = exp >= 0 ? d.substr(size_t(exp + 1)) : std::string(size_t(-exp - 1), '0') + d;
    fracPart.resize(size_t(decimals), '0');
    return decimals > 0 ? intPart + "." + fracPart : intPart;
}

String FormatExponentPart(int exponent, int minDigits, bool plusSign) {
    std::string s = "E";
    if (exponent < 0)
        s += '-';
    else if (plusSign)
        s += '+';
    std::string d = std::to_string(std::abs(exponent));
    if (int(d.size()) < minDigits) d.insert(0, minDigits - d.size(), '0');
    return StrFromAscii(s + d);
}
} // namespace

String FloatToStrF(long double v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    if (std::isnan(v)) return u"NAN";
    // Infinities and NaN must leave here, because the digit extraction below works on finite
    // values only. These texts do not depend on fs.
    if (std::isinf(v)) return v < 0 ? u"-INF" : u"INF";
    precision = std::clamp(precision, 1, 18);
    // Negative zero is treated as plain zero and gets no sign.
    const bool negative = std::signbit(v) && v != 0;
    const String sign = negative ? u"-" : u"";
    switch (format) {
    case ffGeneral: {
        if (v == 0) return u"0";
        std::string d;
        int exp;
        SignificantDigits(v, precision, d, exp);
        // General format shows no trailing zeros, but at least one digit must stay.
        while (d.size() > 1 && d.back() == '0')
            d.pop_back();
        // Plain notation is used while the integer part fits into precision digits and the value
        // is not tiny. With precision 15, 1E14 is written out in full and 1E15 is not.
        if (exp < precision && std::fabs(v) >= 0.00001L) {
            std::string out;
            if (exp < 0) {
                // The three cases place the point before, after or inside the digits: "123" with
                // exp -3 gives "0.00123", "15" with exp 3 gives "1500", and "12345" with exp 3
                // gives "1234.5".
                out = "0." + std::string(-exp - 1, '0') + d;
            } else if (int(d.size()) <= exp + 1) {
                out = d + std::string(exp + 1 - d.size(), '0');
            } else {
                out = d.substr(0, exp + 1) + "." + d.substr(exp + 1);
            }
            return sign + ApplyDecimalSeparator(out, fs);
        }
        std::string mant = d.substr(0, 1);
        if (d.size() > 1) mant += "." + d.substr(1);
        return sign + ApplyDecimalSeparator(mant, fs) + FormatExponentPart(exp, std::clamp(digits, 0, 4), false);
    }
    case ffExponent: {
        std::string d;
        int exp = 0;
        if (v == 0)
            d = std::string(precision, '0');
        else
            SignificantDigits(v, precision, d, exp);
        std::string mant = d.substr(0, 1);
        if (d.size() > 1) mant += "." + d.substr(1);
        // Unlike general format, this keeps trailing zeros and writes a plus sign: 12345 with
        // precision 3 and digits 3 gives "1.23E+004".
        return sign + ApplyDecimalSeparator(mant, fs) + FormatExponentPart(exp, std::clamp(digits, 0, 4), true);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // Values with more integer digits than precision switch to exponent format, for currency
        // and number formats too, and then carry neither grouping nor currency string.
        if (v != 0 && std::fabs(v) >= std::pow(10.0L, precision)) return FloatToStrF(v, ffExponent, precision, 3, fs);
        String body = ApplyDecimalSeparator(FixedDigits(v, std::clamp(digits, 0, 18)), fs);
        // The sign is decided after rounding, so -0.001 with 2 decimals prints "0.00" and not
        // "-0.00".
        bool allZero =
            std::all_of(body.begin(), body.end(), [&](Char c) { return c == u'0' || c == fs.DecimalSeparator; });
        String s = (negative && !allZero) ? u"-" + body : body;
        if (format == ffFixed) return s;
        s = GroupThousands(s, fs);
        if (format == ffCurrency) {
            bool neg = !s.empty() && s[0] == u'-';
            // The minus sign goes in front of the currency string, so the string is inserted
            // between the sign and the digits.
            return neg ? u"-" + fs.CurrencyString + s.substr(1) : fs.CurrencyString + s;
        }
        return s;
    }
    }
    return {};
}

String FloatToStrF(long double v, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(v, format, precision, digits, FormatSettings);
}
String FloatToStr(long double v, const TFormatSettings& fs) {
    return FloatToStrF(v, ffGeneral, 15, 0, fs);
}
String FloatToStr(long double v) {
    return FloatToStr(v, FormatSettings);
}

bool TryStrToFloat(const String& s, double& v, const TFormatSettings& fs) {
    String t = Trim(s);
    if (t.empty()) return false;
    std::string ascii;
    ascii.reserve(t.size());
    for (Char c : t) {
        // The configured separator is mapped to '.', the only one from_chars knows. A literal '.'
        // is refused when the separator is something else, so "1.5" fails under a comma setting
        // instead of being misread.
        if (c == fs.DecimalSeparator)
            ascii.push_back('.');
        else if (c < 0x80 && c != u'.')
            ascii.push_back(char(c));
        else
            return false;
    }
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    // from_chars does not accept a leading plus sign. ascii cannot be empty here, because t was
    // not.
    if (*first == '+') ++first;
    if (first == last) return false;
    for (const char* p = first; p < last; ++p) // no hexadecimal, infinities or NaN texts
        if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == 'e' || *p == 'E' || *p == '-' ||
              *p == '+'))
            return false;
    double d = 0;
    auto r = std::from_chars(first, last, d, std::chars_format::general);
    // The whole text must be used up, which rejects "1.5e" and "1-2"; numbers out of range for a
    // double, such as "1e999", fail through r.ec. v is written only after both checks.
    if (r.ec != std::errc() || r.ptr != last) return false;
    v = d;
    return true;
}

bool TryStrToFloat(const String& s, double& v) {
    return TryStrToFloat(s, v, FormatSettings);
}

long double StrToFloat(const String& s, const TFormatSettings& fs) {
    double v;
    if (!TryStrToFloat(s, v, fs)) throw EConvertError(Format(RtlConsts::SInvalidFloat, {s}));
    // The text is parsed as a double and then widened, so the long double result carries no more
    // than double precision.
    return v;
}
long double StrToFloat(const String& s) {
    return StrToFloat(s, FormatSettings);
}
long double StrToFloatDef(const String& s, long double def, const TFormatSettings& fs) {
    double v;
    return TryStrToFloat(s, v, fs) ? v : def;
}
long double StrToFloatDef(const String& s, long double def) {
    return StrToFloatDef(s, def, FormatSettings);
}

String BoolToStr(bool b, bool useBoolStrs) {
    if (useBoolStrs) return b ? u"True" : u"False";
    return b ? u"-1" : u"0";
}

bool TryStrToBool(const String& s, bool& v) {
    if (SameText(s, u"True")) return v = true, true;
    if (SameText(s, u"False")) return v = false, true;
    double d;
    // Numbers are read with fixed settings, so the result does not change with the global
    // FormatSettings. Any nonzero number counts as true, which covers the "-1" and "0" that
    // BoolToStr writes.
    if (TryStrToFloat(s, d, TFormatSettings::EnUS())) return v = d != 0, true;
    return false;
}

bool StrToBool(const String& s) {
    bool v;
    if (!TryStrToBool(s, v)) throw EConvertError(Format(RtlConsts::SInvalidBoolean, {s}));
    return v;
}

bool StrToBoolDef(const String& s, bool def) {
    bool v;
    return TryStrToBool(s, v) ? v : def;
}

// ---------------------------------------------------------------- Format

TVarRec::TVarRec(const std::string& v) : FKind(TKind::vkString), FStr(UTF8Decode(v)) {}
// A null pointer is turned into an empty string.
TVarRec::TVarRec(const char* v) : FKind(TKind::vkString), FStr(UTF8Decode(v ? v : "")) {}

namespace {
[[noreturn]] void FormatError(const String& fmt) {
    // SInvalidFormat must itself be a valid format for one string argument; otherwise Format would
    // come back here without end.
    throw EConvertError(Format(RtlConsts::SInvalidFormat, {fmt}));
}

String PadDigits(String digits, int precision) {
    if (precision >= 0 && int(digits.size()) < precision) digits.insert(0, precision - digits.size(), u'0');
    return digits;
}
} // namespace

String Format(const String& fmt, TFormatArgs argList, const TFormatSettings& fs) {
    const TVarRec* args = argList.begin();
    const int argCount = int(argList.size());
    String out;
    out.reserve(fmt.size() + 16 * argCount);
    int next = 0;
    size_t i = 0;
    auto takeNumber = [&](int& value) -> bool { // digits or '*' (taken from the arguments)
        if (i < fmt.size() && fmt[i] == u'*') {
            ++i;
            if (next >= argCount || args[next].Kind() == TVarRec::TKind::vkString) FormatError(fmt);
            value = int(args[next++].AsInt());
            return true;
        }
        if (i >= fmt.size() || !IsAsciiDigit(fmt[i])) return false;
        value = 0;
        while (i < fmt.size() && IsAsciiDigit(fmt[i]))
            value = std::min(value * 10 + (fmt[i++] - u'0'), 1 << 20);
        return true;
    };
    while (i < fmt.size()) {
        Char c = fmt[i++];
        if (c != u'%') {
            out.push_back(c);
            continue;
        }
        if (i < fmt.size() && fmt[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        // -1 marks a width or precision that was not given, which differs from an explicit 0.
        int number = -1;
        bool left = false;
        int width = -1, precision = -1;
        size_t save = i;
        if (takeNumber(number) && i < fmt.size() && fmt[i] == u':') {
            // An index such as the 1 in "%1:s" moves next, so later specifiers without an index
            // carry on from the argument after it.
            next = number;
            ++i;
        } else {
            // Digits without a colon were a width: for "%5d" the position goes back and the 5 is
            // read again below.
            i = save;
        }
        if (i < fmt.size() && fmt[i] == u'-') left = true, ++i;
        takeNumber(width);
        if (i < fmt.size() && fmt[i] == u'.') {
            ++i;
            if (!takeNumber(precision)) precision = 0;
        }
        // Covers both a format that ends inside a specifier and one that asks for more arguments
        // than were passed.
        if (i >= fmt.size() || next >= argCount) FormatError(fmt);
        const Char type = AsciiLower(fmt[i++]);
        const TVarRec& a = args[next++];
        using K = TVarRec::TKind;
        const bool isInt = a.Kind() == K::vkInteger || a.Kind() == K::vkInt64 || a.Kind() == K::vkUInt64;
        String piece;
        switch (type) {
        case u'd':
        case u'u': {
            if (!isInt) FormatError(fmt);
            int64_t v = a.AsInt();
            // A 32-bit integer is cut to its own width first, so -1 prints as 4294967295 and not
            // as a 64-bit value.
            if (type == u'u' && a.Kind() == K::vkInteger) v = uint32_t(v);
            bool neg = v < 0 && a.Kind() != K::vkUInt64 && type == u'd';
            // The unsigned negation also gives the right magnitude for INT64_MIN, which has no
            // positive int64_t counterpart.
            uint64_t mag = neg ? 0 - uint64_t(v) : uint64_t(v);
            if (type == u'u' && v < 0 && a.Kind() != K::vkInteger) mag = uint64_t(v);
            // Zeros are added before the sign, so precision counts digits only: -42 with "%.5d"
            // gives "-00042".
            piece = (neg ? u"-" : u"") + PadDigits(UIntToStr(mag), precision);
            break;
        }
        case u'x': {
            if (!isInt && a.Kind() != K::vkPointer) FormatError(fmt);
            uint64_t v = uint64_t(a.AsInt());
            if (a.Kind() == K::vkInteger) v = uint32_t(v);
            // Padding is left to PadDigits because IntToHex stops at 16 digits, while precision
            // may ask for more.
            piece = PadDigits(IntToHex(v, 0), precision);
            break;
        }
        case u'p': {
            if (!isInt && a.Kind() != K::vkPointer) FormatError(fmt);
            piece = IntToHex(uint64_t(a.AsInt()), int(sizeof(void*) * 2));
            break;
        }
        case u's': {
            if (a.Kind() != K::vkString && a.Kind() != K::vkChar) FormatError(fmt);
            piece = a.AsString();
            // For strings, precision is a maximum length and cuts the text; for integers it is a
            // minimum number of digits.
            if (precision >= 0 && size_t(precision) < piece.size()) piece.resize(precision);
            break;
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm': {
            // Integer arguments are not converted: passing one to a floating-point specifier
            // raises the format error.
            if (a.Kind() != K::vkExtended) FormatError(fmt);
            long double v = a.AsFloat();
            // For 'e' and 'g' precision means significant digits, 15 by default; for 'f', 'n' and
            // 'm' it means decimals, 2 by default, with 18 as the limit beyond which FloatToStrF
            // switches to exponent format.
            if (type == u'e')
                piece = FloatToStrF(v, ffExponent, precision < 0 ? 15 : precision, 3, fs);
            else if (type == u'f')
                piece = FloatToStrF(v, ffFixed, 18, precision < 0 ? 2 : precision, fs);
            else if (type == u'g')
                piece = FloatToStrF(v, ffGeneral, precision < 0 ? 15 : precision, 0, fs);
            else if (type == u'n')
                piece = FloatToStrF(v, ffNumber, 18, precision < 0 ? 2 : precision, fs);
            else
                piece = FloatToStrF(v, ffCurrency, 18, precision < 0 ? 2 : precision, fs);
            break;
        }
        default:
            FormatError(fmt);
        }
        // Width only pads with blanks and never shortens, so a longer piece goes out whole.
        if (width > 0 && size_t(width) > piece.size()) {
            String pad(width - piece.size(), u' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

String Format(const String& fmt, TFormatArgs args) {
    return Format(fmt, args, FormatSettings);
}

std::string FormatUtf8(const std::string& fmt, TFormatArgs args) {
    return UTF8Encode(Format(UTF8Decode(fmt), args));
}
