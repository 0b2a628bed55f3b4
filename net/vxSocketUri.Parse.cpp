// TUri: parsing a text into components, the scheme registry, the properties and the textual forms.
// The parser works on positions in the trimmed text; every component it stores is a piece of that text, so
// nothing it builds is larger than a small multiple of its input (escaping at most triples a character).
#include <algorithm>
#include <map>

#include "net/vxSocketUri.IPAddress.h"
#include "net/vxSocketUri.h"

namespace {

constexpr size_t npos = String::npos;
const String cRelativeUriError = u"This operation is not supported for a relative URI.";
const String cFormatUndetermined = u"Invalid URI: The format of the URI could not be determined.";

// A Port of -1 means that the scheme has no default port.
struct TSchemeDefault {
    const char16_t* Scheme;
    int32_t Port;
};
// Names must be in lower case, because FindUriParser lower-cases the scheme it looks up.
constexpr TSchemeDefault cRegisteredSchemes[] = {
    {u"file", -1},   {u"ftp", 21},      {u"gopher", 70},  {u"http", 80},  {u"https", 443},
    {u"mailto", 25}, {u"net.pipe", -1}, {u"net.tcp", -1}, {u"news", 119}, {u"nntp", 119},
    {u"ldap", 389},  {u"sip", 5060},    {u"sips", 5061},
};

struct TSchemeDelimiter {
    const char16_t* Scheme;
    const char16_t* Delimiter;
};
constexpr TSchemeDelimiter cSchemeDelimiters[] = {
    {u"http", u"://"}, {u"https", u"://"}, {u"ftp", u"://"},  {u"file", u"://"},
    {u"mailto", u":"}, {u"news", u":"},    {u"nntp", u"://"}, {u"gopher", u"://"},
};

// A scheme outside this list needs "//" to get a host; without it the parser keeps the rest as an
// opaque path. So "sip:bob@host" is opaque although sip has a registered parser.
constexpr const char16_t* cPredefinedSchemes[] = {u"http",   u"https",  u"file", u"ftp",      u"nntp",
                                                  u"gopher", u"mailto", u"news", u"net.pipe", u"net.tcp"};

bool IsOneOf(const String& s, std::initializer_list<const char16_t*> set) {
    for (const char16_t* e : set)
        if (s == e) return true;
    return false;
}

size_t FindFrom(const String& s, Char c, size_t from) {
    return from >= s.size() ? npos : s.find(c, from);
}

// Strict form only: four decimal parts of one to three digits, each at most 255. The shorter forms
// that TIPAddress::TryParse reads, such as "10.1", are not IPv4 here and CheckHostName reports
// them as Dns.
bool IsIPv4HostText(const String& name) {
    const TStringDynArray parts = SplitString(name, u".");
    if (parts.size() != 4) return false;
    for (const String& p : parts) {
        if (p.empty() || p.size() > 3) return false;
        for (Char c : p)
            if (!IsAsciiDigit(c)) return false;
        if (StrToIntDef(p, 256) > 255) return false;
    }
    return true;
}

// The counter belongs to the label being read; a dot starts the next one, so a dot counts towards it.
bool IsDnsHostText(const String& name) {
    // The first label may have 63 characters; a later one has 62, since its dot is counted too. An
    // empty name would pass, so CheckHostName tests for that beforehand.
    int counter = 0;
    for (Char c : name) {
        if (counter == 0) {
            if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) return false;
        } else if (c == u'.') {
            counter = 0;
        } else if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'-' && c != u'_') {
            return false;
        }
        if (++counter >= 64) return false;
    }
    return true;
}

// A decimal port; -1 for anything else (signs, other characters, values far out of range).
int32_t ReadPort(const String& t) {
    // Ten digits at most keep the sum far inside 64 bits, so it cannot overflow before the
    // INT32_MAX test. Values such as 70000 are returned as they are, and the caller applies the
    // 65535 limit.
    if (t.empty() || t.size() > 10) return -1;
    int64_t v = 0;
    for (Char c : t) {
        if (!IsAsciiDigit(c)) return -1;
        v = v * 10 + (c - u'0');
    }
    return v > INT32_MAX ? -1 : int32_t(v);
}

