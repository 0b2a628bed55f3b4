// Parses arbitrary text as a URI in every kind, takes every form of a good one apart, and resolves a second
// text against it; a bad text must end in EUriFormatException (or the documented argument errors), never in
// a crash, a hang or unbounded memory. IP address texts go through both readers on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/vxSocketUri.IPAddress.h"
#include "net/vxSocketUri.h"

namespace {

void TakeApart(const TUri& u) {
    (void)u.ToString();
    (void)u.GetOriginalString();
    (void)u.IsWellFormedOriginalString();
    (void)u.GetHashCode();
    if (!u.GetIsAbsoluteUri()) return;
    (void)u.GetAbsoluteUri();
    (void)u.GetAuthority();
    (void)u.GetLocalPath();
    (void)u.GetIsLoopback();
    (void)u.GetHostNameType();
    (void)u.GetSegments();
    (void)u.ToEscapedString();
    using C = TUriComponent;
    for (TUriFormat f : {TUriFormat::UriEscaped, TUriFormat::Unescaped, TUriFormat::SafeUnescaped}) {
        (void)u.GetComponents({C::Path}, f);
        (void)u.GetComponents({C::Scheme, C::UserInfo, C::Host, C::Port, C::Path, C::Query, C::Fragment}, f);
    }
    if (u.GetPort() < -1 || u.GetPort() > 65535) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0; // URIs of outside input come from bounded headers
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\n');
    const String text = UTF8Decode(bytes.substr(0, split));
    const String relative = split == std::string::npos ? String() : UTF8Decode(bytes.substr(split + 1));

    TIPAddress ip;
    if (TIPAddress::TryParse(text, ip)) (void)ip.ToString();
    TIPv6Address ip6;
    if (TIPv6Address::TryParse(text, ip6)) (void)ip6.ToString(true);

    for (TUriKind kind : {TUriKind::Absolute, TUriKind::Relative, TUriKind::RelativeOrAbsolute}) {
        std::unique_ptr<TUri> lenient;
        if (TUri::TryCreate(text, kind, lenient)) (void)lenient->ToString();
        try {
            const TUri u(text, kind);
            TakeApart(u);
            if (u.GetIsAbsoluteUri()) {
                const TUri r(&u, relative);
                TakeApart(r);
                (void)u.IsBaseOf(r);
                (void)u.MakeRelative(r);
                if (auto rel = u.MakeRelativeUri(&r)) TakeApart(*rel);
            }
        } catch (const EUriFormatException&) {
        } catch (const EInvalidOperation&) { // the relative forms of a URI that cannot be one
        }
    }
    return 0;
}
