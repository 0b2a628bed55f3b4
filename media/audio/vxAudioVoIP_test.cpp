/*
 * Tests a voice playback and capture engine, from raw packet bytes up to a running engine.
 * Synthetic voiced frames are coded with Opus, wrapped into packets and fed in, and the results
 * are read back as buffer levels, silence flags, sent packets or played samples. The fixtures
 * build on one another: the first loads Opus, the second drives one talker's channel by hand, and
 * the third runs the engine against a fake sound device. Time comes from a virtual clock that the
 * tests step themselves, so periods of minutes pass at once.
 */
#include "media/audio/vxAudioVoIP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <mutex>
#include <set>

#include "media/audio/vxAudioCodecOpus.h"

namespace {

using TBytesV = std::vector<uint8_t>;

// A voiced signal as speech has it: a fundamental gliding around 150 Hz with falling harmonics. A perfectly
// steady tone would soon be coded as music, without pitch.
std::vector<int16_t> Vowel(int lSamples, int lOffset = 0) {
    std::vector<int16_t> s(lSamples);
    for (int i = 0; i < lSamples; ++i) {
        // The offset continues the time of the previous call, so consecutive frames join without a
        // jump in phase.
        const double t = (i + lOffset) / 16000.0;
        // The derivative of this phase is 150 + 10 * sin(2 * pi * 3 * t) Hz, so the pitch swings
        // between 140 and 160 Hz three times a second.
        const double phase = 2 * M_PI * (150 * t - 10 / (2 * M_PI * 3) * std::cos(2 * M_PI * 3 * t));
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(h * phase) / h;
        // The eight harmonics add up to less than 2.72 in size, so the value stays below 2.72 *
        // 6000 = 16320 and fits into int16_t.
        s[i] = int16_t(v * 6000 * (0.7 + 0.3 * std::sin(2 * M_PI * 4 * t)));
    }
    return s;
}

// Encodes a stream of voiced frames into the sender's packets: talker id, length byte, frame.
struct TTalker {
    explicit TTalker(int32_t lId) : Id(lId) {
        Encoder.SetUseDTX(true);
        Encoder.SetSignalType(stVoice);
        Encoder.SetBitrate(18800);
    }
    TBytesV Frame() {
        const auto pcm = Vowel(cVoIPFrameSamples, Position);
        Position += cVoIPFrameSamples;
        // At most 255 bytes, so that the frame's size fits into the single length byte of a
        // packet.
        uint8_t coded[255];
        const int n = Encoder.EncodeFrame(pcm.data(), cVoIPFrameSamples, coded, sizeof coded);
        return TBytesV(coded, coded + n);
    }
    // A negative lCmd leaves out the command header. Otherwise a zero marker and the command,
    // shifted left by one, come first: command 2 for talker 5 gives 00 04 0A, then the length byte
    // and the frame.
    TBytesV Packet(int32_t lCmd = -1) {
        TBytesV p;
        if (lCmd >= 0) p = {0, uint8_t(lCmd << 1)};
        // The id is shifted left by one and written as one byte, so only ids below 128 can be used
        // here: 5 becomes 0x0A, 9 becomes 0x12.
        p.push_back(uint8_t(Id << 1));
        const TBytesV f = Frame();
        p.push_back(uint8_t(f.size()));
        p.insert(p.end(), f.begin(), f.end());
        return p;
    }
    int32_t Id;
    int Position = 0;
    TvxAudioEncoderOpus Encoder{16000, 1, emVoIP};
};

// The function returned by Fn points back at this object, so the clock must stay in place while an
// engine uses it. The fixtures declare Clock before Engine, which destroys the engine first.
struct TVirtualClock {
    uint32_t Ms = 1000;
    TvxAudioVoIP::TClock Fn() {
        return [this] { return Ms; };
    }
};

class VoIPPackets : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without Opus.
    void SetUp() override { ASSERT_TRUE(LoadOpusLibrary()); }
};

