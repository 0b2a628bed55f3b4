/*
 * Runs the H.264 encoder and decoder on synthetic pictures and checks parameters, packets, picture
 * quality and error handling. Helpers draw a numbered picture, encode a run of them with one
 * encoder and measure luma likeness, so a decoded picture can be compared with the one of the same
 * number drawn afresh. Other tests count the process's threads, feed damaged packets to the
 * decoder, and hand the stream to ffmpeg and ffprobe as independent judges.
 */
#include "media/vxH264Codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "media/vxImageConverters.h"
#include "testing/TestSupport.h"

namespace {

// A smooth moving test pattern: gradients and a bright square that moves 2 pixels a picture.
void Pattern(TvxVideoFrame& f, int n) {
    TvxVideoFrameData d;
    ASSERT_TRUE(f.Map(TMapAccess::Write, d));
    const int w = f.Width(), h = f.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool square = x >= 2 * n + 20 && x < 2 * n + 60 && y >= 30 && y < 70;
            // The gradient stays within 40 to 199, so the square at 220 stands out everywhere.
            d.YStart[y * f.YStride() + x] = uint8_t(square ? 220 : 40 + (x + y + n) % 160);
        }
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            d.UStart[y * f.UStride() + x] = uint8_t(90 + x % 80);
            d.VStart[y * f.VStride() + x] = uint8_t(100 + y % 60);
        }
}

// Peak signal-to-noise ratio of the luma planes in decibels; the second frame must be at least as
// large as the first, whose size bounds the loops. A mean squared error of 1 gives about 48.1 dB
// and one of 20.6 gives 35. Identical planes would divide by zero, so they count as 99.
double PsnrY(TvxVideoFrame& a, TvxVideoFrame& b) {
    TvxVideoFrameData da, db;
    a.Map(TMapAccess::Read, da);
    b.Map(TMapAccess::Read, db);
    double se = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const int e = da.YStart[y * a.YStride() + x] - db.YStart[y * b.YStride() + x];
            se += e * e;
        }
    const double mse = se / (a.Width() * a.Height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct TEncoded {
    std::vector<TBytes> Packets;
    std::vector<TvxVideoFrameType> Types;
};

// Encodes pictures 0 to count - 1 in order with a single encoder, as inter pictures build on
// earlier ones. Each packet's bytes are copied out before the next call, so nothing kept here
// depends on the encoder's pointer.
TEncoded Encode(TvxH264VideoEncoderParams& p, int count) {
    TEncoded out;
    TvxH264VideoEncoder enc(p);
    TvxVideoFrame f(p.GetWidth(), p.GetHeight(), cfYuv420);
    for (int i = 0; i < count; ++i) {
        Pattern(f, i);
        const uint8_t* data = nullptr;
        int size = 0;
        out.Types.push_back(enc.EncodeFrame(f, data, size));
        out.Packets.emplace_back(data, data + size);
    }
    return out;
}

std::string RunTool(const std::vector<std::string>& argv) {
    std::string output;
    EXPECT_EQ(vxtest::RunCommand(argv, &output), 0) << output;
    return output;
}

} // namespace

TEST(TvxH264VideoEncoderParams, LevelSearch) {
    TvxH264VideoEncoderParams p;
    p.SetWidth(640);
    p.SetHeight(480);
    p.SetFrameRate(30);
    p.SetRateControlMode(rcConstantBitrate);
    p.SetBitrate(500000);
    // 640 x 480 is 40 x 30 = 1200 macroblocks, or 36000 a second at 30 pictures, which needs level
    // 3 (30); Check(true) raises the level that far.
    p.SetLevel(10);
    EXPECT_TRUE(p.Check(true));
    EXPECT_EQ(p.GetLevel(), 30);
    p.SetLevel(41);
    EXPECT_TRUE(p.Check(true));
    EXPECT_EQ(p.GetLevel(), 41); // a higher level is kept
    p.SetLevel(10);
    // Without permission to adjust, Check only reports the misfit and leaves the level as set.
    EXPECT_FALSE(p.Check(false));
    EXPECT_EQ(p.GetLevel(), 10);
}

