#include "share/live/vxLiveShares.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/vxBitmap.h"
#include "common/vxLiveShareAppConditions.h"
#include "conference/vxEngineTestFixture.h"
#include "platform/screen/Capture.h"
#include "platform/screen/testsupport/XTestWindows.h"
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

} // namespace
