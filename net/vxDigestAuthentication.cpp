// Digest answers and the nonce registry.
#include "net/vxDigestAuthentication.h"

#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSysUtils.h"
#include "common/vxMD5.h"

#include <atomic>

#include "platform/rtl/DateUtils.h"

namespace {

// The counter starts at a random point so that two runs of the program do not repeat nc values under
// one nonce; the range keeps it far from wrapping.
constexpr uint32_t cMaxFirstNonceCount = 134217727;
std::atomic<uint32_t> gNonceCount{SystemRandomRange(cMaxFirstNonceCount) + 1};

// Control characters such as tab, CR and LF count as blank too, not just the space.
bool IsBlank(Char c) {
    return c <= u' ';
}

// The high half of a byte comes first, so 0xAF becomes "af".
String LowerHex(const TBytes& lBytes) {
    static const char16_t cDigits[] = u"0123456789abcdef";
    String s;
    s.reserve(lBytes.size() * 2);
    for (uint8_t b : lBytes) {
        s += cDigits[b >> 4];
        s += cDigits[b & 15];
    }
    return s;
}

String RandomHex(size_t lBytes) {
    TBytes b(lBytes);
    SystemRandomBytes(b.data(), b.size());
    return LowerHex(b);
}

// x in double quotes, with a backslash before every double quote and backslash inside.
String Quoted(const String& x) {
    String s = u"\"";
    for (Char c : x) {
        if (c == u'"' || c == u'\\') s += u'\\';
        s += c;
    }
    return s + u"\"";
}

} // namespace

// Walks the text once, one parameter per round, and splits at commas outside quotes: realm="a,b",
// stale gives realm with its comma intact and then the bare name stale.
TAuthParamList::TAuthParamList(const String& Src) {
    const size_t n = Src.size();
    size_t i = 0;
    while (i < n) {
        size_t stop = i;
        while (stop < n && Src[stop] != u'=' && Src[stop] != u',')
            ++stop;
        // The name is the last run of non-blank characters before the "=" or ",".
        size_t end = stop;
        while (end > i && IsBlank(Src[end - 1]))
            --end;
        // Words ahead of the name are dropped, so "Digest realm=x" yields the name "realm".
        size_t begin = end;
        while (begin > i && !IsBlank(Src[begin - 1]))
            --begin;
        TItem item{Src.substr(begin, end - begin), std::nullopt};
        i = stop;
        if (i < n && Src[i] == u'=') {
            ++i;
            while (i < n && IsBlank(Src[i]) && Src[i] != u',')
                ++i;
            TAuthParamVal val;
            if (i < n && Src[i] == u'"') {
                const size_t open = i++;
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value. A backslash at the very end moves one step, which keeps i within the
                // text.
                while (i < n && Src[i] != u'"')
                    i += Src[i] == u'\\' && i + 1 < n ? 2 : 1;
                // Without a closing quote the value runs to the end of the text, and the limit
                // stops i from passing n.
                i = std::min(i + 1, n);
                val.RawValue = Src.substr(open, i - open);
                val.Value = NormalizeWhitespace(val.RawValue);
            } else {
                const size_t from = i;
                while (i < n && Src[i] != u',')
                    ++i;
                size_t to = i;
                while (to > from && IsBlank(Src[to - 1]))
                    --to;
                val.RawValue = Src.substr(from, to - from);
                // Unquoted tokens lose their case here, so stale=FALSE reads as "false"; RawValue
                // keeps the spelling.
                val.Value = LowerCase(val.RawValue);
            }
            item.Val = std::move(val);
        }
        // Anything left between a closing quote and the next comma is skipped, so it cannot become
        // part of the next name.
        while (i < n && Src[i] != u',')
            ++i;
        if (i < n) ++i;
        // Empty names, as from ",,", are dropped, and so is a name already held.
        if (!item.Name.empty() && IndexOfName(item.Name) < 0) FItems.push_back(std::move(item));
    }
}

int TAuthParamList::IndexOfName(const String& S) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i].Name, S)) return int(i);
    return -1;
}

// An index out of range, -1 included, makes at() throw std::out_of_range. A bare name gives an
// empty string.
String TAuthParamList::GetValues(int Index) const {
    const auto& v = FItems.at(size_t(Index)).Val;
    return v ? v->Value : String();
}

String TAuthParamList::GetRawValues(int Index) const {
    const auto& v = FItems.at(size_t(Index)).Val;
    return v ? v->RawValue : String();
}

// An absent name and a name without a value both give an empty string; IndexOfName tells them
// apart.
String TAuthParamList::GetValueByName(const String& S) const {
    const int i = IndexOfName(S);
    return i < 0 ? String() : GetValues(i);
}

String TAuthParamList::GetRawValueByName(const String& S) const {
    const int i = IndexOfName(S);
    return i < 0 ? String() : GetRawValues(i);
}

String DigestHash(const String& lText) {
    const std::string utf8 = UTF8Encode(lText);
    return LowerHex(MD5Bytes(TBytes(utf8.begin(), utf8.end())));
}