TEST_F(VoIPPackets, HeadersAndPacketTimesAsOneTable) {
    struct TCase {
        const char* Name;
        TBytesV Bytes;
        int32_t Talker, Cmd, Index, Ms;
    };
    TBytesV oneFrame = {0x0A, 0x26};
    oneFrame.resize(2 + 38, 0x55);
    TBytesV startFrame = {0x00, 0x04, 0x0A, 0x26};
    startFrame.resize(4 + 38, 0x55);
    // Index is the position where header parsing stops. In 00 04 0A 26 the marker is followed by
    // command 4 >> 1 = 2 and talker 0x0A >> 1 = 5, so it is 3, at the length byte 0x26 = 38. Ms
    // counts 20 for each entry, even for one whose length runs past the end.
    const TCase cases[] = {
        {"empty", {}, -1, 0, 0, 0},
        {"single zero", {0x00}, -1, 0, 1, 0},
        {"marker and command only", {0x00, 0x02}, -1, 1, 2, 0},
        {"talker 5, one 38-byte frame", oneFrame, 5, 0, 1, 20},
        {"talker 5 pausing", {0x00, 0x02, 0x0A}, 5, 1, 3, 0},
        {"talker 5 after a start", startFrame, 5, 2, 3, 20},
        {"length byte beyond the end", {0x0A, 0x05, 0x01, 0x02}, 5, 0, 1, 20},
        {"two entries", {0x0A, 0x01, 0xAA, 0x02, 0xBB, 0xCC}, 5, 0, 1, 40},
        {"two-byte talker id cut short", {0x00, 0x02, 0x01}, 0, 1, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A heap copy of the exact size, so that a read past the end is seen by the address sanitizer.
        std::unique_ptr<uint8_t[]> heap(new uint8_t[std::max<size_t>(c.Bytes.size(), 1)]);
        std::copy(c.Bytes.begin(), c.Bytes.end(), heap.get());
        // No row expects -5, so a parser that leaves the command unwritten fails the comparison.
        int32_t index = 0, cmd = -5;
        const int32_t talker = ParseVoIPPacketHeader(heap.get(), int32_t(c.Bytes.size()), index, cmd);
        // A talker of 0 in the table means that the exact id is left open: an id cut off in the
        // middle may give any value from -1 upwards, as long as nothing is read past the end.
        if (c.Talker != 0)
            EXPECT_EQ(c.Talker, talker);
        else
            EXPECT_GE(talker, -1);
        EXPECT_EQ(c.Cmd, cmd);
        // For an empty packet the index is left open.
        if (!c.Bytes.empty()) EXPECT_EQ(c.Index, index);
        EXPECT_EQ(c.Ms, PlaybackGetPacketTime(heap.get(), int32_t(c.Bytes.size())));
    }
}

TEST_F(VoIPPackets, JitterFloorFollowsTheMinimalLatency) {
    // Up to 200 ms the floor is one frame for each 20 ms, with 10 ms still giving a whole frame.
    // At 400 ms it is 22 rather than 20, and from 500 ms on it stays at 25.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {60, 3}, {200, 10}, {400, 22}, {500, 25}, {10, 1}, {2000, 25}};
    for (auto [ms, frames] : cases)
        EXPECT_EQ(frames, JitterFloorFrames(ms)) << ms << " ms";
}

// Works on the channel of talker 5 without starting the engine: packets go in through Add, frames
// come out through Play. The engine gets no send callback, as nothing is captured here.
class VoIPChannels : public VoIPPackets {
  protected:
    void SetUp() override {
        VoIPPackets::SetUp();
        Engine = std::make_unique<TvxAudioVoIP>(1, nullptr);
        Engine->SetClock(Clock.Fn());
    }
    void Add(const TBytesV& p, int32_t lLatency = 60) {
        Engine->PlaybackAddPacket(p.data(), int32_t(p.size()), lLatency);
    }
    // The talker speaks until the buffer holds lFrames frames (the first voiced frame opens the buffer).
    void Fill(int lFrames) {
        // The empty function only asks whether the channel exists yet. The limit of 200 rounds
        // keeps a broken engine from hanging the test.
        for (int i = 0; i < 200 && !Engine->WithChannel(Talker.Id, [](TVoIPChannel&) {}); ++i)
            Add(Talker.Packet());
        for (int i = 0; i < 200 && Channel().GetBufferedSamples() < lFrames * cVoIPFrameSamples; ++i)
            Add(Talker.Packet());
        // Each packet holds one frame, so the level rises in steps of one frame and must meet the
        // target exactly. The tests below count frames from this known level.
        ASSERT_EQ(lFrames * cVoIPFrameSamples, Channel().GetBufferedSamples());
    }
    // The reference is used after WithChannel has returned, so the tests fetch it anew for each
    // use instead of keeping it.
    TVoIPChannel& Channel() {
        TVoIPChannel* ch = nullptr;
        Engine->WithChannel(Talker.Id, [&](TVoIPChannel& c) { ch = &c; });
        EXPECT_NE(nullptr, ch);
        return *ch;
    }
    // Plays one 20 ms frame; answers whether it was silent.
    bool Play() {
        int16_t frame[cVoIPFrameSamples];
        bool silent = false;
        Channel().GetNextFrame(frame, silent);
        // In the channel tests time moves only here, by one frame for each frame played. Packets
        // added between two plays all arrive at the same moment.
        Clock.Ms += cVoIPFrameMs;
        return silent;
    }
    TVirtualClock Clock;
    std::unique_ptr<TvxAudioVoIP> Engine;
    TTalker Talker{5};
};

TEST_F(VoIPChannels, DamagedPacketsAreDroppedAndCountedAndEarlierFramesKept) {
    Fill(4);
    const int32_t held = Channel().GetBufferedSamples();
    EXPECT_EQ(0, Engine->GetDroppedPackets());

    TBytesV good = Talker.Packet();
    TBytesV cut = good;
    cut.push_back(0x30); // a second entry announcing 48 bytes that never come
    cut.push_back(0x01);
    // No talker can be read from these: a lone marker, a marker with a command but no id, and an
    // empty packet.
    const TBytesV noTalker[] = {{0x00}, {0x00, 0x02}, {}};
    for (const auto& p : noTalker)
        Add(p);
    Add(cut);
    // Three packets without a talker and the cut one make four. The cut packet counts as dropped
    // although its first frame is used.
    EXPECT_EQ(4, Engine->GetDroppedPackets());
    EXPECT_EQ(held + cVoIPFrameSamples, Channel().GetBufferedSamples()) << "the frame before the cut is kept";

    // Entries of length 0 and 1 carry no sound and are skipped without counting a fault.
    Add({0x0A, 0x00, 0x01, 0x7F});
    // The packet before this holds talker 5, an entry of length 0, and an entry of length 1 with
    // the byte 0x7F.
    EXPECT_EQ(4, Engine->GetDroppedPackets());
    EXPECT_EQ(held + cVoIPFrameSamples, Channel().GetBufferedSamples());
}

TEST_F(VoIPChannels, FramesBeforeTheFirstVoicedOneAreNotStoredAndAStartResets) {
    TBytesV silence = {0x0A};
    TvxAudioEncoderOpus quiet(16000, 1, emVoIP);
    std::vector<int16_t> zeros(cVoIPFrameSamples, 0);
    uint8_t coded[255];
    const int n = quiet.EncodeFrame(zeros.data(), cVoIPFrameSamples, coded, sizeof coded);
    // Entries of 0 or 1 byte are skipped whatever they hold. The silent frame must be longer, or
    // the test would not show that it is kept out for being unvoiced.
    ASSERT_GT(n, 1);
    silence.push_back(uint8_t(n));
    silence.insert(silence.end(), coded, coded + n);
    for (int i = 0; i < 5; ++i)
        Add(silence);
    // The silent packets have already created the channel, but nothing is stored in it.
    EXPECT_EQ(0, Channel().GetBufferedSamples());
    Fill(2);
    Add(Talker.Packet(cVoIPCmdStart));
    EXPECT_EQ(0, Channel().GetBufferedSamples()) << "a start resets after adding, so its frame is not played";
}

TEST_F(VoIPChannels, RefillsAfterAnUnderrunAndGrowsTheDepth) {
    Fill(3); // floor 3 at 60 ms
    EXPECT_EQ(3, Channel().GetJitterFrames());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Play()) << i;
    // The talker keeps speaking but its packets are late: the buffer runs dry mid-speech.
    EXPECT_TRUE(Play());
    // Three frames were held and the fourth Play found none, which starts a refill: silence is
    // played until the buffer again holds as many frames as the depth asks for.
    EXPECT_TRUE(Channel().GetRefilling());
    EXPECT_EQ(4, Channel().GetJitterFrames()) << "a missing frame raises the depth by one";
    for (int i = 0; i < 3; ++i)
        Add(Talker.Packet());
    // A silent frame played during a refill takes nothing out of the buffer, so these three frames
    // are still there when the next packet brings the level to four.
    EXPECT_TRUE(Play()) << "three frames are below the new depth of four";
    Add(Talker.Packet());
    EXPECT_TRUE(Play()) << "the refill ends on reaching four frames; that frame is still silence";
    EXPECT_FALSE(Play());
    EXPECT_FALSE(Channel().GetRefilling());
}

