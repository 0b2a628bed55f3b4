// Media playback: buffering, the two clocks, presentation from the 10 ms timer and the end of the media.
#include "media/files/vxMediaPlayback.h"

#include <chrono>
#include <cmath>

#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "media/audio/vxAudioBuffer.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioVisualizer.h"
#include "media/audio/vxAudioVoIP.h"
#include "media/vxMpeg4SpCodec.h"

namespace {

constexpr int32_t cPlaybackVoiceRate = 16000;
constexpr int32_t cPlaybackFrameSamples = 320; // 20 ms
constexpr int32_t cAudioBufferSamples = 96000; // 6 s
constexpr uint32_t cVideoTimerMs = 10;
constexpr uint32_t cVisualizerTimerMs = 25;
// Without sound, presentation starts once this many pictures (or a second's worth) are queued.
constexpr size_t cVideoPrebufferPackets = 10;
// The decoder may read a little past a frame's end.
constexpr size_t cDecoderSpareBytes = 64;
// Ticks are nanoseconds, the unit NowTicks returns.
constexpr int64_t cTicksPerSecond = 1000000000;

// The steady clock does not jump when the system time is changed, so due times computed from it
// stay comparable.
int64_t NowTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---------------------------------------------------------------- decoders

TvxMediaAudioDecoder::TvxMediaAudioDecoder() = default;
TvxMediaAudioDecoder::~TvxMediaAudioDecoder() = default;

// An Opus decoder carries state from packet to packet, so a new stream starts with a fresh one.
void TvxMediaAudioDecoder::Initialize() {
    FDecoder.reset();
    FDecoder = std::make_unique<TvxAudioDecoderOpus>(uint16_t(cPlaybackVoiceRate), uint8_t(1));
}

// Writes a full 20 ms whatever the decoder returns. The frame starts zeroed, so samples the
// decoder leaves untouched are silence and the sound keeps its length. The caller holds the lock
// that guards lOutput.
void TvxMediaAudioDecoder::Decode(const uint8_t* lPacket, int32_t lSize, TvxAudioBuffer& lOutput) {
    if (!FDecoder) Initialize();
    int16_t frame[cPlaybackFrameSamples] = {};
    FDecoder->DecodeFrame(lPacket, lSize, frame, cPlaybackFrameSamples, false);
    lOutput.Write(frame, cPlaybackFrameSamples);
}

TvxMediaVideoDecoder::TvxMediaVideoDecoder() = default;
TvxMediaVideoDecoder::~TvxMediaVideoDecoder() = default;

// The remembered picture came from the old decoder, so the pointer is cleared before that decoder
// goes. The decoder in turn goes before the parameters it was built from are replaced.
void TvxMediaVideoDecoder::Initialize(int32_t lWidth, int32_t lHeight) {
    FWidth = lWidth;
    FHeight = lHeight;
    FDIB = nullptr;
    FDecoder.reset();
    FDecoderParams = std::make_unique<TvxMpeg4SpVideoDecoderParams>();
    FDecoderParams->DstColorFormat = cfRgb32;
    FDecoderParams->ImageWidth = lWidth;
    FDecoderParams->ImageHeight = lHeight;
    FDecoder = std::make_unique<TvxMpeg4SpVideoDecoder>(*FDecoderParams);
}

// Hands back the last picture that decoded. An empty packet, a failed decode or an exception
// therefore leaves the previous picture in place; before the first success the result is null.
void TvxMediaVideoDecoder::Decode(const uint8_t* lPacket, int32_t lSize, TvxBitmap*& lDIB) {
    try {
        if (FDecoder && lPacket && lSize > 0) {
            TvxBitmap* picture = nullptr;
            if (FDecoder->DecodeFrame(lPacket, lSize, picture) && picture) FDIB = picture;
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, Format(u"Decode, Width=%d, Height=%d", {FWidth, FHeight}));
    }
    lDIB = FDIB;
}

// ---------------------------------------------------------------- playback

TvxMediaPlayback::TvxMediaPlayback(IvxMediaRenderTarget* lTarget, std::optional<bool> lAudioCanPlay)
    : FTarget(lTarget), FTimerVideo(std::make_unique<TvxTimer>()), FTimerAudioVisualizer(std::make_unique<TvxTimer>()) {
    FTimerVideo->SetEnabled(false);
    FTimerVideo->SetInterval(cVideoTimerMs);
    FTimerVideo->OnTimer = MakeMethod(this, &TvxMediaPlayback::TimerVideoExpired);
    FTimerAudioVisualizer->SetEnabled(false);
    FTimerAudioVisualizer->SetInterval(cVisualizerTimerMs);
    FTimerAudioVisualizer->OnTimer = MakeMethod(this, &TvxMediaPlayback::TimerAudioVisualizerExpired);
    FSocketInput.OnMediaStarted = MakeMethod(this, &TvxMediaPlayback::MediaStarted);
    FSocketInput.OnMediaVideoPacketReceived = MakeMethod(this, &TvxMediaPlayback::MediaVideoPacketReceived);
    FSocketInput.OnMediaAudioPacketReceived = MakeMethod(this, &TvxMediaPlayback::MediaAudioPacketReceived);
    FSocketInput.OnMediaReset = MakeMethod(this, &TvxMediaPlayback::MediaReset);
    FSocketInput.OnMediaState = MakeMethod(this, &TvxMediaPlayback::MediaStateChanged);
    // A caller can settle whether sound is playable; otherwise it depends on an active voice
    // engine with a playback device selected.
    if (lAudioCanPlay) {
        FAudioCanPlay = *lAudioCanPlay;
    } else {
        TvxAudioVoIP* voip = ActiveAudioVoIP();
        FAudioCanPlay = voip && !voip->GetPlaybackDeviceID().empty();
    }
}

TvxMediaPlayback::~TvxMediaPlayback() {
    // Stop comes first because the sound channel's callbacks hold a plain pointer to this object.
    // Clearing the alive flag then turns calls still waiting in the main queue into no-ops.
    Stop();
    *FAlive = false;
    FTimerVideo.reset();
    FTimerAudioVisualizer.reset();
}

void TvxMediaPlayback::HandleCommand(const TBytes& lBytes, uint16_t lCommand) {
    FSocketInput.HandleCommand(lBytes, lCommand);
}

// Removes the channel before taking FAudioLock, the lock GetAudioFrame also needs. A null
// FAudioBuffer afterwards makes late sound packets and frame requests do nothing. The picture
// queue is left alone; MediaStarted and MediaReset empty it.
void TvxMediaPlayback::Stop() {
    if (FAudioChannel) {
        if (TvxAudioVoIP* voip = ActiveAudioVoIP()) voip->RemoveCustomChannel(FAudioChannel);
        FAudioChannel = nullptr;
    }
    FTimerVideo->SetEnabled(false);
    FTimerAudioVisualizer->SetEnabled(false);
    TLockGuard lock(FAudioLock);
    FAudioBuffer.reset();
    FAudioVisualizer.reset();
}

// The two clocks count in different units: 32000 played samples at 16000 Hz are 2 s, while picture
// times are in media time units. The -1 that means "nothing shown yet" reads as position 0.
double TvxMediaPlayback::CurrentPositionInSeconds() {
    if (UsesAudioClock()) return double(FAudioSamplesPlayed.load()) / cPlaybackVoiceRate;
    return double(std::max<int64_t>(FLastDisplayedFrameTime.load(), 0)) / cMediaTimeUnitsPerSecond;
}

void TvxMediaPlayback::SetVideoTimer(bool lEnabled) {
    if (IsMainThread()) {
        FTimerVideo->SetEnabled(lEnabled);
        return;
    }
    // Posted, never waited for: the dispatch thread must not block on the main thread, which may be
    // waiting for the share's lock that the dispatch thread holds while it plays a command.
    std::weak_ptr<std::atomic<bool>> alive = FAlive;
    // The closure holds the flag weakly, so if it runs after destruction it finds no flag or a
    // false one and leaves the timer alone.
    TThreadQueue::Main()->Post([this, alive, lEnabled] {
        const auto a = alive.lock();
        if (a && *a) FTimerVideo->SetEnabled(lEnabled);
    });
}

void TvxMediaPlayback::EnableVideoTimer() {
    if (FSocketInput.HasVideo()) SetVideoTimer(true);
}

void TvxMediaPlayback::RequestRepaint() {
    if (IsMainThread()) {
        if (FTarget) FTarget->Repaint();
        return;
    }
    std::weak_ptr<std::atomic<bool>> alive = FAlive;
    TThreadQueue::Main()->Post([this, alive] {
        const auto a = alive.lock();
        if (a && *a && FTarget) FTarget->Repaint();
    });
}

// Rebuilds playback for the stream just announced: old sound torn down, decoders recreated, queue
// emptied, and both clocks put back to their start values. Playback then waits in the buffering
// state until enough packets arrive or the end of the media is announced.
void TvxMediaPlayback::MediaStarted(TObject*) {
    Stop();
    {
        TLockGuard lock(FDecodeLock);
        FBitmap = nullptr;
        if (FSocketInput.HasVideo()) FVideoDecoder.Initialize(FSocketInput.VideoWidth(), FSocketInput.VideoHeight());
    }
    FAudioSamplesPlayed = 0;
    if (FSocketInput.HasAudio() && FAudioCanPlay) {
        TLockGuard lock(FAudioLock);
        // Level bars are drawn for sound without pictures; with video the picture takes the
        // window.
        if (!FSocketInput.HasVideo()) {
            FAudioVisualizer = std::make_unique<TvxAudioVisualizer>(cPlaybackVoiceRate);
            FTimerAudioVisualizer->SetEnabled(true);
        }
        FAudioDecoder.Initialize();
        FAudioBuffer = std::make_unique<TvxAudioBuffer>(cAudioBufferSamples);
        // The first callback feeds the engine 20 ms at a time. The second clears the pointer when
        // the engine reports the channel gone, so that Stop does not try to remove it again.
        if (TvxAudioVoIP* voip = ActiveAudioVoIP())
            FAudioChannel = voip->PlaybackCreateCustomChannel(
                TvxAudioVoIPGetFrameEvent([this](TObject*, int16_t* lFrame) { GetAudioFrame(lFrame); }),
                TNotifyEvent([this](TObject*) { FAudioChannel = nullptr; }));
        FAudioSamplesPlayed = 0;
    }
    {
        TLockGuard lock(FVideoQueueLock);
        FVideoQueue.clear();
    }
    // -1 lies below any real time, which lets MediaVideoPacketReceived recognise the first picture
    // and the timer treat it as due.
    FLastDecodedFrameTime = -1;
    FLastDisplayedFrameTime = -1;
    FFillBlack = false;
    FPaused = false;
    FState = msRunning;
    FBuffering = true;
    // Makes the next packet that reaches the clock code set the clock from its own time, so a
    // stream may begin at a position other than 0.
    FReset = true;
}

void TvxMediaPlayback::MediaAudioPacketReceived(TObject*, const uint8_t* lData, int32_t lSize, int32_t lTime) {
    if (!FAudioCanPlay) return;
    bool started = false;
    {
        TLockGuard lock(FAudioLock);
        // Before a start (or after Stop) there is nowhere to put the sound.
        if (!FAudioBuffer) return;
        FAudioDecoder.Decode(lData, lSize, *FAudioBuffer);
        // Sets the sample clock to the first packet's position: at 10000 units a second, 40000 (4
        // s) becomes 64000 samples. The product needs 64 bits, since from about 13.4 s on it
        // exceeds a 32-bit integer. A negative time is passed over and the next packet is tried.
        if (FReset && lTime >= 0) {
            FReset = false;
            FAudioSamplesPlayed = int64_t(lTime) * cPlaybackVoiceRate / cMediaTimeUnitsPerSecond;
        }
        // Sound starts once the pre-buffer is filled; until then GetAudioFrame returns silence and
        // the sample clock stands still. The picture timer is started after the lock is released.
        if (FBuffering && FAudioBuffer->GetSampleCount() >= cAudioPrebufferSamples) {
            FBuffering = false;
            started = true;
        }
    }
    if (started) EnableVideoTimer();
}

void TvxMediaPlayback::MediaVideoPacketReceived(TObject*, const uint8_t* lData, int32_t lSize, int32_t lTime,
                                                bool lKeyFrame) {
    TVideoPacket p;
    // A null or empty packet is still queued with size 0: it shows nothing new, but its time moves
    // the clock on.
    p.Size = lData ? std::max(lSize, 0) : 0;
    p.KeyFrame = lKeyFrame;
    if (p.Size > 0) {
        // The zeroed spare bytes follow the data, while Size keeps the true length that is passed
        // to the decoder.
        p.Data.assign(size_t(p.Size) + cDecoderSpareBytes, 0);
        std::memcpy(p.Data.data(), lData, size_t(p.Size));
    }
    bool start = false;
    {
        TLockGuard lock(FVideoQueueLock);
        // Queued times use the unit of the clock they will be compared with: samples when sound
        // leads, media time units otherwise.
        if (UsesAudioClock()) {
            p.PresentationTime = int64_t(lTime) * cPlaybackVoiceRate / cMediaTimeUnitsPerSecond;
        } else {
            p.PresentationTime = lTime;
            // The queue is measured before this packet joins it. At 25 fps ten waiting pictures
            // are enough, so the eleventh starts playback; at 5 fps five are enough. A rate of 0
            // starts at the first packet.
            if (FBuffering &&
                (FVideoQueue.size() >= cVideoPrebufferPackets ||
                 FVideoQueue.size() >= size_t(std::max(0L, std::lround(FSocketInput.VideoFrameRate()))))) {
                FBuffering = false;
                FStartTicks = FNextTicks = NowTicks();
                start = true;
            }
        }
        FVideoQueue.push_back(std::move(p));
    }
    if (start) EnableVideoTimer();
    // The first picture is shown without waiting for the timer; the packet stays queued.
    if (FLastDecodedFrameTime < 0 && lSize > 0 && lData) {
        TLockGuard lock(FDecodeLock);
        FVideoDecoder.Decode(lData, lSize, FBitmap);
        // Ends the first-picture case, so later packets wait for the timer, which decodes this one
        // again when it takes it from the queue. The time must be in the same unit as the queued
        // ones.
        FLastDecodedFrameTime =
            UsesAudioClock() ? int64_t(lTime) * cPlaybackVoiceRate / cMediaTimeUnitsPerSecond : lTime;
    }
}

// Used on a seek: drops what is queued and goes back to buffering, so the new position fills up
// before it plays. The decoders and the current bitmap stay, so the old picture remains until a
// new one is decoded. The two locks are taken one after the other, never nested.
void TvxMediaPlayback::MediaReset(TObject*) {
    SetVideoTimer(false);
    {
        TLockGuard lock(FAudioLock);
        if (FAudioBuffer) FAudioBuffer->Clear();
    }
    {
        TLockGuard lock(FVideoQueueLock);
        FVideoQueue.clear();
    }
    FBuffering = true;
    FLastDecodedFrameTime = -1;
    FLastDisplayedFrameTime = -1;
    FReset = true;
}

void TvxMediaPlayback::MediaStateChanged(TObject*, TvxMediaState lState) {
    FState = lState;
    switch (lState) {
    case msRunning:
        FPaused = false;
        FFillBlack = false;
        break;
    case msPaused:
        FPaused = true;
        break;
    // The end of the data is not yet the end of playback: what is queued still plays, and
    // CheckEndOfMedia acts when it runs out.
    case msEndOfMedia:
        // A short file plays even though the pre-buffer never filled.
        if (FBuffering) {
            FBuffering = false;
            if (!UsesAudioClock()) FStartTicks = FNextTicks = NowTicks();
            EnableVideoTimer();
        }
        break;
    default:
        break;
    }
}

// Must fill all 320 samples. While buffering or paused nothing is read, so the engine gets silence
// and the clock stops.
void TvxMediaPlayback::GetAudioFrame(int16_t* lFrame) {
    int32_t read = 0;
    bool visualize = false;
    if (!FBuffering && !FPaused) {
        TLockGuard lock(FAudioLock);
        if (FAudioBuffer) {
            read = FAudioBuffer->Read(lFrame, cPlaybackFrameSamples);
            const int32_t volume = FVolume;
            // Full volume skips the scaling, because 65535 >> 8 is 255 and would still lower the
            // sound slightly. At 32768 the factor is 128 / 256, so a sample of 1000 becomes 500.
            if (volume != 65535)
                for (int32_t i = 0; i < read; ++i)
                    lFrame[i] = int16_t(int32_t(lFrame[i]) * (volume >> 8) / 256);
            // Counts samples really read, not the silence added below, so pictures that follow
            // this clock wait when sound runs short.
            FAudioSamplesPlayed += read;
        }
        visualize = FAudioVisualizer != nullptr;
    }
    std::fill(lFrame + read, lFrame + cPlaybackFrameSamples, int16_t(0));
    if (read == 0) CheckEndOfMedia();
    // The lock was released in between and Stop may have removed the visualizer, so it is checked
    // again.
    if (visualize) {
        TLockGuard lock(FAudioLock);
        if (FAudioVisualizer) FAudioVisualizer->AddSound(lFrame, cPlaybackFrameSamples);
    }
}

void TvxMediaPlayback::CheckEndOfMedia() {
    try {
        // The playback thread and the picture timer can both get here. The exchange succeeds for
        // one caller and fails in any other state, so running dry in mid-stream does not count as
        // the end.
        TvxMediaState expected = msEndOfMedia;
        // Raised once: after the end state has arrived and the data ran out.
        if (!FState.compare_exchange_strong(expected, msStopped)) return;
        FPaused = true;
        FFillBlack = true;
        // Posted, not sent: this may run on the voice engine's playback thread, which must never wait for
        // the main thread.
        std::weak_ptr<std::atomic<bool>> alive = FAlive;
        TThreadQueue::Main()->Post([this, alive] {
            const auto a = alive.lock();
            if (a && *a && OnEndOfMedia) OnEndOfMedia(this);
        });
        RequestRepaint();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"CheckEndOfMedia");
    }
}

