/*
 * Checks the Opus wrappers against the real libopus: loading, code mappings, encoder settings,
 * error texts and the decoder's speech state. The speech tests send vowel and silence frames
 * through an encoder and decoder pair and watch how pitch drives IsSpeech. The last test wraps
 * encoder output in a small hand-written Ogg file and lets opusdec decode it, so the packets are
 * judged by a second program. The loaded library is shared by the whole process, so the test that
 * swaps its name must put it back.
 */
#include "media/audio/vxAudioCodecOpus.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

#include "testing/AudioTestSupport.h"
#include "testing/TestSupport.h"

namespace {

const int cRate = 16000;
// 20 ms at cRate, the frame length that the limit of ten silent frames is reckoned in.
const int cFrame = 320;

// A voiced signal: a 150 Hz fundamental with falling harmonics, as a vowel has.
std::vector<int16_t> Vowel(int lSamples) {
    std::vector<int16_t> s(lSamples);
    for (int i = 0; i < lSamples; ++i) {
        double v = 0;
        // Harmonics from 150 to 1200 Hz, far below the 8 kHz that this rate can carry.
        for (int h = 1; h <= 8; ++h)
            v += std::sin(2 * M_PI * 150 * h * i / cRate) / h;
        // The weights 1 + 1/2 + ... + 1/8 add up to about 2.72, so the peak stays below 16400 and
        // fits 16 bits.
        s[i] = int16_t(v * 6000);
    }
    return s;
}

// Both codecs carry state from frame to frame, so a test keeps one pair and passes its frames in
// order.
struct TCodec {
    TvxAudioEncoderOpus Encoder{cRate, 1, emVoIP};
    TvxAudioDecoderOpus Decoder{cRate, 1};
    // Encodes and decodes one frame; answers the packet length.
    int Pass(const int16_t* lFrame) {
        std::array<uint8_t, 1500> packet{};
        std::array<int16_t, cFrame> out{};
        const int n = Encoder.EncodeFrame(lFrame, cFrame, packet.data(), int(packet.size()));
        EXPECT_EQ(cFrame, Decoder.DecodeFrame(packet.data(), n, out.data(), cFrame, false));
        return n;
    }
};

} // namespace

TEST(OpusCodec, LoadsTheSystemLibrary) {
    ASSERT_TRUE(LoadOpusLibrary());
    EXPECT_NE(std::u16string::npos, OpusVersionString().find(u"libopus"));
}

TEST(OpusCodec, CodeMappings) {
    // The codes are written as numbers and not as the header's names, so the mapping is held
    // against the values libopus really receives.
    struct {
        TvxAudioBandwidth Bw;
        int32_t Code;
    } bandwidths[] = {{bwAuto, -1000},    {bwNarrowBand, 1101},    {bwMediumBand, 1102},
                      {bwWideBand, 1103}, {bwSuperWideBand, 1104}, {bwFullBand, 1105}};
    for (const auto& c : bandwidths) {
        EXPECT_EQ(c.Code, OpusBandwidthCode(c.Bw));
        EXPECT_EQ(c.Bw, OpusBandwidthFromCode(c.Code));
    }
    // One below and one above the run of bands, to catch an error at either end of the range
    // check.
    EXPECT_EQ(bwAuto, OpusBandwidthFromCode(1100));
    EXPECT_EQ(bwAuto, OpusBandwidthFromCode(1106));
    EXPECT_EQ(3001, OpusSignalCode(stVoice));
    EXPECT_EQ(3002, OpusSignalCode(stMusic));
    EXPECT_EQ(-1000, OpusSignalCode(stAuto));
    EXPECT_EQ(stAuto, OpusSignalFromCode(3003));
    EXPECT_EQ(2048, OpusApplicationCode(emVoIP));
    EXPECT_EQ(2049, OpusApplicationCode(emAudio));
    EXPECT_EQ(2051, OpusApplicationCode(emRestrictedLowDelay));
    // 2050 lies between two valid codes and has to take the fallback.
    EXPECT_EQ(emRestrictedLowDelay, OpusModeFromCode(2050));
}

