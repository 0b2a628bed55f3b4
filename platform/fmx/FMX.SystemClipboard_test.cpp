// The clipboard service: text, pictures and the program's own formats on the offscreen platform's
// clipboard; and an edit's copy and paste through the real X clipboard under Xvfb, read and written by
// xclip from outside the program.
#include "platform/fmx/FMX.SystemClipboard.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

TEST(FmxClipboard, TextPicturesAndOwnFormatsRoundTrip) {
    fmxtest::InitGui();
    auto clip = ClipboardService();
    ASSERT_NE(clip, nullptr);
    const String saved = clip->GetText(); // the process's clipboard: put back at the end
    clip->SetText(u"caf\u00e9 \U0001F600");
    EXPECT_TRUE(clip->HasText());
    EXPECT_EQ(clip->GetText(), u"caf\u00e9 \U0001F600");
    EXPECT_FALSE(clip->HasBitmap());

    // Own data goes beside the text; the text stays.
    const TBytes data{0, 1, 2, 255};
    clip->AddData(u"application/x-vx-test", data);
    EXPECT_TRUE(clip->HasFormat(u"application/x-vx-test"));
    EXPECT_EQ(clip->GetData(u"application/x-vx-test"), data);
    EXPECT_EQ(clip->GetText(), u"caf\u00e9 \U0001F600");
    EXPECT_FALSE(clip->HasFormat(u"application/x-vx-other"));
    EXPECT_TRUE(clip->GetData(u"application/x-vx-other").empty());

    // A picture replaces everything and comes back pixel for pixel.
    TBitmap picture(3, 2);
    picture.Clear(TAlphaColors::Red);
    picture.SetPixel(2, 1, TAlphaColors::Blue);
    clip->SetBitmap(picture);
    ASSERT_TRUE(clip->HasBitmap());
    EXPECT_FALSE(clip->HasFormat(u"application/x-vx-test"));
    auto back = clip->GetBitmap();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWidth(), 3);
    EXPECT_EQ(back->GetPixel(0, 0), TAlphaColors::Red);
    EXPECT_EQ(back->GetPixel(2, 1), TAlphaColors::Blue);

    clip->Clear();
    EXPECT_FALSE(clip->HasText());
    EXPECT_FALSE(clip->HasBitmap());
    EXPECT_EQ(clip->GetBitmap(), nullptr);
    if (!saved.empty()) clip->SetText(saved);
}

TEST(FmxClipboard, AnEditCopiesAndPastesThroughTheXClipboard) {
    VX_REQUIRE_PROGRAM("Xvfb");
    VX_REQUIRE_PROGRAM("openbox");
    VX_REQUIRE_PROGRAM("xdotool");
    VX_REQUIRE_PROGRAM("xclip");
    VX_REQUIRE_PROGRAM("xprop");
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("1024x768x24", 500)) << x.Log();
    ASSERT_TRUE(x.StartWindowManager());

    vxtest::ChildProcess probe;
    const std::string out = dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_FMX_EDIT_PROBE}, out));
    auto run = [](std::vector<std::string> args, std::string* output = nullptr) {
        args[0] = vxtest::FindProgram(args[0]);
        return vxtest::RunCommand(args, output, 20000);
    };
    const std::string wid = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^fmxedit$"}, 20000);
    ASSERT_FALSE(wid.empty()) << vxtest::ReadFileBytes(out);
    ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", wid}), 0);
    auto saw = [&](const std::string& line) {
        return RunUntil([&] { return vxtest::ReadFileBytes(out).find(line + "\n") != std::string::npos; }, 20000);
    };

    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "hello world"}), 0);
    ASSERT_TRUE(saw("text hello world")) << vxtest::ReadFileBytes(out);
    // Ctrl+Shift+Left selects the last word, Ctrl+C copies it: another program reads it.
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+Left", "ctrl+c"}), 0);
    std::string copied;
    EXPECT_TRUE(RunUntil(
        [&] {
            copied.clear();
            return run({"xclip", "-o", "-selection", "clipboard"}, &copied) == 0 && copied == "world";
        },
        20000))
        << copied;

    // Another program owns the clipboard now; Ctrl+V replaces the selection with its text.
    {
        std::ofstream(dir.File("paste.txt")) << "pasted \xc3\xa9";
        vxtest::ChildProcess owner;
        ASSERT_TRUE(owner.Start(
            {vxtest::FindProgram("xclip"), "-i", "-selection", "clipboard", "-quiet", dir.File("paste.txt")},
            dir.File("xclip.log")));
        ASSERT_TRUE(RunUntil(
            [&] {
                std::string now;
                return run({"xclip", "-o", "-selection", "clipboard"}, &now) == 0 && now == "pasted \xc3\xa9";
            },
            20000));
        ASSERT_EQ(run({"xdotool", "key", "ctrl+v"}), 0);
        EXPECT_TRUE(saw("text hello pasted \xc3\xa9")) << vxtest::ReadFileBytes(out);
        // Undo takes the paste back.
        ASSERT_EQ(run({"xdotool", "key", "ctrl+z"}), 0);
        EXPECT_TRUE(RunUntil(
            [&] {
                const std::string log = vxtest::ReadFileBytes(out);
                return log.rfind("text hello world\n") > log.find("text hello pasted");
            },
            20000))
            << vxtest::ReadFileBytes(out);
    }
    ASSERT_EQ(run({"xdotool", "key", "Escape"}), 0);
    EXPECT_EQ(probe.Wait(20000), 0) << vxtest::ReadFileBytes(out);
}

} // namespace
