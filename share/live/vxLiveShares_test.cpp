#include "share/live/vxLiveShares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/vxBitmap.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLiveShareAppConditions.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxShareTestFakes.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/screen/Capture.h"
#include "platform/screen/Input.h"
#include "platform/screen/Windows.h"
#include "platform/screen/testsupport/XInputRecorder.h"
#include "platform/screen/testsupport/XTestWindows.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/live/vxWindowZOrderChecker.h"
#include "testing/PulseServer.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

TEST(LiveShareImage, AreasAboveTheLimitAreScaledDownInTenths) {
    const struct {
        int W, H;
        float Scale;
        int ImageW, ImageH;
    } cases[] = {
        {1920, 1080, 1.0f, 1920, 1080},
        {2560, 1800, 1.0f, 2560, 1800}, // 4,608,000 exactly
        {3840, 2160, 0.7f, 2687, 1511}, // 0.8 and 0.9 exceed the limit; 0.7 in single precision truncates
        {11520, 2160, 0.4f, 4608, 864},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.W);
        const float s = AdjustImageScale(c.W, c.H);
        EXPECT_EQ(s, c.Scale);
        EXPECT_EQ(int(double(c.W) * double(s)), c.ImageW);
        EXPECT_EQ(int(double(c.H) * double(s)), c.ImageH);
    }
    // Too large even at a tenth: the share is refused at full scale.
    EXPECT_EQ(AdjustImageScale(100000, 100000), 1.0f);
}

struct TNameCondition : ILiveShareApplicationCondition {
    String Name;
    int Asked = 0;
    explicit TNameCondition(String lName) : Name(std::move(lName)) {}
    bool IsSatisfied(const TLiveShareAppInfo& AppInfo) override {
        ++Asked;
        return AppInfo.Name == Name;
    }
};

TEST(LiveShareConditions, ListsAreMadeOnTheFirstAdditionAndHoldAConditionOnce) {
    // Asking makes no list (the lists live as long as the process, so a repeated run finds one made before).
    const bool made = LiveShareConditionListExists(1);
    EXPECT_FALSE(IsProhibitMakingOwnerApp(u"acad.exe"));
    EXPECT_EQ(LiveShareConditionListExists(1), made);
    EXPECT_FALSE(IsLaunchOnlyApp(u"acad.exe"));
    EXPECT_FALSE(LiveShareConditionListExists(2));
    auto c = std::make_shared<TNameCondition>(u"acad.exe");
    RegisterProhibitMakingOwnerAppCondition(c);
    RegisterProhibitMakingOwnerAppCondition(c);
    RegisterProhibitMakingOwnerAppCondition(nullptr);
    EXPECT_TRUE(LiveShareConditionListExists(1));
    EXPECT_TRUE(IsProhibitMakingOwnerApp(u"acad.exe"));
    EXPECT_FALSE(IsProhibitMakingOwnerApp(u"gimp"));
    EXPECT_EQ(c->Asked, 2); // once per ask: one entry
    EXPECT_FALSE(IsLaunchWindowApp(u"acad.exe"));
    UnregisterProhibitMakingOwnerAppCondition(c);
    EXPECT_FALSE(IsProhibitMakingOwnerApp(u"acad.exe"));
}

// The screen's pixels as the sender's display shows them.
std::vector<uint32_t> ScreenPixels(const TRect& r) {
    TXScreenCapture x;
    std::vector<uint32_t> out(size_t(r.Width()) * r.Height());
    x.Grab(r, reinterpret_cast<uint8_t*>(out.data()), r.Width() * 4);
    return out;
}

// Whether the viewer's picture matches the screen within the codec's loss at the share's quality.
bool Matches(TvxBitmap& lPicture, const std::vector<uint32_t>& lScreen, const TRect& r) {
    if (lPicture.Width() != r.Width() || lPicture.Height() != r.Height()) return false;
    TBitmapData d;
    if (!lPicture.Map(TMapAccess::Read, d)) return false;
    bool same = true;
    for (int y = 0; y < r.Height() && same; ++y)
        for (int x = 0; x < r.Width() && same; ++x) {
            const uint32_t a = reinterpret_cast<const uint32_t*>(d.Data + size_t(y) * d.Pitch)[x];
            const uint32_t b = lScreen[size_t(y) * r.Width() + x];
            for (int shift = 0; shift < 24 && same; shift += 8)
                same = std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) <= 8;
        }
    lPicture.Unmap(d);
    return same;
}

// Whether the viewer's cursor shape holds the pixels the sender's display shows.
bool SamePixels(TvxBitmap& lShape, const TXCursorImage& lImage) {
    if (lShape.Width() != lImage.Width || lShape.Height() != lImage.Height) return false;
    TBitmapData d;
    if (!lShape.Map(TMapAccess::Read, d)) return false;
    bool same = true;
    for (int y = 0; y < lImage.Height && same; ++y)
        same = std::memcmp(d.Data + size_t(y) * d.Pitch, lImage.Pixels.data() + size_t(y) * lImage.Width,
                           size_t(lImage.Width) * 4) == 0;
    lShape.Unmap(d);
    return same;
}

// ImageMagick's count of pixels that differ by more than 5 % between the viewer's picture and the screen.
int DifferingPixels(TvxBitmap& lPicture, const TRect& r, const vxtest::TempDir& lDir) {
    TBitmapData d;
    if (!lPicture.Map(TMapAccess::Read, d)) return -1;
    const std::string raw = lDir.File("viewer.bgra");
    if (FILE* f = std::fopen(raw.c_str(), "wb")) {
        for (int y = 0; y < d.Height; ++y)
            std::fwrite(d.Data + size_t(y) * d.Pitch, 4, size_t(d.Width), f);
        std::fclose(f);
    }
    lPicture.Unmap(d);
    const std::string size = std::to_string(r.Width()) + "x" + std::to_string(r.Height());
    const std::string crop = size + "+" + std::to_string(r.Left) + "+" + std::to_string(r.Top);
    if (vxtest::RunCommand(
            {"convert", "-size", size, "-depth", "8", "bgra:" + raw, "-alpha", "off", lDir.File("viewer.png")}) != 0 ||
        vxtest::RunCommand({"import", "-window", "root", "-crop", crop, "+repage", lDir.File("screen.png")}) != 0)
        return -1;
    std::string out;
    vxtest::RunCommand(
        {"sh", "-c",
         "compare -metric AE -fuzz 5% '" + lDir.File("viewer.png") + "' '" + lDir.File("screen.png") + "' null: 2>&1"},
        &out);
    try {
        return std::stoi(out);
    } catch (...) {
        return -1;
    }
}

