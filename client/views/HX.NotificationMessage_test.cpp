// The notices as windows: waiting for a hidden main window, which notices open a waiting window, and when
// the waiting window closes.
#include "client/views/HX.NotificationMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/views/HX.Form.WaitingConnection.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

// Points the attendee and conference logic at one Engine for each test. TearDown runs before the
// members are destroyed, so the logic lets go of Engine while it still exists.
class Notices : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        SetAttendeeLogicConference(&Engine);
        SetConferenceLogicConference(&Engine);
    }
    void TearDown() override {
        // The closing event goes out first, while both logics still have their conference; only
        // then are the pointers cleared.
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        SetConferenceLogicConference(nullptr);
    }
    // A missing window and a hidden one both read as "(none)", so a test can compare one string
    // for either state.
    String WaitingText(TNotificationMessage& lNotice) {
        TFormWaitingDialog* d = lNotice.GetWaitingDialog();
        return d && d->GetVisible() ? d->GetLabelWaitingMessage().GetText() : String(u"(none)");
    }

    // The order of these members matters: Scope needs the path of Home, and Engine is built last
    // and destroyed first, so the data folder is there for its whole life.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TvxConference Engine;
};

} // namespace

// Both notices come while the anchor is hidden, so they are only stored, the second over the
// first. Show then runs the anchor's own handler and the stored notice.
TEST_F(Notices, AHiddenAnchorShowsOnlyTheLastNoticeOnceShown) {
    TForm anchor(nullptr);
    int ownShows = 0;
    // Set before the first notice is given, so there is a handler to keep and call when the notice
    // waits for OnShow.
    anchor.OnShow = [&](TObject*) { ++ownShows; };
    TNotificationMessage notice(&anchor);
    notice.ShowMessage(cMessageStartingAudio, u"", true, true, 0);
    notice.ShowMessage(cMessageConnecting, u"", true, true, 0);
    EXPECT_EQ(notice.GetWaitingDialog(), nullptr);
    // A stored notice does not count as the current one: the type changes only when the notice is
    // really shown.
    EXPECT_EQ(notice.GetMessageType(), cMessageNone);
    anchor.Show();
    EXPECT_EQ(ownShows, 1);
    EXPECT_EQ(notice.GetMessageType(), cMessageConnecting);
    // The notice came with an empty text, so the window falls back on the text of its type.
    EXPECT_EQ(WaitingText(notice), u"Waiting for connection...");
    EXPECT_NE(dynamic_cast<TFormWaitingConnection*>(notice.GetWaitingDialog()), nullptr);
    EXPECT_NE(static_cast<TFormWaitingConnection*>(notice.GetWaitingDialog())->GetRunningAnimation(), nullptr);
    // The anchor's own handler is back and the notice is not shown twice.
    anchor.Hide();
    anchor.Show();
    EXPECT_EQ(ownShows, 2);
    notice.HideMessage();
    // HideMessage releases the window instead of only hiding it: the pointer read here is that of
    // the owning unique_ptr.
    EXPECT_EQ(notice.GetWaitingDialog(), nullptr);
}

