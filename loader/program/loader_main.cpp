// The loader: takes a join link (its command line, or the join page's shared object) and makes sure the
// conference client is installed before starting it with the link; "/UPDATE=" runs the contact-list
// program's update. The flow runs on a worker while the main thread shows the progress window and the
// messages; the process ends with exit code 0.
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

namespace {

std::string SettingsFile(const char* argv0) {
    if (const char* f = std::getenv("VX_LOADER_SETTINGS"); f && *f) return f;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
    dir = dir.substr(0, dir.rfind('/') + 1);
    return dir + "loader.conf";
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
    InitMainThread();
    Application->Initialize();
    const TLoaderSettings settings = LoadLoaderSettings(SettingsFile(argv[0]));
    if (!settings.CAFile.empty()) SetHttpCAFile(UTF8Decode(settings.CAFile));
    TLoader loader(settings);
    loader.OnShowMessage = [](const std::string& text) {
        std::printf("message: %s\n", text.c_str());
        std::fflush(stdout);
        TThread::Synchronize(nullptr, [&] { MessageDlg(UTF8Decode(text), mtConfirmation, {mbOK}); });
    };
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
