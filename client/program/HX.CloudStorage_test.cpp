// Handouts from the cloud storage, on a private X display: Ada's window is the test's own and is driven by
// xdotool as Ada drives it. The meeting server names the test storage on 127.0.0.1; Ada opens Handouts,
// Share Handouts, From ... Cloud, signs in to the storage in its prompt, picks two files of her folder in
// the chooser and shares them; the meeting server receives the two shares from storage.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/Shared.ContentStorage.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.CloudStorage.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Files.h"
#include "client/views/HX.Frame.PopupShareOpenFile.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxHTTP.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "testing/StoragePeer.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its unmangled name, hence the C linkage. Each line
    // of the returned text is one rule: a leak is ignored when a frame of its allocation stack
    // matches the pattern after "leak:".
    return "leak:libdbus-1.so\n";
}

using namespace hxtest;

namespace {

// SharedFromStorage picks the share requests out of the server's log by this command number.
constexpr uint16_t cShareFromStorage = 1303;

// lX and lY count from the control's top left corner. The control's absolute position is added
// because xdotool places the pointer relative to the whole window; fractions of a pixel are cut
// off.
void ClickAt(const TControl& lControl, float lX, float lY, const std::string& lButton = "1") {
    const TRectF r = lControl.GetAbsoluteRect();
    Tool("xdotool", {"mousemove", "--window", WindowOf(lControl), std::to_string(int(r.Left + lX)),
                     std::to_string(int(r.Top + lY))});
    Tool("xdotool", {"click", lButton});
}

// The keys go to whatever has the keyboard focus, so a field must be clicked or tabbed into first.
void Type(const std::string& lText) {
    Tool("xdotool", {"type", "--delay", "30", lText});
}

} // namespace

// One display for every test of the program: the process's window system connection outlives a test.
TSharedDisplay& SharedProgramDisplay() {
    // Built on the first call, so the display starts only when a test asks for it, and then kept
    // until the process ends.
    static TSharedDisplay display{"1280x800x24"};
    return display;
}

namespace {

class CloudStorageProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedProgramDisplay().Ok) << SharedProgramDisplay().X.Log();
        // One folder and three files: the four rows the chooser step waits for. The ids, not the
        // file names, are what the meeting server is later asked to share, so e1 stands for
        // Agenda.pdf and e3 for Notes.txt.
        Storage.Listings["/csutils/dir/MyFiles/"] =
            "<dir><folders><folder><id>f1</id><name>Slides</name><hasSubfolders>False</hasSubfolders></folder>"
            "</folders><files>"
            "<file><id>e1</id><filename>Agenda.pdf</filename><size>2048</size>"
            "<modified>2026-11-30T09:15:00Z</modified></file>"
            "<file><id>e2</id><filename>Budget.xlsx</filename><size>4096</size></file>"
            "<file><id>e3</id><filename>Notes.txt</filename><size>100</size></file>"
            "</files></dir>";
        // The folder's id f1 from the listing above is the last part of this path.
        Storage.Listings["/csutils/dir/f1/"] =
            "<dir><files><file><id>e4</id><filename>deck.pptx</filename><size>1025</size></file></files></dir>";
        Storage.Listings["/csutils/dir/conferences/"] = "<dir><files/></dir>";
        Server.SetStorageHost(UTF8Decode(Storage.Address()));
    }
    // GoogleTest runs this even when an assertion in SetUp has failed. The order matters: the
    // meeting closes first, then the running count of the logic must fall to 0 before the logic is
    // taken away. The credentials and the HTTP requests are held outside the fixture, so they are
    // cleared here or the next test would start with them.
    void TearDown() override {
        EXPECT_TRUE(Meeting.Close(cWaitMs));
        SetRememberedStorageCredentials({}, {});
        EXPECT_TRUE(RunUntil([] { return SCLogic()->GetRunningCount() == 0; }, 20000));
        SetSCLogic(nullptr);
        SetStorageAccountCredentials({}, {}, {});
        GlobalHTTP().GetRequests().Clear();
    }
    // The contents the server was asked to share from storage, in order.
    std::vector<String> SharedFromStorage() {
        std::vector<String> ids;
        // The log holds other commands too; only incoming share requests count, and field 4500 of
        // each carries the content's id.
        for (const auto& l : Server.Log(Meeting.Connection))
            if (l.Incoming && l.Command == cShareFromStorage)
                ids.push_back(TvxExtensibleStringGetter(l.Data).GetUnicodeString(4500));
        return ids;
    }

    vxtest::TempDir Dir;
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::ScopedEnv Trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};
    vxtest::TStoragePeer Storage;
    // Members are destroyed in reverse order, so the meeting goes before the storage and the
    // environment settings it runs with. Server refers into Meeting and must stay declared after
    // it.
    vxtest::TMeetingWindow Meeting;
    TvxMeetingServer& Server = Meeting.Server;
};