TEST_F(VoIPChannels, AMutedTalkerRefillsWithoutCountingErrors) {
    Fill(3);
    Add({0x00, 0x02, 0x0A}); // the talker paused
    EXPECT_TRUE(Channel().GetMuted());
    // Ten plays against three held frames run the buffer dry. The same underrun without the pause
    // would raise the depth to 4.
    for (int i = 0; i < 10; ++i)
        Play();
    EXPECT_TRUE(Channel().GetRefilling());
    EXPECT_EQ(3, Channel().GetJitterFrames()) << "running dry while muted is no error";
}

TEST_F(VoIPChannels, AFullBufferIsResetBeforeTheNextPacket) {
    Fill(cVoIPJitterBufferSamples / cVoIPFrameSamples);
    // The buffer is filled to its capacity, so this packet finds no room. The old frames are
    // thrown away and only the new one remains.
    Add(Talker.Packet());
    EXPECT_EQ(cVoIPFrameSamples, Channel().GetBufferedSamples());
}

TEST_F(VoIPChannels, DepthShrinksBackToTheFloorAfterAnErrorFreeStretch) {
    Fill(3);
    for (int i = 0; i < 3; ++i)
        Play();
    Play(); // underrun: depth 4
    ASSERT_EQ(4, Channel().GetJitterFrames());
    // Keep the buffer fed for longer than the gap between the last two increases.
    for (int i = 0; i < 400 && Channel().GetJitterFrames() > 3; ++i) {
        Add(Talker.Packet());
        Play();
    }
    EXPECT_EQ(3, Channel().GetJitterFrames());
}