class LiveShareMeeting : public vxtest::MeetingFixture<vxtest::MeetingClient> {
  protected:
    LiveShareMeeting() : MeetingFixture(u"live-share-meeting") {}
    void SetUp() override {
        MeetingFixture::SetUp();
        VX_REQUIRE_PROGRAM("Xvfb");
        VX_REQUIRE_PROGRAM("xdotool");
        VX_REQUIRE_PROGRAM("compare");
    }
    bool StartDisplay(const std::string& lGeometry) {
        return Display.Start(lGeometry) || (ADD_FAILURE() << Display.Log(), false);
    }
    // Waits until B shows the share of lDN as the screen shows lArea now.
    bool ViewerShows(vxtest::MeetingClient& b, const String& lDN, const TRect& lArea) {
        TvxBitmap picture;
        return WaitFor([&] {
            b.Engine->AssignShareLiveBitmap(lDN, &picture);
            return Matches(picture, ScreenPixels(lArea), lArea);
        });
    }
    int Differing(vxtest::MeetingClient& b, const String& lDN, const TRect& lArea) {
        TvxBitmap picture;
        b.Engine->AssignShareLiveBitmap(lDN, &picture);
        return DifferingPixels(picture, lArea, Dir);
    }

    vxtest::TempDir Dir;
    vxtest::XDisplay Display{Dir};
};

TEST_F(LiveShareMeeting, TheViewerSeesTheSharedScreenAndItsChangesAndThePointersShape) {
    ASSERT_TRUE(StartDisplay("640x480x24"));
    vxtest::TXColourWindow red(40, 40, 200, 120, 0xC02020), blue(300, 200, 160, 160, 0x2040D0);
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    TLiveShares live(*a.Engine);
    const String dn = u"DESK1";
    ASSERT_TRUE(a.Engine->ShareDesktop(dn, u"Desktop:Ada", 0, -1, false));
    EXPECT_TRUE(live.Exists(dn));
    EXPECT_EQ(live.GetActiveCount(), 1);
    EXPECT_EQ(live.GetBounds(dn), (TRect{0, 0, 640, 480}));

    const TRect screen{0, 0, 640, 480};
    EXPECT_TRUE(ViewerShows(b, dn, screen));
    EXPECT_EQ(Differing(b, dn, screen), 0);

    // A change: only the changed areas travel, and the viewer's picture follows.
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowmove", red.Id(), "360", "20"}), 0);
    EXPECT_TRUE(ViewerShows(b, dn, screen));
    EXPECT_EQ(Differing(b, dn, screen), 0);

    // The pointer over the bare root takes the root's cursor; its shape reaches the viewer with the pointer.
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "mousemove", "10", "400"}), 0);
    for (const char* name : {"watch", "crosshair"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(vxtest::RunCommand({"xsetroot", "-cursor_name", name}), 0);
        TXScreenCapture x;
        TXCursorImage want;
        ASSERT_TRUE(RunUntil([&] { return x.GetCursorImage(want) && want.Serial != 0; }, 5000));
        EXPECT_TRUE(WaitFor([&] {
            TvxBitmap* shape = b.Engine->GetShareLiveCursorImage(dn);
            const TPoint hot = b.Engine->GetShareLiveCursorHotSpot(dn);
            return shape && hot.X == want.HotX && hot.Y == want.HotY && SamePixels(*shape, want);
        }));
    }
}

TEST_F(LiveShareMeeting, TwoMonitorsGiveTwoShares) {
    VX_REQUIRE_PROGRAM("xrandr");
    ASSERT_TRUE(StartDisplay("1280x480x24"));
    ASSERT_EQ(vxtest::RunCommand({"xrandr", "--setmonitor", "LEFT", "640/169x480/127+0+0", "screen"}), 0);
    ASSERT_EQ(vxtest::RunCommand({"xrandr", "--setmonitor", "RIGHT", "640/169x480/127+640+0", "none"}), 0);
    vxtest::TXColourWindow left(100, 100, 200, 100, 0x20C020), right(700, 50, 300, 300, 0xD0D020);
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    TLiveShares live(*a.Engine);
    ASSERT_TRUE(a.Engine->ShareDesktop(u"MON0", u"Desktop:Ada", 0, 0, false));
    ASSERT_TRUE(a.Engine->ShareDesktop(u"MON1", u"Desktop:Ada", 0, 1, false));
    EXPECT_EQ(live.GetActiveCount(), 2);
    EXPECT_EQ(live.GetBounds(u"MON0"), (TRect{0, 0, 640, 480}));
    EXPECT_EQ(live.GetBounds(u"MON1"), (TRect{640, 0, 1280, 480}));
    // Only the share shown last is live; showing the other makes it live in turn.
    EXPECT_TRUE(ViewerShows(b, u"MON1", TRect{640, 0, 1280, 480}));
    a.Engine->OutShareShow(u"MON0", 0, 0);
    EXPECT_TRUE(ViewerShows(b, u"MON0", TRect{0, 0, 640, 480}));
}

TEST_F(LiveShareMeeting, AnApplicationShareFollowsItsWindowAndStopsWhenItCloses) {
    ASSERT_TRUE(StartDisplay("640x480x24"));
    ASSERT_TRUE(Display.StartWindowManager());
    auto window = std::make_unique<vxtest::TXColourWindow>(50, 50, 200, 150, 0x20A0A0, true);
    ASSERT_TRUE(RunUntil([&] { return TXScreenCapture().ActiveWindow() == window->Window(); }, 10000) ||
                vxtest::RunCommand({"xdotool", "windowactivate", "--sync", window->Id()}) == 0);
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    TLiveShares live(*a.Engine);
    String released;
    ASSERT_TRUE(live.AddApplication(u"APP1", u"Application:Ada", window->Window(), u"/usr/bin/probe", true));
    live.SetWindowReleasedEvent(u"APP1", [&](const String& lDN, uint32_t) { released = lDN; });
    TRect start;
    ASSERT_TRUE(TXScreenCapture().WindowRect(uint32_t(window->Window()), start));
    EXPECT_EQ(live.GetBounds(u"APP1"), start);
    EXPECT_TRUE(ViewerShows(b, u"APP1", start));
    // Without a frame the registry lists the shared window alone.
    std::vector<uintptr_t> focus{1}, targets;
    live.GetShareWindows(focus, targets);
    EXPECT_TRUE(focus.empty());
    EXPECT_EQ(targets, std::vector<uintptr_t>{window->Window()});

    ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowmove", "--sync", window->Id(), "300", "200"}), 0);
    TRect moved;
    ASSERT_TRUE(RunUntil(
        [&] { return TXScreenCapture().WindowRect(uint32_t(window->Window()), moved) && moved.Left != start.Left; },
        10000));
    EXPECT_TRUE(WaitFor([&] { return live.GetBounds(u"APP1") == moved; }));
    EXPECT_TRUE(ViewerShows(b, u"APP1", moved));

    window->Close();
    EXPECT_TRUE(WaitFor([&] { return released == u"APP1" && !b.Engine->GetShares().Exists(u"APP1"); }));
    EXPECT_TRUE(WaitFor([&] { return !live.Exists(u"APP1"); }));
}