String Replace(String s, Char from, Char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// Bob Jenkins' lookup3 hashlittle, the class library's string hash.
uint32_t Rot(uint32_t x, int k) {
    // k must lie between 1 and 31, as a shift by 32 bits is undefined.
    return (x << k) | (x >> (32 - k));
}

uint32_t HashLittle(const uint8_t* k, size_t length, uint32_t initval) {
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + uint32_t(length) + initval;
    // Builds the word byte by byte, lowest first, which works for any alignment of k and for fewer
    // than four bytes.
    auto word = [&](size_t i, size_t n) {
        uint32_t w = 0;
        for (size_t j = 0; j < n; ++j)
            w |= uint32_t(k[i + j]) << (8 * j);
        return w;
    };
    // The test is "more than 12", so a last full block of 12 bytes is left for the final mixing
    // below. After the loop a non-empty input has 1 to 12 bytes left.
    while (length > 12) {
        a += word(0, 4);
        b += word(4, 4);
        c += word(8, 4);
        a -= c, a ^= Rot(c, 4), c += b;
        b -= a, b ^= Rot(a, 6), a += c;
        c -= b, c ^= Rot(b, 8), b += a;
        a -= c, a ^= Rot(c, 16), c += b;
        b -= a, b ^= Rot(a, 19), a += c;
        c -= b, c ^= Rot(b, 4), b += a;
        length -= 12;
        k += 12;
    }
    // Reached only for an empty input, whose hash is the plain start value.
    if (length == 0) return c;
    a += word(0, std::min<size_t>(length, 4));
    if (length > 4) b += word(4, std::min<size_t>(length - 4, 4));
    if (length > 8) c += word(8, length - 8);
    // The final mixing spreads the last bytes over c, which alone is returned. The order of the
    // steps and the rotation counts define the hash, so changing either changes every result.
    c ^= b, c -= Rot(b, 14);
    a ^= c, a -= Rot(c, 11);
    b ^= a, b -= Rot(a, 25);
    c ^= b, c -= Rot(b, 16);
    a ^= c, a -= Rot(c, 4);
    b ^= a, b -= Rot(a, 14);
    c ^= b, c -= Rot(b, 24);
    return c;
}

// Hashes the raw bytes of the characters and is therefore case-sensitive; GetHashCode lower-cases
// the parts that are compared without regard to case.
int32_t StringHash(const String& s) {
    return int32_t(HashLittle(reinterpret_cast<const uint8_t*>(s.data()), s.size() * sizeof(Char), 0));
}

} // namespace

// ---------------------------------------------------------------- parsers

const TUriParser* FindUriParser(const String& lScheme) {
    // The registry owns the parsers and keeps them until the program ends, so a caller may hold
    // the returned pointer but must not delete it.
    if (lScheme.empty()) return nullptr;
    // Built once, on first use, and only read afterwards.
    static const std::map<String, std::unique_ptr<TUriParser>> registry = [] {
        std::map<String, std::unique_ptr<TUriParser>> m;
        for (const TSchemeDefault& d : cRegisteredSchemes)
            m.emplace(d.Scheme, std::make_unique<TDefaultUriParser>(d.Scheme, d.Port));
        return m;
    }();
    const auto it = registry.find(LowerCase(lScheme));
    return it == registry.end() ? nullptr : it->second.get();
}

// Returns null when the URI is accepted. An error is handed back as an object and not thrown,
// because ParseNoExceptions passes on its message as text.
std::unique_ptr<EUriFormatException> TUriParser::InitializeAndValidate(const TUri& lUri) const {
    if (lUri.FScheme != FSchemeName)
        return std::make_unique<EUriFormatException>(u"The argument Uri's scheme does not match");
    return nullptr;
}

// Unescaped and SafeUnescaped take the same route here; only UriEscaped differs.
String TUriParser::FormatComponent(const String& lText, TUriFormat lFormat) {
    if (lText.empty()) return lText;
    if (lFormat == TUriFormat::UriEscaped) return TUri::EscapePart(lText);
    return TUri::UnescapeSafe(lText, false);
}

