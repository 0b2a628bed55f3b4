/*
 * Encodes small synthetic pictures and checks parameter rounding, padding, the decoder's start on
 * a key picture and what ffprobe makes of the stream. Grey draws a moving striped picture and
 * Encode runs a series of them through one encoder, giving a packet per picture. The decoder tests
 * feed those packets back, in order or cut and damaged.
 */
#include "media/vxMpeg4SpCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "testing/TestSupport.h"

namespace {

// Draws vertical stripes 8 pixels wide that alternate between level and level + 20, and n shifts
// them so that successive pictures differ. With level 150 and n 0, x = 4 gives 150 and x = 8 gives
// 170. Levels above 235 would wrap in the uint8_t. The function returns void because ASSERT_TRUE
// needs that.
void Grey(TvxVideoFrame& f, uint8_t level, int n) {
    TvxVideoFrameData d;
    ASSERT_TRUE(f.Map(TMapAccess::Write, d));
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x)
            d.YStart[y * f.YStride() + x] = uint8_t(level + ((x + n) / 8 % 2) * 20);
    for (int y = 0; y < f.Height() / 2; ++y)
        for (int x = 0; x < f.Width() / 2; ++x)
            d.UStart[y * f.UStride() + x] = d.VStart[y * f.VStride() + x] = 128;
}

// The frame has the unpadded size from the parameters, so padding is left to the encoder. types
// may be null when the caller does not need the picture kinds.
std::vector<TBytes> Encode(TvxMpeg4SpVideoEncoderParams& p, int count, std::vector<TvxVideoFrameType>* types) {
    TvxMpeg4SpVideoEncoder enc(p);
    TvxVideoFrame f(p.GetWidth(), p.GetHeight(), cfYuv420);
    std::vector<TBytes> out;
    for (int i = 0; i < count; ++i) {
        Grey(f, 150, i);
        const uint8_t* data;
        int size;
        const TvxVideoFrameType t = enc.EncodeFrame(f, data, size);
        if (types) types->push_back(t);
        // The bytes are copied before the next EncodeFrame call, since the pointer refers to
        // memory that this function does not own.
        out.emplace_back(data, data + size);
    }
    return out;
}

} // namespace

TEST(TvxMpeg4SpVideoEncoderParams, RatesSizesAndQuantiser) {
    TvxMpeg4SpVideoEncoderParams p;
    // The first element spells out std::pair because the loop takes its element type from it; the
    // bare braces after it could not be deduced alone.
    for (auto [in, stored] : {std::pair{3.0, 5}, {5.4, 5}, {6.0, 6}, {15.0, 15}, {29.6, 30}, {60.0, 30}}) {
        p.SetFrameRate(in);
        EXPECT_EQ(p.GetFrameRate(), stored) << in;
    }
    for (auto [in, stored] : {std::pair{1, 2}, {2, 2}, {17, 17}, {31, 31}, {40, 31}}) {
        p.SetQScale(in);
        EXPECT_EQ(p.QScale(), stored) << in;
    }
    p.SetWidth(100);
    p.SetHeight(75);
    EXPECT_EQ(p.GetWidth(), 100);
    EXPECT_EQ(p.Settings().LumaWidth, 112u);
    EXPECT_EQ(p.Settings().LumaHeight, 80u);
    try {
        p.SetSrcColorFormat(cfRgb16);
        FAIL();
    } catch (const EvxCodecError& e) {
        EXPECT_EQ(e.Message(), u"The Mpeg4Sp encoder only accepts the YUV420 color format");
    }
    p.SetFrameRate(25);
    p.SetDefaultBitrate();
    // The padded sides count: sqrt(112 * 80) is about 94.66, and times 30 and 25 that gives 70992
    // after the cast.
    EXPECT_EQ(p.Bitrate(), uint32_t(std::sqrt(112.0 * 80) * 30 * 25));
}

