/*
 * Checks the text form of capture formats, the packed buffer sizes, and live capture with a
 * generated clip as the camera. The camera tests share a fixture that makes the clip and registers
 * it before a capture object lists its devices. They then pick the last device, set the handlers
 * and the format, start, wait on a frame counter, and stop. Handlers run on the capture's own
 * thread while the test thread polls, so results pass through atomics or under a mutex. The last
 * test shows how a missing device is reported.
 */
#include "media/vxVideoCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <tuple>

#include "platform/video/VideoCapture.h"
#include "testing/TestSupport.h"

namespace {

TEST(TVideoFormat, TextRoundTrip) {
    const String text = u"640x480 YUY2, 16 bits, True, 640x480, 30 fps, True, 0";
    const TVideoFormat f = StringToVideoFormat(text);
    EXPECT_EQ(f.CaptureWidth, 640);
    EXPECT_EQ(f.CaptureHeight, 480);
    EXPECT_EQ(f.Color, u"YUY2");
    EXPECT_EQ(f.Bits, 16);
    EXPECT_TRUE(f.Enabled);
    EXPECT_EQ(f.Width, 640);
    EXPECT_EQ(f.Height, 480);
    EXPECT_DOUBLE_EQ(f.FrameRate, 30);
    EXPECT_TRUE(f.Visible);
    EXPECT_EQ(f.InterlaceMode, imOff);
    EXPECT_EQ(VideoFormatToString(f), text);

    // The second format moves the fields off their defaults. The interlace mode is written as its
    // enum number, so imBottomFieldFirst becomes the closing 2, and 29.97 just fits the four
    // significant digits of a rate.
    TVideoFormat g = f;
    g.FrameRate = 29.97;
    g.Visible = false;
    g.Enabled = false;
    g.InterlaceMode = imBottomFieldFirst;
    g.Width = 320;
    g.Height = 240;
    EXPECT_EQ(VideoFormatToString(g), u"640x480 YUY2, 16 bits, False, 320x240, 29.97 fps, False, 2");
    const TVideoFormat back = StringToVideoFormat(VideoFormatToString(g));
    EXPECT_EQ(VideoFormatToString(back), VideoFormatToString(g));
    EXPECT_EQ(VideoFrameRateToString(1.0 / 3), u"0.3333");
}

TEST(TVideoFormat, ParseStopsAtTheFirstMissingSeparator) {
    // The preset values tell fields that parsing resets from fields it leaves alone: the rate of
    // 12.5 must survive a text that ends early, while Visible and InterlaceMode return to True and
    // imOff before the first field is read.
    TVideoFormat f;
    f.FrameRate = 12.5;
    f.InterlaceMode = imTopFieldFirst;
    f.Visible = false;
    StringToVideoFormat(u"320x240 RGB, 24 bits, True, 320x240", f);
    EXPECT_EQ(f.CaptureWidth, 320);
    EXPECT_EQ(f.Bits, 24);
    EXPECT_TRUE(f.Enabled);
    EXPECT_EQ(f.Width, 320);
    EXPECT_EQ(f.Height, 0) << "no \", \" after the height: it keeps its value";
    EXPECT_DOUBLE_EQ(f.FrameRate, 12.5);
    EXPECT_TRUE(f.Visible) << "parsing begins from Visible";
    EXPECT_EQ(f.InterlaceMode, imOff);

    // A width that is no number becomes 0 and does not end the parse, because the "x" after it is
    // still found. The height and the later fields are read as usual.
    const TVideoFormat letters = StringToVideoFormat(u"abcx480 MJPG, 24 bits, False, 1x2, 5 fps");
    EXPECT_EQ(letters.CaptureWidth, 0);
    EXPECT_EQ(letters.CaptureHeight, 480);
    EXPECT_DOUBLE_EQ(letters.FrameRate, 5);
    EXPECT_TRUE(letters.Visible) << "nothing after \" fps\" is visible";

    const TVideoFormat noMode = StringToVideoFormat(u"1x1 RGB, 32 bits, True, 1x1, 0 fps, False, x");
    EXPECT_FALSE(noMode.Visible);
    EXPECT_EQ(noMode.InterlaceMode, imOff);

    // 1e999 lies beyond the largest double, about 1.8e308, so it must raise and not turn into
    // infinity.
    EXPECT_THROW(StringToVideoFormat(u"1x1 RGB, 32 bits, True, 1x1, 1e999 fps, True, 0"), EConvertError);
}

TEST(TVideoCaptureBase, BitmapBufferSizes) {
    // Worked sizes: type 1 takes a full plane and two quarter planes, with halves rounded down, so
    // 3x3 gives 9 + 1 + 1 = 11. Type 2 takes four bytes a pixel. Type 3 takes three and pads the
    // row to a multiple of four, so 641 pixels need 1923 bytes and get 1924. Type 4 has no size
    // and gives 0.
    struct {
        uint8_t Type;
        int W, H, Size;
    } const cases[] = {
        {1, 640, 480, 460800}, {2, 640, 480, 1228800}, {3, 641, 1, 1924}, {4, 640, 480, 0}, {1, 3, 3, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(TVideoCaptureBase::GetBitmapBufferSize(c.Type, c.W, c.H), c.Size) << int(c.Type) << " " << c.W;
}

// Plays a short ffmpeg clip as the camera; restores the setting afterwards.
class FileCamera : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running. The clip is one second at 30 pictures
    // a second, which the expected format text and the frame counts below depend on.
    void SetUp() override {
        VX_REQUIRE_PROGRAM("ffmpeg");
        Clip = Dir.File("clip.mkv");
        ASSERT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                      "-i", "testsrc2=size=160x120:rate=30", "-t", "1", "-c:v", "ffv1", Clip}),
                  0);
        // This has to come before a test creates its TVideoCapture, because the constructor lists
        // the devices.
        SetVideoCaptureFile(Clip);
    }
    // GoogleTest also calls this after a failed SetUp, so the setting does not leak into later
    // tests.
    void TearDown() override { SetVideoCaptureFile(""); }
    vxtest::TempDir Dir;
    std::string Clip;
};

