// Shows a window and the notice "Connecting" over it on the X display it runs on, for the test of the
// waiting window at the display's scale, and prints one line once the waiting window is on the screen:
// "waiting ID scale S running NAME WxH" (the window's X id, the scale it paints at, the animation that runs and
// the window's size in the window's own units). It ends when the file named by its argument appears, or
// after 120 s.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/views/HX.Form.WaitingConnection.h"
#include "client/views/HX.NotificationMessage.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    vxPlatform();
    Application->Initialize();
    TvxConference engine;
    SetAttendeeLogicConference(&engine);
    SetConferenceLogicConference(&engine);
    auto* anchor = new TForm(nullptr);
    anchor->SetCaption(u"Notice probe");
    anchor->SetBounds(40, 40, 600, 400);
    anchor->Show();
    auto* notice = new TNotificationMessage(anchor);
    notice->ShowMessage(cMessageConnecting, u"", true, true, 0);
    bool told = false;
    int ticks = 0;
    TTimer poll;
    poll.SetInterval(20);
    poll.OnTimer = [&](TObject*) {
        auto* waiting = dynamic_cast<TFormWaitingConnection*>(notice->GetWaitingDialog());
        if (!told && waiting && waiting->GetVisible() && waiting->GetHandle()) {
            const TBitmapListAnimation* running = waiting->GetRunningAnimation();
            std::printf("waiting %llu scale %g running %s %dx%d\n",
                        static_cast<unsigned long long>(waiting->GetHandle()->NativeId()), waiting->GetSceneScale(),
                        running ? UTF8Encode(running->GetName()).c_str() : "none", waiting->GetClientWidth(),
                        waiting->GetClientHeight());
            std::fflush(stdout);
            told = true;
        }
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 6000) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    poll.SetEnabled(false);
    notice->HideMessage();
    delete notice;
    delete anchor;
    SetAttendeeLogicConference(nullptr);
    SetConferenceLogicConference(nullptr);
    std::printf("end\n");
    return 0;
}