// One notice object runs through all rows in order, so each row also tests the change from the row
// before. The locked row, for instance, proves that the window left open by the unlocked one is
// closed. Keep the order when adding rows.
TEST_F(Notices, WhichNoticesOpenAWaitingWindow) {
    TForm anchor(nullptr);
    anchor.Show();
    TNotificationMessage notice(&anchor);
    const struct {
        int32_t Type;
        bool Locked;
        const char16_t* Waiting;
    } cases[] = {
        {cMessageStartingVideo, false, u"Waiting for video device..."},
        {cMessageWaiting, false, u"Waiting for meeting..."},
        // A locked meeting shows no waiting window, and the earlier one still closes.
        {cMessageWaiting, true, u"(none)"},
        {cMessageMediaOpening, false, u"Opening media file..."},
        // A socket error closes the waiting window and shows nothing.
        {cMessageCommunicationError, false, u"(none)"},
        {cMessageStartingAudio, false, u"Waiting for audio device..."},
        {cMessageUserJoined, false, u"(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        // A locked meeting is one whose data is not enabled, so Locked = true gives
        // SetEnabled(false).
        Engine.GetData().SetEnabled(!c.Locked);
        // Every row passes "Bob", yet the waiting windows are expected to show the text of their
        // type: for these notices the caller's text is not used.
        notice.ShowMessage(c.Type, u"Bob", false, false, 0);
        // The type is recorded even for a notice that opens no waiting window.
        EXPECT_EQ(notice.GetMessageType(), c.Type);
        EXPECT_EQ(WaitingText(notice), c.Waiting);
    }
    notice.ShowMessage(cMessageMediaOpening, u"", false, false, 0);
    // Opening a media file uses a waiting window of another class than the connection notice does;
    // that it opens at all is checked by its row in the table.
    EXPECT_EQ(dynamic_cast<TFormWaitingConnection*>(notice.GetWaitingDialog()), nullptr);
}

namespace {

// Searches the object and then its children, depth first. The text must match exactly, and a
// control's own visibility is not looked at.
bool HasText(const TFmxObject& lObject, const String& lText) {
    if (auto* t = dynamic_cast<const TTextControl*>(&lObject); t && t->GetText() == lText) return true;
    for (int i = 0; i < lObject.GetChildrenCount(); ++i)
        if (HasText(*lObject.GetChild(i), lText)) return true;
    return false;
}

// A shown window, other than lExcept, that holds a text.
bool WindowWithText(const String& lText, const TCommonCustomForm* lExcept) {
    // The notice gives no pointer to its pop-ups, so they are found by their text among the forms
    // the screen knows.
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        TCommonCustomForm* f = Screen->GetForm(i);
        if (f != lExcept && f->GetVisible() && HasText(*f, lText)) return true;
    }
    return false;
}

// Closes the pop-ups the test opened (they free themselves when closed).
void ClosePopups(const std::vector<String>& lTexts, const TCommonCustomForm* lExcept) {
    // The inner loop counts down because closing a pop-up can take it off the screen's list; the
    // lower indexes still to be visited stay valid.
    for (const String& text : lTexts)
        for (int i = Screen->GetFormCount() - 1; i >= 0; --i)
            if (TCommonCustomForm* f = Screen->GetForm(i); f != lExcept && f->GetVisible() && HasText(*f, text))
                f->Close();
}

} // namespace

// The name passed in becomes the text of the pop-up under the header of its type. The control
// answer passes no text and gets the one of its type. The anchor is left out of each search and
// must stay open.
TEST_F(Notices, JoinsAndControlAnswersPopUpWithTheirHeaderAndText) {
    TForm anchor(nullptr);
    anchor.Show();
    TNotificationMessage notice(&anchor);
    notice.ShowMessage(cMessageUserJoined, u"Bob Example", false, false, 0);
    EXPECT_TRUE(RunUntil([&] { return WindowWithText(u"New participant", &anchor); }, 10000));
    EXPECT_TRUE(WindowWithText(u"Bob Example", &anchor));
    notice.ShowMessage(cMessageControlDenied, u"", false, false, 0);
    EXPECT_TRUE(
        RunUntil([&] { return WindowWithText(u"You have been denied control of this share.", &anchor); }, 10000));
    ClosePopups({u"New participant", u"You have been denied control of this share."}, &anchor);
    // Waits until both pop-ups are gone, so that they do not outlive the anchor or turn up in a
    // later test's search.
    EXPECT_TRUE(RunUntil(
        [&] {
            return !WindowWithText(u"New participant", &anchor) &&
                   !WindowWithText(u"You have been denied control of this share.", &anchor);
        },
        10000));
}

