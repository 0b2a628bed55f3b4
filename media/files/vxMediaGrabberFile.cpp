// The media-file grabber. One worker thread reads the file in its own order and hands each decoded picture
// to the video transcoder and each stretch of sound to the audio transcoder, which add their frames to the
// output. The main thread starts, pauses, resumes, seeks and stops it; a seek holds the reader's lock.
#include "media/files/vxMediaGrabberFile.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/vxLog.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/vxMpeg4SpCodec.h"
#include "platform/mediafile/MediaFile.h"

namespace {

constexpr int32_t cVoiceRate = 16000;
constexpr int32_t cFrameSamples = 320; // 20 ms
constexpr int32_t cMaxOpusPacket = 1276;
// Pictures closer than this before the next due time are still encoded.
constexpr double cFrameTimeSlack = 0.005;
constexpr double cAssumedFrameRate = 15;

using TClock = std::chrono::steady_clock;

// Cuts to whole units: 1.23456 s becomes 12345. An int32_t holds a little over 59 hours of them.
int32_t MediaTime(double lSeconds) {
    return int32_t(std::trunc(lSeconds * cMediaTimeUnitsPerSecond));
}

} // namespace

// The state shared by the main thread and the worker. Where both locks are needed, ReaderLock is
// taken before WaitLock; the other order could deadlock with a seek. Run reads and codes frames,
// Pace holds them until due, and the main thread steers both through Quit, Running and the two
// generations.
struct TvxMediaGrabberFile::TImpl {
    TvxMediaGrabberFile& Self;
    explicit TImpl(TvxMediaGrabberFile& s) : Self(s) {}

    vxmediafile::TMediaFileReader Reader;
    std::mutex ReaderLock; // the reader and both transcoders: the worker per frame, the main thread to seek
    TvxMediaOutput* Output = nullptr;
    std::shared_ptr<TThreadQueue> Owner;
    std::shared_ptr<std::atomic<bool>> Alive = std::make_shared<std::atomic<bool>>(true);

    // Video transcoder (under ReaderLock).
    std::unique_ptr<TvxMpeg4SpVideoEncoderParams> EncoderParams;
    std::unique_ptr<TvxMpeg4SpVideoEncoder> Encoder;
    int32_t KeyFrameInterval = 0;
    int32_t FrameNum = 0;
    double FrameTimeDelta = 0;
    double NextFrameTime = 0;
    double OutputFrameRate = 0;
    bool VideoReset = true;
    std::atomic<int64_t> EncodingTicks{0};

    // Audio transcoder (under ReaderLock).
    std::unique_ptr<TvxAudioEncoderOpus> AudioEncoder;
    std::vector<int16_t> Ring;
    int64_t EncodedSamples = 0;
    // The value of EncodedSamples when the current stretch was added; the difference is the offset
    // of a packet from SampleTime.
    int64_t EncodedSamplesAtSampleTime = 0;
    double SampleTime = 0;

    std::atomic<double> Position{0};

    // The worker.
    std::thread Worker;
    std::mutex WaitLock;
    std::condition_variable Wake;
    std::atomic<bool> Quit{false}; // written under WaitLock
    // Under WaitLock: a seek makes the frame in hand stale; a start, seek or resume re-anchors the pacing.
    uint64_t SeekGeneration = 0;
    uint64_t AnchorGeneration = 0;
    bool Running = false; // under WaitLock: not paused
    std::atomic<bool> Ended{false};