String DigestResponse(const TDigestInput& d) {
    String ha1 = DigestHash(d.UserName + u":" + d.Realm + u":" + d.Password);
    // The session form hashes the hexadecimal text of the first hash, not its raw bytes.
    if (d.Algorithm == daMD5Sess) ha1 = DigestHash(ha1 + u":" + d.Nonce + u":" + d.CNonce);
    const String ha2 = DigestHash(d.Method + u":" + d.Uri);
    // Without qop the NC and CNonce fields stay out of this last hash.
    if (d.Qop.empty()) return DigestHash(ha1 + u":" + d.Nonce + u":" + ha2);
    return DigestHash(ha1 + u":" + d.Nonce + u":" + d.NC + u":" + d.CNonce + u":" + d.Qop + u":" + ha2);
}

// Parses the challenge, fills one TDigestInput and writes the answer from it, so the nc and cnonce
// sent are the ones hashed. The qop value is parsed as a list of its own: "auth,auth-int" gives
// two bare names, of which auth is looked for.
String DigestAuthorization(const String& lChallenge, const String& lMethod, const String& lUri, const String& lUserName,
                           const String& lPassword) {
    const TAuthParamList params(lChallenge);
    TDigestInput d;
    d.UserName = lUserName;
    d.Password = lPassword;
    d.Method = lMethod;
    d.Uri = lUri;
    d.Nonce = params.GetValueByName(u"nonce");
    d.Realm = params.GetValueByName(u"realm");
    // auth-int protects a request body, which a CONNECT request never has.
    if (params.IndexOfName(u"qop") >= 0 && TAuthParamList(params.GetValueByName(u"qop")).IndexOfName(u"auth") >= 0)
        d.Qop = u"auth";
    // Upper case makes quoted and unquoted spellings compare alike. With no algorithm given the
    // result is daNone: DigestResponse still uses MD5, and the answer names no algorithm.
    const String algorithm = UpperCase(Trim(params.GetValueByName(u"algorithm")));
    d.Algorithm = algorithm == u"MD5" ? daMD5 : algorithm == u"MD5-SESS" ? daMD5Sess : daNone;
    // The atomic increment gives concurrent callers different counts. The text is eight digits, so
    // 26 becomes 0000001a.
    if (!d.Qop.empty()) d.NC = LowerCase(IntToHex(++gNonceCount, 8));
    // MD5-sess needs a cnonce even without qop, because it enters HA1.
    if (!d.Qop.empty() || d.Algorithm == daMD5Sess) d.CNonce = RandomHex(8);

    // Quotes and backslashes are escaped in the sent text only; the hash takes the plain values.
    String s = u"username=" + Quoted(d.UserName) + u", realm=" + Quoted(d.Realm) + u", nonce=" + Quoted(d.Nonce) +
               u", uri=" + Quoted(d.Uri);
    if (d.Algorithm != daNone) s += d.Algorithm == daMD5 ? u", algorithm=MD5" : u", algorithm=MD5-sess";
    if (!d.Qop.empty()) s += u", qop=" + d.Qop + u", nc=" + d.NC;
    if (!d.CNonce.empty()) s += u", cnonce=\"" + d.CNonce + u"\"";
    s += u", response=\"" + DigestResponse(d) + u"\"";
    // The raw value goes back with the server's own quotes and escapes, so it must not pass
    // through Quoted.
    if (params.IndexOfName(u"opaque") >= 0) s += u", opaque=" + params.GetRawValueByName(u"opaque");
    return s;
}

// With a zero or negative time the nonce is returned but not registered, so Check does not know
// it.
String TNonceGenerator::NewNonce(int lExpirationSeconds) {
    const String nonce = DigestHash(RandomHex(16));
    if (lExpirationSeconds > 0) SetNonce(nonce, lExpirationSeconds);
    return nonce;
}

// Clearing expired entries first keeps the list from growing with dead ones. Duplicates are not
// merged: a nonce set twice stays valid until the later expiry.
void TNonceGenerator::SetNonce(const String& lNonce, int lExpirationSeconds) {
    TLockGuard g(FLock);
    RemoveExpired();
    FNonces.push_back({lNonce, IncSecond(NowUTC(), lExpirationSeconds)});
}

// The comparison is exact, case included. A match leaves the entry in place, so the nonce passes
// again until it expires.
bool TNonceGenerator::Check(const String& lNonce) {
    TLockGuard g(FLock);
    RemoveExpired();
    for (const TEntry& e : FNonces)
        if (e.Value == lNonce) return true;
    return false;
}

// An entry whose expiry equals the current time is already gone. Both times are UTC, so a
// daylight-saving change does not shift them.
void TNonceGenerator::RemoveExpired() {
    const TDateTime now = NowUTC();
    std::erase_if(FNonces, [&](const TEntry& e) { return e.Expiration <= now; });
}

// The instance is built on the first call, which C++ makes thread-safe for a local static.
TNonceGenerator& NonceGenerator() {
    static TNonceGenerator instance;
    return instance;
}