// The waiting window on a real display at the desktop's resolution: at 96 dpi it runs the scale-1 strip;
// on a desktop that announces 192 dpi it paints at scale 2, twice as large on the screen, with the scale-2
// strip.
TEST(NoticesOnADisplay, TheWaitingWindowRunsTheStripOfTheDisplaysScale) {
    for (const char* program : {"Xvfb", "xrdb", "xwininfo", "import"})
        VX_REQUIRE_PROGRAM(program);
    // The space that ends each Line closes the name of the strip, so a longer name with the same
    // beginning does not match.
    const struct {
        int Dpi;
        const char* Line;
        int Scale;
    } cases[] = {{96, "scale 1 running BitmapListAnimationConnecting ", 1},
                 {192, "scale 2 running BitmapListAnimationRetinaConnecting ", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dpi);
        vxtest::TempDir dir;
        // The environment is set before the display and the probe start, because a child process
        // takes its environment over at its start.
        vxtest::ScopedEnv home{"HOME", dir.Path()};
        vxtest::ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
        vxtest::ScopedEnv data{"XDG_DATA_HOME", dir.File("data")};
        vxtest::ScopedEnv fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
        vxtest::XDisplay x(dir);
        ASSERT_TRUE(x.Start("1280x1024x24", 140)) << x.Log();
        // The desktop's resolution as X desktops announce it to their programs.
        { std::ofstream(dir.File("resources")) << "Xft.dpi: " << c.Dpi << "\n"; }
        // The block above has closed the file, so xrdb reads it complete. The resolution has to be
        // on the display before the probe starts and asks for it.
        ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("xrdb"), "-merge", dir.File("resources")}, nullptr, 20000),
                  0);
        vxtest::ChildProcess probe;
        const std::string out = dir.File("probe.out");
        // The second argument is the path of a file that does not exist yet; creating it further
        // down tells the probe to end.
        ASSERT_TRUE(probe.Start({VX_VIEWS_NOTICE_PROBE, dir.File("stop")}, out));
        const auto log = [&] { return vxtest::ReadFileBytes(out); };
        ASSERT_TRUE(RunUntil([&] { return log().find("waiting ") != std::string::npos; }, 60000)) << log();
        const std::string line = log().substr(log().find("waiting "));
        EXPECT_NE(line.find(c.Line), std::string::npos) << line;
        // "waiting " has 8 characters, so the window's id starts at index 8 and runs to the next
        // space: "waiting 4194307 scale 1" gives 4194307.
        const std::string id = line.substr(8, line.find(' ', 8) - 8);
        int width = 0, height = 0;
        // The size is what follows the last space, such as 300x120; a result of 2 means that both
        // numbers were read.
        ASSERT_EQ(std::sscanf(line.substr(line.rfind(' ') + 1).c_str(), "%dx%d", &width, &height), 2) << line;
        // On the screen the window takes its size times the scale.
        std::string info;
        // Asked again until it fits, as the window may reach its size after the probe has written
        // its line. A logged 300x120 at scale 2 must be found as 600 by 240. The line end in the
        // search keeps 60 from matching 600.
        EXPECT_TRUE(RunUntil(
            [&] {
                info.clear();
                vxtest::RunCommand({vxtest::FindProgram("xwininfo"), "-id", id}, &info, 20000);
                return info.find("Width: " + std::to_string(width * c.Scale) + "\n") != std::string::npos &&
                       info.find("Height: " + std::to_string(height * c.Scale) + "\n") != std::string::npos;
            },
            30000))
            << info << line;
        std::filesystem::create_directories(VX_FMX_ARTEFACTS);
        // The picture is kept for looking at, one per resolution; its result is not checked, so a
        // failed capture does not fail the test.
        vxtest::RunCommand({vxtest::FindProgram("import"), "-window", "root",
                            std::string(VX_FMX_ARTEFACTS) + "/waiting-connection-" + std::to_string(c.Dpi) + "dpi.png"},
                           nullptr, 20000);
        { std::ofstream(dir.File("stop")).put('x'); }
        EXPECT_EQ(probe.Wait(30000), 0) << log();
    }
}