String TUriParser::GetComponents(const TUri& lUri, TUriComponents lComponents, TUriFormat lFormat) const {
    if (uint8_t(lFormat) > uint8_t(TUriFormat::SafeUnescaped))
        throw EArgumentOutOfRangeException(u"Format out of range");
    lUri.CheckAbsolute();
    using C = TUriComponent;
    if (lComponents == TUriComponents{C::Scheme}) return lUri.FScheme;
    if (lComponents == TUriComponents{C::UserInfo}) return lUri.FUserInfo;
    if (lComponents == TUriComponents{C::Port}) return lUri.GetIsDefaultPort() ? String() : IntToStr(lUri.FPort);
    if (lComponents == TUriComponents{C::Path}) {
        String p = lUri.GetLocalPath();
        if (!p.empty() && p[0] == u'/') p.erase(0, 1);
        return FormatComponent(p, lFormat);
    }
    if (lComponents == TUriComponents{C::Fragment})
        return FormatComponent(lUri.FFragment.empty() ? String() : lUri.FFragment.substr(1), lFormat);
    if (lComponents == TUriComponents{C::StrongPort}) return IntToStr(lUri.FPort);
    String s;
    if (lComponents.Contains(C::Scheme)) s += lUri.FScheme + lUri.GetSchemeDelimiter();
    if (lComponents.Contains(C::UserInfo) && !lUri.FUserInfo.empty()) s += lUri.FUserInfo + u"@";
    if (lComponents.Contains(C::Host)) s += lUri.FHost;
    // StrongPort wins over Port when both are asked for, so the number is then written even if it
    // is the default.
    if (lComponents.Contains(C::StrongPort) || (lComponents.Contains(C::Port) && !lUri.GetIsDefaultPort()))
        s += u":" + IntToStr(lUri.FPort);
    if (lComponents.Contains(C::Path)) s += lUri.GetLocalPath();
    if (lComponents.Contains(C::Query)) s += lUri.FQuery;
    if (lComponents.Contains(C::Fragment)) s += lUri.FFragment;
    return FormatComponent(s, lFormat);
}

bool TUriParser::IsBaseOf(const TUri& lBaseUri, const TUri& lRelativeUri) const {
    using C = TUriComponent;
    if (TUri::Compare(&lBaseUri, &lRelativeUri, {C::Scheme, C::UserInfo, C::Host, C::Port}, TUriFormat::Unescaped, true,
                      loInvariantLocale) != 0)
        return false;
    const String base = lBaseUri.GetLocalPath();
    const size_t n = base.rfind(u'/');
    if (n == npos) return true;
    const String other = lRelativeUri.GetLocalPath();
    // Only the part up to the last slash of the base counts. For the base path "/a/b" n is 2 and
    // the prefix "/a/", so "/a/c" lies below it and "/ab" does not. The size test ensures that the
    // other path reaches as far as that slash.
    return other.size() > n && SameText(base.substr(0, n + 1), other.substr(0, n + 1));
}

// ---------------------------------------------------------------- construction

TUri::TUri(const String& lUriString) {
    FSource = lUriString;
    Parse(TUriKind::Absolute, lUriString);
    // Parse accepts a text without a colon, such as "a/b", as relative and reports no error, so
    // the kind has to be checked here.
    if (!FIsAbsoluteUri)
        throw EUriFormatException(u"Invalid URI: The format of the URI could not be determined: " + lUriString);
}

TUri::TUri(const String& lUriString, TUriKind lUriKind) {
    FSource = lUriString;
    Parse(lUriKind, lUriString);
    if (lUriKind == TUriKind::Absolute && !FIsAbsoluteUri) throw EUriFormatException(cFormatUndetermined);
    if (lUriKind == TUriKind::Relative && FIsAbsoluteUri)
        throw EUriFormatException(u"Invalid URI: The format of the URI could not be determined because the "
                                  u"parameter represents an absolute URI.");
}

bool TUri::TryCreate(const String& lUriString, TUriKind lUriKind, std::unique_ptr<TUri>& lResult) {
    // Cleared first, so every failing return leaves the caller with null and not with an earlier
    // object.
    lResult.reset();
    auto uri = std::unique_ptr<TUri>(new TUri());
    uri->FSource = lUriString;
    if (!uri->ParseNoExceptions(lUriKind, lUriString).empty()) return false;
    if ((lUriKind == TUriKind::Absolute && !uri->FIsAbsoluteUri) ||
        (lUriKind == TUriKind::Relative && uri->FIsAbsoluteUri))
        return false;
    lResult = std::move(uri);
    return true;
}

