// Frames of the bitmap codec: exact bit layouts of small frames, lossless palette blocks, bounded DCT error,
// the change and cache bits, key frames, alpha planes and the errors callers see.
#include "share/codec/vxBitmapCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "testing/ScreenImages.h"

namespace {

using vxtest::TScreenImage;

uint32_t Reduce7(uint32_t c) {
    return vxReduceChannels(c, 7) | 0xFF000000u;
}

int MaxChannelError(uint32_t a, uint32_t b) {
    int e = 0;
    for (int s = 0; s <= 16; s += 8)
        e = std::max(e, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
    return e;
}

// Encoder and decoder of one stream, with a picture the decoder draws into.
struct TStream {
    TvxBitmapEncoder Encoder;
    TvxBitmapDecoder Decoder;
    std::vector<uint32_t> Picture;
    int Width, Height;
    TStream(int w, int h, bool lCache, int lDepth = 32)
        : Encoder(lCache), Decoder(lCache), Picture(static_cast<size_t>(w) * h, 0xDEADBEEF), Width(w), Height(h) {
        Encoder.InitEncoder(w, h, lDepth);
        Decoder.InitDecoder(w, h, 0);
    }
    int Send(const void* lPixels, bool lKey) {
        const int n = Encoder.Encode(lPixels, lKey);
        if (n > 0) Decoder.Decode(Encoder.GetOutput(), n, Picture.data());
        return n;
    }
};

// Reads a frame field by field.
struct TBits {
    TvxBitBuffer R;
    explicit TBits(const TvxBitmapEncoder& e, int n) { R.InitBitBuffer(e.GetOutput(), static_cast<size_t>(n)); }
    uint32_t operator()(int n) { return R.ReadBits(n); }
    void Skip(int n) {
        for (; n > 0; n -= 16)
            R.SkipBits(std::min(n, 16));
    }
};

// Tests that switch the vector paths off for a run switch them on again however they end.
struct TRestoreVectorPaths {
    ~TRestoreVectorPaths() { vxSetVectorCodePaths(true); }
};

TEST(TvxBitmapCodec, ChannelReductionAndQualityParameters) {
    EXPECT_EQ(vxReduceChannels(0x00FF8001, 7), 0x00FF8100u);
    EXPECT_EQ(vxReduceChannels(0x007F7F7E, 7), 0x007E7E7Eu);
    EXPECT_EQ(vxReduceChannels(0x00FF0080, 6), 0x00FF0083u);
    EXPECT_EQ(vxReduceChannels(0x12345678, 8), 0x00345678u);

    const struct {
        int Quality, DctQuality, BitsPerChannel;
        TvxDCTBand Band;
    } cases[] = {{1, 30, 6, dbLow},     {9, 35, 6, dbLow},     {10, 36, 6, dbMiddle}, {29, 47, 6, dbMiddle},
                 {30, 48, 7, dbMiddle}, {59, 65, 7, dbMiddle}, {60, 66, 7, dbHigh},   {100, 90, 7, dbHigh}};
    for (const auto& c : cases) {
        EXPECT_EQ(QualityToDctQuality(c.Quality), c.DctQuality) << c.Quality;
        EXPECT_EQ(QualityToBitsPerChannel(c.Quality), c.BitsPerChannel) << c.Quality;
        EXPECT_EQ(vxDCTBandOfQuality(c.DctQuality), c.Band) << c.Quality;
    }

    TvxBitWriter w(64);
    TvxDCTWriter dct(&w, 16, 16);
    dct.Initialize(30);
    EXPECT_EQ(dct.LuminanceDCQuant(), 30); // scale 166
    dct.Initialize(90);
    EXPECT_EQ(dct.LuminanceDCQuant(), 4); // scale 20
    EXPECT_EQ(dct.ChrominanceDCQuant(), 3);
}

TEST(TvxBitmapCodec, OneColourFrameBitByBit) {
    // Two macroblocks of one colour: the first names the colour and the background, the second costs
    // 1 + 5 + 2 bits.
    std::vector<uint32_t> px(32 * 16, 0xFF00FF01u);
    TvxBitmapEncoder enc(false);
    enc.InitEncoder(32, 16, 32);
    const int n = enc.Encode(px.data(), true);
    TBits b(enc, n);
    EXPECT_EQ(b(8), 3u);  // version
    EXPECT_EQ(b(4), 0u);  // one rectangle
    EXPECT_EQ(b(4), 2u);  // field width: the largest value is 2
    EXPECT_EQ(b(2), 0u);  // left
    EXPECT_EQ(b(2), 0u);  // top
    EXPECT_EQ(b(2), 2u);  // width in macroblocks
    EXPECT_EQ(b(2), 1u);  // height
    EXPECT_EQ(b(7), 70u); // quality after InitEncoder
    EXPECT_EQ(b(1), 1u);  // key frame
    EXPECT_EQ(b(1), 0u);  // palette block
    EXPECT_EQ(b(5), 1u);  // one new colour
    EXPECT_EQ(b(4), 0u);  // into slot 0
    EXPECT_EQ(b(7), 0x01u >> 1);
    EXPECT_EQ(b(7), 0xFFu >> 1);
    EXPECT_EQ(b(7), 0x00u);
    EXPECT_EQ(b(3), 0u); // solid, new background
    EXPECT_EQ(b(4), 0u);
    EXPECT_EQ(b(1), 0u); // second block: palette,
    EXPECT_EQ(b(5), 0u); // nothing new,
    EXPECT_EQ(b(2), 1u); // solid on the kept background
    EXPECT_EQ(n, 4 * ((32 + 38 + 8 + 31) / 32));
}

TEST(TvxBitmapCodec, TwoColourBlockAndSinglePixelAndVerticalLine) {
    // Pixel (0,0) red, a 1 x 5 line at (3,2) red, everything else white: red comes first in raster order, white
    // is the background; the pixel is a class 3 item, the line a class 2 item with one height code.
    std::vector<uint32_t> px(16 * 16, 0xFFFFFFFFu);
    px[0] = 0xFFFF0000u;
    for (int y = 2; y < 7; ++y)
        px[y * 16 + 3] = 0xFFFF0000u;
    TvxBitmapEncoder enc(false);
    enc.InitEncoder(16, 16, 32);
    const int n = enc.Encode(px.data(), true);
    TBits b(enc, n);
    b.Skip(8 + 4 + 4 + 4 * 1 + 7 + 1);
    EXPECT_EQ(b(1), 0u);
    EXPECT_EQ(b(5), 2u);
    EXPECT_EQ(b(4), 0u); // red into slot 0
    EXPECT_EQ(b(21), (0x00u << 14) | (0x00u << 7) | 0x7Fu);
    EXPECT_EQ(b(4), 1u); // white into slot 1
    EXPECT_EQ(b(21), 0x1FFFFFu);
    EXPECT_EQ(b(3), 1u); // 001: detailed with a new background
    EXPECT_EQ(b(4), 1u);
    EXPECT_EQ(b(1), 1u); // slot 0 has items
    EXPECT_EQ(b(1), 1u); // no rectangles
    EXPECT_EQ(b(1), 1u); // no horizontal runs
    EXPECT_EQ(b(1), 0u); // a vertical run at position 35: 35 free positions from 0
    TvxBitWriter w(64);
    TvxHuffmanEncoder skip(&w, vxPaletteCodeTable(0).Lengths), size(&w, vxPaletteCodeTable(1).Lengths);
    const auto* skips = static_cast<const uint8_t*>(vxPaletteCodeTable(0).Values);
    const auto* sizes = static_cast<const uint8_t*>(vxPaletteCodeTable(1).Values);
    const int s35 = static_cast<int>(std::find(skips, skips + 256, 35) - skips);
    const int h5 = static_cast<int>(std::find(sizes, sizes + 15, 5) - sizes);
    EXPECT_EQ(b(skip.BitCount(s35)), skip.Code(s35));
    EXPECT_EQ(b(size.BitCount(h5)), size.Code(h5));
    EXPECT_EQ(b(1), 1u);                          // end of class 2
    EXPECT_EQ(b(1), 0u);                          // the single pixel at position 0,
    EXPECT_EQ(b(skip.BitCount(0)), skip.Code(0)); // no free position before it
    EXPECT_EQ(b(1), 1u);
    for (int slot = 2; slot < 16; ++slot)
        EXPECT_EQ(b(1), 0u) << slot;

    TvxBitmapDecoder dec(false);
    dec.InitDecoder(16, 16, 0);
    std::vector<uint32_t> out(256);
    dec.Decode(enc.GetOutput(), n, out.data());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], Reduce7(px[i])) << i;
}

