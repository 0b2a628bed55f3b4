// The progress window: its picture at one and two times the resolution (gauge never set, full, half),
// wishes from a worker applied on the main thread, and under Xvfb at 192 dots per inch a real window whose
// Esc key, pressed by xdotool, reaches the flow as Cancel.
#include "loader/vxProgressWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

const uint32_t cFrame = 0x9B9B9B;
const uint32_t cFilled[10] = {0xCDFFCD, 0xCDFFCD, 0xADF4B8, 0xA2EFAF, 0x9CEEAC,
                              0x01D429, 0x05D62A, 0x0ADA2C, 0x10DE2E, 0x1CE233};
const uint32_t cEmpty[10] = {0xF3F3F3, 0xFCFCFC, 0xE5E5E5, 0xDDDDDD, 0xDADADA,
                             0xCBCBCB, 0xCDCDCD, 0xD1D1D1, 0xD5D5D5, 0xEAEAEA};

std::string Artefact(const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(VX_LOADER_ARTEFACTS, ec);
    return std::string(VX_LOADER_ARTEFACTS) + "/" + name;
}

// An RGB picture, 0xRRGGBB per pixel, read from a bitmap or from ImageMagick's raw output.
struct TPicture {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

TPicture FromBitmap(const TBitmap& b) {
    TPicture p{b.GetWidth(), b.GetHeight(), {}};
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            p.Pixels.push_back(b.GetPixel(x, y) & 0xFFFFFF);
    return p;
}

// What the gauge shows at a scale: the frame's outer width on its top line, and for each of the ten rows
// how many inner pixels carry the filled colour and how many the empty one.
struct TGaugeReading {
    int FrameWidth = 0;
    int Filled[10] = {};
    int Empty[10] = {};
};

TGaugeReading ReadGauge(const TPicture& p, int scale) {
    TGaugeReading r;
    const TRect g = TvxProgressWindow::cGaugeRect;
    if (p.Width < g.Right * scale || p.Height < g.Bottom * scale) return r;
    for (int x = 0; x < p.Width; ++x)
        r.FrameWidth += p.At(x, g.Top * scale) == cFrame;
    for (int row = 0; row < 10; ++row)
        for (int x = (g.Left + 1) * scale; x < (g.Right - 1) * scale; ++x) {
            const uint32_t c = p.At(x, (g.Top + 1 + row) * scale);
            r.Filled[row] += c == cFilled[row];
            r.Empty[row] += c == cEmpty[row];
        }
    return r;
}

class LoaderProgressWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitOffscreenApplication(VX_FMX_FONTS_CONF); }
    // Waits until the main thread applied what was posted (the window counts its repaints).
    static bool Applied(TvxProgressWindow& w, int lPaints) {
        return RunUntil([&] { return w.GetPaintCount() >= lPaints; }, 10000);
    }
};