bool TUri::IsWellFormedUriString(const String& lUriString, TUriKind lUriKind) {
    if (uint8_t(lUriKind) > uint8_t(TUriKind::Relative)) throw EArgumentException(u"Invalid UriKind");
    std::unique_ptr<TUri> uri;
    return TryCreate(lUriString, lUriKind, uri) && uri->IsWellFormedOriginalString();
}

void TUri::Parse(TUriKind lKind, const String& lText) {
    const String error = ParseNoExceptions(lKind, lText);
    // The steps below run only after a successful parse, so they work on complete components.
    if (!error.empty()) throw EUriFormatException(error);
    FHost = EscapeString(FHost, false, true, false);
    // A bracketed IPv6 host is left out and keeps the upper-case digits that ToString(true) wrote.
    if (FHost.size() >= 2 && FHost.front() != u'[' && FHost.back() != u']') FHost = LowerCase(FHost);
    if (!FPath.empty()) FPath = EscapePart(FPath);
}

void TUri::ParseUnc(const String& s) {
    FScheme = u"file";
    FPort = FExplicitPort = -1;
    FIsUnc = true;
    // The search starts behind the two leading backslashes. \\server\share\f gives the host
    // "server" and the path "/share/f"; with no further backslash the path stays empty.
    const size_t slash = s.find(u'\\', 2);
    FHost = s.substr(2, slash == npos ? npos : slash - 2);
    FPath = slash == npos ? String() : Replace(s.substr(slash), u'\\', u'/');
}

String TUri::ParseDrivePath(const String& s) {
    // "C:dir" depends on the current directory of the drive and is refused; "C:" alone passes.
    if (s.size() >= 3 && s[2] != u'\\' && s[2] != u'/') return u"Relative file path is not allowed.";
    FScheme = u"file";
    FHost.clear();
    FPort = FExplicitPort = -1;
    // The path is stored as "C:/dir", without a leading slash. SchemePrefix and GetLocalPath
    // recognise a drive by the colon at index 1, so that position has to be kept.
    FPath = Replace(s, u'\\', u'/');
    return {};
}