    void EncodeVideo(const vxmediafile::TDecodedFrame& f);
    void EncodeAudio(const vxmediafile::TDecodedFrame& f);
    void EncodeAudioFrame();
    // Needs ReaderLock. A frame whose transcoder is missing is dropped, so sound goes on without
    // pictures and the reverse.
    void Process(const vxmediafile::TDecodedFrame& f) {
        if (f.Kind == vxmediafile::TFrameKind::Video) {
            if (Encoder) EncodeVideo(f);
        } else if (AudioEncoder) {
            EncodeAudio(f);
        }
    }
    void Run();
    // Waits until a frame of media time lTime is due at playback speed, through pauses; false when a seek
    // made it stale or the worker is to end.
    bool Pace(double lTime, uint64_t lSeek, uint64_t& lAnchored, TClock::time_point& lAnchor) {
        std::unique_lock<std::mutex> g(WaitLock);
        for (;;) {
            Wake.wait(g, [&] { return Quit || Running; });
            // Checked after the pause as well: a seek during it leaves this frame stale, and Run
            // then reads a new one.
            if (Quit || SeekGeneration != lSeek) return false;
            const auto offset = std::chrono::microseconds(int64_t(lTime * 1e6));
            // Anchored at the first frame after a start, seek or resume: that frame goes at once.
            if (lAnchored != AnchorGeneration) {
                lAnchored = AnchorGeneration;
                // Puts the due time of this frame at now. A frame at 12.00 s goes at once, and one
                // at 12.04 s falls due 40 ms later.
                lAnchor = TClock::now() - offset;
            }
            const uint64_t anchor = AnchorGeneration;
            // The wait returns false only when the time ran out with nothing changed, so the frame
            // is due. Otherwise the loop starts again and handles the pause, seek or end.
            // Comparing the anchor generation also catches a pause and resume so short that the
            // worker never saw Running false.
            if (!Wake.wait_until(g, lAnchor + offset, [&] {
                    return Quit || SeekGeneration != lSeek || !Running || AnchorGeneration != anchor;
                }))
                return true; // due
        }
    }
    // The caller must hold neither lock and must not be on the worker thread: the worker may need
    // either lock to finish, and a thread cannot join itself.
    void StopWorker() {
        {
            std::lock_guard<std::mutex> g(WaitLock);
            // Set under the lock so that it cannot fall between the worker's check and its sleep,
            // where the wake-up would be lost.
            Quit = true;
        }
        Wake.notify_all();
        if (Worker.joinable()) Worker.join();
        Quit = false;
    }
    // The call runs on the owner's thread and looks at Alive there, just before it acts. Without
    // an owner queue it is dropped.
    void Post(std::function<void()> lCall) {
        if (!Owner) return;
        std::weak_ptr<std::atomic<bool>> alive = Alive;
        Owner->Post([alive, lCall = std::move(lCall)] {
            const auto a = alive.lock();
            if (a && *a) lCall();
        });
    }
};

void TvxMediaGrabberFile::TImpl::EncodeVideo(const vxmediafile::TDecodedFrame& f) {
    ++Self.FVideoFramesGrabbed;
    const double t = f.Time;
    if (!Self.FHasAudio) Position = t;
    TvxVideoFrameType type = ftDefaultFrame;
    const bool wasReset = VideoReset;
    if (VideoReset) {
        // The first picture after a reset is due whatever its time, and as an intra frame it does
        // not depend on pictures from before a seek.
        NextFrameTime = t;
        VideoReset = false;
        FrameNum = 0;
        type = ftIntraFrame;
    }
    // Frame-rate reduction: pictures before their due time are dropped before any work.
    if (NextFrameTime - cFrameTimeSlack > t) return;
    bool allow = true;
    // The handler runs on the worker with ReaderLock held, so it must not seek or stop the grabber
    // itself.
    if (Self.FPurpose == mgpRealTimeStreaming && Self.OnEncodeVideoFrame) Self.OnEncodeVideoFrame(&Self, allow);
    if (allow) {
        // Start keeps KeyFrameInterval at 1 or more, so the division holds. At 10 fps the interval
        // is 30, and pictures 0, 30 and 60 are key pictures.
        if (type == ftDefaultFrame) type = FrameNum % KeyFrameInterval == 0 ? ftIntraFrame : ftInterFrame;
        ++FrameNum;
        TvxVideoFrame frame(f.Width, f.Height, const_cast<uint8_t*>(f.Y), const_cast<uint8_t*>(f.U),
                            const_cast<uint8_t*>(f.V), f.YStride, f.UStride, f.VStride, cfYuv420);
        const uint8_t* data = nullptr;
        int size = 0;
        const auto started = TClock::now();
        const TvxVideoFrameType coded = Encoder->EncodeFrame(frame, type, data, size);
        if (Self.FPurpose == mgpProfiling) EncodingTicks += (TClock::now() - started).count();
        if (size > 0 && Output)
            Output->AddVideoFrame(MediaTime(t), data, size, coded == ftIdrFrame || coded == ftIntraFrame);
    } else {
        // The viewer's clock still advances; the next allowed picture after a reset is a key picture.
        if (Output) Output->AddVideoFrame(MediaTime(t), nullptr, 0, false);
        if (wasReset) VideoReset = true;
    }
    // Moved on from the due time, not from t, so that small errors do not add up. From 30 to 15
    // fps the step is 0.0667 s: after the picture at 0, the one at 0.0333 is dropped and the one
    // at 0.0667 is coded.
    NextFrameTime += FrameTimeDelta;
}