TEST_F(VoIPChannels, MuteAllCountsItsCalls) {
    // The count is static and so shared by all engines in the process. This test needs it at zero
    // and must bring it back to zero, or later tests would find playback muted.
    ASSERT_FALSE(TvxAudioVoIP::PlaybackMuted());
    TvxAudioVoIP::PlaybackMuteAll(true);
    TvxAudioVoIP::PlaybackMuteAll(true);
    TvxAudioVoIP::PlaybackMuteAll(false);
    // Two calls with true and one with false leave a count of 1, which still mutes.
    EXPECT_TRUE(TvxAudioVoIP::PlaybackMuted());
    TvxAudioVoIP::PlaybackMuteAll(false);
    EXPECT_FALSE(TvxAudioVoIP::PlaybackMuted());
    TvxAudioVoIP::PlaybackMuteAll(false);
    TvxAudioVoIP::PlaybackMuteAll(true);
    // If the extra false had taken the count to -1, this true would only have brought it back to 0
    // and playback would not be muted.
    EXPECT_TRUE(TvxAudioVoIP::PlaybackMuted()) << "false at 0 leaves 0";
    TvxAudioVoIP::PlaybackMuteAll(false);
}

// The echo canceller's device side for tests: the test is the sound card and calls the callbacks itself.
struct TFakeDoDud : TDoDudInstance {
    uint16_t GetAudioSamples(int16_t* lFrame) override {
        // In polling mode the engine calls the device while the test fills Capture and reads
        // Played, so both sides take this lock.
        std::lock_guard g(Lock);
        if (Capture.empty()) return cDoDudNoFrame;
        std::copy(Capture.front().begin(), Capture.front().end(), lFrame);
        Capture.pop_front();
        return cDoDudOk;
    }
    uint16_t GetAudioSamplesRecorded(int16_t* lFrame) override {
        std::fill(lFrame, lFrame + cVoIPFrameSamples, int16_t(0));
        return cDoDudOk;
    }
    uint16_t PutAudioSamples(int32_t lChannel, const int16_t* lFrame) override {
        std::lock_guard g(Lock);
        // The input number is kept with the frame, so that the polling test can tell which talker
        // went to which input.
        Played.emplace_back(lChannel, std::vector<int16_t>(lFrame, lFrame + cVoIPFrameSamples));
        return cDoDudOk;
    }
    void ResetStatisticInputChannel(int32_t) override {}
    void AecEnable(bool v) override { Aec = v; }
    void NoiseReductionEnable(bool) override {}
    void NoiseReductionSetLevel(int32_t) override {}
    void MicControlEnable(bool) override {}

