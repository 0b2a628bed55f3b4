// The media-file reader over libavformat, libavcodec, libswscale and libswresample.
#include "platform/mediafile/MediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace vxmediafile {

namespace {

// Opens a media file through FFmpeg and hands out its pictures at a chosen size and its sound as
// 16-bit mono samples at the rate set here. Open picks the streams and prepares decoders and
// resampler; Next then calls NextDecoded, which feeds packets to the decoders and takes out one
// frame per call. Frames point into the reader's own Picture and Sound buffers, so they hold only
// until the next call. Seek repositions the file, empties the decoders and leaves targets by which
// Next drops what comes too early. Nothing is locked, so a reader must not be used by two threads
// at once.
constexpr int cVoiceRate = 16000;
// A file whose packets keep failing to decode is given up rather than read to its end in vain.
constexpr int cMaxDamagedInARow = 64;
// Bounds on what a file may claim, checked before anything is allocated for it.
constexpr int cMaxPictureSide = 8192;
// One call of the resampler converts at most this much sound (decoded frames are far smaller).
constexpr int cMaxResampledSamples = 1 << 20;
// A picture this close before a seek's target counts as at it.
constexpr double cSeekSlack = 0.001;

// A stream in use has both Index and Codec set, which OpenDecoder does only on success. Unused, it
// has Index -1, which matches no packet, and a null Codec.
struct TStream {
    int Index = -1;
    AVCodecContext* Codec = nullptr;
    // Length in seconds of one unit of the stream's timestamps.
    AVRational TimeBase{0, 1};
    // FFmpeg sets the context pointer to null, so a second call does nothing more.
    void Free() {
        avcodec_free_context(&Codec);
        Index = -1;
    }
};

} // namespace

std::string MediaFileErrorText(int lCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(lCode, text, sizeof text);
    return text;
}

// Owns every FFmpeg object of the open file; a null Format means that no file is open.
struct TMediaFileReader::TImpl {
    AVFormatContext* Format = nullptr;
    TStream Video, Audio;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    SwsContext* Scaler = nullptr;
    SwrContext* Resampler = nullptr;
    int OutWidth = 0, OutHeight = 0;
    TPictureFormat OutFormat = TPictureFormat::Yuv420;
    std::vector<uint8_t> Picture; // Y, U, V planes (or the pixels) at the output size
    // Holds the latest sound chunk, to which the frame handed out points.
    std::vector<int16_t> Sound;
    // The decoder whose frames are being taken out (after a packet went in), or none.
    TStream* Draining = nullptr;
    bool EndOfFile = false;
    bool Flushed = false; // the decoders were told of the end
    // The decoders that accepted the end signal, in the order in which they are emptied; DrainPos
    // is the next one.
    std::vector<TStream*> DrainOrder;
    double SkipVideoUntil = 0, SkipAudioUntil = 0; // seconds: a seek's target

    size_t DrainPos = 0;

    ~TImpl() { Free(); }
    // Works at any stage of a partly finished Open, because the library's free functions accept
    // null. Most of them also clear the pointer; sws_freeContext does not, hence the assignment
    // after it.
    void Free() {
        Video.Free();
        Audio.Free();
        avformat_close_input(&Format);
        av_packet_free(&Packet);
        av_frame_free(&Frame);
        sws_freeContext(Scaler);
        Scaler = nullptr;
        swr_free(&Resampler);
        Draining = nullptr;
        EndOfFile = Flushed = false;
        SkipVideoUntil = SkipAudioUntil = 0;
    }
    // Time counted from the stream's own start. With a time base of 1/90000 and a start of 9000,
    // timestamp 99000 gives 1.0 second; a missing timestamp gives 0.
    double Seconds(const TStream& s, int64_t lPts) const {
        if (lPts == AV_NOPTS_VALUE) return 0;
        const int64_t start = Format->streams[s.Index]->start_time;
        return double(lPts - (start == AV_NOPTS_VALUE ? 0 : start)) * av_q2d(s.TimeBase);
    }
};