TEST(TvxBitmapCodec, EqualCountsMakeTheEarlierColourTheBackground) {
    std::vector<uint32_t> px(16 * 16);
    for (int i = 0; i < 256; ++i)
        px[i] = (i / 16) % 2 ? 0xFF000000u : 0xFF00FF00u; // rows alternate, green first
    TvxBitmapEncoder enc(false);
    enc.InitEncoder(16, 16, 32);
    const int n = enc.Encode(px.data(), true);
    TBits b(enc, n);
    b.Skip(8 + 4 + 4 + 4 + 7 + 1 + 1 + 5 + 4 + 21 + 4 + 21);
    EXPECT_EQ(b(3), 1u);
    EXPECT_EQ(b(4), 0u); // green, slot 0, is the background
}

// Palette blocks are lossless for the reduced colours, whatever the arrangement of up to 16 colours.
TEST(TvxBitmapCodec, PaletteBlocksAreLosslessForReducedColours) {
    vxtest::TLcg rnd(11);
    for (int trial = 0; trial < 300; ++trial) {
        const int colours = 2 + trial % 15;
        std::vector<uint32_t> palette(colours);
        for (auto& c : palette)
            c = 0xFF000000u | rnd.Next();
        std::vector<uint32_t> px(48 * 32, palette[0]);
        for (int r = 0; r < 1 + trial % 40; ++r) {
            const int x = rnd.Next() % 48, y = rnd.Next() % 32, w = 1 + rnd.Next() % 12, h = 1 + rnd.Next() % 12;
            const uint32_t c = palette[rnd.Next() % colours];
            for (int j = y; j < std::min(32, y + h); ++j)
                for (int i = x; i < std::min(48, x + w); ++i)
                    px[j * 48 + i] = c;
        }
        TStream s(48, 32, trial % 2 == 0);
        s.Encoder.SetQuality(100);
        ASSERT_GT(s.Send(px.data(), true), 0);
        for (int i = 0; i < 48 * 32; ++i) {
            // a block the encoder found cheaper as DCT is lossy; all others must be exact
            if (s.Picture[i] != Reduce7(px[i])) {
                ASSERT_LE(MaxChannelError(s.Picture[i], px[i]), 40) << trial << " " << i;
            }
        }
    }
}

TEST(TvxBitmapCodec, ScreenImagesRoundTrip) {
    const struct {
        const char* Name;
        TScreenImage Image;
        int Quality;
        double MinPsnr;
        bool Palette; // nearly all blocks are palette blocks, exact for the reduced colours
    } cases[] = {{"text", vxtest::MakeTextScreen(333, 211), 70, 40, true},
                 {"ui", vxtest::MakeUIScreen(640, 400), 70, 40, true},
                 {"photo", vxtest::MakePhotoScreen(250, 170), 70, 32, false},
                 {"photo low", vxtest::MakePhotoScreen(250, 170), 5, 26, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStream s(c.Image.Width, c.Image.Height, true);
        s.Encoder.SetQuality(c.Quality);
        ASSERT_GT(s.Send(c.Image.Pixels.data(), true), 0);
        double squares = 0;
        int exact = 0;
        for (size_t i = 0; i < c.Image.Pixels.size(); ++i) {
            for (int sh = 0; sh <= 16; sh += 8) {
                const int d =
                    static_cast<int>((s.Picture[i] >> sh) & 0xFF) - static_cast<int>((c.Image.Pixels[i] >> sh) & 0xFF);
                squares += d * d;
            }
            exact += (s.Picture[i] == Reduce7(c.Image.Pixels[i]));
            ASSERT_EQ(s.Picture[i] >> 24, 0xFFu);
        }
        const double mse = squares / (3.0 * static_cast<double>(c.Image.Pixels.size()));
        EXPECT_GE(10 * std::log10(255.0 * 255.0 / mse), c.MinPsnr);
        if (c.Palette) {
            EXPECT_GT(exact, static_cast<int>(c.Image.Pixels.size() * 95 / 100));
        }
    }
}

// The image in the encoder's 24-bit (B, G, R) or 16-bit (5-5-5) source layout, rows padded to four bytes with
// bytes the encoder must not read as pixels.
std::vector<uint8_t> PackSource(const TScreenImage& img, int lDepth) {
    const int pitch = (img.Width * lDepth / 8 + 3) / 4 * 4;
    std::vector<uint8_t> src(static_cast<size_t>(pitch) * img.Height, 0xCC);
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            const uint32_t c = img.Pixels[static_cast<size_t>(y) * img.Width + x];
            uint8_t* p = src.data() + static_cast<size_t>(y) * pitch + x * lDepth / 8;
            if (lDepth == 24) {
                p[0] = c & 0xFF;
                p[1] = (c >> 8) & 0xFF;
                p[2] = (c >> 16) & 0xFF;
            } else {
                const uint32_t v = ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
                p[0] = v & 0xFF;
                p[1] = static_cast<uint8_t>(v >> 8);
            }
        }
    return src;
}

