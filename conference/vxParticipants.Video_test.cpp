// A participant's video decoding on its own, fed with real coded pictures: the order rules, recovery at
// the next key picture, and the snapshot kept across a decoder replacement.
#include <gtest/gtest.h>

#include <cmath>

#include "common/vxBitmap.h"
#include "conference/vxParticipants.h"
#include "media/vxH264Codec.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Feeds coded H.264 pictures to one participant through TConferenceUsers and checks what is
// painted and what can be read back. CodedPictures makes a key picture followed by inter pictures,
// and the fixture adds the participant, selects the codec and counts the calls of the Paint hook.
// The tests choose the frame numbers passed to Feed themselves, which lets them play losses and
// restarts with the same few packets.
const String cBob = u"cn=bob";
constexpr int cW = 160, cH = 120;

// Coded pictures of a moving gradient: the first a key picture, then inter pictures.
std::vector<TBytes> CodedPictures(int lCount, std::vector<std::vector<uint8_t>>* lSources = nullptr) {
    TvxH264VideoEncoderParams p;
    p.SetWidth(cW);
    p.SetHeight(cH);
    p.SetSrcColorFormat(cfRgb32);
    TvxH264VideoEncoder enc(p);
    TvxBitmap pic(cW, -cH);
    std::vector<TBytes> out;
    for (int i = 0; i < lCount; ++i) {
        TBitmapData b;
        pic.Map(TMapAccess::Write, b);
        for (int y = 0; y < cH; ++y)
            for (int x = 0; x < cW; ++x) {
                uint8_t* px = b.Data + (y * cW + x) * 4;
                px[0] = uint8_t(x * 255 / cW);
                // This channel moves on by 8 with each picture, so the inter pictures have a
                // change to code.
                px[1] = uint8_t((y + i * 4) * 2);
                px[2] = uint8_t(((x + y) / 8 % 2) * 200);
                px[3] = 255;
            }
        if (lSources) lSources->emplace_back(b.Data, b.Data + cW * cH * 4);
        TvxVideoFrame frame(&pic);
        const uint8_t* data;
        int size;
        enc.EncodeFrame(frame, i == 0 ? ftIntraFrame : ftDefaultFrame, data, size);
        TBytes packet(data, data + size);
        // AddVideoPacket takes these 64 bytes off the size again; without them it would cut off
        // the end of the coded data.
        packet.resize(packet.size() + 64, 0); // as the packet handler hands it over
        out.push_back(packet);
    }
    return out;
}

class Decoding : public ::testing::Test {
  protected:
    void SetUp() override {
        TConferenceUserVideoHooks hooks;
        // PacketsWaiting is left unset, so no paint is skipped and Paints equals the number of
        // pictures decoded.
        hooks.Paint = [this](const String&) { ++Paints; };
        Users.SetVideoHooks(hooks);
        ASSERT_TRUE(Users.Add(cBob));
        Users.SetVideo(cBob, cW, cH, vcH264);
    }
    void Feed(int lFrame, const TBytes& lPacket) { Users.AddVideoPacket(cBob, lFrame, lPacket, NowUTCDateTime()); }
    TConferenceUsers Users;
    int Paints = 0;
};

TEST_F(Decoding, PicturesOutOfOrderWaitForTheNextKeyPicture) {
    const auto p = CodedPictures(8);
    Feed(2, p[1]);
    Feed(3, p[2]);
    EXPECT_EQ(Paints, 0) << "nothing before the first key picture";
    EXPECT_EQ(Users.GetVideoBitmap(cBob), nullptr);
    Feed(1, p[0]);
    Feed(2, p[1]);
    Feed(3, p[2]);
    EXPECT_EQ(Paints, 3);
    // The last frame was 3, and 5 - 3 is not 1, so this picture and the two after it are dropped
    // although 5, 6 and 7 follow each other.
    Feed(5, p[4]); // 4 was lost
    Feed(6, p[5]);
    Feed(7, p[6]);
    EXPECT_EQ(Paints, 3) << "a gap skips pictures until the next key picture";
    Feed(1, p[0]);
    EXPECT_EQ(Paints, 4);
    int32_t w, h;
    Users.GetVideoResolution(cBob, w, h);
    EXPECT_EQ(w, cW);
    EXPECT_EQ(h, cH);
}

TEST_F(Decoding, DamagedPictureIsDroppedAndTheStreamRecoversAtTheKeyPicture) {
    const auto p = CodedPictures(4);
    Feed(1, p[0]);
    TBytes cut(p[1].begin(), p[1].begin() + 6); // the start code and a piece of a header
    cut.resize(cut.size() + 64, 0);
    TBytes garbage = p[2];
    // Starts after the first 4 bytes and stops before the 64 spare ones, so only coded data is
    // damaged.
    for (size_t i = 4; i + 64 < garbage.size(); i += 3)
        garbage[i] ^= 0x5A;
    Feed(2, cut);
    Feed(3, garbage);
    Feed(1, p[0]);
    // Only the two key pictures are certain to paint; whether the decoder makes something of the
    // damaged ones is left open.
    ASSERT_GE(Paints, 2);
    // The picture after the key picture is what a fresh decoder makes of that key picture.
    TvxH264VideoDecoderParams dp;
    TvxH264VideoDecoder clean(dp);
    TvxBitmap* reference = nullptr;
    ASSERT_TRUE(clean.DecodeFrame(p[0].data(), int(p[0].size()) - 64, reference));
    TBitmapData r;
    ASSERT_TRUE(reference->Map(TMapAccess::Read, r));
    double mse = 0;
    ASSERT_TRUE(Users.WithVideoBitmap(cBob, [&](TvxBitmap& b, TDateTime) {
        TBitmapData d;
        ASSERT_TRUE(b.Map(TMapAccess::Read, d));
        // Steps by pixel and compares three of its four bytes, leaving out the last.
        for (int i = 0; i < cW * cH * 4; i += 4)
            for (int c = 0; c < 3; ++c) {
                const double e = double(d.Data[i + c]) - double(r.Data[i + c]);
                mse += e * e;
            }
    }));
    // The mean squared error over 160 * 120 * 3 = 57600 samples; below 1.0 no trace of the damage
    // remains visible.
    EXPECT_LT(mse / (cW * cH * 3), 1.0);
}

TEST_F(Decoding, NewSizeKeepsTheLastPictureAsSnapshot) {
    const auto p = CodedPictures(2);
    Feed(1, p[0]);
    ASSERT_EQ(Paints, 1);
    // 255 keeps H.264 and changes only the size. The old decoder goes, so the picture read next is
    // the snapshot, still 160 wide and not 320.
    Users.SetVideo(cBob, 320, 240, 255);
    TvxBitmap* snapshot = Users.GetVideoBitmap(cBob);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->Width(), cW);
    int32_t w, h;
    Users.GetVideoResolution(cBob, w, h);
    EXPECT_EQ(w, cW) << "the snapshot's size until the new decoder gives a picture";
    EXPECT_EQ(h, cH);
}

} // namespace
