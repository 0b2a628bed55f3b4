// The conference client's program body: the platform services and the style before any window, one
// instance per user, then the main window and its message loop. The command line is the logic's to read.
#include <memory>

#include "client/logic/HX.Logic.Redirector.h"
#include "client/model/HX.MainWindow.Settings.h"
#include "client/views/HX.Form.Main.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLog.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/vxCommonDPI.h"
#include "media/audio/vxAudioBdSound.h"
#include "net/vxHTTP.h"
#include "net/vxPacParser.h"
#include "net/vxSocketTCP.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/win/FileLock.h"
#include "platform/win/UserFolder.h"

// Sanitised builds: Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

// The single-instance lock's name, as the mutex of the other systems was called.
constexpr char cInstanceLockName[] = "VXHXMTX";

// How long the end of the program waits for the engine's sessions to close.
constexpr uint32_t cSessionEndMs = 5000;

// Whether the process is DPI-unaware, as the DPI service answered before the first window.
bool GProcessDpiUnaware = false;

// The lock file of the user's instance, in the user's private runtime folder; null when it cannot be made.
std::unique_ptr<TFileLock> TakeInstanceLock() {
    return GuardedRoutine(u"TakeInstanceLock", std::unique_ptr<TFileLock>(), [] {
        auto lock = std::make_unique<TFileLock>(FromNativePath(PrivateUserFolder() + "/" + cInstanceLockName));
        // Never waits: the lock is held exactly while another instance runs (the system drops it with a
        // crashed process, so a stale file does not block).
        if (!lock->Acquire(0)) lock.reset();
        return lock;
    });
}

// The redirector of meeting ids: the dedicated server the user's settings name, if any.
void ApplyRedirectorHost() {
    GuardedRoutine(u"ApplyRedirectorHost", [] { TJoinRedirector::SetDefaultHost(RedirectorHostSetting()); });
}

} // namespace

// The version the local meeting server reports, so the demo needs no update; it also lets the program log.
VX_PROGRAM_VERSION(1, 0, 0, 1);

int main(int argc, char** argv) {
    SetProgramArguments(argc, argv);
    InstallSystemFontService();
    GProcessDpiUnaware = IsProcessDpiUnaware();
    vxPlatform();
    const String programFolder = ExtractFilePath(ParamStr(0));
    // A missing style file leaves the built-in style.
    const String styleFile = programFolder + TvxStyleManager::GetStyleFileName();
    if (FileExists(styleFile)) TvxStyleManager::SetStyleFromFile(styleFile);

    // No log line may hold a password a join link or a proxy address carried.
    SetLogLineFilter(RedactUrlsInText);
    std::unique_ptr<TFileLock> instanceLock = TakeInstanceLock();
    if (instanceLock) {
        SetLogFolder(IncludeTrailingPathDelimiter(GetDataFolder()));
        ApplyRedirectorHost();
        // Voice needs the echo canceller and its device list before the first meeting opens its audio.
        LoadDoDUDLibrary();
        Application->Initialize();
        TFormMain* form = nullptr;
        Application->CreateForm(form);
        form->Show();
        Application->Run();
        // The window goes while the logic's singletons and the settings still exist.
        Application->SetMainForm(nullptr);
        delete form;
        // The engine's sessions close on their own threads: they end (bounded) before the process does, also
        // one that is evaluating a PAC script.
        TvxPacParser::StopEvaluations();
        RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cSessionEndMs);
        // Left to the program's end, the settings would be written after the writer's own tables are gone.
        FreeAllSettings();
    }
    // A second instance ends here at once, without a window and without telling the first.
    instanceLock.reset();
    return 0;
}