TEST(TvxBitmapCodec, SixteenAndTwentyFourBitSources) {
    const int w = 37, h = 21;
    const TScreenImage img = vxtest::MakeUIScreen(w, h);
    for (int depth : {16, 24}) {
        SCOPED_TRACE(depth);
        const std::vector<uint8_t> src = PackSource(img, depth);
        std::vector<uint32_t> expected(img.Pixels);
        if (depth == 16)
            for (uint32_t& c : expected)
                c &= 0xF8F8F8u;
        TStream s(w, h, false, depth);
        ASSERT_GT(s.Send(src.data(), true), 0);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(s.Picture[i], Reduce7(expected[i])) << i;
    }
}

TEST(TvxBitmapCodec, EdgeMacroblocksDrawOnlyTheVisiblePixels) {
    // 100 x 50 is 7 x 4 macroblocks; a pitch wider than the picture shows that nothing is drawn past a row.
    const TScreenImage img = vxtest::MakePhotoScreen(100, 50);
    TvxBitmapEncoder enc(false);
    enc.InitEncoder(100, 50, 32);
    const int n = enc.Encode(img.Pixels.data(), true);
    EXPECT_EQ(TvxBitmapDecoder::DecodeHeader(enc.GetOutput(), n).ClipRects[0], (TRect{0, 0, 112, 64}));
    TvxBitmapDecoder dec(false);
    const int pitch = 104;
    dec.InitDecoder(100, 50, pitch);
    std::vector<uint32_t> out(static_cast<size_t>(pitch) * 50, 0x12345678u);
    dec.Decode(enc.GetOutput(), n, out.data());
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < pitch; ++x) {
            if (x >= 100)
                ASSERT_EQ(out[y * pitch + x], 0x12345678u) << x << "," << y;
            else
                ASSERT_LE(MaxChannelError(out[y * pitch + x], img.Pixels[y * 100 + x]), 60) << x << "," << y;
        }
    EXPECT_EQ(dec.GetInvalidateRect(), (TRect{0, 0, 112, 64}));
}

TEST(TvxBitmapCodec, UnchangedFramesAndClippingRectangles) {
    TScreenImage img = vxtest::MakeUIScreen(64, 64);
    TStream s(64, 64, false);
    EXPECT_GT(s.Send(img.Pixels.data(), true), 0);
    EXPECT_EQ(s.Send(img.Pixels.data(), false), 0);
    EXPECT_GT(s.Send(img.Pixels.data(), true), 0); // a key frame is always sent

    // One changed macroblock among unchanged ones: one bit for each of the others.
    std::vector<uint32_t> before = s.Picture;
    img.At(40, 40) = 0xFFFF00FFu;
    EXPECT_LE(s.Send(img.Pixels.data(), false), 64);
    EXPECT_EQ(s.Decoder.GetInvalidateRect(), (TRect{32, 32, 48, 48}));
    before[40 * 64 + 40] = Reduce7(0xFFFF00FFu);
    EXPECT_EQ(s.Picture, before);

    const TRect r{5, 5, 20, 20};
    s.Encoder.SetClippingRects(&r, 1);
    EXPECT_EQ(s.Encoder.ClipRect(0), (TRect{0, 0, 32, 32}));
    TRect many[20];
    for (int i = 0; i < 20; ++i)
        many[i] = TRect{i, 0, i + 1, 100};
    s.Encoder.SetClippingRects(many, 20);
    EXPECT_EQ(s.Encoder.ClipRectCount(), 16);
    EXPECT_EQ(s.Encoder.ClipRect(15), (TRect{0, 0, 16, 64}));
    const TRect reversed{48, 48, 16, 16};
    s.Encoder.SetClippingRects(&reversed, 1);
    EXPECT_TRUE(s.Encoder.ClipRect(0).IsEmpty());
    EXPECT_EQ(s.Encoder.ClipRect(0), (TRect{48, 48, 48, 48}));
    EXPECT_EQ(s.Encoder.Encode(img.Pixels.data(), true), 4); // the header alone

    // A change inside the rectangle is sent and drawn; the invalidated area is its macroblock.
    const TRect one{16, 16, 32, 32};
    s.Encoder.SetClippingRects(&one, 1);
    img.At(20, 20) = 0xFF00FF00u;
    EXPECT_GT(s.Send(img.Pixels.data(), false), 0);
    EXPECT_EQ(s.Picture[20 * 64 + 20], Reduce7(0xFF00FF00u));
    EXPECT_EQ(s.Decoder.GetInvalidateRect(), (TRect{16, 16, 32, 32}));

    // An empty rectangle costs its 4-bit width field only.
    const TRect none{0, 0, 0, 0};
    s.Encoder.SetClippingRects(&none, 1);
    EXPECT_EQ(s.Encoder.Encode(img.Pixels.data(), true), 4); // 8 + 4 + 4 + 7 + 1 bits
    const TvxBitmapHeader h = TvxBitmapDecoder::DecodeHeader(s.Encoder.GetOutput(), 8);
    EXPECT_EQ(h.ClipRectCount, 1);
    EXPECT_EQ(h.ClipRects[0], TRect{});
}

// The change check sees edits that keep a block's colours or even its pixel values and only move them, and bits
// that the channel reduction drops, on every code path.
TEST(TvxBitmapCodec, EveryEditOfABlockCountsAsAChange) {
    TRestoreVectorPaths restore;
    const TScreenImage img = vxtest::MakePhotoScreen(48, 32);
    const auto at = [](int x, int y) { return static_cast<size_t>(y) * 48 + x; };
    const struct {
        const char* Name;
        void (*Edit)(std::vector<uint32_t>&, size_t, size_t);
    } edits[] = {
        {"lowest blue bit", [](std::vector<uint32_t>& p, size_t i, size_t) { p[i] ^= 1; }},
        {"alpha bit", [](std::vector<uint32_t>& p, size_t i, size_t) { p[i] ^= 0x01000000u; }},
        {"two pixels swapped", [](std::vector<uint32_t>& p, size_t i, size_t j) { std::swap(p[i], p[j]); }},
        {"neighbours swapped", [](std::vector<uint32_t>& p, size_t i, size_t) { std::swap(p[i], p[i + 2]); }},
        {"rows swapped", [](std::vector<uint32_t>& p, size_t i,
                            size_t j) { std::swap_ranges(p.begin() + i, p.begin() + i + 16, p.begin() + j); }},
    };
    for (const bool vector : {true, false}) {
        vxSetVectorCodePaths(vector);
        for (const auto& e : edits) {
            SCOPED_TRACE(std::string(e.Name) + (vector ? " vector" : " scalar"));
            TvxBitmapEncoder enc(true);
            enc.InitEncoder(48, 32, 32);
            enc.Encode(img.Pixels.data(), true);
            std::vector<uint32_t> edited = img.Pixels;
            e.Edit(edited, at(16, 16), at(16, 27));
            EXPECT_GT(enc.Encode(edited.data(), false), 0);
            EXPECT_EQ(enc.Encode(edited.data(), false), 0);
        }
    }
}

