/*
 * Plays the two ends of the media commands against each other and against bytes written out by
 * hand. Frames go into a Collected, whose finished batches come back through the main loop; tests
 * wait for them and hand them to a Parsed, whose input has read a header and notes what it
 * delivers. Damaged input is made by cutting or forging batches.
 */
#include "media/files/vxMediaSocket.h"

#include <gtest/gtest.h>

#include "testing/TestSupport.h"

namespace {

struct Sent {
    uint16_t Command;
    TBytes Bytes;
};

// An output whose commands are collected; batches arrive from the main loop.
struct Collected {
    explicit Collected(uint16_t lId) : Output(std::make_unique<TvxMediaSocketOutput>(lId)) {
        Output->OnOutBytes = [this](TObject*, const TBytes& b, uint16_t c) { All.push_back({c, b}); };
    }
    std::vector<TBytes> Batches(size_t lCount) {
        // The wait also ends at its time limit, so fewer batches than asked for may come back; the
        // caller checks the size.
        RunUntil([&] { return Of(cMediaPackets).size() >= lCount; }, 5000);
        return Of(cMediaPackets);
    }
    std::vector<TBytes> Of(uint16_t lCommand) const {
        std::vector<TBytes> r;
        for (const auto& s : All)
            if (s.Command == lCommand) r.push_back(s.Bytes);
        return r;
    }
    std::unique_ptr<TvxMediaSocketOutput> Output;
    std::vector<Sent> All;
};

struct Frame {
    bool Video;
    int32_t Size, Time;
    bool Key;
    bool operator==(const Frame& o) const {
        return Video == o.Video && Size == o.Size && Time == o.Time && Key == o.Key;
    }
};

// An input that has read a header, recording the frames it delivers.
struct Parsed {
    Parsed() {
        Input.OnMediaVideoPacketReceived = [this](TObject*, const uint8_t*, int32_t s, int32_t t, bool k) {
            Frames.push_back({true, s, t, k});
        };
        Input.OnMediaAudioPacketReceived = [this](TObject*, const uint8_t* d, int32_t s, int32_t t) {
            // Touch every byte, so that AddressSanitizer sees a frame that reaches past the payload.
            uint32_t sum = 0;
            for (int32_t i = 0; i < s; ++i)
                sum += d[i];
            Sum += sum;
            Frames.push_back({false, s, t, false});
        };
        // The header goes first because the input drops packets that come before one. A temporary
        // output will do: WriteHeaders calls the handler before it returns. Batches read later
        // carry other ids, such as 3 and 9, so the input itself does not compare ids.
        TvxMediaSocketOutput o(1);
        o.SetAudioHeader(48000);
        o.SetVideoHeader(640, 480, 320, 240, 25, 12.5f);
        o.OnOutBytes = [this](TObject*, const TBytes& b, uint16_t c) { Input.HandleCommand(b, c); };
        o.WriteHeaders();
    }
    TvxMediaSocketInput Input;
    std::vector<Frame> Frames;
    uint64_t Sum = 0;
};

TBytes Bytes(size_t n, uint8_t fill = 0xAB) {
    return TBytes(n, fill);
}

} // namespace

TEST(MediaSocket, AKeyPictureBatchIsLaidOutByteForByte) {
    Collected c(7);
    c.Output->SetVideoHeader(320, 240, 320, 240, 25, 25);
    const TBytes data = Bytes(1000, 0x5A);
    c.Output->AddVideoFrame(5000, data.data(), 1000, true);
    const auto batches = c.Batches(1);
    ASSERT_EQ(batches.size(), 1u);
    // In order: id 7, batch time 5000 (0x1388), a zero byte that marks a picture, size 1000
    // (0x3E8), then the picture's time 5000 with the top bit set for a key picture. That makes 2 +
    // 4 + 1 + 4 + 4 = 15 bytes before the data.
    const TBytes expectHead = {0x07, 0x00, 0x88, 0x13, 0x00, 0x00, 0x00, 0xE8,
                               0x03, 0x00, 0x00, 0x88, 0x13, 0x00, 0x80};
    ASSERT_EQ(batches[0].size(), expectHead.size() + 1000);
    EXPECT_EQ(TBytes(batches[0].begin(), batches[0].begin() + 15), expectHead);
    EXPECT_EQ(TBytes(batches[0].begin() + 15, batches[0].end()), data);
}

TEST(MediaSocket, AudioLengthsTakeOneByteUpTo254AndThreeFrom255) {
    Collected c(3);
    c.Output->SetAudioHeader(48000); // sound only: one batch every 0.1 s
    const TBytes a254 = Bytes(254), a255 = Bytes(255);
    c.Output->AddAudioFrame(1000, a254.data(), 254); // batch time 1000
    c.Output->AddAudioFrame(2000, a255.data(), 255);
    const auto batches = c.Batches(2);
    ASSERT_EQ(batches.size(), 2u);
    // Six bytes of id and batch time come before the sound. A length of 254 fits one byte; FF is
    // the escape, so 255 is written as FF and then FF 00 in 16 bits.
    EXPECT_EQ(batches[0].size(), 6u + 1 + 254);
    EXPECT_EQ(batches[0][6], 254);
    ASSERT_EQ(batches[1].size(), 6u + 3 + 255);
    EXPECT_EQ(TBytes(batches[1].begin() + 6, batches[1].begin() + 9), (TBytes{0xFF, 0xFF, 0x00}));

    Parsed p;
    for (const auto& b : batches)
        p.Input.HandleCommand(b, cMediaPackets);
    EXPECT_EQ(p.Frames, (std::vector<Frame>{{false, 254, 1000, false}, {false, 255, 2000, false}}));
}