    std::mutex Lock;
    std::deque<std::vector<int16_t>> Capture;
    std::vector<std::pair<int32_t, std::vector<int16_t>>> Played;
    bool Aec = false;
    // A copy of what the engine asked for. In callback mode it holds the functions and user data
    // through which Period plays the sound card.
    TDoDudStrSettingsData Settings;
};

// Runs a whole engine on TFakeDoDud. The engine owns the device, while Device only borrows it and
// is valid until the engine lets it go. Whatever the engine sends is collected in Sent and Speech.
class VoIPEngine : public VoIPPackets {
  protected:
    void SetUp() override {
        VoIPPackets::SetUp();
        // The factory must be in place before the engine is started, as starting creates the
        // device.
        SetDoDUDDeviceFactory([this](const TDoDudStrSettingsData& s, TDoDudStrWarnings&, uint16_t& status) {
            auto d = std::make_unique<TFakeDoDud>();
            d->Settings = s;
            Device = d.get();
            status = cDoDudOk;
            return std::unique_ptr<TDoDudInstance>(std::move(d));
        });
        Engine =
            std::make_unique<TvxAudioVoIP>(Id, [this](TObject*, const uint8_t* p, int32_t n, int32_t ch, bool speech) {
                std::lock_guard g(SentLock);
                EXPECT_EQ(Id, ch);
                Sent.emplace_back(p, p + n);
                // Pushed under the same lock as the packet, so that equal positions in Sent and
                // Speech belong together.
                Speech.push_back(speech);
            });
        Engine->SetClock(Clock.Fn());
        Engine->SetPlaybackDeviceID(u"sink");
        Engine->SetCaptureDeviceID(u"source");
    }
    void TearDown() override {
        // The engine goes first, while the fixture that its callback writes into still exists.
        // Then the factory is removed, because it holds a pointer to this fixture and would
        // outlive it.
        Engine.reset();
        SetDoDUDDeviceFactory(nullptr);
    }
    void StartCallbackMode() {
        // The option has to be set before StartPaused, which creates the device with or without
        // callbacks accordingly.
        Engine->SetCaptureProcessingOptions(cDefaultProcessingOptions + TvxAudioProcessingOptions{apoDoDUDCallback});
        Engine->StartPaused();
        ASSERT_NE(nullptr, Device);
        ASSERT_TRUE(Engine->GetUseBDCallback());
    }
    // The sound card's period: one captured frame in, one played frame out.
    std::vector<int16_t> Period(const std::vector<int16_t>& lCaptured) {
        auto& m = Device->Settings.MainSettings;
        // Called on the test's own thread. The tests count the sent packets right after Period, so
        // they rely on coding and sending being finished when this returns.
        m.cb_emptyCaptureBuffer(lCaptured.data(), int32_t(lCaptured.size()), m.cb_emptyCaptureBuffer_userData);
        std::vector<int16_t> out(cVoIPFrameSamples);
        m.cb_fillPlayBackBuffer(out.data(), cVoIPFrameSamples, m.cb_fillPlayBackBuffer_userData);
        Clock.Ms += cVoIPFrameMs;
        return out;
    }
    size_t SentCount() {
        std::lock_guard g(SentLock);
        return Sent.size();
    }

    static constexpr int32_t Id = 7;
    TVirtualClock Clock;
    TFakeDoDud* Device = nullptr;
    std::unique_ptr<TvxAudioVoIP> Engine;
    std::mutex SentLock;
    std::vector<TBytesV> Sent;
    std::vector<bool> Speech;
    const std::vector<int16_t> Silence = std::vector<int16_t>(cVoIPFrameSamples, 0);
};