TEST(TvxBitmapCodec, CacheTurnsAlternatingContentIntoHits) {
    TScreenImage a = vxtest::MakeUIScreen(64, 32), b = a;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            b.At(x, y) ^= 0x00FFFFFF; // every macroblock differs
    TStream s(64, 32, true);
    s.Send(a.Pixels.data(), true);
    const int sentB = s.Send(b.Pixels.data(), false);
    const int hitA = s.Send(a.Pixels.data(), false);
    const int hitB = s.Send(b.Pixels.data(), false);
    EXPECT_GT(sentB, 40);
    EXPECT_EQ(hitA, 8); // header (8 + 4 + 4 + 12 + 7 + 1 bits) and 8 macroblocks of three bits: two words
    EXPECT_EQ(hitB, 8);
    for (size_t i = 0; i < b.Pixels.size(); ++i)
        ASSERT_LE(MaxChannelError(s.Picture[i], b.Pixels[i]), 7) << i; // the cache keeps 5-6-5 pixels

    // A key frame empties the encoder's cache: a state sent before it is coded again after it.
    s.Send(a.Pixels.data(), true);
    EXPECT_GT(s.Send(b.Pixels.data(), false), 40);
    EXPECT_EQ(s.Send(a.Pixels.data(), false), 8);
    for (size_t i = 0; i < a.Pixels.size(); ++i)
        ASSERT_LE(MaxChannelError(s.Picture[i], a.Pixels[i]), 7) << i;
}

TEST(TvxBitmapCodec, DctTrialKeepsPaletteAndPredictorsInStep) {
    // Block 0: a 16-step gradient, cheaper as DCT after the palette attempt. Block 1 uses one of its colours:
    // the encoder must have forgotten the palette attempt, or the decoder would paint a slot it never got.
    std::vector<uint32_t> px(48 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            px[y * 48 + x] = 0xFF000000u | static_cast<uint32_t>(x * 16) << 16 | 0x4080;
            px[y * 48 + 16 + x] = (x + y) % 5 ? 0xFFFFFFFFu : px[y * 48 + 5];
            px[y * 48 + 32 + x] = 0xFF102030u;
        }
    TStream s(48, 16, false);
    const int n = s.Send(px.data(), true);
    TBits b(s.Encoder, n);
    b.Skip(8 + 4 + 4 + 4 * 2 + 7 + 1);
    EXPECT_EQ(b(1), 1u) << "block 0 should have been coded as DCT";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_LE(MaxChannelError(s.Picture[y * 48 + x], px[y * 48 + x]), 24);
            ASSERT_EQ(s.Picture[y * 48 + 16 + x], Reduce7(px[y * 48 + 16 + x])) << x << "," << y;
            ASSERT_EQ(s.Picture[y * 48 + 32 + x], Reduce7(px[y * 48 + 32 + x]));
        }
}

TEST(TvxBitmapCodec, DcCategoryTwelveAndPrediction) {
    // At DCT quality 100 a white block after a black palette block differs from its prediction by 2040 + 1024.
    TvxBitWriter w(64);
    TvxDCTWriter enc(&w, 32, 16);
    enc.Initialize(100);
    enc.UpdateDC(0, 0, 0x000000);
    EXPECT_EQ(enc.LastDC(0, 0, 0), -1024);
    EXPECT_EQ(enc.LastDC(1, 0, 0), 0);
    std::vector<uint32_t> white(256, 0x00FFFFFF);
    enc.WriteBlock(white.data(), 16, 0);
    w.Flush();
    TvxBitBuffer r;
    r.InitBitBuffer(w.Buffer(), static_cast<size_t>(w.BytesWritten()));
    EXPECT_EQ(r.PeekBits(10), 0x3FEu); // category 12 of the luminance DC code
    EXPECT_EQ(enc.LastDC(0, 2, 0), 2040);

    TvxDCTReader dec(&r, 32, 16);
    dec.Initialize(100);
    dec.UpdateDC(0, 0, 0x000000);
    std::vector<uint32_t> out(256);
    ASSERT_TRUE(dec.ReadBlock(out.data(), 16, 16, 0));
    for (uint32_t c : out)
        ASSERT_EQ(c, 0xFFFFFFFFu);
    for (int col : {2, 3})
        EXPECT_EQ(dec.LastDC(0, col, 0), 2040);
    EXPECT_FALSE(r.Overrun());
}

struct TPredictionProbe : TvxDCTWriter {
    TPredictionProbe() : TvxDCTWriter(nullptr, 32, 32) {}
    int Predict(int l, int a, int al) {
        FLastDCY.At(0, 0) = static_cast<int16_t>(al);
        FLastDCY.At(1, 0) = static_cast<int16_t>(a);
        FLastDCY.At(0, 1) = static_cast<int16_t>(l);
        return PredictDC(FLastDCY, 1, 1);
    }
    int Edge(int col, int row) { return PredictDC(FLastDCY, col, row); }
};

TEST(TvxBitmapCodec, DcPredictionChoosesLeftOrAbove) {
    TPredictionProbe p;
    const struct {
        int L, A, AL, Expected;
    } cases[] = {{10, 50, 20, 50}, {10, 50, 45, 10}, {10, 30, 20, 10}, {-40, 8, -8, -40}};
    for (const auto& c : cases)
        EXPECT_EQ(p.Predict(c.L, c.A, c.AL), c.Expected) << c.L << " " << c.A << " " << c.AL;
    EXPECT_EQ(p.Edge(0, 0), 0);
    EXPECT_EQ(p.Edge(1, 0), -8); // row 0: the left neighbour (0, 0)
    EXPECT_EQ(p.Edge(0, 1), -8); // column 0: the one above
}

} // namespace