String TUri::ParseNoExceptions(TUriKind lKind, const String& lText) {
    const String s = Trim(lText);
    if (s.empty() && lKind != TUriKind::Absolute) {
        FIsAbsoluteUri = false;
        return {};
    }
    if (s.size() < 2 && lKind != TUriKind::Relative) return u"Absolute URI is too short";
    const size_t c = s.find(u':');
    if (c == 0) return cFormatUndetermined;
    // Without a colon there is no scheme: two leading backslashes make a UNC path, and any other
    // text is relative and kept whole in FPath.
    if (c == npos) {
        if (s.size() >= 2 && s[0] == u'\\' && s[1] == u'\\') {
            ParseUnc(s);
        } else {
            FIsAbsoluteUri = false;
            FPath = s;
        }
        return {};
    }
    // A single letter before the colon is read as a drive, so a scheme needs at least two
    // characters.
    if (c == 1) return IsAsciiLetter(s[0]) ? ParseDrivePath(s) : String(u"URI scheme must start with a letter.");
    // Lower-cased once here, because the later comparisons of FScheme are exact.
    FScheme = LowerCase(s.substr(0, c));
    if (!CheckSchemeName(FScheme))
        return u"URI scheme must start with a letter and must consist of one of alphabet, digits, \"+\", \"-\" or "
               u"\".\" character.";
    size_t start = c + 1, end = s.size();
    if (!FIsUnc)
        if (const size_t h = s.find(u'#', start); h != npos) {
            FFragment = u"#" + EscapePart(s.substr(h + 1));
            end = h;
        }
    // The fragment is cut off first, so a "?" behind the "#" lies at or past end and stays part of
    // the fragment.
    if (const size_t q = FindFrom(s, u'?', start); q != npos && q < end) {
        FQuery = EscapePart(s.substr(q, end - q));
        end = q;
    }
    const bool mailOrNews = FScheme == u"mailto" || FScheme == u"news";
    const bool isShort = end - start < 2;
    // isShort is tested first, which keeps s[start + 1] inside the text. "http:" and "http:/x" are
    // refused here, while mailto and news need no authority.
    if (IsPredefinedScheme(FScheme) && !mailOrNews && (isShort || (s[start] == u'/' && s[start + 1] != u'/')))
        return u"Invalid URI: The Authority/Host could not be parsed.";
    const bool isFile = FScheme == u"file";
    const bool slashes = !isShort && s[start] == u'/' && s[start + 1] == u'/';
    bool unixPath = isFile && slashes && (end - start == 2 || s[start + 2] == u'/');
    if (slashes) {
        if (lKind == TUriKind::Relative) return u"Absolute URI when we expected a relative one";
        if (!mailOrNews) start += 2;
        if (isFile) {
            size_t n = 2;
            while (start + (n - 2) < end && s[start + (n - 2)] == u'/')
                ++n;
            if (n >= 4) {
                unixPath = false;
                start += n - 2;
            } else if (n == 3) {
                start += 1;
            }
            if (end - start > 1 && s[start + 1] == u':') unixPath = false;
        }
    } else if (!IsPredefinedScheme(FScheme)) {
        // "urn:a:b" ends here with the path "a:b"; no host or port is looked for and the path is
        // not reduced.
        FPath = s.substr(start, end - start);
        FIsOpaquePart = true;
        return {};
    }
    if (!unixPath) {
        size_t k = FindFrom(s, u'/', start);
        if (k == npos) k = FindFrom(s, u'\\', start);
        if (k != npos && k < end) {
            FPath = s.substr(k, end - k);
            end = k;
        } else if (!mailOrNews && FScheme != u"sip" && FScheme != u"sips") {
            FPath = u"/";
        }
        // The path has been cut off already, so an "@" inside it is not taken for the end of the
        // user info.
        if (const size_t a = FindFrom(s, u'@', start); a != npos && a < end) {
            FUserInfo = s.substr(start, a - start);
            start = a + 1;
        }
    }
    FPort = FExplicitPort = -1;
    size_t hostEnd = end;
    if (unixPath) {
        FPort = DefaultPort();
    } else {
        const size_t p = end > start ? s.rfind(u':', end - 1) : npos;
        // A colon at the very end is not a port separator. It stays in the host text, which lets
        // "C:" be recognised as a drive further down.
        if (p == npos || p < start || p == end - 1) {
            FPort = DefaultPort();
        } else if (const String t = s.substr(p + 1, end - p - 1); t.back() != u']') {
            FPort = ReadPort(t);
            if (FPort < 0 || FPort > 65535) return u"Invalid URI: Invalid port number";
            FExplicitPort = FPort;
            hostEnd = p;
        } else {
            FPort = DefaultPort(); // the colon belongs to an IPv6 literal
        }
    }
    FHost = s.substr(start, hostEnd - start);
    if (unixPath) {
        FPath = u"/" + FHost;
        FHost.clear();
    } else if (FHost.size() == 2 && FHost[1] == u':') {
        FPath = FHost + FPath;
        FHost.clear();
    } else if (isFile) {
        FIsUnc = true;
    } else if (FScheme == u"news" && !FHost.empty()) {
        // A news URI names a group where others have a host, so "news:comp.lang" ends up with the
        // path "comp.lang" and no host.
        FPath = FHost;
        FHost.clear();
    } else if (FHost.empty() && IsOneOf(FScheme, {u"http", u"gopher", u"nntp", u"https", u"ftp"})) {
        return u"Invalid URI: The hostname could not be parsed";
    }
    bool bad = !FHost.empty() && CheckHostName(FHost) == TUriHostNameType::Unknown;
    // Different spellings of one IPv6 address get the same host text: "[::1]" is stored as
    // "[0000:0000:0000:0000:0000:0000:0000:0001]".
    if (!bad && FHost.size() > 1 && FHost.front() == u'[' && FHost.back() == u']') {
        TIPv6Address v6;
        if (TIPv6Address::TryParse(FHost, v6))
            FHost = u"[" + v6.ToString(true) + u"]";
        else
            bad = true;
    }
    const TUriParser* parser = GetParser();
    // A parser of another class may accept hosts that the general rules do not know, so the
    // decision is then left to its InitializeAndValidate.
    if (bad && (!parser || dynamic_cast<const TDefaultUriParser*>(parser)))
        return u"Invalid URI: The hostname could not be parsed. (" + FHost + u")";
    if (parser)
        if (const auto error = parser->InitializeAndValidate(*this)) return error->Message();
    // Mail, news and sip paths are not hierarchical, and reducing an empty one would turn it into
    // "/". File paths stay as written here and are reduced when GetLeftPart writes them.
    if (!IsOneOf(FScheme, {u"mailto", u"news", u"file", u"sip", u"sips"})) FPath = ReduceUriPath(FPath);
    return {};
}