TEST_F(VoIPEngine, FirstPacketAfterAStartCarriesTheStartCommandAndSilenceSendsNothing) {
    StartCallbackMode();
    Engine->CaptureStart();
    // The same encoder settings on the same input code the same frames: count those of more than one byte.
    TvxAudioEncoderOpus reference(16000, 1, emVoIP);
    reference.SetComplexity(5);
    reference.SetUseDTX(true);
    reference.SetBitrate(18800);
    size_t coded = 0, dtx = 0;
    // Both encoders must get the same frames in the same order. Opus carries state from frame to
    // frame, so one frame given to only one of them could make the counts differ.
    auto feed = [&](const std::vector<int16_t>& frame) {
        uint8_t out[255];
        (reference.EncodeFrame(frame.data(), cVoIPFrameSamples, out, sizeof out) > 1 ? coded : dtx) += 1;
        Period(frame);
    };
    for (int i = 0; i < 200; ++i)
        feed(Silence);
    // Silence still yields some coded frames, so the test compares with the reference count
    // instead of expecting no packets at all.
    EXPECT_GT(dtx, 150u) << "digital silence is mostly discontinuous transmission";
    EXPECT_EQ(coded, SentCount()) << "a DTX frame sends nothing";
    for (int i = 0; i < 5; ++i)
        feed(Vowel(cVoIPFrameSamples, i * cVoIPFrameSamples));
    ASSERT_EQ(coded, Sent.size());
    const TBytesV& first = Sent.front();
    // Marker, command, talker id and length take four bytes, and at least one byte of sound must
    // follow.
    ASSERT_GE(first.size(), 5u);
    EXPECT_EQ((TBytesV{0x00, 0x04, Id << 1}), TBytesV(first.begin(), first.begin() + 3));
    EXPECT_EQ(first.size() - 4, first[3]) << "one frame per packet";
    // Later packets carry no command: 0x0E for talker 7, the length byte and the frame, so the
    // length is the packet size less 2.
    for (size_t i = 1; i < Sent.size(); ++i) {
        EXPECT_EQ(Id << 1, Sent[i][0]);
        EXPECT_EQ(Sent[i].size() - 2, Sent[i][1]);
        EXPECT_TRUE(Speech[i]);
    }
}

TEST_F(VoIPEngine, PausingSendsThePendingHeaderThenThePausePacket) {
    StartCallbackMode();
    Engine->CaptureStart();
    for (int i = 0; i < 3; ++i)
        Period(Vowel(cVoIPFrameSamples, i * cVoIPFrameSamples));
    for (int i = 0; i < 100; ++i)
        Period(Silence); // leaves a header waiting for the next coded frame
    // A packet's header is prepared before its frame is coded. The silent frames at the end send
    // nothing, so the lone talker byte 0x0E is still waiting when the pause comes.
    const size_t before = SentCount();
    Engine->CapturePause();
    ASSERT_EQ(before + 2, Sent.size());
    EXPECT_EQ((TBytesV{Id << 1}), Sent[before]);
    EXPECT_EQ((TBytesV{0x00, 0x02, Id << 1}), Sent[before + 1]);
    // The pause packet carries no sound and is reported as not being speech.
    EXPECT_FALSE(Speech[before + 1]);
    Engine->CapturePause();
    EXPECT_EQ(before + 2, Sent.size()) << "pausing twice sends once";
    Period(Vowel(cVoIPFrameSamples));
    EXPECT_EQ(before + 2, SentCount()) << "paused capture is not coded";
}

TEST_F(VoIPEngine, QualityTableAndItsUpperBound) {
    const int32_t rates[] = {9600, 13200, 14800, 16400, 18800, 20400, 23600, 24400};
    EXPECT_EQ(4, Engine->GetCaptureCodecQuality());
    // The reference encoder in the start test is set to the same 18800, so a new default must be
    // changed there too.
    EXPECT_EQ(18800, Engine->GetCaptureBitrate());
    for (uint8_t q = 0; q < 8; ++q) {
        Engine->SetCaptureCodecQuality(q);
        EXPECT_EQ(rates[q], Engine->GetCaptureBitrate()) << int(q);
    }
    Engine->SetCaptureCodecQuality(9);
    EXPECT_EQ(7, Engine->GetCaptureCodecQuality());
    EXPECT_EQ(24400, Engine->GetCaptureBitrate());
}