namespace {

TEST(TvxBitmapCodec, ErrorsCallersSee) {
    const uint32_t px[256] = {};
    TvxBitmapEncoder enc(false);
    const auto message = [](auto&& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return String();
    };
    EXPECT_EQ(message([&] { enc.Encode(px, true); }), u"Bitmap encoder has not been initialized");
    EXPECT_EQ(message([&] { enc.InitEncoder(16, 16, 8); }), u"Source bitmap must be 16-, 24- or 32-bit");
    enc.InitEncoder(16, 16, 32);
    EXPECT_EQ(message([&] { enc.Encode(nullptr, true); }), u"Bitmap encoder initialized without bitmap");
    EXPECT_EQ(message([&] { enc.InitEncoder(16, 16, 15); }), u"Source bitmap must be 16-, 24- or 32-bit");
    EXPECT_EQ(message([&] { enc.Encode(px, true); }), u"Bitmap encoder has not been initialized");
    enc.InitEncoder(16, 16, 24);
    EXPECT_EQ(message([&] { enc.EncodeAlpha(px); }), u"Bitmap does not contain an alpha channel");

    TvxBitmapDecoder dec(false);
    uint32_t out[256];
    EXPECT_EQ(message([&] { dec.Decode(px, 8, out); }), u"Bitmap decoder has not been initialized");
    EXPECT_EQ(message([&] { dec.DecodeAlpha(px, 8, out); }), u"Bitmap decoder has not been initialized");
    EXPECT_EQ(message([&] { TvxBitmapDecoder d(u"host", false); }), u"Invalid construction of TvxBitmapDecoder");
    EXPECT_EQ(message([&] { TvxBitmapDecoder d(u"", true); }), u"");

    dec.InitDecoder(16, 16, 0);
    const uint8_t version4[8] = {0, 0, 0, 4, 0, 0, 0, 0};
    EXPECT_EQ(message([&] { dec.Decode(version4, 8, out); }), u"Invalid bitstream version");
    EXPECT_EQ(message([&] { TvxBitmapDecoder::DecodeHeader(version4, 8); }), u"Invalid bitstream version");
}

TEST(TvxBitmapCodec, HeadersOfOtherVersionsAndShortInput) {
    const uint8_t six[6] = {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const TvxBitmapHeader none = TvxBitmapDecoder::DecodeHeader(six, 6);
    EXPECT_EQ(none.Version, 0);
    EXPECT_EQ(none.ClipRectCount, 0);
    EXPECT_EQ(none.Quality, 0);

    // Version 1: one rectangle as four 10-bit fields, in macroblocks: (1, 2, 3, 4), quality 50, key frame.
    TvxBitWriter w(64);
    w.WriteBits(1, 8);
    for (uint32_t v : {1u, 2u, 3u, 4u})
        w.WriteBits(v, 10);
    w.WriteBits(50, 7);
    w.WriteBit(1);
    w.Flush();
    const TvxBitmapHeader h = TvxBitmapDecoder::DecodeHeader(w.Buffer(), w.BytesWritten());
    EXPECT_EQ(h.Version, 1);
    EXPECT_EQ(h.ClipRectCount, 1);
    EXPECT_EQ(h.ClipRects[0], (TRect{16, 32, 48, 64}));
    EXPECT_EQ(h.Quality, 50);
    EXPECT_TRUE(h.KeyFrame);
}

TEST(TvxBitmapCodec, ViewerJoiningMidStreamWaitsForAKeyFrame) {
    const TScreenImage img = vxtest::MakeUIScreen(48, 32);
    TvxBitmapEncoder enc(true);
    enc.InitEncoder(48, 32, 32);
    enc.Encode(img.Pixels.data(), true);
    TScreenImage changed = img;
    changed.At(1, 1) = 0xFF00FF00u;
    const int n = enc.Encode(changed.Pixels.data(), false);
    ASSERT_GT(n, 0);
    TvxBitmapDecoder late(true);
    late.InitDecoder(48, 32, 0);
    std::vector<uint32_t> out(48 * 32, 0x11111111u);
    late.Decode(enc.GetOutput(), n, out.data());
    EXPECT_FALSE(late.GetDecoding());
    EXPECT_EQ(out, std::vector<uint32_t>(48 * 32, 0x11111111u));
    const int k = enc.Encode(changed.Pixels.data(), true);
    late.Decode(enc.GetOutput(), k, out.data());
    EXPECT_TRUE(late.GetDecoding());
    EXPECT_EQ(out[1 * 48 + 1], Reduce7(0xFF00FF00u));
}

TEST(TvxBitmapCodec, AlphaPlaneLevels) {
    // Alpha 0, 0xF0 (level 15), 0x80 (level 8) and 0x7F (level 7) in bands, over a picture that keeps its colours.
    const int w = 20, h = 18;
    std::vector<uint32_t> src(w * h);
    const uint32_t alphas[4] = {0x00, 0xF0, 0x80, 0x7F}, expected[4] = {0, 255, 143, 112};
    for (int i = 0; i < w * h; ++i)
        src[i] = alphas[(i % w) / 5] << 24 | 0x123456;
    TvxBitmapEncoder enc(true);
    enc.InitEncoder(w, h, 32);
    const int n = enc.EncodeAlpha(src.data());
    ASSERT_GT(n, 0);
    TvxBitmapDecoder dec(false);
    dec.InitDecoder(w, h, 0);
    std::vector<uint32_t> out(w * h, 0x00ABCDEFu);
    dec.DecodeAlpha(enc.GetOutput(), n, out.data());
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(out[i], expected[(i % w) / 5] << 24 | 0xABCDEF) << i;
    EXPECT_EQ(dec.GetInvalidateRect(), (TRect{0, 0, 32, 32}));

    // The colour stream goes on after the alpha plane.
    const TScreenImage img = vxtest::MakeUIScreen(w, h);
    EXPECT_GT(enc.Encode(img.Pixels.data(), true), 0);
    EXPECT_EQ(enc.GetQuality(), 70);
}

TEST(TvxBitmapCodec, DamagedFramesStayInsideTheirBuffers) {
    // Every prefix and a run of bit flips of a real frame, into a picture of exactly its size.
    const TScreenImage img = vxtest::MakeUIScreen(40, 24);
    TvxBitmapEncoder enc(true);
    enc.InitEncoder(40, 24, 32);
    const int n = enc.Encode(img.Pixels.data(), true);
    const std::vector<uint8_t> frame(enc.GetOutput(), enc.GetOutput() + n);
    TvxBitmapDecoder dec(true);
    dec.InitDecoder(40, 24, 0);
    std::vector<uint32_t> out(40 * 24);
    for (int len = 1; len <= n; ++len) {
        std::vector<uint8_t> cut(frame.begin(), frame.begin() + len); // exact size, so ASan sees an over-read
        dec.Decode(cut.data(), len, out.data());
    }
    for (int bit = 0; bit < n * 8; bit += 7) {
        std::vector<uint8_t> bad = frame;
        bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        try {
            dec.Decode(bad.data(), n, out.data());
        } catch (const Exception&) {
            // the flip made the version unknown
        }
    }
    SUCCEED();
}

// The peer decodes these streams bit for bit, so speed work on the encoder must not change a single one. The
// fingerprints cover palette, DCT and mixed content, both DCT bands, a partial edge macroblock, the cache and an
// inter frame; a change here means the wire format changed.
uint64_t Fingerprint(const uint8_t* lData, int lSize) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (int i = 0; i < lSize; ++i)
        h = (h ^ lData[i]) * 0x100000001B3ULL;
    return h ^ static_cast<uint64_t>(lSize);
}

TEST(TvxBitmapCodec, StreamsStayBitForBit) {
    const struct {
        const char* Name;
        TScreenImage Image;
        int Quality;
        uint64_t Key, Inter;
    } cases[] = {{"text", vxtest::MakeTextScreen(333, 211), 70, 16085134332717276183ULL, 1053498534050230772ULL},
                 {"ui", vxtest::MakeUIScreen(480, 270), 70, 6818086763669851031ULL, 14613648529905798765ULL},
                 {"photo", vxtest::MakePhotoScreen(250, 170), 70, 14926285945573237907ULL, 5507035900873509759ULL},
                 {"photo low", vxtest::MakePhotoScreen(250, 170), 5, 8847815189538926231ULL, 6966436347702855667ULL},
                 {"ui high", vxtest::MakeUIScreen(200, 120, 9), 100, 18186647027257307426ULL, 16243288725997287795ULL}};
    // The vector paths (where this CPU has them) and the scalar ones must write the same bits.
    TRestoreVectorPaths restore;
    for (const bool vector : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (vector ? " vector" : " scalar"));
            vxSetVectorCodePaths(vector);
            TvxBitmapEncoder enc(true);
            enc.InitEncoder(c.Image.Width, c.Image.Height, 32);
            enc.SetQuality(c.Quality);
            const int key = enc.Encode(c.Image.Pixels.data(), true);
            EXPECT_EQ(Fingerprint(enc.GetOutput(), key), c.Key);
            // Every 7th row shifted by one pixel: changed, unchanged and cached blocks in one inter frame.
            TScreenImage next = c.Image;
            for (int y = 0; y < next.Height; y += 7)
                std::rotate(next.Pixels.begin() + y * next.Width, next.Pixels.begin() + y * next.Width + 1,
                            next.Pixels.begin() + (y + 1) * next.Width);
            const int inter = enc.Encode(next.Pixels.data(), false);
            ASSERT_GT(inter, 0);
            EXPECT_EQ(Fingerprint(enc.GetOutput(), inter), c.Inter);
        }
}