// Needs ReaderLock and at least cFrameSamples in Ring. The packet lives on the stack, so the
// output must copy what it keeps, as AddPacket does.
void TvxMediaGrabberFile::TImpl::EncodeAudioFrame() {
    uint8_t packet[cMaxOpusPacket];
    const int32_t size = AudioEncoder->EncodeFrame(Ring.data(), cFrameSamples, packet, cMaxOpusPacket);
    // The samples go even if the encoder gave no packet; the count below moves on too, so later
    // packets keep their times.
    Ring.erase(Ring.begin(), Ring.begin() + cFrameSamples);
    double t;
    // In real time the stamps follow the file's own times and so also a seek. A stretch of 1024
    // samples at 5.00 s, added to an empty Ring, gives packets at 5.00, 5.02 and 5.04 s and leaves
    // 64 samples. For other purposes the time is just the count of samples: 16000 are one second.
    if (Self.FPurpose == mgpRealTimeStreaming) {
        const int64_t since = EncodedSamples - EncodedSamplesAtSampleTime;
        t = since > 0 ? SampleTime + double(since) / cVoiceRate : SampleTime;
    } else {
        t = double(EncodedSamples) / cVoiceRate;
    }
    if (Output && size > 0) Output->AddAudioFrame(int32_t(std::nearbyint(t * cMediaTimeUnitsPerSecond)), packet, size);
    EncodedSamples += cFrameSamples;
}

void TvxMediaGrabberFile::TImpl::EncodeAudio(const vxmediafile::TDecodedFrame& f) {
    if (!Self.FHasVideo) Position = f.Time;
    SampleTime = f.Time;
    // The loop below leaves less than a frame, so this finds work only after the encoder threw and
    // Run went on with the next stretch.
    while (Ring.size() >= size_t(cFrameSamples))
        EncodeAudioFrame();
    EncodedSamplesAtSampleTime = EncodedSamples;
    // Nothing is converted here: the samples must already be mono at cVoiceRate, as the encoder is
    // set up.
    Ring.insert(Ring.end(), f.Samples, f.Samples + f.SampleCount);
    while (Ring.size() >= size_t(cFrameSamples))
        EncodeAudioFrame();
}

