// Handouts between two conference clients on a private X display: Ada's window is the test's own and is
// driven by xdotool as Ada drives it (the Handouts button, Share Handouts, From My Computer, the file typed
// into the file dialog); Bob runs the program beside it. The file travels through the local meeting server
// to Bob's program, and Ada's Save All brings it back into a folder she types, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Files.h"
#include "client/views/HX.Frame.FilesRow.h"
#include "client/views/HX.Frame.PopupShareOpenFile.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer asks this hook for its suppressions, one "leak:pattern" a line. A leak whose
    // stack passes through a matching module is dropped from the report; leaks elsewhere still
    // fail the run.
    return "leak:libdbus-1.so\n";
}

using namespace hxtest;

namespace {

// The display starts at the first call and, being a function-local static, lives until the process
// ends, so tests of one process share it.
TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x800x24"};
    return display;
}

// The command number by which SentToBob picks announcements out of the server's log.
constexpr uint16_t cFileAdd = 1370;

// Types into a dialog as a user does: the name, then Return.
void TypeInto(const std::string& lWindow, const std::string& lText) {
    // --sync returns once the window is active. The typing and the Return below name no window and
    // go to whichever has the focus.
    Tool("xdotool", {"windowactivate", "--sync", lWindow});
    // Selects what the field already holds, so the typed text replaces it instead of being added
    // to it.
    Tool("xdotool", {"key", "--window", lWindow, "ctrl+a"});
    Tool("xdotool", {"type", "--delay", "20", lText});
    Tool("xdotool", {"key", "Return"});
}

class HandoutsProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
    }
    // The scoped variables last as long as this method: the child takes them over at its start,
    // while Ada's window, in the test's own process, keeps the surrounding environment. Output
    // goes to a log named after lName, which Log reads back.
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lName, const std::string& lLink) {
        vxtest::ScopedEnv home{"HOME", Dir.File(lName)};
        vxtest::ScopedEnv data{"XDG_DATA_HOME", Dir.File(lName + "/data")};
        vxtest::ScopedEnv config{"XDG_CONFIG_HOME", Dir.File(lName + "/config")};
        // Does not depend on lName: a second program started here would share this directory,
        // though its home would be its own.
        vxtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", BobRuntime.Path()};
        std::filesystem::create_directories(Dir.File(lName));
        return lProcess.Start({VX_HX_PROGRAM, lLink}, Dir.File(lName + ".log"));
    }
    std::string Log(const std::string& lName) const { return vxtest::ReadFileBytes(Dir.File(lName + ".log")); }
    // Asks the server, not Bob's window, so true means the server has let this name into the
    // meeting "m1".
    bool HasEntered(const String& lCN) {
        for (const auto& p : Server.Meetings().Entered(u"m1"))
            if (p.CN == lCN) return true;
        return false;
    }
    // The announcements of handouts the server sent to Bob's program, by name.
    std::vector<String> SentToBob() {
        // Reads the log the server keeps, so SetKeepLog must be on before the handout is shared.
        // An announcement made twice gives its name twice, which a comparison with a one-name list
        // then catches.
        std::vector<String> names;
        for (const auto& c : Server.Connections())
            if (c.CN == u"Bob" && c.SessionType == 0)
                for (const auto& l : Server.Log(c.Id))
                    if (!l.Incoming && l.Command == cFileAdd)
                        names.push_back(TvxExtensibleStringGetter(l.Data).GetUnicodeString(4100));
        return names;
    }

    // Members are destroyed in reverse order, so these folders and the variables below outlast
    // Meeting.
    vxtest::TempDir Dir, BobRuntime;
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    // OpenSSL reads its default CA certificates from the file named here. Bob's process inherits
    // the variable, so both sides check the local server against the test's own CA.
    vxtest::ScopedEnv Trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};
    vxtest::TMeetingWindow Meeting;
    // Refers into Meeting and so must be declared after it.
    TvxMeetingServer& Server = Meeting.Server;
};