// Decoding takes the vector paths where the CPU has them: photo frames at a high and a low quality, key and
// inter, odd sizes, decode to the very pixels the scalar paths give.
TEST(TvxBitmapCodec, VectorAndScalarDecodesGiveTheSamePixels) {
    TRestoreVectorPaths restore;
    for (const int quality : {90, 50, 5}) {
        SCOPED_TRACE(quality);
        const TScreenImage img = vxtest::MakePhotoScreen(250, 170);
        TScreenImage next = img;
        for (int y = 0; y < next.Height; y += 5)
            std::rotate(next.Pixels.begin() + y * next.Width, next.Pixels.begin() + y * next.Width + 3,
                        next.Pixels.begin() + (y + 1) * next.Width);
        TvxBitmapEncoder enc(true);
        enc.InitEncoder(img.Width, img.Height, 32);
        enc.SetQuality(quality);
        std::vector<std::vector<uint8_t>> packets;
        const TScreenImage* frames[] = {&img, &next};
        for (const TScreenImage* frame : frames) {
            const int n = enc.Encode(frame->Pixels.data(), frame == &img);
            ASSERT_GT(n, 0);
            packets.emplace_back(enc.GetOutput(), enc.GetOutput() + n);
        }
        std::vector<uint32_t> shown[2];
        for (const bool vector : {true, false}) {
            vxSetVectorCodePaths(vector);
            TvxBitmapDecoder dec(true);
            dec.InitDecoder(img.Width, img.Height, 0);
            std::vector<uint32_t>& picture = shown[vector ? 0 : 1];
            picture.assign(img.Pixels.size(), 0);
            for (const auto& p : packets)
                dec.Decode(p.data(), int(p.size()), picture.data());
        }
        EXPECT_EQ(shown[0], shown[1]);
    }
}

// Blocks that take every way through the colour analysis and the rectangle search: 1 to 20 colours scattered
// pixel by pixel, as stacked bands with few runs, as tiles and overlapping rectangles, checkerboards and now and
// then noise. The tiles sit off the macroblock grid and share one palette, so most macroblocks mix kinds and
// many still have at most 16 colours. Alpha carries the same kinds at 16 levels.
TScreenImage MakeMixedScreen(int w, int h, uint32_t lSeed) {
    TScreenImage img{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xFF808080u)};
    vxtest::TLcg rnd(lSeed);
    uint32_t palette[24];
    for (uint32_t& c : palette)
        c = 0xFF000000u | (rnd.Next() & 0xFFFFFFu);
    for (int y0 = -3; y0 < h; y0 += 16)
        for (int x0 = -5; x0 < w; x0 += 16) {
            const int kind = static_cast<int>(rnd.Next() % 6), n = 1 + static_cast<int>(rnd.Next() % 20);
            const int base = static_cast<int>(rnd.Next() % 24);
            const auto pick = [&](int k) { return palette[(base + k % n) % 24]; };
            for (int y = std::max(0, y0); y < std::min(h, y0 + 16); ++y)
                for (int x = std::max(0, x0); x < std::min(w, x0 + 16); ++x) {
                    const int i = x - x0, j = y - y0;
                    uint32_t c = pick(0);
                    switch (kind) {
                    case 0:
                        c = pick(static_cast<int>(rnd.Next() % 20));
                        break;
                    case 1:
                        c = pick(j * n / 16);
                        break;
                    case 2:
                        c = ((i + j) & 1) ? pick(n - 1) : pick(0);
                        break;
                    case 3:
                        c = rnd.Next() % 4 ? pick(i / 3 + j / 4 * 2) : 0xFF000000u | (rnd.Next() & 0xFFFFFFu);
                        break;
                    default:
                        c = pick(i / 3 + j / 4 * 2);
                    }
                    img.At(x, y) = (c & 0x00FFFFFFu) | (rnd.Next() % 16) << 28;
                }
            // One draw per statement: the order of function arguments is up to the compiler.
            for (int r = 0; kind >= 4 && r < 3; ++r) {
                const int x = std::max(0, x0 + static_cast<int>(rnd.Next() % 12));
                const int y = std::max(0, y0 + static_cast<int>(rnd.Next() % 12));
                const int rw = 1 + static_cast<int>(rnd.Next() % 9);
                const int rh = 1 + static_cast<int>(rnd.Next() % 9);
                vxtest::FillRect(img, x, y, rw, rh, pick(static_cast<int>(rnd.Next() % 20)) | 0xF0000000u);
            }
        }
    return img;
}