TEST(TvxMpeg4SpVideoEncoder, OddSizesArePaddedBlack) {
    TvxMpeg4SpVideoEncoderParams p;
    p.SetWidth(100);
    p.SetHeight(75);
    // With an interval of 5, pictures 0 and 5 are key pictures, so six pictures are enough to see
    // the second one.
    p.SetKeyFrameInterval(5);
    std::vector<TvxVideoFrameType> types;
    const auto packets = Encode(p, 6, &types);
    EXPECT_EQ(types[0], ftIntraFrame);
    EXPECT_EQ(types[1], ftInterFrame);
    EXPECT_EQ(types[5], ftIntraFrame);
    EXPECT_EQ(packets[0][3], 0xB0);
    TvxMpeg4SpVideoDecoderParams dp;
    TvxMpeg4SpVideoDecoder dec(dp);
    TvxVideoFrame* out = nullptr;
    ASSERT_TRUE(dec.DecodeFrame(packets[0].data(), int(packets[0].size()), out));
    EXPECT_EQ(dec.Header().Width(), 112);
    EXPECT_EQ(dec.Header().Height(), 80);
    EXPECT_EQ(dec.LastFrameType(), ftIntraFrame);
    TvxVideoFrameData d;
    ASSERT_TRUE(out->Map(TMapAccess::Read, d));
    // Column 4 lies in the first stripe of picture 0, whose level is 150. The tolerance of 6
    // allows for lossy coding.
    EXPECT_NEAR(d.YStart[10 * out->YStride() + 4], 150, 6);  // the picture, top left
    // Row 78 is below the 75 picture rows and column 110 is right of the 100 picture columns. The
    // next check stays at row 10 and so tests the right margin alone. Luma 16 is black in video
    // range.
    EXPECT_NEAR(d.YStart[78 * out->YStride() + 110], 16, 6); // the padding
    EXPECT_NEAR(d.YStart[10 * out->YStride() + 108], 16, 6);
    // with the size given, the decoder reports the picture alone
    TvxMpeg4SpVideoDecoderParams sized;
    sized.ImageWidth = 100;
    sized.ImageHeight = 75;
    TvxMpeg4SpVideoDecoder dec2(sized);
    ASSERT_TRUE(dec2.DecodeFrame(packets[0].data(), int(packets[0].size()), out));
    EXPECT_EQ(out->Width(), 100);
    EXPECT_EQ(out->Height(), 75);
}

TEST(TvxMpeg4SpVideoDecoder, WaitsForAKeyPictureAndSurvivesDamage) {
    TvxMpeg4SpVideoEncoderParams p;
    // Both sides are already multiples of 16, so no padding enters this test.
    p.SetWidth(64);
    p.SetHeight(48);
    const auto packets = Encode(p, 3, nullptr);
    TvxMpeg4SpVideoDecoderParams dp;
    dp.DstColorFormat = cfRgb32;
    TvxMpeg4SpVideoDecoder dec(dp);
    TvxBitmap* bitmap = nullptr;
    EXPECT_FALSE(dec.DecodeFrame(packets[1].data(), int(packets[1].size()), bitmap)); // ignored
    EXPECT_EQ(dec.LastFrameType(), ftDefaultFrame);
    ASSERT_TRUE(dec.DecodeFrame(packets[0].data(), int(packets[0].size()), bitmap));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 64);
    // The same packet that was ignored above now decodes, because the key picture it depends on
    // has been seen.
    EXPECT_TRUE(dec.DecodeFrame(packets[1].data(), int(packets[1].size()), bitmap));
    EXPECT_EQ(dec.LastFrameType(), ftInterFrame);
    const TBytes& key = packets[0];
    // Cuts the key picture at 4, 9, 14 bytes and so on. From 34 on, a byte near the end is damaged
    // too: with a cut of 34 it is the byte at index 31. A fresh decoder per round keeps one bad
    // packet from affecting the next. The result is not checked: success, false and EvxCodecError
    // all pass.
    for (size_t cut = 4; cut < key.size(); cut += 5) {
        TvxMpeg4SpVideoDecoder fresh(dp);
        TBytes bad(key.begin(), key.begin() + int64_t(cut));
        if (cut > 30) bad[cut - 3] ^= 0xA5;
        TvxVideoFrame* out;
        try {
            fresh.DecodeFrame(bad.data(), int(bad.size()), out);
        } catch (const EvxCodecError&) {
        }
    }
}

TEST(TvxMpeg4SpVideoEncoder, FfprobeSeesSimpleProfile) {
    VX_REQUIRE_PROGRAM("ffprobe");
    TvxMpeg4SpVideoEncoderParams p;
    p.SetWidth(160);
    p.SetHeight(120);
    p.SetFrameRate(15);
    const auto packets = Encode(p, 10, nullptr);
    vxtest::TempDir dir;
    const std::string file = dir.File("camera.m4v");
    {
        // The inner scope closes the file, and so flushes it, before ffprobe opens it. Binary mode
        // keeps the bytes unchanged on systems that translate line ends.
        std::ofstream out(file, std::ios::binary);
        for (const auto& pk : packets)
            out.write(reinterpret_cast<const char*>(pk.data()), std::streamsize(pk.size()));
    }
    std::string output;
    // The nw=1 option leaves out section headers, so the output is plain key=value lines that can
    // be searched.
    ASSERT_EQ(vxtest::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                  "stream=codec_name,profile,width,height", "-of", "default=nw=1", file},
                                 &output),
              0)
        << output;
    EXPECT_NE(output.find("codec_name=mpeg4"), std::string::npos) << output;
    EXPECT_NE(output.find("profile=Simple Profile"), std::string::npos) << output;
    // The width of 160 is a multiple of 16 and needs no padding, whereas 120 rows are coded as
    // 128.
    EXPECT_NE(output.find("width=160"), std::string::npos) << output;
}
