// Applications to share: menu entries from a fixture of XDG folders, and real windows of other processes
// under Xvfb with a window manager.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "common/vxLiveShareAppConditions.h"
#include "conference/vxConference.h"
#include "conference/vxShareTestFakes.h"
#include "conference/vxShares.h"
#include "platform/screen/Windows.h"
#include "platform/screen/testsupport/XTestWindows.h"
#include "platform/win/ProgramLauncher.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

using vxtest::ScopedEnv;

// The live shares as far as the engine's application sharing reaches them.
class TRecordingLiveShares : public vxtest::TNullLiveShares {
  public:
    // The call is only recorded. Returning true tells the engine that the share was accepted, so
    // the error path for a refused share is not taken here.
    bool AddApplication(const String& lDN, const String&, uintptr_t lWindow, const String& lProcessName,
                        bool lIsRunning) override {
        Added.push_back({lDN, lWindow, lProcessName, lIsRunning});
        return true;
    }
    using IvxLiveShares::Exists;
    // A window counts as already shared by its present caption, so a test can mark one by title
    // before it knows the handle.
    bool Exists(uintptr_t lWindow) override { return UTF8Decode(XWindowCaption(uint32_t(lWindow))) == Captured; }
    // The handler is kept by DN, so a test can call it itself and play the release of a shared
    // window. A second registration for the same DN replaces the first.
    void SetWindowReleasedEvent(const String& lDN, std::function<void(const String&, uint32_t)> lHandler) override {
        Released[lDN] = lHandler;
    }
    // Counted together with RestoreFocusWindows, so a test can check that each detaching is
    // matched by one restore.
    void DetachFocusWindowsForProcess(const String&) override { ++Detached; }
    void RestoreFocusWindows() override { ++Restored; }
    // The comparison is exact and takes the bare file name: the test sets "launcher", not the full
    // path of the program.
    bool IsLaunchOnlyApp(const String& lFileName) override { return lFileName == LaunchOnly; }

    struct TAdded {
        String DN;
        uintptr_t Window;
        String ProcessName;
        bool IsRunning;
    };
    std::vector<TAdded> Added;
    std::map<String, std::function<void(const String&, uint32_t)>> Released;
    String Captured, LaunchOnly;
    int Detached = 0, Restored = 0;
};

// Keeps error codes with their texts in the order they were raised. The handler captures this, so
// the object must not be moved once it is attached.
struct TErrors {
    std::vector<std::pair<int32_t, String>> List;
    void Attach(TvxConference& e) {
        e.OnError = [this](TObject*, int32_t lType, int32_t lCode, const String& lText) {
            // A failed expectation does not return, so an error of another type fails the test and
            // is still listed.
            EXPECT_EQ(lType, TvxConference::cErrorApplication);
            List.emplace_back(lCode, lText);
        };
    }
};

