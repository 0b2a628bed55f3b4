// A main form "modalmain" whose left box opens the modal dialog "modalouter"; that dialog's box opens the
// modal dialog "modalinner" over it, and each dialog's other box closes it. It prints what the user reached
// ("main click", "shown <title>", "closed <title>") and each time a blocked click's flash begins or ends
// ("flashes <begun> <ended>"). It ends when the file named by its argument appears, or after 60 s.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "controls/FMX.vxPlatform.h"
#include "controls/vxCommonWindowServices.h"
#include "platform/fmx/FMX.Objects.h"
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

TRectangle* Box(TCommonCustomForm* lForm, float lX, TAlphaColor lColor, std::function<void()> lClick) {
    auto* box = new TRectangle(lForm);
    box->SetBounds(lX, 0, 150, 150);
    box->SetFill(TBrush(TBrushKind::Solid, lColor));
    box->OnClick = [lClick](TObject*) { lClick(); };
    box->SetParent(lForm);
    return box;
}

void ShowDialog(TCommonCustomForm* lOwner, const String& lTitle, int lLeft, bool lNested);

TForm* Dialog(TCommonCustomForm* lOwner, const String& lTitle, int lLeft, bool lNested) {
    auto* dialog = new TForm(lOwner);
    dialog->SetCaption(lTitle);
    dialog->SetPosition(TFormPosition::Designed);
    dialog->SetBounds(lLeft, 150, 300, 150);
    if (lNested) Box(dialog, 0, TAlphaColors::Green, [dialog] { ShowDialog(dialog, u"modalinner", 500, false); });
    Box(dialog, 150, TAlphaColors::Red, [dialog] { dialog->SetModalResult(mrOk); });
    return dialog;
}

void ShowDialog(TCommonCustomForm* lOwner, const String& lTitle, int lLeft, bool lNested) {
    TForm* dialog = Dialog(lOwner, lTitle, lLeft, lNested);
    TThread::ForceQueue(nullptr, [lTitle] { Say("shown " + UTF8Encode(lTitle)); });
    dialog->ShowModal();
    Say("closed " + UTF8Encode(lTitle));
    // Kept until its owner goes: a click on a window after a form was freed in a nested modal loop crashes
    // inside Qt, which is not what this probe looks at.
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    vxPlatform();
    Application->Initialize();
    auto* main = new TForm(Application);
    Application->SetMainForm(main);
    main->SetCaption(u"modalmain");
    main->SetPosition(TFormPosition::Designed);
    main->SetBounds(50, 50, 400, 300);
    Box(main, 0, TAlphaColors::Blue, [main] { ShowDialog(main, u"modalouter", 300, true); });
    Box(main, 200, TAlphaColors::Gray, [] { Say("main click"); });
    main->Show();
    Say("ready");

    TTimer poll;
    int ticks = 0, begun = 0, ended = 0;
    poll.SetInterval(20);
    poll.OnTimer = [&](TObject*) {
        if (TFMXWindowServiceHook::FlashesStarted() != begun || TFMXWindowServiceHook::FlashesDone() != ended) {
            begun = TFMXWindowServiceHook::FlashesStarted();
            ended = TFMXWindowServiceHook::FlashesDone();
            Say("flashes " + std::to_string(begun) + " " + std::to_string(ended));
        }
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 3000) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    Say("end");
    return 0;
}
