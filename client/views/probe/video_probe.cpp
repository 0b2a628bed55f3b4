// Opens, on the X display it runs on, a window "vxvideoarea" with the video area and three tiles (the
// test's own frames), and prints what the window test needs and sees, one line each:
// - "button X Y": the screen centre of the layout button, "area L T R B": the tiles' rectangle on the screen;
// - "state order=A,B floating=C[ tabs=D,E]": the docked tiles in layout order, the floating ones and those
//   in tabs, on every change, after a line "rect DN L T R B" with each docked tile's place on the screen
//   and, in tabs, "tab DN L T R B" with the shown tab's tile;
// - "docking-sign shown" / "docking-sign hidden" when the docking sign has faded fully in or out.
// It ends when the file named by its argument appears, or after 60 s.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "client/views/HX.DragableContainer.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Frame.Video.h"
#include "client/views/HX.Frame.VideoView.h"
#include "client/views/testing/FakeVideoLogic.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTabControlSlider.h"
#include "controls/uControlWrapper.FrameEffectable.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace {
std::string State(TFrameVideo& lFrame) {
    std::string order, floating;
    const IReadOnlyBoundsList& b = lFrame.GetContainer()->GetBounds();
    for (int i = 0; i < b.GetCount(); ++i)
        order += (order.empty() ? "" : ",") + UTF8Encode(b.Get(i));
    std::string tabs;
    for (const String& dn : {u"cn=ada", u"cn=bob", u"cn=eve"}) {
        if (lFrame.GetFloatingForm(dn)) floating += (floating.empty() ? "" : ",") + UTF8Encode(dn);
        if (lFrame.GetTabItem(dn)) tabs += (tabs.empty() ? "" : ",") + UTF8Encode(dn);
    }
    return "state order=" + order + " floating=" + floating + (tabs.empty() ? "" : " tabs=" + tabs);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    Application->Initialize();
    TFakeVideoLogicScope logic;

    auto* form = new TForm(Application);
    Application->SetMainForm(form);
    form->SetCaption(u"vxvideoarea");
    form->SetPosition(TFormPosition::Designed);
    form->SetBounds(40, 60, 900, 400);
    auto* frame = new TFrameVideo(form);
    frame->SetParent(form);
    frame->SetAlign(TAlignLayout::Client);
    logic->SetArea(frame);
    const struct {
        const char16_t* DN;
        uint32_t Colour;
    } tiles[] = {{u"cn=ada", 0xFFB22222}, {u"cn=bob", 0xFF228B22}, {u"cn=eve", 0xFF4169E1}};
    for (const auto& t : tiles) {
        const uint32_t colour = t.Colour;
        logic->SetFrame(t.DN, 320, 240, [colour](int, int) { return colour; });
        logic->AddUser(t.DN);
        frame->CreateVideoView(t.DN)->SetUserCN(t.DN);
    }
    form->Show();
    ProcessMessages();
    frame->UpdateLayout();

    const TPointF button =
        frame->ButtonLayout->LocalToScreen({frame->ButtonLayout->GetWidth() / 2, frame->ButtonLayout->GetHeight() / 2});
    std::printf("button %d %d\n", int(button.X), int(button.Y));
    TvxDragableContainer* c = frame->GetContainer();
    const TPointF tl = c->LocalToScreen({0, 0}), br = c->LocalToScreen({c->GetWidth(), c->GetHeight()});
    std::printf("area %d %d %d %d\n", int(tl.X), int(tl.Y), int(br.X), int(br.Y));
    std::printf("ready\n");
    std::fflush(stdout);

    std::string last;
    bool signShown = false;
    TTimer poll;
    int ticks = 0;
    poll.SetInterval(50);
    poll.OnTimer = [&](TObject*) {
        const std::string now = State(*frame);
        if (now != last) {
            last = now;
            const IReadOnlyBoundsList& b = frame->GetContainer()->GetBounds();
            for (int i = 0; i < b.GetCount(); ++i) {
                const TRect& r = b.GetBounds(i)->GetTargetBounds();
                const TPointF p = frame->GetContainer()->LocalToScreen({float(r.Left), float(r.Top)});
                std::printf("rect %s %d %d %d %d\n", UTF8Encode(b.Get(i)).c_str(), int(p.X), int(p.Y),
                            int(p.X) + r.Width(), int(p.Y) + r.Height());
            }
            // The tile of the shown tab.
            if (TTabItem* t = frame->FTabControl->GetActiveTab())
                if (TControl* w = frame->GetTabWrapper(t->GetTagString())) {
                    const TPointF p = w->LocalToScreen({0, 0});
                    std::printf("tab %s %d %d %d %d\n", UTF8Encode(t->GetTagString()).c_str(), int(p.X), int(p.Y),
                                int(p.X + w->GetWidth()), int(p.Y + w->GetHeight()));
                }
            std::printf("%s\n", now.c_str());
            std::fflush(stdout);
        }
        // The docking sign, when it has faded fully in or out.
        const float sign = frame->RectangleDockingSign->GetOpacity();
        if ((sign >= 1) != signShown && (sign >= 1 || sign <= 0)) {
            signShown = sign >= 1;
            std::printf("docking-sign %s\n", signShown ? "shown" : "hidden");
            std::fflush(stdout);
        }
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 1200) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    // Before the process's statics (the language service) go.
    delete form;
    std::printf("end\n");
    return 0;
}
