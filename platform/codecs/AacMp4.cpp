/*
 * Codes 16-bit PCM into raw AAC-LC access units and packs finished AAC and H.264 samples into an
 * MP4 stream that leaves through callbacks. The encoder takes one block of 1024 samples per
 * channel at a time through a single reused frame and packet. The muxer gathers track descriptions
 * first, turns them into streams in Start, then takes samples until Close writes the trailer. Its
 * bytes go from libavformat's buffer through TImpl's Write and Seek, which keep a position and a
 * length and so tell new bytes from rewritten ones.
 */
#include "platform/codecs/AacMp4.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

namespace vxcodecs {

// ---------------------------------------------------------------- AAC-LC (libavcodec's encoder)

struct TAacEncoder::TImpl {
    AVCodecContext* Context = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Packet = nullptr;
    // Counted in samples per channel, as the time base is one sample: the blocks get 0, 1024, 2048
    // and so on.
    int64_t Pts = 0;
    ~TImpl() {
        av_packet_free(&Packet);
        av_frame_free(&Frame);
        avcodec_free_context(&Context);
    }
};

TAacEncoder::TAacEncoder() : FImpl(std::make_unique<TImpl>()) {}
TAacEncoder::~TAacEncoder() = default;

// What was allocated before a failing step stays in FImpl and is released by its destructor.
bool TAacEncoder::Open(int lSampleRate, int lChannels, int lBitRate) {
    // This level is global to libavutil, so it silences every user of the library in the process.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec || lChannels < 1 || lChannels > 2 || lSampleRate <= 0) return false;
    TImpl& m = *FImpl;
    m.Context = avcodec_alloc_context3(codec);
    if (!m.Context) return false;
    m.Context->sample_fmt = AV_SAMPLE_FMT_FLTP; // the only input the native encoder takes
    m.Context->sample_rate = lSampleRate;
    av_channel_layout_default(&m.Context->ch_layout, lChannels);
    m.Context->bit_rate = lBitRate;
    m.Context->profile = FF_PROFILE_AAC_LOW;
    m.Context->time_base = AVRational{1, lSampleRate};
    // The frame below and the loop in Encode are fixed at 1024 samples, so an encoder with another
    // block length is refused.
    if (avcodec_open2(m.Context, codec, nullptr) < 0 || m.Context->frame_size != 1024) return false;
    m.Frame = av_frame_alloc();
    m.Packet = av_packet_alloc();
    if (!m.Frame || !m.Packet) return false;
    m.Frame->nb_samples = 1024;
    m.Frame->format = AV_SAMPLE_FMT_FLTP;
    m.Frame->sample_rate = lSampleRate;
    av_channel_layout_copy(&m.Frame->ch_layout, &m.Context->ch_layout);
    // Allocates the planes from the sample count, format and layout, so these must be set before.
    return av_frame_get_buffer(m.Frame, 0) == 0;
}

// lSamples must hold 1024 values for each channel: 2048 for stereo.
bool TAacEncoder::Encode(const int16_t* lSamples, std::vector<uint8_t>& lOutput) {
    lOutput.clear();
    TImpl& m = *FImpl;
    if (!m.Context) return false;
    // The encoder may still hold a reference to the buffer of the last block; this gives the frame
    // a fresh one then, so the samples it kept are not overwritten.
    if (av_frame_make_writable(m.Frame) < 0) return false;
    const int channels = m.Context->ch_layout.nb_channels;
    for (int c = 0; c < channels; ++c) {
        // The encoder wants one plane per channel. In stereo, the right channel's sample 3 comes
        // from lSamples[7]; -32768 becomes -1.0 and 16384 becomes 0.5.
        auto* plane = reinterpret_cast<float*>(m.Frame->data[c]);
        for (int i = 0; i < 1024; ++i)
            plane[i] = float(lSamples[i * channels + c]) / 32768.0f;
    }
    m.Frame->pts = m.Pts;
    m.Pts += 1024;
    if (avcodec_send_frame(m.Context, m.Frame) < 0) return false;
    // One block may yield no packet or several, so packets are taken until the encoder asks for
    // more input. EAGAIN is the normal end, also when lOutput is still empty.
    for (;;) {
        const int r = avcodec_receive_packet(m.Context, m.Packet);
        if (r == AVERROR(EAGAIN)) return true;
        if (r < 0) return false;
        lOutput.insert(lOutput.end(), m.Packet->data, m.Packet->data + m.Packet->size);
        av_packet_unref(m.Packet);
    }
}

// ---------------------------------------------------------------- MP4 (libavformat)

namespace {

constexpr int cIoBufferSize = 64 * 1024;

// The avcC box's record (ISO/IEC 14496-15): one sequence and one picture parameter set, 4-byte lengths.
std::vector<uint8_t> AvcConfiguration(const std::vector<uint8_t>& lSps, const std::vector<uint8_t>& lPps) {
    std::vector<uint8_t> r;
    // The record repeats bytes 1 to 3 of the parameter set, so a shorter one gives an empty
    // record, and the track then gets no extradata.
    if (lSps.size() < 4) return r;
    // Version 1, then profile, compatibility and level from the SPS. The low bits of 0xFF say
    // length size minus one (3), those of 0xE1 say one SPS. Sizes are big-endian: 300 bytes give
    // 0x01, 0x2C.
    r = {1, lSps[1], lSps[2], lSps[3], 0xFF, 0xE1, uint8_t(lSps.size() >> 8), uint8_t(lSps.size())};
    r.insert(r.end(), lSps.begin(), lSps.end());
    r.insert(r.end(), {1, uint8_t(lPps.size() >> 8), uint8_t(lPps.size())});
    r.insert(r.end(), lPps.begin(), lPps.end());
    return r;
}

bool SetExtradata(AVCodecParameters* p, const std::vector<uint8_t>& lData) {
    if (lData.empty()) return true;
    // Must come from libavutil's allocator, as libavformat frees it with the stream. The zeroed
    // padding lets bit readers run past the end.
    p->extradata = static_cast<uint8_t*>(av_mallocz(lData.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p->extradata) return false;
    std::memcpy(p->extradata, lData.data(), lData.size());
    p->extradata_size = int(lData.size());
    return true;
}

} // namespace

struct TMp4Muxer::TImpl {
    std::vector<TMp4AudioTrack> Audio;
    std::vector<TMp4VideoTrack> Video;
    // A position here is also the libavformat stream index, because Start creates the streams in
    // this order.
    std::vector<std::pair<bool, size_t>> Order; // (video?, index) in the order added
    AVFormatContext* Context = nullptr;
    TMp4Output Output;
    int64_t Position = 0; // where libavformat writes next
    int64_t Size = 0;     // bytes of the stream so far
    bool Started = false;
    AVPacket* Packet = nullptr;