// Moves the packet out under the queue lock and returns, so decoding does not hold up the thread
// that adds packets.
bool TvxMediaPlayback::TakeFirstPacket(TVideoPacket& lPacket) {
    TLockGuard lock(FVideoQueueLock);
    if (FVideoQueue.empty()) return false;
    lPacket = std::move(FVideoQueue.front());
    FVideoQueue.pop_front();
    return true;
}

void TvxMediaPlayback::TimerVideoExpired(TObject*) {
    try {
        if (FPaused) return;
        TVideoPacket p;
        if (UsesAudioClock()) {
            bool repaint = false;
            // Catches up with the sound. With 1500 samples played, 640 decoded last and 1280 and
            // 1920 queued, it takes both and stops, as 1920 is still ahead. Late pictures are
            // decoded too, because inter pictures build on earlier ones, but the window is
            // repainted once after the loop.
            while (FAudioSamplesPlayed >= FLastDecodedFrameTime) {
                if (FLastDecodedFrameTime > FLastDisplayedFrameTime) {
                    FLastDisplayedFrameTime = FLastDecodedFrameTime.load();
                    repaint = true;
                }
                if (!TakeFirstPacket(p)) {
                    CheckEndOfMedia();
                    break;
                }
                FLastDecodedFrameTime = p.PresentationTime;
                TLockGuard lock(FDecodeLock);
                FVideoDecoder.Decode(p.Data.data(), p.Size, FBitmap);
            }
            if (repaint) {
                PrepareStretchedBitmap();
                RequestRepaint();
            }
            return;
        }
        const int64_t now = NowTicks();
        // After a start or seek the old due time means nothing, so the next picture is handled at
        // once.
        if (FReset) FNextTicks = now;
        if (FNextTicks > now) return;
        // Stretches the picture an earlier step decoded, before the decode below puts the next one
        // into FBitmap.
        PrepareStretchedBitmap();
        RequestRepaint();
        if (!TakeFirstPacket(p)) {
            CheckEndOfMedia();
            return;
        }
        FLastDisplayedFrameTime = p.PresentationTime;
        const double t = double(p.PresentationTime) / cMediaTimeUnitsPerSecond;
        // FStartTicks is the moment that media time 0 corresponds to. If the first picture after a
        // seek is at 4 s, it becomes now minus 4 s, and a picture at 4.04 s falls due 40 ms from
        // now. Due times are counted from this fixed start, so timer delays do not add up.
        if (FReset) {
            FReset = false;
            FStartTicks = int64_t(double(now) - double(cTicksPerSecond) * t);
        }
        FNextTicks = int64_t(double(FStartTicks) + double(cTicksPerSecond) * t);
        TLockGuard lock(FDecodeLock);
        FVideoDecoder.Decode(p.Data.data(), p.Size, FBitmap);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"TimerVideoExpired");
    }
}

