#include "media/files/vxMediaPlayback.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/audio/vxAudioCodecOpus.h"
#include "testing/TestSupport.h"

namespace {

constexpr uint16_t cId = 4;

TBytes Headers(bool lAudio, bool lVideo, float lRate = 25) {
    TvxMediaSocketOutput o(cId);
    if (lAudio) o.SetAudioHeader(48000);
    if (lVideo) o.SetVideoHeader(320, 240, 320, 240, lRate, lRate);
    TBytes headers;
    o.OnOutBytes = [&](TObject*, const TBytes& b, uint16_t) { headers = b; };
    o.WriteHeaders();
    return headers;
}

TBytes State(TvxMediaState lState) {
    TvxExtensibleStringSetter w;
    w.SetInteger(2, cId);
    w.SetInteger(3, lState);
    return w.ToByteArray();
}

// One batch of one frame: sound (Opus bytes) or a picture (here without data: the presenter refused it).
TBytes Batch(int32_t lTime, const TBytes& lOpus) {
    TBytes b = {uint8_t(cId), 0};
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(lTime) >> (8 * i)));
    if (lOpus.empty()) {
        b.push_back(0);
        for (int i = 0; i < 4; ++i)
            b.push_back(0);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(lTime) >> (8 * i)));
    } else {
        b.push_back(uint8_t(lOpus.size()));
        b.insert(b.end(), lOpus.begin(), lOpus.end());
    }
    return b;
}

// 20 ms of a 440 Hz tone as Opus.
TBytes Tone() {
    TvxAudioEncoderOpus e(16000, 1, emAudio);
    e.SetBitrate(48000);
    int16_t pcm[320];
    for (int i = 0; i < 320; ++i)
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
    uint8_t out[1276];
    const int n = e.EncodeFrame(pcm, 320, out, sizeof out);
    return TBytes(out, out + n);
}

class NullTarget : public IvxMediaRenderTarget {
  public:
    int GetWidth() override { return 320; }
    int GetHeight() override { return 240; }
    void Repaint() override { ++Repaints; }
    void DrawBitmap(const TvxBitmap&) override {}
    int Repaints = 0;
};

} // namespace

// Without playable sound the counter is the clock: presentation starts once 10 pictures, or a second's
// worth at the stream's rate, are queued.
TEST(MediaPlayback, PicturesAloneStartAfterTenOrOneSecondsWorth) {
    const struct {
        float Rate;
        int StartsWith;
    } cases[] = {{25, 11}, {5, 6}};
    for (const auto& c : cases) {
        NullTarget target;
        TvxMediaPlayback p(&target, false);
        p.HandleCommand(Headers(false, true, c.Rate), cMediaHeaders);
        for (int i = 1; i <= c.StartsWith; ++i) {
            EXPECT_TRUE(p.Buffering()) << c.Rate << " fps, packet " << i;
            p.HandleCommand(Batch(i * int(10000 / c.Rate), {}), cMediaPackets);
        }
        EXPECT_FALSE(p.Buffering()) << c.Rate << " fps";
    }
}

TEST(MediaPlayback, SoundStartsAfterTwoSecondsAreBufferedAndMovesTheClock) {
    NullTarget target;
    TvxMediaPlayback p(&target, true);
    const TBytes tone = Tone();
    p.HandleCommand(Headers(true, true), cMediaHeaders);
    // 32000 samples are 100 packets of 320.
    for (int i = 0; i < 99; ++i)
        p.HandleCommand(Batch(i * 200, tone), cMediaPackets);
    EXPECT_TRUE(p.Buffering());
    int16_t frame[320];
    p.GetAudioFrame(frame); // nothing is played while buffering
    EXPECT_EQ(p.CurrentPositionInSeconds(), 0);
    p.HandleCommand(Batch(99 * 200, tone), cMediaPackets);
    EXPECT_FALSE(p.Buffering());
    for (int i = 0; i < 5; ++i)
        p.GetAudioFrame(frame);
    EXPECT_DOUBLE_EQ(p.CurrentPositionInSeconds(), 5 * 320 / 16000.0);

    // After a reset the next sound with a time re-anchors the clock there: 5 s.
    p.HandleCommand({'4'}, cMediaReset);
    EXPECT_TRUE(p.Buffering());
    p.HandleCommand(Batch(50000, tone), cMediaPackets);
    EXPECT_DOUBLE_EQ(p.CurrentPositionInSeconds(), 5.0);
}