    ~TImpl() { Free(); }
    void Free() {
        av_packet_free(&Packet);
        if (!Context) return;
        // Neither avformat_free_context nor avio_context_free releases a custom buffer. It is
        // freed through pb because libavformat may have replaced the one Start allocated.
        if (Context->pb) {
            av_freep(&Context->pb->buffer);
            avio_context_free(&Context->pb);
        }
        avformat_free_context(Context);
        Context = nullptr;
    }

    // Splits a write at the end of the stream. With Size 1000 and Position 990, 30 bytes become a
    // Patch of 10 at 990 and an Append of 20, and Size ends at 1020.
    static int Write(void* lOpaque, uint8_t* lData, int lSize) {
        auto& m = *static_cast<TImpl*>(lOpaque);
        int done = 0;
        if (m.Position < m.Size) { // libavformat went back to fill in a size or a table
            const int over = int(std::min<int64_t>(lSize, m.Size - m.Position));
            if (m.Output.Patch) m.Output.Patch(m.Position, lData, over);
            m.Position += over;
            done = over;
        }
        if (done < lSize) {
            if (m.Position > m.Size) { // a seek past the end leaves a hole of zeros
                const std::vector<uint8_t> zeros(size_t(m.Position - m.Size), 0);
                if (m.Output.Append) m.Output.Append(zeros.data(), int(zeros.size()));
                m.Size = m.Position;
            }
            if (m.Output.Append) m.Output.Append(lData + done, lSize - done);
            m.Position += lSize - done;
            m.Size = m.Position;
        }
        return lSize;
    }