TEST_F(CloudStorageProgram, AdaSignsInPicksTwoFilesAndHandsThemOut) {
    // Switched on before serving, as the final checks read the shares from this log.
    Server.SetKeepLog(true);
    ASSERT_TRUE(Meeting.Serve());
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    ASSERT_TRUE(Meeting.Open(cWaitMs, true, true));
    TFormMain* ada = Meeting.Main.get();
    ada->SetWindowState(wsNormal);
    ada->SetBounds(0, 0, 1200, 760);
    TFrameFiles& panel = *ada->GetFrameFiles();
    ASSERT_TRUE(
        RunUntil([&] { return ShownAtSize(*ada, 1200, 760) && ada->ButtonViewFiles->ParentedVisible(); }, cWaitMs));
    ada->Realign();
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*ada->ButtonViewFiles)});
    // The condition is tested before each click, so a page that is already open is not clicked
    // again. The width test rejects a panel that is visible but still narrow. Each of the up to
    // ten clicks gets 3 seconds to take effect.
    for (int attempt = 0; attempt < 10 && !(panel.ParentedVisible() && panel.GetWidth() > 200); ++attempt) {
        ClickControl(*ada->ButtonViewFiles);
        RunUntil([&] { return panel.ParentedVisible() && panel.GetWidth() > 200; }, 3000);
    }
    ASSERT_TRUE(panel.ParentedVisible()) << "the handouts page opened";
    ASSERT_TRUE(RunUntil([&] { return panel.ButtonShareFiles->GetEnabled(); }, cWaitMs)) << "Ada may hand out";

    TSteps steps;
    // The conditions of later steps fill in these pointers and the actions after them use them, so
    // both must outlive the run of the steps.
    TFormInput* prompt = nullptr;
    TFormCloudStorage* chooser = nullptr;
    // A step has a name, a condition to wait for and an action. An empty update rectangle means no
    // repaint is pending, so the click meets a finished layout.
    steps.Then(
        "the handouts page painted", [&] { return FormOfObject(&panel)->GetUpdateRect().IsEmpty(); },
        [&] { ClickControl(*panel.ButtonShareFiles); });
    steps.Then(
        "the file location pop-up",
        [&] {
            TFramePopupShareOpenFile* popup = panel.GetFrameOpenFile();
            return popup && popup->ButtonCloudStorage->ParentedVisible() && panel.GetFormOpenFile()->GetVisible() &&
                   panel.GetFormOpenFile()->GetUpdateRect().IsEmpty();
        },
        [&] { ClickControl(*panel.GetFrameOpenFile()->ButtonCloudStorage); });
    steps.Then(
        "the storage's sign-in prompt",
        [&] {
            prompt = ShownForm<TFormInput>();
            return prompt && prompt->GetHandle() && prompt->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("cloud-storage-login.png");
            Tool("xdotool", {"windowactivate", "--sync", WindowOf(*prompt->EditUserName)});
            ClickControl(*prompt->EditUserName);
            // Selects what the field already holds, so the typed name replaces it instead of being
            // added to it.
            Tool("xdotool", {"key", "ctrl+a"});
            Type("alice");
            Tool("xdotool", {"key", "Tab"});
            Type("wrong");
            ClickControl(prompt->GetButtonOK());
        });
    steps.Then(
        "the refusal in the prompt",
        [&] { return prompt->LabelUnauthorized->GetVisible() && prompt->GetUpdateRect().IsEmpty(); },
        [&] {
            Screenshot("cloud-storage-login-refused.png");
            // Only the password is typed anew; the user name stays from the refused attempt.
            ClickControl(*prompt->EditPassword);
            Tool("xdotool", {"key", "ctrl+a"});
            Type("s3cret");
            ClickControl(prompt->GetButtonOK());
        });
    steps.Then(
        "the chooser with My Files listed",
        [&] {
            chooser = ShownForm<TFormCloudStorage>();
            return chooser && chooser->FrameCloudStorage->GridItems().size() == 4 &&
                   chooser->FrameCloudStorage->TreeViewFolders->GetItem(0)->GetCount() == 1 &&
                   chooser->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("cloud-storage-chooser.png");
            TvxTMSGrid& grid = *chooser->FrameCloudStorage->TMSGridFiles;
            const float header = grid.GetHeaderHeight(), row = grid.DefaultRowHeight;
            // Agenda.pdf, then Notes.txt with Ctrl held.
            ClickAt(grid, 30, header + row * 1.5f);
            Tool("xdotool", {"keydown", "ctrl"});
            ClickAt(grid, 30, header + row * 3.5f);
            // Without the release, Ctrl would stay down on the shared display for all later input.
            Tool("xdotool", {"keyup", "ctrl"});
        });
    steps.Then(
        "two files chosen",
        [&] {
            return chooser->FrameCloudStorage->GetSelectedItems().size() == 2 && chooser->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("cloud-storage-chosen.png");
            ClickControl(chooser->Frame2ButtonsFooter->GetButtonOK());
        });
    steps.Then(
        "the shares from storage at the server",
        [&] { return SharedFromStorage().size() == 2 && !ShownForm<TFormCloudStorage>(); }, [] {});
    // One limit covers the whole chain of steps, hence three times the usual wait.
    ASSERT_TRUE(RunUntil([&] { return steps.Done(); }, cWaitMs * 3));
    EXPECT_EQ(steps.Failure(), "");
    // Budget.xlsx, e2, lies between the two clicked rows and must not appear.
    EXPECT_EQ(SharedFromStorage(), (std::vector<String>{u"e1", u"e3"}));
    String user, password;
    GetRememberedStorageCredentials(user, password);
    EXPECT_EQ(user, u"alice");
}

} // namespace