TEST(MediaPlayback, HalfVolumeHalvesEverySample) {
    const TBytes tone = Tone();
    int16_t full[320], half[320];
    for (const auto& [volume, out] : {std::pair<int32_t, int16_t*>{65535, full}, {32768, half}}) {
        NullTarget target;
        TvxMediaPlayback p(&target, true);
        p.SetVolume(volume);
        p.HandleCommand(Headers(true, false), cMediaHeaders);
        p.HandleCommand(Batch(0, tone), cMediaPackets);
        p.HandleCommand(State(msEndOfMedia), cMediaState); // a short file plays without its pre-buffer
        p.GetAudioFrame(out);
    }
    int nonzero = 0;
    for (int i = 0; i < 320; ++i) {
        EXPECT_EQ(half[i], int16_t(full[i] * 128 / 256)) << i;
        nonzero += full[i] != 0;
    }
    EXPECT_GT(nonzero, 100);
}

// The end is raised once, after the end state arrived and the data ran out: for sound by the audio callback,
// for pictures by the presentation timer.
TEST(MediaPlayback, TheEndIsRaisedOnceWhenTheLastDataHasPlayed) {
    {
        NullTarget target;
        TvxMediaPlayback p(&target, true);
        int ends = 0;
        p.OnEndOfMedia = [&](TObject*) { ++ends; };
        p.HandleCommand(Headers(true, false), cMediaHeaders);
        p.HandleCommand(Batch(0, Tone()), cMediaPackets);
        int16_t frame[320];
        p.GetAudioFrame(frame); // still buffering: no end
        p.HandleCommand(State(msEndOfMedia), cMediaState);
        p.GetAudioFrame(frame); // the one packet
        ProcessMessages();
        EXPECT_EQ(ends, 0);
        for (int i = 0; i < 3; ++i)
            p.GetAudioFrame(frame);
        EXPECT_TRUE(RunUntil([&] { return ends > 0; }, 5000));
        for (int i = 0; i < 3; ++i)
            p.GetAudioFrame(frame);
        RunUntil([] { return false; }, 50);
        EXPECT_EQ(ends, 1);
    }
    {
        NullTarget target;
        TvxMediaPlayback p(&target, false);
        int ends = 0;
        p.OnEndOfMedia = [&](TObject*) { ++ends; };
        p.HandleCommand(Headers(false, true), cMediaHeaders);
        for (int i = 0; i < 3; ++i)
            p.HandleCommand(Batch(i * 400, {}), cMediaPackets);
        EXPECT_TRUE(p.Buffering());
        p.HandleCommand(State(msEndOfMedia), cMediaState);
        EXPECT_TRUE(RunUntil([&] { return ends > 0; }, 5000));
        RunUntil([] { return false; }, 100);
        EXPECT_EQ(ends, 1);
        EXPECT_GT(target.Repaints, 0);
        EXPECT_DOUBLE_EQ(p.CurrentPositionInSeconds(), 0.08); // the last picture's time
    }
}

TEST(MediaPlayback, SoundIsDroppedWithoutAPlaybackDevice) {
    NullTarget target;
    TvxMediaPlayback p(&target, false);
    p.HandleCommand(Headers(true, false), cMediaHeaders);
    for (int i = 0; i < 200; ++i)
        p.HandleCommand(Batch(i * 200, Tone()), cMediaPackets);
    EXPECT_TRUE(p.Buffering());
    EXPECT_FALSE(p.AudioCanPlay());
}
