// Reading the desktop's proxy settings. Values may carry user names and passwords ("http://u:p@host:3128"):
// they are passed on but never logged.
#include "platform/http/SystemProxy.h"

#include <sstream>
#include <string>

#include "platform/rtl/IniFiles.h"
#include "platform/win/ProgramLauncher.h"

namespace {

// Gathers proxy settings from the environment, from GNOME's gsettings tool or from KDE's
// kioslaverc and brings them into one form. Each reader fills a TSystemProxyConfig, adding its
// proxies through AddEntry, and reports in Found whether its source held a configuration.
// ReadDesktopProxy chooses between the KDE and GNOME readers by the running desktop, while
// ReadEnvironmentProxy is separate from that choice. Nothing is cached, so each call reads its
// source anew; the GNOME reader may wait up to the five seconds set here.
constexpr uint32_t cGsettingsTimeoutMs = 5000;

// A variable that holds only blanks counts as unset, so the upper-case name is tried next.
String EnvironmentValue(const char16_t* lName) {
    String value = Trim(GetEnvironmentVariable(lName));
    if (value.empty()) value = Trim(GetEnvironmentVariable(UpperCase(lName)));
    return value;
}

// An empty address adds nothing, not even a separator, so callers need not test for it. Adding
// "https" with "p2:8443" to "http=p1:8080" gives "http=p1:8080;https=p2:8443"; an empty role adds
// the bare address.
void AddEntry(String& lList, const String& lRole, const String& lAddress) {
    if (lAddress.empty()) return;
    if (!lList.empty()) lList += u';';
    lList += lRole.empty() ? lAddress : lRole + u'=' + lAddress;
}

String SchemeOf(const String& lAddress) {
    const size_t at = lAddress.find(u"://");
    return at == String::npos ? String() : LowerCase(lAddress.substr(0, at));
}

// A GVariant text as gsettings prints it: 'text' (with \' escapes), a number or true/false.
String GVariantText(const std::string& lValue) {
    std::string v = lValue;
    // The size test keeps a lone quote from being taken for both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        std::string text;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            // Skips the backslash and takes the next character as it is, unless that would be the
            // closing quote: 'it\'s' becomes it's.
            if (v[i] == '\\' && i + 2 < v.size()) ++i;
            text += v[i];
        }
        v = text;
    }
    return UTF8Decode(v);
}

// KDE writes "http://host 8080" (blank before the port) or "http://host:8080".
String KdeAddress(const String& lValue) {
    String v = Trim(lValue);
    const size_t blank = v.rfind(u' ');
    if (blank != String::npos) v = Trim(v.substr(0, blank)) + u':' + Trim(v.substr(blank + 1));
    return v;
}

} // namespace

TSystemProxyConfig ReadEnvironmentProxy() {
    TSystemProxyConfig c;
    c.Source = u"environment";
    AddEntry(c.ProxyList, u"http", EnvironmentValue(u"http_proxy"));
    AddEntry(c.ProxyList, u"https", EnvironmentValue(u"https_proxy"));
    const String all = EnvironmentValue(u"all_proxy");
    const String scheme = SchemeOf(all);
    // Both socks5 forms take the role "socks5", other schemes that begin with "socks" take
    // "socks", and the rest, including an address without a scheme, is added without a role.
    if (scheme == u"socks5" || scheme == u"socks5h")
        AddEntry(c.ProxyList, u"socks5", all);
    else if (StartsStr(u"socks", scheme))
        AddEntry(c.ProxyList, u"socks", all);
    else
        AddEntry(c.ProxyList, {}, all);
    c.Bypass = EnvironmentValue(u"no_proxy");
    // A no_proxy value alone does not count as a configuration.
    c.Found = !c.ProxyList.empty();
    return c;
}

