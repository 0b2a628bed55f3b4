// For the window tests of the HTML views: a desktop opener that records what it was asked to open, and a
// click on a link of a view as a user makes it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/program/HX.ProgramTestSupport.h"
#include "common/vxTestScopes.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "testing/TestSupport.h"

namespace hxtest {

// An opener in place of the desktop's: it writes the address it was given into a file.
struct TFakeOpener {
    vxtest::TempDir Dir;
    std::string Log = Dir.File("opened");
    vxtest::EnvScope Path;
    TFakeOpener() {
        std::filesystem::create_directories(Dir.File("bin"));
        const std::string script = Dir.File("bin/xdg-open");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << Log << "'\n";
        chmod(script.c_str(), 0755);
        const std::string path = Dir.File("bin") + ":" + (getenv("PATH") ? getenv("PATH") : "");
        Path.Set("PATH", path.c_str());
    }
    std::string Opened() const { return vxtest::ReadFileBytes(Log); }
};

// The laid-out box of the view's link to that address; null while there is none.
inline TvxCssBox* LinkBox(TvxHtmlViewer& lViewer, const String& lHref) {
    std::vector<TvxCssBox*> pending{lViewer.GetHtmlContainer().GetRoot()};
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        if (!box) continue;
        if (box->IsClickable() && box->GetHrefLink() == lHref && box->GetRectangles().Count() > 0) return box;
        for (int i = 0; i < box->GetBoxes().Count(); ++i)
            pending.push_back(box->GetBoxes()[i]);
    }
    return nullptr;
}

// A click on the middle of the link to that address, in a view scrolled to its top; false without the link.
inline bool ClickLink(TvxHtmlViewer& lViewer, const String& lHref) {
    TvxCssBox* box = LinkBox(lViewer, lHref);
    if (!box) return false;
    const TPointF at = box->GetRectangles().Values(0).CenterPoint();
    ClickControl(lViewer, &at);
    return true;
}

// The links of a message with addresses of every kind: only the web and mail ones may reach the desktop.
inline const std::vector<String>& RefusedLinks() {
    static const std::vector<String> links{u"file:///etc/passwd", u"javascript:alert(1)", u"vx-tool:--help"};
    return links;
}
inline String LinksHtml(const std::vector<String>& lHrefs) {
    String html;
    for (const String& href : lHrefs)
        html += u"<p><a href=\"" + href + u"\">" + href + u"</a></p>";
    return html;
}

} // namespace hxtest
