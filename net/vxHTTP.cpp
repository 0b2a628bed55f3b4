// The HTTP client object, its records and queue, and the request log.
#include "net/vxHTTP.h"

#include <algorithm>
#include <string_view>

#include "common/vxCommonByteUtils.h"
#include "common/vxLog.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxProxyFromUrl.h"
#include "net/vxProxySettings.h"
#include "net/vxSocketCommon.h"
#include "net/vxSocketTCP.h"
#include "net/vxSocketUri.h"

namespace {
const String cLogLineBreak = u"\r\n";
} // namespace

String HTTPMethodVerb(THTTPMethod lMethod) {
    static const char16_t* const cVerbs[] = {u"GET", u"POST", u"PUT", u"DELETE", u"PATCH", u""};
    return lMethod <= httpUnknown ? cVerbs[lMethod] : u"";
}

// ---------------------------------------------------------------- THTTPResponse

void THTTPResponse::Clear() {
    Guarded(this, u"Clear", [&] {
        const THTTPMethod method = FMethod;
        *this = THTTPResponse();
        FMethod = method;
    });
}

void THTTPResponse::AssignTo(THTTPResponse& lHTTPResponse) const {
    Guarded(this, u"AssignTo", [&] {
        if (&lHTTPResponse != this) lHTTPResponse = *this;
    });
}

// ---------------------------------------------------------------- THTTPResponses

void THTTPResponses::Add(std::unique_ptr<THTTPResponse> lHTTPResponse) {
    Guarded(this, u"Add", [&] {
        if (!lHTTPResponse) return;
        TLockGuard g(FHTTPResponsesLock);
        FHTTPResponses.push_back(std::move(lHTTPResponse));
        while (FHTTPResponses.size() > static_cast<size_t>(cMaxQueued))
            FHTTPResponses.pop_front();
    });
}

int32_t THTTPResponses::GetCount() const {
    TLockGuard g(FHTTPResponsesLock);
    return static_cast<int32_t>(FHTTPResponses.size());
}

std::unique_ptr<THTTPResponse> THTTPResponses::Read() {
    TLockGuard g(FHTTPResponsesLock);
    if (FHTTPResponses.empty()) return nullptr;
    std::unique_ptr<THTTPResponse> first = std::move(FHTTPResponses.front());
    FHTTPResponses.pop_front();
    return first;
}

std::unique_ptr<THTTPResponse> THTTPResponses::GetItem(int32_t lIndex) const {
    return Guarded(this, u"GetItem", std::unique_ptr<THTTPResponse>(), [&]() -> std::unique_ptr<THTTPResponse> {
        TLockGuard g(FHTTPResponsesLock);
        if (lIndex < 0 || static_cast<size_t>(lIndex) >= FHTTPResponses.size()) return nullptr;
        auto copy = std::make_unique<THTTPResponse>();
        FHTTPResponses[lIndex]->AssignTo(*copy);
        return copy;
    });
}

// ---------------------------------------------------------------- TvxHTTP

TvxHTTP::TvxHTTP()
    : FHTTPRequests(std::make_unique<THTTPRequests>(*this)), FHTTPResponses(std::make_unique<THTTPResponses>()) {}

TvxHTTP::~TvxHTTP() {
    Guarded(this, u"Destroy", [&] {
        FHTTPRequests->Clear();
        FHTTPRequests.reset();
        FHTTPResponses.reset();
    });
}

void TvxHTTP::Request(THTTPMethod lMethod, const char16_t* lName, const String& lUrl, int32_t lTimeout,
                      THTTPResponse* lHTTPResponse, const THTTPResponseEvent& lHTTPResponseEvent,
                      const THTTPProgressEvent& lHTTPProgressEvent, const THTTPChunkEvent& lHTTPChunkEvent,
                      const String& lContentType, const TBytes& lRequestContent, const String& lRequestHeaders,
                      const TBytes& lUserData, int64_t lMaxContentBytes) {
    Guarded(this, lName, [&] {
        THTTPRequestRef request = FHTTPRequests->Find(lUrl);
        if (!request) return;
        request->Request(lMethod, lUrl, lUserData, lRequestContent, lHTTPChunkEvent, lHTTPProgressEvent,
                         lHTTPResponseEvent, lHTTPResponse, lTimeout, lContentType, lRequestHeaders, lMaxContentBytes);
    });
}