// A shared window taken off the screen (not minimised) is as good as gone: the share ends after a second.
TEST_F(LiveShareMeeting, AnApplicationShareEndsWhenItsWindowStaysOutOfSight) {
    ASSERT_TRUE(StartDisplay("640x480x24"));
    ASSERT_TRUE(Display.StartWindowManager());
    vxtest::TXColourWindow window(50, 50, 200, 150, 0x20A0A0, true);
    ASSERT_TRUE(RunUntil([&] { return TXScreenCapture().ActiveWindow() == window.Window(); }, 10000) ||
                vxtest::RunCommand({"xdotool", "windowactivate", "--sync", window.Id()}) == 0);
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    TLiveShares live(*a.Engine);
    ASSERT_TRUE(live.AddApplication(u"APPGONE", u"Application:Ada", window.Window(), u"/usr/bin/probe", true));
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetShares().Exists(u"APPGONE"); }));
    const auto hidden = std::chrono::steady_clock::now();
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowunmap", "--sync", window.Id()}), 0);
    EXPECT_TRUE(WaitFor([&] { return !live.Exists(u"APPGONE") && !b.Engine->GetShares().Exists(u"APPGONE"); }));
    EXPECT_GE(std::chrono::steady_clock::now() - hidden,
              std::chrono::milliseconds(TLiveShareTargetWatch::cInvisibleMs));
}

// The z-order checker's lists: one per program, each window once, in id order; the answer follows the window
// manager's stacking order from the list's first window up, among the listed and the extra windows.
TEST_F(LiveShareMeeting, TheZOrderCheckerAnswersTheHighestOfAProgramsWindows) {
    ASSERT_TRUE(StartDisplay("640x480x24"));
    ASSERT_TRUE(Display.StartWindowManager());
    vxtest::TXColourWindow a(20, 20, 200, 150, 0xC02020, true), b(120, 80, 200, 150, 0x20C020, true),
        c(220, 140, 200, 150, 0x2020C0, true);
    const auto activate = [](const vxtest::TXColourWindow& w) {
        ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowactivate", "--sync", w.Id()}), 0);
        ASSERT_TRUE(
            RunUntil([&] { return !XTopLevelWindows().empty() && XTopLevelWindows().back() == w.Window(); }, 10000));
    };
    constexpr uint32_t program = 4242;
    EXPECT_EQ(TWindowZOrderChecker::GetMostTopHWND(program), 0u) << "nothing listed";
    TWindowZOrderChecker::RegisterHWND(program, b.Window());
    TWindowZOrderChecker::RegisterHWND(program, a.Window());
    TWindowZOrderChecker::RegisterHWND(program, b.Window());
    const uintptr_t low = std::min(a.Window(), b.Window()), high = std::max(a.Window(), b.Window());
    EXPECT_EQ(TWindowZOrderChecker::GetHWNDs(program), (std::vector<uintptr_t>{low, high}));
    for (const vxtest::TXColourWindow* top : {&a, &b, &a}) {
        activate(*top);
        EXPECT_EQ(TWindowZOrderChecker::GetMostTopHWND(program), top->Window());
        EXPECT_EQ(TWindowZOrderChecker::GetMostTopHWND(program, {c.Window()}), top->Window());
    }
    activate(c);
    EXPECT_EQ(TWindowZOrderChecker::GetMostTopHWND(program, {c.Window()}), c.Window()) << "an extra window above";
    EXPECT_NE(TWindowZOrderChecker::GetMostTopHWND(program), c.Window());
    // One window and no extra ones: that window, wherever it lies.
    TWindowZOrderChecker::UnregisterHWND(program, a.Window());
    TWindowZOrderChecker::UnregisterHWND(program, a.Window());
    EXPECT_EQ(TWindowZOrderChecker::GetMostTopHWND(program), b.Window());
    TWindowZOrderChecker::UnregisterHWND(program, b.Window());
    EXPECT_TRUE(TWindowZOrderChecker::GetHWNDs(program).empty());
    EXPECT_EQ(TWindowZOrderChecker::GetMostTopHWND(program, {c.Window()}), 0u);
}

// Two windows of one program shared at once: only the share whose window lies in front of the program's other
// windows is active, and the other one says "Not Shared" to its viewers meanwhile.
TEST_F(LiveShareMeeting, OfTwoSharedWindowsOfOneProgramOnlyTheOneInFrontIsActive) {
    ASSERT_TRUE(StartDisplay("640x480x24"));
    ASSERT_TRUE(Display.StartWindowManager());
    vxtest::TXColourWindow first(20, 20, 200, 150, 0xC02020, true), second(300, 200, 200, 150, 0x20C020, true);
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    TLiveShares live(*a.Engine);
    ASSERT_TRUE(live.AddApplication(u"APPFIRST", u"Application:Ada", first.Window(), u"/usr/bin/probe", true));
    ASSERT_TRUE(live.AddApplication(u"APPSECOND", u"Application:Ada", second.Window(), u"/usr/bin/probe", true));
    ASSERT_TRUE(WaitFor(
        [&] { return b.Engine->GetShares().Exists(u"APPFIRST") && b.Engine->GetShares().Exists(u"APPSECOND"); }));
    const auto active = [&](const String& lDN) {
        TLockGuard g(live.GetSharesLock());
        TLiveShare* s = live.Find(lDN);
        return s && s->GetActive();
    };
    struct TTurn {
        const vxtest::TXColourWindow* Window;
        String Front, Back;
    };
    for (int round = 0; round < 2; ++round)
        for (const TTurn& turn :
             {TTurn{&first, u"APPFIRST", u"APPSECOND"}, TTurn{&second, u"APPSECOND", u"APPFIRST"}}) {
            SCOPED_TRACE(UTF8Encode(turn.Front));
            ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowactivate", "--sync", turn.Window->Id()}), 0);
            EXPECT_TRUE(WaitFor([&] { return active(turn.Front) && !active(turn.Back); }));
        }
}

// Whether every pixel of the picture's rows [lTop, lBottom) is within the codec's loss of lColour (0xRRGGBB).
bool RowsAre(TvxBitmap& lPicture, int lTop, int lBottom, uint32_t lColour) {
    TBitmapData d;
    if (!lPicture.Map(TMapAccess::Read, d)) return false;
    bool same = lBottom <= d.Height;
    for (int y = lTop; y < lBottom && same; ++y)
        for (int x = 0; x < d.Width && same; ++x) {
            const uint32_t a = reinterpret_cast<const uint32_t*>(d.Data + size_t(y) * d.Pitch)[x];
            for (int shift = 0; shift < 24 && same; shift += 8)
                same = std::abs(int(a >> shift & 0xFF) - int(lColour >> shift & 0xFF)) <= 8;
        }
    lPicture.Unmap(d);
    return same;
}

