// Proxy settings discovery. Settings files are read, never written; their values may hold credentials
// ("http://user:secret@proxy:3128"), so the diagnostic lines name sources and hosts only.
#include "net/vxProxySettings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSystem.h"
#include "common/vxLog.h"
#include "net/vxSocketCommon.Local.h"
#include "net/vxSocketUri.IPAddress.h"
#include "net/vxSocketUri.h"
#include "platform/http/SystemProxy.h"
#include "platform/rtl/IniFiles.h"

namespace {

constexpr uint32_t cPrefsTimeoutMs = 1000;
constexpr int32_t cDefaultHTTPPort = 80, cDefaultHTTPSPort = 443, cSettingsSocksPort = 1080;

// Firefox keeps its profiles here on Linux: the distribution's package, the snap and the flatpak.
const char16_t* const cFirefoxFolders[] = {u".mozilla/firefox", u"snap/firefox/common/.mozilla/firefox",
                                           u".var/app/org.mozilla.firefox/.mozilla/firefox"};

String TrimControls(const String& s) {
    return Trim(s); // Trim removes blanks and control characters alike
}

String JoinPath(const String& lFolder, const String& lName) {
    return IncludeTrailingPathDelimiter(lFolder) + lName;
}

// The machine's DNS domain: from its fully qualified name, else resolv.conf's "domain" or first "search".
String MachineFqdn() {
    const String host = GetLocalHostName();
    if (host.find(u'.') != String::npos) return host;
    std::ifstream conf("/etc/resolv.conf");
    std::string line;
    while (std::getline(conf, line)) {
        for (const char* key : {"domain", "search"}) {
            const size_t n = std::strlen(key);
            if (line.compare(0, n, key) == 0 && n < line.size() && (line[n] == ' ' || line[n] == '\t')) {
                const String domains = Trim(UTF8Decode(line.substr(n)));
                const String first = domains.substr(0, domains.find_first_of(u" \t"));
                if (!first.empty()) return host + u"." + first;
            }
        }
    }
    return host;
}

// The first lBits bits of two addresses of one family are the same.
bool SamePrefix(const TBytes& a, const TBytes& b, int32_t lBits) {
    if (a.size() != b.size() || lBits < 0 || size_t(lBits) > a.size() * 8) return false;
    for (size_t i = 0; lBits > 0; ++i, lBits -= 8) {
        const uint8_t mask = lBits >= 8 ? 0xFF : uint8_t(0xFF << (8 - lBits));
        if ((a[i] & mask) != (b[i] & mask)) return false;
    }
    return true;
}

// "host:port" loses the port; an IPv6 address (several colons) is kept whole.
String WithoutPort(const String& lEntry) {
    const size_t colon = lEntry.find(u':');
    if (colon != String::npos && lEntry.find(u':', colon + 1) == String::npos) return lEntry.substr(0, colon);
    return lEntry;
}

bool EntryMatches(const String& lRaw, const String& lHost, const TIPAddress* lHostAddress) {
    const String entry = WithoutPort(lRaw);
    if (entry.empty()) return false;
    if (entry == u"*") return true;
    if (entry == u"<local>") return lHost.find(u'.') == String::npos && !lHostAddress;
    const size_t slash = entry.find(u'/');
    TIPAddress network;
    if (TIPAddress::TryParse(entry.substr(0, slash), network)) {
        if (!lHostAddress) return false;
        const TBytes a = network.GetAddressBytes(), b = lHostAddress->GetAddressBytes();
        const int32_t bits = slash == String::npos ? int32_t(a.size() * 8) : StrToIntDef(entry.substr(slash + 1), -1);
        return SamePrefix(a, b, bits);
    }
    if (lHostAddress) return false;
    String domain = entry;
    const bool subdomainsOnly = StartsStr(u"*.", domain);
    while (!domain.empty() && (domain[0] == u'*' || domain[0] == u'.'))
        domain.erase(0, 1);
    if (domain.empty()) return false;
    if (lHost == domain) return !subdomainsOnly;
    return lHost.size() > domain.size() && EndsStr(u"." + domain, lHost);
}

} // namespace

bool TProxySettings::IsBypassed(const String& lList, const String& lHost) {
    String host = LowerCase(Trim(lHost));
    if (host.size() >= 2 && host.front() == u'[' && host.back() == u']') host = host.substr(1, host.size() - 2);
    while (!host.empty() && host.back() == u'.')
        host.pop_back();
    if (host.empty()) return false;
    TIPAddress address;
    // Only dotted or colon forms count as addresses: "10" is a host name here.
    const bool isAddress = (host.find(u'.') != String::npos || host.find(u':') != String::npos) &&
                           host.find_first_not_of(u"0123456789abcdef.:") == String::npos &&
                           TIPAddress::TryParse(host, address);
    String entry;
    for (const char16_t c : LowerCase(lList) + u",") {
        if (c == u',' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u';') {
            if (EntryMatches(entry, host, isAddress ? &address : nullptr)) return true;
            entry.clear();
        } else if (c != u'\'' && c != u'"' && c != u'[' && c != u']') {
            entry += c;
        }
    }
    return false;
}