TMediaFileReader::TMediaFileReader() : FImpl(std::make_unique<TImpl>()) {
    // The library's own messages would go to the terminal; its errors reach the caller as Error().
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}
TMediaFileReader::~TMediaFileReader() = default;

// Leaves the last error text in place; Open clears that itself.
void TMediaFileReader::Close() {
    FImpl->Free();
    FInfo = TMediaFileInfo();
}

namespace {

// On failure s stays unused and lWhy holds the reason; on success s owns the context.
bool OpenDecoder(AVFormatContext* f, int lIndex, TStream& s, std::string& lWhy) {
    AVStream* st = f->streams[lIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        lWhy = "no decoder for " + std::string(avcodec_get_name(st->codecpar->codec_id));
        return false;
    }
    s.Codec = avcodec_alloc_context3(codec);
    // A failed allocation becomes an ordinary error code, so the one failure branch below serves
    // all three steps.
    int r = s.Codec ? avcodec_parameters_to_context(s.Codec, st->codecpar) : AVERROR(ENOMEM);
    if (r >= 0) {
        // Decoding runs on the calling thread, without worker threads for each reader.
        s.Codec->thread_count = 1;
        r = avcodec_open2(s.Codec, codec, nullptr);
    }
    if (r < 0) {
        lWhy = MediaFileErrorText(r);
        avcodec_free_context(&s.Codec);
        return false;
    }
    // Index is set last, so packets are never routed to a decoder that failed to open.
    s.Index = lIndex;
    s.TimeBase = st->time_base;
    return true;
}

} // namespace