// ---------------------------------------------------------------- class functions

bool TUri::CheckSchemeName(const String& lSchemeName) {
    if (lSchemeName.empty() || !IsAsciiLetter(lSchemeName[0])) return false;
    for (Char c : lSchemeName)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'.' && c != u'+' && c != u'-') return false;
    return true;
}

TUriHostNameType TUri::CheckHostName(const String& lName) {
    if (lName.empty()) return TUriHostNameType::Unknown;
    if (IsIPv4HostText(lName)) return TUriHostNameType::IPv4;
    if (IsDnsHostText(lName)) return TUriHostNameType::Dns;
    TIPv6Address v6;
    if (TIPv6Address::TryParse(lName, v6)) return TUriHostNameType::IPv6;
    return TUriHostNameType::Unknown;
}

int32_t TUri::Compare(const TUri* lUri1, const TUri* lUri2, TUriComponents lPartsToCompare, TUriFormat lCompareFormat,
                      bool lIgnoreCase, TLocaleOptions lLocaleOptions) {
    // Two null pointers are equal; a single null is compared as an empty text. A relative URI
    // makes GetComponents throw.
    if (!lUri1 && !lUri2) return 0;
    const String a = lUri1 ? lUri1->GetComponents(lPartsToCompare, lCompareFormat) : String();
    const String b = lUri2 ? lUri2->GetComponents(lPartsToCompare, lCompareFormat) : String();
    if (lLocaleOptions == loUserLocale) return lIgnoreCase ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
    return lIgnoreCase ? CompareText(a, b) : CompareStr(a, b);
}

// Splits the path at slashes and keeps a stack of segments: "/a/./b/../c/" pushes a and b, drops b
// at "..", pushes c and gives "/a/c/". Empty segments vanish, so doubled slashes collapse, and a
// ".." with nothing left to remove is ignored.
String TUri::ReduceUriPath(const String& lPath) {
    const String path = Replace(lPath, u'\\', u'/');
    std::vector<String> kept;
    size_t pos = 0;
    for (;;) {
        const size_t slash = path.find(u'/', pos);
        const String seg = path.substr(pos, slash == npos ? npos : slash - pos);
        if (seg == u"..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!seg.empty() && seg != u".") {
            kept.push_back(seg);
        }
        if (slash == npos) break;
        pos = slash + 1;
    }
    // Also covers an empty path, so path[0] and path.back() below have a character to read.
    if (kept.empty()) return u"/";
    String s = path[0] == u'/' ? u"/" : u"";
    s += JoinStrings(kept, u"/");
    if (path.back() == u'/') s += u'/';
    return s;
}

// ---------------------------------------------------------------- scheme facts

bool TUri::IsPredefinedScheme(const String& lScheme) const {
    for (const char16_t* p : cPredefinedSchemes)
        if (lScheme == p) return true;
    return false;
}

String TUri::GetSchemeDelimiter() const {
    for (const TSchemeDelimiter& d : cSchemeDelimiters)
        if (FScheme == d.Scheme) return d.Delimiter;
    return u"://";
}

// A parser once found is kept, so FScheme must be final before the first call.
const TUriParser* TUri::GetParser() const {
    if (!FParser) FParser = FindUriParser(FScheme); // a failed lookup is tried again next time
    return FParser;
}

int32_t TUri::DefaultPort() const {
    // Without a parser the default is -1, the same value FPort gets when no port is written, so
    // such a URI counts as using its default port.
    const TUriParser* p = GetParser();
    return p ? p->GetDefaultPort() : -1;
}

void TUri::CheckAbsolute() const {
    // A relative URI has no scheme, host or port, so the getters that need them call this first.
    if (!FIsAbsoluteUri) throw EInvalidOperation(cRelativeUriError);
}

// ---------------------------------------------------------------- properties

String TUri::GetAbsolutePath() const {
    CheckAbsolute();
    return FPath;
}