void TvxMediaGrabberFile::TImpl::Run() {
    TThread::NameThreadForDebugging(u"Media Grabber");
    uint64_t anchored = ~uint64_t(0);
    TClock::time_point anchor;
    vxmediafile::TDecodedFrame f;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(WaitLock);
            Wake.wait(g, [&] { return Quit || Running; });
            if (Quit) return;
        }
        bool more;
        uint64_t seek;
        {
            // A seek raises the generation under this same lock, so the number read here belongs
            // to the frame just read.
            std::lock_guard<std::mutex> g(ReaderLock);
            more = Reader.Next(f);
            std::lock_guard<std::mutex> w(WaitLock);
            seek = SeekGeneration;
        }
        if (!more) break;
        // Only real-time streaming waits for the clock; offline work runs as fast as it can but
        // still stops for a pause above.
        if (Self.FPurpose == mgpRealTimeStreaming && !Pace(f.Time, seek, anchored, anchor)) {
            if (Quit) return;
            continue; // a seek made the frame stale
        }
        std::lock_guard<std::mutex> g(ReaderLock);
        // A seek between the frame falling due and this lock made it stale too: a seek changes the generation
        // under the reader lock, so what is checked here holds until the frame is coded.
        {
            std::lock_guard<std::mutex> w(WaitLock);
            if (SeekGeneration != seek) continue;
        }
        try {
            Process(f);
        } catch (const std::exception& E) {
            LogMethodException(&Self, E, u"Execute");
        }
    }
    // The end of the file, or a read error part-way: what is held goes out, then the end state, on the
    // owner's thread after the batches already handed over.
    Ended = true;
    const std::string error = Reader.Error();
    if (Output) Output->Flush();
    TvxMediaGrabberFile* self = &Self;
    TvxMediaOutput* output = Output;
    Post([self, output, error] {
        if (!error.empty()) self->DoWarning(UTF8Decode(error));
        if (output) output->SetState(msEndOfMedia);
        self->DoCompletion();
    });
}

// ---------------------------------------------------------------- grabber

TvxMediaGrabberFile::TvxMediaGrabberFile() : FImpl(std::make_unique<TImpl>(*this)) {}

TvxMediaGrabberFile::~TvxMediaGrabberFile() {
    *FImpl->Alive = false;
    // With Alive cleared, calls still waiting in the owner's queue do nothing. Close is called
    // here because the destructor of the base class could no longer reach this override.
    Guarded(this, u"Close", [&] { Close(); });
}

void TvxMediaGrabberFile::Close() {
    // The worker reads the stream's description: it ends before that is cleared.
    FImpl->StopWorker();
    TvxMediaGrabber::Close();
    std::lock_guard<std::mutex> g(FImpl->ReaderLock);
    FImpl->Reader.Close();
    FImpl->Encoder.reset();
    FImpl->EncoderParams.reset();
    FImpl->AudioEncoder.reset();
    FImpl->Ring.clear();
    FImpl->Output = nullptr;
    FImpl->Position = 0;
}

double TvxMediaGrabberFile::GetDurationInSeconds() {
    return FImpl->Reader.Info().Duration;
}

double TvxMediaGrabberFile::GetCurrentPositionInSeconds() {
    return FImpl->Position;
}

int64_t TvxMediaGrabberFile::GetVideoEncodingTicks() {
    return FImpl->EncodingTicks;
}

int32_t TvxMediaGrabberFile::KeyFrameInterval() const {
    return FImpl->KeyFrameInterval;
}

int32_t TvxMediaGrabberFile::EncoderBitrate() const {
    return FImpl->EncoderParams ? int32_t(FImpl->EncoderParams->Bitrate()) : 0;
}

double TvxMediaGrabberFile::OutputFrameRate() const {
    return FImpl->OutputFrameRate;
}