// While paused the levels are not updated, so the bars stand still. The repaint is requested after
// the lock is released.
void TvxMediaPlayback::TimerAudioVisualizerExpired(TObject*) {
    bool repaint = false;
    {
        TLockGuard lock(FAudioLock);
        if (FAudioVisualizer && !FPaused) {
            FAudioVisualizer->Update();
            repaint = true;
        }
    }
    if (repaint) RequestRepaint();
}

void TvxMediaPlayback::PrepareStretchedBitmap() {
    TLockGuard lock(FDecodeLock);
    const int w = FTarget ? FTarget->GetWidth() : 0;
    const int h = FTarget ? FTarget->GetHeight() : 0;
    // Stretched once per new picture into a cached bitmap, never larger than a large screen.
    constexpr int cMaxSide = 8192;
    if (FBitmap && w > 0 && h > 0 && w <= cMaxSide && h <= cMaxSide &&
        (FBitmap->Width() != w || FBitmap->Height() != h)) {
        // The bitmap is kept from picture to picture and allocated again when the target's size
        // changes.
        if (!FStretchedBitmap || FStretchedBitmap->Width() != w || FStretchedBitmap->Height() != h)
            FStretchedBitmap = std::make_unique<TvxBitmap>(w, h);
        FStretchedBitmap->StretchBlt(0, 0, w, h, FBitmap, 0, 0, FBitmap->Width(), FBitmap->Height());
        return;
    }
    // No target, no picture, an exact fit or an oversized target: the cached copy is dropped and
    // Paint draws FBitmap itself.
    FStretchedBitmap.reset();
}

