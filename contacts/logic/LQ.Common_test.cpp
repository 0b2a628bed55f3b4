// The shared routines: presence words, display texts, pictures and their fall-backs, random texts, and the
// still picture from the file camera.
#include "contacts/logic/LQ.Common.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/fmx/FMX.Graphics.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// A word outside the known list, such as "brb", and the empty text both give csDefault, the same
// state as the word "unknown", so a caller cannot tell them apart by the result.
TEST(LQCommon, PresenceWordsReadInAnyCase) {
    const struct {
        const char16_t* Word;
        TPresenceState State;
    } cases[] = {{u"online", csOnline},       {u"ONLINE", csOnline},   {u"Busy", csBusy},       {u"away", csAway},
                 {u"invisible", csInvisible}, {u"offline", csOffline}, {u"pending", csPending}, {u"unknown", csDefault},
                 {u"brb", csDefault},         {u"", csDefault}};
    for (const auto& c : cases)
        EXPECT_EQ(InternalStatusStrToStatusType(c.Word), c.State) << UTF8Encode(c.Word);
    // The display texts are not the reverse of the words above: csInvisible shows "Appear offline"
    // although "offline" reads as csOffline, and csNA shows as "Online".
    EXPECT_EQ(PresenceStateToUIString(csInvisible), u"Appear offline");
    EXPECT_EQ(PresenceStateToUIString(csNA), u"Online");
    EXPECT_EQ(PresenceStateToUIString(csDefault), u"Appear as Last Login Status");
}

TEST(LQCommon, LoneLineFeedsBecomeCarriageReturnLineFeed) {
    EXPECT_EQ(ConvertDisplayMessage(u"a\nb"), u"a\r\nb");
    // Pairs that are already complete must stay as they are; replacing each line feed blindly
    // would turn "a\r\nb" into "a\r\r\nb".
    EXPECT_EQ(ConvertDisplayMessage(u"a\r\nb\r\n"), u"a\r\nb\r\n");
    EXPECT_EQ(ConvertDisplayMessage(u"\n\n"), u"\r\n\r\n");
}

TEST(LQCommon, PicturesAndTheirFallBacks) {
    TBitmap bitmap;
    // A single byte cannot be a picture, so loading fails and the two flags decide whether the
    // built-in picture steps in.
    TBytesStream one(TBytes{7});
    // The result tells that the built-in picture was used, not that loading worked. It is true
    // here with both flags set, and false below when the last flag is off or when a null stream
    // comes with the first flag off.
    EXPECT_TRUE(LoadPictureOrDefault(bitmap, &one, true, true));
    TBytesStream expected(BuiltInPicture(bpDefaultPicture));
    TBitmap fallback;
    ASSERT_TRUE(fallback.LoadFromStream(expected));
    EXPECT_EQ(bitmap.GetPixel(0, 0), fallback.GetPixel(0, 0));
    EXPECT_FALSE(LoadPictureOrDefault(bitmap, &one, true, false));
    EXPECT_FALSE(LoadPictureOrDefault(bitmap, nullptr, false, true));

    TBitmap real(3, 2);
    real.Clear(0xFF336699);
    TBytesStream png;
    ASSERT_TRUE(real.SaveToStream(png));
    // A good picture also gives false, so false alone does not mean failure. PNG keeps colours
    // exactly, which is why the far corner pixel can be compared without a tolerance.
    EXPECT_FALSE(LoadPictureOrDefault(bitmap, &png, true, true));
    EXPECT_EQ(bitmap.GetWidth(), 3);
    EXPECT_EQ(bitmap.GetPixel(2, 1), 0xFF336699u);
}

TEST(LQCommon, StreamsUrlsAndRandomTexts) {
    TMemoryStream stream;
    // Empty bytes and a null target are both refused with false.
    EXPECT_FALSE(BytesToMemoryStream({}, &stream));
    EXPECT_FALSE(BytesToMemoryStream({1}, nullptr));
    EXPECT_TRUE(BytesToMemoryStream({1, 2}, &stream));
    TMemoryStream copy;
    // The position stands at the end of the two bytes, yet the copy must hold both: the whole
    // content is copied, not the rest from the position on.
    stream.SetPosition(2);
    CopyMemoryStream(stream, copy);
    EXPECT_EQ(copy.GetSize(), 2);
    // The tail starts at the last slash and keeps that slash and the query, so "/a" is dropped. A
    // text without a slash comes back whole.
    EXPECT_EQ(GetURLTail(u"http://h/a/join?dn=x"), u"/join?dn=x");
    EXPECT_EQ(GetURLTail(u"plain"), u"plain");
    // With 36 possible characters in 22 places, two evenly drawn texts are equal about once in
    // 10^34 tries, so comparing them is not a source of chance failures.
    const String a = RandomString(22), b = RandomString(22);
    EXPECT_EQ(a.size(), 22u);
    EXPECT_NE(a, b);
    for (char16_t c : a)
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
}