TEST(MediaSocket, OnlyTheFirstSoundOfABatchCarriesItsTimeAndARefusedPictureTravelsEmpty) {
    Collected c(9);
    c.Output->SetVideoHeader(320, 240, 320, 240, 25, 25);
    c.Output->SetAudioHeader(48000);
    const TBytes a = Bytes(40);
    c.Output->AddVideoFrame(0, nullptr, 0, false); // refused by the presenter
    c.Output->AddAudioFrame(0, a.data(), 40);
    c.Output->AddAudioFrame(200, a.data(), 40);
    const auto batches = c.Batches(1);
    ASSERT_EQ(batches.size(), 1u);
    Parsed p;
    p.Input.HandleCommand(batches[0], cMediaPackets);
    // The picture was added first but comes out last, as the batch puts its sounds ahead of it.
    // The second sound, added at 200, arrives with -1, for a sound has no time field of its own
    // and the first one takes the batch time.
    EXPECT_EQ(p.Frames, (std::vector<Frame>{{false, 40, 0, false}, {false, 40, -1, false}, {true, 0, 0, false}}));
}

TEST(MediaSocket, HeadersResetsAndStatesRoundTrip) {
    Collected c(12);
    c.Output->SetVideoHeader(640, 480, 320, 240, 25, 12.5f);
    c.Output->SetAudioHeader(48000);
    c.Output->WriteHeaders();
    c.Output->Reset();
    c.Output->SetState(msPaused);
    // No waiting here: these three are sent on the calling thread, so they are in All as soon as
    // the calls return.
    ASSERT_EQ(c.All.size(), 3u);
    EXPECT_EQ(c.Of(cMediaReset)[0], (TBytes{0x31, 0x32})); // "12"

    TvxMediaSocketInput in;
    int started = 0, resets = 0;
    std::vector<TvxMediaState> states;
    in.OnMediaStarted = [&](TObject*) { ++started; };
    in.OnMediaReset = [&](TObject*) { ++resets; };
    in.OnMediaState = [&](TObject*, TvxMediaState s) { states.push_back(s); };
    for (const auto& s : c.All)
        in.HandleCommand(s.Bytes, s.Command);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(states, std::vector<TvxMediaState>{msPaused});
    EXPECT_TRUE(in.HasVideo());
    EXPECT_TRUE(in.HasAudio());
    EXPECT_EQ(in.AudioBitRate(), 48000);
    EXPECT_EQ(in.VideoOrigWidth(), 640);
    EXPECT_EQ(in.VideoWidth(), 320);
    EXPECT_EQ(in.VideoHeight(), 240);
    EXPECT_FLOAT_EQ(in.VideoFrameRate(), 12.5f);
    for (const uint16_t cmd : {cMediaHeaders, cMediaReset, cMediaState})
        EXPECT_EQ(TvxMediaSocketInput::GetStreamIdFromCommand(c.Of(cmd)[0], cmd), 12) << cmd;
}

TEST(MediaSocket, StreamIdsThatCannotBeToldAreZero) {
    // Packets need at least one byte beyond the 2 of the id. A reset holds the id as text, so 31
    // 32 reads as 12, while 31 41 is "1A" and fails as a whole instead of giving 1.
    const struct {
        TBytes Data;
        uint16_t Command;
        uint16_t Id;
    } cases[] = {
        {{0x07, 0x00}, cMediaPackets, 0}, // exactly 2 bytes
        {{0x07, 0x00, 0x01}, cMediaPackets, 7},
        {{0x31, 0x32}, cMediaReset, 12},
        {{0x31, 0x41}, cMediaReset, 0}, // not a decimal number
        {{}, cMediaReset, 0},
        {{0x37, 0x30, 0x30, 0x30, 0x30}, cMediaReset, 0}, // 70000 is no stream id
        {{0x31}, 1200, 0},                                // another command
        {{0xFF, 0xFF, 0xFF}, cMediaHeaders, 0},           // not an extensible string
    };
    for (const auto& c : cases)
        EXPECT_EQ(TvxMediaSocketInput::GetStreamIdFromCommand(c.Data, c.Command), c.Id) << c.Command;
}