void TvxMediaPlayback::Paint() {
    if (!FTarget) return;
    const int w = FTarget->GetWidth(), h = FTarget->GetHeight();
    if (FSocketInput.HasAudio() && !FSocketInput.HasVideo()) {
        // The levels are copied under the lock and drawn after it is released, so drawing does not
        // delay the playback thread, which needs the same lock.
        TvxBitmap picture;
        {
            TLockGuard lock(FAudioLock);
            if (!FAudioVisualizer) return;
            const TvxLevelPicture& levels = FAudioVisualizer->GetBitmap();
            if (levels.Width <= 0 || levels.Height <= 0) return;
            TBytes raw(levels.Pixels.size() * 4);
            std::memcpy(raw.data(), levels.Pixels.data(), raw.size());
            picture.Assign(raw, levels.Width, levels.Height);
        }
        FTarget->DrawBitmap(picture);
        return;
    }
    TLockGuard lock(FDecodeLock);
    TvxBitmap* picture = FBitmap;
    if (!picture) return;
    // The stretched copy is used while it matches the window's present size. After a resize it no
    // longer does, and FBitmap is drawn until a new copy is prepared.
    if (!(picture->Width() == w && picture->Height() == h) && FStretchedBitmap && FStretchedBitmap->Width() == w &&
        FStretchedBitmap->Height() == h)
        picture = FStretchedBitmap.get();
    // After the end the black is written into the bitmap itself, so its picture is lost until
    // another one is decoded.
    if (FFillBlack) {
        TBitmapData d;
        if (picture->Map(TMapAccess::Write, d)) {
            for (int y = 0; y < d.Height; ++y) {
                // Pitch is in bytes and may exceed the width of a row, so the row address is
                // worked out on the byte pointer before the cast to pixels.
                auto* row = reinterpret_cast<uint32_t*>(d.Data + ptrdiff_t(y) * d.Pitch);
                std::fill(row, row + d.Width, 0xFF000000u);
            }
            picture->Unmap(d);
        }
    }
    FTarget->DrawBitmap(*picture);
}
