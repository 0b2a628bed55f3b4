// Applications to share: the installed ones from the desktop's menu entries, the running ones from the window
// manager's client list, starting one and waiting for its window, and the launch checks of applications that
// show a launcher window before their real one.
#include "conference/vxConference.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "common/vxCommonShell.h"
#include "common/vxCommonSysUtils.h"
#include "common/vxLiveShareAppConditions.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxApplications.h"
#include "conference/vxShares.h"
#include "platform/screen/Windows.h"
#include "platform/win/DesktopEntries.h"
#include "platform/win/ProgramLauncher.h"
#include "platform/win/SystemFacts.h"

namespace fs = std::filesystem;

namespace {

// The launch check's timer, how long it waits for the real window, and the wait for a started program.
constexpr uint32_t cLaunchCheckIntervalMs = 500;
// Compared only when the timer ticks: a tick at 5000 ms still searches, and the next one, near
// 5500 ms, gives up.
constexpr uint32_t cLaunchCheckTimeMs = 5001;
// The whole wait for a started program's window; the value below bounds each single wait within
// it.
constexpr uint32_t cStartWindowWaitMs = 10000;
constexpr uint32_t cStartWindowPollMs = 100;
// The screen area a listed window must meet (a window off every monitor still counts when it has children).
constexpr TRect cScreenArea{0, 0, 3840, 1200};
// Counted in UTF-16 units, not in bytes; longer window captions are cut to this length.
constexpr size_t cMaxCaptionLength = 255;

// Rectangles that only touch do not intersect: a window whose left edge is at 3840 lies outside
// cScreenArea.
bool Intersects(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// What the taskbar would show: a viewable window that is not a tool window, owned or kept off the taskbar.
bool IsAppWindow(const TXClientWindow& w) {
    return w.Viewable && !w.ToolWindow && !w.SkipTaskbar && w.Owner == 0;
}

std::vector<TXClientWindow> AppWindows() {
    std::vector<TXClientWindow> out;
    for (TXClientWindow& w : XClientWindows())
        if (IsAppWindow(w)) out.push_back(std::move(w));
    return out;
}

// Links are followed to their target. One execute bit of the three is enough, whoever it belongs
// to, and a file that cannot be examined counts as not executable.
bool IsExecutableFile(const String& lPath) {
    std::error_code ec;
    const fs::file_status st = fs::status(UTF8Encode(lPath), ec);
    return !ec && fs::is_regular_file(st) &&
           (st.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
               fs::perms::none;
}

// A program of an entry: an absolute path, or a name searched on PATH; empty when it is not an executable.
String ResolveProgram(const String& lProgram) {
    // A relative path with a slash, such as "bin/tool", matches neither branch, so path stays
    // empty and the program is refused.
    if (lProgram.empty()) return {};
    String path;
    if (lProgram.find(u'/') == String::npos)
        path = FindProgramOnPath(lProgram);
    else if (lProgram[0] == u'/')
        path = lProgram;
    return !path.empty() && IsExecutableFile(path) ? path : String();
}

// The command line of a menu entry with its program resolved; empty when the entry cannot be started.
std::vector<String> EntryCommand(const TDesktopEntry& lEntry) {
    std::vector<String> args = DesktopExecArguments(lEntry.Exec);
    if (args.empty()) return {};
    args[0] = ResolveProgram(args[0]);
    if (args[0].empty()) return {};
    return args;
}

// Starts at 1 to leave out the program. Argument boundaries are lost in the joined text ("a b"
// looks like two arguments), so starting an entry goes through EntryCommand instead.
String JoinArguments(const std::vector<String>& lArgs) {
    String out;
    for (size_t i = 1; i < lArgs.size(); ++i)
        out += (i > 1 ? u" " : u"") + lArgs[i];
    return Trim(out);
}

// The length is compared first, since the subtraction would wrap around for a text shorter than
// lEnd.
bool EndsWithText(const String& lText, const String& lEnd) {
    return lText.size() >= lEnd.size() && SameText(lText.substr(lText.size() - lEnd.size()), lEnd);
}

// One folder of menu entries, depth first in name order. An entry's id is its path below the applications
// folder with "/" as "-"; the first folder to hold an id decides it (a hidden entry hides the later ones).
void ScanApplications(const fs::path& lFolder, const String& lIdPrefix, std::set<String>& lSeenIds,
                      std::vector<std::unique_ptr<TvxInstalledApplication>>& lList) {
    // With the error code, a folder that is missing or unreadable ends the loop instead of
    // throwing; entries read up to then are still used.
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(lFolder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // A directory is read in no particular order. Sorting makes the result repeatable, which
    // matters because the first entry of an id or a caption wins.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries) {
        const String name = UTF8Decode(e.path().filename().string());
        if (e.is_directory(ec)) {
            // The folder name joins the prefix: "office/write.desktop" gets the id
            // "office-write.desktop". Folders starting with a dot are passed over.
            if (!name.empty() && name[0] != u'.') ScanApplications(e.path(), lIdPrefix + name + u"-", lSeenIds, lList);
            continue;
        }
        if (!EndsWithText(name, u".desktop")) continue;
        // The id is recorded before the entry is loaded or judged, so an entry skipped further
        // down still blocks the same id in later folders.
        if (!lSeenIds.insert(lIdPrefix + name).second) continue;
        TDesktopEntry entry;
        if (!LoadDesktopEntry(UTF8Decode(e.path().string()), entry)) continue;
        if (entry.Hidden || entry.NoDisplay || entry.Type != u"Application") continue;
        // 8 is the length of ".desktop": an entry without a name in "write.desktop" is listed as
        // "write".
        const String caption = entry.Name.empty() ? name.substr(0, name.size() - 8) : entry.Name;
        // Uninstallers are no applications to share, whether their file or their menu name says so.
        if (UpperCase(name).find(u"UNINSTALL") != String::npos || UpperCase(caption).find(u"UNINSTALL") != String::npos)
            continue;
        // TryExec names a program that must be present for the entry to count; without it the
        // entry is left out even if its command could be resolved.
        if (!entry.TryExec.empty() && ResolveProgram(entry.TryExec).empty()) continue;
        const std::vector<String> command = EntryCommand(entry);
        if (command.empty()) continue;
        const bool known = std::any_of(lList.begin(), lList.end(), [&](const auto& a) {
            return SameText(a->FCaption, caption); // the first entry of a caption wins
        });
        if (known) continue;
        auto app = std::make_unique<TvxInstalledApplication>(caption, command[0]);
        app->FShellLink = UTF8Decode(e.path().string());
        app->FArgs = JoinArguments(command);
        lList.push_back(std::move(app));
    }
}

// Waits, woken by the window manager's list, until lFind answers a window or the deadline passes. The bound
// on each wait also catches a window that only became viewable.
bool WaitForWindow(uint32_t lTimeoutMs, const std::function<std::optional<TXClientWindow>()>& lFind,
                   TXClientWindow& lWindow) {
    // The steady clock keeps the deadline right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lTimeoutMs);
    for (;;) {
        // The search comes before the deadline test, so it runs once even with a timeout of 0 and
        // once more after the last wait.
        if (std::optional<TXClientWindow> w = lFind()) {
            lWindow = std::move(*w);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        // Waits for the time left but at most 100 ms, so with 30 ms to go the wait is 30 ms and
        // the deadline is kept.
        XWaitForClientListChange(uint32_t(std::min<int64_t>(left, cStartWindowPollMs)));
    }
}

std::set<uint32_t> AppWindowIds() {
    std::set<uint32_t> ids;
    for (const TXClientWindow& w : AppWindows())
        ids.insert(w.Window);
    return ids;
}

// Compares window ids with the earlier snapshot. A window that existed then but was not yet an
// application window also counts as new once it becomes one. The set moves into the function
// object, which therefore does not depend on the caller's variable.
std::function<std::optional<TXClientWindow>()> FirstNewAppWindow(std::set<uint32_t> lBefore) {
    return [before = std::move(lBefore)]() -> std::optional<TXClientWindow> {
        for (TXClientWindow& w : AppWindows())
            if (!before.count(w.Window)) return std::move(w);
        return std::nullopt;
    };
}

} // namespace

std::vector<TXClientWindow> ListAppWindows() {
    return AppWindows();
}

std::vector<String> DesktopEntryStartCommand(const TDesktopEntry& lEntry) {
    return EntryCommand(lEntry);
}

bool RunProgramAndFindNewWindow(const std::vector<String>& lCommand, uint32_t lTimeoutMs, TXClientWindow& lWindow) {
    // The snapshot must be taken before the program starts. Taken later, it could already contain
    // the new window, and the wait would run out without finding it.
    std::set<uint32_t> before = AppWindowIds();
    int32_t pid = 0;
    String error;
    if (lCommand.empty() || !SpawnProgram(lCommand, String(), pid, error)) return false;
    return WaitForWindow(lTimeoutMs, FirstNewAppWindow(std::move(before)), lWindow);
}

bool OpenDocumentAndFindWindow(const String& lFileName, uint32_t lTimeoutMs, TXClientWindow& lWindow, bool& lFound) {
    lFound = false;
    std::set<uint32_t> before = AppWindowIds();
    ShellExecuteResult started;
    if (!ShellExecuteAssociated(nullptr, u"open", lFileName, started, 1, nullptr, String())) return false;
    // Without a process id there is nothing to match windows against, so the first new application
    // window is taken.
    if (started.ProcessId == 0) {
        lFound = WaitForWindow(lTimeoutMs, FirstNewAppWindow(std::move(before)), lWindow);
        return true;
    }
    // The program's own window, also when it took a window that was already there before it showed it.
    const uint32_t pid = started.ProcessId;
    // This test is wider than IsAppWindow: owned windows and those kept off the taskbar count too,
    // as the process id already ties them to the program.
    lFound = WaitForWindow(
        lTimeoutMs,
        [pid]() -> std::optional<TXClientWindow> {
            for (TXClientWindow& w : XClientWindows())
                if (w.ProcessId == pid && w.Viewable && !w.ToolWindow) return std::move(w);
            return std::nullopt;
        },
        lWindow);
    return true;
}

// Defined here and not in the header, where TvxTimer is only declared: the unique_ptr member needs
// the complete type to destroy it.
TConferenceApplications::TConferenceApplications() = default;
TConferenceApplications::~TConferenceApplications() = default;

// ---------------------------------------------------------------- installed applications

int32_t TvxConference::GetInstalledApplications() {
    return Guarded(this, u"GetInstalledApplications", 0, [&] {
        TLockGuard g(FApplications->FInstalledApplicationsLock);
        auto& list = FApplications->FInstalledApplications;
        // Indexes handed out for the former list lose their meaning here; the caption, path and
        // link getters read the list as the last call left it.
        list.clear();
        // One set serves all folders, so an id found in an earlier folder also keeps out the same
        // id in a later one.
        std::set<String> seen;
        for (const String& folder : GetApplicationFolders())
            ScanApplications(fs::path(UTF8Encode(folder)), String(), seen, list);
        return int32_t(list.size());
    });
}

String TvxConference::GetInstalledApplicationCaption(int32_t lIndex) {
    return Guarded(this, u"GetInstalledApplicationCaption", String(),
                   [&] { return FApplications->Installed(lIndex, &TvxInstalledApplication::FCaption); });
}

String TvxConference::GetInstalledApplicationPath(int32_t lIndex) {
    return Guarded(this, u"GetInstalledApplicationPath", String(),
                   [&] { return FApplications->Installed(lIndex, &TvxInstalledApplication::FPath); });
}

String TvxConference::GetInstalledApplicationLnk(int32_t lIndex) {
    return Guarded(this, u"GetInstalledApplicationLnk", String(),
                   [&] { return FApplications->Installed(lIndex, &TvxInstalledApplication::FShellLink); });
}

// ---------------------------------------------------------------- running applications

int32_t TvxConference::GetRunningApplications() {
    return Guarded(this, u"GetRunningApplications", 0, [&] {
        // This call takes the list's lock itself, so it comes before the lock below is taken.
        DeleteRunningApplications();
        const uint32_t self = SysCurrentProcessId();
        std::vector<TXClientWindow> recorded;
        // Keeps the other processes' windows of every kind, not only application windows: the
        // search for an owned window below needs those that IsAppWindow turns down.
        for (TXClientWindow& w : XClientWindows())
            if (w.ProcessId != self) recorded.push_back(std::move(w));
        IvxLiveShares* live = FShares->GetLiveShares();
        TLockGuard g(FApplications->FRunningApplicationsLock);
        for (const TXClientWindow& w : recorded) {
            if (!IsAppWindow(w) || !w.HasRect) continue;
            const TXClientWindow* taken = &w;
            // A hidden owner window of the class library stands for the main window it owns.
            if (w.ClassName == "TApplication" || w.Rect.IsEmpty()) {
                // From here the entry depends on finding an owned window; if there is none,
                // nothing is listed for this one.
                taken = nullptr;
                for (const TXClientWindow& o : recorded)
                    if (o.Owner == w.Window && !o.ToolWindow) {
                        taken = &o;
                        break;
                    }
            }
            if (!taken || taken->Window == 0) continue;
            // A window that is already shared is not offered a second time.
            if (live && live->Exists(taken->Window)) continue;
            // The window taken may be the owned one, whose rectangle has not been looked at yet,
            // so the test at the top of the loop does not cover it.
            if (!taken->HasRect || taken->Rect.IsEmpty()) continue;
            if (!Intersects(taken->Rect, cScreenArea) && !taken->HasChildren) continue;
            String caption = Trim(UTF8Decode(taken->Caption));
            // The cut comes after trimming, so leading blanks do not use up the permitted length.
            if (caption.size() > cMaxCaptionLength) caption.resize(cMaxCaptionLength);
            FApplications->FRunningApplications.push_back(
                std::make_unique<TWindowDetails>(caption, taken->Window, int32_t(taken->ProcessId)));
        }
        return int32_t(FApplications->FRunningApplications.size());
    });
}

// Answers 0 for an index outside the list, which ShareRunningApplicationByHandle turns into error
// 110.
uintptr_t TvxConference::GetRunningApplicationHandle(int32_t lIndex) {
    return Guarded(this, u"GetRunningApplicationHandle", uintptr_t(0),
                   [&] { return FApplications->Running(lIndex, &TWindowDetails::FHandle); });
}

String TvxConference::GetRunningApplicationCaption(int32_t lIndex) {
    return Guarded(this, u"GetRunningApplicationCaption", String(),
                   [&] { return FApplications->Running(lIndex, &TWindowDetails::FCaption); });
}

void TvxConference::DeleteRunningApplications() {
    Guarded(this, u"DeleteRunningApplications", [&] {
        TLockGuard g(FApplications->FRunningApplicationsLock);
        FApplications->FRunningApplications.clear();
    });
}

// ---------------------------------------------------------------- sharing

void TvxConference::RaiseApplicationError(int32_t lCode, const String& lDescription) {
    // What the handler raises stays with it: the sharing goes on (or ends) as it would without it.
    try {
        if (OnError) OnError(this, cErrorApplication, lCode, lDescription);
    } catch (...) {
    }
}

// A handle of 0 or below is ignored without an error, unlike in ShareRunningApplicationByHandle.
void TvxConference::ShareApplication(const String& lShareDN, const String& lShareCN, int32_t lHandle) {
    Guarded(this, u"ShareApplication", [&] {
        IvxLiveShares* live = FShares->GetLiveShares();
        if (lHandle > 0 && live)
            live->Add(lShareDN, lShareCN, shApplication, uintptr_t(lHandle), String(), -1, fwsNormal, true, false);
    });
}

void TvxConference::ShareRunningApplication(const String& lShareDN, const String& lShareCN, int32_t lIndex) {
    Guarded(this, u"ShareRunningApplication", [&] {
        // Running copies the handle under the lock and releases it before the sharing starts, so
        // the lock is not held during the calls that follow.
        ShareRunningApplicationByHandle(lShareDN, lShareCN, FApplications->Running(lIndex, &TWindowDetails::FHandle));
    });
}

void TvxConference::ShareRunningApplicationByHandle(const String& lShareDN, const String& lShareCN, uintptr_t lHandle) {
    Guarded(this, u"ShareRunningApplicationByHandle", [&] {
        // X window ids have 32 bits. A larger value would be cut by the cast below and could name
        // a different window.
        if (lHandle == 0 || lHandle > UINT32_MAX) {
            RaiseApplicationError(110, String());
            return;
        }
        IvxLiveShares* live = FShares->GetLiveShares();
        if (live) live->AddApplication(lShareDN, lShareCN, lHandle, String(), true);
        const String path = SysProcessImagePath(XWindowProcessId(uint32_t(lHandle)));
        // Only programs known to show a launcher window first need the steps below; for the others
        // the share is complete at this point.
        if (!live || path.empty() || !IsLaunchWindowApp(ExtractFileName(path))) return;
        // Starts the launch check chain: when the window is released, LaunchWindowReleased queues
        // StartLaunchCheck, which starts the timer, and OnLaunchCheckTimerExpired reports the
        // window that follows. The program's path is kept under the share's DN for that moment.
        live->SetWindowReleasedEvent(
            lShareDN, [this](const String& lDN, uint32_t lProcessId) { LaunchWindowReleased(lDN, lProcessId); });
        FApplications->FLaunchWindowRunningApp.emplace(lShareDN, path);
    });
}

void TvxConference::ShareInstalledApplication(const String& lShareDN, const String& lShareCN, int32_t lIndex) {
    Guarded(this, u"ShareInstalledApplication", [&] {
        // Only the entry's file is taken from the list. The command is read from it afresh, which
        // keeps the arguments apart as FArgs does not.
        const String entryFile = FApplications->Installed(lIndex, &TvxInstalledApplication::FShellLink);
        // The menu entry is started as the menu would start it: its command line without files.
        std::vector<String> command;
        TDesktopEntry entry;
        if (!entryFile.empty() && LoadDesktopEntry(entryFile, entry)) command = EntryCommand(entry);
        // Also reached for an index outside the list, since the entry file is then empty and
        // nothing gets loaded.
        if (command.empty()) {
            RaiseApplicationError(120, String());
            return;
        }
        const String path = command[0];
        IvxLiveShares* live = FShares->GetLiveShares();
        int32_t pid = 0;
        String error;
        // Such a program is started but not shared, and at most one recorded process per program
        // file is kept running.
        if (live && live->IsLaunchOnlyApp(ExtractFileName(path))) {
            auto& launched = FApplications->FLaunchedProcess;
            const auto it = launched.find(path);
            // The record of a process that has ended is removed first, or it would block a new
            // start for good.
            if (it != launched.end() && !SysIsProcessRunning(uint32_t(it->second))) launched.erase(it);
            if (launched.find(path) == launched.end() && SpawnProgram(command, String(), pid, error) && pid > 0)
                launched.emplace(path, pid);
            // Reported in each case, whether the program was started just now, was running already
            // or could not be started.
            RaiseApplicationError(122, path);
            return;
        }
        // Paired with RestoreFocusWindows at the end. No return lies between the two, so a failed
        // start reaches it as well.
        if (live) live->DetachFocusWindowsForProcess(path);
        bool added = false;
        TXClientWindow window;
        if (RunProgramAndFindNewWindow(command, cStartWindowWaitMs, window) && window.HasRect && live) {
            if (!window.Rect.IsEmpty()) {
                added = live->AddApplication(lShareDN, lShareCN, window.Window, path, false);
            } else {
                // The new window has no area of its own, so the first visible window of the same
                // process that has one is shared in its place.
                for (const TXClientWindow& o : XClientWindows())
                    if (o.ProcessId == window.ProcessId && o.Viewable && !o.ToolWindow && o.HasRect &&
                        !o.Rect.IsEmpty()) {
                        added = live->AddApplication(lShareDN, lShareCN, o.Window, path, false);
                        break;
                    }
            }
        }
        // One code covers a program that did not start, a window that did not come in time and a
        // share that was not added.
        if (!added) RaiseApplicationError(121, path);
        if (live) live->RestoreFocusWindows();
    });
}

// ---------------------------------------------------------------- launch checks

void TvxConference::LaunchWindowReleased(const String& lDN, uint32_t lProcessId) {
    Guarded(this, u"LaunchWindowReleased", [&] {
        String path;
        auto& apps = FApplications->FLaunchWindowRunningApp;
        if (const auto it = apps.find(lDN); it != apps.end()) {
            path = it->second;
            // The path serves one release only. Without a stored path the check still goes on,
            // with an empty one.
            apps.erase(it);
        }
        if (!SysIsProcessRunning(lProcessId)) return;
        auto arg = std::make_unique<TStartLaunchCheckArg>(path, int32_t(lProcessId));
        // The raw pointer must be fetched before the move empties arg.
        TObject* param = arg.get();
        // The list owns the argument while the notification carries only its address.
        // StartLaunchCheck finds it in the list and takes it over.
        FApplications->FPendingLaunchChecks.push_back(std::move(arg));
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TvxConference::StartLaunchCheck), TValue(param));
    });
}

void TvxConference::StartLaunchCheck(const TValue& lArg) {
    Guarded(this, u"StartLaunchCheck", [&] {
        auto& pending = FApplications->FPendingLaunchChecks;
        // The address from the notification is only compared, not followed. If the list no longer
        // holds it, the argument is gone and the call ends.
        const auto it =
            std::find_if(pending.begin(), pending.end(), [&](const auto& a) { return a.get() == lArg.AsObject(); });
        if (it == pending.end()) return;
        // Taken out before the erase, so the argument lives until the end of this call.
        const std::unique_ptr<TStartLaunchCheckArg> arg = std::move(*it);
        pending.erase(it);
        auto& targets = FApplications->FLaunchCheckTargetProcessIds;
        // The process may have ended between queuing and this call. One that is already awaited
        // keeps its entry and does not restart the time limit.
        if (!SysIsProcessRunning(uint32_t(arg->ProcessId)) || targets.count(arg->ProcessId)) return;
        targets.emplace(arg->ProcessId, arg->Path);
        auto& timer = FApplications->FLaunchCheckTimer;
        // The timer is made for the first check and then reused; later checks merely enable it
        // again.
        if (!timer) {
            timer = std::make_unique<TvxTimer>();
            timer->SetInterval(cLaunchCheckIntervalMs);
            timer->OnTimer = MakeMethod(this, &TvxConference::OnLaunchCheckTimerExpired);
        }
        timer->SetEnabled(true);
        // All awaited processes share this start time, so a newly added one also prolongs the wait
        // for the earlier ones.
        FApplications->FLastLaunchCheckStartTime = GetTickCount32();
    });
}

void TvxConference::OnLaunchCheckTimerExpired(TObject*) {
    Guarded(this, u"OnLaunchCheckTimerExpired", [&] {
        if (!OnShareLiveRunningApplicationReady) return;
        auto& targets = FApplications->FLaunchCheckTargetProcessIds;
        // Ended processes go first. If none is left, the check stops quietly instead of running on
        // into error 111.
        std::erase_if(targets, [](const auto& t) { return !SysIsProcessRunning(uint32_t(t.first)); });
        TvxTimer& timer = *FApplications->FLaunchCheckTimer;
        if (targets.empty()) {
            timer.SetEnabled(false);
            return;
        }
        if (TickDiff(GetTickCount32(), FApplications->FLastLaunchCheckStartTime) >= cLaunchCheckTimeMs) {
            // Reported once for all processes still awaited. RaiseApplicationError holds back what
            // the handler throws, so the clearing and stopping below are sure to follow.
            RaiseApplicationError(111, String());
            targets.clear();
            timer.SetEnabled(false);
            return;
        }
        // Rebuilds the list so that windows opened since the last tick are seen. It takes the
        // list's lock itself and therefore runs before the lock below.
        GetRunningApplications();
        TLockGuard g(FApplications->FRunningApplicationsLock);
        for (const auto& app : FApplications->FRunningApplications) {
            const auto it = targets.find(app->FThread); // the window's process
            // A window without a caption is passed over but its process stays awaited, so a later
            // tick can still report it once it has a title.
            if (it == targets.end() || app->FCaption.empty()) continue;
            // The handler's faults stay with it: the check goes on for the other processes.
            try {
                OnShareLiveRunningApplicationReady(this, app->FCaption, it->second, app->FHandle);
            } catch (...) {
            }
            // Each process is reported once, with its first captioned window; further windows of
            // it in the list no longer find a target.
            targets.erase(it);
            if (targets.empty()) {
                // Nothing is awaited any more, so the timer rests until StartLaunchCheck enables
                // it again.
                timer.SetEnabled(false);
                return;
            }
        }
    });
}

void TvxConference::EndApplications() {
    Guarded(this, u"EndApplications", [&] {
        // Queued calls of StartLaunchCheck are removed first, because they would use
        // FApplications, which is gone after the reset below.
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TvxConference::StartLaunchCheck));
        DeleteRunningApplications();
        // Destroys the timer, the pending arguments and both lists together. The methods above use
        // FApplications without testing it, so this has to be the last step.
        FApplications.reset();
    });
}
