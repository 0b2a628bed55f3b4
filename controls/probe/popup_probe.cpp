// Opens the program's floating windows on the X display it runs on and prints "ready": a pop-up with
// placement ("vxpopup"), a balloon pointing at a control ("vxballoon") and a corner pop-up
// ("vxcornerpopup"), each titled so that the test finds it. It ends when the file named by its
// argument appears, or after 30 s.
#include <sys/stat.h>

#include <cstdio>

#include "controls/FMX.vxBalloon.h"
#include "controls/FMX.vxPopup.h"
#include "controls/FMX.vxPopupForm.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    Application->Initialize();
    auto* host = new TForm(Application);
    Application->SetMainForm(host);
    host->SetCaption(u"vxpopuphost");
    host->SetPosition(TFormPosition::Designed);
    host->SetBounds(100, 100, 400, 300);
    auto* target = new TLayout(host);
    target->SetBounds(20, 20, 60, 24);
    target->SetParent(host);
    host->Show();

    auto* popup = new FmxVxPopup::TvxPopup(host);
    popup->SetParent(host);
    popup->ShowPopup(target, TPlacement::Bottom);
    popup->GetPopupForm()->SetCaption(u"vxpopup");

    auto* balloon = new TvxBalloon(host);
    balloon->SetCaption(u"vxballoon");
    balloon->SetAssociate(target);
    balloon->SetPreferredPosition(bpRightOfControl);
    balloon->Show();

    auto* corner = new TvxPopupForm(host);
    corner->SetCaption(u"vxcornerpopup");
    corner->ShowWithoutFocus();
    corner->CalculatePosition();

    std::printf("ready\n");
    std::fflush(stdout);
    TTimer poll;
    int ticks = 0;
    poll.SetInterval(50);
    poll.OnTimer = [&](TObject*) {
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 600) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    std::printf("end\n");
    return 0;
}