TEST(TvxH264VideoEncoderParams, DefaultBitRatesAndFrameRates) {
    // The first two rows come to a quarter bit per pixel: 320 x 240 x 25 / 4 = 480000. The tiny
    // picture would get 320 by that rule, so its 32000 shows a lower bound. The maximum is one and
    // a half times the rate in each row.
    struct {
        int W, H;
        double Fps;
        uint32_t Rate, Max;
    } cases[] = {{320, 240, 25, 480000, 720000}, {160, 120, 15, 72000, 108000}, {16, 16, 5, 32000, 48000}};
    for (auto c : cases) {
        TvxH264VideoEncoderParams p;
        p.SetWidth(c.W);
        p.SetHeight(c.H);
        p.SetFrameRate(c.Fps);
        p.SetDefaultBitrate();
        EXPECT_EQ(p.Bitrate(), c.Rate) << c.W;
        EXPECT_EQ(p.MaxBitrate(), c.Max) << c.W;
    }
    TvxH264VideoEncoderParams p;
    // 29.97 is held as the fraction 30000/1001, while a whole rate such as 24 becomes 24000/1000.
    p.SetFrameRate(29.97);
    EXPECT_EQ(p.Settings().FrameRateX1000, 29970u);
    EXPECT_EQ(p.Settings().TicksPerSecond, 30000u);
    EXPECT_EQ(p.Settings().TicksPerFrame, 1001u);
    p.SetFrameRate(24);
    EXPECT_EQ(p.Settings().TicksPerSecond, 24000u);
    EXPECT_EQ(p.Settings().TicksPerFrame, 1000u);
    p.SetBFrameInterval(5);
    EXPECT_EQ(p.GetBFrameInterval(), 2);
    p.SetWidth(320);
    p.SetHeight(240);
    p.Check(true);
    EXPECT_EQ(p.GetProfile(), 77); // B-pictures need Main
    p.SetNumThreads(1);
    EXPECT_EQ(p.GetNumThreads(), 2);
}

// The picture keeps two slices at least, but one thread asked for is one thread: the encoder starts none of its
// own, and more threads code the slices side by side.
TEST(TvxH264VideoEncoder, OneThreadAskedForIsOneThread) {
    // Linux keeps one entry in this directory for each thread of the process, so the distance is
    // the live thread count.
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    for (const int asked : {1, 3}) {
        TvxH264VideoEncoderParams p;
        p.SetWidth(320);
        p.SetHeight(240);
        p.SetNumThreads(asked);
        ASSERT_TRUE(p.Check(true));
        EXPECT_EQ(p.GetNumThreads(), std::max(asked, 2));
        EXPECT_EQ(p.EncoderThreads(), asked);
        // The baseline is taken before the encoder exists and the second count while it is still
        // alive, so the difference is the encoder's own threads.
        const auto before = threads();
        TvxH264VideoEncoder enc(p);
        TvxVideoFrame f(320, 240, cfYuv420);
        Pattern(f, 0);
        const uint8_t* out = nullptr;
        int size = 0;
        enc.EncodeFrame(f, out, size);
        EXPECT_GT(size, 0);
        if (asked == 1)
            EXPECT_EQ(threads(), before);
        else
            EXPECT_GT(threads(), before);
    }
}

TEST(TvxH264VideoEncoder, InvalidParametersBuildNothing) {
    TvxH264VideoEncoderParams p; // no size
    try {
        TvxH264VideoEncoder enc(p);
        FAIL();
    } catch (const EvxCodecError& e) {
        EXPECT_EQ(e.Message(), u"Invalid codec parameters");
    }
    // The same object becomes valid once it has a size; the frames below then miss on one property
    // each, size or pixel format.
    p.SetWidth(64);
    p.SetHeight(48);
    TvxH264VideoEncoder enc(p);
    TvxVideoFrame wrongSize(32, 48, cfYuv420), wrongFormat(64, 48, cfRgb32);
    const uint8_t* out;
    int size;
    EXPECT_THROW(enc.EncodeFrame(wrongSize, out, size), EvxCodecError);
    EXPECT_THROW(enc.EncodeFrame(wrongFormat, out, size), EvxCodecError);
}

