/*
 * Decides by its scheme whether a clicked address may leave the viewer, and hooks that decision
 * into the viewer's click event.
 */
#include "client/views/shared/Shared.HtmlLinks.h"

#include "common/vxCommonShell.h"
#include "controls/html/FMX.vxHtmlViewer.h"

bool DesktopOpensLink(const String& lLink) {
    const String link = Trim(lLink);
    const size_t colon = link.find(u':');
    if (colon == String::npos) return false;
    const String scheme = LowerCase(link.substr(0, colon));
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

void OpenLinksOnDesktop(TvxHtmlViewer& lViewer, std::function<void(const String& lUrl)> lOpen) {
    if (!lOpen) lOpen = [](const String& lUrl) { ShellOpen(lUrl, String(), String()); };
    lViewer.OnLinkClicked = [open = std::move(lOpen)](const String& lLink, const TvxSimpleCIStringDictionary&,
                                                      bool& lHandled) {
        // A same-document link is the viewer's own.
        if (lLink.size() > 1 && lLink[0] == u'#') return;
        // Set before the check, so a refused address counts as dealt with too and nothing further
        // happens to it.
        lHandled = true;
        if (DesktopOpensLink(lLink)) open(Trim(lLink));
    };
}