void TvxHTTP::Get(const String& lUrl, int32_t lTimeout) {
    Request(httpGet, u"Get", lUrl, lTimeout, nullptr, {}, {}, {}, {}, {}, {}, {});
}
void TvxHTTP::Get(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse,
                  const THTTPProgressEvent& lHTTPProgressEvent, const String& lRequestHeaders) {
    Request(httpGet, u"Get", lUrl, lTimeout, &lHTTPResponse, {}, lHTTPProgressEvent, {}, {}, {}, lRequestHeaders, {});
}
void TvxHTTP::Get(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
                  const THTTPProgressEvent& lHTTPProgressEvent, const THTTPChunkEvent& lHTTPChunkEvent,
                  const String& lRequestHeaders, const TBytes& lUserData, int64_t lMaxContentBytes) {
    Request(httpGet, u"Get", lUrl, lTimeout, nullptr, lHTTPResponseEvent, lHTTPProgressEvent, lHTTPChunkEvent, {}, {},
            lRequestHeaders, lUserData, lMaxContentBytes);
}
void TvxHTTP::Get(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
                  const THTTPProgressEvent& lHTTPProgressEvent, const String& lRequestHeaders) {
    Request(httpGet, u"Get", lUrl, lTimeout, nullptr, lHTTPResponseEvent, lHTTPProgressEvent, {}, {}, {},
            lRequestHeaders, {});
}
void TvxHTTP::Get(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lRequestHeaders) {
    Request(httpGet, u"Get", lUrl, lTimeout, &lHTTPResponse, {}, {}, {}, {}, {}, lRequestHeaders, {});
}
void TvxHTTP::Post(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse,
                   const THTTPProgressEvent& lHTTPProgressEvent, const String& lContentType,
                   const TBytes& lRequestContent, const String& lRequestHeaders) {
    Request(httpPost, u"Post", lUrl, lTimeout, &lHTTPResponse, {}, lHTTPProgressEvent, {}, lContentType,
            lRequestContent, lRequestHeaders, {});
}
void TvxHTTP::Post(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
                   const THTTPProgressEvent& lHTTPProgressEvent, const String& lContentType,
                   const TBytes& lRequestContent, const String& lRequestHeaders) {
    Request(httpPost, u"Post", lUrl, lTimeout, nullptr, lHTTPResponseEvent, lHTTPProgressEvent, {}, lContentType,
            lRequestContent, lRequestHeaders, {});
}
void TvxHTTP::Post(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lContentType,
                   const TBytes& lRequestContent, const String& lRequestHeaders) {
    Request(httpPost, u"Post", lUrl, lTimeout, &lHTTPResponse, {}, {}, {}, lContentType, lRequestContent,
            lRequestHeaders, {});
}
void TvxHTTP::Put(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
                  const THTTPProgressEvent& lHTTPProgressEvent, const String& lContentType,
                  const TBytes& lRequestContent, const String& lRequestHeaders) {
    Request(httpPut, u"Put", lUrl, lTimeout, nullptr, lHTTPResponseEvent, lHTTPProgressEvent, {}, lContentType,
            lRequestContent, lRequestHeaders, {});
}
void TvxHTTP::Put(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lContentType,
                  const TBytes& lRequestContent, const String& lRequestHeaders) {
    Request(httpPut, u"Put", lUrl, lTimeout, &lHTTPResponse, {}, {}, {}, lContentType, lRequestContent, lRequestHeaders,
            {});
}
void TvxHTTP::Delete(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
                     const THTTPProgressEvent& lHTTPProgressEvent, const String& lRequestHeaders) {
    Request(httpDelete, u"Delete", lUrl, lTimeout, nullptr, lHTTPResponseEvent, lHTTPProgressEvent, {}, {}, {},
            lRequestHeaders, {});
}
void TvxHTTP::Delete(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse,
                     const String& lRequestHeaders) {
    Request(httpDelete, u"Delete", lUrl, lTimeout, &lHTTPResponse, {}, {}, {}, {}, {}, lRequestHeaders, {});
}
void TvxHTTP::Patch(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
                    const THTTPProgressEvent& lHTTPProgressEvent, const String& lContentType,
                    const TBytes& lRequestContent, const String& lRequestHeaders) {
    Request(httpPatch, u"Patch", lUrl, lTimeout, nullptr, lHTTPResponseEvent, lHTTPProgressEvent, {}, lContentType,
            lRequestContent, lRequestHeaders, {});
}
void TvxHTTP::Patch(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lContentType,
                    const TBytes& lRequestContent, const String& lRequestHeaders) {
    Request(httpPatch, u"Patch", lUrl, lTimeout, &lHTTPResponse, {}, {}, {}, lContentType, lRequestContent,
            lRequestHeaders, {});
}

