// Opens, on the X display it runs on, a window "vxchatpanel" with the chat panel and one chat, over the data
// module's engine, whose live shares print "annotation off" and "annotation on" each time the annotation
// mode over a share is suspended and resumed. Prints "print X Y" and "save X Y" (the screen centres of the
// panel's two buttons), then "ready". It ends when the file named by its argument appears, or after 60 s.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/views/HX.Frame.Chats.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "conference/vxShareTestFakes.h"
#include "controls/FMX.vxControls.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libcups.so\n";
}

namespace {

class TPrintingLiveShares : public vxtest::TNullLiveShares {
  public:
    void InvalidateAnnotationMode() override { Say("annotation off"); }
    void ValidateAnnotationMode() override { Say("annotation on"); }

  private:
    static void Say(const char* lLine) {
        std::printf("%s\n", lLine);
        std::fflush(stdout);
    }
};

void AddPerson(TvxConference& lEngine, const String& lDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, lDN);
    w.SetInteger(1003, ulHost);
    w.SetInteger(1005, int32_t(TPrivileges::FromMask(0xFFFF).Mask()));
    lEngine.GetUsers().Add(lDN);
    lEngine.GetUsers().Update(lDN, w.ToByteArray());
}

void PrintCentre(const char* lName, TControl& lControl) {
    const TPointF p = lControl.LocalToScreen({lControl.GetWidth() / 2, lControl.GetHeight() / 2});
    std::printf("%s %d %d\n", lName, int(p.X), int(p.Y));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    Application->Initialize();
    auto module = std::make_unique<TDataModuleConference>(nullptr);
    SetDataModuleConference(module.get());
    TvxConference& engine = module->GetConference();
    TPrintingLiveShares live;
    engine.SetLiveShares(&live);
    engine.SetDN(u"cn=self,o=example");
    AddPerson(engine, engine.GetDN());
    auto attendees = std::make_unique<TAttendeeLogic>(&engine);
    auto chat = std::make_unique<TChatLogic>(&engine, attendees.get());

    auto* form = new TForm(Application);
    Application->SetMainForm(form);
    form->SetCaption(u"vxchatpanel");
    form->SetPosition(TFormPosition::Designed);
    form->SetBounds(40, 60, 420, 500);
    auto* panel = new TFrameChats(form, chat.get());
    panel->SetParent(form);
    panel->SetAlign(TAlignLayout::Client);
    chat->Initialize(panel);
    chat->ConferenceChatAdd(nullptr, u"A");
    form->Show();
    ProcessMessages();
    PrintCentre("print", *panel->ButtonPrint);
    PrintCentre("save", *panel->ButtonSave);
    std::printf("ready\n");
    std::fflush(stdout);

    TTimer poll;
    int ticks = 0;
    poll.SetInterval(50);
    poll.OnTimer = [&](TObject*) {
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 1200) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    // The presenter lets go of the tabs before they go, and both before the process's statics.
    chat.reset();
    delete form;
    engine.SetLiveShares(nullptr);
    std::printf("end\n");
    return 0;
}
