// The contact-list program's body: the platform services and the style before any window, one instance per
// user, the controller and its settings files, then the sign-in window (the first form, so the main form
// while nobody is signed in), the main window and the message loop.
#include <cstdlib>
#include <memory>

#include "common/Shared.DataFolder.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Presence.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.XMLSession.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.Platform.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxHTTP.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/win/EndRequests.h"
#include "platform/win/FileLock.h"

// Sanitised builds: Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// The version the local presence server asks for at least, so the demo needs no update.
VX_PROGRAM_VERSION(1, 0, 0, 1);

namespace {

std::vector<String> CommandLineArguments() {
    std::vector<String> arguments;
    for (int i = 1; i <= ParamCount(); ++i)
        arguments.push_back(ParamStr(i));
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    SetProgramArguments(argc, argv);
    InitializeLQPlatform();
    SetLogLineFilter(RedactUrlsInText);
    std::unique_ptr<TFileLock> instanceLock = TakeLQInstanceLock();
    if (instanceLock) {
        SetLogFolder(IncludeTrailingPathDelimiter(GetDataFolder()));
        // The presence server is trusted by the CAs the environment names, as OpenSSL's own programs do.
        if (const char* trust = std::getenv("SSL_CERT_FILE"); trust && *trust) SetAPSCAFile(UTF8Decode(trust));
        Application->Initialize();
        Application->SetTitle(u"Quorvane");
        auto logic = std::make_unique<TLQLogic>();
        SetLQLogic(logic.get());
        logic->InitializeSettingsFiles();
        MyAccountLogic().SetFavoriteData(logic->GetFavoriteData());
        TFormLogin* login = nullptr;
        Application->CreateForm(login);
        TFormMain* main = nullptr;
        Application->CreateForm(main);
        main->Initialize(login, CommandLineArguments());
        if (Application->GetMainForm() == login) login->Show();
        // Asked to end by the desktop (or `kill`), the program ends as its exit command ends it: signed out, so
        // that contacts see it go, and with the account's settings saved.
        WatchEndRequests();
        TTimer endWatch;
        endWatch.SetInterval(200);
        endWatch.OnTimer = [&](TObject*) {
            if (!EndRequested()) return;
            endWatch.SetEnabled(false);
            logic->ActionExitAppExecute();
        };
        if (!Application->GetTerminated()) Application->Run();
        endWatch.SetEnabled(false);
        // The windows go while the controller and the settings still exist; the sign-in window saves its
        // entries as it goes.
        Application->SetMainForm(nullptr);
        delete main;
        delete login;
        MyAccountLogic().SetFavoriteData(nullptr);
        LQPresenceLogic().Unbind();
        SetLQLogic(nullptr);
        logic.reset();
        SetAPSSession(nullptr);
        // The HTTP request threads end now, while OpenSSL still runs: its exit handler, which comes before
        // the static HTTP client's end, takes away the hook that frees a thread's TLS state when it ends.
        GlobalHTTP().GetRequests().Clear();
    }
    // A second instance ends here at once, without a window and without telling the first.
    instanceLock.reset();
    return 0;
}
