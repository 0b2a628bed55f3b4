// A window titled "vxflowdrop" with a button row at its bottom: six buttons of 80 x 24 in a flow layout
// with drop and its drop button to the right. Whenever something changes it prints a "state" line (the
// window's client origin, the row's width, the drop button's screen rectangle and visibility, the
// buttons left in the row with their x, the work area) and, while the pop-up is open, a "popup" line
// (its screen rectangle and where each button sits in it). Clicks print "click <name>". It ends when
// the file named by its argument appears, or after 120 s.
#include <sys/stat.h>

#include <cstdio>

#include "controls/FMX.vxFlowLayoutWithDrop.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.StdCtrls.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end, and fontconfig its caches.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace {

std::string Utf8(const String& s) {
    return UTF8Encode(s);
}

std::string Rect(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Width()) + "," +
           std::to_string(r.Height());
}

std::string State(TCommonCustomForm& form, TvxFlowLayoutWithDrop& flow, TControl& drop) {
    const TPointF o = form.ClientToScreen({0, 0});
    const TPointF d = drop.LocalToScreen({0, 0});
    std::string s =
        "state origin=" + std::to_string(int(o.X)) + "," + std::to_string(int(o.Y)) +
        " client=" + std::to_string(form.GetClientWidth()) + "," + std::to_string(form.GetClientHeight()) +
        " row=" + std::to_string(int(flow.GetWidth())) + " drop=" + std::to_string(drop.GetVisible() ? 1 : 0) + "," +
        Rect(TRect{int(d.X), int(d.Y), int(d.X + drop.GetWidth()), int(d.Y + drop.GetHeight())}) + " row-buttons=";
    for (TFmxObject* c : flow.GetChildren())
        if (auto* b = dynamic_cast<TButton*>(c))
            s += Utf8(b->GetName()) + ":" + std::to_string(int(b->GetPosition().GetX())) + ";";
    if (TvxMonitor* m = vxPlatform().GetPrimaryMonitor()) s += " workarea=" + Rect(m->GetWorkAreaRect());
    TPopup& popup = flow.GetOutsideParent();
    if (TCustomPopupForm* f = popup.GetPopupForm()) {
        s += "\npopup " + Rect(f->GetBounds()) + " items=";
        for (TFmxObject* holder : popup.GetChildren())
            for (TFmxObject* c : holder->GetChildren())
                if (auto* b = dynamic_cast<TButton*>(c)) {
                    const TRectF r = static_cast<TControl*>(holder)->GetBoundsRect();
                    s += Utf8(b->GetName()) + ":" + Rect(r.Round()) + ";";
                }
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    Application->Initialize();
    auto* form = new TForm(Application);
    Application->SetMainForm(form);
    form->SetCaption(u"vxflowdrop");
    form->SetPosition(TFormPosition::Designed);
    form->SetBounds(100, 100, 520, 100);

    auto* bar = new TPanel(form);
    bar->SetParent(form);
    bar->SetAlign(TAlignLayout::Bottom);
    bar->SetHeight(24);
    auto* drop = new TButton(form);
    drop->SetName(u"ButtonFlowLayoutDrop");
    drop->SetParent(bar);
    drop->SetAlign(TAlignLayout::Right);
    drop->SetWidth(24);
    drop->SetText(u"\u00BB");
    drop->SetVisible(false);
    auto* flow = new TvxFlowLayoutWithDrop(form);
    flow->SetParent(bar);
    flow->SetAlign(TAlignLayout::Client);
    auto clicked = [](TObject* Sender) {
        std::printf("click %s\n", Utf8(static_cast<TComponent*>(Sender)->GetName()).c_str());
        std::fflush(stdout);
    };
    for (int i = 1; i <= 6; ++i) {
        auto* b = new TButton(form);
        b->SetName(u"Button" + IntToStr(i));
        b->SetText(u"Button " + IntToStr(i));
        b->SetBounds(0, 0, 80, 24);
        b->SetParent(flow);
        b->OnClick = clicked;
    }
    flow->SetDropButton(drop);
    form->Show();
    flow->Realign();

    std::string last;
    TTimer poll;
    int ticks = 0;
    poll.SetInterval(50);
    poll.OnTimer = [&](TObject*) {
        const std::string now = State(*form, *flow, *drop);
        if (now != last) {
            last = now;
            std::printf("%s\n", now.c_str());
            std::fflush(stdout);
        }
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 2400) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    std::printf("end\n");
    return 0;
}
