// Shows a form titled "fmxowner" where the command line puts it ("x y"), then a dialog titled "fmxdialog"
// over it, placed by its Position ("main" centres it on the main form, "owner" on its owner, "modal" as
// "owner" but shown modally), and prints where the dialog's form says it is. A 60 s timer ends it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end, and fontconfig its caches.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    InitMainThread();
    Application->Initialize();
    const std::string how = argc > 1 ? argv[1] : "main";
    const int x = argc > 3 ? std::atoi(argv[2]) : 400, y = argc > 3 ? std::atoi(argv[3]) : 250;
    auto* owner = new TForm(Application);
    Application->SetMainForm(owner);
    owner->SetCaption(u"fmxowner");
    owner->SetPosition(TFormPosition::Designed);
    owner->SetBounds(x, y, 500, 360);
    owner->Show();
    auto* dialog = new TForm(how == "main" ? static_cast<TComponent*>(Application) : owner);
    dialog->SetCaption(u"fmxdialog");
    dialog->SetBounds(0, 0, 200, 120);
    dialog->SetPosition(how == "main" ? TFormPosition::MainFormCenter : TFormPosition::OwnerFormCenter);
    TTimer open;
    open.SetInterval(300);
    open.OnTimer = [&](TObject*) {
        open.SetEnabled(false);
        const auto say = [&] {
            std::printf("dialog %d %d\n", dialog->GetLeft(), dialog->GetTop());
            std::fflush(stdout);
        };
        if (how == "modal") {
            TTimer tell;
            tell.SetInterval(100);
            tell.OnTimer = [&](TObject*) {
                tell.SetEnabled(false);
                say();
            };
            dialog->ShowModal();
        } else {
            dialog->Show();
            say();
        }
    };
    TTimer end;
    end.SetInterval(60000);
    end.OnTimer = [](TObject*) { Application->Terminate(); };
    Application->Run();
    return 0;
}
