// The PAC script cache of GetProxyFromUrl. A script comes from the network and is never run by anything
// but the PAC engine with its limits; a copy on disk (for an engine that parses only files) lives in a
// private folder of its own and is removed when the next script replaces it.
#include "net/vxProxyFromUrl.h"

#include <stdlib.h>
#include <unistd.h>

#include "common/vxCommon.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSystem.h"
#include "common/vxLog.h"
#include "net/vxHTTP.h"
#include "net/vxPacParser.h"
#include "net/vxSocketUri.h"

namespace {

constexpr int32_t cFetchTimeoutSeconds = 15;
constexpr int32_t cDefaultProxyPort = 80, cDefaultSocksPort = 1080;

// Used only while the PAC lock is held.
struct TPacCache {
    String Url;
    TBytes Script;
    String File;   // the script's copy for engines without parsing from memory; empty when none
    String Folder; // the private folder of that copy
    bool Parsed = false;

    void RemoveFile() {
        if (!File.empty()) DeleteFile(File);
        File.clear();
    }
    void Reset() {
        RemoveFile();
        if (!Folder.empty()) rmdir(UTF8Encode(Folder).c_str());
        Folder.clear();
        Url.clear();
        Script.clear();
        Parsed = false;
    }
    ~TPacCache() { Reset(); }
};

TPacCache& Cache() {
    static TPacCache cache;
    return cache;
}

bool WriteScriptCopy(TPacCache& c) {
    if (c.Folder.empty()) {
        std::string pattern = UTF8Encode(IncludeTrailingPathDelimiter(GetTempFolder())) + "vxpac-XXXXXX";
        if (!mkdtemp(pattern.data())) return false; // mode 0700
        c.Folder = IncludeTrailingPathDelimiter(UTF8Decode(pattern));
    }
    c.RemoveFile();
    c.File = c.Folder + NewCompactGuidString() + u".pac";
    WriteFileBytes(c.File, c.Script);
    return true;
}

// Takes the script of the URL into the cache; false when it could not be had.
bool FetchScript(TPacCache& c, const String& lPacUrl) {
    std::unique_ptr<TUri> uri;
    TBytes script;
    if (TUri::TryCreate(lPacUrl, TUriKind::Absolute, uri) && uri->GetScheme() == u"file") {
        script = ReadFileBytes(TUri::UnescapeDataString(uri->GetPathAndQuery()));
    } else {
        THTTPResponse response;
        response.SetUseProxy(false); // the script always comes directly
        GlobalHTTP().Get(lPacUrl, cFetchTimeoutSeconds, response);
        if (response.GetStatusCode() != 200 || response.GetContent().empty()) return false;
        script = response.GetContent();
    }
    c.Script = std::move(script);
    c.Url = lPacUrl;
    c.Parsed = false;
    if (!TvxPacParser::Enabled().Contains(TvxPacParser::fParsePACString)) WriteScriptCopy(c);
    return true;
}

} // namespace

bool ProxyFromPacAnswer(const String& lAnswer, TProxyFromUrl& lProxy) {
    lProxy = {};
    const auto entries = TextToStringList(lAnswer, u";");
    if (entries->GetCount() == 0) return false;
    const String entry = Trim((*entries)[0]); // later entries are never tried
    String keyword = LowerCase(entry);
    const size_t blank = entry.find(u' ');
    if (blank != String::npos) {
        keyword = LowerCase(Trim(entry.substr(0, blank)));
        String address = Trim(entry.substr(blank + 1));
        if (address.find(u"://") == String::npos)
            address = (keyword == u"socks" || keyword == u"socks5" ? u"socks://" : u"http://") + address;
        std::unique_ptr<TUri> uri;
        if (!TUri::TryCreate(address, TUriKind::Absolute, uri)) return false;
        lProxy.FProxyAddress = uri->GetHost();
        lProxy.FProxyPort = uri->GetPort();
    }
    const struct {
        const char16_t* Keyword;
        TProxyTypes Type;
        int32_t DefaultPort;
    } cKeywords[] = {{u"direct", ptNone, 0},
                     {u"proxy", ptTunnel, cDefaultProxyPort},
                     {u"socks", ptSOCKS4, cDefaultSocksPort},
                     {u"socks5", ptSOCKS5, cDefaultSocksPort}};
    for (const auto& k : cKeywords) {
        if (keyword != k.Keyword) continue;
        lProxy.FProxyType = k.Type;
        if (k.Type != ptNone && lProxy.FProxyPort == -1) lProxy.FProxyPort = k.DefaultPort;
        return true;
    }
    return false;
}

bool GetProxyFromUrl(const String& lAutoConfigUrl, const String& lUrl, TProxyFromUrl& lProxy) {
    lProxy = {};
    String pacUrl = Trim(lAutoConfigUrl);
    if (pacUrl.empty()) return false;
    return GuardedRoutine(u"GetProxyFromUrl", false, [&] {
        TPacLockGuard lock;
        TPacCache& c = Cache();
        if (TvxPacParser::LoadDLL()) c.Parsed = false;
        using P = TvxPacParser;
        const P::TEnabledFunctions needed{P::fInit, P::fParsePac, P::fFindProxy, P::fCleanUp};
        if (!(needed <= P::Enabled())) return false;
        if (pacUrl.find(u"://") == String::npos) pacUrl = u"http://" + pacUrl;
        if (pacUrl != c.Url) FetchScript(c, pacUrl);
        if (!c.Parsed && pacUrl == c.Url) {
            P::CleanUp();
            if (P::Init())
                c.Parsed =
                    P::Enabled().Contains(P::fParsePACString) ? P::ParsePACString(c.Script) : P::ParsePAC(c.File);
        }
        if (!c.Parsed || pacUrl != c.Url) return false;
        std::unique_ptr<TUri> target;
        const String host = TUri::TryCreate(lUrl, TUriKind::Absolute, target) ? target->GetHost() : String();
        return ProxyFromPacAnswer(P::FindProxy(lUrl, host), lProxy);
    });
}

void ResetProxyFromUrlCache() {
    TPacLockGuard lock;
    Cache().Reset();
}
