// Shows a form titled "fmxmenu" with a main menu, a box that opens a pop-up menu on a right click and a
// target box, beside a notice window titled "fmxnote", and prints, one line each, what happens: menus
// opening (with the window's screen rectangle), items and boxes clicked, the notice's moves. Ctrl+Q or a
// 60 s timer ends it.
#include <cstdio>

#include "platform/fmx/FMX.Menus.h"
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

class TBox : public TControl {
  public:
    TBox(TComponent* AOwner, const String& AName, TAlphaColor AColor) : TControl(AOwner), FColor(AColor) {
        SetName(AName);
    }

  protected:
    void Paint() override {
        GetCanvas()->Fill = TBrush(TBrushKind::Solid, FColor);
        GetCanvas()->FillRect(GetLocalRect(), GetAbsoluteOpacity());
    }

  private:
    TAlphaColor FColor;
};

TMenuItem* Item(TComponent* AOwner, TFmxObject* AParent, const String& AText, TShortCut AShortCut = scNone) {
    auto* i = new TMenuItem(AOwner);
    i->SetText(AText);
    i->SetShortCut(AShortCut);
    i->OnClick = [i](TObject*) { Say("click " + UTF8Encode(i->GetText())); };
    i->SetParent(AParent);
    return i;
}

std::string RectText(const TRect& r) {
    return std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Right) + " " +
           std::to_string(r.Bottom);
}
} // namespace

int main(int argc, char** argv) {
    InitMainThread();
    Application->Initialize();
    auto* form = new TForm(Application);
    Application->SetMainForm(form);
    form->SetCaption(u"fmxmenu");
    // Where the form goes: "x y" on the command line (the test puts it near a monitor's edge).
    const int x = argc > 2 ? std::atoi(argv[1]) : 100, y = argc > 2 ? std::atoi(argv[2]) : 100;
    form->SetBounds(x, y, 400, 240);
    form->SetPosition(TFormPosition::Designed);

    auto* mainMenu = new TMainMenu(form);
    mainMenu->SetParent(form);
    TMenuItem* file = Item(form, mainMenu, u"File");
    Item(form, file, u"Open", scCtrl | 'O');
    Item(form, file, u"Quit", scCtrl | 'Q')->OnClick = [](TObject*) { Application->Terminate(); };
    TMenuItem* view = Item(form, mainMenu, u"View");
    Item(form, view, u"Large");
    for (TMenuItem* m : {file, view})
        m->ApplyStyleLookup(); // the sub-menu's window control exists from here
    for (TMenuItem* m : {file, view})
        m->GetPopup()->OnPopup = [m](TObject*) {
            Say("open " + UTF8Encode(m->GetText()) + " " + RectText(m->GetPopup()->GetPopupForm()->GetBounds()));
        };

    auto* menu = new TPopupMenu(form);
    menu->SetParent(form);
    Item(form, menu, u"Cut");
    Item(form, menu, u"Copy");
    Item(form, menu, u"Paste");

    auto* source = new TBox(form, u"Source", TAlphaColors::Red);
    source->SetBounds(0, 40, 200, 200);
    source->OnMouseDown = [menu, source](TObject*, TMouseButton b, TShiftState, float X, float Y) {
        if (b != TMouseButton::mbRight) return;
        const TPointF p = source->LocalToScreen({X, Y});
        Say("popup at " + std::to_string(int(p.X)) + " " + std::to_string(int(p.Y)));
        menu->Popup(p.X, p.Y);
        Say("popup closed");
    };
    source->SetParent(form);
    auto* target = new TBox(form, u"Target", TAlphaColors::Blue);
    target->SetBounds(200, 40, 200, 200);
    target->OnClick = [](TObject*) { Say("box click Target"); };
    target->SetParent(form);

    // A window of the program's own that comes up beside the form without taking the focus, as a notice does.
    auto* note = new TForm(Application);
    note->SetCaption(u"fmxnote");
    note->SetBounds(1300, 400, 200, 100);
    note->SetPosition(TFormPosition::Designed);
    note->SetFormStyle(TFormStyle::StayOnTop);
    note->SetShowActivated(false);

    // The open pop-up menu's window, once each time it opens, each time the last menu loop ends, and where
    // the notice stands each time it moved.
    TTimer watch;
    watch.SetInterval(20);
    bool reported = false, inMenus = false;
    TPoint noteAt;
    watch.OnTimer = [&](TObject*) {
        const bool active = ActiveMenuView() != nullptr;
        if (inMenus && !active) Say("menus closed");
        inMenus = active;
        if (const TPoint p{note->GetLeft(), note->GetTop()}; note->GetVisible() && p != noteAt) {
            noteAt = p;
            Say("note at " + std::to_string(p.X) + " " + std::to_string(p.Y));
        }
        TMenuView* v = menu->GetView();
        if (!v) {
            reported = false;
            return;
        }
        TCommonCustomForm* f = FormOfObject(v);
        if (reported || !f || !f->GetVisible()) return;
        reported = true;
        Say("menu window " + RectText(f->GetBounds()));
    };
    TTimer limit;
    limit.SetInterval(60000);
    limit.OnTimer = [](TObject*) { Application->Terminate(); };
    form->Show();
    note->Show();
    Say("shown");
    Application->Run();
    Say("end");
    return 0;
}