TEST_F(LoaderProgressWindow, GaugeAndTextsAtOneAndTwoTimesTheResolution) {
    TvxProgressWindow w;
    w.SetButtonCaption(u"Cancel");
    w.SetLabelCaption(u"Downloading [-1%] ...");
    ASSERT_TRUE(Applied(w, 1));
    const struct {
        int Percent;
        int FilledInner; // at scale 1, of 246 inner pixels
        const char* Name;
    } cases[] = {{-1, 0, "empty"}, {100, 246, "full"}, {50, 123, "half"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = w.GetPaintCount();
        w.SetPercent(c.Percent);
        if (c.Percent != -1) ASSERT_TRUE(Applied(w, before + 1));
        for (int scale : {1, 2}) {
            SCOPED_TRACE(scale);
            const std::unique_ptr<TBitmap> shot = w.GetForm().MakeScreenshot(float(scale));
            shot->SaveToFile(
                UTF8Decode(Artefact(std::string("progress-") + c.Name + "-" + std::to_string(scale) + "x.png")));
            const TPicture p = FromBitmap(*shot);
            ASSERT_EQ(p.Width, 280 * scale);
            ASSERT_EQ(p.Height, 120 * scale);
            const TGaugeReading r = ReadGauge(p, scale);
            EXPECT_EQ(r.FrameWidth, 248 * scale);
            for (int row = 0; row < 10; ++row) {
                EXPECT_EQ(r.Filled[row], c.FilledInner * scale) << "row " << row;
                EXPECT_EQ(r.Empty[row], (246 - c.FilledInner) * scale) << "row " << row;
            }
            // Some dark text in the label's box and grey text in the Esc line's box.
            int label = 0, line = 0;
            for (int y = 13 * scale; y < 38 * scale; ++y)
                for (int x = 12 * scale; x < 260 * scale; ++x)
                    label += p.At(x, y) < 0x202020;
            for (int y = 65 * scale; y < 90 * scale; ++y)
                for (int x = 12 * scale; x < 260 * scale; ++x)
                    line += (p.At(x, y) & 0xFF) < 0xA0;
            EXPECT_GT(label, 20 * scale * scale);
            EXPECT_GT(line, 20 * scale * scale);
        }
    }
    // The same percentage again is no repaint.
    const int before = w.GetPaintCount();
    w.SetPercent(50);
    ProcessMessages();
    EXPECT_EQ(w.GetPaintCount(), before);
}

TEST_F(LoaderProgressWindow, WishesOfAWorkerAreAppliedAndEscReachesItAsCancel) {
    TvxProgressWindow w;
    std::atomic<bool> sawCancel{false};
    std::thread flow([&] {
        w.SetButtonCaption(u"Cancel");
        w.SetCaption(u"Product");
        w.Show();
        w.BringToFront();
        w.SetLabelCaption(u"Starting ...");
        w.SetPercent(0);
        TEvent tick(true, false);
        for (int i = 0; i < 3000 && !w.GetCancel(); ++i)
            tick.WaitFor(10);
        sawCancel = w.GetCancel();
    });
    ASSERT_TRUE(RunUntil([&] { return w.GetVisible() && w.GetForm().GetVisible(); }, 10000));
    EXPECT_EQ(w.GetForm().GetCaption(), u"Product");
    EXPECT_EQ(w.GetLabelCaption(), u"Starting ...");
    EXPECT_EQ(w.GetPercent(), 0);
    EXPECT_EQ(w.GetForm().GetClientWidth(), 280);
    EXPECT_EQ(w.GetForm().GetClientHeight(), 120);
    Word key = vkEscape;
    Char ch = 0;
    w.GetForm().KeyDown(key, ch, {});
    ASSERT_TRUE(RunUntil([&] { return sawCancel.load(); }, 40000));
    flow.join();
    // Showing again forgets the Esc of before; closing the window by the window manager's means asks to
    // cancel and leaves it open; hiding reaches the window.
    w.Show();
    EXPECT_FALSE(w.GetCancel());
    ProcessMessages();
    w.GetForm().Close();
    EXPECT_TRUE(w.GetCancel());
    EXPECT_TRUE(w.GetForm().GetVisible());
    w.Hide();
    ASSERT_TRUE(RunUntil([&] { return !w.GetVisible(); }, 10000));
    EXPECT_FALSE(w.GetForm().GetVisible());
}

// ImageMagick's screenshot of a window as raw RGB; the PNG is kept beside the other artefacts.
bool Screenshot(const std::string& lWindow, const std::string& lName, TPicture& lOut) {
    const std::string png = Artefact(lName + ".png"), rgb = Artefact(lName + ".rgb");
    std::string size;
    if (vxtest::RunCommand({vxtest::FindProgram("import"), "-window", lWindow, png}, nullptr, 20000) != 0 ||
        vxtest::RunCommand({vxtest::FindProgram("convert"), png, "-format", "%w %h", "info:"}, &size, 20000) != 0 ||
        vxtest::RunCommand({vxtest::FindProgram("convert"), png, "-depth", "8", "rgb:" + rgb}, nullptr, 20000) != 0)
        return false;
    std::istringstream(size) >> lOut.Width >> lOut.Height;
    const std::string bytes = vxtest::ReadFileBytes(rgb);
    if (lOut.Width <= 0 || bytes.size() != size_t(lOut.Width) * size_t(lOut.Height) * 3) return false;
    lOut.Pixels.clear();
    for (size_t i = 0; i < bytes.size(); i += 3)
        lOut.Pixels.push_back(uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                              uint8_t(bytes[i + 2]));
    return true;
}

TEST(LoaderProgressWindowOnDisplay, At192DpiTheWindowIsTwiceAsLargeAndEscCancelsTheFlow) {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "xrdb", "import", "convert"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("1280x1024x24")) << x.Log();
    // The desktop's resolution as X desktops announce it to their programs.
    { std::ofstream(dir.File("resources")) << "Xft.dpi: 192\n"; }
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("xrdb"), "-merge", dir.File("resources")}, nullptr, 20000), 0);
    ASSERT_TRUE(x.StartWindowManager());
    vxtest::ChildProcess probe;
    const std::string out = dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_LOADER_PROGRESS_PROBE, dir.Path()}, out));
    auto log = [&] { return vxtest::ReadFileBytes(out); };
    auto reached = [&](const std::string& line) {
        return RunUntil([&] { return log().find(line + "\n") != std::string::npos; }, 20000);
    };
    ASSERT_TRUE(reached("state empty")) << log();
    std::string wid;
    ASSERT_TRUE(RunUntil(
        [&] {
            return vxtest::RunCommand(
                       {vxtest::FindProgram("xdotool"), "search", "--onlyvisible", "--name", "^Progress probe$"}, &wid,
                       20000) == 0;
        },
        20000))
        << log();
    wid = wid.substr(0, wid.find('\n'));

    // 560 x 240 in the middle of the screen; the frame of the window manager lies around it.
    std::string info;
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("xwininfo"), "-id", wid}, &info, 20000), 0);
    EXPECT_NE(info.find("Width: 560\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 240\n"), std::string::npos) << info;
    const auto number = [&](const std::string& key) {
        const size_t at = info.find(key);
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + key.size()));
    };
    EXPECT_NEAR(number("Absolute upper-left X:"), (1280 - 560) / 2, 8) << info;
    EXPECT_NEAR(number("Absolute upper-left Y:"), (1024 - 240) / 2, 40) << info;

    // The gauge never set: its 496-pixel frame around the empty rows.
    TPicture shot;
    ASSERT_TRUE(RunUntil(
        [&] {
            return Screenshot(wid, "progress-192dpi-empty", shot) && shot.Width == 560 &&
                   ReadGauge(shot, 2).FrameWidth == 496 && ReadGauge(shot, 2).Empty[4] == 492;
        },
        20000))
        << "gauge frame " << ReadGauge(shot, 2).FrameWidth << ", empty row " << ReadGauge(shot, 2).Empty[4];
    EXPECT_EQ(ReadGauge(shot, 2).Filled[5], 0);

    { std::ofstream(dir.File("full")) << "x"; }
    ASSERT_TRUE(reached("state full")) << log();
    ASSERT_TRUE(RunUntil(
        [&] { return Screenshot(wid, "progress-192dpi-full", shot) && ReadGauge(shot, 2).Filled[5] == 492; }, 20000))
        << "filled row " << ReadGauge(shot, 2).Filled[5];
    EXPECT_EQ(ReadGauge(shot, 2).Empty[5], 0);

    // The window came to the front with the keyboard: Esc from the user ends the flow.
    std::string active;
    EXPECT_TRUE(RunUntil(
        [&] {
            vxtest::RunCommand({vxtest::FindProgram("xdotool"), "getactivewindow"}, &active, 20000);
            return active.substr(0, active.find('\n')) == wid;
        },
        20000))
        << active;
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("xdotool"), "key", "Escape"}, nullptr, 20000), 0);
    ASSERT_TRUE(reached("cancelled")) << log();
    EXPECT_EQ(probe.Wait(20000), 0) << log();
    EXPECT_NE(log().find("end\n"), std::string::npos) << log();
}

} // namespace