void TvxMediaGrabberFile::Open(const String& lFilename) {
    Close();
    vxmediafile::TMediaFileReader& r = FImpl->Reader;
    if (!r.Open(UTF8Encode(lFilename))) {
        WriteLogLine(u"Media file " + lFilename + u": " + UTF8Decode(r.Error()));
        RaiseError(r.NoStreams() ? u"Cannot find any video or audio outputs." : u"Cannot open this media file.");
    }
    const vxmediafile::TMediaFileInfo& info = r.Info();
    if (!r.Warning().empty()) DoWarning(UTF8Decode(r.Warning()));
    if (info.Duration <= 0) {
        // The reader did open the file, so it is closed before the error is raised.
        Close();
        RaiseError(u"Cannot determine duration of media.");
    }
    FSeekable = info.Seekable;
    FHasVideo = info.HasVideo;
    FHasAudio = info.HasAudio;
    FVideoWidth = info.Width;
    FVideoHeight = info.Height;
    FVideoFrameRate = info.FrameRate;
    FVideoColorSpace = vcsYV12;
    FAudioChannels = info.AudioChannels;
    FAudioSampleRate = info.AudioSampleRate;
    if (FHasVideo && FVideoFrameRate < 0.1) {
        DoWarning(u"Cannot determine video frame rate. Assuming source frame rate of 15 fps");
        // Start divides by the rate, so it must not stay at or near zero.
        FVideoFrameRate = cAssumedFrameRate;
    }
}

// Rounds down to even sizes, since 4:2:0 colour planes have half the width and height. 854 x 480
// gives 426 x 240 at half and 212 x 120 at quarter size, where sides are multiples of 4. The mask
// at the end matters for the original size: 853 becomes 852. Very small pictures can come out as
// 0, which Start refuses.
void TvxMediaGrabberFile::OutputSize(int32_t lWidth, int32_t lHeight, TvxVideoResolutionTransform lTransform,
                                     int32_t& lOutWidth, int32_t& lOutHeight) {
    switch (lTransform) {
    case vrtHalfResolution:
        lOutWidth = (lWidth / 2) & ~1;
        lOutHeight = (lHeight / 2) & ~1;
        break;
    case vrtQuarterResolution:
        lOutWidth = (lWidth / 4) & ~3;
        lOutHeight = (lHeight / 4) & ~3;
        break;
    default:
        lOutWidth = lWidth;
        lOutHeight = lHeight;
        break;
    }
    lOutWidth &= ~1;
    lOutHeight &= ~1;
}

