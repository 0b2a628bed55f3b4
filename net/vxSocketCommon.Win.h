// Socket error texts, socket options, the machine's own addresses and names, and the default browser.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"

// The English text of a Winsock error number (the program's socket error codes); empty for others.
String GetSocketErrorText(int ErrorCode);

// A handle of 0 or -1 is ignored (and the size setters answer false).
void SetSocketNoDelay(int Socket);
bool SetSocketSendBufferSize(int Socket, int Size);
bool SetSocketReceiveBufferSize(int Socket, int Size);

String GetLocalHostIP();
std::unique_ptr<TStringList> GetLocalIPs();
String GetPublicLocalIP();
String ResolveHostToIP(const String& Name);
String GetLocalHostName();

enum TvxWebBrowser : uint8_t { wbUnknown, wbIE, wbFirefox };
TvxWebBrowser vxGetDefaultBrowser();
// The browser kind of a desktop entry or program name ("firefox.desktop", "firefox-esr").
TvxWebBrowser vxBrowserFromDesktopEntry(const String& Entry);