TEST_F(LiveShareMeeting, APresentationsFramesReachTheViewerAtTheirOwnSize) {
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    TLiveShares live(*a.Engine);
    const String dn = u"SLIDES";
    a.Engine->SharePresentation(dn, u"Presentation:Ada", 10);
    ASSERT_TRUE(live.Exists(dn));
    EXPECT_EQ(live.GetActiveCount(), 0); // not a screen share
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetShares().Exists(dn); }));

    // Planar YUV 4:2:0: the upper half white, the lower half black (studio range), as stored and flipped.
    const int w = 64, h = 48;
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2), 128), v = u;
    for (int row = 0; row < h; ++row)
        std::fill_n(y.begin() + row * w, w, row < h / 2 ? 235 : 16);
    TVideoFrameParams yuv;
    yuv.Format = 1;
    yuv.NumOfPlanes = 3;
    yuv.Plane1 = y.data(), yuv.Plane2 = u.data(), yuv.Plane3 = v.data();
    yuv.Plane1Width = w, yuv.Plane1Height = h, yuv.Plane1Pitch = w;
    yuv.Plane2Width = yuv.Plane3Width = w / 2, yuv.Plane2Height = yuv.Plane3Height = h / 2;
    yuv.Plane2Pitch = yuv.Plane3Pitch = w / 2;
    TvxBitmap picture;
    const auto shows = [&](int lWidth, int lHeight, uint32_t lUpper, uint32_t lLower) {
        return WaitFor([&] {
            b.Engine->AssignShareLiveBitmap(dn, &picture);
            return picture.Width() == lWidth && picture.Height() == lHeight &&
                   RowsAre(picture, 0, lHeight / 2, lUpper) && RowsAre(picture, lHeight / 2, lHeight, lLower);
        });
    };
    live.PutPresentationVideoFrame(dn, yuv);
    EXPECT_TRUE(shows(w, h, 0xFFFFFF, 0x000000));
    yuv.VerticalFlip = true;
    live.PutPresentationVideoFrame(dn, yuv);
    EXPECT_TRUE(shows(w, h, 0x000000, 0xFFFFFF));

    // 32-bit pixels of another size start the image again; a frame without pixels changes nothing.
    const int w2 = 80, h2 = 40;
    std::vector<uint32_t> rgb(size_t(w2) * h2, 0xFF2040D0);
    TVideoFrameParams packed;
    packed.Format = 7;
    packed.NumOfPlanes = 1;
    packed.Plane1 = reinterpret_cast<const uint8_t*>(rgb.data());
    packed.Plane1Width = w2, packed.Plane1Height = h2, packed.Plane1Pitch = w2 * 4;
    live.PutPresentationVideoFrame(dn, packed);
    EXPECT_TRUE(shows(w2, h2, 0x2040D0, 0x2040D0));
    packed.Plane1Width = 0;
    live.PutPresentationVideoFrame(dn, packed);
    live.PutPresentationVideoFrame(u"NOSUCH", yuv);
    EXPECT_TRUE(shows(w2, h2, 0x2040D0, 0x2040D0));
}

// A frame that the test moves and reads: its window is one the test made.
struct TTestFrame : ILiveShareFrame {
    uint32_t Window = 0;
    TRect Region;
    std::vector<bool> Shown{false}; // every state the share showed, "Not Shared" at first
    int Showings = 0;
    uint32_t GetWindow() override { return Window; }
    void Show() override { ++Showings; }
    void SetShowActive(bool lActive) override {
        if (Shown.empty() || Shown.back() != lActive) Shown.push_back(lActive);
    }
    TRect GetRegionBounds() override { return Region; }
};

TEST_F(LiveShareMeeting, ARegionShareCapturesWhatItsFrameEnclosesAndTheFrameShowsItsState) {
    ASSERT_TRUE(StartDisplay("640x480x24"));
    ASSERT_TRUE(Display.StartWindowManager());
    vxtest::TXColourWindow green(0, 0, 640, 480, 0x20C020);
    // Each share's frame has a window of its own, so the test reads the state the region's frame shows.
    vxtest::TXColourWindow regionWindow(400, 300, 120, 80, 0x808080, true);
    vxtest::TXColourWindow desktopWindow(300, 20, 120, 80, 0x606060, true);
    vxtest::TXColourWindow red(20, 20, 160, 120, 0xC02020, true); // made last: the active window
    ASSERT_TRUE(RunUntil([&] { return TXScreenCapture().ActiveWindow() == red.Window(); }, 10000) ||
                vxtest::RunCommand({"xdotool", "windowactivate", "--sync", red.Id()}) == 0);
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    a.Engine->GetShares().SetAnnotatorMaker(
        [](const TShareAnnotatorParams&) { return std::make_unique<vxtest::TNullShareAnnotator>(); });
    TLiveShares live(*a.Engine);
    const String dn = u"REGION1", desktop = u"DESK2";
    std::map<String, TTestFrame*> frames;
    TLiveShareFrameParams made;
    live.SetFrameMaker([&](const TLiveShareFrameParams& p) {
        auto f = std::make_unique<TTestFrame>();
        f->Window = p.ShareDN == dn ? regionWindow.Window() : desktopWindow.Window();
        f->Region = p.RegionBounds;
        if (p.ShareDN == dn) made = p;
        frames[p.ShareDN] = f.get();
        return f;
    });
    a.Engine->ShareRegion(dn, u"Region:Ada");
    ASSERT_TRUE(WaitFor([&] { return frames.count(dn) != 0; }));
    TTestFrame& frame = *frames[dn];
    EXPECT_EQ(made.ShareDN, dn);
    EXPECT_EQ(made.ShareType, shRegion);
    EXPECT_EQ(made.WindowName, u"Region:Ada");
    EXPECT_EQ(made.RegionBounds, (TRect{240, 180, 400, 420})); // the middle of the screen
    EXPECT_EQ(frame.Showings, 1);
    EXPECT_EQ(live.GetFocusWindow(dn), regionWindow.Window());
    const auto shows = [&](bool lActive) { return WaitFor([&] { return frame.Shown.back() == lActive; }); };
    EXPECT_TRUE(shows(true)); // the share shown last is active

    // The user moves the frame: the share follows it, and the viewer sees what it encloses now.
    const TRect moved{16, 16, 176, 144};
    frame.Region = moved;
    EXPECT_TRUE(WaitFor([&] { return live.GetBounds(dn) == moved; }));
    EXPECT_TRUE(ViewerShows(b, dn, moved));

    // The registry lists the frame's window; a region has no shared window of its own.
    EXPECT_EQ(live.GetFocusWindows(), std::vector<uintptr_t>{regionWindow.Window()});
    std::vector<uintptr_t> focus, targets{1};
    live.GetShareWindows(focus, targets);
    EXPECT_EQ(focus, std::vector<uintptr_t>{regionWindow.Window()});
    EXPECT_TRUE(targets.empty());

    // Kept active while another share starts (as remote control asks), the share brings its frame to the front.
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowactivate", "--sync", red.Id()}), 0);
    ASSERT_EQ(TXScreenCapture().ActiveWindow(), red.Window());
    live.KeepActiveShare(dn);
    EXPECT_TRUE(WaitFor([&] { return TXScreenCapture().ActiveWindow() == regionWindow.Window(); }));
    ASSERT_TRUE(a.Engine->ShareDesktop(desktop, u"Desktop:Ada", 0, -1, false));
    // The desktop share's ticks wait for the request to end, and it is shown last: the request is over once its
    // frame is made, and the region no longer brings its own frame forward.
    ASSERT_TRUE(WaitFor([&] { return frames.count(desktop) != 0 && a.Engine->GetShareDN() == desktop; }));
    EXPECT_TRUE(WaitFor([&] { return frames[desktop]->Shown.back(); }));

    // Working elsewhere makes the region "Not Shared"; working on its frame makes it active again, and shown.
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowactivate", "--sync", red.Id()}), 0);
    EXPECT_TRUE(shows(false));
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowactivate", "--sync", regionWindow.Id()}), 0);
    EXPECT_TRUE(shows(true));
    EXPECT_TRUE(WaitFor([&] { return !frames[desktop]->Shown.back(); }));

    // The frame's "Share Audio" reaches the share, and the engine's answer comes back.
    a.Engine->OnShareLiveEnableAudio = [](TObject*, const String&, bool, bool& lAllow) { lAllow = false; };
    ASSERT_TRUE(frame.OnSelectAudio);
    EXPECT_FALSE(frame.OnSelectAudio(true, u""));
}