TEST(TvxBitmapCodec, MixedBlocksStayBitForBit) {
    TRestoreVectorPaths restore;
    const TScreenImage img = MakeMixedScreen(301, 187, 5);
    for (const bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector" : "scalar");
        vxSetVectorCodePaths(vector);
        TvxBitmapEncoder enc(true);
        enc.InitEncoder(img.Width, img.Height, 32);
        const int key = enc.Encode(img.Pixels.data(), true);
        EXPECT_EQ(Fingerprint(enc.GetOutput(), key), 5779874544696614586ULL);
        const int alpha = enc.EncodeAlpha(img.Pixels.data());
        EXPECT_EQ(Fingerprint(enc.GetOutput(), alpha), 16723421713641990945ULL);
        enc.SetQuality(20);
        const int low = enc.Encode(img.Pixels.data(), true);
        EXPECT_EQ(Fingerprint(enc.GetOutput(), low), 12803842099540818038ULL);
        // The decoder must agree with what the encoder meant: palette blocks come back exactly.
        TStream s(img.Width, img.Height, false);
        s.Send(img.Pixels.data(), true);
        int exact = 0;
        for (size_t i = 0; i < img.Pixels.size(); ++i)
            exact += s.Picture[i] == Reduce7(img.Pixels[i]);
        EXPECT_GT(exact, static_cast<int>(img.Pixels.size() / 5));
    }
}

// Pictures the decoder made from these frames before its speed work, so the same bytes keep giving the same
// pixels on the vector paths and the scalar ones. Each case codes a key frame, an inter frame with every 7th row
// shifted and the first picture again (cache hits where the cache is on), or one of the other kinds, and
// decodes them into one picture whose pixels past each row's width must stay untouched. The frames' own
// fingerprints are pinned too: when those change, the encoder changed, not the decoder.
enum class TGoldenKind { Sequence, Alpha, Version2, Cut };

struct TGoldenCase {
    const char* Name;
    TScreenImage Image;
    int Depth, Quality;
    bool Cache;
    int Pitch; // of the decoder's picture; 0 for the width
    TGoldenKind Kind;
    uint64_t Frames, Pixels;
};

// The frames of one case, as the peer would send them.
std::vector<std::vector<uint8_t>> GoldenFrames(const TGoldenCase& c) {
    std::vector<std::vector<uint8_t>> frames;
    TvxBitmapEncoder enc(c.Cache);
    enc.InitEncoder(c.Image.Width, c.Image.Height, c.Depth);
    enc.SetQuality(c.Quality);
    const auto send = [&](const TScreenImage& img, bool lKey) {
        const std::vector<uint8_t> packed = c.Depth == 32 ? std::vector<uint8_t>() : PackSource(img, c.Depth);
        const int n = enc.Encode(c.Depth == 32 ? static_cast<const void*>(img.Pixels.data()) : packed.data(), lKey);
        frames.emplace_back(enc.GetOutput(), enc.GetOutput() + n);
    };
    send(c.Image, true);
    switch (c.Kind) {
    case TGoldenKind::Sequence: {
        TScreenImage next = c.Image;
        for (int y = 0; y < next.Height; y += 7)
            std::rotate(next.Pixels.begin() + y * next.Width, next.Pixels.begin() + y * next.Width + 1,
                        next.Pixels.begin() + (y + 1) * next.Width);
        send(next, false);
        send(c.Image, false);
        break;
    }
    case TGoldenKind::Alpha: {
        const int n = enc.EncodeAlpha(c.Image.Pixels.data());
        frames.emplace_back(enc.GetOutput(), enc.GetOutput() + n);
        break;
    }
    case TGoldenKind::Version2:
        frames[0][3] = 2; // the version is the first word's top byte
        break;
    case TGoldenKind::Cut:
        frames[0].resize(frames[0].size() / 2);
        break;
    }
    return frames;
}

TEST(TvxBitmapCodec, SameFramesDecodeToTheSamePixels) {
    using K = TGoldenKind;
    const TScreenImage mixed = MakeMixedScreen(301, 187, 5), photo = vxtest::MakePhotoScreen(250, 170);
    const TGoldenCase cases[] = {
        {"photo", photo, 32, 70, true, 0, K::Sequence, 17349030677325707029ULL, 2287738980508815104ULL},
        {"photo low band, 6-bit palette", photo, 32, 5, false, 0, K::Sequence, 16688892260134615967ULL,
         1940493738003204506ULL},
        {"photo high band, wide pitch", photo, 32, 100, true, 256, K::Sequence, 2187296882664910342ULL,
         13288597123229671733ULL},
        {"photo middle band", vxtest::MakePhotoScreen(96, 64, 8), 32, 50, true, 0, K::Sequence, 15115511131626072858ULL,
         15252946975621871215ULL},
        {"text", vxtest::MakeTextScreen(333, 211), 32, 70, true, 0, K::Sequence, 3394040385702395191ULL,
         1126369039644282903ULL},
        {"ui", vxtest::MakeUIScreen(480, 270), 32, 50, true, 0, K::Sequence, 2688002773110353618ULL,
         4405814743488484790ULL},
        {"mixed", mixed, 32, 70, false, 0, K::Sequence, 17179416056204757641ULL, 15253463429009944391ULL},
        {"24-bit photo", vxtest::MakePhotoScreen(37, 21), 24, 70, true, 0, K::Sequence, 1535775382409030841ULL,
         6899600375475214970ULL},
        {"16-bit photo", vxtest::MakePhotoScreen(64, 48), 16, 70, true, 0, K::Sequence, 769309493851535690ULL,
         16998639459559793659ULL},
        {"16-bit ui", vxtest::MakeUIScreen(37, 21), 16, 70, false, 0, K::Sequence, 2408158582330380669ULL,
         1294626413223016080ULL},
        {"one pixel", vxtest::MakePhotoScreen(1, 1), 32, 70, true, 0, K::Sequence, 7487338282400272018ULL,
         16252805509648158176ULL},
        {"17 x 33", vxtest::MakePhotoScreen(17, 33), 32, 70, true, 19, K::Sequence, 165406311773364915ULL,
         11839389302319741148ULL},
        {"one row", vxtest::MakePhotoScreen(31, 1), 32, 70, false, 0, K::Sequence, 8903081829494815676ULL,
         3542329269574053310ULL},
        {"alpha plane", mixed, 32, 70, false, 0, K::Alpha, 11432091862141526951ULL, 6286498154589453416ULL},
        {"version 2", photo, 32, 70, true, 0, K::Version2, 15301076707717841936ULL, 2934931844358806199ULL},
        {"cut in half", photo, 32, 70, true, 0, K::Cut, 8021583289224691039ULL, 12864882998116188712ULL},
    };
    TRestoreVectorPaths restore;
    for (const bool vector : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (vector ? " vector" : " scalar"));
            vxSetVectorCodePaths(vector);
            const std::vector<std::vector<uint8_t>> frames = GoldenFrames(c);
            const int w = c.Image.Width, h = c.Image.Height, pitch = c.Pitch ? c.Pitch : w;
            TvxBitmapDecoder dec(c.Cache);
            dec.InitDecoder(w, h, pitch);
            std::vector<uint32_t> picture(static_cast<size_t>(pitch) * h, 0xDEADBEEFu);
            uint64_t framePrints = 0, pixelPrints = 0;
            for (size_t i = 0; i < frames.size(); ++i) {
                const int n = static_cast<int>(frames[i].size());
                if (c.Kind == K::Alpha && i == 1)
                    dec.DecodeAlpha(frames[i].data(), n, picture.data());
                else
                    dec.Decode(frames[i].data(), n, picture.data());
                const TRect& r = dec.GetInvalidateRect();
                const int32_t rect[4] = {r.Left, r.Top, r.Right, r.Bottom};
                framePrints = framePrints * 31 + Fingerprint(frames[i].data(), n);
                pixelPrints = pixelPrints * 31 +
                              Fingerprint(reinterpret_cast<const uint8_t*>(picture.data()),
                                          static_cast<int>(picture.size() * 4)) +
                              Fingerprint(reinterpret_cast<const uint8_t*>(rect), sizeof(rect));
            }
            for (int y = 0; y < h; ++y)
                for (int x = w; x < pitch; ++x)
                    ASSERT_EQ(picture[static_cast<size_t>(y) * pitch + x], 0xDEADBEEFu) << x << "," << y;
            EXPECT_EQ(framePrints, c.Frames) << "the frames changed";
            EXPECT_EQ(pixelPrints, c.Pixels);
        }
}

