/*
 * Tests the muxer at two levels. The first test drives the append and patch calls by hand and
 * compares the bytes handed out, the second checks which track descriptions Start refuses, and the
 * last encodes pictures and sound, collects the stream through TFileOwner and has ffmpeg and
 * ffprobe read the file. The owner appends each piece at once, since a later packet may ask for a
 * rewrite of those bytes.
 */
#include "media/vxMpeg4Muxer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "media/vxAacCodec.h"
#include "media/vxH264Codec.h"
#include "testing/TestSupport.h"

namespace {

// A failing command is reported with its output and the test goes on; an ASSERT could not stand
// here, as it returns without a value from a function that must return a string.
std::string RunTool(const std::vector<std::string>& argv) {
    std::string output;
    EXPECT_EQ(vxtest::RunCommand(argv, &output), 0) << output;
    return output;
}

std::string Text(const uint8_t* p, int n) {
    return std::string(reinterpret_cast<const char*>(p), size_t(n));
}

// What the recorder does with the muxer's output: append what it hands out, rewrite where it asks.
struct TFileOwner {
    std::string Data;
    int Updates = 0;
    void Append(const uint8_t* p, int n) { Data.append(reinterpret_cast<const char*>(p), size_t(n)); }
    void Update(int64_t lPos, const void* lData, int lSize) {
        ++Updates;
        // A rewrite must lie wholly within what was appended, and it replaces as many bytes as it
        // brings, so the other bytes keep their positions.
        ASSERT_LE(lPos + lSize, int64_t(Data.size()));
        Data.replace(size_t(lPos), size_t(lSize), static_cast<const char*>(lData), size_t(lSize));
    }
};

} // namespace

TEST(TvxMpeg4Muxer, PatchesGoToTheBufferOrToTheOwnerByPosition) {
    std::vector<std::pair<int64_t, std::string>> updates;
    TvxMpeg4Muxer m([&](TvxMpeg4Muxer*, int64_t lPos, const void* lData, int lSize) {
        updates.emplace_back(lPos, std::string(static_cast<const char*>(lData), size_t(lSize)));
    });
    const uint8_t* out = nullptr;
    int size = 0;
    // No Start is needed for this: without a library muxer Finish only hands out the buffer.
    m.AppendMuxerOutput("abcdefgh", 8);
    m.PatchMuxerOutput(2, "XY", 2); // still in the buffer
    m.Finish(out, size);
    EXPECT_EQ(Text(out, size), "abXYefgh");
    EXPECT_TRUE(updates.empty());

    m.AppendMuxerOutput("ijkl", 4);
    m.PatchMuxerOutput(6, "PQRS", 4); // two bytes handed out, two in the buffer
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, 6);
    EXPECT_EQ(updates[0].second, "PQ");
    m.Finish(out, size);
    EXPECT_EQ(Text(out, size), "RSkl");
    // The stream is 12 bytes long by now. Two bytes at 11 would end at 13 and two at 12 would end
    // at 14, while -1 lies before the start; a patch may not lengthen the stream.
    for (const int64_t at : {int64_t(11), int64_t(-1), int64_t(12)}) {
        try {
            m.PatchMuxerOutput(at, "zz", 2);
            ADD_FAILURE() << at;
        } catch (const EvxMuxerError& e) {
            EXPECT_EQ(e.Message(), u"Invalid seek position");
        }
    }
    // The buffer grows past its first capacity and keeps what it holds.
    const std::string big(3 * TvxMpeg4Muxer::cInitialCapacity, 'q');
    m.AppendMuxerOutput(big.data(), int(big.size()));
    m.AppendMuxerOutput("!", 1);
    m.Finish(out, size);
    EXPECT_EQ(Text(out, size), big + "!");
}

