// The desktop's proxy configuration in place of the browser's Windows settings: the proxy environment
// variables, GNOME's org.gnome.system.proxy settings and KDE's kioslaverc. Each source answers in the
// Windows form, a proxy list such as "http=p1:8080;https=p2:8443;socks=s:1080".
#pragma once

#include "platform/rtl/SysUtils.h"

struct TSystemProxyConfig {
    bool Found = false;      // the source holds a proxy configuration (possibly "no proxy")
    String ProxyList;        // empty: no fixed proxy
    String Bypass;           // hosts that go without a proxy, for diagnosis only
    bool AutoDetect = false; // find the PAC script by WPAD
    String AutoConfigUrl;    // a configured PAC script
    String Source;           // "environment", "GNOME" or "KDE"
};

// http_proxy, https_proxy, all_proxy and no_proxy (either letter case; lower case first).
TSystemProxyConfig ReadEnvironmentProxy();
// The GNOME settings as the gsettings tool reports them (so the desktop's own back-end answers).
TSystemProxyConfig ReadGnomeProxy();
// $XDG_CONFIG_HOME/kioslaverc, else ~/.config/kioslaverc.
TSystemProxyConfig ReadKdeProxy();
// The running desktop's configuration: KDE's on KDE, else GNOME's.
TSystemProxyConfig ReadDesktopProxy();
