// The loader: takes a join link (its command line, or the join page's shared object) and makes sure the
// conference client is installed before starting it with the link; "/UPDATE=" runs the contact-list
// program's update. The flow runs on a worker while the main thread shows the progress window and the
// messages; the process ends with exit code 0.
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "client/views/HX.Form.UserNamePassword.h"
#include "loader/Loader.Sources.h"
#include "loader/Loader.h"
#include "loader/vxProgressWindow.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection, and fontconfig its cache, to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

extern char** environ;

namespace {

std::string SelfPath(const char* argv0) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
}

std::string SettingsFile(const char* argv0) {
    if (const char* f = std::getenv("VX_LOADER_SETTINGS"); f && *f) return f;
    const std::string self = SelfPath(argv0);
    return self.substr(0, self.rfind('/') + 1) + "loader.conf";
}

// The desktop's opener, started on its own with the file as its one argument.
void OpenWithDesktop(const std::string& lFile) {
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(lFile.c_str()), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener, nullptr, &attr, argv, environ) != 0)
        std::fprintf(stderr, "loader: the desktop's opener could not start\n");
    posix_spawnattr_destroy(&attr);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string url, update;
    if (args.empty()) {
        url = GetLoaderSettingsUrl();
    } else {
        url = GetURLParam(args);
        if (url.empty()) update = GetUpdateParam(args);
        if (url.empty() && update.empty()) return 0;
    }
    // Join links of the loader's scheme come back to this program.
    if (std::string error; !RegisterSchemeHandler(SelfPath(argv[0]), error))
        std::fprintf(stderr, "loader: the meeting link handler is not registered: %s\n", error.c_str());
    InitMainThread();
    Application->Initialize();
    TLoaderSettings settings = LoadLoaderSettings(SettingsFile(argv[0]));
    const std::string self = SelfPath(argv[0]);
    settings.ProgramFolder = self.substr(0, self.rfind('/') + 1);
    if (!settings.CAFile.empty()) SetHttpCAFile(UTF8Decode(settings.CAFile));
    TLoader loader(settings);
    loader.OnShowMessage = [](const std::string& text) {
        std::printf("message: %s\n", text.c_str());
        std::fflush(stdout);
        // The system's message box as the loader has always shown it: "Error", with the question icon.
        TThread::Synchronize(nullptr, [&] { MessageBoxDlg(UTF8Decode(text), u"Error", mtConfirmation, {mbOK}); });
    };
    loader.OnAskYesNo = [](const std::string& text) {
        TModalResult result = mrNone;
        TThread::Synchronize(nullptr, [&] { result = MessageDlg(UTF8Decode(text), mtError, mbYesNoCancel, 0, mbYes); });
        std::printf("question: %s: %s\n", text.c_str(), result == mrYes ? "yes" : "no");
        std::fflush(stdout);
        return result == mrYes;
    };
    loader.OnOpenFile = OpenWithDesktop;
    // The window lives on the main thread; the flow only sends it wishes.
    loader.OnCreateProgressWindow = [] {
        std::unique_ptr<TvxProgressWindow> window;
        TThread::Synchronize(nullptr, [&] { window = std::make_unique<TvxProgressWindow>(); });
        return window;
    };
    loader.OnFreeProgressWindow = [](std::unique_ptr<TvxProgressWindow> lWindow) {
        TThread::Synchronize(nullptr, [&] { lWindow.reset(); });
    };
    loader.OnAskCredentials = [](TXMLCommonSettings* lSettings, String& lUser, String& lPassword) {
        bool ok = false;
        bool remember = false;
        TThread::Synchronize(nullptr,
                             [&] { ok = GetUserNamePassword(nullptr, lSettings, lUser, lPassword, remember); });
        return ok;
    };
    std::thread flow([&] {
        if (!url.empty())
            loader.SetupURL(url);
        else if (!update.empty())
            loader.UpdateURL(update);
        else
            loader.OnShowMessage("Unable to launch.  (Flash shared object not found)");
        TThread::ForceQueue(nullptr, [] { Application->Terminate(); });
    });
    Application->Run();
    flow.join();
    return 0;
}