// A request thread fixes its proxy when it opens its session: proxy changes end every thread first.
void TvxHTTP::SetAutoProxy(bool v) {
    Guarded(this, u"SetAutoProxy", [&] {
        FHTTPRequests->Clear();
        // Discovery reads files and asks the desktop: done before the lock, which request threads need.
        std::unique_ptr<TProxySettings> found;
        {
            TLockGuard g(FSettingsLock);
            if (v && !FProxySettings) found = std::make_unique<TProxySettings>();
        }
        if (found) found->GetProxyDetected();
        TLockGuard g(FSettingsLock);
        if (found && !FProxySettings) FProxySettings = std::move(found);
        FAutoProxy = v;
        FProxyType = ptNone;
        FProxyAddress.clear();
        FProxyAddressSSL.clear();
        FProxyPort = 0;
        FProxyPortSSL = 0;
        if (!v || !FProxySettings->GetProxyDetected()) return;
        TProxySettings& s = *FProxySettings;
        if (!s.GetHTTPAddress().empty() || !s.GetSSLAddress().empty()) {
            FProxyType = ptTunnel;
            FProxyAddress = s.GetHTTPAddress();
            FProxyPort = s.GetHTTPPort();
            FProxyAddressSSL = s.GetSSLAddress();
            FProxyPortSSL = s.GetSSLPort();
        } else if (!s.GetSocks4Address().empty()) {
            FProxyType = ptSOCKS4;
            FProxyAddress = s.GetSocks4Address();
            FProxyPort = s.GetSocks4Port();
        } else if (!s.GetSocks5Address().empty()) {
            FProxyType = ptSOCKS5;
            FProxyAddress = s.GetSocks5Address();
            FProxyPort = s.GetSocks5Port();
        }
    });
}

TProxySettings* TvxHTTP::GetProxySettings() const {
    TLockGuard g(FSettingsLock);
    return FProxySettings.get();
}
bool TvxHTTP::GetAutoProxy() const {
    TLockGuard g(FSettingsLock);
    return FAutoProxy;
}
TProxyTypes TvxHTTP::GetProxyType() const {
    TLockGuard g(FSettingsLock);
    return FProxyType;
}
void TvxHTTP::SetProxyType(TProxyTypes v) {
    FHTTPRequests->Clear();
    TLockGuard g(FSettingsLock);
    if (!FAutoProxy) FProxyType = v;
}
String TvxHTTP::GetProxyAddress() const {
    TLockGuard g(FSettingsLock);
    return FProxyAddress;
}
void TvxHTTP::SetProxyAddress(const String& v) {
    FHTTPRequests->Clear();
    TLockGuard g(FSettingsLock);
    if (!FAutoProxy) FProxyAddress = v;
}
int32_t TvxHTTP::GetProxyPort() const {
    TLockGuard g(FSettingsLock);
    return FProxyPort;
}
void TvxHTTP::SetProxyPort(int32_t v) {
    FHTTPRequests->Clear();
    TLockGuard g(FSettingsLock);
    if (!FAutoProxy) FProxyPort = v;
}
String TvxHTTP::GetProxyAddressSSL() const {
    TLockGuard g(FSettingsLock);
    return FProxyAddressSSL;
}
int32_t TvxHTTP::GetProxyPortSSL() const {
    TLockGuard g(FSettingsLock);
    return FProxyPortSSL;
}
String TvxHTTP::GetProxyAutoConfigUrl() const {
    TLockGuard g(FSettingsLock);
    return FProxyAutoConfigUrl;
}
void TvxHTTP::SetProxyAutoConfigUrl(const String& v) {
    FHTTPRequests->Clear();
    TLockGuard g(FSettingsLock);
    FProxyAutoConfigUrl = v;
}

