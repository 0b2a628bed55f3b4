// Shows one form titled "fmxprobe" with two boxes and prints, one line each, what the tree receives:
// enter/leave, down/up/click with local coordinates, keys as virtual-key codes and characters. Escape
// or a 30 s timer ends it.
#include <cstdio>

#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {
void Say(const char* what, const TObject* sender, const String& extra = {}) {
    const auto* c = static_cast<const TComponent*>(sender);
    std::printf("%s %s%s%s\n", what, UTF8Encode(c->GetName()).c_str(), extra.empty() ? "" : " ",
                UTF8Encode(extra).c_str());
    std::fflush(stdout);
}

class TBox : public TControl {
  public:
    TBox(TComponent* AOwner, const String& AName, TAlphaColor AColor) : TControl(AOwner), FColor(AColor) {
        SetName(AName);
        SetCanFocus(true);
    }

  protected:
    void Paint() override {
        GetCanvas()->Fill = TBrush(TBrushKind::Solid, FColor);
        GetCanvas()->FillRect(GetLocalRect(), GetAbsoluteOpacity());
    }

  private:
    TAlphaColor FColor;
};
} // namespace

int main() {
    InitMainThread();
    Application->Initialize();
    auto* form = new TForm(Application);
    Application->SetMainForm(form);
    form->SetName(u"Form");
    form->SetCaption(u"fmxprobe");
    form->SetBounds(100, 100, 400, 200);
    form->SetPosition(TFormPosition::Designed);
    TBox* right = nullptr;
    for (auto [name, color, x] : {std::tuple{u"Left", TAlphaColors::Red, 0.f}, {u"Right", TAlphaColors::Blue, 200.f}}) {
        auto* box = new TBox(form, name, color);
        right = box;
        box->SetBounds(x, 0, 200, 200);
        box->OnMouseEnter = [](TObject* s) { Say("enter", s); };
        box->OnMouseLeave = [](TObject* s) { Say("leave", s); };
        box->OnMouseDown = [](TObject* s, TMouseButton b, TShiftState sh, float X, float Y) {
            Say("down", s, Format(u"%d %d %d", {int(b), int(X), int(Y)}));
        };
        box->OnMouseUp = [](TObject* s, TMouseButton b, TShiftState, float X, float Y) {
            Say("up", s, Format(u"%d %d %d", {int(b), int(X), int(Y)}));
        };
        box->OnClick = [](TObject* s) { Say("click", s); };
        box->OnKeyDown = [](TObject* s, Word& Key, Char& KeyChar, TShiftState Shift) {
            Say("key", s, Format(u"%d %d %d", {int(Key), int(KeyChar), int(Shift.Contains(ssShift))}));
            if (Key == vkEscape) Application->Terminate();
        };
        box->SetParent(form);
    }
    // The right box takes files dragged from another program when a picture is among them.
    right->OnDragOver = [](TObject* s, const TDragObject& Data, const TPointF&, TDragOperation& Operation) {
        for (const String& f : Data.Files)
            if (f.ends_with(u".png")) Operation = TDragOperation::Copy;
        Say("over", s, IntToStr(int(Operation)));
    };
    right->OnDragDrop = [](TObject* s, const TDragObject& Data, const TPointF& P) {
        String files;
        for (const String& f : Data.Files)
            files += (files.empty() ? u"" : u",") + ExtractFileName(f);
        Say("drop", s, Format(u"%d %d ", {int(P.X), int(P.Y)}) + files);
    };
    // A probe left behind by a test that died ends by itself; long enough for a test of several drags on a
    // loaded machine.
    TTimer limit;
    limit.SetInterval(180000);
    limit.OnTimer = [](TObject*) { Application->Terminate(); };
    form->OnActivate = [](TObject* s) { Say("activate", s); };
    form->Show();
    // A tool window that stays on top and is shown without taking the activation from the main form.
    auto* tool = new TForm(Application);
    tool->SetName(u"Tool");
    tool->SetCaption(u"fmxtool");
    tool->SetBorderStyle(TFormBorderStyle::ToolWindow);
    tool->SetFormStyle(TFormStyle::StayOnTop);
    tool->SetShowActivated(false);
    tool->SetPosition(TFormPosition::Designed);
    tool->SetBounds(600, 100, 200, 100);
    tool->OnActivate = [](TObject* s) { Say("activate", s); };
    tool->Show();
    std::printf("shown\n");
    std::fflush(stdout);
    Application->Run();
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}
