#include "media/files/vxMediaGrabberFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>

#include "media/audio/vxAudioCodecOpus.h"
#include "media/files/vxMediaTestFiles.h"
#include "media/vxMpeg4SpCodec.h"
#include "testing/ExpectLoggedExceptions.h"

namespace {

struct Packet {
    TvxMediaPacketType Type;
    int32_t Time;
    TBytes Data;
};

// Keeps every frame the grabber adds, in the order of the batches.
class CollectingOutput : public TvxMediaOutput {
  public:
    ~CollectingOutput() override { Flush(); }
    void WriteHeaders() override { ++Headers; }
    void SetState(TvxMediaState s) override {
        TLockGuard lock(FLock);
        States.push_back(s);
    }
    void Reset() override {
        TvxMediaOutput::Reset();
        ++Resets;
        TLockGuard lock(FLock);
        Packets.push_back({ptAudio, -12345, {}}); // marks the reset
    }
    std::vector<Packet> Snapshot() {
        TLockGuard lock(FLock);
        return Packets;
    }
    std::vector<Packet> Of(bool lVideo) {
        std::vector<Packet> r;
        for (const auto& p : Snapshot())
            if ((p.Type != ptAudio) == lVideo && p.Time != -12345) r.push_back(p);
        return r;
    }
    std::vector<TvxMediaState> StatesNow() {
        TLockGuard lock(FLock);
        return States;
    }
    int Headers = 0;
    std::atomic<int> Resets{0};

  protected:
    void WritePacket(const TvxMediaPacket& p) override {
        Packets.push_back({p.PacketType(), p.PresentationTime(), TBytes(p.Data(), p.Data() + p.Size())});
    }

  private:
    std::vector<Packet> Packets;
    std::vector<TvxMediaState> States;
};

class MediaGrabberFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Files = new vxtest::MediaTestFiles(); }
    static void TearDownTestSuite() {
        delete Files;
        Files = nullptr;
    }
    void SetUp() override { VX_REQUIRE_PROGRAM("ffmpeg"); }
    // Runs a file to its end as fast as it decodes.
    void Transcode(TvxMediaGrabberFile& g, CollectingOutput& o, TvxVideoResolutionTransform r = vrtOriginal,
                   TvxVideoFrameRateTransform f = vftOriginal) {
        bool done = false;
        g.OnCompletion = [&](TObject*) { done = true; };
        g.Start(&o, 512000, 48000, mgpOfflineTranscoding, r, f);
        ASSERT_TRUE(RunUntil([&] { return done; }, 60000));
    }
    static vxtest::MediaTestFiles* Files;
};
vxtest::MediaTestFiles* MediaGrabberFile::Files = nullptr;

} // namespace

TEST_F(MediaGrabberFile, OpensTheStreamsAFileHas) {
    const struct {
        std::string Path;
        bool Video, Audio;
        int Width, Height;
    } cases[] = {
        {Files->AudioVideo(), true, true, 640, 480},
        {Files->VideoOnly(), true, false, 320, 240},
        {Files->AudioOnly(), false, true, 0, 0},
    };
    for (const auto& c : cases) {
        TvxMediaGrabberFile g;
        g.Open(UTF8Decode(c.Path));
        EXPECT_EQ(g.HasVideo(), c.Video) << c.Path;
        EXPECT_EQ(g.HasAudio(), c.Audio) << c.Path;
        EXPECT_EQ(g.VideoWidth(), c.Width) << c.Path;
        EXPECT_EQ(g.VideoHeight(), c.Height) << c.Path;
        EXPECT_NEAR(g.GetDurationInSeconds(), 6.0, 0.1) << c.Path;
        EXPECT_TRUE(g.Seekable()) << c.Path;
        if (c.Video) EXPECT_NEAR(g.VideoFrameRate(), 25, 0.01);
        if (c.Audio) EXPECT_EQ(g.AudioSampleRate(), 44100);
    }
    TvxMediaGrabberFile g;
    g.Open(UTF8Decode(Files->Long()));
    EXPECT_EQ(FormatMediaTime(int32_t(g.GetDurationInSeconds())), u"1:02:05");
}

TEST_F(MediaGrabberFile, FilesThatAreNotMediaOrAreDamagedGiveTheError) {
    const std::string mp4 = Files->AudioVideo();
    // An MP4 file keeps its index at the end: without it there is nothing to play.
    for (const std::string& path : {Files->TextAsMp4(), Files->Truncated(mp4, "half.mp4", 0.5),
                                    Files->Truncated(mp4, "empty.mp4", 0), Files->Dir().File("missing.mp4")}) {
        TvxMediaGrabberFile g;
        try {
            g.Open(UTF8Decode(path));
            ADD_FAILURE() << path << " opened";
        } catch (const EvxMediaGrabberError& e) {
            EXPECT_EQ(e.Message(), u"Cannot open this media file.") << path;
        }
        EXPECT_FALSE(g.HasVideo() || g.HasAudio());
    }
    // Subtitles are read as a media file, but there is nothing to see or hear in them.
    const std::string srt = Files->Dir().File("words.srt");
    std::ofstream(srt) << "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n";
    TvxMediaGrabberFile g;
    try {
        g.Open(UTF8Decode(srt));
        ADD_FAILURE() << "subtitles opened";
    } catch (const EvxMediaGrabberError& e) {
        EXPECT_EQ(e.Message(), u"Cannot find any video or audio outputs.");
    }
}