// The viewer's decoder of shared sound: Opus at 16 kHz mono, noting the loudest sample it heard.
struct TListeningDecoder : IvxShareAudioDecoder {
    std::shared_ptr<std::atomic<int>> Loudest, Alive;
    TvxAudioDecoderOpus Opus{16000, 1};
    TListeningDecoder(std::shared_ptr<std::atomic<int>> lLoudest, std::shared_ptr<std::atomic<int>> lAlive)
        : Loudest(std::move(lLoudest)), Alive(std::move(lAlive)) {
        ++*Alive;
    }
    ~TListeningDecoder() override { --*Alive; }
    int32_t Decode(const TBytes& lPacket, int16_t* lSamples, int32_t lMaxSamples) override {
        const int32_t n = Opus.DecodeFrame(lPacket.data(), int32_t(lPacket.size()), lSamples, lMaxSamples, false);
        for (int32_t i = 0; i < n; ++i)
            if (std::abs(int(lSamples[i])) > *Loudest) *Loudest = std::abs(int(lSamples[i]));
        return n;
    }
};

TEST_F(LiveShareMeeting, TheSoundThePresenterPlaysReachesTheViewerWhileTheShareSharesIt) {
    VX_REQUIRE_PULSE();
    VX_REQUIRE_PROGRAM("paplay");
    VX_REQUIRE_PROGRAM("sox");
    ASSERT_TRUE(LoadOpusLibrary());
    vxtest::PulseServer pulse({"TestSink"});
    ASSERT_TRUE(pulse.Ready());
    ASSERT_TRUE(StartDisplay("320x240x24"));
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    auto loudest = std::make_shared<std::atomic<int>>(0), decoders = std::make_shared<std::atomic<int>>(0);
    b.Engine->GetShares().SetAudioDecoderMaker([=] { return std::make_unique<TListeningDecoder>(loudest, decoders); });
    TLiveShares live(*a.Engine);
    const String dn = u"DESKA";
    ASSERT_TRUE(a.Engine->ShareDesktop(dn, u"Desktop:Ada", 0, -1, false));
    bool allow = false;
    std::vector<bool> asked;
    a.Engine->OnShareLiveEnableAudio = [&](TObject*, const String& lDN, bool lEnable, bool& lAllow) {
        EXPECT_EQ(lDN, dn);
        asked.push_back(lEnable);
        lAllow = allow;
    };

    // The engine may refuse; nothing changes then.
    EXPECT_FALSE(live.SelectAudio(dn, true, u""));
    EXPECT_FALSE(live.GetSharingLiveAudio());
    EXPECT_FALSE(a.Engine->GetAudioListenerMute());
    EXPECT_FALSE(live.SelectAudio(u"NOSUCH", true, u""));

    allow = true;
    ASSERT_TRUE(live.SelectAudio(dn, true, u""));
    ASSERT_TRUE(live.SelectAudio(dn, true, u"ignored device")); // chosen again: still counted once
    EXPECT_TRUE(live.GetSharingLiveAudio());
    EXPECT_TRUE(a.Engine->GetAudioListenerMute()); // the presenter does not hear the meeting meanwhile
    ASSERT_EQ(vxtest::RunCommand({"sox", "-n", "-r", "48000", "-c", "2", Dir.File("tone.wav"), "synth", "30", "sine",
                                  "1000", "vol", "0.5"}),
              0);
    vxtest::ChildProcess player;
    ASSERT_TRUE(player.Start(pulse.ClientCommand({"paplay", "--device=TestSink", Dir.File("tone.wav")})));
    EXPECT_TRUE(WaitFor([&] { return *loudest > 8000 && *decoders == 1; })) << *loudest;

    // Stopping tells the viewers, which end their playback.
    ASSERT_TRUE(live.SelectAudio(dn, false, u""));
    EXPECT_TRUE(WaitFor([&] { return *decoders == 0; }));
    EXPECT_FALSE(live.GetSharingLiveAudio());
    EXPECT_FALSE(a.Engine->GetAudioListenerMute());
    EXPECT_EQ(asked, (std::vector<bool>{true, true, true, false}));

    // A share that ends while sharing sound gives the meeting's sound back.
    ASSERT_TRUE(live.SelectAudio(dn, true, u""));
    EXPECT_TRUE(a.Engine->GetAudioListenerMute());
    live.Delete(dn);
    EXPECT_FALSE(live.GetSharingLiveAudio());
    EXPECT_FALSE(a.Engine->GetAudioListenerMute());
    b.Engine->GetShares().SetAudioDecoderMaker(nullptr);
}

// A desktop whose appearance the test reads: a wallpaper and every effect on at first.
struct TAppearance {
    String Wallpaper = u"/usr/share/backgrounds/hills.png";
    bool DropShadow = true, UIEffects = true, Animation = true;
};
struct TTestDesktop : IvxDesktopAppearance {
    TAppearance& A;
    const String Original;
    explicit TTestDesktop(TAppearance& lA) : A(lA), Original(lA.Wallpaper) {}
    bool Supported() override { return true; }
    String GetWallpaper() override { return A.Wallpaper; }
    void SetWallpaperEnabled(bool lEnabled) override { A.Wallpaper = lEnabled ? Original : String(); }
    bool GetDropShadow() override { return A.DropShadow; }
    void SetDropShadow(bool v) override { A.DropShadow = v; }
    bool GetUIEffects() override { return A.UIEffects; }
    void SetUIEffects(bool v) override { A.UIEffects = v; }
    bool GetWindowAnimation() override { return A.Animation; }
    void SetWindowAnimation(bool v) override { A.Animation = v; }
    String GetCurrentThemeFile() override { return {}; }
};

// Runs what the main thread has queued so far: the shares deleted are freed while their display is there.
bool RunQueuedWork() {
    bool done = false;
    TThread::ForceQueue(nullptr, [&] { done = true; });
    return RunUntil([&] { return done; }, 20000);
}

