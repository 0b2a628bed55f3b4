// Shows a form titled "htmlviewer" with an HTML viewer filling it, prints the rectangle of every word on
// the form's client area once the page is laid out ("word TEXT left top right bottom"), then the selected text whenever
// it changes ("selected TEXT", line breaks written as \n). It ends when the file named by its argument appears, or
// after 60 s. The test drives it with xdotool and reads the clipboard with xclip.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "controls/html/FMX.vxHtmlViewer.Internals.Selection.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end, and fontconfig its caches.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace {
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string OneLine(const String& AText) {
    std::string out;
    for (char c : UTF8Encode(AText)) {
        if (c == '\r') continue;
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    Application->Initialize();
    auto* form = new TForm(Application);
    Application->SetMainForm(form);
    form->SetCaption(u"htmlviewer");
    form->SetPosition(TFormPosition::Designed);
    form->SetBounds(100, 100, 500, 300);
    auto* viewer = new TvxHtmlViewer(form);
    viewer->SetAlign(TAlignLayout::Client);
    viewer->SetParent(form);
    viewer->SetHtml(u"<html><body style='margin:4px'><p>alpha beta gamma delta</p><p>second <b>para</b></p>"
                    u"</body></html>");
    form->Show();
    viewer->SetFocus();

    bool listed = false;
    String selected;
    TTimer poll;
    int ticks = 0;
    poll.SetInterval(50);
    poll.OnTimer = [&](TObject*) {
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 1200) {
            Application->Terminate();
            return;
        }
        TvxSelectionHandler* selection = viewer->GetHtmlContainer().GetSelectionHandler();
        if (!selection) return;
        if (!listed && viewer->GetHtmlContainer().GetActualSize().Height > 0) {
            for (const IvxCssRect& w : selection->DocumentWords()) {
                const TRectF r = w->GetRect();
                const TPointF a = r.TopLeft(), b = r.BottomRight();
                Say("word " + UTF8Encode(w->GetText()) + " " + std::to_string(int(std::lround(a.X))) + " " +
                    std::to_string(int(std::lround(a.Y))) + " " + std::to_string(int(std::lround(b.X))) + " " +
                    std::to_string(int(std::lround(b.Y))));
            }
            Say("ready");
            listed = true;
        }
        const String now = viewer->GetHtmlContainer().GetSelectedText();
        if (now != selected) {
            selected = now;
            Say("selected " + OneLine(now));
        }
    };
    poll.SetEnabled(true);
    Application->Run();
    Say("end");
    return 0;
}