#define VX_HTTP_SETTING(Type, Name)                                                                                    \
    Type TvxHTTP::Get##Name() const {                                                                                  \
        TLockGuard g(FSettingsLock);                                                                                   \
        return F##Name;                                                                                                \
    }                                                                                                                  \
    void TvxHTTP::Set##Name(const Type& v) {                                                                           \
        TLockGuard g(FSettingsLock);                                                                                   \
        F##Name = v;                                                                                                   \
    }
VX_HTTP_SETTING(String, ProxyUser)
VX_HTTP_SETTING(String, ProxyPassword)
VX_HTTP_SETTING(String, ProxyCredentialsHost)
VX_HTTP_SETTING(String, Username)
VX_HTTP_SETTING(String, Password)
VX_HTTP_SETTING(String, ServerCredentialsHost)
VX_HTTP_SETTING(int64_t, MaxContentBytes)
VX_HTTP_SETTING(THTTPResponseEvent, OnHTTPResponse)
VX_HTTP_SETTING(THTTPUnauthorizedEvent, OnHTTPUnauthorized)
VX_HTTP_SETTING(THTTPWaitingEvent, OnHTTPWaiting)
#undef VX_HTTP_SETTING

// A proxy that a PAC script or the desktop's settings name may be anyone's: the credentials go only to the
// proxy they were given for.
bool TvxHTTP::CredentialsBelongTo(const String& lProxyHost) const {
    TLockGuard g(FSettingsLock);
    if (lProxyHost.empty()) return false;
    if (!FProxyCredentialsHost.empty()) return SameText(FProxyCredentialsHost, lProxyHost);
    return !FAutoProxy && (SameText(FProxyAddress, lProxyHost) || SameText(FProxyAddressSSL, lProxyHost));
}

bool TvxHTTP::ServerCredentialsBelongTo(const String& lHost, int32_t lPort) const {
    TLockGuard g(FSettingsLock);
    if (FServerCredentialsHost.empty()) return true;
    const size_t colon = FServerCredentialsHost.rfind(u':');
    if (colon == String::npos || FServerCredentialsHost.find(u']', colon) != String::npos)
        return SameText(FServerCredentialsHost, lHost);
    return SameText(FServerCredentialsHost.substr(0, colon), lHost) &&
           StrToIntDef(FServerCredentialsHost.substr(colon + 1), -1) == lPort;
}

bool TvxHTTP::ChooseProxy(const String& lUrl, TProxyTypes& lType, String& lHost, int32_t& lPort) const {
    return Guarded(this, u"GetProxy", false, [&] {
        String pacUrl, sslHost;
        int32_t sslPort = 0;
        {
            TLockGuard g(FSettingsLock);
            lType = FProxyType;
            lHost = FProxyAddress;
            lPort = FProxyPort;
            sslHost = FProxyAddressSSL;
            sslPort = FProxyPortSSL;
            pacUrl = FAutoProxy && FProxySettings ? FProxySettings->GetAutoConfigUrl() : FProxyAutoConfigUrl;
            // The desktop's list of hosts that go without its proxy holds for its proxy alone.
            std::unique_ptr<TUri> target;
            if (FAutoProxy && FProxySettings && TUri::TryCreate(lUrl, TUriKind::Absolute, target) &&
                TProxySettings::IsBypassed(FProxySettings->GetProxyBypass(), target->GetHost())) {
                lType = ptNone;
                lHost.clear();
                sslHost.clear();
            }
        }
        // Outside the settings lock: the script may have to be fetched first, by another request thread.
        TProxyFromUrl pac;
        if (!pacUrl.empty() && GetProxyFromUrl(pacUrl, lUrl, pac)) {
            lType = pac.FProxyType;
            lHost = pac.FProxyAddress;
            lPort = pac.FProxyPort;
        } else if (SameText(lUrl.substr(0, 8), u"https://") && !sslHost.empty()) {
            lHost = sslHost;
            lPort = sslPort;
        }
        return lType != ptNone && !lHost.empty();
    });
}

