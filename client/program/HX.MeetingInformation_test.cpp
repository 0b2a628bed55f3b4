// The meeting information of a host's window on a private X display, driven by xdotool: the URL the user
// copies is on the desktop's clipboard, as another program (xclip) reads it, with the label's escapes gone.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/logic/HX.Logic.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/vxTestScopes.h"
#include "controls/FMX.vxClipboard.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

using namespace hxtest;

namespace {

TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x800x24"};
    return display;
}

TEST(MeetingInformationProgram, TheCopiedMeetingURLReachesTheDesktopClipboardWithSingleAmpersands) {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xclip", "import"})
        VX_REQUIRE_PROGRAM(program);
    ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
    vxtest::TempDir dir;
    vxtest::ScopedEnv fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the display started above: the platform is set to it
    ASSERT_TRUE(meeting.Open(cWaitMs, true, true));
    TFormMain* form = meeting.Main.get();
    form->SetWindowState(wsNormal);
    form->SetBounds(0, 0, 1200, 760);
    ASSERT_TRUE(
        RunUntil([&] { return ShownAtSize(*form, 1200, 760) && form->ButtonMeetingInfo->ParentedVisible(); }, cWaitMs));
    form->Realign();

    TFrameMeetingInformationHX* info = nullptr;
    for (int attempt = 0; attempt < 10 && !info; ++attempt) {
        RaiseAndClick(*form->ButtonMeetingInfo);
        RunUntil(
            [&] {
                info = form->GetFrameMeetingInformation();
                return info && form->GetShownBalloon(info) && info->ButtonCopyURL->ParentedVisible();
            },
            3000);
        if (info && !form->GetShownBalloon(info)) info = nullptr;
    }
    ASSERT_NE(info, nullptr) << "the meeting information opened";
    // An address with parameters, as the label shows it: each "&" doubled.
    info->LabelMeetingURL->SetText(u"https://meet.example/join?dn=m1&&ports=443&&pw=a&&&&b");
    RaiseAndClick(*info->ButtonCopyURL);
    ASSERT_TRUE(RunUntil([&] { return vxFMXClipboard().HasText(); }, cWaitMs)) << "the click copied";
    EXPECT_EQ(vxFMXClipboard().GetText(), u"https://meet.example/join?dn=m1&ports=443&pw=a&&b");
    // xclip asks this process for the selection, so the main loop runs while it reads.
    vxtest::ChildProcess xclip;
    ASSERT_TRUE(xclip.Start({vxtest::FindProgram("xclip"), "-o", "-selection", "clipboard", "-t", "UTF8_STRING"},
                            dir.File("copied")));
    int status = -1;
    ASSERT_TRUE(RunUntil([&] { return (status = xclip.Wait(0)) >= 0; }, cWaitMs));
    EXPECT_EQ(status, 0);
    const std::string copied = vxtest::ReadFileBytes(dir.File("copied"));
    EXPECT_EQ(copied, "https://meet.example/join?dn=m1&ports=443&pw=a&&b");
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Tool("import", {"-window", "root", std::string(VX_FMX_ARTEFACTS) + "/meeting-information-program.png"});

    EXPECT_TRUE(meeting.Close(cWaitMs));
}

} // namespace