// Plain assertions first bring both attendees in and open the handouts page; from there a queue of
// steps drives the dialogs. A step's action runs once its condition holds, so no key or click goes
// to a window that is not up yet.
TEST_F(HandoutsProgram, AdasHandoutReachesBobsProgramAndHerSaveAllBringsItBack) {
    Server.SetKeepLog(true);
    ASSERT_TRUE(Meeting.Serve([](TvxMeetingState::TMeetingConfig& c) { c.Hosts = {u"ada", u"bob"}; }));
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    ASSERT_TRUE(Meeting.Open(cWaitMs, true, true));
    TFormMain* ada = Meeting.Main.get();
    ada->SetWindowState(wsNormal);
    ada->SetBounds(0, 0, 1200, 760);
    TFrameFiles& panel = *ada->GetFrameFiles();

    vxtest::ChildProcess bob;
    ASSERT_TRUE(Start(bob, "bob", Meeting.Link("bob", "Bob")));
    ASSERT_TRUE(Server.WaitFor([&] { return HasEntered(u"Bob"); }, cWaitMs)) << Log("bob");

    const std::string file = Dir.File("Quarterly Plan.txt");
    std::string bytes;
    // 108,890 bytes: 18 fixed characters for each of the 5000 lines plus 18,890 digits. The
    // numbering makes every line different, so a lost, doubled or swapped chunk shows in the final
    // comparison.
    for (int i = 0; i < 5000; ++i)
        bytes += "line " + std::to_string(i) + " of the plan\n"; // several chunks
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // dialog names it.
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string folder = Dir.File("saved");
    std::filesystem::create_directories(folder);

    ASSERT_TRUE(
        RunUntil([&] { return ShownAtSize(*ada, 1200, 760) && ada->ButtonViewFiles->ParentedVisible(); }, cWaitMs));
    // Lays the controls out for the new size before their places are used for clicks.
    ada->Realign();
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*ada->ButtonViewFiles)});
    // A notice balloon of the window may lie over the button for its few seconds: the click is tried again.
    for (int attempt = 0; attempt < 10 && !(panel.ParentedVisible() && panel.GetWidth() > 200); ++attempt) {
        ClickControl(*ada->ButtonViewFiles);
        // The result is dropped because the loop's head tests the same thing: ten clicks at most,
        // three seconds each.
        RunUntil([&] { return panel.ParentedVisible() && panel.GetWidth() > 200; }, 3000);
    }
    ASSERT_TRUE(panel.ParentedVisible() && panel.GetWidth() > 200) << "the handouts page opened";
    ASSERT_TRUE(RunUntil([&] { return panel.ButtonShareFiles->GetEnabled(); }, cWaitMs)) << "Ada may hand out";
    TSteps steps;
    steps.Then(
        "the handouts page painted", [&] { return FormOfObject(&panel)->GetUpdateRect().IsEmpty(); },
        [&] {
            Screenshot("handouts-program-empty.png");
            // By the keyboard: Tab moves the focus along the window's controls to Share Handouts, Return
            // presses it.
            const auto focused = [&] { return ada->GetFocused() == panel.ButtonShareFiles; };
            // Waits after a Tab until the focus has moved, so presses do not pile up and run past
            // the button. The cap of 150 ends the search if the focus never gets there.
            for (int i = 0; i < 150 && !focused(); ++i) {
                const TControl* before = ada->GetFocused();
                Tool("xdotool", {"key", "Tab"});
                RunUntil([&] { return ada->GetFocused() != before; }, 500);
            }
            // Without the focus nothing is pressed, and the next step then fails under its own
            // name.
            if (focused()) Tool("xdotool", {"key", "Return"});
        });
    steps.Then(
        "the file location pop-up, Share Handouts reached by the keyboard",
        [&] {
            TFramePopupShareOpenFile* popup = panel.GetFrameOpenFile();
            return popup && popup->ButtonMyComputer->ParentedVisible() && panel.GetFormOpenFile()->GetVisible() &&
                   panel.GetFormOpenFile()->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("handouts-program-location.png");
            ClickControl(*panel.GetFrameOpenFile()->ButtonMyComputer);
        });
    steps.Then(
        "the Select Files dialog", [&] { return !XWindow("Select Files").empty(); },
        [&] {
            Screenshot("handouts-program-select.png");
            TypeInto(XWindow("Select Files"), file);
        });
    steps.Then(
        "the handout in Ada's panel and at Bob's program",
        [&] {
            // The list shows Ada's side and the log Bob's; both must agree on exactly one file
            // before Save All is tried.
            return panel.ListBoxFiles->GetCount() == 1 && SentToBob() == std::vector<String>{u"Quarterly Plan.txt"} &&
                   FormOfObject(&panel)->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("handouts-program-shared.png");
            // In a narrow side menu Save All waits behind the row's drop button.
            if (panel.ButtonFlowLayoutDrop->GetVisible())
                ClickControl(*panel.ButtonFlowLayoutDrop);
            else
                ClickControl(*panel.ButtonSaveAll);
        });
    steps.Then(
        "Save All within reach",
        [&] {
            // Save All may stand in the panel's own window or in that of the drop button, so its
            // window is looked up anew at each check.
            TCommonCustomForm* form = FormOfObject(panel.ButtonSaveAll);
            return panel.ButtonSaveAll->ParentedVisible() && form && form->GetVisible() &&
                   form->GetUpdateRect().IsEmpty();
        },
        [&] {
            // In the panel's own window Save All was already clicked by the step before; only the
            // dropped-down one still needs its click.
            if (FormOfObject(panel.ButtonSaveAll) != FormOfObject(&panel)) {
                Screenshot("handouts-program-drop.png");
                ClickControl(*panel.ButtonSaveAll);
            }
        });
    steps.Then(
        "the folder dialog",
        [&] { return !XWindow("Please choose a folder where the selected files will be saved...").empty(); },
        [&] { TypeInto(XWindow("Please choose a folder where the selected files will be saved..."), folder); });
    // A file still being written compares unequal, so this waits for the last byte.
    steps.Then(
        "the saved file", [&] { return vxtest::ReadFileBytes(folder + "/Quarterly Plan.txt") == bytes; },
        [&] { Screenshot("handouts-program-saved.png"); });
    ASSERT_TRUE(RunUntil([&] { return steps.Done(); }, cWaitMs * 3));
    // Being done does not mean success: the failed step's name is checked here, with both sides'
    // state for the message.
    EXPECT_EQ(steps.Failure(), "") << "rows " << panel.ListBoxFiles->GetCount() << ", sent to Bob "
                                   << SentToBob().size() << "\n"
                                   << Log("bob");
    // Must stop the test if it fails, since the next line takes row 0.
    ASSERT_EQ(panel.ListBoxFiles->GetCount(), 1);
    EXPECT_EQ(dynamic_cast<TFrameFilesRow*>(panel.ListBoxFiles->GetListItem(0)->GetTagObject())->GetText(),
              u"Quarterly Plan.txt");
    EXPECT_EQ(panel.GetUnreadCount(), 0) << "shared while the handouts page was open";

    EXPECT_TRUE(Meeting.Close(cWaitMs));
    bob.Stop();
}

} // namespace