TEST(LiveShareDesktop, WallpaperAndEffectsAreOffFromTheFirstScreenShareToTheLast) {
    VX_REQUIRE_PROGRAM("Xvfb");
    vxtest::TempDir dir;
    vxtest::XDisplay display(dir);
    ASSERT_TRUE(display.Start("320x240x24")) << display.Log();
    TAppearance a;
    const auto parameters = TvxSystemParameters::CreateWithDesktop(std::make_unique<TTestDesktop>(a));
    TvxConference engine;
    TLiveShares live(engine);
    live.SetSystemParameters(*parameters);
    const auto off = [&] { return a.Wallpaper.empty() && !a.DropShadow && !a.UIEffects && !a.Animation; };
    const auto restored = [&] { return !a.Wallpaper.empty() && a.DropShadow && a.UIEffects && a.Animation; };

    ASSERT_TRUE(live.Add(u"D", u"Desktop:Ada", shDesktop, 0, u"", -1, fwsNormal, false, false));
    EXPECT_TRUE(off());
    ASSERT_TRUE(live.Add(u"R", u"Region:Ada", shRegion, 0, u"", -1, fwsNormal, false, false));
    live.Delete(u"D");
    EXPECT_TRUE(off());
    live.Delete(u"R");
    EXPECT_TRUE(restored());

    // Not for a presentation, nor when the options say so; a share that cannot start gives them back.
    ASSERT_TRUE(live.Add(u"P", u"Presentation:Ada", shPresentation, 0, u"", -1, fwsNormal, false, false));
    EXPECT_TRUE(restored());
    live.SetCaptureDisableWallpaper(false);
    ASSERT_TRUE(live.Add(u"D2", u"Desktop:Ada", shDesktop, 0, u"", -1, fwsNormal, false, false));
    EXPECT_FALSE(a.Wallpaper.empty());
    EXPECT_FALSE(a.UIEffects);
    live.Delete(u"D2");
    EXPECT_TRUE(restored());
    live.SetCaptureDisableWallpaper(true);
    EXPECT_FALSE(live.Add(u"W", u"Application:Ada", shApplication, 0, u"", -1, fwsNormal, false, false));
    EXPECT_TRUE(restored());
    EXPECT_EQ(live.GetActiveCount(), 0);

    // Freeing the registry with a share running gives them back too.
    {
        TLiveShares other(engine);
        other.SetSystemParameters(*parameters);
        ASSERT_TRUE(other.Add(u"D3", u"Desktop:Ada", shDesktop, 0, u"", -1, fwsNormal, false, false));
        EXPECT_TRUE(off());
    }
    EXPECT_TRUE(restored());
    EXPECT_TRUE(RunQueuedWork());
}

struct TTestMainWindow : ILiveShareMainWindow {
    bool Modal = false;
    int32_t Monitor = 0;
    TLiveShareWindowState State = TLiveShareWindowState::Normal;
    bool IsInModalState() override { return Modal; }
    int32_t GetMonitorNum() override { return Monitor; }
    TLiveShareWindowState GetWindowState() override { return State; }
    void SetWindowState(TLiveShareWindowState lState) override { State = lState; }
};

TEST(LiveShareDesktop, ADesktopShareOfTheMainWindowsMonitorMinimisesItUntilTheShareEnds) {
    VX_REQUIRE_PROGRAM("Xvfb");
    vxtest::TempDir dir;
    vxtest::XDisplay display(dir);
    ASSERT_TRUE(display.Start("320x240x24")) << display.Log();
    using S = TLiveShareWindowState;
    struct TCase {
        const char* Name;
        TShareType Type;
        int32_t Monitor;
        bool Modal;
        S Before, During, After;
    } const cases[] = {
        {"all monitors, maximised", shDesktop, -1, false, S::Maximized, S::Minimized, S::Maximized},
        {"the window's monitor", shDesktop, 1, false, S::Normal, S::Minimized, S::Normal},
        {"another monitor", shDesktop, 0, false, S::Normal, S::Normal, S::Normal},
        {"a modal window open", shDesktop, -1, true, S::Normal, S::Normal, S::Normal},
        {"minimised already", shDesktop, -1, false, S::Minimized, S::Minimized, S::Minimized},
        {"a region", shRegion, -1, false, S::Normal, S::Normal, S::Normal},
    };
    TvxConference engine;
    TTestMainWindow main;
    main.Monitor = 1;
    SetLiveShareMainWindow(&main);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLiveShares live(engine);
        main.Modal = c.Modal;
        main.State = c.Before;
        ASSERT_TRUE(live.Add(u"D", u"Desktop:Ada", c.Type, 0, u"", c.Monitor, fwsNormal, false, false));
        EXPECT_EQ(main.State, c.During);
        live.Delete(u"D");
        EXPECT_EQ(main.State, c.After);
    }
    // The share ends with the registry, and a window the user restored meanwhile is left as it is.
    main.Modal = false;
    main.State = S::Maximized;
    {
        TLiveShares live(engine);
        ASSERT_TRUE(live.Add(u"D", u"Desktop:Ada", shDesktop, 0, u"", -1, fwsNormal, false, false));
        EXPECT_EQ(main.State, S::Minimized);
    }
    EXPECT_EQ(main.State, S::Maximized);
    {
        TLiveShares live(engine);
        ASSERT_TRUE(live.Add(u"D", u"Desktop:Ada", shDesktop, 0, u"", -1, fwsNormal, false, false));
        main.State = S::Normal;
        live.Delete(u"D");
        EXPECT_EQ(main.State, S::Normal);
    }
    SetLiveShareMainWindow(nullptr);
    EXPECT_TRUE(RunQueuedWork());
}

TEST(LiveShareWithoutX, SharingFailsWithAClearErrorAndTheMeetingGoesOn) {
    vxtest::ScopedEnv noDisplay("DISPLAY", ":99999");
    TvxConference engine;
    TLiveShares live(engine);
    String error;
    int32_t type = 0;
    engine.OnError = [&](TObject*, int32_t lType, int32_t, const String& lText) {
        type = lType;
        error = lText;
    };
    EXPECT_FALSE(engine.ShareDesktop(u"D", u"Desktop:Ada", 0, -1, false));
    EXPECT_EQ(type, 1003);
    EXPECT_EQ(error, u"Unable to share the screen. There is no X display to capture.");
    EXPECT_FALSE(live.Exists(u"D"));
    EXPECT_EQ(live.GetActiveCount(), 0);
}

// ---------------------------------------------------------------- remote control

// Input for Ada's share as her data session gets it from the server, with the sender the server names.
TBytes InputFrom(const String& lSender, const String& lShareDN, int32_t lX, int32_t lY, int32_t lButton = 0,
                 bool lCtrl = false) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1000, lSender);
    w.SetUnicodeString(2000, lShareDN);
    w.SetInteger(2030, lX);
    w.SetInteger(2031, lY);
    w.SetInteger(2032, lButton);
    w.SetBoolean(2033, lCtrl);
    w.SetBoolean(2034, false);
    w.SetBoolean(2035, false);
    return w.ToByteArray();
}