TProxySettings::TProxySettings() : FLog(std::make_unique<TStringList>()), FDefaultBrowser(vxGetDefaultBrowser()) {}

TProxySettings::~TProxySettings() = default;

void TProxySettings::AddLog(const String& lLine) {
    FLog->Add(lLine);
}

bool TProxySettings::GetProxyDetected() {
    InitProxy();
    return FProxyDetected;
}

bool TProxySettings::GetAutoConfigUrlDetected() {
    InitProxy();
    return FAutoConfigUrlDetected;
}

String TProxySettings::GetAutoConfigUrl() {
    InitProxy();
    return FAutoConfigUrl;
}

void TProxySettings::InitProxy() {
    if (FProxyInit) return;
    Guarded(this, u"InitProxy", [&] {
        FProxyDetected = false;
        if (FDefaultBrowser == wbFirefox) InitFromFirefox();
        if (!FProxyDetected) InitFromIE();
        FProxyInit = true;
    });
}

TStringDynArray TProxySettings::WpadCandidates(const String& lFqdn) {
    // Never above a two-label domain: "wpad.com" would hand the PAC script to a stranger.
    TStringDynArray names;
    String domain = Trim(lFqdn);
    while (!domain.empty() && domain.back() == u'.')
        domain.pop_back();
    for (;;) {
        const size_t dot = domain.find(u'.');
        if (dot == String::npos) break;
        domain = domain.substr(dot + 1);
        if (domain.find(u'.') == String::npos) break;
        names.push_back(u"wpad." + domain);
    }
    return names;
}

String TProxySettings::DetectAutoProxyUrl() {
    return Guarded(this, u"DetectAutoProxyUrl", String(), [&] {
        for (const String& name : WpadCandidates(MachineFqdn())) {
            if (!ResolveHostAddresses(name, 0).empty()) {
                AddLog(u"DetectAutoProxyUrl: " + name);
                return u"http://" + name + u"/wpad.dat";
            }
        }
        AddLog(u"DetectAutoProxyUrl Failed");
        return String();
    });
}

String TProxySettings::GetPrefValue(const String& lKey, const String& lText) {
    const size_t key = lText.find(lKey);
    if (key == String::npos) return {};
    const size_t comma = lText.find(u',', key + lKey.size());
    if (comma == String::npos) return {};
    const size_t close = lText.find(u')', comma + 2);
    if (close == String::npos) return {};
    String value = TrimControls(lText.substr(comma + 1, close - comma - 1));
    if (!value.empty() && value.front() == u'"') value.erase(0, 1);
    if (!value.empty() && value.back() == u'"') value.pop_back();
    return value;
}

String TProxySettings::FindFirefoxProfile(const String& lFirefoxFolder) {
    const String ini = JoinPath(lFirefoxFolder, u"profiles.ini");
    auto resolve = [&](const String& lPath, bool lRelative) {
        if (lPath.empty()) return String();
        return IncludeTrailingPathDelimiter(lRelative && lPath[0] != u'/' ? JoinPath(lFirefoxFolder, lPath) : lPath);
    };
    if (FileExists(ini)) {
        TMemIniFile profiles(ini);
        TStringList sections;
        profiles.ReadSections(sections);
        // The profile an installation uses, then the one marked default, then the first.
        for (int i = 0; i < sections.GetCount(); ++i)
            if (StartsText(u"Install", sections[i])) {
                const String path = profiles.ReadString(sections[i], u"Default", {});
                if (!path.empty()) return resolve(path, true);
            }
        String first;
        for (int i = 0; i < sections.GetCount(); ++i) {
            if (!StartsText(u"Profile", sections[i])) continue;
            const String path = resolve(profiles.ReadString(sections[i], u"Path", {}),
                                        profiles.ReadBool(sections[i], u"IsRelative", true));
            if (path.empty()) continue;
            if (profiles.ReadBool(sections[i], u"Default", false)) return path;
            if (first.empty()) first = path;
        }
        if (!first.empty()) return first;
    }
    // Without profiles.ini: the first folder named like a default profile ("x.default", "x.default-release").
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(UTF8Encode(lFirefoxFolder), error))
        if (entry.is_directory(error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end()); // the folder's order is the file system's; the choice is not
    for (const std::string& name : names)
        if (name.find(".default") != std::string::npos)
            return IncludeTrailingPathDelimiter(JoinPath(lFirefoxFolder, UTF8Decode(name)));
    return {};
}