TEST(OpusCodec, PropertiesReachTheEncoder) {
    ASSERT_TRUE(LoadOpusLibrary());
    TvxAudioEncoderOpus e(cRate, 1, emAudio);
    EXPECT_EQ(emAudio, e.GetEncoderMode());
    e.SetEncoderMode(emVoIP); // libopus takes this only before the first frame
    EXPECT_EQ(emVoIP, e.GetEncoderMode());
    e.SetBitrate(24000);
    EXPECT_EQ(24000, e.GetBitrate());
    EXPECT_EQ(24000, e.GetRequest(4003)); // the bit-rate request code itself
    e.SetComplexity(5);
    EXPECT_EQ(5, e.GetComplexity());
    // The encoder answers the band it coded last, so code a frame first.
    e.SetBandwidth(bwNarrowBand);
    std::array<int16_t, cFrame> frame{};
    std::array<uint8_t, 1500> packet{};
    e.EncodeFrame(frame.data(), cFrame, packet.data(), int(packet.size()));
    EXPECT_EQ(1101, e.GetRequest(4009));
    EXPECT_EQ(bwNarrowBand, e.GetBandwidth());
    e.SetSignalType(stVoice);
    EXPECT_EQ(stVoice, e.GetSignalType());
    e.SetUseVBR(false);
    EXPECT_FALSE(e.GetUseVBR());
    e.SetUseConstrainedVBR(true);
    EXPECT_TRUE(e.GetUseConstrainedVBR());
    e.SetUseFEC(true);
    EXPECT_TRUE(e.GetUseFEC());
    e.SetExpectedPacketLoss(10);
    EXPECT_EQ(10, e.GetExpectedPacketLoss());
    e.SetUseDTX(true);
    EXPECT_TRUE(e.GetUseDTX());
    EXPECT_GT(e.GetCodecDelay(), 0);
}

TEST(OpusCodec, FailuresRaiseWithTheLibraryText) {
    ASSERT_TRUE(LoadOpusLibrary());
    try {
        // Opus supports only a few fixed rates, and this is none of them, so creation reports a
        // bad argument and the constructor throws.
        TvxAudioEncoderOpus e(12345, 1, emVoIP);
        FAIL() << "a rate libopus does not take was accepted";
    } catch (const EOpusError& E) {
        EXPECT_EQ(u"OPUS Error -1: invalid argument", E.Message());
    }
    TvxAudioEncoderOpus e(cRate, 1, emVoIP);
    EXPECT_THROW(e.SetComplexity(11), EOpusError);
    std::array<int16_t, cFrame> frame{};
    std::array<uint8_t, 2> tiny{};
    // 7 ms is no Opus frame size.
    EXPECT_THROW(e.EncodeFrame(frame.data(), 112, tiny.data(), int(tiny.size())), EOpusError);
    EXPECT_EQ(u"OPUS Error -4: corrupted stream", OpusErrorText(-4));
}

TEST(OpusCodec, MissingLibrary) {
    // Puts the system's library name back even when an assertion leaves the test early; otherwise
    // later tests would look for the absent file.
    struct TRestore {
        ~TRestore() { SetOpusLibraryName({}); }
    } restore;
    SetOpusLibraryName(u"libopus-absent.so.0"); // neither in the system's search nor beside the program
    EXPECT_FALSE(LoadOpusLibrary());
    EXPECT_FALSE(IsOpusLoaded());
    EXPECT_TRUE(OpusVersionString().empty());
    // Hands back the exception's text, or "no error" when creation succeeds, so either kind of
    // failure shows in the comparison.
    const auto message = [](const std::function<void()>& lCreate) {
        try {
            lCreate();
        } catch (const EOpusError& e) {
            return e.Message();
        }
        return String(u"no error");
    };
    EXPECT_EQ(u"OPUS libary not available", message([] { TvxAudioEncoderOpus e(cRate, 1, emVoIP); }));
    EXPECT_EQ(u"OPUS libary not available", message([] { TvxAudioDecoderOpus d(cRate, 1); }));

    // The change of name also forgets the failed attempt, without which the load below would
    // repeat the old answer.
    SetOpusLibraryName({});
    ASSERT_TRUE(LoadOpusLibrary());
    TCodec c; // usable again after the library came back
}