class LiveShareControl : public LiveShareMeeting {
  protected:
    void SetUp() override {
        LiveShareMeeting::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(StartDisplay("640x480x24"));
        ASSERT_TRUE(Display.StartWindowManager());
    }
    int DataConnection(const String& lDN) {
        for (const auto& c : Server.Connections())
            if (c.DN == lDN && c.SessionType == 0 && !c.Closed) return c.Id;
        return 0;
    }
    // Input the server never relays, sent to Ada as if it had: a move and a key, and with lButtons a right
    // click. Presses and releases have dispatch threads of their own, so only the move and the key are known
    // to be handled when the clipboard text sent after them is told.
    void Forge(const String& lSender, const String& lShareDN, int32_t lX, int32_t lY, bool lButtons) {
        const int to = DataConnection(u"cn=ada");
        ASSERT_NE(to, 0);
        Server.Send(to, 1310, InputFrom(lSender, lShareDN, lX, lY));
        TvxExtensibleStringSetter key;
        key.SetUnicodeString(1000, lSender);
        key.SetUnicodeString(2000, lShareDN);
        key.SetInteger(2038, 'B');
        Server.Send(to, 1313, key.ToByteArray());
        Server.Send(to, 1314, key.ToByteArray());
        if (lButtons) {
            Server.Send(to, 1311, InputFrom(lSender, lShareDN, lX, lY, 1, true));
            Server.Send(to, 1312, InputFrom(lSender, lShareDN, lX, lY, 1, true));
        }
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(1000, lSender);
        w.SetUnicodeString(2000, lShareDN);
        w.SetUnicodeString(2111, u"after " + lSender);
        Server.Send(to, 1336, w.ToByteArray());
        ASSERT_TRUE(WaitFor([&] { return Clipboard == u"after " + lSender; }));
        Clipboard.clear();
    }
    // Waits until the window got an event, then answers all it got but the moves to lSamePoint: a press
    // carries its point, and the pointer may go there twice as the move and the press take their own ways.
    std::vector<std::string> EventsUntil(vxtest::TXInputRecorder& lWindow, const std::string& lLast,
                                         const std::string& lSamePoint = "") {
        std::vector<std::string> got;
        WaitFor([&] {
            got = lWindow.Events();
            return std::find(got.begin(), got.end(), lLast) != got.end();
        });
        if (!lSamePoint.empty()) std::erase(got, "move " + lSamePoint);
        return got;
    }
    String Clipboard;
};

TEST_F(LiveShareControl, OnlyTheParticipantGivenControlMovesAndClicksInsideTheSharedWindow) {
    vxtest::TXInputRecorder target(60, 60, 240, 160);
    ASSERT_TRUE(target.Ready());
    ASSERT_TRUE(RunUntil([&] { return TXScreenCapture().ActiveWindow() == target.Window(); }, 10000) ||
                vxtest::RunCommand({"xdotool", "windowactivate", "--sync", target.Id()}) == 0);
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    Join(u"cn=cleo");
    a.Engine->OnShareClipboard = [&](TObject*, const String&, const String& lText) { Clipboard = lText; };
    TLiveShares live(*a.Engine);
    const String dn = u"APPCTL";
    ASSERT_TRUE(live.AddApplication(dn, u"Application:Ada", target.Window(), u"/usr/bin/probe", true));
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetShares().Exists(dn) && live.Find(dn)->GetActive(); }));
    const int32_t width = live.Find(dn)->GetWidth();
    ASSERT_EQ(width, 240);

    // Before Ada gives control, even input the server let through goes nowhere.
    Forge(u"cn=bob", dn, 10, 10, false);

    a.Engine->SetShareAllowControl(dn, u"cn=bob");
    EXPECT_EQ(live.GetControlDN(dn), u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetShareControl(dn); }));
    b.Engine->SetShareMousePosition(dn, 30, 40);
    EXPECT_EQ(EventsUntil(target, "move 30,40"), (std::vector<std::string>{"move 30,40"}))
        << "nothing of the input before the grant";
    target.Clear();
    b.Engine->SetShareMouseDown(dn, 30, 40, mbRight, true, false, false);
    b.Engine->SetShareMouseUp(dn, 30, 40, mbRight, true, false, false);
    EXPECT_EQ(EventsUntil(target, "key-up Control_L", "30,40"),
              (std::vector<std::string>{"key-down Control_L", "button-down 3 ctrl at 30,40",
                                        "button-up 3 ctrl at 30,40", "key-up Control_L"}));
    // Keys travel in a queue of their own: they are sent once the click has landed.
    target.Clear();
    b.Engine->SetShareKeyDown(dn, 'A');
    b.Engine->SetShareKeyUp(dn, 'A');
    EXPECT_EQ(EventsUntil(target, "key-up a"), (std::vector<std::string>{"key-down a", "key-up a"}));

    // Points outside the shared window and a third participant's input: none of it lands.
    target.Clear();
    b.Engine->SetShareMousePosition(dn, width + 20, 10);
    Forge(u"cn=cleo", dn, 50, 50, true);
    b.Engine->SetShareMouseDown(dn, width + 20, 10, mbLeft, false, false, false);
    b.Engine->SetShareMouseUp(dn, width + 20, 10, mbLeft, false, false, false);
    b.Engine->SetShareMousePosition(dn, 5, 6);
    EXPECT_EQ(EventsUntil(target, "move 5,6"), (std::vector<std::string>{"move 5,6"}));
    TXPointerState pointer;
    ASSERT_TRUE(QueryXPointer(pointer));
    EXPECT_FALSE(pointer.Left || pointer.Right) << "no button stays down";

    // Ada takes control back: Bob's input stops at once.
    target.Clear();
    a.Engine->SetShareStopControl(dn);
    // Bob hears of the stop on his own connection, maybe after Ada heard the server's answer: until then his
    // grant of before still shows, and a wait for the next grant would end at once with his move going to a
    // server that has not yet taken Ada's new grant (and drops it).
    ASSERT_TRUE(WaitFor([&] { return live.GetControlDN(dn).empty() && !b.Engine->GetShareControl(dn); }));
    Forge(u"cn=bob", dn, 70, 70, false);
    a.Engine->SetShareAllowControl(dn, u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetShareControl(dn); }));
    b.Engine->SetShareMousePosition(dn, 8, 9);
    EXPECT_EQ(EventsUntil(target, "move 8,9"), (std::vector<std::string>{"move 8,9"}));

    // Bob leaves: he controls nothing any more.
    b.Engine->Close();
    EXPECT_TRUE(WaitFor([&] { return live.GetControlDN(dn).empty(); }));
}

// ---------------------------------------------------------------- annotation mode and capture requests

// A frame that notes what the share asks of it in annotation mode.
struct TAnnotationTestFrame : TTestFrame {
    int Hidings = 0, ViewModes = 0, AnnotateModes = 0, EditModes = 0, CapturesCompleted = 0;
    bool Hidden = false;
    String ControlDN;
    void SetAnnotationsHidden(bool lHidden) override {
        Hidden = lHidden;
        Hidings += lHidden;
    }
    void SetViewMode() override { ++ViewModes; }
    void SetAnnotateMode() override { ++AnnotateModes; }
    void SetEditMode() override { ++EditModes; }
    void NotifyCaptureCompleted() override { ++CapturesCompleted; }
    void SetControlDN(const String& lDN) override { ControlDN = lDN; }
};

struct TTestCaptureRequest : TBaseLiveShareCaptureRequest {
    std::vector<TLiveShareCaptureResult> Results;
    int Width = 0;
    bool Throw = false;
    void NotifyDone(const String&, TLiveShareCaptureResult lResult, const TvxBitmap* lBitmap) override {
        Results.push_back(lResult);
        Width = lBitmap ? lBitmap->Width() : 0;
        if (Throw) throw Exception(u"request failed");
    }
};

