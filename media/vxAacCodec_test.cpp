/*
 * Checks the AAC configuration bytes against known values, then the encoder's defaults, its input
 * size rule and a container format it refuses. Sine tones serve as sound, since the tests look at
 * sizes, counts and error texts and not at the encoded bytes.
 */
#include "media/vxAacCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Channels are interleaved and carry the same value. lFrom moves the phase on, so blocks made with
// 0, 1024 and 2048 join into one unbroken tone.
std::vector<int16_t> Tone(int lSamples, int lChannels, double lHz, int lRate, int lFrom = 0) {
    std::vector<int16_t> s(size_t(lSamples * lChannels));
    for (int i = 0; i < lSamples; ++i)
        for (int c = 0; c < lChannels; ++c)
            s[size_t(i * lChannels + c)] = int16_t(12000 * std::sin(2 * M_PI * lHz * (lFrom + i) / lRate));
    return s;
}

// Copies the word to see its bytes as they lie in memory, which a shift would not show.
uint8_t ByteAt(uint16_t lWord, int lIndex) {
    uint8_t b[2];
    std::memcpy(b, &lWord, 2);
    return b[lIndex];
}

} // namespace

TEST(TvxAacAudioEncoder, ConfigurationBytesInStreamOrder) {
    struct {
        int Rate, Channels;
        uint8_t First, Second;
    } const cases[] = {{16000, 1, 0x14, 0x08}, {48000, 2, 0x11, 0x90}, {44100, 2, 0x12, 0x10}, {7350, 1, 0x16, 0x08}};
    for (const auto& c : cases) {
        const uint16_t info = TvxAacAudioEncoder::MP4DecoderInfo(c.Rate, c.Channels);
        EXPECT_EQ(ByteAt(info, 0), c.First) << c.Rate;
        EXPECT_EQ(ByteAt(info, 1), c.Second) << c.Rate;
    }
    TvxAacAudioEncoderParams p;
    TvxAacAudioEncoder enc(p);
    // A fresh parameter block means 16000 Hz and one channel.
    EXPECT_EQ(enc.GetMP4DecoderInfo(), TvxAacAudioEncoder::MP4DecoderInfo(16000, 1));
    for (const int rate : {16001, 0, 192000}) {
        try {
            TvxAacAudioEncoder::MP4DecoderInfo(rate, 1);
            ADD_FAILURE() << rate;
        } catch (const EvxCodecError& e) {
            EXPECT_EQ(e.Message(), u"Unsupported AAC sample frequency");
        }
    }
}

TEST(TvxAacAudioEncoder, DefaultsAndTheBlockSizeRule) {
    TvxAacAudioEncoderParams p;
    EXPECT_EQ(p.GetSampleFrequency(), 16000);
    EXPECT_EQ(p.GetChannelCount(), 1);
    EXPECT_EQ(p.GetBitrate(), 24000);
    EXPECT_EQ(p.GetContainerFormat(), cfRAW);
    EXPECT_EQ(p.Params().Pns, 1u);
    EXPECT_EQ(p.Params().Version, 1u);

    p.SetChannelCount(2);
    TvxAacAudioEncoder stereo(p);
    const std::vector<int16_t> mono = Tone(1024, 1, 440, 16000);
    const uint8_t* out = nullptr;
    int size = -1;
    try {
        // 2048 bytes is right for one channel; with two the encoder wants 2 * 2048 = 4096.
        stereo.EncodeFrame(mono.data(), 2048, out, size);
        ADD_FAILURE() << "1024 mono samples taken by a stereo encoder";
    } catch (const EvxCodecError& e) {
        EXPECT_EQ(e.Message(), u"AAC encoder only works with frames of 1024 samples");
    }
    // The first block is held back; every block after it yields one access unit.
    int units = 0;
    for (int i = 0; i < 4; ++i) {
        const std::vector<int16_t> block = Tone(1024, 2, 440, 16000, i * 1024);
        stereo.EncodeFrame(block.data(), 4096, out, size);
        if (size > 0) ++units;
        // A call without output must give a null pointer along with size 0.
        EXPECT_EQ(size > 0, out != nullptr);
    }
    EXPECT_EQ(units, 3);
}

TEST(TvxAacAudioEncoder, OnlyRawAccessUnitsAreOffered) {
    TvxAacAudioEncoderParams p;
    p.SetContainerFormat(cfADTS);
    try {
        TvxAacAudioEncoder enc(p);
        ADD_FAILURE();
    } catch (const EvxCodecError& e) {
        // This text comes from Initialize, so the parameter check before it let cfADTS through.
        EXPECT_EQ(e.Message(), u"Unable to initialize AAC encoder");
    }
}
