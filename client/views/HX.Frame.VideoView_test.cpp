// The video tile: where a frame goes in letterbox and crop modes, what a tile paints for no frame, a 16:9
// frame in a 4:3 tile each way, the hover strip's width, and a release while the context menu is open.
#include "client/views/HX.Frame.VideoView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/views/HX.Common.PopupMenus.h"
#include "client/views/testing/FakeVideoLogic.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

constexpr uint32_t cRed = 0xFFFF0000, cBlue = 0xFF0000FF, cGreen = 0xFF00FF00;
constexpr uint32_t cGrey = TVideoView::cBackground;
const String cUser = u"cn=bob";

TEST(VideoGeometry, LetterboxAndCropOfAFrameInATile) {
    const struct {
        const char* Case;
        TRectF Clip;
        float W, H;
        TRectF Letterbox, Crop;
    } cases[] = {
        {"16:9 in 4:3: bars above and below, strips off left and right",
         {0, 0, 640, 480},
         1280,
         720,
         {0, 60, 640, 420},
         {160, 0, 1120, 720}},
        {"4:3 in 16:9: bars left and right, strips off top and bottom",
         {0, 0, 1280, 720},
         640,
         480,
         {160, 0, 1120, 720},
         {0, 60, 640, 420}},
        {"same ratio: the whole frame, nothing cut",
         {10, 20, 330, 260},
         640,
         480,
         {10, 20, 330, 260},
         {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoLetterboxRect(c.Clip, c.W, c.H), c.Letterbox) << c.Case;
        EXPECT_EQ(VideoCropSource(c.Clip, c.W, c.H), c.Crop) << c.Case;
    }
}

struct VideoTile : fmxtest::TFormTest {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override {
        Logic->SetShowNames(false);
        Form.SetBounds(50, 50, 320, 240);
        Tile = new TVideoView(&Form, nullptr, cUser, &Form);
        Tile->SetParent(&Form);
        Tile->SetAlign(TAlignLayout::Client);
    }
    void TearDown() override { ProcessMessages(); }
    uint32_t Pixel(const TBitmap& b, int X, int Y) { return uint32_t(b.GetPixel(X, Y)); }
    std::unique_ptr<TBitmap> Shot(const std::string& lName) {
        std::unique_ptr<TBitmap> b = Form.MakeScreenshot(1);
        std::filesystem::create_directories(VX_FMX_ARTEFACTS);
        b->SaveToFile(UTF8Decode(fmxtest::Artefact(lName + ".png")));
        return b;
    }
    // 16:9 with a blue strip on the left and a green one on the right, an eighth of the width each.
    void WideFrame() {
        Logic->SetFrame(cUser, 1280, 720, [](int x, int) { return x < 160 ? cBlue : x >= 1120 ? cGreen : cRed; });
    }
    TFakeVideoLogicScope Logic;
    TVideoView* Tile = nullptr;
};

TEST_F(VideoTile, WithoutAFrameOnlyGreyAndNoDisplayBounds) {
    const std::unique_ptr<TBitmap> b = Shot("video-tile-empty");
    for (const auto& [x, y] : {std::pair{5, 40}, {160, 120}, {315, 200}})
        EXPECT_EQ(Pixel(*b, x, y), cGrey) << x << "," << y;
    EXPECT_GT(Tile->GetPaintCount(), 0);
    EXPECT_EQ(Logic->DisplayBounds(cUser), nullptr);
}

TEST_F(VideoTile, AWideFrameLetterboxedHasBarsAboveAndBelowAndCroppedLosesItsSides) {
    WideFrame();
    Logic->SetVideoAspectRatio(va4x3Letterbox);
    std::unique_ptr<TBitmap> b = Shot("video-tile-letterbox");
    // 320 x 180 centred: bars of 30 above and below; the whole frame, strips included.
    EXPECT_EQ(Pixel(*b, 160, 20), cGrey);
    EXPECT_EQ(Pixel(*b, 160, 220), cGrey);
    EXPECT_EQ(Pixel(*b, 160, 35), cRed);
    EXPECT_EQ(Pixel(*b, 160, 205), cRed);
    EXPECT_EQ(Pixel(*b, 5, 120), cBlue);
    EXPECT_EQ(Pixel(*b, 315, 120), cGreen);
    ASSERT_NE(Logic->DisplayBounds(cUser), nullptr);
    EXPECT_EQ(*Logic->DisplayBounds(cUser), (TRect{0, 30, 320, 210}));

    Logic->SetVideoAspectRatio(va4x3Cropped);
    Tile->PaintView();
    b = Shot("video-tile-cropped");
    // 853 x 480 at the tile's height: 107 px of the 1280 cut on each side, so the strips are gone.
    for (const auto& [x, y] : {std::pair{2, 120}, {317, 120}, {160, 2}, {160, 237}})
        EXPECT_EQ(Pixel(*b, x, y), cRed) << x << "," << y;
    EXPECT_EQ(*Logic->DisplayBounds(cUser), (TRect{0, 0, 320, 240}));
}

TEST_F(VideoTile, TheHoverStripLosesThirtyTwoPixelsForEachHiddenButton) {
    const struct {
        bool More, Mic, Video, Focus;
        float Width;
    } cases[] = {{true, true, true, true, 128}, {true, false, false, true, 64}, {false, false, false, false, 0}};
    for (const auto& c : cases) {
        Tile->ButtonMore->SetVisible(c.More);
        Tile->ButtonMic->SetVisible(c.Mic);
        Tile->ButtonVideo->SetVisible(c.Video);
        Tile->ButtonControlFocus->SetVisible(c.Focus);
        Tile->UpdateButtonStripWidth();
        EXPECT_EQ(Tile->FlowLayoutButtons->GetWidth(), c.Width);
    }
    // The video button follows the video state: hidden while the state is unknown.
    Tile->SetVideoState(vsPlaying);
    EXPECT_TRUE(Tile->ButtonVideo->GetVisible());
    Tile->SetVideoState(vsUnknown);
    EXPECT_FALSE(Tile->ButtonVideo->GetVisible());
}

TEST(VideoTileRates, ACountPastTheWindowShowsTheWindowsCountAndTheWindowMovesOnByOneSecond) {
    TVideoView::TRateCounter r;
    r.WindowStart = 10;
    for (double t : {10.0, 10.3, 10.9})
        r.Hit(t);
    EXPECT_EQ(r.Rate, 0) << "the first window is not over";
    r.Hit(11.0);
    EXPECT_EQ(r.Rate, 3);
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(r.WindowStart, 11);
    // After a pause the window catches up one second per count.
    r.Hit(13.5);
    EXPECT_EQ(r.Rate, 1);
    EXPECT_EQ(r.WindowStart, 12);
}

TEST_F(VideoTile, InDebugModeTheStatisticsBoxSitsOnThePictureAndShowsTheFigures) {
    WideFrame();
    Logic->SetVideoAspectRatio(va4x3Letterbox);
    IVideoViewsLogic::TVideoStatistics st;
    st.FrameRate = 25;
    st.PaintRate = 24;
    Logic->SetVideoStatistics(st);
    Tile->PaintView();
    std::unique_ptr<TBitmap> b = Shot("video-tile-no-statistics");
    EXPECT_EQ(Pixel(*b, 185, 77), cRed);
    EXPECT_TRUE(Tile->GetStatisticsText().empty());

    Logic->SetDebugMode(true);
    Tile->PaintView();
    b = Shot("video-tile-statistics");
    // Another's box: 190 x 50 from the picture's top-left (0, 30), black at half opacity over the red.
    const uint32_t shaded = Pixel(*b, 185, 77);
    EXPECT_NEAR(int((shaded >> 16) & 0xFF), 128, 8);
    EXPECT_LT(int((shaded >> 8) & 0xFF), 8);
    EXPECT_EQ(Pixel(*b, 195, 77), cRed) << "right of the box";
    EXPECT_EQ(Pixel(*b, 185, 83), cRed) << "below the box";
    const std::string text = UTF8Encode(Tile->GetStatisticsText());
    EXPECT_EQ(text.substr(0, text.find("fps") == std::string::npos ? 0 : text.find("Framerate")),
              "Encode: 1280 x 720\r\nDisplay: 320 x 180\r\n");
    EXPECT_EQ(text.substr(text.find("Framerate"), 16), "Framerate: 25/ 2");
}

TEST_F(VideoTile, ReleasedWhileItsMenuIsOpenItGoesOnlyAfterTheMenuCloses) {
    TWeak<TVideoView> tile(Tile);
    bool aliveWhileOpen = false, releasingWasShown = false;
    TThread::ForceQueue(nullptr, [&] {
        TvxPopupMenu* menu = Tile->CommonPopupMenus->PopupMenuAttendee;
        releasingWasShown = menu->GetIsOpen() && Tile->GetPopupShowing();
        Tile->ReleaseView();
        ProcessMessages();
        aliveWhileOpen = tile.Get() != nullptr;
        menu->CloseMenu();
    });
    // A right click on the picture opens the attendee's menu.
    Form.MouseMove({}, 160, 120);
    Form.MouseDown(mbRight, {ssRight}, 160, 120);
    Form.MouseUp(mbRight, {}, 160, 120);
    EXPECT_TRUE(releasingWasShown);
    EXPECT_TRUE(aliveWhileOpen);
    EXPECT_TRUE(RunUntil([&] { return tile.Get() == nullptr; }, 20000));
    Tile = nullptr;
}

} // namespace
