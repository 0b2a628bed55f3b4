/*
 * Pins down the codec exception's text, the memory layouts of video frames, the formats that
 * frames refuse and the encoder defaults. The layout tests build frames that own their memory,
 * wrap a caller's buffer or sit over a bitmap, then compare strides and mapped pointers. A
 * negative line size means that the picture's top row lies last in memory.
 */
#include "media/vxCodec.h"

#include <gtest/gtest.h>

#include "media/vxH264Codec.h"

TEST(EvxCodecError, TextCarriesTheCodeWhenThereIsOne) {
    EXPECT_EQ(EvxCodecError(u"Invalid codec parameters").Message(), u"Invalid codec parameters");
    const EvxCodecError e(u"Error creating Mpeg4Sp Encoder", -3);
    EXPECT_EQ(e.Message(), u"Error creating Mpeg4Sp Encoder (code -3)");
    EXPECT_EQ(e.ErrorCode(), -3);
    EXPECT_EQ(EvxCodecError(u"Bad %s", {u"size"}, 7).Message(), u"Bad size (code 7)");
}

TEST(TvxVideoFrame, OwnedLayouts) {
    TvxVideoFrame yuv(5, 3, cfYuv420); // odd sides: chroma of (w div 2) x (h div 2)
    EXPECT_EQ(yuv.LineSize(), 5);
    EXPECT_EQ(yuv.UStride(), 2);
    // The size is truncated from 22.5 to 22 bytes, while the planes take 15 + 2 + 2 = 19.
    EXPECT_EQ(yuv.FrameSize(), 5 * 3 * 12 / 8);
    TvxVideoFrameData d;
    ASSERT_TRUE(yuv.Map(TMapAccess::Read, d));
    EXPECT_EQ(d.UStart, d.Data + 15);
    EXPECT_EQ(d.VStart, d.UStart + 2);
    EXPECT_EQ(d.RGBPitch, 0);

    TvxVideoFrame rgb(4, 3, cfRgb32);
    EXPECT_EQ(rgb.LineSize(), -16);
    ASSERT_TRUE(rgb.Map(TMapAccess::Read, d));
    // The top row is the third in memory, so it starts 2 * 16 bytes in.
    EXPECT_EQ(d.ImageStart, d.Data + 32);
    EXPECT_EQ(d.RGBPitch, 16);

    TvxVideoFrame up(4, 3, cfRgb24, true);
    EXPECT_EQ(up.LineSize(), -12);
    uint8_t mem[64];
    TvxVideoFrame ext(5, 2, mem, cfRgb24);
    EXPECT_EQ(ext.LineSize(), 16); // 15 rounded up to a multiple of 4
    ext.Reset(5, 2, 20, mem, cfRgb24);
    EXPECT_EQ(ext.LineSize(), 20);
}

TEST(TvxVideoFrame, FramesOverBitmaps) {
    TvxBitmap down(4, 2), top(4, -2);
    TvxVideoFrame a(&down), b(&top);
    EXPECT_EQ(a.LineSize(), -16); // positive header height: rows bottom-up
    EXPECT_EQ(b.LineSize(), 16);
    EXPECT_EQ(b.Height(), 2);
    TvxVideoFrameData d;
    ASSERT_TRUE(a.Map(TMapAccess::Read, d));
    EXPECT_EQ(d.ImageStart, d.Data + 16);
    a.Unmap(d);
}

TEST(TvxVideoFrame, RefusedFormats) {
    uint8_t p[16];
    // Returns the exception's text, or "accepted" when nothing is thrown, so a missing refusal
    // shows up as a readable mismatch.
    auto text = [](auto&& make) {
        try {
            make();
        } catch (const EvxCodecError& e) {
            return e.Message();
        }
        return String(u"accepted");
    };
    EXPECT_EQ(text([] { TvxVideoFrame f(4, 4, cfRgb16); }), u"Unsupported color format");
    EXPECT_EQ(text([&] { TvxVideoFrame f(4, 4, p, p, p, 4, 2, 2, cfRgb32); }), u"Invalid color format");
    EXPECT_EQ(text([&] { TvxVideoFrame f(4, 4, p, cfYuv420); }), u"Invalid color format");
    EXPECT_EQ(text([] { TvxVideoFrame f(4, 4, cfYuv420, false); }), u"Invalid color format");
}

TEST(TvxVideoEncoderParams, Defaults) {
    // The base class is abstract, so a concrete one is needed. Its SetDefaults leaves frame rate,
    // key interval and search range alone; these come from Init.
    TvxH264VideoEncoderParams p;
    EXPECT_EQ(p.GetSrcColorFormat(), cfYuv420);
    EXPECT_DOUBLE_EQ(p.GetFrameRate(), 25.0);
    EXPECT_EQ(p.GetKeyFrameInterval(), 25);
    EXPECT_EQ(p.GetBFrameInterval(), 0);
    EXPECT_EQ(p.GetMotionSearchRange(), 16);
}
