// The media-file pipeline's shared vocabulary: the abstract grabber (one file opened, started, paused,
// resumed, sought, stopped), the abstract output that interleaves the grabber's encoded audio and video
// into batches, the encoded frame, and the media-time text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

enum TvxMediaState : uint8_t { msStopped = 0, msRunning = 1, msPaused = 2, msEndOfMedia = 3 };
enum TvxMediaGrabberPurpose : uint8_t { mgpProfiling = 0, mgpOfflineTranscoding = 1, mgpRealTimeStreaming = 2 };
enum TvxVideoColorSpace : uint8_t { vcsYV12 = 0, vcsRGB24 = 1 };
enum TvxVideoResolutionTransform : uint8_t { vrtOriginal = 0, vrtHalfResolution = 1, vrtQuarterResolution = 2 };
enum TvxVideoFrameRateTransform : uint8_t { vftOriginal = 0, vftHalfRate = 1, vftQuarterRate = 2 };
enum TvxMediaPacketType : uint8_t { ptAudio = 0, ptVideoKeyFrame = 1, ptVideoInterFrame = 2 };

using TvxMediaGrabberWarningEvent = TDelegate<void(TObject* Sender, const String& lWarning)>;
using TvxMediaGrabberEncodeVideoFrameEvent = TDelegate<void(TObject* Sender, bool& lAllowFrame)>;
using TvxMediaGrabberProfileProgressEvent = TDelegate<void(TObject* Sender, int32_t lProgress)>;

// Fatal grabber errors; the message is what the user is shown.
VX_DECLARE_EXCEPTION(EvxMediaGrabberError, Exception);

// Presentation times count 1/10000 s from the start of the file.
constexpr int32_t cMediaTimeUnitsPerSecond = 10000;

// One encoded frame.
class TvxMediaPacket : public TObject {
  public:
    // With lMakeCopy (and data) the bytes are copied into the packet, else it points at the caller's bytes.
    TvxMediaPacket(TvxMediaPacketType lPacketType, int32_t lPresentationTime, const uint8_t* lData, int32_t lSize,
                   bool lMakeCopy);
    TvxMediaPacketType PacketType() const { return FPacketType; }
    int32_t PresentationTime() const { return FPresentationTime; }
    const uint8_t* Data() const { return FData; }
    int32_t Size() const { return FSize; }

  private:
    TvxMediaPacketType FPacketType;
    int32_t FPresentationTime;
    const uint8_t* FData = nullptr;
    int32_t FSize = 0;
    std::vector<uint8_t> FOwned;
};

// Collects one grabber's frames (from its streaming threads) and hands them on in batches: each batch holds
// the audio that leads up to a video frame, then that frame. Receivers present the first audio frame of a
// batch at the batch time and rely on the timing these rules give.
class TvxMediaOutput : public TObject {
  public:
    TvxMediaOutput() = default;
    // Subclasses call Flush in their own destructor while their batch writer still exists.
    ~TvxMediaOutput() override = default;

    void SetVideoHeader(int32_t lOrigWidth, int32_t lOrigHeight, int32_t lVideoWidth, int32_t lVideoHeight,
                        float lOrigFrameRate, float lFrameRate);
    void SetAudioHeader(int32_t lBitRate);
    void AddVideoFrame(int32_t lPresentationTime, const uint8_t* lBuffer, int32_t lSize, bool lIsKeyFrame);
    void AddAudioFrame(int32_t lPresentationTime, const uint8_t* lBuffer, int32_t lSize);
    // One batch of everything held: audio first, then video.
    void Flush();
    int32_t AudioFrameCount();

    virtual void WriteHeaders() = 0;
    // Empties the interleaving queues without sending them.
    virtual void Reset();
    virtual void SetState(TvxMediaState lState) = 0;
    virtual void Clear() { Reset(); }

    bool HasVideo() const { return FHasVideo; }
    bool HasAudio() const { return FHasAudio; }
    int32_t VideoOrigWidth() const { return FVideoOrigWidth; }
    int32_t VideoOrigHeight() const { return FVideoOrigHeight; }
    int32_t VideoWidth() const { return FVideoWidth; }
    int32_t VideoHeight() const { return FVideoHeight; }
    float VideoOrigFrameRate() const { return FVideoOrigFrameRate; }
    float VideoFrameRate() const { return FVideoFrameRate; }
    int32_t AudioBitRate() const { return FAudioBitRate; }
    int32_t TimePerVideoFrame() const { return FTimePerVideoFrame; }

  protected:
    // Called with FLock held: a subclass sends what it gets between BeginBatch and EndBatch as one unit.
    virtual void BeginBatch() {}
    virtual void WritePacket(const TvxMediaPacket& lPacket) = 0;
    virtual void EndBatch() {}

