// Discovery of the proxy the user's browser and desktop use: the Firefox profile when Firefox is the
// default browser, else the desktop's settings (environment, GNOME, KDE); PAC script URLs configured or
// found by WPAD. The HTTP client and the session layer each keep an instance.
#pragma once

#include <cstdint>
#include <memory>

#include "net/vxSocketCommon.Win.h"
#include "platform/rtl/Classes.h"

class TProxySettings : public TObject {
  public:
    TProxySettings();
    ~TProxySettings() override;

    TStringList& GetLog() { return *FLog; }
    TvxWebBrowser GetDefaultBrowser() const { return FDefaultBrowser; }
    // The first read of one of these three runs the discovery; later reads answer what it found.
    bool GetProxyDetected();
    bool GetAutoConfigUrlDetected();
    String GetAutoConfigUrl();
    const String& GetHTTPAddress() const { return FHTTPAddress; }
    int32_t GetHTTPPort() const { return FHTTPPort; }
    const String& GetSSLAddress() const { return FSSLAddress; }
    int32_t GetSSLPort() const { return FSSLPort; }
    const String& GetSocks4Address() const { return FSocks4Address; }
    int32_t GetSocks4Port() const { return FSocks4Port; }
    const String& GetSocks5Address() const { return FSocks5Address; }
    int32_t GetSocks5Port() const { return FSocks5Port; }

    // The hosts that go without the discovered proxy ("no_proxy", the desktop's ignore-hosts or NoProxyFor).
    const String& GetProxyBypass() const { return FIEProxyBypass; }
    // Whether lHost is in such a list: "*", a host name, a domain and its hosts (".corp", "corp", "*.corp"),
    // an address or a network ("10.0.0.0/8", "fd00::/8"), each with an optional ":port"; "<local>" names the
    // hosts without a dot. Entries are separated by commas or blanks, GNOME's list brackets and quotes too.
    static bool IsBypassed(const String& lList, const String& lHost);

    void InitProxy();
    // The PAC URL that WPAD finds by DNS ("http://wpad.<domain>/wpad.dat"), or empty.
    virtual String DetectAutoProxyUrl();
    // Applies a proxy list in the Windows form ("http=p1:8080;https=p2:8443", "p1:3128").
    void ParseProxyList(const String& lList);

    // The value of a preference of a Firefox prefs.js text, without its quotes; lKey is written with its
    // double quotes.
    static String GetPrefValue(const String& lKey, const String& lText);
    // The profile folder of the Firefox installation in lFirefoxFolder (which holds profiles.ini).
    static String FindFirefoxProfile(const String& lFirefoxFolder);
    // The names WPAD tries for a host's fully qualified name: wpad.corp.example.com, wpad.example.com.
    static TStringDynArray WpadCandidates(const String& lFqdn);

  protected:
    void InitFromFirefox();
    // The desktop's settings in place of the Windows ones.
    void InitFromIE();

  private:
    void AddLog(const String& lLine);

    // Used by the thread of the owner (the HTTP client's settings lock or the session layer's); no lock.
    std::unique_ptr<TStringList> FLog;
    TvxWebBrowser FDefaultBrowser;
    String FIEProxyBypass;
    bool FProxyInit = false;
    bool FProxyDetected = false;
    bool FAutoConfigUrlDetected = false;
    String FAutoConfigUrl;
    String FHTTPAddress;
    int32_t FHTTPPort = 0;
    String FSSLAddress;
    int32_t FSSLPort = 0;
    String FSocks4Address;
    int32_t FSocks4Port = 0;
    String FSocks5Address;
    int32_t FSocks5Port = 0;
};