String TUri::GetAbsoluteUri() const {
    CheckAbsolute();
    // The text is built once and not refreshed, so the components must not change after the first
    // call. Query and fragment are appended in their stored, escaped form, unlike in ToString.
    if (!FCachedAbsoluteUri) FCachedAbsoluteUri = GetLeftPart(TUriPartial::Path) + FQuery + FFragment;
    return *FCachedAbsoluteUri;
}

String TUri::GetAuthority() const {
    CheckAbsolute();
    return FPort != DefaultPort() ? FHost + u":" + IntToStr(FPort) : FHost;
}

String TUri::GetDnsSafeHost() const {
    CheckAbsolute();
    return Unescape(FHost);
}

int32_t TUri::GetExplicitPort() const {
    CheckAbsolute();
    return FExplicitPort;
}

String TUri::GetFragment() const {
    CheckAbsolute();
    return FFragment;
}

String TUri::GetHost() const {
    CheckAbsolute();
    return FHost;
}

TUriHostNameType TUri::GetHostNameType() const {
    CheckAbsolute();
    const TUriHostNameType t = CheckHostName(FHost);
    if (t == TUriHostNameType::Unknown && (FScheme == u"mailto" || FScheme == u"file")) return TUriHostNameType::Basic;
    return t;
}

bool TUri::GetIsDefaultPort() const {
    CheckAbsolute();
    return FPort == DefaultPort();
}

bool TUri::GetIsFile() const {
    CheckAbsolute();
    return FScheme == u"file";
}

bool TUri::GetIsLoopback() const {
    CheckAbsolute();
    // Without a host only a file URI counts as local.
    if (FHost.empty()) return GetIsFile();
    if (SameText(FHost, u"loopback") || SameText(FHost, u"localhost")) return true;
    if (CheckHostName(FHost) == TUriHostNameType::IPv4) {
        TIPAddress a;
        return TIPAddress::TryParse(FHost, a) && a == TIPAddress::Loopback();
    }
    // Other DNS names also arrive here; they do not parse as IPv6 and give false. The brackets
    // around a stored IPv6 host are accepted by TryParse.
    TIPv6Address v6;
    return TIPv6Address::TryParse(FHost, v6) && TIPv6Address::IsLoopback(v6);
}

bool TUri::GetIsUnc() const {
    CheckAbsolute();
    return FIsUnc;
}

String TUri::GetLocalPath() const {
    CheckAbsolute();
    if (FCachedLocalPath) return *FCachedLocalPath;
    String s;
    if (FScheme != u"file") {
        s = FPath;
    } else if (FIsUnc) {
        // For the host "server" and the path "/share/f" the branch below gives \\server\share\f,
        // while a path of just "/" adds nothing to the host.
        if (FPath.size() >= 2 && FPath[1] == u':')
            s = Replace(Unescape(FPath), u'/', u'\\');
        else
            s = u"\\\\" + Unescape(FHost + (FPath == u"/" ? String() : Replace(FPath, u'/', u'\\')));
    } else {
        // "C:/x" comes out with backslashes, whereas a path without a drive, such as "/etc/x",
        // keeps its slashes.
        const bool drive = FPath.size() >= 4 && FPath[1] == u':' && (FPath[2] == u'\\' || FPath[2] == u'/');
        s = Unescape(FPath);
        if (drive) s = Replace(s, u'/', u'\\');
    }
    // The result is never empty: a missing path is given as a single backslash.
    if (s.empty()) s = u"\\";
    FCachedLocalPath = s;
    return s;
}

String TUri::GetOriginalString() const {
    return FSource ? *FSource : ToString();
}

String TUri::GetPathAndQuery() const {
    CheckAbsolute();
    return FPath + FQuery;
}

int32_t TUri::GetPort() const {
    CheckAbsolute();
    return FPort;
}

String TUri::GetQuery() const {
    CheckAbsolute();
    return FQuery;
}

String TUri::GetScheme() const {
    CheckAbsolute();
    return FScheme;
}

String TUri::GetUserInfo() const {
    CheckAbsolute();
    return FUserInfo;
}

// ---------------------------------------------------------------- textual forms

String TUri::SchemePrefix() const {
    String s = FScheme + GetOpaqueSchemeDelimiter();
    if (FScheme == u"file" && FPath.size() >= 2 && FPath[1] == u':') s += u'/';
    if (!FUserInfo.empty()) s += FUserInfo + u"@";
    s += FHost;
    if (FPort != -1 && FPort != DefaultPort()) s += u":" + IntToStr(FPort);
    return s;
}

