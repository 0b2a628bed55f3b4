// The engine's own camera video: the capture, the device configuration, the encoder with its bitmaps and
// counters, the pacing of captured frames and the encoding thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "common/vxBitmap.h"
#include "common/vxConferenceTypes.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxVideoDeviceConfiguration.h"
#include "media/vxCodec.h"
#include "media/vxVideoCapture.h"
#include "platform/rtl/Threads.h"

// Which frames of the camera reach the encoder, on a millisecond clock the caller gives.
class TvxVideoPacer {
  public:
    // Frames per second this computer affords: 30 until pictures were encoded, then the measured encode
    // rate's share of the processor budget.
    static int32_t MaxFrames(int64_t lPeakFrames, int32_t lPeakFramesCount, int32_t lPercentOfCycles);
    // What the meeting wants within what the computer affords (30 when the meeting says 0).
    static int32_t TargetRate(int32_t lVideoFrames, int32_t lMaxFrames);
    // The reducer: drops frames evenly so that lTarget of lCaptureRate frames a second remain.
    bool Keep(int64_t lNow, int32_t lCaptureRate, int32_t lTarget);
    double ReduceRate() const { return FEncodeReduceRate; }

    // A frame refused because the last picture is still queued; the next 100 ms of frames go too.
    void Reject(int64_t lNow) { FLastVideoRejectTime = lNow; }
    bool RejectWindowOver(int64_t lNow) const { return !FLastVideoRejectTime || lNow - *FLastVideoRejectTime >= 100; }

    bool KeyFrameDue(int64_t lNow, int32_t lKeyFrameTime) const {
        return !FLastVideoKeyFrameTime || lNow - *FLastVideoKeyFrameTime > lKeyFrameTime;
    }
    void KeyFrameSent(int64_t lNow) { FLastVideoKeyFrameTime = lNow; }
    // The next picture is a key picture.
    void ClearKeyFrameTime() { FLastVideoKeyFrameTime.reset(); }

  private:
    double FEncodeReduceRate = 0;
    std::optional<int64_t> FReduceRateTime;
    int64_t FReduceCounter = 0;
    std::optional<int64_t> FLastVideoRejectTime;
    std::optional<int64_t> FLastVideoKeyFrameTime;
};

// A coding size below 176 x 144 grows to it, keeping the capture's aspect in 16-pixel blocks.
void EnsureMinimumVideoSize(int32_t& lWidth, int32_t& lHeight, double lAspect);

// Within 0.05 of 4:3 or 16:9 an aspect becomes exactly that; 0 (no height) is 4:3.
double SnapAspectRatio(double lAspect);
// The coding size for a height the server asks for: the current coding aspect, at most the capture height,
// MPEG-4 widths in 16-pixel steps, widths a multiple of 4 and even heights. False when, grown to the
// minimum size as the encoder will grow it, it covers as many 16 x 16 blocks across and down as the
// current coding size does (nothing worth a new encoder).
bool SmartVideoCodingSize(int32_t lRequestedHeight, int32_t lCaptureHeight, double lCaptureAspect, bool lMpeg4,
                          int32_t& lWidth, int32_t& lHeight);

enum TvxFrameAction : uint8_t { faNone, faKeyFrame, faInterFrame };

struct TvxConferenceVideo {
    TCriticalSection FVideoEncodingLock;
    // Main thread (the capture object is replaced only there; its own calls are thread-safe).
    std::unique_ptr<TVideoCaptureBase> FVideoCapture;
    TvxVideoDeviceConfiguration FVideoDeviceConfiguration;
    TVideoFormat FVideoFormat VX_GUARDED_BY(FVideoEncodingLock);
    TVideoQuality FVideoQuality = vqNormal;
    TVideoCodec FCodec VX_GUARDED_BY(FVideoEncodingLock) = vcMPEG4SP;
    int32_t FBitrate VX_GUARDED_BY(FVideoEncodingLock) = 0;
    std::atomic<int32_t> FVideoPercentOfCycles{25};
    std::atomic<TVideoState> FVideoState{vsUnknown};
    std::atomic<TVideoRequestState> FVideoRequestState{vrsStop};