void TvxMediaGrabberFile::Start(TvxMediaOutput* lOutput, int32_t lVideoBitrate, int32_t lAudioBitrate,
                                TvxMediaGrabberPurpose lPurpose, TvxVideoResolutionTransform lVideoResolutionTransform,
                                TvxVideoFrameRateTransform lVideoFrameRateTransform) {
    TImpl& m = *FImpl;
    // The old worker must end before the fields it reads change, and before ReaderLock is taken.
    m.StopWorker();
    TvxMediaGrabber::Start(lOutput, lVideoBitrate, lAudioBitrate, lPurpose, lVideoResolutionTransform,
                           lVideoFrameRateTransform);
    std::lock_guard<std::mutex> g(m.ReaderLock);
    m.Output = lOutput;
    m.Owner = TThreadQueue::Current();
    m.Ended = false;
    if (FHasVideo) {
        try {
            int32_t w = 0, h = 0;
            OutputSize(FVideoWidth, FVideoHeight, lVideoResolutionTransform, w, h);
            if (w < 2 || h < 2) throw EvxMediaGrabberError(u"picture too small");
            double rate = FVideoFrameRate;
            if (lVideoFrameRateTransform == vftHalfRate) rate /= 2;
            if (lVideoFrameRateTransform == vftQuarterRate) rate /= 4;
            m.OutputFrameRate = rate;
            // A key picture every 3 seconds.
            m.KeyFrameInterval = std::max(1, int32_t(std::nearbyint(rate * 3)));
            m.EncoderParams = std::make_unique<TvxMpeg4SpVideoEncoderParams>();
            m.EncoderParams->FrameOrientation = TvxMPEG4SPFrameOrientation::foMpeg4SpClockwise0;
            m.EncoderParams->SetDefaults();
            m.EncoderParams->SetRateControlMode(sqMpeg4SpCbr);
            m.EncoderParams->SetBitrate(uint32_t(std::nearbyint(lVideoBitrate * 2.0 / 3.0)));
            m.EncoderParams->SetFrameRate(rate);
            m.EncoderParams->SetSrcColorFormat(cfYuv420);
            m.EncoderParams->SetWidth(w);
            m.EncoderParams->SetHeight(h);
            m.EncoderParams->SetKeyFrameInterval(m.KeyFrameInterval);
            m.Encoder = std::make_unique<TvxMpeg4SpVideoEncoder>(*m.EncoderParams);
            // The reader scales, so the pictures reach the encoder in the size it was set up for.
            m.Reader.SetOutputSize(w, h);
            m.FrameTimeDelta = 1 / rate;
            m.NextFrameTime = 0;
            m.FrameNum = 0;
            m.VideoReset = true;
            FOutputVideoWidth = w;
            FOutputVideoHeight = h;
            // Last in the block, so that the output hears of video only when the encoder exists.
            if (lOutput) lOutput->SetVideoHeader(FVideoWidth, FVideoHeight, w, h, float(FVideoFrameRate), float(rate));
        } catch (const std::exception& E) {
            DoWarning(u"Unable to initialize video transcoder (%s)", {UTF8Decode(E.what())});
            m.Encoder.reset();
            m.EncoderParams.reset();
        }
    }
    if (FHasAudio) {
        try {
            m.AudioEncoder = std::make_unique<TvxAudioEncoderOpus>(uint16_t(cVoiceRate), uint8_t(1), emAudio);
            m.AudioEncoder->SetComplexity(5);
            m.AudioEncoder->SetUseDTX(false);
            m.AudioEncoder->SetBitrate(lAudioBitrate);
            m.Ring.clear();
            m.EncodedSamples = m.EncodedSamplesAtSampleTime = 0;
            m.SampleTime = 0;
            if (lOutput) lOutput->SetAudioHeader(lAudioBitrate);
        } catch (const std::exception& E) {
            DoWarning(u"Unable to initialize audio transcoder (%s)", {UTF8Decode(E.what())});
            m.AudioEncoder.reset();
        }
    }
    if (lOutput) lOutput->WriteHeaders();
    m.Position = 0;
    // RunProfiler reads and codes the frames itself on the calling thread, so no worker is
    // started.
    if (lPurpose == mgpProfiling) return;
    {
        std::lock_guard<std::mutex> w(m.WaitLock);
        m.Running = true;
        ++m.AnchorGeneration;
    }
    // The worker uses m until StopWorker joins it. Its first read waits for ReaderLock, which is
    // held until Start returns.
    m.Worker = std::thread([&m] { m.Run(); });
}

void TvxMediaGrabberFile::SetCurrentPositionInSeconds(double lValue) {
    TImpl& m = *FImpl;
    if (!FSeekable) return;
    {
        std::lock_guard<std::mutex> g(m.ReaderLock);
        const double to = std::clamp(lValue, 0.0, std::max(0.0, GetDurationInSeconds()));
        if (!m.Reader.Seek(to)) return;
        m.VideoReset = true;
        // Samples from before the seek must not share a packet with those after it.
        m.Ring.clear();
        m.Position = to;
        {
            std::lock_guard<std::mutex> w(m.WaitLock);
            ++m.SeekGeneration;
            ++m.AnchorGeneration;
        }
        // Still under ReaderLock, so no frame from the old position can be added after the queues
        // are emptied.
        if (m.Output) m.Output->Reset();
    }
    m.Wake.notify_all();
}