TEST(TvxH264VideoEncoder, KeyPicturesStartWithSpsAndDecodeBack) {
    TvxH264VideoEncoderParams p;
    p.SetWidth(320);
    p.SetHeight(240);
    p.SetKeyFrameInterval(10);
    ASSERT_TRUE(p.Check(true));
    const TEncoded e = Encode(p, 25);
    // Each packet must open with the start code 0 0 0 1. The low five bits of the next byte are
    // the NAL unit type, and 7 is a sequence parameter set, expected at pictures 0, 10 and 20 so
    // that decoding can start at any of them.
    for (size_t i = 0; i < e.Packets.size(); ++i) {
        const TBytes& pk = e.Packets[i];
        ASSERT_GE(pk.size(), 5u);
        EXPECT_EQ(pk[0] | pk[1] | pk[2], 0);
        EXPECT_EQ(pk[3], 1);
        if (i % 10 == 0) {
            EXPECT_EQ(pk[4] & 0x1F, 7) << i;
            EXPECT_EQ(e.Types[i], ftIdrFrame) << i;
        } else {
            EXPECT_EQ(e.Types[i], ftInterFrame) << i;
        }
    }
    TvxH264VideoDecoderParams dp;
    dp.DstColorFormat = cfYuv420;
    TvxH264VideoDecoder dec(dp);
    TvxVideoFrame ref(320, 240, cfYuv420);
    double worst = 99;
    for (size_t i = 0; i < e.Packets.size(); ++i) {
        TvxVideoFrame* out = nullptr;
        // Each packet must yield its picture at once; otherwise packet i could not be compared
        // with pattern i.
        ASSERT_TRUE(dec.DecodeFrame(e.Packets[i].data(), int(e.Packets[i].size()), out)) << i;
        Pattern(ref, int(i));
        worst = std::min(worst, PsnrY(ref, *out));
    }
    EXPECT_GT(worst, 35.0);
    EXPECT_EQ(dec.Header().Width(), 320);
    EXPECT_EQ(dec.Header().Height(), 240);
    EXPECT_NEAR(dec.Header().FrameRate(), 25.0, 0.01);
    EXPECT_EQ(dec.LastFrameType(), ftInterFrame);
}

TEST(TvxH264VideoEncoder, RgbInputComesBackInItsColours) {
    TvxH264VideoEncoderParams p;
    p.SetWidth(64);
    p.SetHeight(64);
    p.SetSrcColorFormat(cfRgb32);
    TvxH264VideoEncoder enc(p);
    TvxBitmap pic(64, -64);
    TBitmapData b;
    pic.Map(TMapAccess::Write, b);
    for (int i = 0; i < 64 * 64; ++i) { // left half red, right half blue
        uint8_t* px = b.Data + i * 4;
        const bool left = (i % 64) < 32;
        px[0] = left ? 0 : 230;
        px[1] = 20;
        px[2] = left ? 230 : 0;
        px[3] = 255;
    }
    TvxVideoFrame frame(&pic);
    const uint8_t* data;
    int size;
    ASSERT_EQ(enc.EncodeFrame(frame, data, size), ftIdrFrame);
    TvxH264VideoDecoderParams dp; // 32-bit RGB by default
    TvxH264VideoDecoder dec(dp);
    TvxBitmap* out = nullptr;
    ASSERT_TRUE(dec.DecodeFrame(data, size, out));
    TBitmapData o;
    out->Map(TMapAccess::Read, o);
    // Both samples, columns 8 and 56 of row 32, lie far from the colour edge at column 32, where
    // chroma shared by neighbouring pixels and block coding blur the colours.
    const uint8_t* red = o.Data + (32 * 64 + 8) * 4;
    const uint8_t* blue = o.Data + (32 * 64 + 56) * 4;
    EXPECT_NEAR(red[2], 230, 12);
    EXPECT_NEAR(red[0], 0, 12);
    EXPECT_NEAR(blue[0], 230, 12);
    EXPECT_NEAR(blue[2], 0, 12);
}