// Creates missing folders and replaces an existing file. The stream is a temporary and closes at
// the end of its statement, so a script is complete and no longer open for writing before anything
// runs it.
void WriteFile(const std::string& lPath, const std::string& lText, bool lExecutable = false) {
    std::filesystem::create_directories(std::filesystem::path(lPath).parent_path());
    std::ofstream(lPath) << lText;
    if (lExecutable)
        std::filesystem::permissions(lPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

// The keys land in the main group. The action group after them has a Name of its own, so a parser
// that reads past the end of the main group would show "Not this" as the caption.
std::string Entry(const std::string& lKeys) {
    return "# a menu entry\n[Desktop Entry]\nType=Application\n" + lKeys + "\n[Desktop Action New]\nName=Not this\n";
}

// The user's folder and two machine folders, in that order of precedence.
class ApplicationMenuTest : public ::testing::Test {
  protected:
    // The file readme exists but gets no right to execute, which lets a test tell "file is there"
    // from "program can be started".
    void SetUp() override {
        Bin = Dir.File("bin/");
        WriteFile(Bin + "editor", "#!/bin/sh\n", true);
        WriteFile(Bin + "viewer", "#!/bin/sh\n", true);
        WriteFile(Bin + "readme", "not a program\n");
    }
    std::string Home(const std::string& f) const { return Dir.File("home/applications/" + f); }
    std::string Sys1(const std::string& f) const { return Dir.File("sys1/applications/" + f); }
    std::string Sys2(const std::string& f) const { return Dir.File("sys2/applications/" + f); }

    // Must stay the first member: the environment values below are built from Dir.File, and
    // members are initialised in the order of their declaration.
    vxtest::TempDir Dir;
    std::string Bin;
    ScopedEnv DataHome{"XDG_DATA_HOME", Dir.File("home")};
    // The order in the list is the precedence, so an entry in sys1 hides one with the same id in
    // sys2.
    ScopedEnv DataDirs{"XDG_DATA_DIRS", Dir.File("sys1") + ":" + Dir.File("sys2")};
    // No entry has a name for de_AT, so the lookup has to fall back from the full locale to the
    // language and find Name[de].
    ScopedEnv Locale{"LC_ALL", "de_AT.UTF-8"};
};

// Sixteen files are written and three entries may remain. Each of the others breaks one rule, so a
// wrong count points to a single rule that was not applied.
TEST_F(ApplicationMenuTest, EntriesAreListedOnceAndOnlyWhenTheyStartAProgram) {
    // The option and the %U field belong to the command line and must not show up in the reported
    // path.
    WriteFile(Home("editor.desktop"), Entry("Name=Editor\nExec=" + Bin + "editor --new-window %U"));
    WriteFile(Sys1("editor.desktop"), Entry("Name=Machine Editor\nExec=" + Bin + "editor")); // same id
    // Lies in a subfolder and quotes its program. The path is expected without the quotes, and the
    // link keeps the subfolder.
    WriteFile(Sys1("kde/viewer.desktop"), Entry("Name=Viewer\nExec=\"" + Bin + "viewer\" \"a b\""));
    // Differs from the entry above only in the case of its caption, so captions are compared
    // without regard to case.
    WriteFile(Sys1("viewer2.desktop"), Entry("Name=VIEWER\nExec=" + Bin + "viewer")); // caption taken
    // Uninstallers are recognised in two places: here by the file name, in the next entry by the
    // caption alone.
    WriteFile(Sys1("foo-Uninstall.desktop"), Entry("Name=Remove Foo\nExec=" + Bin + "editor"));
    WriteFile(Sys1("cleaner.desktop"), Entry("Name=Cleaner uninstaller\nExec=" + Bin + "editor"));
    WriteFile(Sys1("ghost.desktop"), Entry("Name=Ghost\nHidden=true\nExec=" + Bin + "editor"));
    WriteFile(Sys2("ghost.desktop"), Entry("Name=Ghost 2\nExec=" + Bin + "editor")); // hidden by sys1
    WriteFile(Sys1("helper.desktop"), Entry("Name=Helper\nNoDisplay=true\nExec=" + Bin + "editor"));
    // A link has no program to start, so its type alone rules it out.
    WriteFile(Sys1("manual.desktop"), "[Desktop Entry]\nType=Link\nName=Manual\nURL=file:///tmp/manual.pdf\n");
    WriteFile(Sys1("readme.desktop"), Entry("Name=Readme\nExec=" + Bin + "readme"));
    WriteFile(Sys1("gone.desktop"), Entry("Name=Gone\nExec=/nonexistent/program"));
    // The program in Exec can be found, but the one in TryExec cannot, and that is enough to drop
    // the entry.
    WriteFile(Sys1("tried.desktop"), Entry("Name=Tried\nTryExec=vx-no-such-program\nExec=sh"));
    // Both this file and the next would start sh. This one lacks the .desktop ending, the next
    // lies in a folder whose name begins with a dot.
    WriteFile(Sys1("notes.txt"), Entry("Name=Notes\nExec=sh"));
    WriteFile(Sys2(".cache/cached.desktop"), Entry("Name=Cached\nExec=sh"));
    // The bare name sh has to be searched on PATH, and the doubled percent sign is the escape for
    // a single one, not a field code.
    WriteFile(Sys2("shell.desktop"),
              Entry("Name=Shell\nName[de]=Muschel\nName[fr]=Coquille\nExec=sh -c \"echo 100%%\""));

    TvxConference engine;
    ASSERT_EQ(engine.GetInstalledApplications(), 3);
    const struct {
        String Caption, Path, Link;
    } expected[] = {
        {u"Editor", UTF8Decode(Bin + "editor"), UTF8Decode(Home("editor.desktop"))},
        {u"Viewer", UTF8Decode(Bin + "viewer"), UTF8Decode(Sys1("kde/viewer.desktop"))},
        {u"Muschel", FindProgramOnPath(u"sh"), UTF8Decode(Sys2("shell.desktop"))},
    };
    // The expected order follows the folders: the user's entry first, then sys1, then sys2.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(engine.GetInstalledApplicationCaption(i), expected[i].Caption);
        EXPECT_EQ(engine.GetInstalledApplicationPath(i), expected[i].Path);
        EXPECT_EQ(engine.GetInstalledApplicationLnk(i), expected[i].Link);
    }
    // One index before the list and one just past it. Both must answer with empty strings.
    for (int i : {-1, 3}) {
        EXPECT_EQ(engine.GetInstalledApplicationCaption(i), u"");
        EXPECT_EQ(engine.GetInstalledApplicationPath(i), u"");
        EXPECT_EQ(engine.GetInstalledApplicationLnk(i), u"");
    }
    // The list is built anew each time.
    std::filesystem::remove(Home("editor.desktop"));
    // With the user's file gone, the sys1 file of the same id is no longer hidden. The count
    // therefore stays at three while the first caption changes.
    ASSERT_EQ(engine.GetInstalledApplications(), 3);
    EXPECT_EQ(engine.GetInstalledApplicationCaption(0), u"Machine Editor");
}

TEST_F(ApplicationMenuTest, ALaunchOnlyApplicationStartsOnceWhileItRuns) {
    // The program notes each start and its process, and keeps running.
    const std::string log = Dir.File("starts.log");
    // exec keeps the process id, so the number written by the shell is also that of the sleeping
    // program, and the kill further down reaches it.
    WriteFile(Bin + "launcher", "#!/bin/sh\necho $$ >> '" + log + "'\nexec sleep 60\n", true);
    WriteFile(Home("launcher.desktop"), Entry("Name=Launcher\nExec=" + Bin + "launcher"));
    TvxConference engine;
    TRecordingLiveShares live;
    live.LaunchOnly = u"launcher";
    engine.SetLiveShares(&live);
    TErrors errors;
    errors.Attach(engine);
    ASSERT_EQ(engine.GetInstalledApplications(), 1);

    engine.ShareInstalledApplication(u"share1", u"Launcher", 0);
    // The script writes its line some time after the call returns. Without this wait the second
    // share could come before the first start is visible.
    ASSERT_TRUE(RunUntil([&] { return !vxtest::ReadFileBytes(log).empty(); }, 20000));
    engine.ShareInstalledApplication(u"share2", u"Launcher", 0);
    const String path = UTF8Decode(Bin + "launcher");
    // Both calls report 122 with the program's path, although only the first one starts it.
    EXPECT_EQ(errors.List, (std::vector<std::pair<int32_t, String>>{{122, path}, {122, path}}));
    const std::string starts = vxtest::ReadFileBytes(log);
    // Each start appends one line, so the number of line ends is the number of starts.
    EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << starts;
    EXPECT_TRUE(live.Added.empty());
    EXPECT_EQ(live.Detached, 0);
    // The first line of the log is the process id. Without the kill the program would stay for up
    // to a minute after the test.
    vxtest::RunCommand({"kill", starts.substr(0, starts.find('\n'))});

    // Nothing to start: an index outside the list, or an entry whose program has gone.
    engine.ShareInstalledApplication(u"share3", u"", 1);
    // The list is not built again, so index 0 is still valid and the missing file itself has to
    // cause the error.
    std::filesystem::remove(Bin + "launcher");
    engine.ShareInstalledApplication(u"share3", u"", 0);
    EXPECT_EQ(errors.List.size(), 4u);
    // Code 120 comes with an empty text, unlike 122, which names the program.
    EXPECT_EQ(errors.List[2], std::make_pair(120, String()));
    EXPECT_EQ(errors.List[3], std::make_pair(120, String()));
    // The recorder is declared after the engine and so destroyed before it. The engine has to let
    // go of the pointer first.
    engine.SetLiveShares(nullptr);
}

// A probe whose test ended early (its display stopped before the probe) ends with the display instead of
// staying behind.
TEST(WindowProbe, EndsWithItsDisplay) {
    VX_REQUIRE_PROGRAM("Xvfb");
    vxtest::TempDir dir;
    // Held by pointer so that the test can stop the server in the middle by resetting it.
    auto display = std::make_unique<vxtest::XDisplay>(dir);
    ASSERT_TRUE(display->Start("640x480x24", 168)) << display->Log();
    vxtest::ChildProcess probe;
    ASSERT_TRUE(probe.Start({VX_WINDOW_PROBE, vxtest::XWindowSpecArgument({"Alone"})}, dir.File("probe.log")));
    // The window must be visible before the display goes. Otherwise the probe might end because it
    // never connected, which would prove nothing.
    ASSERT_TRUE(RunUntil([] { return vxtest::RunCommand({"xwininfo", "-name", "Alone"}, nullptr, 5000) == 0; }, 20000));
    display.reset();
    // Wait(0) only polls, and -1 means that the process is still running.
    EXPECT_TRUE(RunUntil([&] { return probe.Wait(0) != -1; }, 20000)) << "the probe outlived its display";
}

// A display with a window manager, the probe program and the engine with recording live shares.
class RunningApplicationsTest : public ::testing::Test {
  protected:
    // Missing programs fail the test under CI, so that it cannot drop out unnoticed there, and
    // skip it elsewhere. Both macros return from SetUp at once.
    void SetUp() override {
        if (vxtest::FindProgram("Xvfb").empty() || vxtest::FindProgram("openbox").empty()) {
            if (vxtest::UnderCI()) FAIL() << "missing test peer: Xvfb and openbox";
            GTEST_SKIP() << "missing test peer: Xvfb and openbox (scripts/install-deps.sh)";
        }
        ASSERT_TRUE(X.Start("1024x768x24", 160)) << X.Log(); // away from the displays other suites take first
        ASSERT_TRUE(X.StartWindowManager()) << X.Log();
        Engine.SetLiveShares(&Live);
        Errors.Attach(Engine);
    }
    // The recorder is destroyed before the engine, being declared after it, so the pointer is
    // cleared here.
    void TearDown() override { Engine.SetLiveShares(nullptr); }

    // Each window description becomes one argument. The probes of a test name the same log file,
    // which Diagnosis prints.
    bool StartProbe(vxtest::ChildProcess& lProcess, const std::vector<vxtest::TXWindowSpec>& lWindows) {
        std::vector<std::string> argv{VX_WINDOW_PROBE};
        for (const auto& w : lWindows)
            argv.push_back(vxtest::XWindowSpecArgument(w));
        return lProcess.Start(argv, Dir.File("probe.log"));
    }
    // The first listed window of the process, or -1.
    int32_t IndexOf(const vxtest::ChildProcess& lProcess) {
        // Asking for the count also refreshes the list, so the returned index holds only until the
        // next refresh.
        for (int32_t i = 0, n = Engine.GetRunningApplications(); i < n; ++i)
            if (XWindowProcessId(uint32_t(Engine.GetRunningApplicationHandle(i))) == uint32_t(lProcess.Pid())) return i;
        return -1;
    }
    // Streamed into assertions, so it runs only when one fails. It reads the captions afresh, and
    // they can differ from those of the last poll.
    std::string Diagnosis() {
        return testing::PrintToString(Captions()) + "\nprobe: " + vxtest::ReadFileBytes(Dir.File("probe.log")) +
               "\nserver " + X.Name() + ": " + X.Log() +
               "\nwindow manager: " + vxtest::ReadFileBytes(Dir.File("openbox.log"));
    }
    std::vector<String> Captions() {
        std::vector<String> out;
        for (int32_t i = 0, n = Engine.GetRunningApplications(); i < n; ++i)
            out.push_back(Engine.GetRunningApplicationCaption(i));
        return out;
    }

    // Declared before the display, which is built from it. In the reverse order of destruction the
    // server is gone before its folder is.
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    TvxConference Engine;
    TRecordingLiveShares Live;
    TErrors Errors;
};

// One window of the test itself and five of the probe are shown, and only two may be listed.
TEST_F(RunningApplicationsTest, OtherProcessesMainWindowsAreListed) {
    // Own windows never count; a palette is a tool window; the class library's owner window stands for the
    // main window it owns; a window already shared is left out.
    vxtest::TXTestWindows own({{"Own Window"}});
    ASSERT_TRUE(own.Ready());
    vxtest::ChildProcess probe;
    // The third field is the index of the owner and the fourth marks a tool window. Palette is
    // thus owned by window 0, Editor, and Real Main by window 2, Owner.
    ASSERT_TRUE(StartProbe(probe, {{"Editor"},
                                   {"Palette", "VxProbe", 0, true},
                                   {"Owner", "TApplication"},
                                   {"Real Main", "VxProbe", 2},
                                   {"Captured"}}));
    Live.Captured = u"Captured";
    const std::vector<String> expected{u"Editor", u"Real Main"};
    // Windows appear one after another, so the whole list is polled until both captions and their
    // order match.
    ASSERT_TRUE(RunUntil([&] { return Captions() == expected; }, 20000)) << Diagnosis();
    EXPECT_EQ(XWindowProcessId(uint32_t(Engine.GetRunningApplicationHandle(1))), uint32_t(probe.Pid()));
    // The list holds two entries, so 2 is the first index past its end and gives a zero handle.
    EXPECT_EQ(Engine.GetRunningApplicationHandle(2), 0u);
    EXPECT_EQ(Engine.GetRunningApplicationCaption(-1), u"");

    Engine.ShareRunningApplication(u"share1", u"Real Main", 1);
    ASSERT_EQ(Live.Added.size(), 1u);
    EXPECT_EQ(Live.Added[0].Window, Engine.GetRunningApplicationHandle(1));
    // Sharing a window that was already open passes true here, whereas a program the engine
    // started itself passes false.
    EXPECT_TRUE(Live.Added[0].IsRunning);
    // An index past the end gives code 110 with an empty text.
    Engine.ShareRunningApplication(u"share2", u"", 2);
    EXPECT_EQ(Errors.List, (std::vector<std::pair<int32_t, String>>{{110, u""}}));
    // Index 0 was valid until now, so a zero handle afterwards shows that the list was emptied.
    Engine.DeleteRunningApplications();
    EXPECT_EQ(Engine.GetRunningApplicationHandle(0), 0u);
}

TEST_F(RunningApplicationsTest, AStartedApplicationIsSharedWithItsNewWindow) {
    const std::string entries = Dir.File("apps");
    // Both variables are changed for this test only. The folder "none" is not created, so the
    // probe's entry is the only one to be found.
    ScopedEnv home("XDG_DATA_HOME", entries);
    ScopedEnv dirs("XDG_DATA_DIRS", Dir.File("none"));
    // The quoted argument describes one window: caption Started, class VxProbe, no owner (-1), not
    // a tool window (0).
    WriteFile(entries + "/applications/probe.desktop",
              Entry("Name=Probe\nExec=" + std::string(VX_WINDOW_PROBE) + " \"Started/VxProbe/-1/0\""));
    // The same program already shows a window, so finding one by the program's path alone could
    // pick the wrong one.
    vxtest::ChildProcess before;
    ASSERT_TRUE(StartProbe(before, {{"Before"}}));
    // The older window must be listed before the launch, otherwise it could be taken for the new
    // one.
    ASSERT_TRUE(RunUntil([&] { return IndexOf(before) >= 0; }, 20000)) << Diagnosis();
    ASSERT_EQ(Engine.GetInstalledApplications(), 1);

    // The results are checked right after the call without polling, so the call has to return only
    // once the new window was found.
    Engine.ShareInstalledApplication(u"share1", u"Probe", 0);
    EXPECT_TRUE(Errors.List.empty());
    ASSERT_EQ(Live.Added.size(), 1u);
    const uint32_t window = uint32_t(Live.Added[0].Window);
    EXPECT_EQ(XWindowCaption(window), "Started");
    EXPECT_EQ(Live.Added[0].ProcessName, UTF8Decode(VX_WINDOW_PROBE));
    EXPECT_FALSE(Live.Added[0].IsRunning);
    // The focus windows are detached once for the launch and restored once after it.
    EXPECT_EQ(Live.Detached, 1);
    EXPECT_EQ(Live.Restored, 1);
    // The engine started this process, so the test holds no object for it and finds its id through
    // the window.
    vxtest::RunCommand({"kill", std::to_string(XWindowProcessId(window))});
}

// A launcher whose shared window goes away: the window of the process it names is reported once it is
// listed, and a process that shows none within five seconds gives code 111.
TEST_F(RunningApplicationsTest, ALaunchCheckReportsTheRealWindowOrGivesUp) {
    // Matches the bare program name, so any window of the probe counts as that of a launcher.
    class TProbeIsLauncher : public ILiveShareApplicationCondition {
        bool IsSatisfied(const TLiveShareAppInfo& lInfo) override { return lInfo.Name == u"vx_window_probe"; }
    };
    // Registered for the test only, also when it fails early.
    struct TRegistration {
        // The same pointer is needed again to unregister, so it is kept here.
        std::shared_ptr<TProbeIsLauncher> Condition = std::make_shared<TProbeIsLauncher>();
        TRegistration() { RegisterLaunchWindowAppCondition(Condition); }
        ~TRegistration() { UnregisterLaunchWindowAppCondition(Condition); }
    } registration;
    struct TReady {
        String Caption, Path;
        uintptr_t Handle;
    };
    std::vector<TReady> ready;
    Engine.OnShareLiveRunningApplicationReady = [&](TObject*, const String& lCaption, const String& lPath,
                                                    uintptr_t lHandle) {
        ready.push_back({lCaption, lPath, lHandle});
    };

    vxtest::ChildProcess launcher;
    ASSERT_TRUE(StartProbe(launcher, {{"Launcher"}}));
    int32_t index = -1;
    // The index is stored while polling and belongs to the latest list, so it is turned into a
    // handle before the list is refreshed again.
    ASSERT_TRUE(RunUntil([&] { return (index = IndexOf(launcher)) >= 0; }, 20000)) << Diagnosis();
    Engine.ShareRunningApplicationByHandle(u"share1", u"Launcher", Engine.GetRunningApplicationHandle(index));
    // Stops the test if no handler was registered. Otherwise the lookup below would create an
    // empty function, and calling it would throw.
    ASSERT_EQ(Live.Released.count(u"share1"), 1u);

    vxtest::ChildProcess app;
    ASSERT_TRUE(StartProbe(app, {{"Real App"}}));
    // Plays the release of the launcher's window and names the process whose window should be
    // reported instead.
    Live.Released[u"share1"](u"share1", uint32_t(app.Pid()));
    ASSERT_TRUE(RunUntil([&] { return !ready.empty(); }, 20000));
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].Caption, u"Real App");
    EXPECT_EQ(ready[0].Path, UTF8Decode(VX_WINDOW_PROBE));
    EXPECT_EQ(XWindowProcessId(uint32_t(ready[0].Handle)), uint32_t(app.Pid()));

    vxtest::ChildProcess windowless;
    // A process that runs but opens no window, so that the check can end only by its time limit.
    ASSERT_TRUE(windowless.Start({"sleep", "60"}));
    Live.Released[u"share1"](u"share1", uint32_t(windowless.Pid()));
    // The wait is longer than the five seconds after which the check gives up.
    ASSERT_TRUE(RunUntil([&] { return !Errors.List.empty(); }, 20000));
    EXPECT_EQ(Errors.List, (std::vector<std::pair<int32_t, String>>{{111, u""}}));
    // Still one entry: giving up raises the error and does not report a window.
    EXPECT_EQ(ready.size(), 1u);
}

} // namespace
