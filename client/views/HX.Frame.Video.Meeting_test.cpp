// The video area in a meeting of the local meeting server: three engines, two of them with file cameras;
// the test plays the presenter of the first (a tile per painted video, a repaint per frame) and reads what
// the area shows. Bob's tile shows Bob's camera above 30 dB over its picture, scaled; Ada's own tile
// follows her camera's state.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/views/HX.Frame.Video.h"
#include "client/views/HX.Frame.VideoView.h"
#include "client/views/testing/FakeVideoLogic.h"
#include "conference/vxEngineTestFixture.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/video/VideoCapture.h"

namespace {

const String cAda = u"cn=ada", cBob = u"cn=bob", cEve = u"cn=eve";

class VideoAreaMeeting : public vxtest::MeetingFixture<vxtest::MeetingClient> {
  protected:
    VideoAreaMeeting() : MeetingFixture(u"cn=videos") {}
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void TearDown() override {
        // The handler stays: the video thread may be in it; it does nothing once this is false.
        Presenting = false;
        for (auto& p : Peers)
            p->Engine->StopCamera();
        ProcessMessages();
        delete Frame;
        Frame = nullptr;
        ProcessMessages();
        MeetingFixture::TearDown();
        SetVideoCaptureFile("");
    }
    std::string Clip(const std::string& lName, const std::string& lFilter) {
        const std::string clip = Dir.File(lName + ".mkv");
        EXPECT_EQ(
            vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=640x480:rate=30" + lFilter, "-t", "3", "-c:v", "ffv1", clip}),
            0);
        return clip;
    }
    // The file camera is one for the whole process (a new file is a camera plugged in, which every running
    // engine switches to), so every peer sends the same clip; the start is told from the main loop.
    void StartCamera(vxtest::MeetingClient& lPeer) {
        lPeer.Engine->OnConferenceVideoGetPreferredStartupResolution = [](TObject*, int32_t& w, int32_t& h) {
            w = 640;
            h = 480;
        };
        bool started = false;
        lPeer.Engine->OnVideoStarted = [&started](TObject*) { started = true; };
        int32_t failed = -1;
        lPeer.Engine->OnVideoFailed = [&failed](TObject*, int32_t lStep) { failed = lStep; };
        lPeer.Engine->SetVideoDevice(u"", false);
        WaitFor([&] { return started || failed >= 0; });
        lPeer.Engine->OnVideoStarted = nullptr;
        lPeer.Engine->OnVideoFailed = nullptr;
        EXPECT_TRUE(started) << "failed at step " << failed;
    }
    vxtest::TempDir Dir;
    std::atomic<bool> Presenting{true};
    TFakeVideoLogicScope Logic;
    TForm Form{nullptr};
    TFrameVideo* Frame = nullptr;
};

// The best PSNR of the picture against any of the reference frames (BGRA, lWidth x lHeight each), over
// averages of 8 x 8 pixels: the scalers of the painter and of the reference filter differently, and the
// averages compare the pictures rather than the filters.
double BestPsnr(const std::vector<uint8_t>& lPicture, const std::string& lReference, int lWidth, int lHeight,
                int lInset) {
    constexpr int cBlock = 8;
    const size_t frameBytes = size_t(lWidth) * size_t(lHeight) * 4;
    const auto average = [&](const uint8_t* lFrame, int X, int Y, int C) {
        int sum = 0;
        for (int y = Y; y < Y + cBlock; ++y)
            for (int x = X; x < X + cBlock; ++x)
                sum += lFrame[(size_t(y) * size_t(lWidth) + size_t(x)) * 4 + size_t(C)];
        return double(sum) / (cBlock * cBlock);
    };
    double best = 0;
    for (size_t f = 0; f + frameBytes <= lReference.size(); f += frameBytes) {
        const auto* ref = reinterpret_cast<const uint8_t*>(lReference.data() + f);
        double sum = 0;
        size_t n = 0;
        for (int y = lInset; y + cBlock <= lHeight - lInset; y += cBlock)
            for (int x = lInset; x + cBlock <= lWidth - lInset; x += cBlock)
                for (int c = 0; c < 3; ++c) {
                    const double d = average(lPicture.data(), x, y, c) - average(ref, x, y, c);
                    sum += d * d;
                    ++n;
                }
        const double mse = sum / double(n);
        best = std::max(best, mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
    }
    return best;
}

TEST_F(VideoAreaMeeting, AreaShowsTheOthersCamerasAndTheOwnTileFollowsItsState) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    const std::string bobClip = Clip("bob", "");
    // An engine lists the file camera that is set when it is made.
    SetVideoCaptureFile(bobClip);
    vxtest::MeetingClient& ada = Join(cAda);
    vxtest::MeetingClient& bob = Join(cBob);
    StartCamera(bob);
    vxtest::MeetingClient& eve = Join(cEve);
    StartCamera(eve);

    Logic->SetEngine(ada.Engine.get());
    Logic->SetMyDN(cAda);
    Logic->SetShowNames(false);
    Form.SetBounds(10, 10, 1000, 420);
    Frame = new TFrameVideo(&Form);
    Frame->SetParent(&Form);
    Frame->SetAlign(TAlignLayout::Client);
    Logic->SetArea(Frame);
    Form.Show();
    // Ada's presenter: frames are painted on the video thread, their tiles made and repainted on the main one.
    ada.Engine->OnUserVideoPaint = [this](TObject*, const String& lDN) {
        if (!Presenting) return;
        TThread::Queue(nullptr, [this, lDN] {
            if (!Presenting || !Frame) return;
            if (!Frame->GetView(lDN)) {
                Logic->AddUser(lDN);
                Frame->CreateVideoView(lDN);
                EventDispatcher()->NotifyEvent(nullptr, cEventVideoAdded, lDN);
            }
            if (TVideoView* v = Frame->GetView(lDN)) v->PaintView();
        });
    };
    ada.Engine->SetUserVideoRequestState(cBob, vrsPlay);
    ada.Engine->SetUserVideoRequestState(cEve, vrsPlay);
    // Offscreen nothing paints the window by itself: each look at it paints it, as the window system would.
    ASSERT_TRUE(WaitFor([&] {
        Form.MakeScreenshot(1);
        for (const String& dn : {cBob, cEve}) {
            TVideoView* v = Frame->GetView(dn);
            if (!v || v->GetLastPictureRect().Width() <= 0 || ada.Engine->GetUserVideoWidth(dn) != 640) return false;
        }
        return true;
    })) << "bob's tile "
        << (Frame->GetView(cBob) != nullptr) << ", eve's " << (Frame->GetView(cEve) != nullptr) << ", bob's camera "
        << int(bob.Engine->GetVideoState()) << ", eve's " << int(eve.Engine->GetVideoState()) << ", bob at ada "
        << ada.Engine->GetUserVideoWidth(cBob) << ", eve " << ada.Engine->GetUserVideoWidth(cEve);
    TVideoView* bobTile = Frame->GetView(cBob);
    EXPECT_EQ(Frame->GetVideoCanvasCount(), 2);
    EXPECT_EQ(ada.Engine->GetUserVideoWidth(cBob), 640);

    EXPECT_FALSE(Frame->LabelEmpty->GetVisible());
    // Bob's picture where the tile shows it once the tiles stopped sliding, against Bob's source scaled to
    // that size.
    ASSERT_TRUE(RunUntil([] { return TAnimation::RunningCount() == 0; }, 20000));
    Form.MakeScreenshot(1); // lays out and paints once, so the rectangle is the one painted
    const TRectF pic = bobTile->GetLastPictureRect();
    const TPointF at = bobTile->PaintBox->LocalToAbsolute(pic.TopLeft());
    const int w = int(pic.Width()) / 2 * 2, h = int(pic.Height()) / 2 * 2;
    ASSERT_GT(w, 100);
    const std::string reference = Dir.File("bob.bgra");
    ASSERT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", bobClip,
                                  "-vf", "scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=area", "-f",
                                  "rawvideo", "-pix_fmt", "bgra", reference}),
              0);
    const std::unique_ptr<TBitmap> shot = Form.MakeScreenshot(1);
    ASSERT_EQ(bobTile->GetLastPictureRect(), pic) << "the same place in both pictures";
    std::vector<uint8_t> picture(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = uint32_t(shot->GetPixel(int(std::lround(at.X)) + x, int(std::lround(at.Y)) + y));
            const uint8_t bgra[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255};
            std::memcpy(&picture[(size_t(y) * size_t(w) + size_t(x)) * 4], bgra, 4);
        }
    const double psnr = BestPsnr(picture, vxtest::ReadFileBytes(reference), w, h, 2);
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("video-area-meeting.png")));
    RecordProperty("psnr", std::to_string(psnr));
    std::printf("PSNR of Bob's tile, %d x %d: %.2f dB\n", w, h, psnr);
    EXPECT_GT(psnr, 30.0) << w << " x " << h;

    // Ada's own tile, with the state her engine reports as Bob asks for her camera and lets it go.
    Logic->AddUser(cAda);
    auto* own = dynamic_cast<TVideoView*>(Frame->CreateVideoView(cAda));
    ASSERT_NE(own, nullptr);
    StartCamera(ada);
    for (const auto& step : {std::pair{vrsPlay, vsPlaying}, {vrsStop, vsStopped}}) {
        const TVideoState state = step.second;
        bob.Engine->SetUserVideoRequestState(cAda, step.first);
        ASSERT_TRUE(WaitFor([&] { return ada.Engine->GetVideoState() == state; })) << int(state);
        own->SetVideoState(ada.Engine->GetVideoState());
        EXPECT_EQ(own->GetVideoState(), state);
        EXPECT_TRUE(own->ButtonVideo->GetVisible());
    }
    EXPECT_EQ(Frame->GetVideoCanvasCount(), 3);
}

} // namespace