// A file that stops part-way plays what it has and ends like a whole one.
TEST_F(MediaGrabberFile, AFileThatStopsPartWayEndsCleanly) {
    const std::string cut = Files->Truncated(Files->VideoOnly(), "cut.mkv", 0.5);
    TvxMediaGrabberFile g;
    g.Open(UTF8Decode(cut));
    CollectingOutput o;
    Transcode(g, o);
    const size_t frames = o.Of(true).size();
    EXPECT_GT(frames, 20u);
    EXPECT_LT(frames, 140u);
    EXPECT_EQ(o.StatesNow(), std::vector<TvxMediaState>{msEndOfMedia});
}

// Damage inside the coded pictures and sound: what can be decoded plays, the rest is skipped, the end comes.
TEST_F(MediaGrabberFile, DamagedDataInsideAFileIsSkipped) {
    std::string bytes = vxtest::ReadFileBytes(Files->AudioVideo());
    ASSERT_GT(bytes.size(), 100000u);
    // The MP4 index sits at the end; the coded data in the middle gets runs of garbage.
    uint32_t seed = 12345;
    for (size_t at = bytes.size() / 10; at < bytes.size() * 8 / 10; at += bytes.size() / 40)
        for (size_t i = 0; i < 200; ++i)
            bytes[at + i] = char((seed = seed * 1103515245 + 12345) >> 16);
    const std::string path = Files->Dir().File("damaged.mp4");
    std::ofstream(path, std::ios::binary) << bytes;
    TvxMediaGrabberFile g;
    g.Open(UTF8Decode(path));
    CollectingOutput o;
    Transcode(g, o, vrtQuarterResolution);
    EXPECT_GT(o.Of(true).size(), 50u);
    EXPECT_GT(o.Of(false).size(), 100u);
    EXPECT_EQ(o.StatesNow(), std::vector<TvxMediaState>{msEndOfMedia});
}

// 640x480 at 25 fps, halved in size and rate: 320x240 at 12.5 fps, a key picture every round(37.5) = 38,
// two thirds of the requested bit rate.
TEST_F(MediaGrabberFile, HalvesSizeAndRateWithAKeyPictureEveryThreeSeconds) {
    TvxMediaGrabberFile g;
    g.Open(UTF8Decode(Files->AudioVideo()));
    CollectingOutput o;
    Transcode(g, o, vrtHalfResolution, vftHalfRate);
    EXPECT_EQ(g.OutputVideoWidth(), 320);
    EXPECT_EQ(g.OutputVideoHeight(), 240);
    EXPECT_EQ(g.KeyFrameInterval(), 38);
    EXPECT_DOUBLE_EQ(g.OutputFrameRate(), 12.5);
    EXPECT_EQ(g.EncoderBitrate(), 341333);
    EXPECT_EQ(o.VideoWidth(), 320);
    EXPECT_FLOAT_EQ(o.VideoFrameRate(), 12.5f);
    EXPECT_FLOAT_EQ(o.VideoOrigFrameRate(), 25);
    EXPECT_EQ(o.Headers, 1);
    const auto video = o.Of(true);
    ASSERT_NEAR(double(video.size()), 75, 2);
    std::vector<size_t> keys;
    for (size_t i = 0; i < video.size(); ++i) {
        if (video[i].Type == ptVideoKeyFrame) keys.push_back(i);
        if (i > 0) EXPECT_EQ(video[i].Time - video[i - 1].Time, 800) << i; // 0.08 s apart
    }
    EXPECT_EQ(keys, (std::vector<size_t>{0, 38}));
    // The pictures decode at the new size.
    TvxMpeg4SpVideoDecoderParams params;
    TvxMpeg4SpVideoDecoder decoder(params);
    int pictures = 0;
    for (const auto& p : video) {
        TvxVideoFrame* frame = nullptr;
        if (decoder.DecodeFrame(p.Data.data(), int(p.Data.size()), frame) && frame) {
            EXPECT_EQ(frame->Width(), 320);
            EXPECT_EQ(frame->Height(), 240);
            ++pictures;
        }
    }
    EXPECT_EQ(pictures, int(video.size()));
}

// Sound becomes 20 ms Opus frames of the voice format: offline their times are the samples coded so far.
TEST_F(MediaGrabberFile, SoundBecomesTwentyMillisecondOpusFrames) {
    TvxMediaGrabberFile g;
    g.Open(UTF8Decode(Files->AudioOnly()));
    CollectingOutput o;
    Transcode(g, o);
    const auto audio = o.Of(false);
    ASSERT_NEAR(double(audio.size()), 300, 2); // 6 s
    TvxAudioDecoderOpus decoder(16000, 1);
    double energy = 0;
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].Time, int32_t(i) * 200) << i;
        int16_t pcm[320];
        ASSERT_EQ(decoder.DecodeFrame(audio[i].Data.data(), int32_t(audio[i].Data.size()), pcm, 320, false), 320);
        for (const int16_t s : pcm)
            energy += double(s) * s;
    }
    EXPECT_GT(energy / (audio.size() * 320), 1e5); // the tone, not silence
}

