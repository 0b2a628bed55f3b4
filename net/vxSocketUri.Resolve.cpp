// TUri: resolving a reference against a base, path segments, relative forms and the base test.
#include "net/vxSocketUri.h"

namespace {

// Merges a reference text into a base URI and, in the other direction, writes one URI as a path
// relative to another. The two constructors end in Resolve, which either gives the whole text to
// Parse or copies the base's fields, cuts fragment and query off the reference and joins the
// paths. Resolve counts on a freshly constructed object, because it tests FQuery without clearing
// it first. GetSegments splits the path into a cached list, and RelativeText compares two such
// lists.
constexpr size_t npos = String::npos;

// The dot segments of a merged path; see the steps in Resolve.
String RemoveDotSegments(String path) {
    // "./" as a whole segment; "../" is left to the next step, and a "./" ending a longer segment
    // ("x./") is part of that segment's name.
    for (size_t start = 0;;) {
        const size_t p = path.find(u"./", start);
        if (p == npos) break;
        if (p == 0)
            path.erase(0, 2);
        else if (path[p - 1] == u'/')
            path.erase(p, 2);
        else
            start = p + 1;
    }
    // A closing "/." has no slash after it, so the loop above passes it by; "/a/." becomes "/a/".
    if (path.size() > 1 && path.compare(path.size() - 2, 2, u"/.") == 0) path.pop_back();
    for (size_t start = 0;;) {
        const size_t p = path.find(u"/../", start);
        if (p == npos) break;
        if (p == 0) {
            // A leading ".." has no parent to remove and stays. The slash at index 3 may open the
            // next "/../".
            start = 3;
            continue;
        }
        const size_t q = path.rfind(u'/', p - 1);
        if (q == npos) {
            start = p + 1;
        } else if (path.compare(q + 1, p - q - 1, u"..") != 0) {
            // In "/a/b/../c" p is 4 and q is 2, so five characters go from index 3 and "/a/c" is
            // left. start stays put, as the join can form a new "/../" before p.
            path.erase(q + 1, p + 4 - (q + 1));
        } else {
            start = p + 1;
        }
    }
    if (path.size() > 3 && path.compare(path.size() - 3, 3, u"/..") == 0) {
        const size_t p = path.size() - 3;
        const size_t q = p > 0 ? path.rfind(u'/', p - 1) : npos;
        if (q != npos && path.compare(q + 1, p - q - 1, u"..") != 0) path.erase(q + 1);
    }
    return path;
}

} // namespace

TUri::TUri(const TUri* lBaseUri, const String& lRelativeUri) {
    if (!lBaseUri) throw EArgumentException(u"Invalid base URI");
    Resolve(*lBaseUri, lRelativeUri);
}

TUri::TUri(const TUri* lBaseUri, const TUri* lRelativeUri) {
    if (!lBaseUri) throw EArgumentException(u"Invalid base URI");
    if (!lRelativeUri) throw EArgumentException(u"Invalid relative URI");
    Resolve(*lBaseUri, lRelativeUri->GetOriginalString());
}