TEST_F(VoIPEngine, TalkersAreSilentForTheFirst350FramesButCustomChannelsAreNot) {
    StartCallbackMode();
    TTalker talker(9);
    int custom = 0;
    Engine->PlaybackCreateCustomChannel(
        [&](TObject*, int16_t* f) {
            // The first ten calls give a level of 1000 and later ones give zeros. With one call
            // for each period, frames 1 to 10 are loud, and from frame 11 on only the talker can
            // be heard.
            ++custom;
            std::fill(f, f + cVoIPFrameSamples, int16_t(custom <= 10 ? 1000 : 0));
        },
        nullptr);
    int loudBefore = 0, firstLoudTalker = -1;
    // One packet goes in before each period, so the talker has sound to play throughout, and
    // silence up to frame 350 (7 seconds) comes from the start-up mute rather than from an empty
    // buffer.
    for (int frame = 1; frame <= 400; ++frame) {
        const TBytesV p = talker.Packet();
        Engine->PlaybackAddPacket(p.data(), int32_t(p.size()), 60);
        const auto out = Period(Silence);
        const bool loud = std::any_of(out.begin(), out.end(), [](int16_t s) { return std::abs(s) > 100; });
        if (frame <= 10 && loud) ++loudBefore;
        if (frame > 10 && frame <= 350) EXPECT_FALSE(loud) << "talker heard in start-up mute at frame " << frame;
        if (frame > 350 && loud && firstLoudTalker < 0) firstLoudTalker = frame;
    }
    EXPECT_EQ(10, loudBefore) << "the custom channel is heard from the start";
    EXPECT_EQ(351, firstLoudTalker);
}

TEST_F(VoIPEngine, ADeadTalkerLosesItsChannelAtTheSweepAfter180Seconds) {
    StartCallbackMode();
    TTalker talker(9);
    const TBytesV p = talker.Packet();
    Engine->PlaybackAddPacket(p.data(), int32_t(p.size()), 60);
    ASSERT_EQ(1, Engine->GetChannelCount());
    // The clock has not moved since the packet was added, so this is the time when the talker was
    // last heard.
    const uint32_t last = Clock.Ms;
    // Periods of 20 ms would take 9000 calls; sweeps look only at the clock, so step it in seconds.
    auto stepTo = [&](uint32_t t) {
        while (Clock.Ms < t) {
            Period(Silence);
            // Period itself adds 20 ms, so each round makes exactly one second.
            Clock.Ms += 980;
        }
    };
    stepTo(last + 179000);
    EXPECT_EQ(1, Engine->GetChannelCount());
    // A sweep may come up to 10 seconds after the 180 are over. One more second covers the step
    // size.
    stepTo(last + 180000 + 11000);
    EXPECT_EQ(0, Engine->GetChannelCount()) << "removed at most 10 s after 180 s of silence";
}

TEST_F(VoIPEngine, PollingModeFeedsEachTalkerToItsOwnCancellerInput) {
    Engine->StartPaused();
    ASSERT_NE(nullptr, Device);
    EXPECT_FALSE(Engine->GetUseBDCallback());
    EXPECT_EQ(cDoDudInputChannels, Device->Settings.MainSettings.NumberOfChannels);
    Engine->CaptureStart();
    TTalker a(9), b(11);
    for (int i = 0; i < 10; ++i)
        for (TTalker* t : {&a, &b}) {
            const TBytesV p = t->Packet();
            // A latency of 0 gives a jitter floor of 0 frames, so ten packets are enough for a
            // talker to be played.
            Engine->PlaybackAddPacket(p.data(), int32_t(p.size()), 0);
        }
    {
        std::lock_guard g(Device->Lock);
        for (int i = 0; i < 10; ++i)
            Device->Capture.push_back(Vowel(cVoIPFrameSamples, i * cVoIPFrameSamples));
    }
    ASSERT_TRUE(RunUntil(
        [&] {
            std::lock_guard g(Device->Lock);
            return Device->Capture.empty() && Device->Played.size() >= 16;
        },
        20000));
    std::set<int32_t> slots;
    {
        // Held only while Played is read. Were it still held during Stop, an engine thread waiting
        // for it inside a device call could not finish.
        std::lock_guard g(Device->Lock);
        for (const auto& [slot, frame] : Device->Played)
            slots.insert(slot);
    }
    Engine->Stop();
    // Two talkers must use two inputs, numbered from 0.
    EXPECT_EQ((std::set<int32_t>{0, 1}), slots);
    EXPECT_GE(SentCount(), 5u);
}

} // namespace
