// The local recorder: a rectangle of the screen with the mouse cursor and, on request, the meeting's mixed
// sound, coded as H.264 and AAC-LC into an MP4 file on the participant's own disk, on a thread of its own
// that keeps the picture schedule, pauses without gaps in the timeline and watches the free disk space.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/Threads.h"

class TvxConference;
class IvxLiveShares;
class TvxScreenCapture;
class TvxVideoFrame;
class TvxH264VideoEncoderParams;
class TvxH264VideoEncoder;
class TvxAacAudioEncoderParams;
class TvxAacAudioEncoder;
class TvxMpeg4Muxer;
class TvxMuxerTrack;
class TvxThreadSafeAudioBuffer;
struct TXCursorImage;

enum TRecordingQuality : uint8_t { rqLow, rqMedium, rqHigh };

// Threads: the application's (main) thread opens, pauses, resumes, closes and frees the recorder; the recorder
// thread does all capture, coding, muxing and file writing, under FLock for each pass; the voice engine's thread
// only adds sound (the buffer has its own lock). The flags both sides touch are atomic.
class TConferenceRecorder : public TThread {
  public:
    static constexpr int cAudioBufferSamples = 80000;
    static constexpr int cAudioBlockSamples = 1024;
    static constexpr int cSampleRate = 16000;
    static constexpr uint64_t cDiskWarningBytes = uint64_t(1) << 30; // 1 GiB
    static constexpr uint64_t cDiskErrorBytes = 100 * (uint64_t(1) << 20);
    static constexpr int cDiskReadIntervalMs = 1000;
    static constexpr int cStartWaitMs = 5000;

    // Where the free and total bytes of the recording's folder come from (statvfs unless a test sets one).
    using TDiskSpaceSource = std::function<bool(const String& lFolder, uint64_t& lFree, uint64_t& lTotal)>;

    // A thread that does not run until Open (or the engine) starts it. lPath is not used.
    TConferenceRecorder(TvxConference* lParent, const String& lPath);
    ~TConferenceRecorder() override;

    bool GetOpened() const { return FOpened; }
    bool GetClosed() const { return FClosed; }
    bool GetRecording() const { return FRecording; }
    void SetRecording(bool lValue);
    const TRect& GetScreenRect() const { return FScreenRect; }
    void SetScreenRect(const TRect& v) { FScreenRect = v; }
    int GetTargetWidth() const { return FTargetWidth; }
    void SetTargetWidth(int v) { FTargetWidth = v; }
    int GetTargetHeight() const { return FTargetHeight; }
    void SetTargetHeight(int v) { FTargetHeight = v; }
    TRecordingQuality GetQuality() const { return FQuality; }
    void SetQuality(TRecordingQuality v) { FQuality = v; }
    bool GetIncludeAudio() const { return FIncludeAudio; }
    void SetIncludeAudio(bool v) { FIncludeAudio = v; }
    int GetFramesPerSecond() const { return FFramesPerSecond; }
    // Capped by the computer's processor rating.
    void SetFramesPerSecond(int lValue);
    const String& GetFilename() const { return FFilename; }
    void SetFilename(const String& v) { FFilename = v; }
    IvxLiveShares* GetLiveShares() const { return FLiveShares; }
    void SetLiveShares(IvxLiveShares* v) { FLiveShares = v; }
    void SetDiskSpaceSource(TDiskSpaceSource lSource) { FDiskSpaceSource = std::move(lSource); }

    // On the recorder's thread, once each per recorder.
    TNotifyEvent OnNotifyRecordingError;
    TNotifyEvent OnNotifyRecordingWarning;

    static int CapFramesPerSecond(int lValue, int lCpuRating);
    static int CalculateVideoBitrate(int lWidth, int lHeight, TRecordingQuality lQuality);
    static int CalculateAudioBitrate(TRecordingQuality lQuality);
    static bool CanRecordWith(int lWidth, int lHeight, int lFrameRate, TRecordingQuality lQuality);
    // The H.264 set-up of a recording: a key picture every 5 seconds, variable rate up to 1.5 times the rate.
    static void SetUpVideoParams(TvxH264VideoEncoderParams& p, int lWidth, int lHeight, int lFrameRate,
                                 TRecordingQuality lQuality);
    // Where a picture of the screen's aspect lies inside the target, centred between black bars.
    static TRect LetterboxRect(int lScreenWidth, int lScreenHeight, int lTargetWidth, int lTargetHeight);