TEST(StillImageCapture, TheRgbFormatIsChosenOverYuy2OfTheSameSize) {
    const std::vector<TCaptureFormatInfo> formats = {
        {u"YUY2", 16, 640, 480, 30}, {u"YUY2", 16, 320, 240, 30}, {u"RGB", 24, 320, 240, 30}};
    // The result is an index into the list. RGB at 320x240 wins with index 2, YUY2 of that size is
    // taken when RGB is absent, and a list with just 640x480 gives -1.
    EXPECT_EQ(ChooseStillImageFormat(formats), 2);
    EXPECT_EQ(ChooseStillImageFormat({formats[0], formats[1]}), 1);
    EXPECT_EQ(ChooseStillImageFormat({formats[0]}), -1);
}

struct FileCameraTest : ::testing::Test {
    vxtest::TempDir Dir;
    void SetUp() override {
        VX_REQUIRE_PROGRAM("ffmpeg");
        const std::string clip = Dir.File("still.mkv");
        // The clip is two seconds of one flat colour, 60 frames, stored with the lossless ffv1
        // codec so that the colour can be checked after decoding.
        ASSERT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                      "-i", "color=c=0x204080:size=320x240:rate=30", "-t", "2", "-c:v", "ffv1", clip}),
                  0);
        SetVideoCaptureFile(clip);
    }
    // The capture file is set outside the fixture object, so it has to be emptied here or later
    // tests would still find the file camera.
    void TearDown() override { SetVideoCaptureFile(""); }
};

TEST_F(FileCameraTest, AFrameArrivesAndBecomesThePicture) {
    TStillImageCapture capture;
    ASSERT_FALSE(capture.GetVideoDevices().empty());
    // The test takes the last listed device as the file's camera, so cameras of the machine listed
    // before it do not disturb it.
    const String camera = capture.GetVideoDevices().back().Name;
    // Atomic, so that the count stays right if the handler runs on another thread than the test.
    std::atomic<int> changed{0};
    capture.FOnFrameChanged = [&](TObject*) { ++changed; };
    capture.SetCameraName(camera);
    capture.SetEnabled(true);
    ASSERT_TRUE(capture.GetEnabled());
    // The main thread keeps asking while frames come in, as the settings page does.
    TBitmap* picture = nullptr;
    ASSERT_TRUE(
        RunUntil([&] { return capture.HasBitMap() && (picture = capture.GetVideoBitmap()) != nullptr; }, 10000));
    EXPECT_EQ(picture->GetWidth(), 320);
    EXPECT_EQ(picture->GetHeight(), 240);
    // The pixel is laid out as alpha, red, green, blue from the top byte down. Red 0x20 and blue
    // 0x80 lie far enough apart that swapped channels would fail, while the tolerance of 6 allows
    // for rounding in colour conversion.
    const TAlphaColor pixel = picture->GetPixel(160, 120);
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 0x20, 6);
    EXPECT_NEAR(int(pixel & 0xFF), 0x80, 6);
    TBitmap* copy = new TBitmap(1, 1);
    ASSERT_TRUE(RunUntil(
        [&] {
            // The pointer itself is replaced, and a call without a frame leaves it null, so the
            // call is repeated until a picture is there. The width of 320 below shows that the 1x1
            // bitmap is gone, and the test deletes the copy it received.
            capture.CreateCopyVideoBitmap(copy);
            return copy != nullptr;
        },
        10000));
    EXPECT_EQ(copy->GetWidth(), 320);
    delete copy;
    EXPECT_GT(changed.load(), 0);
    capture.SetEnabled(false);
    EXPECT_FALSE(capture.GetEnabled());
}

TEST(StillImageCapture, WithoutACameraNothingBlocks) {
    SetVideoCaptureFile("");
    TStillImageCapture capture;
    capture.SetCameraName(u"no such camera");
    capture.SetEnabled(true);
    // Enabling without a matching camera is no error for the caller; the capture simply stays
    // disabled, so GetEnabled has to be asked afterwards.
    EXPECT_FALSE(capture.GetEnabled());
    EXPECT_FALSE(capture.HasBitMap());
    EXPECT_EQ(capture.GetVideoBitmap(), nullptr);
    TBitmap* copy = new TBitmap(2, 2);
    capture.CreateCopyVideoBitmap(copy);
    // The caller's 2x2 bitmap is not kept as a fall-back: without a frame the pointer comes back
    // null.
    EXPECT_EQ(copy, nullptr);
}

} // namespace