double TvxMediaGrabberFile::RunProfiler(TvxMediaGrabberProfileProgressEvent lOnProgress) {
    return Guarded(this, u"RunProfiler", 0.0, [&] {
        TImpl& m = *FImpl;
        const double duration = GetDurationInSeconds();
        if (duration <= 0) return 0.0;
        Start(nullptr, 1000000, 64000, mgpProfiling, vrtOriginal, vftOriginal);
        m.EncodingTicks = 0;
        int last = -1;
        auto progress = [&](double lPercent) {
            const int p = std::clamp(int(lPercent), 0, 100);
            if (p != last && lOnProgress) lOnProgress(this, p);
            last = p;
        };
        // Runs the transcoders from the current position until lStop (media) or lWallSeconds have passed.
        auto run = [&](double lStop, double lWallSeconds, double lProgressFrom, double lProgressSpan) {
            const auto begin = TClock::now();
            vxmediafile::TDecodedFrame f;
            for (;;) {
                const double wall = std::chrono::duration<double>(TClock::now() - begin).count();
                if (wall >= lWallSeconds) break;
                progress(lProgressFrom + lProgressSpan * wall / lWallSeconds);
                std::lock_guard<std::mutex> g(m.ReaderLock);
                if (!m.Reader.Next(f)) break;
                // Set before the check, so the frame that reaches lStop counts as progress though
                // it is not coded.
                m.Position = f.Time;
                if (f.Time >= lStop) break;
                m.Process(f);
            }
        };
        // Warm-up: two seconds from a quarter in (files of 8 s and more), when at least 5 s remain.
        const double warm = duration >= 8 ? duration / 4 : 0;
        if (warm > 0) SetCurrentPositionInSeconds(warm);
        if (duration - warm >= 5) run(warm + 2, 2, 0, 40);
        // Measurement: three seconds of media, or three seconds of wall time.
        double p = std::clamp(m.Position.load(), 0.0, std::max(0.0, duration - 3));
        SetCurrentPositionInSeconds(p);
        {
            std::lock_guard<std::mutex> g(m.ReaderLock);
            // Needed even after the seek above, which does nothing when the file is not seekable.
            m.VideoReset = true;
        }
        const auto t1 = TClock::now();
        run(std::min(p + 3, duration), 3, 40, 60);
        const double wall = std::chrono::duration<double>(TClock::now() - t1).count();
        const double e = m.Position;
        progress(100);
        SetCurrentPositionInSeconds(0);
        m.Position = 0;
        if (e < p || wall <= 0) return 0.0;
        // Starting at 17 s and reaching 20 s in half a second gives 6.
        return (e - p) / wall;
    });
}

void TvxMediaGrabberFile::Stop() {
    // Closes the file too, so Open must come before another Start.
    Close();
}

void TvxMediaGrabberFile::Pause() {
    if (FState != msRunning) return;
    {
        std::lock_guard<std::mutex> w(FImpl->WaitLock);
        // The worker stops at its next wait; a frame already being coded is still finished and
        // sent.
        FImpl->Running = false;
    }
    FImpl->Wake.notify_all();
    FState = msPaused;
    if (FImpl->Output) FImpl->Output->SetState(msPaused);
}

void TvxMediaGrabberFile::Resume() {
    if (FState == msRunning || !FImpl->Worker.joinable()) return;
    {
        std::lock_guard<std::mutex> w(FImpl->WaitLock);
        FImpl->Running = true;
        // Without a new anchor, frames whose due time passed during the pause would all go out at
        // once.
        ++FImpl->AnchorGeneration;
    }
    FImpl->Wake.notify_all();
    FState = msRunning;
    if (FImpl->Output) FImpl->Output->SetState(msRunning);
}

void TvxMediaGrabberFile::EndOfMedia() {
    if (FState == msEndOfMedia) return;
    {
        std::lock_guard<std::mutex> w(FImpl->WaitLock);
        // The worker is parked, not ended, so Resume can let it go on.
        FImpl->Running = false;
    }
    FImpl->Wake.notify_all();
    FState = msEndOfMedia;
    if (FImpl->Output) FImpl->Output->SetState(msEndOfMedia);
}

void TvxMediaGrabberFile::ChangeVideoBitrate(int32_t lNewBitrate) {
    std::lock_guard<std::mutex> g(FImpl->ReaderLock);
    if (FImpl->Encoder) FImpl->Encoder->ChangeBitrate(uint32_t(std::max(lNewBitrate, 0)));
}