String TUri::GetLeftPart(TUriPartial lPart) const {
    CheckAbsolute();
    const bool mailOrNews = FScheme == u"mailto" || FScheme == u"news";
    switch (lPart) {
    case TUriPartial::Scheme:
        return FScheme + GetOpaqueSchemeDelimiter();
    case TUriPartial::Authority:
        // Mailto and news URIs have no authority part, so the answer is empty and not an error.
        return mailOrNews ? String() : SchemePrefix();
    case TUriPartial::Path:
        // Query and fragment are left to the callers. Mail and news paths skip the reduction,
        // which would treat them as a list of segments.
        return SchemePrefix() + (mailOrNews ? FPath : ReduceUriPath(FPath));
    default:
        return {};
    }
}

String TUri::GetComponents(TUriComponents lComponents, TUriFormat lFormat) const {
    const TUriParser* parser = GetParser();
    if (parser) return parser->GetComponents(*this, lComponents, lFormat);
    // A scheme without a registered parser follows the default rules, with no default port.
    return TDefaultUriParser(FScheme, -1).GetComponents(*this, lComponents, lFormat);
}

String TUri::AppendQueryAndFragment(const String& lText) const {
    String s = lText;
    // The leading "?" is set aside and only the text behind it is unescaped; the fragment is
    // appended in its stored form.
    if (!FQuery.empty()) s += FQuery[0] == u'?' ? u"?" + Unescape(FQuery.substr(1)) : Unescape(FQuery);
    return s + FFragment;
}

String TUri::ToString() const {
    // GetLeftPart throws for a relative URI, so that case takes FPath directly.
    if (!FCachedToString)
        FCachedToString = AppendQueryAndFragment(FIsAbsoluteUri ? UnescapeSafe(GetLeftPart(TUriPartial::Path), true)
                                                                : Unescape(FPath));
    return *FCachedToString;
}

String TUri::ToEscapedString() const {
    return EscapeUriString(ToString(), RFC3986);
}

bool TUri::IsWellFormedOriginalString() const {
    const String s = GetOriginalString();
    // The text as given, with any surrounding blanks, must already be in escaped form: one
    // character that EscapePart would rewrite makes the result false.
    return s == EscapePart(s);
}

// ---------------------------------------------------------------- equality

bool TUri::Equals(const TObject* Obj) const {
    if (Obj == this) return true;
    // The cast gives null for a null pointer and for an object of another class, and both count as
    // unequal.
    const auto* other = dynamic_cast<const TUri*>(Obj);
    return other && InternalEquals(*other);
}

bool TUri::Equals(const String& lUri) const {
    // The text must be a valid absolute URI; for any other the constructor throws, and no false is
    // returned.
    return InternalEquals(TUri(lUri));
}

bool TUri::InternalEquals(const TUri& lOther) const {
    if (FIsAbsoluteUri != lOther.FIsAbsoluteUri) return false;
    if (!FIsAbsoluteUri) return FSource.value_or(String()) == lOther.FSource.value_or(String());
    return SameText(FScheme, lOther.FScheme) && SameText(FHost, lOther.FHost) && FPort == lOther.FPort &&
           FQuery == lOther.FQuery && FPath == lOther.FPath;
}

int32_t TUri::GetHashCode() const {
    // Zero stands for "not computed yet"; a hash that really is zero is just computed again on
    // each call. The parts must follow InternalEquals, with scheme and host lower-cased and user
    // info and fragment left out, or equal URIs would get different hashes.
    if (FCachedHashCode == 0) {
        if (FIsAbsoluteUri)
            FCachedHashCode = StringHash(LowerCase(FScheme)) ^ StringHash(LowerCase(FHost)) ^ FPort ^
                              StringHash(FQuery) ^ StringHash(FPath);
        else
            FCachedHashCode = StringHash(FSource.value_or(String()));
    }
    return FCachedHashCode;
}

bool TUri::IsBaseOf(const TUri& lUri) const {
    const TUriParser* parser = GetParser();
    if (parser) return parser->IsBaseOf(*this, lUri);
    // A scheme without a registered parser is compared by the default rules, as in GetComponents.
    return TDefaultUriParser(FScheme, -1).IsBaseOf(*this, lUri);
}