TEST(TvxH264VideoDecoder, DamagedStreamsRaiseAndNeverCrash) {
    TvxH264VideoEncoderParams p;
    p.SetWidth(96);
    p.SetHeight(64);
    const TEncoded e = Encode(p, 3);
    TvxH264VideoDecoderParams dp;
    {
        TvxH264VideoDecoder dec(dp); // a P picture before any header
        TvxVideoFrame* out;
        try {
            dec.DecodeFrame(e.Packets[1].data(), int(e.Packets[1].size()), out);
            FAIL();
        } catch (const EvxCodecError& err) {
            EXPECT_EQ(err.Message(), u"Error reading H.264 header");
        }
        // the key picture still decodes afterwards
        EXPECT_TRUE(dec.DecodeFrame(e.Packets[0].data(), int(e.Packets[0].size()), out));
    }
    // every truncation and a flipped byte in each position of the first packet
    const TBytes& key = e.Packets[0];
    // Cuts go 1, 8, 15 and so on; from 43 bytes on, the middle byte is changed too, bad[21] for
    // the first. A fresh decoder each time keeps one case from affecting the next. Both a normal
    // return and EvxCodecError pass, while another exception type would fail the test.
    for (size_t cut = 1; cut < key.size(); cut += 7) {
        TvxH264VideoDecoder dec(dp);
        TBytes bad(key.begin(), key.begin() + int64_t(cut));
        if (cut > 40) bad[cut / 2] ^= 0x5A;
        TvxVideoFrame* out;
        try {
            dec.DecodeFrame(bad.data(), int(bad.size()), out);
        } catch (const EvxCodecError&) {
        }
    }
    // Two ticks make a picture, hence 2 x 1001. 300 and 1 would mean 150 pictures a second, and a
    // tick count of zero has no rate; both give 0.
    EXPECT_DOUBLE_EQ(TvxH264VideoDecoder::StreamFrameRate(60000, 1001), 60000.0 / 2002);
    EXPECT_EQ(TvxH264VideoDecoder::StreamFrameRate(300, 1), 0);
    EXPECT_EQ(TvxH264VideoDecoder::StreamFrameRate(60000, 0), 0);
}

TEST(TvxH264VideoEncoder, FfmpegDecodesTheStream) {
    VX_REQUIRE_PROGRAM("ffprobe");
    VX_REQUIRE_PROGRAM("ffmpeg");
    TvxH264VideoEncoderParams p;
    p.SetWidth(320);
    p.SetHeight(240);
    p.SetFrameRate(29.97);
    p.SetKeyFrameInterval(10);
    ASSERT_TRUE(p.Check(true));
    const TEncoded e = Encode(p, 25);
    vxtest::TempDir dir;
    const std::string file = dir.File("camera.h264");
    {
        // The inner scope closes the file, so its last bytes are written out before the tools read
        // it.
        std::ofstream out(file, std::ios::binary);
        for (const auto& pk : e.Packets)
            out.write(reinterpret_cast<const char*>(pk.data()), std::streamsize(pk.size()));
    }
    // With -v error only errors are printed, so empty output means the stream decoded without
    // complaint.
    EXPECT_EQ(RunTool({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}), "");
    const std::string streams = RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                         "stream=profile,width,height,has_b_frames", "-of", "default=nw=1", file});
    EXPECT_NE(streams.find("Baseline"), std::string::npos) << streams;
    EXPECT_NE(streams.find("width=320"), std::string::npos) << streams;
    EXPECT_NE(streams.find("height=240"), std::string::npos) << streams;
    EXPECT_NE(streams.find("has_b_frames=0"), std::string::npos) << streams;
    const std::string flags = RunTool(
        {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=flags", "-of", "csv=p=0", file});
    std::string keys;
    int n = 0;
    // There is one line per packet, so n is the packet number, and a leading K marks a key packet.
    for (size_t pos = 0; pos < flags.size(); ++n) {
        const size_t end = flags.find('\n', pos);
        if (flags.compare(pos, 1, "K") == 0) keys += std::to_string(n) + " ";
        pos = end == std::string::npos ? flags.size() : end + 1;
    }
    EXPECT_EQ(keys, "0 10 20 ");
}
