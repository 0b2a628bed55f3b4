// Playing a media share: the commands 1383-1386 parsed, MPEG-4 SP pictures decoded and presented from a
// 10 ms timer, Opus sound played through a channel of the voice engine. With playable sound the sound is
// the clock (pictures are due when that many samples were played); without it the monotonic counter is.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "common/vxBitmap.h"
#include "media/files/vxMediaSocket.h"

class TvxAudioBuffer;
class TvxAudioDecoderOpus;
class TvxAudioVisualizer;
class TvxMpeg4SpVideoDecoder;
class TvxMpeg4SpVideoDecoderParams;
class TvxTimer;
class TCustomVoIPChannel;

// The surface a playback draws on; a window implements it. Main thread only.
class IvxMediaRenderTarget {
  public:
    virtual ~IvxMediaRenderTarget() = default;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // Asks for a repaint: the target calls TvxMediaPlayback::Paint from its paint handler.
    virtual void Repaint() = 0;
    // Draws the picture over the whole surface (1:1 when the sizes agree, scaled otherwise).
    virtual void DrawBitmap(const TvxBitmap& lBitmap) = 0;
};

// One Opus packet of the voice format (20 ms at 16000 Hz) into 320 samples.
class TvxMediaAudioDecoder : public TObject {
  public:
    TvxMediaAudioDecoder();
    ~TvxMediaAudioDecoder() override;
    void Initialize();
    // Appends 320 samples to lOutput; raises when the packet cannot be decoded.
    void Decode(const uint8_t* lPacket, int32_t lSize, TvxAudioBuffer& lOutput);

  private:
    std::unique_ptr<TvxAudioDecoderOpus> FDecoder;
};

// MPEG-4 SP pictures into 32-bit bitmaps; a failing decode keeps the previous picture.
class TvxMediaVideoDecoder : public TObject {
  public:
    TvxMediaVideoDecoder();
    ~TvxMediaVideoDecoder() override;
    void Initialize(int32_t lWidth, int32_t lHeight);
    // lDIB: the last picture (the decoder's own, overwritten by the next decode), null before the first.
    void Decode(const uint8_t* lPacket, int32_t lSize, TvxBitmap*& lDIB);

  private:
    int32_t FWidth = 0, FHeight = 0;
    std::unique_ptr<TvxMpeg4SpVideoDecoderParams> FDecoderParams;
    std::unique_ptr<TvxMpeg4SpVideoDecoder> FDecoder;
    TvxBitmap* FDIB = nullptr;
};

class TvxMediaPlayback : public TObject {
  public:
    // Main thread. Sound plays when a voice engine with a playback device exists; lAudioCanPlay decides it
    // instead (for a caller that feeds the sound clock through GetAudioFrame itself).
    explicit TvxMediaPlayback(IvxMediaRenderTarget* lTarget, std::optional<bool> lAudioCanPlay = std::nullopt);
    ~TvxMediaPlayback() override;
    TvxMediaPlayback(const TvxMediaPlayback&) = delete;
    TvxMediaPlayback& operator=(const TvxMediaPlayback&) = delete;

    // 1383 on the main thread; 1384-1386 on the session's dispatch thread.
    void HandleCommand(const TBytes& lBytes, uint16_t lCommand);
    // Releases the sound side and stops the timers.
    void Stop();
    double CurrentPositionInSeconds();
    // The render target's paint handler.
    void Paint();
    // The voice engine's playback thread asks for 320 samples (also public for callers that play the
    // sound themselves).
    void GetAudioFrame(int16_t* lFrame);

    int32_t VideoWidth() const { return FSocketInput.VideoWidth(); }
    int32_t VideoHeight() const { return FSocketInput.VideoHeight(); }
    bool HasVideo() const { return FSocketInput.HasVideo(); }
    bool HasAudio() const { return FSocketInput.HasAudio(); }
    int32_t GetVolume() const { return FVolume; }
    void SetVolume(int32_t v) { FVolume = std::clamp(v, 0, 65535); }
    // The picture decoded last (the decoder's own, overwritten by the next decode); main thread.
    TvxBitmap* Bitmap() const { return FBitmap; }
    bool Buffering() const { return FBuffering; }
    bool AudioCanPlay() const { return FAudioCanPlay; }
    // Raised once on the main thread when the end has been played.
    TNotifyEvent OnEndOfMedia;

    // Samples collected before sound starts (2 s).
    static constexpr int32_t cAudioPrebufferSamples = 32000;

  private:
    struct TVideoPacket {
        std::vector<uint8_t> Data; // with spare bytes after the frame for the decoder
        int32_t Size = 0;
        int64_t PresentationTime = 0; // samples with the sound clock, else 1/10000 s
        bool KeyFrame = false;
    };
    void MediaStarted(TObject*);
    void MediaVideoPacketReceived(TObject*, const uint8_t* lData, int32_t lSize, int32_t lTime, bool lKeyFrame);
    void MediaAudioPacketReceived(TObject*, const uint8_t* lData, int32_t lSize, int32_t lTime);
    void MediaReset(TObject*);
    void MediaStateChanged(TObject*, TvxMediaState lState);
    void CheckEndOfMedia();
    void TimerVideoExpired(TObject*);
    void TimerAudioVisualizerExpired(TObject*);
    void EnableVideoTimer();
    void SetVideoTimer(bool lEnabled);
    void RequestRepaint();
    bool UsesAudioClock() const { return FAudioCanPlay && FSocketInput.HasAudio(); }
    bool TakeFirstPacket(TVideoPacket& lPacket);
    void PrepareStretchedBitmap();

    IvxMediaRenderTarget* const FTarget;
    // Alive while the object lives: calls posted to the main thread check it first.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<TvxBitmap> FStretchedBitmap;
    std::atomic<bool> FFillBlack{false};
    std::unique_ptr<TvxTimer> FTimerVideo;
    std::unique_ptr<TvxTimer> FTimerAudioVisualizer;
    TvxMediaSocketInput FSocketInput;
    // The first picture after a start or reset is decoded on the dispatch thread, later ones by the timer,
    // and painting reads the picture: FDecodeLock keeps them apart.
    TCriticalSection FDecodeLock;
    TvxMediaVideoDecoder FVideoDecoder;
    TCriticalSection FVideoQueueLock;
    std::deque<TVideoPacket> FVideoQueue VX_GUARDED_BY(FVideoQueueLock);
    TvxBitmap* FBitmap = nullptr;
    TCustomVoIPChannel* FAudioChannel = nullptr;
    TvxMediaAudioDecoder FAudioDecoder;
    TCriticalSection FAudioLock;
    std::unique_ptr<TvxAudioBuffer> FAudioBuffer VX_GUARDED_BY(FAudioLock);
    std::unique_ptr<TvxAudioVisualizer> FAudioVisualizer VX_GUARDED_BY(FAudioLock);
    // Read by the timer without the lock: atomic so that it reads a whole value.
    std::atomic<int64_t> FAudioSamplesPlayed{0};
    bool FAudioCanPlay = false;
    std::atomic<bool> FBuffering{false};
    std::atomic<bool> FReset{false};
    std::atomic<int64_t> FLastDecodedFrameTime{-1};
    std::atomic<int64_t> FLastDisplayedFrameTime{-1};
    std::atomic<int64_t> FStartTicks{0}; // monotonic nanoseconds of presentation time 0
    std::atomic<int64_t> FNextTicks{0};
    std::atomic<bool> FPaused{false};
    std::atomic<TvxMediaState> FState{msStopped};
    std::atomic<int32_t> FVolume{65535};
};