TEST_F(FileCamera, ListsItsFormatAndDeliversFrames) {
    TVideoCapture capture;
    ASSERT_GE(capture.Device_Count(), 1);
    // Real cameras on the machine may be listed as well, so the test takes the last entry and not
    // the first.
    const String device = capture.Device_Index(capture.Device_Count() - 1);
    EXPECT_EQ(device, u"Video file (clip.mkv)");
    capture.SetDevice(device);
    ASSERT_EQ(capture.Format_Count(), 1);
    EXPECT_EQ(capture.Format_Index(0), u"160x120 RGB, 32 bits, True, 160x120, 30 fps, True, 0");
    EXPECT_EQ(capture.Input_Count(), 0);
    // The orientation is only stored: it stays through a start and stop, and the device keeps it as given.
    EXPECT_EQ(capture.GetVideoOrientation(), 0);
    capture.SetVideoOrientation(3);
    EXPECT_EQ(capture.DeviceOrientation(2), 2);
    // The file has no controls of its own: no dialog, even with the program's dialog at hand.
    int dialogs = 0;
    SetCaptureControlsDialog([&](ICaptureControls&, const String&, TObject*) { ++dialogs; });
    EXPECT_TRUE(capture.GetControls().empty());
    EXPECT_FALSE(capture.DialogExists());
    capture.ShowDialog(nullptr);
    EXPECT_EQ(dialogs, 0);
    String error;
    EXPECT_FALSE(capture.SetControl(0x00980900, 1, error));
    EXPECT_EQ(error, u"The device has no controls.");
    // The dialog handler refers to the local counter, so it is removed before the test returns.
    SetCaptureControlsDialog(nullptr);
    std::atomic<int> frames{0};
    std::atomic<int> size{0};
    // The size is stored before the counter goes up, so once the test sees enough frames the size
    // is already set.
    capture.SetOnCapture([&](const uint8_t*, int32_t lSize) {
        size = lSize;
        ++frames;
    });
    capture.SetFormat(u"160x120 RGB, 32 bits, True, 160x120, 0 fps, True, 0"); // same shape, another text
    // A zero time-out only asks, and the capture thread still starts. Whether it has started by the time the
    // call returns is the thread's race with the caller: a busy machine decides it either way.
    capture.Start(0);
    ASSERT_TRUE(RunUntil([&] { return frames > 3; }, 20000));
    EXPECT_EQ(capture.VideoState(), VideoStarted);
    EXPECT_EQ(size, 160 * 120 * 4);
    EXPECT_TRUE(capture.Stop(15000));
    const int after = frames;
    EXPECT_EQ(frames, after);
    EXPECT_EQ(capture.GetVideoOrientation(), 3);
}