    bool Open();
    bool Close();
    bool Pause();
    bool Continue();
    void Clear();
    // 16-bit samples of the meeting's sound; taken only while recording with sound.
    bool Add(const TBytes& lBuffer);
    bool Add(const int16_t* lSamples, int lCount);
    int GetRecordingSeconds() const;
    int64_t GetRecordingBytes() const { return FBytesWritten; }
    // Pictures and sound blocks written so far.
    int GetVideoFrameNum() const { return FVideoFrameNum; }
    int GetAudioFrameNum() const { return FAudioFrameNum; }

  protected:
    void Execute() override;

  private:
    static int64_t Counter();
    bool HandleAudio();
    bool HandleVideo();
    void AdvanceSchedule(bool lWritten);
    void CaptureScreenFrame();
    void DrawCursor();
    void ReadDiskSpace();
    // False at the error level (notified once); the warning level is notified once too.
    bool DiskHasRoomFor(int lPacketSize);
    bool DiskShort() const { return FFreeDisk < cDiskErrorBytes; }
    void WriteToFile(const uint8_t* lData, int lSize);
    void MuxerUpdateStream(int64_t lPosition, const void* lData, int lSize);
    void FreeMedia();

    TvxConference* FConference;
    IvxLiveShares* FLiveShares = nullptr;
    TRect FScreenRect;
    int FTargetWidth = 0, FTargetHeight = 0;
    int FFramesPerSecond = 5;
    TRecordingQuality FQuality = rqMedium;
    bool FIncludeAudio = false;
    String FFilename, FDrivename;
    TDiskSpaceSource FDiskSpaceSource;

    // Recorder thread (under FLock), built by Open before FOpened is set.
    TCriticalSection FLock;
    uint64_t FFreeDisk = 0, FTotalDisk = 0;
    int64_t FDiskTime = 0;
    std::unique_ptr<TvxScreenCapture> FScreenCapture;
    uint32_t FDisplayCaptureIntervalAero = 0, FDisplayCaptureInterval = 0;
    bool FComposited = false;
    int64_t FDisplayNextFrameTime = 0, FDisplayLastTime = 0;
    bool FNeedResize = false;
    std::unique_ptr<TvxH264VideoEncoderParams> FVideoEncoderParams;
    std::unique_ptr<TvxH264VideoEncoder> FVideoEncoder;
    std::unique_ptr<TvxVideoFrame> FVideoFrame;
    TBytes FVideoDecoderInfo;
    TvxMuxerTrack* FVideoTrack = nullptr;
    TvxMuxerTrack* FAudioTrack = nullptr;
    int64_t FVideoStartTime = 0, FVideoNextTime = 0;
    std::atomic<int> FVideoFrameNum{0};
    int FVideoFrameCounter = 0;
    double FLastVideoTime = -1;
    TRect FVideoSourceRect, FVideoTargetRect;
    std::unique_ptr<TvxThreadSafeAudioBuffer> FAudioBuffer;
    std::unique_ptr<TvxAacAudioEncoderParams> FAudioEncoderParams;
    std::unique_ptr<TvxAacAudioEncoder> FAudioEncoder;
    uint16_t FAudioDecoderInfo = 0;
    std::atomic<int> FAudioFrameNum{0};
    std::unique_ptr<TvxMpeg4Muxer> FMuxer;
    std::unique_ptr<TFileStream> FTarget;
    std::atomic<int64_t> FBytesWritten{0};
    bool FWriteFailed = false;
    std::atomic<int64_t> FStartTime{0}, FCurTime{0}, FSkippedStartTime{0}, FSkippedTime{0};
    std::atomic<bool> FPauseRecorded{false};
    // The counter is the monotonic clock in nanoseconds.
    static constexpr double FFreq = 1e9, FInvFreq = 1e-9;
    double FInvFrameRate = 0.2;
    std::unique_ptr<TXCursorImage> FCursor;
    std::atomic<bool> FOpened{false}, FClosed{false}, FRecording{false}, FStartRecording{false};
    bool FNotifiedWarning = false, FNotifiedError = false;
    bool FRaiseWarning = false, FRaiseError = false; // recorder thread: to raise after the pass
};