// A key frame of DCT macroblocks with random coefficients that no picture gives: DCs of every category, levels
// up to 1023 anywhere, sums that saturate. The vector paths must still paint the scalar paths' pixels there.
std::vector<uint8_t> RandomDctFrame(int lQuality, int lColumns, int lRows, vxtest::TLcg& rnd) {
    // The DC category codes of luminance and chrominance, and their lengths.
    static const uint16_t cDCCodes[2][13] = {
        {0x0, 0x2, 0x3, 0x4, 0x5, 0x6, 0xE, 0x1E, 0x3E, 0x7E, 0xFE, 0x1FE, 0x3FE},
        {0x0, 0x1, 0x2, 0x6, 0xE, 0x1E, 0x3E, 0x7E, 0xFE, 0x1FE, 0x3FE, 0x7FE, 0xFFE}};
    static const int cDCLengths[2][13] = {{2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10},
                                          {2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    TvxBitWriter w(4096);
    w.WriteBits(3, 8); // version
    w.WriteBits(0, 4); // one rectangle
    w.WriteBits(4, 4); // of 4-bit fields
    w.WriteBits(0, 8); // at 0, 0
    w.WriteBits(static_cast<uint32_t>(lColumns), 4);
    w.WriteBits(static_cast<uint32_t>(lRows), 4);
    w.WriteBits(static_cast<uint32_t>(lQuality), 7);
    w.WriteBits(1, 1); // key frame
    const TvxDCTBand band = vxDCTBandOfQuality(QualityToDctQuality(lQuality));
    for (int mb = 0; mb < lColumns * lRows; ++mb) {
        w.WriteBits(1, 1); // a DCT macroblock
        for (int blk = 0; blk < 6; ++blk) {
            const bool chroma = blk >= 4;
            const int category = static_cast<int>(rnd.Next() % 13);
            w.WriteBits(cDCCodes[chroma][category], cDCLengths[chroma][category]);
            w.WriteBits(rnd.Next(), category);
            const TvxCodeTable& table = vxACCodeTable(band, chroma);
            const auto* values = static_cast<const uint16_t*>(table.Values);
            TvxHuffmanEncoder ac(&w, table.Lengths);
            const auto symbol = [&](uint16_t v) {
                return static_cast<int>(std::find(values, values + table.NumCodes, v) - values);
            };
            const int terms = rnd.Next() % 4 == 0 ? 63 : static_cast<int>(rnd.Next() % 12);
            int c = 1;
            for (int t = 0; t < terms && c < 64; ++t) {
                const int s = static_cast<int>(rnd.Next() % static_cast<uint32_t>(table.NumCodes));
                if (values[s] == 0) continue; // the end of block comes last
                const bool escape = values[s] == 0x100;
                const int run = escape ? static_cast<int>(rnd.Next() % 4) : values[s] >> 8;
                if (c + run > 63) continue;
                ac.Encode(s);
                if (escape) {
                    w.WriteBits(static_cast<uint32_t>(run), 6);
                    w.WriteBits(rnd.Next() % 1024, 10);
                }
                w.WriteBits(rnd.Next(), 1); // sign
                c += run + 1;
            }
            if (c < 64) ac.Encode(symbol(0));
        }
    }
    w.Flush();
    return std::vector<uint8_t>(w.Buffer(), w.Buffer() + w.BytesWritten());
}

TEST(TvxBitmapCodec, VectorAndScalarDecodersAgreeOnAnyCoefficients) {
    TRestoreVectorPaths restore;
    const int columns = 4, rows = 3, w = columns * 16 - 5, h = rows * 16 - 3; // edge blocks go through FBlock
    const auto decode = [&](const std::vector<uint8_t>& lFrame, bool lVector) {
        vxSetVectorCodePaths(lVector);
        TvxBitmapDecoder dec(true);
        dec.InitDecoder(w, h, 0);
        std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
        for (int pass = 0; pass < 2; ++pass) { // the second pass predicts from the first one's DCs
            dec.Decode(lFrame.data(), static_cast<int>(lFrame.size()), out.data());
            EXPECT_EQ(dec.GetInvalidateRect(), (TRect{0, 0, columns * 16, rows * 16}));
        }
        return out;
    };
    vxtest::TLcg rnd(11);
    for (const int quality : {5, 30, 70, 100})
        for (int k = 0; k < 40; ++k) {
            const std::vector<uint8_t> frame = RandomDctFrame(quality, columns, rows, rnd);
            ASSERT_EQ(decode(frame, true), decode(frame, false)) << "quality " << quality << ", frame " << k;
        }
}

} // namespace