TvxHTTP& GlobalHTTP() {
    static TvxHTTP instance;
    return instance;
}

// ---------------------------------------------------------------- the request log

namespace {

bool IsSecretHeader(const String& lLine) {
    static const char16_t* const cNames[] = {u"authorization", u"proxy-authorization", u"cookie", u"set-cookie"};
    const size_t colon = lLine.find(u':');
    if (colon == String::npos) return false;
    const String name = LowerCase(Trim(lLine.substr(0, colon)));
    for (const char16_t* n : cNames)
        if (name == n) return true;
    return false;
}

bool IsSecretQueryKey(const String& lKey) {
    static const char16_t* const cParts[] = {u"pass", u"pwd", u"secret", u"token"};
    // Too short to search for inside other names: "ruid" carries the meeting password of a join link.
    static const char16_t* const cNames[] = {u"ruid", u"pw"};
    const String key = LowerCase(lKey);
    for (const char16_t* p : cParts)
        if (key.find(p) != String::npos) return true;
    for (const char16_t* n : cNames)
        if (key == n) return true;
    return false;
}

// The lines of a header block with credential values left out, trimmed as a whole.
String HeaderBlockForLog(const String& lHeader) {
    String out;
    size_t start = 0;
    while (start <= lHeader.size()) {
        size_t end = lHeader.find(u'\n', start);
        const bool last = end == String::npos;
        if (last) end = lHeader.size();
        String line = lHeader.substr(start, end - start);
        if (IsSecretHeader(line)) line = line.substr(0, line.find(u':') + 1) + (line.back() == u'\r' ? u"\r" : u"");
        out += line;
        if (!last) out += u'\n';
        start = end + 1;
    }
    return Trim(out);
}

THTTPLogLevel Effective(THTTPLogLevel lLevel, bool lSet) {
    return lSet ? lLevel : hlHeaderBody;
}

void AppendBody(String& lText, const TBytes& lBody, const String& lHeader, const THTTPResponse& r,
                THTTPLogLevel lLevel) {
    if (lBody.empty()) return;
    if (lLevel >= hlHeaderBody)
        lText += cLogLineBreak + CreateBodyStringForLog(lBody, lHeader, r.GetLogBodyMin(), r.GetLogBodyMax(), lLevel) +
                 cLogLineBreak;
    else if (lLevel == hlHeader)
        lText += u"== <" + IntToStr(static_cast<int64_t>(lBody.size())) + u" bytes> ==" + cLogLineBreak;
}

} // namespace

String RedactUrlsInText(const String& lText) {
    static constexpr std::u16string_view cUrlEnd = u" \t\r\n\"'<>()[]"; // logged from any thread, also at exit
    String out;
    size_t done = 0;
    for (size_t mark = lText.find(u"://"); mark != String::npos; mark = lText.find(u"://", mark + 3)) {
        size_t start = mark;
        auto schemeChar = [](char16_t c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
                   c == u'-' || c == u'.';
        };
        while (start > done && schemeChar(lText[start - 1]))
            --start;
        if (start == mark) continue;
        size_t end = lText.find_first_of(cUrlEnd, mark + 3);
        if (end == String::npos) end = lText.size();
        out += lText.substr(done, start - done) + RedactUrlForLog(lText.substr(start, end - start));
        done = end;
        mark = end > 3 ? end - 3 : 0;
    }
    return out + lText.substr(done);
}