    // The bitmaps, encoder, counters and pacing.
    std::unique_ptr<TvxBitmap> FVideoCaptureBitmap VX_GUARDED_BY(FVideoEncodingLock);
    std::unique_ptr<TvxBitmap> FVideoCodingBitmap VX_GUARDED_BY(FVideoEncodingLock);
    bool FVideoBitmapEnabled VX_GUARDED_BY(FVideoEncodingLock) = false;
    std::unique_ptr<TvxVideoEncoderParams> FVideoEncoderParams VX_GUARDED_BY(FVideoEncodingLock);
    std::unique_ptr<TvxVideoFrame> FVideoEncoderFrame VX_GUARDED_BY(FVideoEncodingLock);
    std::unique_ptr<TvxVideoEncoder> FVideoEncoder VX_GUARDED_BY(FVideoEncodingLock);
    int32_t FVideoFrame VX_GUARDED_BY(FVideoEncodingLock) = 0;
    TvxVideoPacer FPacer VX_GUARDED_BY(FVideoEncodingLock);
    int64_t FVideoPeakFrames VX_GUARDED_BY(FVideoEncodingLock) = 0;
    int32_t FVideoPeakFramesCount VX_GUARDED_BY(FVideoEncodingLock) = 0;
    std::atomic<int32_t> FVideoMaxFrames{15};
    int32_t FSentMaxFrames VX_GUARDED_BY(FVideoEncodingLock) = -1;
    uint32_t FLastAverage VX_GUARDED_BY(FVideoEncodingLock) = 0;
    int32_t FIdenticalCount VX_GUARDED_BY(FVideoEncodingLock) = 0;
    int64_t FVideoStartTime VX_GUARDED_BY(FVideoEncodingLock) = 0;
    // The capture thread's rate count.
    std::atomic<int32_t> FVideoCaptureRate{0};
    int32_t FCaptureCounter = 0; // capture thread
    int64_t FCaptureRateTime = 0;

    std::atomic<TvxFrameAction> FFrameAvailable{faNone};
    std::atomic<bool> FVideoStarted{false}, FVideoClosed{false}, FVideoStartAttempted{false},
        FLastVideoDeviceStarted{false}, FVideoBadInput{false}, FProblemVideoEvent{false}, FProblemVideoBitmap{false},
        FDestroying{false};
    // A preview is shown: every captured picture is kept, also while the video is not sent.
    std::atomic<bool> FVideoPreview{false};
    // When the capture last started (VideoNow); smart video leaves the capture alone for a minute after it.
    std::atomic<int64_t> FLastCaptureInitTime{0};

    // A start waiting for its first frame (main thread): the start's number, which the capture thread's
    // notice and the 5000 ms timer carry, and the timer on the main thread's queue.
    std::atomic<uint32_t> FStartSerial{0};
    bool FStartPending = false;
    int FStartTimer = 0;
    // Calls posted to the main thread run only while this lives: the engine may be gone when they come.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

    // Smart video: the height the server asked for (2801; 0 = none), applied by the encoding thread before
    // the next key picture.
    std::atomic<int32_t> FRequestedVideoHeight{0};
    bool FSmartVideoDoUpdateDimensions VX_GUARDED_BY(FVideoEncodingLock) = false;
    std::atomic<bool> FVideoAutomaticResolutionAdjustment{false};

    // Cameras coming and going (main thread): the timer that looks at the engine's device state.
    std::unique_ptr<TvxTimer> FDeviceTimer;

    // The encoding thread: made at the first frame kept, ended with the engine.
    std::thread FEncodingThread;
    std::atomic<bool> FEncodingStop{false};
};