// Streaming runs at playback speed; a seek empties the queues, the pictures after it are of the new
// position, the first one allowed after it is a key picture, and pausing stops the frames.
TEST_F(MediaGrabberFile, StreamsInRealTimeAndSeeksToAKeyPicture) {
    TvxMediaGrabberFile g;
    g.Open(UTF8Decode(Files->AudioVideo()));
    CollectingOutput o;
    // Every other picture is refused, and always the first one after a seek (the grabber resets the output
    // under the lock it codes pictures under), so that the key picture has to wait for the next one.
    int asked = 0, resetsSeen = 0;
    g.OnEncodeVideoFrame = [&](TObject*, bool& allow) {
        if (o.Resets != resetsSeen) {
            resetsSeen = o.Resets;
            asked = 0; // the next one is allowed
            allow = false;
            return;
        }
        allow = ++asked % 2 == 1;
    };
    const auto started = std::chrono::steady_clock::now();
    g.Start(&o, 512000, 48000, mgpRealTimeStreaming, vrtQuarterResolution, vftOriginal);
    EXPECT_EQ(g.OutputVideoWidth(), 160);
    ASSERT_TRUE(RunUntil([&] { return o.Of(true).size() >= 10; }, 10000));
    // Ten pictures at 25 fps take 0.36 s at playback speed.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    g.SetCurrentPositionInSeconds(4.0);
    ASSERT_TRUE(RunUntil(
        [&] {
            const auto all = o.Snapshot();
            auto reset = std::find_if(all.begin(), all.end(), [](const Packet& p) { return p.Time == -12345; });
            return std::any_of(reset, all.end(), [](const Packet& p) { return p.Type == ptVideoKeyFrame; });
        },
        10000));
    const auto all = o.Snapshot();
    auto it = std::find_if(all.begin(), all.end(), [](const Packet& p) { return p.Time == -12345; });
    std::vector<Packet> after; // the pictures after the seek, up to the key picture
    for (auto p = it; p != all.end() && (after.empty() || after.back().Type != ptVideoKeyFrame); ++p)
        if (p->Type != ptAudio) after.push_back(*p);
    // The refused one travels empty, so that the viewer's clock moves on; the next one is the key picture,
    // both of the new position (no picture from before the seek).
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].Type, ptVideoInterFrame);
    EXPECT_TRUE(after[0].Data.empty());
    EXPECT_NEAR(after[0].Time, 40000, 400);
    EXPECT_FALSE(after[1].Data.empty());
    EXPECT_EQ(after[1].Time - after[0].Time, 400);
    // Before the seek too, refused pictures travel empty.
    const auto video = o.Of(true);
    EXPECT_GT(std::count_if(video.begin(), video.end(), [](const Packet& p) { return p.Data.empty(); }), 1);
    EXPECT_NEAR(g.GetCurrentPositionInSeconds(), 4.0, 0.5);
    g.Pause();
    EXPECT_EQ(g.State(), msPaused);
    RunUntil([] { return false; }, 100);
    const size_t paused = o.Snapshot().size();
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(o.Snapshot().size(), paused);
    g.Resume();
    EXPECT_TRUE(RunUntil([&] { return o.Snapshot().size() > paused; }, 5000));
    g.Stop();
    EXPECT_EQ(o.StatesNow(), (std::vector<TvxMediaState>{msPaused, msRunning}));
}

TEST_F(MediaGrabberFile, TheProfilerMeasuresTranscodingSpeed) {
    TvxMediaGrabberFile g;
    g.Open(UTF8Decode(Files->VideoOnly()));
    std::vector<int32_t> progress;
    const double speed = g.RunProfiler([&](TObject*, int32_t p) { progress.push_back(p); });
    EXPECT_GT(speed, 0.5); // 320x240 transcodes faster than it plays, even under the sanitizers
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(g.GetCurrentPositionInSeconds(), 0);
}

TEST(MediaGrabberFileSizes, OutputSizesFollowThePlanarRules) {
    const struct {
        int W, H;
        TvxVideoResolutionTransform T;
        int OW, OH;
    } cases[] = {{640, 480, vrtHalfResolution, 320, 240},
                 {642, 480, vrtQuarterResolution, 160, 120},
                 {642, 482, vrtHalfResolution, 320, 240},
                 {641, 479, vrtOriginal, 640, 478},
                 {100, 60, vrtQuarterResolution, 24, 12}};
    for (const auto& c : cases) {
        int32_t w = 0, h = 0;
        TvxMediaGrabberFile::OutputSize(c.W, c.H, c.T, w, h);
        EXPECT_EQ(w, c.OW) << c.W << "x" << c.H;
        EXPECT_EQ(h, c.OH) << c.W << "x" << c.H;
    }
}