TEST(OpusCodec, SpeechEndsAfterTenUnvoicedFrames) {
    ASSERT_TRUE(LoadOpusLibrary());
    TCodec c;
    const auto vowel = Vowel(cFrame * 10);
    for (int f = 0; f < 10; ++f)
        c.Pass(vowel.data() + f * cFrame);
    ASSERT_GT(c.Decoder.GetPitch(), 0);
    ASSERT_TRUE(c.Decoder.IsSpeech());
    const std::array<int16_t, cFrame> silence{};
    // The decoder's pitch may lag by a frame: count from the first unvoiced one.
    int f = 0;
    // Feeds at most five silent frames until the pitch falls to 0. The frame that gets there is
    // unvoiced frame 1, so the silence count is 1 after the loop.
    while (c.Decoder.GetPitch() != 0 && f++ < 5)
        c.Pass(silence.data());
    ASSERT_EQ(0, c.Decoder.GetPitch());
    // Starts at 2 because the loop above used the first unvoiced frame. The count runs from 2 to 9
    // here, below the limit, and the pass after the loop makes it 10.
    for (int i = 2; i <= 9; ++i) {
        c.Pass(silence.data());
        ASSERT_EQ(0, c.Decoder.GetPitch());
        EXPECT_TRUE(c.Decoder.IsSpeech()) << "after unvoiced frame " << i;
    }
    c.Pass(silence.data());
    EXPECT_FALSE(c.Decoder.IsSpeech()) << "after the 10th unvoiced frame";
    // The pitch may need a few frames to return, so this stops at the first voiced one.
    for (int i = 0; i < 5 && c.Decoder.GetPitch() == 0; ++i)
        c.Pass(vowel.data() + i * cFrame);
    EXPECT_TRUE(c.Decoder.IsSpeech()) << "a voiced frame brings speech back";
}

TEST(OpusCodec, OneBytePacketIsNoSpeech) {
    ASSERT_TRUE(LoadOpusLibrary());
    TCodec c;
    const auto vowel = Vowel(cFrame * 5);
    for (int f = 0; f < 5; ++f)
        c.Pass(vowel.data() + f * cFrame);
    ASSERT_TRUE(c.Decoder.IsSpeech());
    const uint8_t toc = 0x08; // TOC alone: a 20 ms SILK narrow-band frame without data (a DTX packet)
    std::array<int16_t, cFrame> out{};
    // Goes to the decoder directly, as Pass would send a full packet. One frame cannot use up the
    // silence count, so it is the paused state that makes IsSpeech false.
    c.Decoder.DecodeFrame(&toc, 1, out.data(), cFrame, false);
    EXPECT_TRUE(c.Decoder.GetPaused());
    EXPECT_FALSE(c.Decoder.IsSpeech());
}

// ---------------------------------------------------------------- Ogg files for opusdec