class LiveShareAnnotation : public LiveShareMeeting {
  protected:
    static void SetUpTestSuite() { InitOffscreenApplication(VX_FMX_FONTS_CONF); }
    // Ada shares her desktop with a frame of the test's.
    void Share(const String& lDN) {
        ASSERT_TRUE(StartDisplay("320x240x24"));
        Ada = &Join(u"cn=ada");
        Bob = &Join(u"cn=bob");
        Ada->Engine->GetShares().SetAnnotatorMaker(
            [](const TShareAnnotatorParams&) { return std::make_unique<vxtest::TNullShareAnnotator>(); });
        Live = std::make_unique<TLiveShares>(*Ada->Engine);
        Live->SetFrameMaker([this](const TLiveShareFrameParams& p) {
            auto f = std::make_unique<TAnnotationTestFrame>();
            Frame = f.get();
            Params = p;
            return f;
        });
        ASSERT_TRUE(Ada->Engine->ShareDesktop(lDN, u"Desktop:Ada", 0, -1, false));
        ASSERT_TRUE(WaitFor([&] { return Frame && Live->Find(lDN)->GetActive(); }));
    }
    void TearDown() override {
        Live.reset();
        LiveShareMeeting::TearDown();
    }
    // Packets of the share that Ada's data session sent (the server's log of it).
    int PacketsSent(const String& lDN) {
        int count = 0;
        for (const auto& c : Server.Connections())
            if (c.DN == u"cn=ada")
                for (const auto& l : Server.Log(c.Id))
                    count += l.Incoming && l.Command == 1360 &&
                             TvxExtensibleStringGetter(l.Data).GetUnicodeString(2000) == lDN;
        return count;
    }
    vxtest::MeetingClient* Ada = nullptr;
    vxtest::MeetingClient* Bob = nullptr;
    std::unique_ptr<TLiveShares> Live;
    TAnnotationTestFrame* Frame = nullptr;
    TLiveShareFrameParams Params;
    TFormAnnotationTool Tools{nullptr};
};

TEST_F(LiveShareAnnotation, ThePauseKeyFrameGoesOncePerAnnotationModeAndCaptureWaitsMeanwhile) {
    const String dn = u"DESKANN";
    Share(dn);
    TLiveShare& share = *Live->Find(dn);
    ASSERT_TRUE(Params.OnToolbarAction);
    // Only the annotation tool bar drives the mode.
    Params.OnToolbarAction(nullptr, ataStartAnnotateMode);
    EXPECT_FALSE(share.GetAnnotationMode());

    Params.OnToolbarAction(&Tools, ataStartAnnotateMode);
    EXPECT_TRUE(share.GetAnnotationMode());
    EXPECT_TRUE(share.GetSkipCapture());
    EXPECT_EQ(Frame->Hidings, 1);
    EXPECT_FALSE(Frame->Hidden) << "the annotations show again after the capture";
    const TBytes pause = share.GetLastGrabbedKeyFrame();
    EXPECT_FALSE(pause.empty());
    Params.OnToolbarAction(&Tools, ataStartAnnotateMode);
    EXPECT_EQ(Frame->Hidings, 1) << "entered twice, sent once";
    EXPECT_EQ(share.GetLastGrabbedKeyFrame(), pause);
    EXPECT_TRUE(WaitFor([&] { return PacketsSent(dn) > 0; }));
    // What changes on the screen meanwhile reaches the viewer once the presenter stops annotating.
    vxtest::TXColourWindow change(10, 10, 100, 100, 0xC02020);

    // No input of a participant in control reaches the screen while the presenter draws.
    Live->SetControlDN(dn, u"cn=bob");
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "mousemove", "--sync", "200", "200"}), 0);
    Live->SetMousePosition(dn, TPoint{20, 30});
    TXPointerState pointer;
    ASSERT_TRUE(QueryXPointer(pointer));
    EXPECT_EQ(pointer.X, 200);
    Live->SetControlDN(dn, String());

    // Leaving and entering again sends a new one.
    Params.OnToolbarAction(&Tools, ataSetViewMode);
    EXPECT_EQ(Frame->ViewModes, 1);
    EXPECT_FALSE(share.GetAnnotationMode());
    EXPECT_FALSE(share.GetSkipCapture());
    EXPECT_TRUE(share.GetLastGrabbedKeyFrame().empty());
    EXPECT_TRUE(ViewerShows(*Bob, dn, TRect{0, 0, 320, 240}));
    Params.OnToolbarAction(&Tools, ataStartAnnotateMode);
    EXPECT_EQ(Frame->Hidings, 2);
    Params.OnToolbarAction(&Tools, ataSetViewMode);

    // Suspended by the engine (a dialog over it) and brought back; a second suspension waits for the first.
    Params.OnToolbarAction(&Tools, ataStartAnnotateMode);
    Live->InvalidateAnnotationMode();
    EXPECT_EQ(Frame->ViewModes, 3);
    Live->InvalidateAnnotationMode();
    EXPECT_EQ(Frame->ViewModes, 3);
    Live->ValidateAnnotationMode();
    EXPECT_EQ(Frame->AnnotateModes, 1);
    EXPECT_EQ(Frame->EditModes, 1);
    Live->ValidateAnnotationMode();
    EXPECT_EQ(Frame->AnnotateModes, 1);
}

TEST_F(LiveShareAnnotation, CaptureRequestsAreAnsweredByTheNextTickWithThePicture) {
    const String dn = u"DESKCAP";
    Share(dn);
    // Every waiting request hears once, even after another one failed; the frame hears that they were.
    auto failing = std::make_shared<TTestCaptureRequest>();
    failing->Throw = true;
    auto waiting = std::make_shared<TTestCaptureRequest>();
    Live->RequestCapture(dn, failing);
    Live->RequestCapture(dn, waiting);
    ASSERT_TRUE(WaitFor([&] { return !waiting->Results.empty(); }));
    EXPECT_EQ(failing->Results, std::vector<TLiveShareCaptureResult>{TLiveShareCaptureResult::Succeed});
    EXPECT_EQ(waiting->Results, std::vector<TLiveShareCaptureResult>{TLiveShareCaptureResult::Succeed});
    EXPECT_EQ(waiting->Width, 320);
    EXPECT_EQ(Frame->CapturesCompleted, 1);

    // The engine's save of the share's picture goes through the same capture to the file.
    const std::string file = Dir.File("saved.png");
    Ada->Engine->RequestShareLiveSave(dn, UTF8Decode(file), stPng);
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; }));

    // Another share shown: this one is not active, and says so.
    ASSERT_TRUE(Ada->Engine->ShareDesktop(u"DESKCAP2", u"Desktop:Ada", 0, -1, false));
    ASSERT_TRUE(WaitFor([&] { return !Live->Find(dn)->GetActive(); }));
    auto inactive = std::make_shared<TTestCaptureRequest>();
    Live->RequestCapture(dn, inactive);
    ASSERT_TRUE(WaitFor([&] { return !inactive->Results.empty(); }));
    EXPECT_EQ(inactive->Results, std::vector<TLiveShareCaptureResult>{TLiveShareCaptureResult::FailedNonActive});
    EXPECT_EQ(inactive->Width, 0);
}

} // namespace