// Succeeds when at least one stream can be decoded; a problem with the other one goes to FWarning.
// FError explains a false result.
bool TMediaFileReader::Open(const std::string& lPath, bool lVideoOnly) {
    Close();
    FError.clear();
    FWarning.clear();
    FNoStreams = false;
    TImpl& m = *FImpl;
    // On failure the library frees the context itself and sets Format to null, which Free accepts.
    int r = avformat_open_input(&m.Format, lPath.c_str(), nullptr, nullptr);
    if (r >= 0) r = avformat_find_stream_info(m.Format, nullptr);
    if (r < 0) {
        FError = MediaFileErrorText(r);
        m.Free();
        return false;
    }
    // A negative result means that there is no such stream. With lVideoOnly the sound is not even
    // looked for.
    const int video = av_find_best_stream(m.Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = lVideoOnly ? -1 : av_find_best_stream(m.Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::string why;
    if (video >= 0) {
        // A cover picture of a sound file is not a video stream.
        const AVStream* st = m.Format->streams[video];
        const bool attached = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
        const int w = st->codecpar->width, h = st->codecpar->height;
        // The size the file claims is checked before a decoder is opened for it.
        if (!attached && w > 0 && h > 0 && w <= cMaxPictureSide && h <= cMaxPictureSide &&
            OpenDecoder(m.Format, video, m.Video, why)) {
            FInfo.HasVideo = true;
            FInfo.Width = w;
            FInfo.Height = h;
            AVRational rate = av_guess_frame_rate(m.Format, m.Format->streams[video], nullptr);
            FInfo.FrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        } else if (!attached) {
            // OpenDecoder gives a reason whenever it fails, so an empty one means that the size
            // test refused the picture.
            FWarning = "video: " + (why.empty() ? std::string("bad picture size") : why);
        }
    }
    if (audio >= 0) {
        if (OpenDecoder(m.Format, audio, m.Audio, why)) {
            FInfo.HasAudio = true;
            FInfo.AudioChannels = m.Audio.Codec->ch_layout.nb_channels;
            FInfo.AudioSampleRate = m.Audio.Codec->sample_rate;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            // Converts from whatever layout, format and rate the decoder delivers to mono 16-bit
            // sound at cVoiceRate.
            r = swr_alloc_set_opts2(&m.Resampler, &mono, AV_SAMPLE_FMT_S16, cVoiceRate, &m.Audio.Codec->ch_layout,
                                    m.Audio.Codec->sample_fmt, m.Audio.Codec->sample_rate, 0, nullptr);
            // Without a working resampler the decoder is given up as well, so NextDecoded ignores
            // the sound packets; a video stream stays usable.
            if (r < 0 || swr_init(m.Resampler) < 0 || FInfo.AudioSampleRate <= 0) {
                swr_free(&m.Resampler);
                m.Audio.Free();
                FInfo.HasAudio = false;
                FWarning += (FWarning.empty() ? "" : "; ") + std::string("audio: cannot convert the sound");
            }
        } else {
            FWarning += (FWarning.empty() ? "" : "; ") + ("audio: " + why);
        }
    }
    if (!FInfo.HasVideo && !FInfo.HasAudio) {
        FError = FWarning.empty() ? "no video or audio stream" : FWarning;
        // Tells a file that was read but has nothing to decode from one that could not be opened.
        FNoStreams = true;
        m.Free();
        FInfo = TMediaFileInfo();
        return false;
    }
    // The container counts in microseconds: 2500000 gives 2.5 seconds. An unknown length leaves
    // Duration as it was reset.
    if (m.Format->duration != AV_NOPTS_VALUE && m.Format->duration > 0)
        FInfo.Duration = double(m.Format->duration) / AV_TIME_BASE;
    // Seeking needs an input that can jump to any byte and a known length.
    FInfo.Seekable = m.Format->pb && (m.Format->pb->seekable & AVIO_SEEKABLE_NORMAL) && FInfo.Duration > 0;
    m.Packet = av_packet_alloc();
    m.Frame = av_frame_alloc();
    // A file with sound only has size 0 by 0 here, which the limits raise to 2 by 2.
    SetOutputSize(FInfo.Width, FInfo.Height);
    return true;
}

// Replaces the picture buffer, so frames handed out earlier become invalid. The scaler is made
// anew with the next picture.
void TMediaFileReader::SetOutputSize(int lWidth, int lHeight, TPictureFormat lFormat) {
    TImpl& m = *FImpl;
    m.OutFormat = lFormat;
    if (lFormat == TPictureFormat::Bgra) {
        m.OutWidth = std::clamp(lWidth, 1, cMaxPictureSide);
        m.OutHeight = std::clamp(lHeight, 1, cMaxPictureSide);
    } else {
        // YUV 4:2:0 stores colour at half the width and height, so both are rounded down to even
        // numbers: 641 becomes 640.
        m.OutWidth = std::clamp(lWidth & ~1, 2, cMaxPictureSide);
        m.OutHeight = std::clamp(lHeight & ~1, 2, cMaxPictureSide);
    }
    sws_freeContext(m.Scaler);
    m.Scaler = nullptr;
    // For 640 by 480 this makes 1228800 bytes as BGRA and 460800 as YUV.
    m.Picture.assign(lFormat == TPictureFormat::Bgra ? size_t(m.OutWidth) * m.OutHeight * 4
                                                     : size_t(m.OutWidth) * m.OutHeight * 3 / 2,
                     0);
}

// Passes on frames of NextDecoded, dropping those before a seek's target. Picture and sound have
// separate targets, each cleared by its first frame that passes.
bool TMediaFileReader::Next(TDecodedFrame& lFrame) {
    TImpl& m = *FImpl;
    for (;;) {
        if (!NextDecoded(lFrame)) return false;
        // After a seek the decoders start at the key picture before the position: what precedes the
        // position is decoded but not handed out.
        if (lFrame.Kind == TFrameKind::Video) {
            // With a target of 10 seconds, a picture at 9.96 is dropped and one at 9.9995 is kept.
            if (lFrame.Time < m.SkipVideoUntil - cSeekSlack) continue;
            m.SkipVideoUntil = 0;
        } else {
            // Sound is judged by its end: 1600 samples last 0.1 second, so with a target of 10 a
            // chunk from 9.85 is dropped, while one from 9.95 is kept whole and starts a little
            // early.
            if (lFrame.Time + double(lFrame.SampleCount) / cVoiceRate <= m.SkipAudioUntil) continue;
            m.SkipAudioUntil = 0;
        }
        return true;
    }
}

// Returns false both at the end of the file and on a failure; only the failure sets FError.
bool TMediaFileReader::NextDecoded(TDecodedFrame& lFrame) {
    TImpl& m = *FImpl;
    if (!m.Format) return false;
    int damaged = 0;
    for (;;) {
        // Frames still held by the decoder the last packet went to.
        if (m.Draining) {
            TStream& s = *m.Draining;
            // Draining stays set after a frame is returned, so the next call continues with the
            // same decoder, which may hold several frames for one packet.
            const int r = avcodec_receive_frame(s.Codec, m.Frame);
            if (r == 0) {
                const double t = m.Seconds(s, m.Frame->best_effort_timestamp);
                if (&s == &m.Video) {
                    const AVFrame& fr = *m.Frame;
                    // A stream can change its picture size on the way, so the limits are applied
                    // to each frame again.
                    if (fr.width <= 0 || fr.height <= 0 || fr.width > cMaxPictureSide || fr.height > cMaxPictureSide)
                        continue;
                    const bool bgra = m.OutFormat == TPictureFormat::Bgra;
                    // Returns the same scaler while sizes and formats stay equal and builds a new
                    // one when the stream changes.
                    m.Scaler = sws_getCachedContext(m.Scaler, fr.width, fr.height, AVPixelFormat(fr.format), m.OutWidth,
                                                    m.OutHeight, bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P,
                                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
                    if (!m.Scaler) continue;
                    uint8_t* planes[3] = {m.Picture.data(), nullptr, nullptr};
                    int strides[3] = {bgra ? m.OutWidth * 4 : m.OutWidth, 0, 0};
                    if (!bgra) {
                        // The planes lie one after the other. At 640 by 480, Y takes 307200 bytes,
                        // U starts at 307200 and V at 384000, with 320 bytes to a colour row.
                        planes[1] = m.Picture.data() + m.OutWidth * m.OutHeight;
                        planes[2] = m.Picture.data() + m.OutWidth * m.OutHeight * 5 / 4;
                        strides[1] = strides[2] = m.OutWidth / 2;
                    }
                    sws_scale(m.Scaler, fr.data, fr.linesize, 0, fr.height, planes, strides);
                    lFrame = TDecodedFrame();
                    lFrame.Kind = TFrameKind::Video;
                    lFrame.Time = t;
                    lFrame.Y = planes[0];
                    lFrame.U = planes[1];
                    lFrame.V = planes[2];
                    lFrame.YStride = strides[0];
                    lFrame.UStride = lFrame.VStride = strides[1];
                    lFrame.Width = m.OutWidth;
                    lFrame.Height = m.OutHeight;
                    av_frame_unref(m.Frame);
                    return true;
                }
                const int in = m.Frame->nb_samples;
                // An upper bound that includes sound held from earlier calls; swr_convert reports
                // the real count.
                const int out = int(swr_get_out_samples(m.Resampler, in));
                if (in <= 0 || out <= 0 || out > cMaxResampledSamples) {
                    av_frame_unref(m.Frame);
                    continue;
                }
                // The sound the resampler still holds comes out first, so this chunk starts that much earlier.
                const double held = double(swr_get_delay(m.Resampler, cVoiceRate)) / cVoiceRate;
                m.Sound.resize(size_t(out));
                uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(m.Sound.data())};
                const int n =
                    swr_convert(m.Resampler, dst, out, const_cast<const uint8_t**>(m.Frame->extended_data), in);
                av_frame_unref(m.Frame);
                // Zero means that the resampler kept the whole input for a later call.
                if (n <= 0) continue;
                lFrame = TDecodedFrame();
                lFrame.Kind = TFrameKind::Audio;
                lFrame.Time = std::max(0.0, t - held);
                lFrame.Samples = m.Sound.data();
                lFrame.SampleCount = n;
                return true;
            }
            // No frame is left. EAGAIN (more input needed) and EOF (decoder emptied) are the
            // normal answers; others count as damage.
            m.Draining = nullptr;
            if (r != AVERROR(EAGAIN) && r != AVERROR_EOF && ++damaged > cMaxDamagedInARow) {
                FError = "the file is damaged: " + MediaFileErrorText(r);
                return false;
            }
        }
        if (m.EndOfFile) {
            // At the end each decoder gives up the pictures and sound it still holds, video first.
            if (!m.Flushed) {
                // The null packet is sent once to each decoder; another would be refused until
                // Seek flushes the decoders.
                m.Flushed = true;
                m.DrainOrder.clear();
                for (TStream* s : {&m.Video, &m.Audio})
                    if (s->Codec && avcodec_send_packet(s->Codec, nullptr) == 0) m.DrainOrder.push_back(s);
                m.DrainPos = 0;
            }
            if (m.DrainPos < m.DrainOrder.size()) {
                m.Draining = m.DrainOrder[m.DrainPos++];
                continue;
            }
            // DrainPos stays at the end of the list, so further calls return false as well.
            return false;
        }
        const int r = av_read_frame(m.Format, m.Packet);
        // A read error at the end of the data counts as the end, so the frames the decoders still
        // hold are handed out.
        if (r == AVERROR_EOF || (r < 0 && avio_feof(m.Format->pb))) {
            m.EndOfFile = true;
            continue;
        }
        if (r < 0) {
            FError = "the file cannot be read: " + MediaFileErrorText(r);
            return false;
        }
        // Packets of other streams, subtitles for example, match neither index and are dropped.
        TStream* s = m.Packet->stream_index == m.Video.Index   ? &m.Video
                     : m.Packet->stream_index == m.Audio.Index ? &m.Audio
                                                               : nullptr;
        if (s && s->Codec) {
            const int sent = avcodec_send_packet(s->Codec, m.Packet);
            if (sent == 0 || sent == AVERROR(EAGAIN)) {
                m.Draining = s;
                damaged = 0;
            } else if (sent != AVERROR_EOF && ++damaged > cMaxDamagedInARow) {
                av_packet_unref(m.Packet);
                FError = "the file is damaged: " + MediaFileErrorText(sent);
                return false;
            }
        }
        // The decoder keeps its own reference to the data, so the packet can be released and used
        // for the next read.
        av_packet_unref(m.Packet);
    }
}

// Needs an open, seekable file. If it returns false, the decoders and the skip targets are as
// before.
bool TMediaFileReader::Seek(double lSeconds) {
    TImpl& m = *FImpl;
    if (!m.Format || !FInfo.Seekable) return false;
    // With 12.5 seconds and a file start of 1400000 microseconds the target is 13900000; a
    // negative time counts as 0.
    const int64_t ts = int64_t(std::llround(std::max(0.0, lSeconds) * AV_TIME_BASE)) +
                       (m.Format->start_time == AV_NOPTS_VALUE ? 0 : m.Format->start_time);
    if (av_seek_frame(m.Format, -1, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Discards frames of the old position and lets decoders that were told of the end accept
    // packets again.
    for (TStream* s : {&m.Video, &m.Audio})
        if (s->Codec) avcodec_flush_buffers(s->Codec);
    // Drops the sound held from the old position, which would otherwise come out before the new
    // sound; the settings survive closing and opening.
    if (m.Resampler) {
        swr_close(m.Resampler);
        swr_init(m.Resampler);
    }
    m.Draining = nullptr;
    // Makes reading possible again after the end of the file had been reached.
    m.EndOfFile = m.Flushed = false;
    m.SkipVideoUntil = m.SkipAudioUntil = std::max(0.0, lSeconds);
    return true;
}

} // namespace vxmediafile