    TCriticalSection FLock; // guards both queues and every batch

  private:
    void AddPacket(TvxMediaPacketType lType, int32_t lTime, const uint8_t* lData, int32_t lSize) VX_REQUIRES(FLock);
    // Writes and removes audio from the front up to and including the first at or past lLimit.
    void WriteAudioUpTo(int32_t lLimit) VX_REQUIRES(FLock);

    // Header fields: written by the grabber's Start on the main thread before any frame is added.
    bool FHasVideo = false;
    int32_t FVideoOrigWidth = 0, FVideoOrigHeight = 0, FVideoWidth = 0, FVideoHeight = 0;
    float FVideoOrigFrameRate = 0, FVideoFrameRate = 0;
    bool FHasAudio = false;
    int32_t FAudioBitRate = 0;
    int32_t FTimePerVideoFrame = 0;

    int32_t FAudioTime VX_GUARDED_BY(FLock) = 0;
    int32_t FAudioFlushTime VX_GUARDED_BY(FLock) = 0;
    std::vector<std::unique_ptr<TvxMediaPacket>> FAudioQueue VX_GUARDED_BY(FLock);
    std::vector<std::unique_ptr<TvxMediaPacket>> FVideoQueue VX_GUARDED_BY(FLock);
};

// One media file. Open, (RunProfiler), Start with an output, Pause/Resume/seeks, Stop; main thread only,
// except the events the subclass names.
class TvxMediaGrabber : public TObject {
  public:
    ~TvxMediaGrabber() override = default; // subclasses Close in their own destructor

    virtual void Close();
    virtual double GetDurationInSeconds() = 0;
    virtual double GetCurrentPositionInSeconds() = 0;
    virtual void SetCurrentPositionInSeconds(double lValue) = 0;
    virtual int64_t GetVideoEncodingTicks() = 0;
    // Raises EvxMediaGrabberError when the file cannot be used.
    virtual void Open(const String& lFilename) = 0;
    virtual void Start(TvxMediaOutput* lOutput, int32_t lVideoBitrate, int32_t lAudioBitrate,
                       TvxMediaGrabberPurpose lPurpose, TvxVideoResolutionTransform lVideoResolutionTransform,
                       TvxVideoFrameRateTransform lVideoFrameRateTransform);
    // Seconds of media transcoded per second of wall time; 0 on failure.
    virtual double RunProfiler(TvxMediaGrabberProfileProgressEvent lOnProgress) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void EndOfMedia() = 0;
    virtual void ChangeVideoBitrate(int32_t lNewBitrate) = 0;

    bool Seekable() const { return FSeekable; }
    bool HasAudio() const { return FHasAudio; }
    bool HasVideo() const { return FHasVideo; }
    int32_t VideoWidth() const { return FVideoWidth; }
    int32_t VideoHeight() const { return FVideoHeight; }
    int32_t OutputVideoWidth() const { return FOutputVideoWidth; }
    int32_t OutputVideoHeight() const { return FOutputVideoHeight; }
    double VideoFrameRate() const { return FVideoFrameRate; }
    TvxVideoColorSpace VideoColorSpace() const { return FVideoColorSpace; }
    int32_t VideoFramesGrabbed() const { return FVideoFramesGrabbed; }
    int32_t AudioChannels() const { return FAudioChannels; }
    int32_t AudioSampleRate() const { return FAudioSampleRate; }
    TvxMediaState State() const { return FState; }

    TNotifyEvent OnCompletion;
    TvxMediaGrabberWarningEvent OnWarning;
    // Asked on the grabber's thread before each video frame is encoded while streaming in real time.
    TvxMediaGrabberEncodeVideoFrameEvent OnEncodeVideoFrame;

  protected:
    void DoCompletion();
    [[noreturn]] void RaiseError(const String& lMessage);
    void DoWarning(const String& lWarning);
    void DoWarning(const String& lTemplate, TFormatArgs lArgs);

    bool FSeekable = false;
    bool FHasAudio = false;
    bool FHasVideo = false;
    int32_t FVideoWidth = 0, FVideoHeight = 0;
    double FVideoFrameRate = 0;
    TvxVideoColorSpace FVideoColorSpace = vcsYV12;
    std::atomic<int32_t> FVideoFramesGrabbed{0};
    int32_t FOutputVideoWidth = 0, FOutputVideoHeight = 0;
    int32_t FAudioChannels = 0, FAudioSampleRate = 0;
    TvxMediaGrabberPurpose FPurpose = mgpRealTimeStreaming;
    std::atomic<TvxMediaState> FState{msStopped};
};

// "m:ss"-style media time: "%d:%.2d:%.2d" with hours (forced or above 0), else "%.2d:%.2d".
String FormatMediaTime(int32_t lSeconds, bool lForceHours = false);