TEST(TvxMpeg4Muxer, UnknownTracksAreRefusedAtStart) {
    struct {
        TvxMuxerTrackType Kind;
        uint16_t Type;
        const char16_t* Message;
    } const cases[] = {{mtAudio, 1911, u"Unsupported audio codec"},
                       {mtVideo, 20, u"Unsupported video codec"},
                       {TvxMuxerTrackType(3), 384, u"Unsupported track type"}};
    for (const auto& c : cases) {
        TvxMpeg4Muxer m(nullptr);
        TvxMuxerTrack* t = m.AddTrack(c.Kind);
        // Each case has one thing wrong: 1911 is 0x777 and lacks the bit 0x800, 20 is not the
        // H.264 type, and the last pairs a valid type with a kind that is neither audio nor video.
        // The valid sample rate makes the audio refusal rest on the type alone.
        t->AudioInfo()->StreamType = c.Type;
        t->AudioInfo()->SampleFrequency = 16000;
        t->VideoInfo()->StreamType = c.Type;
        try {
            m.Start();
            ADD_FAILURE() << c.Type;
        } catch (const EvxMuxerError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// Three seconds of H.264 at 10 pictures a second (a key picture every 10) and an AAC tone, written the way
// the recorder writes: ffprobe sees both tracks, sync samples only on key pictures, and the whole length.
TEST(TvxMpeg4Muxer, AFileOfH264AndAacPlaysWithSyncSamplesOnKeyPictures) {
    VX_REQUIRE_PROGRAM("ffprobe");
    VX_REQUIRE_PROGRAM("ffmpeg");
    TvxH264VideoEncoderParams vp;
    vp.SetWidth(320);
    vp.SetHeight(240);
    vp.SetFrameRate(10);
    vp.SetKeyFrameInterval(10);
    vp.SetDefaults();
    ASSERT_TRUE(vp.Check(true));
    TvxH264VideoEncoder venc(vp);
    TvxAacAudioEncoderParams ap;
    TvxAacAudioEncoder aenc(ap);
    // The track descriptions hold plain pointers to these two, so they have to live until Start
    // has copied them.
    const TBytes avc = venc.GetMP4DecoderInfo();
    const uint16_t asc = aenc.GetMP4DecoderInfo();

    TFileOwner file;
    TvxMpeg4Muxer m(
        [&](TvxMpeg4Muxer*, int64_t lPos, const void* lData, int lSize) { file.Update(lPos, lData, lSize); });
    TvxMuxerTrack* video = m.AddTrack(mtVideo);
    *video->VideoInfo() = {320,           240,        10.0,           cMuxerStreamH264, vp.GetProfile(),
                           vp.GetLevel(), avc.data(), int(avc.size())};
    TvxMuxerTrack* audio = m.AddTrack(mtAudio);
    *audio->AudioInfo() = {1, 16000, cMuxerStreamAac, &asc, 2};
    const uint8_t* out = nullptr;
    int size = 0;
    const auto put = [&](TvxMuxerTrack* t, const uint8_t* data, int n, double pts, TvxVideoFrameType type) {
        TvxMuxerMediaData d{data, n, 0, pts, type};
        m.WritePacket(*t, d, out, size);
        file.Append(out, size);
    };
    m.Start();
    TvxVideoFrame frame(320, 240, cfYuv420);
    std::vector<int16_t> pcm(1024);
    int audioFrames = 0, sample = 0;
    for (int i = 0; i < 30; ++i) {
        TvxVideoFrameData d;
        ASSERT_TRUE(frame.Map(TMapAccess::Write, d));
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                d.YStart[y * 320 + x] = uint8_t((x + y + 4 * i) & 0xFF);
        std::fill(d.UStart, d.UStart + 160 * 120, 128);
        std::fill(d.VStart, d.VStart + 160 * 120, 128);
        const uint8_t* nal = nullptr;
        int n = 0;
        const TvxVideoFrameType type = venc.EncodeFrame(frame, nal, n);
        // Annex B to length prefixes, as the recorder hands H.264 to the muxer.
        std::vector<uint8_t> sample4(nal, nal + n);
        std::vector<size_t> starts;
        for (size_t k = 0; k + 4 <= sample4.size(); ++k)
            if (sample4[k] == 0 && sample4[k + 1] == 0 && sample4[k + 2] == 0 && sample4[k + 3] == 1)
                starts.push_back(k);
        // A start code and a length both take four bytes, so the exchange is done in place. With
        // codes at 0 and 14 in 20 bytes the lengths are 14 - 0 - 4 = 10 and 20 - 14 - 4 = 2. The
        // codes are all found first, because a written length of 1 would look like a start code.
        for (size_t s = 0; s < starts.size(); ++s) {
            const size_t len = (s + 1 < starts.size() ? starts[s + 1] : sample4.size()) - starts[s] - 4;
            sample4[starts[s]] = uint8_t(len >> 24);
            sample4[starts[s] + 1] = uint8_t(len >> 16);
            sample4[starts[s] + 2] = uint8_t(len >> 8);
            sample4[starts[s] + 3] = uint8_t(len);
        }
        put(video, sample4.data(), int(sample4.size()), i / 10.0, type);
        // One picture lasts 1600 samples at 16000 Hz, so sound is added while whole packets of
        // 1024 fit into the time covered: one after the first picture, two more after the second
        // (3072 of 3200). audioFrames counts packets that came out, not those fed in, so an
        // encoder that holds back its first output is fed further.
        while ((audioFrames + 1) * 1024 <= (i + 1) * 1600) {
            for (int k = 0; k < 1024; ++k, ++sample)
                pcm[size_t(k)] = int16_t(8000 * std::sin(2 * M_PI * 440 * sample / 16000.0));
            const uint8_t* au = nullptr;
            int aun = 0;
            aenc.EncodeFrame(pcm.data(), 2048, au, aun);
            if (aun > 0) put(audio, au, aun, audioFrames++ * 1024 / 16000.0, ftDefaultFrame);
        }
    }
    m.Finish(out, size);
    file.Append(out, size);

    vxtest::TempDir dir;
    const std::string path = dir.File("muxed.mp4");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tools open it.
    std::ofstream(path, std::ios::binary).write(file.Data.data(), std::streamsize(file.Data.size()));
    EXPECT_EQ(RunTool({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}), "");
    const std::string streams =
        RunTool({"ffprobe", "-v", "error", "-show_entries",
                 "stream=codec_name,width,height,sample_rate,channels:format=duration", "-of", "compact", path});
    EXPECT_NE(streams.find("codec_name=h264|width=320|height=240"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=aac|sample_rate=16000|channels=1"), std::string::npos) << streams;
    const size_t at = streams.find("duration=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(streams.substr(at + 9)), 3.0, 0.15) << streams;
    const std::string flags =
        RunTool({"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,flags", "-of", "csv=p=0", path});
    std::string videoKeys;
    int videoIndex = 0, audioNonSync = 0;
    for (size_t pos = 0; pos < flags.size();) {
        // Taking the smaller value ends the last line at the end of the text when no newline
        // follows it.
        const size_t end = std::min(flags.find('\n', pos), flags.size());
        const std::string line = flags.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        const bool key = line.find('K') != std::string::npos;
        // Video was added first and so is stream 0; a K among the flags marks a sync sample.
        if (line[0] == '0') {
            if (key) videoKeys += std::to_string(videoIndex) + " ";
            ++videoIndex;
        } else if (!key)
            ++audioNonSync;
    }
    EXPECT_EQ(videoIndex, 30);
    EXPECT_EQ(videoKeys, "0 10 20 ");
    EXPECT_EQ(audioNonSync, 0);
}