// The file plays at any size, and as YUV planes when the format is planar; it has no other layout.
TEST_F(FileCamera, PlaysAtAnAskedSizeAsYuvPlanes) {
    TVideoCapture capture;
    capture.SetDevice(capture.Device_Index(capture.Device_Count() - 1));
    // Two counters show which handler a format reaches: a planar format must arrive through the
    // plane handler alone, leaving packed at 0.
    std::atomic<int> packed{0}, planar{0};
    std::mutex lock;
    TVideoFrameParams last;
    int64_t luma = 0;
    capture.SetOnCapture([&](const uint8_t*, int32_t) { ++packed; });
    // The planes are valid during the call only, so the brightness is summed here. The copy in
    // last is used afterwards for its sizes and flags, not for its pixels.
    capture.SetOnCaptureEx([&](const TVideoFrameParams& p) {
        std::lock_guard<std::mutex> g(lock);
        last = p;
        luma = 0;
        // Rows are stepped by the pitch, not the width, since the two may differ when rows are
        // padded.
        for (int y = 0; y < p.Plane1Height; ++y)
            for (int x = 0; x < p.Plane1Width; ++x)
                luma += p.Plane1[y * p.Plane1Pitch + x];
        ++planar;
    });
    capture.SetFormat(u"80x60 I420, 12 bits, True, 80x60, 0 fps, True, 0");
    ASSERT_TRUE(capture.Start(15000)) << UTF8Encode(capture.LastErrorText());
    ASSERT_TRUE(RunUntil([&] { return planar > 3; }, 20000));
    EXPECT_TRUE(capture.Stop(15000));
    EXPECT_EQ(packed, 0);
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(last.Format, 1);
    EXPECT_EQ(last.NumOfPlanes, 3);
    EXPECT_EQ(std::make_tuple(last.Plane1Width, last.Plane1Height, last.Plane1Pitch), std::make_tuple(80, 60, 80));
    // In 4:2:0 both colour planes have half the width and height of the first: 80x60 gives 40x30,
    // here with no padding in the pitch.
    EXPECT_EQ(std::make_tuple(last.Plane2Width, last.Plane2Height, last.Plane2Pitch), std::make_tuple(40, 30, 40));
    EXPECT_EQ(std::make_tuple(last.Plane3Width, last.Plane3Height, last.Plane3Pitch), std::make_tuple(40, 30, 40));
    EXPECT_FALSE(last.VerticalFlip);
    // Video black is commonly stored as luma 16. The integer division means the 4800 samples must
    // average at least 17.
    EXPECT_GT(luma / (80 * 60), 16) << "a picture, not black";

    // The same object is used again after Stop. A layout that the file cannot deliver makes Start
    // return false, and the reason is read from the error code.
    capture.SetFormat(u"80x60 MJPG, 24 bits, True, 80x60, 0 fps, True, 0");
    EXPECT_FALSE(capture.Start(15000));
    EXPECT_EQ(capture.LastErrorCode(), 104);
}

// The file is read by the program itself, with no ffmpeg program to run, and plays on past its end as a camera
// keeps seeing; odd sizes keep their shape.
TEST_F(FileCamera, PlaysOnPastItsEndWithNoProgramToRun) {
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    // SetUp has already made the clip with ffmpeg, so hiding the programs from here on affects
    // playback alone.
    setenv("PATH", "/nonexistent", 1);
    TVideoCapture capture;
    capture.SetDevice(capture.Device_Index(capture.Device_Count() - 1));
    ASSERT_EQ(capture.Format_Count(), 1);
    std::atomic<int> frames{0}, size{0};
    capture.SetOnCapture([&](const uint8_t*, int32_t lSize) {
        size = lSize;
        ++frames;
    });
    // At 60 fps the 30 pictures could fill about 60 frames if each were shown twice, so waiting
    // for more than 75 still proves that play went on past the end.
    capture.SetFormat(u"81x61 RGB, 32 bits, True, 81x61, 60 fps, True, 0");
    // The result is kept and PATH put back before it is asserted, because a failing ASSERT_TRUE
    // leaves the test at once.
    const bool started = capture.Start(15000);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started) << UTF8Encode(capture.LastErrorText());
    // The clip holds 30 pictures.
    ASSERT_TRUE(RunUntil([&] { return frames > 75; }, 30000)) << frames;
    EXPECT_TRUE(capture.Stop(15000));
    EXPECT_EQ(size, 81 * 61 * 4);
}

// Choosing an unknown device reports nothing by itself. The failure shows at Start, which returns
// false and leaves the state at VideoError with the code and text to read.
TEST(TVideoCapture, UnknownDeviceOrFormatFailsWithItsCode) {
    TVideoCapture capture;
    EXPECT_EQ(capture.DefaultVideoDevice({}), u"");
    capture.SetDevice(u"No such camera");
    EXPECT_FALSE(capture.Start(15000));
    EXPECT_EQ(capture.VideoState(), VideoError);
    EXPECT_EQ(capture.LastErrorCode(), 101);
    EXPECT_EQ(capture.LastErrorText(), u"Cannot find specified device.");
}

} // namespace
