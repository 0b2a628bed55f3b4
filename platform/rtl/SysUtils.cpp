// Text, number, exception and file helpers of the runtime layer.
#include "platform/rtl/SysUtils.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <typeinfo>

// ---------------------------------------------------------------- root object

String ClassNameOf(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // Template arguments and namespaces are not part of the class library's names.
    if (auto lt = name.find('<'); lt != std::string::npos) name.erase(lt);
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return StrFromAscii(name);
}

String TObject::ClassName() const {
    return ClassNameOf(typeid(*this));
}

// ---------------------------------------------------------------- exceptions

Exception::Exception(const String& msg)
    : FMessage(msg), FWhat(UTF8Encode(msg)), FRaiseAddress(__builtin_extract_return_addr(__builtin_return_address(0))) {
}

Exception::Exception(const String& msg, const void* raiseAddress)
    : FMessage(msg), FWhat(UTF8Encode(msg)), FRaiseAddress(raiseAddress) {}

void Exception::SetMessage(const String& msg) {
    FMessage = msg;
    FWhat = UTF8Encode(msg);
}

String SysErrorMessage(int errorCode) {
    char buf[256];
    const char* text = strerror_r(errorCode, buf, sizeof buf);
    return UTF8Decode(text);
}

void RaiseLastOSError() {
    RaiseLastOSError(errno);
}

void RaiseLastOSError(int errorCode) {
    throw EOSError(Format(RtlConsts::SOSError, {errorCode, SysErrorMessage(errorCode)}), errorCode);
}

// ---------------------------------------------------------------- text encodings