TSystemProxyConfig ReadGnomeProxy() {
    TSystemProxyConfig c;
    c.Source = u"GNOME";
    std::string output;
    if (!RunProgramForOutput({u"gsettings", u"list-recursively", u"org.gnome.system.proxy"}, cGsettingsTimeoutMs,
                             output))
        return c;
    // Lines "org.gnome.system.proxy.http host 'p1'": schema, key, value.
    String mode, hosts[3], ports[3];
    const char* const kinds[3] = {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
                                  "org.gnome.system.proxy.socks"};
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first two blanks separate; the value is the rest of the line and may contain
        // blanks itself, as a list of hosts does. With fewer than two the line is skipped.
        const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos) continue;
        const std::string schema = line.substr(0, a), key = line.substr(a + 1, b - a - 1);
        const String value = GVariantText(line.substr(b + 1));
        if (schema == "org.gnome.system.proxy") {
            if (key == "mode") mode = value;
            if (key == "autoconfig-url") c.AutoConfigUrl = value;
            if (key == "ignore-hosts") c.Bypass = value;
        }
        for (int i = 0; i < 3; ++i) {
            if (schema != kinds[i]) continue;
            if (key == "host") hosts[i] = value;
            if (key == "port") ports[i] = value;
        }
    }
    // No mode was reported, so Found stays false. Any reported mode, "none" too, counts as a
    // configuration.
    if (mode.empty()) return c;
    c.Found = true;
    if (mode == u"manual") {
        const char16_t* const roles[3] = {u"http", u"https", u"socks"};
        // Host "p1" with port 8080 gives "http=p1:8080"; with a port of 0 or one that is no
        // number, just "http=p1".
        for (int i = 0; i < 3; ++i)
            if (!hosts[i].empty())
                AddEntry(c.ProxyList, roles[i], StrToIntDef(ports[i], 0) > 0 ? hosts[i] + u':' + ports[i] : hosts[i]);
    }
    // A script address may remain stored while another mode is active, so it is kept for "auto"
    // alone. "auto" without an address means automatic detection.
    if (mode != u"auto")
        c.AutoConfigUrl.clear();
    else
        c.AutoDetect = c.AutoConfigUrl.empty();
    return c;
}

TSystemProxyConfig ReadKdeProxy() {
    TSystemProxyConfig c;
    c.Source = u"KDE";
    String folder = GetEnvironmentVariable(u"XDG_CONFIG_HOME");
    if (folder.empty() && !GetEnvironmentVariable(u"HOME").empty())
        folder = GetEnvironmentVariable(u"HOME") + u"/.config";
    if (folder.empty() || !FileExists(folder + u"/kioslaverc")) return c;
    TMemIniFile ini(folder + u"/kioslaverc");
    const String section = u"Proxy Settings";
    // A file without this key says nothing about proxies. With the key, Found is true even for
    // type 0, which leaves the list empty.
    if (!ini.ValueExists(section, u"ProxyType")) return c;
    c.Found = true;
    c.Bypass = ini.ReadString(section, u"NoProxyFor", {});
    const char16_t* const keys[3] = {u"httpProxy", u"httpsProxy", u"socksProxy"};
    const char16_t* const roles[3] = {u"http", u"https", u"socks"};
    switch (ini.ReadInteger(section, u"ProxyType", 0)) {
    case 1: // manual
        for (int i = 0; i < 3; ++i)
            AddEntry(c.ProxyList, roles[i], KdeAddress(ini.ReadString(section, keys[i], {})));
        break;
    case 2:
        c.AutoConfigUrl = Trim(ini.ReadString(section, u"Proxy Config Script", {}));
        break;
    case 3:
        c.AutoDetect = true;
        break;
    // With httpProxy set to "MY_PROXY", the address is read from the variable MY_PROXY.
    case 4: // the keys name the environment variables that hold the proxies
        for (int i = 0; i < 3; ++i) {
            const String variable = Trim(ini.ReadString(section, keys[i], {}));
            if (!variable.empty()) AddEntry(c.ProxyList, roles[i], Trim(GetEnvironmentVariable(variable)));
        }
        break;
    default:
        break;
    }
    return c;
}

TSystemProxyConfig ReadDesktopProxy() {
    // Searches for "KDE" anywhere in the value, since the variable can list several names
    // separated by colons.
    return Pos(u"KDE", UpperCase(GetEnvironmentVariable(u"XDG_CURRENT_DESKTOP"))) > 0 ? ReadKdeProxy()
                                                                                      : ReadGnomeProxy();
}