bool TUri::TryCreate(const TUri* lBaseUri, const String& lRelativeUri, std::unique_ptr<TUri>& lResult) {
    // Cleared first, so a failure leaves null. The base must not be the object lResult owns, as it
    // would be gone before it is read.
    lResult.reset();
    try {
        lResult = std::make_unique<TUri>(lBaseUri, lRelativeUri);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TUri::TryCreate(const TUri* lBaseUri, const TUri* lRelativeUri, std::unique_ptr<TUri>& lResult) {
    lResult.reset();
    try {
        lResult = std::make_unique<TUri>(lBaseUri, lRelativeUri);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TUri::Resolve(const TUri& lBase, const String& lRelative) {
    String rel = lRelative;
    auto parseAlone = [this](const String& text) {
        FSource = text;
        Parse(TUriKind::Absolute, text);
    };
    if (rel.size() >= 2 && rel[0] == u'\\' && rel[1] == u'\\') return parseAlone(rel);
    // A colon ahead of any slash, backslash or question mark ends a scheme; in "a/b:c" it is part
    // of the path.
    if (const size_t c = rel.find(u':'); c != npos && rel.find_first_of(u"/\\?") > c) {
        // "http:d" against an http base is a relative path in the base's scheme.
        if (lBase.FScheme.substr(0, c) == rel.substr(0, c) && lBase.IsPredefinedScheme(lBase.FScheme) &&
            (c + 1 >= rel.size() || rel[c + 1] != u'/'))
            rel.erase(0, c + 1);
        else
            return parseAlone(rel);
    }
    FScheme = lBase.FScheme;
    FHost = lBase.FHost;
    FPort = lBase.FPort;
    FExplicitPort = lBase.FExplicitPort;
    FUserInfo = lBase.FUserInfo;
    FIsUnc = lBase.FIsUnc;
    FIsUnixFilePath = lBase.FIsUnixFilePath;
    FIsOpaquePart = lBase.FIsOpaquePart;
    FSource.reset();
    if (rel.empty()) {
        FPath = lBase.FPath;
        FQuery = lBase.FQuery;
        FFragment = lBase.FFragment;
        return;
    }
    // The fragment is cut before the query, since a "?" after "#" belongs to it: "d?x#y?z" gives
    // "#y?z", then "?x". The "#" is added outside EscapePart, which would turn it into "%23".
    if (const size_t h = rel.find(u'#'); h != npos) {
        FFragment = u"#" + EscapePart(rel.substr(h + 1));
        rel.resize(h);
    }
    if (const size_t q = rel.find(u'?'); q != npos) {
        FQuery = EscapePart(rel.substr(q));
        rel.resize(q);
    }
    if (rel.size() >= 2 && rel[0] == u'/' && rel[1] == u'/') {
        // A network-path reference: only the query and fragment taken above carry over.
        const String query = FQuery, fragment = FFragment;
        *this = TUri();
        // Put back by hand, because the assignment reset them together with the base's host, port
        // and user info.
        FQuery = query;
        FFragment = fragment;
        Parse(TUriKind::Absolute, lBase.FScheme + u":" + rel);
        FSource.reset();
        return;
    }
    if (!rel.empty() && rel[0] == u'/') {
        FPath = EscapePart(rel);
        return;
    }
    String path = lBase.FPath;
    // A path or a query in the reference drops the base's last segment, "/a/b" becoming "/a/"; a
    // lone "#f" keeps "/a/b".
    if (!rel.empty() || !FQuery.empty())
        if (const size_t slash = path.rfind(u'/'); slash != npos) path.resize(slash + 1);
    if (rel.empty()) {
        FPath = path;
        return;
    }
    FPath = EscapePart(RemoveDotSegments(path + rel));
}

TStringDynArray TUri::GetSegments() const {
    CheckAbsolute();
    if (FSegments) return *FSegments;
    TStringDynArray pieces;
    if (!FPath.empty()) {
        const bool trailing = FPath.back() == u'/';
        for (size_t pos = 0;;) {
            const size_t slash = FPath.find(u'/', pos);
            pieces.push_back(FPath.substr(pos, slash == npos ? npos : slash - pos));
            if (slash == npos) break;
            pos = slash + 1;
        }
        // "/a/b/" splits into "", "a", "b" and a surplus empty piece; the loop below puts the
        // slashes back, giving "/", "a/", "b/".
        if (trailing) pieces.pop_back();
        const bool drive = FScheme == u"file" && FPath.size() >= 2 && FPath[1] == u':';
        if (drive) {
            pieces[0] = FPath.substr(0, 2);
            // The empty piece becomes "/" below, so "C:/x" yields "C:", "/" and "x".
            pieces.insert(pieces.begin() + 1, String());
        }
        for (size_t i = 0; i < pieces.size(); ++i)
            if ((i + 1 < pieces.size() || trailing) && !(drive && i == 0)) pieces[i] += u'/';
    }
    FSegments = pieces;
    return pieces;
}

String TUri::RelativeText(const TUri& lToUri) const {
    if (FPath == lToUri.FPath) return {};
    const TStringDynArray mine = GetSegments(), theirs = lToUri.GetSegments();
    const size_t shorter = std::min(mine.size(), theirs.size());
    size_t k = 0;
    while (k < shorter && mine[k] == theirs[k])
        ++k;
    String s;
    // From "/a/b/c" to "/a/d/e" the lists first differ at k = 2; of the four own segments just
    // index 3 adds a "../", giving "../d/e".
    for (size_t i = k + 1; i < mine.size(); ++i)
        s += u"../";
    for (size_t i = k; i < theirs.size(); ++i)
        s += theirs[i];
    return s;
}

std::unique_ptr<TUri> TUri::MakeRelativeUri(const TUri* lToUri) const {
    if (!lToUri) throw EArgumentException(u"Uri not specified");
    if (FHost == lToUri->FHost && FScheme == lToUri->FScheme)
        return std::make_unique<TUri>(lToUri->AppendQueryAndFragment(RelativeText(*lToUri)), TUriKind::Relative);
    // Resolving an empty reference copies the target's fields into a new URI, which the caller
    // owns.
    return std::make_unique<TUri>(lToUri, u"");
}

String TUri::MakeRelative(const TUri& lToUri) const {
    if (GetScheme() != lToUri.GetScheme() || GetAuthority() != lToUri.GetAuthority()) return lToUri.ToString();
    return RelativeText(lToUri);
}