String RedactUrlForLog(const String& lUrl) {
    String url = lUrl;
    // user information: "scheme://user:password@host"
    const size_t schemeEnd = url.find(u"://");
    if (schemeEnd != String::npos) {
        const size_t authStart = schemeEnd + 3;
        size_t authEnd = url.find_first_of(u"/?#", authStart);
        if (authEnd == String::npos) authEnd = url.size();
        const size_t at = url.rfind(u'@', authEnd);
        if (at != String::npos && at >= authStart) {
            const size_t colon = url.find(u':', authStart);
            if (colon != String::npos && colon < at) url.replace(colon + 1, at - colon - 1, u"***");
        }
    }
    const size_t query = url.find(u'?');
    if (query == String::npos) return url;
    size_t queryEnd = url.find(u'#', query);
    if (queryEnd == String::npos) queryEnd = url.size();
    String out = url.substr(0, query + 1);
    size_t start = query + 1;
    while (start <= queryEnd) {
        size_t end = url.find(u'&', start);
        if (end == String::npos || end > queryEnd) end = queryEnd;
        const String pair = url.substr(start, end - start);
        const size_t eq = pair.find(u'=');
        if (eq != String::npos && IsSecretQueryKey(pair.substr(0, eq)))
            out += pair.substr(0, eq + 1) + u"***";
        else
            out += pair;
        if (end < queryEnd) out += u'&';
        start = end + 1;
    }
    return out + url.substr(queryEnd);
}

bool IsBinaryContentType(const String& lContentType) {
    String type = LowerCase(lContentType);
    if (type.rfind(u"application/", 0) == 0) type.erase(0, 12);
    if (type.rfind(u"x-", 0) == 0) type.erase(0, 2);
    return type == u"protobuf";
}

String CreateBodyStringForLog(const TBytes& lBody, const String& lHeader, int32_t lLogBodyMin, int32_t lLogBodyMax,
                              THTTPLogLevel lLevel) {
    return GuardedRoutine(u"CreateBodyStringForLog", String(), [&] {
        bool binary = IsBinaryContentType(vxHTTPHeaderValue(lHeader, u"Content-Type"));
        const int64_t length = static_cast<int64_t>(lBody.size());
        if (lLogBodyMax >= length || lLevel == hlAll) return BytesToLogTextAll(lBody, binary);
        int32_t cut = static_cast<int32_t>(std::clamp<int64_t>(lLogBodyMin, 0, length));
        if (!binary) {
            const int32_t valid = Utf8ValidLength(lBody, 0, cut);
            if (valid >= cut - 5)
                cut = valid; // the cut ends on a character boundary
            else
                binary = true;
        }
        return BytesToLogText(lBody, 0, cut, binary, cBinaryDataHeader,
                              u"== <" + IntToStr(length - cut) + u" more bytes> ==" + cLogLineBreak);
    });
}

String BuildHTTPLogText(const THTTPResponse& r) {
    if (!r.GetOnLog() || !r.GetLogging()) return {};
    const THTTPLogLevel req = Effective(r.GetReqLogLevel(), r.GetSetReqLogLevel());
    const THTTPLogLevel res = Effective(r.GetResLogLevel(), r.GetSetResLogLevel());
    String text = HTTPMethodVerb(r.GetMethod()) + u" " + RedactUrlForLog(r.GetUrl()) + cLogLineBreak;
    if (req >= hlHeader) text += HeaderBlockForLog(r.GetRequestHeader()) + cLogLineBreak;
    AppendBody(text, r.GetRequestContent(), r.GetRequestHeader(), r, req);
    text += cLogLineBreak;
    if (res >= hlHeader) text += HeaderBlockForLog(r.GetHeader()) + cLogLineBreak;
    if (r.GetErrorCode() != 0)
        text += cLogLineBreak + u"ErrorCode = " + IntToStr(r.GetErrorCode()) + cLogLineBreak + u"ErrorMsg = " +
                r.GetErrorMsg() + cLogLineBreak;
    AppendBody(text, r.GetContent(), r.GetHeader(), r, res);
    return text;
}