TEST(MediaSocket, UnsupportedHeadersAreRejectedAndPacketsBeforeHeadersDropped) {
    TvxMediaSocketInput in;
    int frames = 0;
    in.OnMediaAudioPacketReceived = [&](TObject*, const uint8_t*, int32_t, int32_t) { ++frames; };
    // A well-formed batch: id 1, time 0, then a sound of 2 bytes. Only the missing header can be
    // the reason that no frame comes out.
    const TBytes batch = {0x01, 0x00, 0, 0, 0, 0, 0x02, 0xAA, 0xBB};
    in.HandleCommand(batch, cMediaPackets);
    EXPECT_EQ(frames, 0);
    const struct {
        int32_t Version, Audio, Video;
        const char16_t* Message;
    } cases[] = {
        {2, 0, 1, u"Unsupported Quorvane Media file version"},
        {0, 0, 1, u"Unsupported Quorvane Media file version"},
        {1, 2, 1, u"Unsupported Quorvane Media audio format"},
        {1, 1, 5, u"Unsupported Quorvane Media video format"},
    };
    for (const auto& c : cases) {
        TvxExtensibleStringSetter w;
        // A version of 0 here means that field 1 is left out, so the second case is a header with
        // no version, which must fail like version 2.
        if (c.Version) w.SetInteger(1, c.Version);
        w.SetInteger(10, c.Audio);
        w.SetInteger(20, c.Video);
        try {
            in.HandleCommand(w.ToByteArray(), cMediaHeaders);
            ADD_FAILURE() << "accepted";
        } catch (const EvxTobrelMediaSocketError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_FALSE(in.Opened());
    }
}

// Every cut of a batch delivers exactly the frames that lie wholly inside it and reads nothing beyond it
// (the payloads are sized exactly, so AddressSanitizer would see an over-read).
TEST(MediaSocket, DamagedBatchesAreReadOnlyUpToTheirEnd) {
    Collected c(5);
    c.Output->SetVideoHeader(320, 240, 320, 240, 25, 25);
    c.Output->SetAudioHeader(48000);
    const TBytes a10 = Bytes(10), v20 = Bytes(20), a300 = Bytes(300);
    c.Output->AddAudioFrame(0, a10.data(), 10);
    c.Output->AddVideoFrame(0, v20.data(), 20, true);
    c.Output->AddAudioFrame(100, a300.data(), 300);
    c.Output->AddVideoFrame(40, nullptr, 0, false);
    c.Output->AddAudioFrame(200, a10.data(), 10);
    const auto batches = c.Batches(2);
    // Joins the batches into one by dropping the 6 bytes of id and time from the later ones;
    // frames carry their own lengths and can simply follow one another.
    TBytes full;
    for (const auto& b : batches) {
        const size_t from = full.empty() ? 0 : 6;
        full.insert(full.end(), b.begin() + from, b.end());
    }
    // The frames and where each ends in the joined batch.
    Parsed whole;
    whole.Input.HandleCommand(full, cMediaPackets);
    ASSERT_EQ(whole.Frames.size(), 5u);
    // First batch: sound of 10 and 300 bytes, the key picture; second: sound of 10, the refused picture.
    const size_t ends[] = {6 + 11, 6 + 11 + 303, 6 + 11 + 303 + 29, 6 + 11 + 303 + 29 + 11, 6 + 11 + 303 + 29 + 11 + 9};
    // A sound of 10 bytes takes 1 + 10, one of 300 takes 3 + 300, the picture of 20 takes 9 + 20
    // and the refused one just its 9; with the 6 bytes in front that is 369.
    ASSERT_EQ(full.size(), ends[4]);
    // A cut at 17 still holds the first sound whole and gives one frame; a cut at 16 gives none,
    // and neither do cuts inside the first 6 bytes.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        Parsed p;
        p.Input.HandleCommand(TBytes(full.begin(), full.begin() + ptrdiff_t(cut)), cMediaPackets);
        size_t expected = 0;
        while (expected < 5 && ends[expected] <= cut)
            ++expected;
        ASSERT_EQ(p.Frames.size(), expected) << "cut at " << cut;
    }
    // Lengths that claim more than there is, or a negative picture length, stop the parse.
    const std::vector<TBytes> lies = {
        {1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xAA},
        {1, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xAA},
        {1, 0, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0xAA},
        {1, 0, 0, 0, 0, 0, 0x05, 0xAA},
    };
    // In order: a sound claiming 65535 bytes with one there, a picture of size -1, a picture of
    // size 16 with one byte there, and a sound of 5 with one byte there.
    for (const auto& lie : lies) {
        Parsed p;
        p.Input.HandleCommand(lie, cMediaPackets);
        EXPECT_TRUE(p.Frames.empty());
    }
}

TEST(MediaSocket, BatchesNotYetDeliveredGoWithTheOutput) {
    std::vector<TBytes> delivered;
    {
        TvxMediaSocketOutput o(2);
        o.OnOutBytes = [&](TObject*, const TBytes& b, uint16_t) { delivered.push_back(b); };
        o.SetVideoHeader(320, 240, 320, 240, 25, 25);
        const TBytes v = Bytes(10);
        // The main loop does not run between this call and the end of the scope, so the batch is
        // still queued when the output is destroyed.
        o.AddVideoFrame(0, v.data(), 10, true);
    }
    // Gives a leftover delivery its chance to run; without this call the list would be empty even
    // if the destructor dropped nothing.
    ProcessMessages();
    EXPECT_TRUE(delivered.empty());
}
