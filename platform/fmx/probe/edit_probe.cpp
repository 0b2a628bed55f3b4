// Shows one form titled "fmxedit" with a focused edit and prints its text after every change, one line
// each ("text ..."). Escape or a 30 s timer ends it. The test drives it with xdotool and xclip.
#include <cstdio>

#include "platform/fmx/FMX.Edit.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end, and fontconfig keeps the
// fallback patterns Qt asks it for in a cache of its own.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

int main() {
    InitMainThread();
    Application->Initialize();
    auto* form = new TForm(Application);
    Application->SetMainForm(form);
    form->SetCaption(u"fmxedit");
    form->SetBounds(100, 100, 400, 100);
    form->SetPosition(TFormPosition::Designed);
    auto* edit = new TEdit(form);
    edit->SetBounds(10, 10, 380, 30);
    edit->SetParent(form);
    edit->OnChangeTracking = [edit](TObject*) {
        std::printf("text %s\n", UTF8Encode(edit->GetText()).c_str());
        std::fflush(stdout);
    };
    edit->OnKeyDown = [](TObject*, Word& Key, Char&, TShiftState) {
        if (Key == vkEscape) Application->Terminate();
    };
    TTimer limit;
    limit.SetInterval(30000);
    limit.OnTimer = [](TObject*) { Application->Terminate(); };
    form->Show();
    edit->SetFocus();
    std::printf("shown\n");
    std::fflush(stdout);
    Application->Run();
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}