void TProxySettings::InitFromFirefox() {
    GuardedRoutine(u"InitFromFirefox", [&] {
        AddLog(u"InitFromFirefox");
        const String home = GetEnvironmentVariable(u"HOME");
        if (home.empty()) return;
        String profile;
        for (const char16_t* folder : cFirefoxFolders) {
            const String path = JoinPath(home, folder);
            if (DirectoryExists(path)) profile = FindFirefoxProfile(path);
            if (!profile.empty()) break;
        }
        const String prefsFile = profile.empty() ? String() : profile + u"prefs.js";
        if (prefsFile.empty() || !FileExists(prefsFile)) return;
        const String prefs = ReadTextFileWithTimeout(prefsFile, cPrefsTimeoutMs);
        const String type = GetPrefValue(u"\"network.proxy.type\"", prefs);
        if (type.empty()) return;
        AddLog(u"network.proxy.type = " + type);
        FProxyDetected = true;
        auto pref = [&](const char16_t* lName) { return GetPrefValue(u"\"" + String(lName) + u"\"", prefs); };
        switch (StrToIntDef(type, 1)) {
        case 0: // Firefox goes direct: its remembered manual proxies are not in use
            break;
        case 1:
        case 3: {
            FHTTPAddress = pref(u"network.proxy.http");
            FHTTPPort = StrToIntDef(pref(u"network.proxy.http_port"), 0);
            FSSLAddress = pref(u"network.proxy.ssl");
            FSSLPort = StrToIntDef(pref(u"network.proxy.ssl_port"), 0);
            const String socks = pref(u"network.proxy.socks");
            const int32_t socksPort = StrToIntDef(pref(u"network.proxy.socks_port"), 0);
            const bool version4 = pref(u"network.proxy.socks_version") == u"4";
            FSocks4Address = version4 ? socks : String();
            FSocks4Port = version4 ? socksPort : 0;
            FSocks5Address = version4 ? String() : socks;
            FSocks5Port = version4 ? 0 : socksPort;
            break;
        }
        case 2:
            FAutoConfigUrl = pref(u"network.proxy.autoconfig_url");
            FAutoConfigUrlDetected = !FAutoConfigUrl.empty();
            break;
        case 4:
            FAutoConfigUrl = DetectAutoProxyUrl();
            FAutoConfigUrlDetected = !FAutoConfigUrl.empty();
            break;
        default: // 5: the system's settings, read next
            FProxyDetected = false;
            break;
        }
    });
}

void TProxySettings::InitFromIE() {
    Guarded(this, u"InitFromIE", [&] {
        TSystemProxyConfig config = ReadEnvironmentProxy();
        if (!config.Found) config = ReadDesktopProxy();
        AddLog(u"InitFromIE: " + config.Source + (config.Found ? u"" : u" (nothing set)"));
        FIEProxyBypass = config.Bypass;
        if (config.AutoDetect) FAutoConfigUrl = DetectAutoProxyUrl();
        if (FAutoConfigUrl.empty() && !config.AutoConfigUrl.empty()) {
            AddLog(u"AUTO_PROXY_URL = True");
            FAutoConfigUrl = config.AutoConfigUrl;
        }
        FAutoConfigUrlDetected = !FAutoConfigUrl.empty();
        if (!config.ProxyList.empty()) {
            FProxyDetected = true;
            ParseProxyList(config.ProxyList);
        }
    });
}

void TProxySettings::ParseProxyList(const String& lList) {
    const auto list = TextToStringList(lList, u";");
    for (int i = 0; i < list->GetCount(); ++i) {
        const String entry = Trim((*list)[i]);
        String role, address = entry;
        const size_t equals = entry.find(u'=');
        if (equals != String::npos) {
            role = LowerCase(Trim(entry.substr(0, equals)));
            address = Trim(list->GetValue(role));
        }
        if (address.empty()) continue;
        if (address.find(u"://") == String::npos)
            address = (role == u"socks" || role == u"socks5" ? u"socks://"
                       : role == u"https"                    ? u"https://"
                                                             : u"http://") +
                      address;
        std::unique_ptr<TUri> uri;
        if (!TUri::TryCreate(address, TUriKind::Absolute, uri) || uri->GetHost().empty()) {
            AddLog(u"Unusable proxy entry for role '" + role + u"'");
            continue;
        }
        const String host = uri->GetHost();
        int32_t port = uri->GetPort();
        auto take = [&](String& lAddress, int32_t& lPort, int32_t lDefault) {
            if (port == -1) port = lDefault; // once: the first kind's default stands for the rest
            lAddress = host;
            lPort = port;
        };
        if (role == u"http" || (role.empty() && FHTTPAddress.empty())) take(FHTTPAddress, FHTTPPort, cDefaultHTTPPort);
        if (role == u"https" || (role.empty() && FSSLAddress.empty())) take(FSSLAddress, FSSLPort, cDefaultHTTPSPort);
        if (role == u"socks" || (role.empty() && FSocks4Address.empty())) {
            take(FSocks4Address, FSocks4Port, cSettingsSocksPort);
            take(FSocks5Address, FSocks5Port, cSettingsSocksPort);
        }
        if (role == u"socks5" || (role.empty() && FSocks5Address.empty()))
            take(FSocks5Address, FSocks5Port, cSettingsSocksPort);
    }
}