namespace {

// The Ogg checksum: highest bit first, starting from 0 and without a final inversion, so the usual
// zlib crc32 would give other values.
uint32_t OggCrc(const std::string& b) {
    uint32_t crc = 0;
    for (unsigned char ch : b) {
        crc ^= uint32_t(ch) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// One packet per page (packets here are far below 255 × 255 bytes).
class TOggWriter {
  public:
    void Page(const std::string& lPacket, uint64_t lGranule, uint8_t lFlags) {
        std::string p = "OggS";
        p += char(0);
        p += char(lFlags);
        // The numbers are copied as they lie in memory, which gives the little-endian order Ogg
        // wants only on a little-endian machine.
        p.append(reinterpret_cast<const char*>(&lGranule), 8);
        const uint32_t serial = 1;
        p.append(reinterpret_cast<const char*>(&serial), 4);
        p.append(reinterpret_cast<const char*>(&FSequence), 4);
        ++FSequence;
        // The checksum is computed with its own field zero and then written in at offset 22, after
        // 4 + 1 + 1 + 8 + 4 + 4 bytes.
        p.append(4, '\0');
        std::string lacing;
        size_t left = lPacket.size();
        // Splits the length into bytes of 255 and ends with a smaller one: 600 gives 255, 255, 90.
        // A length of exactly 255 gives 255, 0, since without the closing 0 the packet would run
        // on into the next page.
        do {
            lacing += char(std::min<size_t>(left, 255));
            left = left >= 255 ? left - 255 : 0;
        } while (lacing.back() == char(255) || (left > 0));
        p += char(lacing.size());
        p += lacing;
        p += lPacket;
        const uint32_t crc = OggCrc(p);
        std::memcpy(&p[22], &crc, 4);
        FData += p;
    }
    std::string FData;

  private:
    uint32_t FSequence = 0;
};

std::string OpusHead(uint16_t lPreSkip) {
    std::string h = "OpusHead";
    // Version 1, then one channel.
    h += char(1), h += char(1);
    h.append(reinterpret_cast<const char*>(&lPreSkip), 2);
    const uint32_t rate = cRate;
    h.append(reinterpret_cast<const char*>(&rate), 4);
    h.append(3, '\0'); // gain 0, mapping family 0
    return h;
}

} // namespace

TEST(OpusCodec, PacketsInAnOggFileDecodeWithOpusdecToTheSameTone) {
    VX_REQUIRE_PROGRAM("opusdec");
    VX_REQUIRE_PROGRAM("sox");
    ASSERT_TRUE(LoadOpusLibrary());
    vxtest::TempDir dir;
    TvxAudioEncoderOpus e(cRate, 1, emVoIP);
    e.SetBitrate(32000);
    const uint16_t preSkip = uint16_t(e.GetCodecDelay() * 3);   // in 48 kHz samples
    const auto tone = audiotest::Tone(1000, 0.5, cRate, cRate); // 1 s
    TOggWriter ogg;
    // Flag 2 marks the first page of the stream and 4, used below, the last. The header and the
    // tags must each have a page before any audio.
    ogg.Page(OpusHead(preSkip), 0, 2);
    // The smallest valid tag packet: a vendor text with its length and a count of zero comments.
    std::string tags = "OpusTags";
    const uint32_t vendorLen = 2, count = 0;
    tags.append(reinterpret_cast<const char*>(&vendorLen), 4) += "vx";
    tags.append(reinterpret_cast<const char*>(&count), 4);
    ogg.Page(tags, 0, 0);
    const int frames = cRate / cFrame;
    for (int f = 0; f < frames; ++f) {
        std::array<uint8_t, 1500> packet{};
        const int n = e.EncodeFrame(tone.data() + f * cFrame, cFrame, packet.data(), int(packet.size()));
        // The position is the number of 48 kHz samples up to the end of this packet, whatever the
        // encoder's rate: 960 more per frame and 48000 at the last one.
        ogg.Page(std::string(reinterpret_cast<const char*>(packet.data()), n), uint64_t(f + 1) * cFrame * 3,
                 f == frames - 1 ? 4 : 0);
    }
    std::ofstream(dir.File("tone.opus"), std::ios::binary) << ogg.FData;
    std::string out;
    ASSERT_EQ(0, vxtest::RunCommand(
                     {"opusdec", "--quiet", "--rate", "16000", dir.File("tone.opus"), dir.File("dec.wav")}, &out))
        << out;
    audiotest::WriteWav(dir.File("src.wav"), tone, cRate);
    const auto src = audiotest::SoxStat(dir.File("src.wav"));
    const auto dec = audiotest::SoxStat(dir.File("dec.wav"));
    ASSERT_GT(src.RoughFrequency, 0);
    // The codec is lossy, so pitch and level are compared within 1 % and 10 %, not sample by
    // sample.
    EXPECT_NEAR(src.RoughFrequency, dec.RoughFrequency, src.RoughFrequency * 0.01);
    EXPECT_NEAR(src.RmsAmplitude, dec.RmsAmplitude, src.RmsAmplitude * 0.1);
    // The last position includes the pre-skip, which the decoder drops, so the result may be
    // shorter than a second; one frame of tolerance covers that.
    EXPECT_NEAR(cRate, audiotest::ReadWav(dir.File("dec.wav")).size(), cFrame);
}
