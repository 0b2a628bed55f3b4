// The links of the HTML texts a meeting brings (join and deny messages, invitation bodies): the texts come from
// the service, so only web and mail addresses go to the desktop's opener; anything else (files, scripts,
// custom handlers) is never started. Links within the text still scroll the viewer.
#pragma once

#include <functional>

#include "platform/rtl/SysUtils.h"

class TvxHtmlViewer;

// An address of the http, https or mailto scheme (any case), nothing else.
bool DesktopOpensLink(const String& lLink);

// The viewer's link clicks open allowed addresses through lOpen (the desktop's opener unless a caller
// replaces it) and swallow every other address.
void OpenLinksOnDesktop(TvxHtmlViewer& lViewer, std::function<void(const String& lUrl)> lOpen = {});