std::string UTF8Encode(const String& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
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
        uint32_t c = 0, min = 0;
        if ((b & 0xE0) == 0xC0)
            len = 2, c = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            len = 3, c = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            len = 4, c = b & 0x07, min = 0x10000;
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
            while (i < n && (p[i] & 0xC0) == 0x80)
                ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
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
            if (kCp1252High[k] == c || (kCp1252High[k] == 0 && c == 0x80 + k)) {
                mapped = char(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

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

String StrFromAscii(std::string_view s) {
    return String(s.begin(), s.end());
}

// ---------------------------------------------------------------- format settings

TFormatSettings FormatSettings;

TFormatSettings TFormatSettings::Invariant() {
    TFormatSettings fs;
    fs.ShortDateFormat = u"MM/dd/yyyy";
    fs.LongDateFormat = u"dddd, dd MMMMM yyyy HH:mm:ss";
    fs.ShortTimeFormat = u"HH:mm";
    fs.LongTimeFormat = u"HH:mm:ss";
    fs.CurrencyString = u"\u00A4";
    return fs;
}

// ---------------------------------------------------------------- numbers

String IntToStr(int64_t v) {
    return StrFromAscii(std::to_string(v));
}
String UIntToStr(uint64_t v) {
    return StrFromAscii(std::to_string(v));
}

String IntToHex(uint64_t v, int digits) {
    char buf[32];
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
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    hex = false;
    if (i < s.size() && s[i] == u'$')
        hex = true, ++i;
    else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X'))
        hex = true, i += 2;
    else if (i < s.size() && (s[i] == u'x' || s[i] == u'X'))
        hex = true, ++i;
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
    if (neg ? m > uint64_t(INT64_MAX) + 1 : m > uint64_t(INT64_MAX)) return false;
    v = neg ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
    return true;
}

bool TryStrToUInt64(const String& s, uint64_t& v) {
    bool neg, hex;
    uint64_t m;
    if (!ParseInteger(s, neg, m, hex) || (neg && m != 0)) return false;
    v = m;
    return true;
}

bool TryStrToInt(const String& s, int32_t& v) {
    bool neg, hex;
    uint64_t m;
    if (!ParseInteger(s, neg, m, hex)) return false;
    if (hex && !neg && m <= 0xFFFFFFFFull) {
        v = static_cast<int32_t>(static_cast<uint32_t>(m));
        return true;
    }
    if (neg ? m > 0x80000000ull : m > 0x7FFFFFFFull) return false;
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
    return TryStrToUInt64(s, v) && v <= 0xFFFFFFFFull ? uint32_t(v) : def;
}

namespace {
String ApplyDecimalSeparator(std::string text, const TFormatSettings& fs) {
    String out = StrFromAscii(text);
    for (Char& c : out)
        if (c == u'.') c = fs.DecimalSeparator;
    return out;
}

String GroupThousands(const String& fixed, const TFormatSettings& fs) {
    size_t start = (!fixed.empty() && fixed[0] == u'-') ? 1 : 0;
    size_t end = fixed.find(fs.DecimalSeparator);
    if (end == String::npos) end = fixed.size();
    String out = fixed.substr(0, start);
    for (size_t i = start; i < end; ++i) {
        out.push_back(fixed[i]);
        size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0 && fs.ThousandSeparator) out.push_back(fs.ThousandSeparator);
    }
    return out + fixed.substr(end);
}

// The decimal digits of |v| (17 significant, enough to tell doubles apart) and its decimal exponent.
void DecimalDigits(long double v, std::string& digits, int& exponent) {
    char buf[64];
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
    if (int(digits.size()) <= keep) {
        digits.append(keep - digits.size(), '0');
        return;
    }
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (up) {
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
    const int keep = exp + 1 + decimals; // significant digits that survive
    if (keep <= 0) {
        // below the last kept decimal: rounds up only when it reaches half of it
        bool up = keep == 0 && d[0] >= '5';
        std::string frac(size_t(decimals), '0');
        if (up) {
            if (decimals == 0) return "1";
            frac.back() = '1';
        }
        return decimals > 0 ? "0." + frac : "0";
    }
    RoundDigits(d, exp, keep);
    if (int(d.size()) < exp + 1 + decimals) d.append(size_t(exp + 1 + decimals) - d.size(), '0');
    std::string intPart = exp >= 0 ? d.substr(0, size_t(exp + 1)) : "0";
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
    if (std::isinf(v)) return v < 0 ? u"-INF" : u"INF";
    precision = std::clamp(precision, 1, 18);
    const bool negative = std::signbit(v) && v != 0;
    const String sign = negative ? u"-" : u"";
    switch (format) {
    case ffGeneral: {
        if (v == 0) return u"0";
        std::string d;
        int exp;
        SignificantDigits(v, precision, d, exp);
        while (d.size() > 1 && d.back() == '0')
            d.pop_back();
        if (exp < precision && std::fabs(v) >= 0.00001L) {
            std::string out;
            if (exp < 0) {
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
        return sign + ApplyDecimalSeparator(mant, fs) + FormatExponentPart(exp, std::clamp(digits, 0, 4), true);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        if (v != 0 && std::fabs(v) >= std::pow(10.0L, precision)) return FloatToStrF(v, ffExponent, precision, 3, fs);
        String body = ApplyDecimalSeparator(FixedDigits(v, std::clamp(digits, 0, 18)), fs);
        bool allZero =
            std::all_of(body.begin(), body.end(), [&](Char c) { return c == u'0' || c == fs.DecimalSeparator; });
        String s = (negative && !allZero) ? u"-" + body : body;
        if (format == ffFixed) return s;
        s = GroupThousands(s, fs);
        if (format == ffCurrency) {
            bool neg = !s.empty() && s[0] == u'-';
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
        if (c == fs.DecimalSeparator)
            ascii.push_back('.');
        else if (c < 0x80 && c != u'.')
            ascii.push_back(char(c));
        else
            return false;
    }
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    if (*first == '+') ++first;
    if (first == last) return false;
    for (const char* p = first; p < last; ++p) // no hexadecimal, infinities or NaN texts
        if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == 'e' || *p == 'E' || *p == '-' ||
              *p == '+'))
            return false;
    double d = 0;
    auto r = std::from_chars(first, last, d, std::chars_format::general);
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
TVarRec::TVarRec(const char* v) : FKind(TKind::vkString), FStr(UTF8Decode(v ? v : "")) {}

namespace {
[[noreturn]] void FormatError(const String& fmt) {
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
        int number = -1;
        bool left = false;
        int width = -1, precision = -1;
        size_t save = i;
        if (takeNumber(number) && i < fmt.size() && fmt[i] == u':') {
            next = number;
            ++i;
        } else {
            i = save;
        }
        if (i < fmt.size() && fmt[i] == u'-') left = true, ++i;
        takeNumber(width);
        if (i < fmt.size() && fmt[i] == u'.') {
            ++i;
            if (!takeNumber(precision)) precision = 0;
        }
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
            if (type == u'u' && a.Kind() == K::vkInteger) v = uint32_t(v);
            bool neg = v < 0 && a.Kind() != K::vkUInt64 && type == u'd';
            uint64_t mag = neg ? 0 - uint64_t(v) : uint64_t(v);
            if (type == u'u' && v < 0 && a.Kind() != K::vkInteger) mag = uint64_t(v);
            piece = (neg ? u"-" : u"") + PadDigits(UIntToStr(mag), precision);
            break;
        }
        case u'x': {
            if (!isInt && a.Kind() != K::vkPointer) FormatError(fmt);
            uint64_t v = uint64_t(a.AsInt());
            if (a.Kind() == K::vkInteger) v = uint32_t(v);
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
            if (precision >= 0 && size_t(precision) < piece.size()) piece.resize(precision);
            break;
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm': {
            if (a.Kind() != K::vkExtended) FormatError(fmt);
            long double v = a.AsFloat();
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

// ---------------------------------------------------------------- strings

String Trim(const String& s) {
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
String IcuCase(const String& s, bool upper) {
    if (s.empty()) return s;
    String out(s.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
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
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameStr(const String& a, const String& b) {
    return a == b;
}
bool SameText(const String& a, const String& b) {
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
    return PosText(sub, s) > 0;
}

int Pos(const String& sub, const String& s, int offset) {
    if (sub.empty() || offset < 1 || size_t(offset) > s.size()) return 0;
    size_t p = s.find(sub, offset - 1);
    return p == String::npos ? 0 : int(p) + 1;
}

int PosText(const String& sub, const String& s) {
    return Pos(UpperCase(sub), UpperCase(s));
}

String Copy(const String& s, int index, int count) {
    if (index < 1) index = 1;
    if (count <= 0 || size_t(index) > s.size()) return {};
    return s.substr(index - 1, count);
}
String LeftStr(const String& s, int count) {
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
    if (oldPattern.empty()) return s;
    const bool ignoreCase = flags & rfIgnoreCase;
    String hay = ignoreCase ? AnsiUpperCase(s) : s;
    String needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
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

size_t SafeCutLength(const String& s, size_t maxUnits) {
    if (s.size() <= maxUnits) return s.size();
    if (maxUnits > 0 && s[maxUnits - 1] >= 0xD800 && s[maxUnits - 1] <= 0xDBFF) return maxUnits - 1;
    return maxUnits;
}

// ---------------------------------------------------------------- GUIDs and randomness

void SystemRandomBytes(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseLastOSError();
        }
        p += n;
        count -= size_t(n);
    }
}

uint32_t SystemRandomUInt32() {
    uint32_t v;
    SystemRandomBytes(&v, sizeof v);
    return v;
}

uint32_t SystemRandomRange(uint32_t range) {
    if (range <= 1) return 0;
    const uint32_t limit = UINT32_MAX - UINT32_MAX % range; // reject the biased tail
    uint32_t v;
    do
        v = SystemRandomUInt32();
    while (v >= limit);
    return v % range;
}

TGUID TGUID::NewGuid() {
    TGUID g;
    uint8_t b[16];
    SystemRandomBytes(b, sizeof b);
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    g.D1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    g.D2 = uint16_t(b[4] << 8 | b[5]);
    g.D3 = uint16_t(b[6] << 8 | b[7]);
    std::memcpy(g.D4, b + 8, 8);
    return g;
}

String GUIDToString(const TGUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                  g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return StrFromAscii(buf);
}

bool TryStringToGUID(const String& s, TGUID& g) {
    if (s.size() != 38 || s[0] != u'{' || s[37] != u'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s[i] != u'-' : !IsHexDigit(s[i])) return false;
    }
    auto hex = [&](size_t from, size_t count) {
        uint32_t v = 0;
        for (size_t i = from; i < from + count; ++i) {
            Char c = s[i];
            v = v * 16 + (IsAsciiDigit(c) ? c - u'0' : (AsciiUpper(c) - u'A' + 10));
        }
        return v;
    };
    g.D1 = hex(1, 8);
    g.D2 = uint16_t(hex(10, 4));
    g.D3 = uint16_t(hex(15, 4));
    g.D4[0] = uint8_t(hex(20, 2));
    g.D4[1] = uint8_t(hex(22, 2));
    for (int k = 0; k < 6; ++k)
        g.D4[2 + k] = uint8_t(hex(25 + 2 * k, 2));
    return true;
}

TGUID StringToGUID(const String& s) {
    TGUID g;
    if (!TryStringToGUID(s, g)) throw EConvertError(Format(RtlConsts::SInvalidGUID, {s}));
    return g;
}

// ---------------------------------------------------------------- files and paths

std::string ToNativePath(const String& path) {
    return UTF8Encode(path);
}
String FromNativePath(const std::string& path) {
    return UTF8Decode(path);
}

namespace {
size_t LastDelimiter(const String& path) {
    size_t p = path.find_last_of(u"/");
    return p;
}
} // namespace

String ExtractFilePath(const String& path) {
    size_t p = LastDelimiter(path);
    return p == String::npos ? String() : path.substr(0, p + 1);
}
String ExtractFileDir(const String& path) {
    size_t p = LastDelimiter(path);
    if (p == String::npos) return {};
    return p == 0 ? String(u"/") : path.substr(0, p);
}
String ExtractFileName(const String& path) {
    size_t p = LastDelimiter(path);
    return p == String::npos ? path : path.substr(p + 1);
}
String ExtractFileExt(const String& path) {
    size_t p = path.find_last_of(u"./");
    return (p == String::npos || path[p] != u'.') ? String() : path.substr(p);
}
String ChangeFileExt(const String& path, const String& ext) {
    size_t p = path.find_last_of(u"./");
    if (p == String::npos || path[p] != u'.') return path + ext;
    return path.substr(0, p) + ext;
}
String IncludeTrailingPathDelimiter(const String& path) {
    return (!path.empty() && path.back() == PathDelim) ? path : path + PathDelim;
}
String ExcludeTrailingPathDelimiter(const String& path) {
    return (path.size() > 1 && path.back() == PathDelim) ? path.substr(0, path.size() - 1) : path;
}

bool FileExists(const String& path) {
    struct stat st;
    return !path.empty() && ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool DirectoryExists(const String& path) {
    struct stat st;
    return !path.empty() && ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool ForceDirectories(const String& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ToNativePath(path)), ec);
    return DirectoryExists(path);
}
bool DeleteFile(const String& path) {
    return ::unlink(ToNativePath(path).c_str()) == 0;
}
bool RenameFile(const String& oldName, const String& newName) {
    return ::rename(ToNativePath(oldName).c_str(), ToNativePath(newName).c_str()) == 0;
}
int64_t FileSizeOf(const String& path) {
    struct stat st;
    if (::stat(ToNativePath(path).c_str(), &st) != 0) return -1;
    return st.st_size;
}
String GetCurrentDir() {
    std::error_code ec;
    return FromNativePath(std::filesystem::current_path(ec).string());
}

namespace {
std::vector<String>& ProgramArguments() {
    static std::vector<String> args;
    return args;
}
} // namespace

void SetProgramArguments(int argc, char** argv) {
    auto& args = ProgramArguments();
    args.clear();
    for (int i = 0; i < argc; ++i)
        args.push_back(FromNativePath(argv[i]));
}

String GetModuleFileName() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? FromNativePath(std::string(buf, size_t(n))) : String();
}

String ParamStr(int index) {
    if (index == 0) return GetModuleFileName();
    auto& args = ProgramArguments();
    return (index > 0 && size_t(index) < args.size()) ? args[index] : String();
}

int ParamCount() {
    auto& args = ProgramArguments();
    return args.empty() ? 0 : int(args.size()) - 1;
}

String GetEnvironmentVariable(const String& name) {
    const char* v = std::getenv(UTF8Encode(name).c_str());
    return v ? FromNativePath(v) : String();
}

void Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
