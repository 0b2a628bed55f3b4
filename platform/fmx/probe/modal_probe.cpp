// Shows "fmxmain", then "fmxouter" modally and over it "fmxinner", modal as well. Once the inner form has the
// keyboard it closes and is freed at once, before the display can tell the program that the focus left it. The
// program prints "freed" and the window ids of the main and the outer form; a 60 s timer ends it.
#include <cstdio>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end, and fontconfig its caches.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

int main() {
    InitMainThread();
    Application->Initialize();
    auto* main = new TForm(Application);
    Application->SetMainForm(main);
    main->SetCaption(u"fmxmain");
    main->SetBounds(100, 100, 300, 200);
    main->SetPosition(TFormPosition::Designed);
    main->Show();
    TTimer open, close, end;
    open.SetInterval(200);
    open.OnTimer = [&](TObject*) {
        open.SetEnabled(false);
        TForm outer(nullptr);
        outer.SetCaption(u"fmxouter");
        outer.SetBounds(150, 150, 300, 200);
        outer.SetPosition(TFormPosition::Designed);
        TTimer inside;
        inside.SetInterval(200);
        inside.OnTimer = [&](TObject*) {
            inside.SetEnabled(false);
            auto* inner = new TForm(nullptr);
            inner->SetCaption(u"fmxinner");
            inner->SetBounds(200, 200, 200, 120);
            inner->SetPosition(TFormPosition::Designed);
            close.SetInterval(20);
            close.OnTimer = [&](TObject*) {
                if (!inner->GetActive()) return;
                close.SetEnabled(false);
                inner->SetModalResult(mrOk);
            };
            inner->ShowModal();
            delete inner;
            std::printf("freed %llu %llu\n", static_cast<unsigned long long>(main->GetHandle()->NativeId()),
                        static_cast<unsigned long long>(outer.GetHandle()->NativeId()));
            std::fflush(stdout);
        };
        outer.ShowModal();
    };
    end.SetInterval(60000);
    end.OnTimer = [](TObject*) { Application->Terminate(); };
    Application->Run();
    return 0;
}