    // Moves only Position; no bytes go out until the next Write. AVSEEK_SIZE asks for the length
    // without moving, and AVSEEK_FORCE is a modifier bit, so it is masked off first.
    static int64_t Seek(void* lOpaque, int64_t lOffset, int lWhence) {
        auto& m = *static_cast<TImpl*>(lOpaque);
        switch (lWhence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return m.Size;
        case SEEK_SET:
            m.Position = lOffset;
            break;
        case SEEK_CUR:
            m.Position += lOffset;
            break;
        case SEEK_END:
            m.Position = m.Size + lOffset;
            break;
        default:
            return -1;
        }
        if (m.Position < 0) m.Position = 0;
        return m.Position;
    }
};

TMp4Muxer::TMp4Muxer() : FImpl(std::make_unique<TImpl>()) {}
TMp4Muxer::~TMp4Muxer() = default;

// Tracks must be added before Start, which is where the streams are made from them.
int TMp4Muxer::AddAudioTrack(const TMp4AudioTrack& lTrack) {
    FImpl->Audio.push_back(lTrack);
    FImpl->Order.emplace_back(false, FImpl->Audio.size() - 1);
    return int(FImpl->Order.size() - 1);
}

int TMp4Muxer::AddVideoTrack(const TMp4VideoTrack& lTrack) {
    FImpl->Video.push_back(lTrack);
    FImpl->Order.emplace_back(true, FImpl->Video.size() - 1);
    return int(FImpl->Order.size() - 1);
}

bool TMp4Muxer::Start(TMp4Output lOutput, int64_t lFragmentMicroseconds) {
    av_log_set_level(AV_LOG_QUIET);
    TImpl& m = *FImpl;
    m.Free();
    m.Output = std::move(lOutput);
    m.Position = m.Size = 0;
    if (avformat_alloc_output_context2(&m.Context, nullptr, "mp4", nullptr) < 0 || !m.Context) return false;
    auto* buffer = static_cast<uint8_t*>(av_malloc(cIoBufferSize));
    if (!buffer) return false;
    // On success the context takes over the buffer; on failure it is still ours to free. TImpl
    // lives on the heap, so the pointer given to the callbacks stays valid.
    m.Context->pb = avio_alloc_context(buffer, cIoBufferSize, 1, &m, nullptr, &TImpl::Write, &TImpl::Seek);
    if (!m.Context->pb) {
        av_free(buffer);
        return false;
    }
    m.Context->flags |= AVFMT_FLAG_CUSTOM_IO;
    for (const auto& [video, index] : m.Order) {
        AVStream* st = avformat_new_stream(m.Context, nullptr);
        if (!st) return false;
        AVCodecParameters* p = st->codecpar;
        if (video) {
            const TMp4VideoTrack& t = m.Video[index];
            p->codec_type = AVMEDIA_TYPE_VIDEO;
            p->codec_id = AV_CODEC_ID_H264;
            p->width = t.Width;
            p->height = t.Height;
            p->profile = t.Profile > 0 ? t.Profile : FF_PROFILE_UNKNOWN;
            p->level = t.Level > 0 ? t.Level : FF_LEVEL_UNKNOWN;
            if (!SetExtradata(p, AvcConfiguration(t.Sps, t.Pps))) return false;
            // Only a wish: avformat_write_header may choose another time base, so AddSample reads
            // it back from the stream.
            st->time_base = AVRational{1, 90000};
            // Turns the rate into a fraction, such as 12.5 into 25/2.
            if (t.FrameRate > 0) st->avg_frame_rate = av_d2q(t.FrameRate, 1000);
        } else {
            const TMp4AudioTrack& t = m.Audio[index];
            p->codec_type = AVMEDIA_TYPE_AUDIO;
            p->codec_id = AV_CODEC_ID_AAC;
            p->sample_rate = t.SampleRate;
            av_channel_layout_default(&p->ch_layout, t.Channels);
            p->frame_size = 1024;
            if (!SetExtradata(p, t.Config)) return false;
            st->time_base = AVRational{1, t.SampleRate};
        }
    }
    AVDictionary* options = nullptr;
    // Without these options the sample tables are written only with the trailer, so such a file
    // needs Close to be playable.
    if (lFragmentMicroseconds > 0) {
        av_dict_set(&options, "movflags", "empty_moov+default_base_moof+frag_keyframe", 0);
        av_dict_set(&options, "frag_duration", std::to_string(lFragmentMicroseconds).c_str(), 0);
    }
    av_dict_set(&options, "video_track_timescale", "90000", 0);
    const int r = avformat_write_header(m.Context, &options);
    av_dict_free(&options);
    if (r < 0) return false;
    // Hands the header to the output now instead of leaving it in the 64 KB buffer.
    avio_flush(m.Context->pb);
    m.Packet = av_packet_alloc();
    m.Started = m.Packet != nullptr;
    return m.Started;
}

bool TMp4Muxer::AddSample(int lTrack, const uint8_t* lData, int lSize, int64_t lTimeUs, int64_t lDurationUs,
                          bool lSync) {
    TImpl& m = *FImpl;
    if (!m.Started || lTrack < 0 || lTrack >= int(m.Context->nb_streams) || !lData || lSize <= 0) return false;
    const AVRational tb = m.Context->streams[lTrack]->time_base;
    AVPacket* pkt = m.Packet;
    pkt->data = const_cast<uint8_t*>(lData); // not reference-counted: libavformat copies what it keeps
    pkt->size = lSize;
    pkt->stream_index = lTrack;
    // Both stamps are equal, so samples of a track must come in presentation order. In a 1/90000
    // time base, 33333 microseconds become 3000 ticks.
    pkt->pts = pkt->dts = av_rescale_q(lTimeUs, AVRational{1, 1000000}, tb);
    // A very short duration could round to 0, so it is held at one tick.
    pkt->duration = std::max<int64_t>(1, av_rescale_q(lDurationUs, AVRational{1, 1000000}, tb));
    pkt->flags = lSync ? AV_PKT_FLAG_KEY : 0;
    // Writes without libavformat's interleaving queue, so the order across tracks is the order of
    // the calls.
    const int r = av_write_frame(m.Context, pkt);
    // The packet is reused, so it must not keep pointing at the caller's memory.
    pkt->data = nullptr;
    pkt->size = 0;
    if (r < 0) return false;
    avio_flush(m.Context->pb);
    return true;
}

bool TMp4Muxer::Close() {
    TImpl& m = *FImpl;
    if (!m.Started) return false;
    // Cleared first, so a second Close or a late AddSample is refused whatever the trailer gives.
    m.Started = false;
    const int r = av_write_trailer(m.Context);
    // The trailer may still sit in the I/O buffer, which Free discards, so the flush has to come
    // before it.
    avio_flush(m.Context->pb);
    m.Free();
    return r >= 0;
}

} // namespace vxcodecs
