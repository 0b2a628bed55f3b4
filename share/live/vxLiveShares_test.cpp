#include "share/live/vxLiveShares.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/vxBitmap.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLiveShareAppConditions.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxShareTestFakes.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "platform/screen/Capture.h"
#include "platform/screen/testsupport/XTestWindows.h"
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
    vxtest::TXColourWindow frameWindow(400, 300, 120, 80, 0x808080, true);
    vxtest::TXColourWindow red(20, 20, 160, 120, 0xC02020, true); // made last: the active window
    ASSERT_TRUE(RunUntil([&] { return TXScreenCapture().ActiveWindow() == red.Window(); }, 10000) ||
                vxtest::RunCommand({"xdotool", "windowactivate", "--sync", red.Id()}) == 0);
    auto& a = Join(u"cn=ada");
    auto& b = Join(u"cn=bob");
    a.Engine->GetShares().SetAnnotatorMaker(
        [](const TShareAnnotatorParams&) { return std::make_unique<vxtest::TNullShareAnnotator>(); });
    TLiveShares live(*a.Engine);
    TTestFrame* frame = nullptr;
    TLiveShareFrameParams made;
    live.SetFrameMaker([&](const TLiveShareFrameParams& p) {
        made = p;
        auto f = std::make_unique<TTestFrame>();
        f->Window = frameWindow.Window();
        f->Region = p.RegionBounds;
        frame = f.get();
        return f;
    });
    const String dn = u"REGION1";
    a.Engine->ShareRegion(dn, u"Region:Ada");
    ASSERT_TRUE(WaitFor([&] { return frame != nullptr; }));
    EXPECT_EQ(made.ShareDN, dn);
    EXPECT_EQ(made.ShareType, shRegion);
    EXPECT_EQ(made.WindowName, u"Region:Ada");
    EXPECT_EQ(made.RegionBounds, (TRect{240, 180, 400, 420})); // the middle of the screen
    EXPECT_EQ(frame->Showings, 1);
    EXPECT_EQ(live.GetFocusWindow(dn), frameWindow.Window());
    const auto shows = [&](bool lActive) { return WaitFor([&] { return frame->Shown.back() == lActive; }); };
    EXPECT_TRUE(shows(true)); // the share shown last is active

    // The user moves the frame: the share follows it, and the viewer sees what it encloses now.
    const TRect moved{16, 16, 176, 144};
    frame->Region = moved;
    EXPECT_TRUE(WaitFor([&] { return live.GetBounds(dn) == moved; }));
    EXPECT_TRUE(ViewerShows(b, dn, moved));

    // The registry lists the frame's window; a region has no shared window of its own.
    EXPECT_EQ(live.GetFocusWindows(), std::vector<uintptr_t>{frameWindow.Window()});
    std::vector<uintptr_t> focus, targets{1};
    live.GetShareWindows(focus, targets);
    EXPECT_EQ(focus, std::vector<uintptr_t>{frameWindow.Window()});
    EXPECT_TRUE(targets.empty());
    // Kept active (as remote control asks), the share brings its frame to the front.
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowactivate", "--sync", red.Id()}), 0);
    ASSERT_EQ(TXScreenCapture().ActiveWindow(), red.Window());
    live.KeepActiveShare(dn);
    EXPECT_TRUE(WaitFor([&] { return TXScreenCapture().ActiveWindow() == frameWindow.Window(); }));

    // Another share shown makes it "Not Shared"; working on the frame makes it active again.
    ASSERT_TRUE(a.Engine->ShareDesktop(u"DESK2", u"Desktop:Ada", 0, -1, false));
    EXPECT_TRUE(shows(false));
    ASSERT_EQ(vxtest::RunCommand({"xdotool", "windowactivate", "--sync", frameWindow.Id()}), 0);
    EXPECT_TRUE(shows(true));

    // The frame's "Share Audio" reaches the share, and the engine's answer comes back.
    a.Engine->OnShareLiveEnableAudio = [](TObject*, const String&, bool, bool& lAllow) { lAllow = false; };
    ASSERT_TRUE(frame->OnSelectAudio);
    EXPECT_FALSE(frame->OnSelectAudio(true, u""));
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

} // namespace
